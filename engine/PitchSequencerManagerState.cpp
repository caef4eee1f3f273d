// The sequencer state document: PSM elements for the sequencer-wide
// settings, then one MODULE element per chain slot.

#include "PitchSequencerManager.h"

#include "ManagerInternals.h"
#include "ModuleState.h"

namespace ids = SequencerTreeIds;

namespace SequencerStateKeys
{
    const juce::String psmTag { "PSM" };
    const juce::String moduleTag { "MODULE" };
    const juce::String versionText { "1.0.6" };

    const juce::String version { "saveStateVersionNumber" };
    const juce::String connectedToClient { "saveStateConnectedToClient" };
    const juce::String connectedClientId { "saveStateConnectedClientId" };
    const juce::String connectedClientType { "saveStateConnectedClientType" };
    const juce::String playbackSyncing { "saveStatePlaybackSyncing" };
    const juce::String rootNote { "saveStateRootNote" };
    const juce::String octave { "saveStateOctave" };
    const juce::String activeLooperOrOutputCount { "saveStateActiveLooperOrOutputCount" };
    const juce::String sequenceLengthBars { "saveStateSequenceLengthBars" };
    const juce::String sequenceLengthType { "saveStateSequencerLengthType" };
    const juce::String scaleOption { "saveStateScaleOption" };
    const juce::String scaleHasBeenSet { "saveStateScaleHasBeenSet" };
    const juce::String quantizedPitch { "saveStateQuantizedPitch" };
    const juce::String slideTimeSeconds { "saveStateSlideTimeSeconds" };
    const juce::String looperReverse { "saveStateLooperReverse" };
    const juce::String noteControlActive { "saveStatePlaybackNoteControlActive" };
    const juce::String startNote { "saveStateStartPlaybackNote" };
    const juce::String stopNote { "saveStateStopPlaybackNote" };
    const juce::String latching { "saveStateLatchingNotePlayback" };
    const juce::String ccNumber { "saveStateCcControlPlaybackNote" };
    const juce::String pauseOnStop { "saveStatePlaybackNotePauseOnStop" };
    const juce::String moduleType { "saveStateModuleType" };
}

namespace
{
    namespace keys = SequencerStateKeys;

    constexpr int maxLooperOrOutputCount = 7;

    juce::String boolText (bool value) { return value ? "1" : "0"; }

    // A note or controller number from a state: negative means none.
    std::optional<int> noteFromText (const juce::String& text)
    {
        const auto v = intFromText (text);
        if (v < 0)
            return std::nullopt;
        return juce::jmin (v, 127);
    }
}

//==============================================================================
void PitchSequencerManager::writeState (juce::XmlElement* parent) const
{
    if (parent == nullptr)
        return;

    struct SavedModule
    {
        int kind;
        std::unique_ptr<juce::XmlElement> state;
    };

    // The copy: plain values and each module's element, saved first so that
    // changes made without a report are in it.
    ModuleContext settings;
    NoteControlSettings control;
    std::vector<SavedModule> modules;

    {
        const juce::ScopedLock pl (processingLock);
        const juce::ScopedLock cl (chainLock);

        settings = context;
        control = noteControl;

        modules.reserve (chain.size());
        for (auto& entry : chain)
        {
            auto& module = *entry->module;
            const juce::ScopedLock sl (module.getLock());
            module.saveState();
            modules.push_back ({ entry->kind, module.createStateElementCopy() });
        }
    }

    if (stateCopiedForTesting != nullptr)
        stateCopiedForTesting();

    auto put = [parent] (const juce::String& key, const juce::String& value,
                         std::optional<juce::String> index = std::nullopt)
    {
        setModuleParam (parent, keys::psmTag, key, value, index);
    };

    put (keys::version, keys::versionText);
    put (keys::connectedToClient, boolText (connectedToClient.load()));
    put (keys::connectedClientId, juce::String (connectedClientId.load()));
    put (keys::connectedClientType, juce::String (connectedClientType.load()));
    put (keys::playbackSyncing, juce::String (playbackSyncing.load()));
    put (keys::rootNote, juce::String (settings.rootNote));
    put (keys::octave, juce::String (settings.octave));
    put (keys::activeLooperOrOutputCount, juce::String (settings.activeLooperOrOutputCount));
    put (keys::sequenceLengthBars, juce::String (settings.sequenceLengthBars));
    put (keys::sequenceLengthType, juce::String (settings.sequenceLengthType));
    put (keys::scaleOption, juce::String (settings.scaleOption));
    put (keys::scaleHasBeenSet, boolText (settings.scaleHasBeenSet));

    for (int i = 0; i < settings.quantizedPitches.size(); ++i)
        put (keys::quantizedPitch, juce::String (settings.quantizedPitches.getUnchecked (i)), juce::String (i));

    put (keys::slideTimeSeconds, juce::String (slideTimeSeconds.load()));

    for (int i = 0; i < numLoopers; ++i)
        put (keys::looperReverse, juce::String (looperDirections[(size_t) i].load()), juce::String (i));

    put (keys::noteControlActive, boolText (control.active));
    if (control.startNote)
        put (keys::startNote, juce::String (*control.startNote));
    if (control.stopNote)
        put (keys::stopNote, juce::String (*control.stopNote));
    put (keys::latching, boolText (control.hold));
    if (control.ccNumber)
        put (keys::ccNumber, juce::String (*control.ccNumber));
    put (keys::pauseOnStop, boolText (control.pauseOnStop));

    for (size_t i = 0; i < modules.size(); ++i)
    {
        auto* element = setModuleParam (parent, keys::moduleTag, keys::moduleType,
                                        juce::String (modules[i].kind), juce::String ((int) i));
        for (auto* child : modules[i].state->getChildIterator())
            element->addChildElement (new juce::XmlElement (*child));
    }
}

