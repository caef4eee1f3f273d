/*
 * Builds, configures, reports and saves one sequencer module. Setters change settings under the
 * module's recursive `lock` and then either report at once (`commitChange`, which stops any
 * waiting report) or defer the report (`commitChangeDeferred` stores a name and restarts a timer
 * that `timerCallback` answers). Mode changes queue sounding and held notes onto `releaseNotes`,
 * and in Branch mode they build or free cloned modules whose locks are taken after this one's.
 * `saveState` writes every setting into `stateElement` and `sendChange` passes it to the callback
 * outside the lock. `loadState` rebuilds `stateElement` from only the entries it accepts.
 */
#include "MidiModule.h"

#include "ModuleState.h"

#include <cmath>

//==============================================================================
// BranchVoice owns a MidiModule, so its special members live where that class
// is complete.
BranchVoice::BranchVoice() noexcept = default;
BranchVoice::~BranchVoice() = default;
BranchVoice::BranchVoice (BranchVoice&&) noexcept = default;
BranchVoice& BranchVoice::operator= (BranchVoice&&) noexcept = default;

//==============================================================================
namespace
{
    // Modules are always built on the manager's context; this stands in for a
    // missing one so that reads never dereference null.
    ModuleContext* contextOrDefault (ModuleContext* context)
    {
        // One function-local static shared by every module built without a context, created on
        // first use, so `context` is never null after construction.
        static ModuleContext fallback;
        return context != nullptr ? context : &fallback;
    }

    ProgressionType progressionTypeFrom (int type)
    {
        // Values 0 to 3 are cast directly; anything else, such as 7 or -1, takes the type of a
        // default-constructed ProgressionSettings.
        return (type >= 0 && type <= 3) ? (ProgressionType) type : ProgressionSettings().type;
    }
}

MidiModule::MidiModule (ModuleContext* contextToUse, ChangeCallback callback, int initialProgressionType)
    : context (contextOrDefault (contextToUse)),
      changeCallback (std::move (callback))
{
    // JUCE's Random gives 0 to 9999 here, so two modules can draw the same id.
    moduleId = random.nextInt (10000);
    progression.type = progressionTypeFrom (initialProgressionType);

    // Reserving every list up front lets later pushes within these sizes go ahead without
    // reallocating.
    stepOffsets.reserve (reservedNoteListSize);
    soundingNotes.reserve (reservedNoteListSize);
    releaseNotes.reserve (reservedNoteListSize);
    heldInput.reserve (reservedNoteListSize);
    timeline.reserve (reservedTimelineSize);
    spanScratch.ensureSize (EventStorage::reservedBytes);
    // Room for reservedNoteListSize short events, one for each note the reserved lists can hold.
    loopEndOutput.ensureSize ((size_t) reservedNoteListSize * EventStorage::shortEventBytes);
}

MidiModule::~MidiModule()
{
    // The timer is stopped before the branch clones go, so a waiting deferred report cannot fire
    // while the module is being torn down.
    stopTimer();
    branchVoices.clear();
}

void MidiModule::dispose (std::unique_ptr<MidiModule> module)
{
    if (module == nullptr)
        return;

    // Stopped on every path, so no deferred report is started after disposal begins.
    module->stopTimer();

    // The message manager is only looked up, never created, just to decide where deletion happens.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return;   // deleted here, where no timer callback can be running

    // A timer callback may be running on the message thread right now; a
    // message posted after stopping the timer is delivered after it.
    struct DeleteMessage : public juce::CallbackMessage
    {
        explicit DeleteMessage (std::unique_ptr<MidiModule> m) : module (std::move (m)) {}
        // Runs on the message thread, so the module is deleted there after any timer callback
        // already in progress.
        void messageCallback() override { module.reset(); }
        std::unique_ptr<MidiModule> module;
    };

    // If posting fails the message, and the module with it, is deleted at once.
    (new DeleteMessage (std::move (module)))->post();
}

//==============================================================================
void MidiModule::timerCallback()
{
    // Stopped first, so that a report re-armed by the callback survives.
    stopTimer();
    // Sends the name left by the latest deferred commit; several commits within deferredReportMs
    // restart the timer and become one report carrying the last name.
    sendChange (getPendingChangeName());
}

// The second argument is ignored, and an invalid mode value returns without a report; loadState
// passes dontNotify so that it sends no report of its own.
void MidiModule::setMode (int newModeValue, int, bool dontNotify)
{
    if (! isValidModuleMode (newModeValue))
        return;

    const auto newMode = (ModuleMode) newModeValue;

    {
        const juce::ScopedLock sl (lock);

        if (newMode != mode.load())
        {
            // Read before `mode` is stored below, so both this and the comparison above still see
            // the old mode.
            const bool wasTranspose = mode.load() == ModuleMode::Transpose;
            // Both note lists are queued on releaseNotes before the branch voices are built or
            // freed, so notes from the old mode still get ended.
            releaseSoundingNotes();
            releaseHeldNotes();

            if (newMode == ModuleMode::Branch)
            {
                branchVoices.reserve (reservedBranchVoices);
                branchSpan.ensureSize (EventStorage::reservedBytes);

                // Only adds clones up to numInitialBranchVoices and never trims; voices already
                // present are kept.
                while ((int) branchVoices.size() < numInitialBranchVoices)
                {
                    BranchVoice voice;
                    voice.module = makeBranchClone();
                    branchVoices.push_back (std::move (voice));
                }

                progression.type = ProgressionType::TimePeriod;
                correctGateLengthType();   // a mirror or hold gate never ends under timed steps
            }
            else
            {
                // Notes the branches still sound must end with them.
                releaseBranchNotes();
                branchVoices.clear();
                lastBranchIndex = 0;
            }

            const bool isTranspose = newMode == ModuleMode::Transpose;
            // Pitches are converted only when transposeType is 1 and Transpose is entered or left,
            // for example Generate to Transpose converts with true and Transpose to Generate with
            // false.
            if ((isTranspose || wasTranspose) && transposeType.load() == 1)
            {
                // While loading, the saved pitches are already in the units of the mode being
                // entered, so only the flag is set, and loadState clears it at the end.
                if (! readingState)
                    convertPitchUnits (isTranspose);
                transpositionChanged = true;
            }
        }
        else if (newMode == ModuleMode::Branch)
        {
            progression.type = ProgressionType::TimePeriod;
            correctGateLengthType();
        }

        // Stored last, after the notes are released and the branches are reworked under the same
        // lock.
        mode = newMode;
    }

    // The report is sent outside the lock, since sendChange takes locks of its own and calls out.
    if (! dontNotify)
        commitChange ("sequencer mode");
}

void MidiModule::setTransposeType (int type, bool markChanged, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        // Any value other than 1 becomes 0, so a value of 5 is stored as 0.
        const auto newType = type == 1 ? 1 : 0;
        const auto old = transposeType.exchange (newType);

        // The stored pitches change units only in Transpose mode; in any other mode the new type
        // is just recorded.
        if (newType != old && mode.load() == ModuleMode::Transpose)
        {
            convertPitchUnits (newType == 1);
            transpositionChanged = true;
        }

        // Lets a caller flag a type change for the editor even when no conversion took place.
        if (markChanged && newType != old)
            transpositionChanged = true;
    }

    if (! dontNotify)
        commitChange ("transpose settings");
}

double MidiModule::getProgressionPeriod()
{
    const juce::ScopedLock sl (lock);
    return progression.getPeriodInSamples (context->tempo, context->sampleRate);
}

//==============================================================================
void MidiModule::setGenerateSettings (const GenerateSettings& settings, bool dontNotify)
{
    const juce::ScopedLock sl (lock);

    // Turning keepOriginalNotes off queues the held input notes for release before the new
    // settings land.
    if (generate.keepOriginalNotes && ! settings.keepOriginalNotes)
        releaseHeldNotes();

    generate = settings;
    // Run after the assignment, so a gate type that the current progression forbids is replaced at
    // once.
    correctGateLengthType();

    if (! dontNotify)
        commitChangeDeferred ("generate settings");
}

void MidiModule::setProgression (const ProgressionSettings& settings, bool dontNotify)
{
    const juce::ScopedLock sl (lock);

    // A progression type that isn't allowed leaves the whole progression unchanged, yet a report
    // is still scheduled below.
    if (isProgressionTypeAllowed ((int) settings.type))
    {
        progression = settings;
        correctGateLengthType();
    }

    if (! dontNotify)
        commitChangeDeferred ("sequencer progression");
}