//==============================================================================
std::unique_ptr<PitchSequencerManager::PreparedChain> PitchSequencerManager::prepareChain (const juce::XmlElement& parent)
{
    using namespace ModuleStateKeys;

    auto prepared = std::make_unique<PreparedChain>();

    for (auto* element : parent.getChildWithTagNameIterator (keys::moduleTag))
    {
        if (element->getStringAttribute (idAttribute) != keys::moduleType)
            continue;

        // A kind that is unknown, or that cannot stand where it stands, is
        // skipped; the rest of the chain still loads.
        const auto kind = intFromText (element->getStringAttribute (valueAttribute));
        const auto& entries = prepared->entries;
        if (! canCreate (kind) || (isSingleOnlyKind (kind) && ! entries.empty())
            || (! entries.empty() && isSingleOnlyKind (entries.front().entry->kind)))
            continue;

        // Ids name tree children: the chain being loaded replaces the live
        // one, so they need only differ from each other.
        int id = drawEntryId();
        auto taken = [&entries] (int candidate)
        {
            for (auto& e : entries)
                if (e.entry->id == candidate)
                    return true;
            return false;
        };
        while (taken (id))
            id = drawEntryId();

        auto module = createModule (kind, id);
        if (module == nullptr)
            continue;

        module->loadState (element);
        const auto stateText = refreshedStateText (*module);
        prepared->entries.push_back ({ std::make_unique<ModuleEntry> (kind, id, std::move (module)),
                                       makeModuleChild (id, kind, stateText) });
    }

    return prepared;
}