void MidiModule::setBranchSettings (BranchSettings settings, bool dontNotify)
{
    const juce::ScopedLock sl (lock);

    // Forced on whatever the caller passes.
    settings.polyphonic = true;

    if (branch.keepOriginal && ! settings.keepOriginal)
        releaseHeldNotes();

    branch = settings;

    if (! dontNotify)
        commitChangeDeferred ("branch settings");
}

GenerateSettings MidiModule::getGenerateSettings() const
{
    const juce::ScopedLock sl (lock);
    return generate;
}

ProgressionSettings MidiModule::getProgression() const
{
    const juce::ScopedLock sl (lock);
    return progression;
}

BranchSettings MidiModule::getBranchSettings() const
{
    const juce::ScopedLock sl (lock);
    return branch;
}

int MidiModule::getNumBranchVoices() const
{
    const juce::ScopedLock sl (lock);
    return (int) branchVoices.size();
}

int MidiModule::getLastBranchIndex() const
{
    const juce::ScopedLock sl (lock);
    return lastBranchIndex;
}

int MidiModule::getOutputPitch (int voice, const ModuleContext& settings)
{
    const juce::ScopedLock sl (lock);

    // The voice argument is used only on this path; with a transpose note set, every voice reads
    // voice 0.
    if (! transposeToNoteSet)
    {
        // Without an octave (a linked client's chain) a panel shows the
        // quantised signed offset itself.
        const auto pitch = getVoicePitch (voice);
        // A negative octave marks a chain with no octave, so the offset is quantised around the
        // root note alone.
        if (settings.octave < 0)
            return quantisePitch ((double) settings.rootNote + pitch, settings.quantizedPitches);

        return quantiseToScale (pitch, settings.rootNote, settings.quantizedPitches, settings.octave);
    }

    // A branch voice plays voice 0's pitch as a transposition of its
    // trigger note, as block processing does.
    auto x = getVoicePitch (0);

    // Maps a scale degree to semitones, with the fraction truncated and the value clamped to plus
    // or minus one million; for example x = 9 gives octaves 1 and index 2, so 12 + 3.5 = 15.5,
    // while x = -1 gives octaves -1 and index 6, so -12 + 10.5 = -1.5.
    if (mode.load() == ModuleMode::Transpose && transposeType.load() == 1 && std::isfinite (x))
    {
        static constexpr double degrees[] = { 0.0, 1.5, 3.5, 5.5, 7.0, 8.5, 10.5 };
        const auto d = (int64_t) juce::jlimit (-1.0e6, 1.0e6, std::trunc (x));
        // A floor division by 7 for negative degrees, which keeps `d - 7 * octaves` within 0 to 6
        // and so inside `degrees`.
        const auto octaves = d >= 0 ? d / 7 : -((-d + 6) / 7);
        x = 12.0 * (double) octaves + degrees[d - 7 * octaves];
    }

    return quantisePitch ((double) transposeToNote + x, settings.quantizedPitches);
}

// Every caller in this document already holds the lock; progression types other than these two
// leave the gate type as it is.
void MidiModule::correctGateLengthType() noexcept
{
    const auto gate = generate.gateLengthType;

    if (progression.type == ProgressionType::TimePeriod
        && (gate == GateLengthType::Mirror || gate == GateLengthType::Hold))
        generate.gateLengthType = GateLengthType::Relative;
    else if (progression.type == ProgressionType::NoteReceived && gate == GateLengthType::Relative)
        generate.gateLengthType = GateLengthType::Mirror;
}

//==============================================================================
void MidiModule::requestRun()
{
    const juce::ScopedLock sl (lock);
    runState = ModuleRunState::Running;
}

void MidiModule::requestPause()
{
    const juce::ScopedLock sl (lock);
    runState = ModuleRunState::PauseRequested;

    // Pause and stop are passed on to each clone, whose own request takes that clone's lock while
    // this one is held; requestRun passes nothing on.
    if (mode.load() == ModuleMode::Branch)
        for (auto& voice : branchVoices)
            if (voice.module != nullptr)
                voice.module->requestPause();
}

void MidiModule::requestStop()
{
    const juce::ScopedLock sl (lock);
    runState = ModuleRunState::StopRequested;

    if (mode.load() == ModuleMode::Branch)
        for (auto& voice : branchVoices)
            if (voice.module != nullptr)
                voice.module->requestStop();
}