bool PitchSequencerManager::readState (const juce::XmlElement* parent, bool undoable, std::unique_ptr<PreparedChain> prepared)
{
    using namespace ModuleStateKeys;

    if (parent == nullptr)
        return false;

    // The modules are built before the locks are taken.
    if (prepared == nullptr)
        prepared = prepareChain (*parent);

    const juce::ScopedLock ml (mainLock);
    const juce::ScopedLock pl (processingLock);
    const juce::ScopedLock cl (chainLock);

    auto* const savedUndoManager = undoManager;
    if (undoable)
        loadingState = true;
    else
        undoManager = nullptr;

    bool versionSeen = false;
    bool scalePresent = false;
    std::optional<int> option;
    std::optional<int> readOctave;
    juce::Array<int> pitches;
    bool noteControlSeen = false, startSeen = false, stopSeen = false, ccSeen = false;

    for (auto* element : parent->getChildWithTagNameIterator (keys::psmTag))
    {
        const auto key = element->getStringAttribute (idAttribute);
        const auto text = element->getStringAttribute (valueAttribute);
        const auto value = intFromText (text);

        if (key == keys::version)
        {
            versionSeen = true;
        }
        else if (key == keys::connectedToClient)
        {
            connectedToClient = value > 0;
        }
        else if (key == keys::connectedClientId)
        {
            connectedClientId = value;
        }
        else if (key == keys::connectedClientType)
        {
            if (value >= 0 && value <= 3)
                connectedClientType = value;
        }
        else if (key == keys::playbackSyncing)
        {
            if (value >= 0 && value <= 2)
                setPlaybackSyncing (value, false);
        }
        else if (key == keys::rootNote)
        {
            setRootNote (value);
        }
        else if (key == keys::octave)
        {
            readOctave = value;
        }
        else if (key == keys::activeLooperOrOutputCount)
        {
            setActiveLooperOrOutputCount (juce::jlimit (1, maxLooperOrOutputCount, value));
        }
        else if (key == keys::sequenceLengthBars)
        {
            context.sequenceLengthBars = juce::jlimit (minSequenceBars, maxSequenceBars, value);
            writeSetting (ids::sequenceLength, context.sequenceLengthBars);
        }
        else if (key == keys::sequenceLengthType)
        {
            if (value == (int) SequenceLengthType::FreeRunning)
                turnOffReset();
            else if (value == (int) SequenceLengthType::RestartEveryLoop)
                turnOnReset (-1);
        }
        else if (key == keys::scaleOption)
        {
            if (value >= 1 && value <= 8)
            {
                option = value;
                scalePresent = true;
            }
        }
        else if (key == keys::scaleHasBeenSet)
        {
            context.scaleHasBeenSet = value > 0;
        }
        else if (key == keys::quantizedPitch)
        {
            pitches.add (value);
            scalePresent = true;
        }
        else if (key == keys::slideTimeSeconds)
        {
            const auto seconds = text.getDoubleValue();
            if (std::isfinite (seconds))
            {
                slideTimeSeconds = juce::jlimit (0.0, maxSlideTimeSeconds, seconds);
                writeSetting (ids::slideTime, slideTimeSeconds.load());
            }
        }
        else if (key == keys::looperReverse)
        {
            const auto looper = intFromText (element->getStringAttribute (indexAttribute));
            if (looper >= 0 && looper < numLoopers && value >= 0 && value <= 2)
                looperDirections[(size_t) looper] = value;
        }
        else if (key == keys::noteControlActive)
        {
            noteControl.active = value > 0;
            noteControlSeen = true;
        }
        else if (key == keys::startNote)
        {
            noteControl.startNote = noteFromText (text);
            startSeen = true;
        }
        else if (key == keys::stopNote)
        {
            noteControl.stopNote = noteFromText (text);
            stopSeen = true;
        }
        else if (key == keys::latching)
        {
            noteControl.hold = value > 0;
        }
        else if (key == keys::ccNumber)
        {
            noteControl.ccNumber = noteFromText (text);
            ccSeen = true;
        }
        else if (key == keys::pauseOnStop)
        {
            noteControl.pauseOnStop = value > 0;
        }
    }

    // A state that holds note control leaves out the notes and controller
    // that are unset; they must not survive from before the load.
    if (noteControlSeen)
    {
        if (! startSeen)
            noteControl.startNote.reset();
        if (! stopSeen)
            noteControl.stopNote.reset();
        if (! ccSeen)
            noteControl.ccNumber.reset();
    }

    if (scalePresent)
        setScale (pitches, option.value_or ((int) ScaleOption::None));

    // Older states counted octaves from one higher.
    if (versionSeen)
        context.octave = juce::jlimit (-1, maxOctave, readOctave.value_or (context.octave));
    else
        context.octave = (int) juce::jlimit<int64_t> (0, maxOctave, (int64_t) readOctave.value_or (context.octave) - 1);
    writeSetting (ids::octave, context.octave);

    // The tree mirrors every loaded setting, so undoing a load restores it.
    writeNoteControlProperties();
    {
        juce::Array<int> directions;
        for (auto& d : looperDirections)
            directions.add (d.load());
        writeSetting (ids::looperReverse, manager_internal::toVar (directions));
    }

    owedAtOutput.add (notesAtChainEnd());
    retireChain();
    clearQueues();
    cancelStepRecording();

    {
        const TreeWriteScope scope (*this);
        modulesTree.removeAllChildren (undoManager);
    }

    for (auto& item : prepared->entries)
    {
        if (playing.load())
            item.entry->module->requestRun();

        chain.push_back (std::move (item.entry));

        const TreeWriteScope scope (*this);
        modulesTree.appendChild (item.child, undoManager);
    }

    report ({ ChainEvent::settingsReloaded }, true, true);
    report ({ ChainEvent::chainReloaded }, true, true);

    undoManager = savedUndoManager;
    loadingState = false;
    return true;
}