void MidiModule::restart()
{
    const juce::ScopedLock sl (lock);
    // Along with the voices, the progression clock and step counter go back to zero and the
    // first-step flags are raised again.
    resetVoices();
    voicesMoved();
    firstStep = true;
    elapsedProgressionSamples = 0.0;
    stepCount = 0;
    stepPending = true;
}

juce::Array<ModuleParameter> MidiModule::getParameterNames (bool withModeEntries)
{
    juce::Array<ModuleParameter> names;
    const juce::ScopedLock sl (lock);
    addParameterNames (names, withModeEntries);
    return names;
}

void MidiModule::setParameter (int index, float value, int destinationCode)
{
    // A non-finite value is dropped, and any other value is clamped to 0 to 1 before use.
    if (! std::isfinite (value))
        return;

    bool taken = false;

    {
        const juce::ScopedLock sl (lock);
        taken = applyParameter (index, juce::jlimit (0.0f, 1.0f, value), destinationCode);
    }

    // Only the `changed` flag is raised, outside the lock; no report is sent from here.
    if (taken)
        changed = true;
}

// Copies the live note state now and returns a closure that writes it back later; the closure
// holds `this`, so it must not run after the module is gone, and this module's own lists are read
// without taking its lock.
std::function<void()> MidiModule::keepLiveNotes()
{
    // Branch clones keep theirs too; a voice the render started goes quiet.
    std::vector<std::pair<bool, std::function<void()>>> branches;
    for (auto& voice : branchVoices)
    {
        std::function<void()> restoreClone;
        if (voice.module != nullptr)
        {
            const juce::ScopedLock cloneLock (voice.module->lock);
            // Each clone's own snapshot is taken under that clone's lock, recursively for its
            // state.
            restoreClone = voice.module->keepLiveNotes();
        }
        branches.emplace_back (voice.active, std::move (restoreClone));
    }

    return [this, sounding = soundingNotes, released = releaseNotes, held = heldInput,
            count = heldNoteCount, hasTrigger = triggerSet, keptTrigger = trigger, branches]
    {
        // Assigning keeps the lists' reserved room.
        soundingNotes = sounding;
        releaseNotes = released;
        heldInput = held;
        // The index is rebuilt after every replacement of heldInput, as everywhere else in this
        // document.
        indexHeldInput();
        heldNoteCount = count;
        triggerSet = hasTrigger;
        trigger = keptTrigger;

        for (size_t i = 0; i < branchVoices.size(); ++i)
        {
            auto& voice = branchVoices[i];
            // A clone whose snapshot is missing, either because it had no module at the time or
            // because the voice was added afterwards, is made inactive and has its notes cleared.
            const bool kept = i < branches.size() && branches[i].second != nullptr;
            voice.active = kept && branches[i].first;

            if (voice.module == nullptr)
                continue;

            const juce::ScopedLock cloneLock (voice.module->lock);
            if (kept)
            {
                branches[i].second();
            }
            else
            {
                voice.module->soundingNotes.clear();
                voice.module->releaseNotes.clear();
                voice.module->heldInput.clear();
                voice.module->indexHeldInput();
                voice.module->heldNoteCount = 0;
            }
        }
    };
}

void MidiModule::releaseHeldNotes()
{
    for (const auto& message : heldInput)
    {
        GeneratedNote note;
        // Only the note number and channel are filled in, which is all a release needs in order to
        // end the note.
        note.output.note = message.getNoteNumber();
        note.output.channel = message.getChannel();
        releaseNotes.push_back (note);
    }

    heldInput.clear();
    indexHeldInput();
}

void MidiModule::releaseSoundingNotes()
{
    for (const auto& note : soundingNotes)
        releaseNotes.push_back (note);
    soundingNotes.clear();
}

void MidiModule::releaseBranchNotes()
{
    for (auto& voice : branchVoices)
    {
        auto* branchModule = voice.module.get();
        if (branchModule == nullptr)
            continue;

        const juce::ScopedLock cloneLock (branchModule->lock);
        // Taken under the clone's lock, because the clone's lists are emptied.
        takeBranchNotes (*branchModule);
    }
}

void MidiModule::takeBranchNotes (MidiModule& clone)
{
    for (const auto& note : clone.soundingNotes)
        releaseNotes.push_back (note);
    for (const auto& note : clone.releaseNotes)
        releaseNotes.push_back (note);

    clone.soundingNotes.clear();
    clone.releaseNotes.clear();
    // The clone's heldInput is left as it is; only its sounding and pending release notes move to
    // this module's releaseNotes.
    clone.heldNoteCount = 0;
}

MidiModule* MidiModule::getLastBranchModule() const noexcept
{
    if (branchVoices.empty())
        return nullptr;

    // Clamped so that a stale index is still safe: with 5 voices, index 9 reads voice 4 and -2
    // reads voice 0. The result can still be null when that voice has no module.
    const auto index = (size_t) juce::jlimit (0, (int) branchVoices.size() - 1, lastBranchIndex);
    return branchVoices[index].module.get();
}

void MidiModule::resetVoicesLocked (bool callerHoldsLock)
{
    if (callerHoldsLock)
    {
        resetVoices();
        voicesMoved();
        return;
    }

    const juce::ScopedLock sl (lock);
    resetVoices();
    voicesMoved();
}

void MidiModule::setGateLengthFromKnob (float value)
{
    if (! std::isfinite (value))
        return;

    // The gate type picks which length the knob sets; Mirror and Hold have no length to set.
    switch (generate.gateLengthType)
    {
        case GateLengthType::Relative: generate.relativeLength = (double) juce::jlimit (0.0f, 1.0f, value); break;
        case GateLengthType::Seconds:  generate.secondsLength = secondsFromKnob (value); break;
        case GateLengthType::Musical:  generate.syncedLength = syncedIndexFromKnob (value); break;
        case GateLengthType::Mirror:
        case GateLengthType::Hold:
        default: break;
    }
}

void MidiModule::setProgressionPeriodFromKnob (float value)
{
    if (! std::isfinite (value))
        return;

    // The same knob sets either a synced length index or seconds, depending on
    // `progression.synced`.
    if (progression.synced)
        progression.syncedLengthIndex = syncedIndexFromKnob (value);
    else
        progression.seconds = secondsFromKnob (value);
}

void MidiModule::addSequenceParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries,
                                            bool branching) const
{
    const auto currentMode = mode.load();

    // The indices 0 to 3 match those in setSequenceParameter, but index 2 is listed only under
    // timed progression while the setter accepts it in every case.
    if (withModeEntries && currentMode == ModuleMode::Generate)
    {
        names.add ({ 0, "Note length" });
        names.add ({ 1, "Velocity" });
    }

    if (progression.type == ProgressionType::TimePeriod)
        names.add ({ 2, "Sequence speed" });

    if (branching && withModeEntries && currentMode == ModuleMode::Branch)
        names.add ({ 3, "Branching probability" });
}

bool MidiModule::setSequenceParameter (int index, float value, bool branching)
{
    if (index == 0)
        setGateLengthFromKnob (value);
    else if (index == 1)
        generate.velocity = (double) value;
    else if (index == 2)
        setProgressionPeriodFromKnob (value);
    else if (index == 3 && branching)
        branch.probability = (double) value;
    else
        return false;

    return true;
}

int MidiModule::getOutputChannel (int output) const noexcept
{
    return context->getOutputChannel (output);
}

//==============================================================================
void MidiModule::commitChange (const juce::String& name)
{
    // This report holds everything a waiting one would: left waiting, it
    // would only record later what the play positions changed meanwhile.
    stopTimer();
    sendChange (name);
}

void MidiModule::commitChangeDeferred (const juce::String& name)
{
    {
        // Guarded by a spin lock because timerCallback reads the name on the message thread while
        // setters write it on other threads.
        const juce::SpinLock::ScopedLockType sl (pendingNameLock);
        pendingChangeName = name;
    }

    startTimer (deferredReportMs);
}

juce::String MidiModule::getPendingChangeName() const
{
    const juce::SpinLock::ScopedLockType sl (pendingNameLock);
    return pendingChangeName;
}

namespace
{
    // One pointer per thread, so reports running on different threads never see each other's
    // module.
    thread_local const MidiModule* moduleReportingOnThisThread = nullptr;
}

const MidiModule* MidiModule::getReportingModule() noexcept
{
    // Non-null only while changeCallback is running on this thread for some module.
    return moduleReportingOnThisThread;
}

void MidiModule::sendChange (const juce::String& name)
{
    // A retired module's panel may still write into it for a moment; what
    // it reports belongs to no chain entry any more.
    if (! changeCallback || retired.load())
        return;

    juce::String stateText;

    {
        const juce::ScopedLock sl (lock);
        // saveState takes the same recursive lock again, so both the rebuild and the text
        // conversion read one consistent state.
        saveState();
        stateText = stateElement.toString();
    }

    // Outside the lock: the receiver takes the manager's locks, and checks
    // there (retirement happens under them) that the report is still live.
    struct ReportingScope
    {
        // The previous value is kept, so a report nested inside another reports the inner module
        // and then restores the outer one.
        explicit ReportingScope (const MidiModule* m) : outer (moduleReportingOnThisThread) { moduleReportingOnThisThread = m; }
        ~ReportingScope() { moduleReportingOnThisThread = outer; }
        const MidiModule* const outer;
    };

    const ReportingScope scope (this);
    changeCallback (stateText, name);
}

//==============================================================================
juce::MemoryBlock MidiModule::getModuleData()
{
    uint8_t image[maxModuleDataSize];
    // Clamped so that a larger size reported by writeModuleData can never copy past the stack
    // buffer.
    const auto size = juce::jmin (writeModuleData (image), maxModuleDataSize);
    return { image, size };
}

void MidiModule::saveState()
{
    using namespace ModuleStateKeys;

    // Taken so that a save never reads a half-written record.
    const juce::ScopedLock sl (lock);

    auto put = [this] (const juce::String& key, const juce::String& value)
    {
        setModuleParam (&stateElement, moduleParamTag, key, value);
    };

    put (moduleType, juce::String ((int) mode.load()));
    put (keepOriginalNotes, boolToStateText (generate.keepOriginalNotes));
    put (resetOnMidi, boolToStateText (generate.resetOnIncomingNotes));
    put (gateLengthType, juce::String ((int) generate.gateLengthType));
    put (gateRelativeLength, doubleToStateText (generate.relativeLength));
    put (gateSecondsLength, doubleToStateText (generate.secondsLength));
    put (gateSyncedLength, juce::String (generate.syncedLength));
    put (velocity, doubleToStateText (generate.velocity));
    put (ModuleStateKeys::transposeType, juce::String (transposeType.load()));
    put (branchKeepOriginal, boolToStateText (branch.keepOriginal));
    put (branchTransposed, boolToStateText (branch.transposed));
    put (branchPolyphonic, boolToStateText (branch.polyphonic));
    put (branchGated, boolToStateText (branch.gated));
    put (branchProbability, doubleToStateText (branch.probability));
    put (ModuleStateKeys::progression, blockToStateText (progression.toMemoryBlock()));
    // The module's binary image is written last and is embedded as text, like the progression
    // block above it.
    put (moduleData, blockToStateText (getModuleData()));
}

namespace
{
    // A decimal from a saved state: refused when not finite, else clamped.
    bool readStateDouble (const juce::String& text, double low, double high, double& target)
    {
        const auto value = text.getDoubleValue();
        if (! std::isfinite (value))
            return false;

        // For example, a velocity of 1.7 is stored as 1.0, while "inf" is refused, leaving the
        // field unchanged and its child uncopied.
        target = juce::jlimit (low, high, value);
        return true;
    }
}

bool MidiModule::loadState (const juce::XmlElement* element)
{
    using namespace ModuleStateKeys;

    // Only a null element returns false; any other element returns true, even when none of its
    // entries is accepted.
    if (element == nullptr)
        return false;

    const juce::ScopedLock sl (lock);

    // Loading our own element: read from a copy, since it is rebuilt below.
    std::unique_ptr<juce::XmlElement> ownCopy;
    if (element == &stateElement)
    {
        ownCopy = std::make_unique<juce::XmlElement> (stateElement);
        element = ownCopy.get();
    }

    // Rebuilt from accepted children only; settings with no child in the element keep their
    // current values rather than returning to defaults.
    stateElement.deleteAllChildElements();

    // Indexed by moduleKeyIndex, so each known key is handled at most once.
    bool seen[numModuleKeys] = {};
    // Stops setMode from converting pitches while saved values are being applied.
    readingState = true;

    for (auto* child : element->getChildWithTagNameIterator (moduleParamTag))
    {
        const auto id = child->getStringAttribute (idAttribute);
        const auto value = child->getStringAttribute (valueAttribute);
        const auto key = moduleKeyIndex (id);

        // Unknown ids are dropped; of repeated ids the first decides, so that
        // a save followed by a load gives the same module.
        if (key < 0 || seen[key])
            continue;

        seen[key] = true;
        bool keep = true;

        if (id == moduleType)
        {
            const auto m = intFromText (value);
            if (isValidModuleMode (m))
                setMode (m, 0, true);   // releases notes and builds or frees branch voices
            else
                keep = false;
        }
        else if (id == keepOriginalNotes)     generate.keepOriginalNotes = boolFromText (value);
        else if (id == resetOnMidi)           generate.resetOnIncomingNotes = boolFromText (value);
        else if (id == branchKeepOriginal)    branch.keepOriginal = boolFromText (value);
        else if (id == branchTransposed)      branch.transposed = boolFromText (value);
        else if (id == branchPolyphonic)      branch.polyphonic = boolFromText (value);
        else if (id == branchGated)           branch.gated = boolFromText (value);
        else if (id == gateLengthType)
        {
            const auto g = intFromText (value);
            if (isValidGateLengthType (g))
                generate.gateLengthType = (GateLengthType) g;
            else
                keep = false;
        }
        else if (id == gateRelativeLength)    keep = readStateDouble (value, 0.0, 1.0, generate.relativeLength);
        else if (id == gateSecondsLength)     keep = readStateDouble (value, minProgressionSeconds, maxProgressionSeconds, generate.secondsLength);
        else if (id == velocity)              keep = readStateDouble (value, 0.0, 1.0, generate.velocity);
        else if (id == branchProbability)     keep = readStateDouble (value, 0.0, 1.0, branch.probability);
        else if (id == gateSyncedLength)
        {
            // Out of range: the field keeps its value, the child is still copied.
            const auto index = intFromText (value);
            if (index >= 0 && index < numSyncedLengths)
                generate.syncedLength = index;
        }
        else if (id == ModuleStateKeys::transposeType)
        {
            const auto t = intFromText (value);
            if (t == 0 || t == 1)
                transposeType = t;
            else
                keep = false;
        }
        else if (id == ModuleStateKeys::progression)
        {
            // Always accepted and copied; a disallowed type is repaired after the loop.
            progression = ProgressionSettings::fromMemoryBlock (blockFromStateText (value));
        }
        else if (id == moduleData)
        {
            // The data first, then the play positions judged against it, so
            // that they come back as saved whatever the module held before.
            const auto block = blockFromStateText (value);
            setModuleData (block);
            // Play positions are restored from the same block that was just applied.
            restorePlayPositions (block);
        }

        if (keep)
            stateElement.addChildElement (new juce::XmlElement (*child));
    }

    if (! isProgressionTypeAllowed ((int) progression.type))
    {
        // Falls back to the default progression first; when TimePeriod is not allowed, the first
        // allowed type among Never, NoteReceived and LoopFinishes is taken, and if none is allowed
        // the default type stays.
        progression = ProgressionSettings();

        if (! isProgressionTypeAllowed ((int) ProgressionType::TimePeriod))
        {
            for (auto type : { ProgressionType::Never, ProgressionType::NoteReceived, ProgressionType::LoopFinishes })
            {
                if (isProgressionTypeAllowed ((int) type))
                {
                    progression.type = type;
                    break;
                }
            }
        }
    }

    // Mirror and hold gates only end notes under note progression; with timed
    // steps they would leave every note hanging.
    if (progression.type == ProgressionType::TimePeriod
        && (generate.gateLengthType == GateLengthType::Mirror || generate.gateLengthType == GateLengthType::Hold))
        generate.gateLengthType = GateLengthType::Relative;

    // The saved pitches are in the units the saved mode and transposition
    // give them: entering Transpose on the way owes the editor no conversion.
    readingState = false;
    transpositionChanged = false;

    return true;
}

void MidiModule::loadStateFromText (const juce::String& text)
{
    // Text that does not parse is ignored without any sign, and no report is sent on either path.
    if (auto xml = juce::parseXML (text))
    {
        loadState (xml.get());
        changed = true;
    }
}

juce::String MidiModule::getStateText() const
{
    const juce::ScopedLock sl (lock);
    return stateElement.toString();
}

std::unique_ptr<juce::XmlElement> MidiModule::createStateElementCopy() const
{
    const juce::ScopedLock sl (lock);
    // A copy made under the lock, so the caller holds a consistent element that later edits cannot
    // reach.
    return std::make_unique<juce::XmlElement> (stateElement);
}
