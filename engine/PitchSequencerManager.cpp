/*
 * Keeps the module chain, the shared ModuleContext settings, the transport state and the two
 * queues of chain events that the processor and the editor follow. A setting change takes
 * mainLock, then processingLock, updates the context, opens an undo step and writes the settings
 * tree. Silent setters and parameter setters store only the value. Two message-thread timers run
 * alongside the blocks: one applies queued chain edits once blocks stop arriving, the other frees
 * retired modules. Editor events carry rising serials, and retired modules are stamped with one,
 * so they are freed only after the editor has taken the event that drops their panels.
 */
#include "PitchSequencerManager.h"

#include "ManagerInternals.h"

#include <limits>

namespace ids = SequencerTreeIds;

//==============================================================================
PitchSequencerManager::ModuleEntry::ModuleEntry (int k, int i, std::unique_ptr<MidiModule> m)
    : kind (k), module (std::move (m)), id (i)
{
}

PitchSequencerManager::ModuleEntry::~ModuleEntry()
{
    // The audio thread may drop an entry; the module's timer must die on the
    // message thread.
    MidiModule::dispose (std::move (module));
}

//==============================================================================
// Applies waiting chain edits when no block has run for a while.
// A juce::Timer may only be started and stopped on the message thread; an
// edit queued from another thread asks for the start through a message.
class PitchSequencerManager::QueueWatchdog : public juce::Timer,
                                            private juce::AsyncUpdater
{
public:
    // Each tick compares chainRuns with the count stored at the previous tick, so queued edits are
    // applied here only after a whole interval with no block run.
    static constexpr int intervalMs = 100;

    explicit QueueWatchdog (PitchSequencerManager& m) : manager (m) {}
    ~QueueWatchdog() override
    {
        // The pending update is cancelled first so that no queued handleAsyncUpdate can start the
        // timer again once destruction has begun.
        cancelPendingUpdate();
        stopTimer();
    }

    void timerCallback() override { manager.watchdogTick(); }

    // A JUCE AsyncUpdater merges repeated triggers into one callback, so many edits queued off the
    // message thread post at most one pending start.
    void start()
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            startIfIdle();
        else
            triggerAsyncUpdate();
    }

    // Atomic because startWatchdog may write it from the thread that queued an edit, while the
    // timer reads it on the message thread.
    std::atomic<uint32_t> runsAtLastTick { 0 };

private:
    void handleAsyncUpdate() override { startIfIdle(); }

    // A running timer is left alone, so repeated starts do not push its next tick back.
    void startIfIdle()
    {
        if (! isTimerRunning())
            startTimer (intervalMs);
    }

    PitchSequencerManager& manager;
};

//==============================================================================
// Frees retired modules on the message thread when no editor holds them: a
// block may retire modules with no editor open, and must neither free nor
// post a message itself.
class PitchSequencerManager::RetireCollector : public juce::Timer
{
public:
    static constexpr int intervalMs = 200;

    explicit RetireCollector (PitchSequencerManager& m) : manager (m) {}
    ~RetireCollector() override { stopTimer(); }

    void timerCallback() override { manager.collectAcknowledged(); }

private:
    PitchSequencerManager& manager;
};

//==============================================================================
PitchSequencerManager::PitchSequencerManager (juce::CriticalSection& lock, juce::UndoManager* um)
    : mainLock (lock),
      undoManager (um)
{
    // Room for a span's events, so that blocks never grow the buffers; they
    // trade storage with the modules' buffers, which reserve the same.
    constexpr size_t bufferBytes = EventStorage::reservedBytes;
    chainBuffer.ensureSize (bufferBytes);
    rebuildScratch.ensureSize (bufferBytes);
    passBuffer.ensureSize (bufferBytes);
    controlCopyBuffer.ensureSize (bufferBytes);
    outputBuffer.ensureSize (bufferBytes);
    injectBuffer.ensureSize (bufferBytes);
    bypassBuffer.ensureSize (bufferBytes);

    // Reserving up front lets chain inserts and queued edits up to these counts go in without
    // reallocating.
    chain.reserve (64);
    insertQueue.reserve ((size_t) maxChainLength);
    typeChangeQueue.reserve (16);

    for (auto& d : looperDirections)
        d = (int) LooperDirection::Auto;

    // A default note-on (channel 1, note 36, velocity 100), so getLastNoteOn gives a usable
    // message before any note has been seen.
    lastNoteOn = juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100);
    entryIdRandom.setSeedRandomly();
    watchdog = std::make_unique<QueueWatchdog> (*this);
    contextSnapshot = std::make_unique<ModuleContext> (context);

    retireCollector = std::make_unique<RetireCollector> (*this);
    // A juce::Timer needs a message manager. Without one the collector never runs, and retired
    // modules wait for the destructor's collectRetired.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        retireCollector->startTimer (RetireCollector::intervalMs);

    // The listeners are added last, so no tree callback reaches a manager that is only partly
    // built.
    settingsTree.addListener (this);
    modulesTree.addListener (this);
}

PitchSequencerManager::~PitchSequencerManager()
{
    // The watchdog goes first so no tick can call watchdogTick during teardown; stopTimer stops
    // the manager's own timer.
    watchdog = nullptr;
    stopTimer();
    settingsTree.removeListener (this);
    modulesTree.removeListener (this);

    {
        // The same order as elsewhere, processingLock before chainLock. Clearing the chain runs
        // each entry's destructor, which passes its module to dispose.
        const juce::ScopedLock pl (processingLock);
        const juce::ScopedLock cl (chainLock);
        chain.clear();
    }

    // With the collector stopped, the largest serial counts every retired module as acknowledged,
    // so all of them are freed here.
    retireCollector = nullptr;
    collectRetired (std::numeric_limits<uint64_t>::max());
}

void PitchSequencerManager::setUndoManager (juce::UndoManager* newUndoManager)
{
    // Taken under mainLock because the edit paths read undoManager while holding it.
    const juce::ScopedLock ml (mainLock);
    undoManager = newUndoManager;
}

//==============================================================================
void PitchSequencerManager::beginStep (const juce::String& name)
{
    // With no undo manager, or while a state is loading, no new transaction is opened.
    if (undoManager != nullptr && ! loadingState)
        undoManager->beginNewTransaction (name);
}

void PitchSequencerManager::writeSetting (const juce::Identifier& property, const juce::var& value)
{
    // Passing undoManager makes the write undoable; when it is null, JUCE records nothing.
    const TreeWriteScope scope (*this);
    settingsTree.setProperty (property, value, undoManager);
}

void PitchSequencerManager::writeNoteControlProperties()
{
    // Empty optionals are stored as -1.
    writeSetting (ids::noteControlActive, noteControl.active);
    writeSetting (ids::noteControlStartNote, noteControl.startNote.value_or (-1));
    writeSetting (ids::noteControlStopNote, noteControl.stopNote.value_or (-1));
    writeSetting (ids::noteControlLatching, noteControl.hold);
    writeSetting (ids::noteControlCcControl, noteControl.ccNumber.value_or (-1));
    writeSetting (ids::noteControlPauseOnStop, noteControl.pauseOnStop);
}

void PitchSequencerManager::writeBaseState()
{
    // Every setting gets a base value, so that undoing the first change of
    // any of them has a value to return to.
    writeSetting (ids::octave, context.octave);
    writeSetting (ids::rootNote, context.rootNote);
    writeSetting (ids::quantizedPitches, manager_internal::toVar (context.quantizedPitches));
    writeSetting (ids::scaleOption, context.scaleOption);
    writeSetting (ids::sequenceLength, context.sequenceLengthBars);
    writeSetting (ids::sequenceLengthType, context.sequenceLengthType);
    writeSetting (ids::slideTime, slideTimeSeconds.load());

    juce::Array<int> directions;
    for (auto& d : looperDirections)
        directions.add (d.load());
    writeSetting (ids::looperReverse, manager_internal::toVar (directions));
}

//==============================================================================
ModuleContext PitchSequencerManager::getModuleContext() const
{
    // The copy is made under processingLock so it never mixes fields from before and after a
    // concurrent change.
    const juce::ScopedLock pl (processingLock);
    return context;
}

void PitchSequencerManager::setScale (const juce::Array<int>& pitchClasses, int scaleOption)
{
    const juce::ScopedLock ml (mainLock);
    const juce::ScopedLock pl (processingLock);

    // Example: {11, -1, 4, 4, 0} loses -1 and sorts to {0, 4, 4, 11}. Duplicates stay. An empty or
    // all-out-of-range input becomes {0}.
    juce::Array<int> classes (pitchClasses);

    for (int i = classes.size(); --i >= 0;)
        if (classes.getUnchecked (i) < 0 || classes.getUnchecked (i) > 11)
            classes.remove (i);

    if (classes.isEmpty())
        classes.add (0);

    classes.sort();

    context.quantizedPitches = classes;
    context.scaleOption = scaleOption;
    context.scaleHasBeenSet = true;

    beginStep ("scale change");
    writeSetting (ids::scaleOption, scaleOption);
    writeSetting (ids::quantizedPitches, manager_internal::toVar (classes));
}

juce::Array<int> PitchSequencerManager::getQuantizedPitches() const
{
    juce::Array<int> classes;
    copyQuantizedPitches (classes);
    return classes;
}

void PitchSequencerManager::copyQuantizedPitches (juce::Array<int>& into) const
{
    const juce::ScopedLock pl (processingLock);
    // clearQuick keeps the array's storage, so a caller that reuses `into` avoids reallocating
    // while its capacity suffices.
    into.clearQuick();
    into.addArray (context.quantizedPitches);
}

void PitchSequencerManager::setRootNote (int note)
{
    const juce::ScopedLock ml (mainLock);
    const juce::ScopedLock pl (processingLock);

    // Example: root 0, scale {0, 4, 7}, note 14 gives root 2 and scale {2, 6, 9}; the sums are
    // widened to 64 bits so an extreme note cannot overflow.
    const auto old = (int64_t) context.rootNote;
    context.rootNote = manager_internal::floorMod (note, 12);

    // The scale moves with the root and keeps its element order.
    for (auto& p : context.quantizedPitches)
        p = manager_internal::floorMod ((int64_t) p + note - old, 12);

    beginStep ("root note change");
    writeSetting (ids::rootNote, context.rootNote);
    writeSetting (ids::quantizedPitches, manager_internal::toVar (context.quantizedPitches));
}

void PitchSequencerManager::clearOctave()
{
    // Changes the context only: no undo step and no tree write.
    const juce::ScopedLock pl (processingLock);
    context.octave = -1;
}

void PitchSequencerManager::turnOffReset()
{
    const juce::ScopedLock ml (mainLock);
    const juce::ScopedLock pl (processingLock);

    context.sequenceLengthType = (int) SequenceLengthType::FreeRunning;

    beginStep ("turn off reset");
    writeSetting (ids::sequenceLengthType, context.sequenceLengthType);
}

void PitchSequencerManager::turnOnReset (int bars)
{
    const juce::ScopedLock ml (mainLock);
    const juce::ScopedLock pl (processingLock);

    context.sequenceLengthType = (int) SequenceLengthType::RestartEveryLoop;
    // Zero or a negative count keeps the stored length; a larger count is clamped to
    // maxSequenceBars.
    if (bars > 0)
        context.sequenceLengthBars = juce::jmin (bars, maxSequenceBars);

    beginStep ("turn on reset");
    writeSetting (ids::sequenceLength, context.sequenceLengthBars);
    writeSetting (ids::sequenceLengthType, context.sequenceLengthType);
}

void PitchSequencerManager::setActiveLooperOrOutputCount (int count)
{
    const juce::ScopedLock pl (processingLock);
    // Not written to the tree, so it is neither saved nor undoable.
    context.activeLooperOrOutputCount = count;
}

void PitchSequencerManager::setLooperDirection (int looper, int direction, bool silent)
{
    // An out-of-range looper is ignored. A silent call only stores the atomic direction.
    if (looper < 0 || looper >= numLoopers)
        return;

    looperDirections[(size_t) looper] = direction;

    if (silent)
        return;

    const juce::ScopedLock ml (mainLock);
    beginStep ("reverse");

    juce::Array<int> all;
    for (auto& d : looperDirections)
        all.add (d.load());

    writeSetting (ids::looperReverse, manager_internal::toVar (all));
}

void PitchSequencerManager::setLooperDirectionFromParameter (int looper, float value)
{
    if (looper < 0 || looper >= numLoopers)
        return;

    // Example: 0.3 gives Reverse, 0.5 gives Auto, 0.7 gives Forward; 0.4 and 0.6 themselves give
    // Auto. Nothing is written to the tree.
    auto direction = LooperDirection::Auto;
    if (value < 0.4f)
        direction = LooperDirection::Reverse;
    else if (value > 0.6f)
        direction = LooperDirection::Forward;

    looperDirections[(size_t) looper] = (int) direction;
}

std::array<int, PitchSequencerManager::numLoopers> PitchSequencerManager::getLooperDirections() const
{
    std::array<int, numLoopers> result {};
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = looperDirections[i].load();
    return result;
}

void PitchSequencerManager::setPlaybackSyncing (int syncing, bool silent)
{
    playbackSyncing = syncing;

    if (silent)
        return;

    const juce::ScopedLock ml (mainLock);
    beginStep ("syncing setting");
    writeSetting (ids::playbackSyncing, syncing);
}

void PitchSequencerManager::setLastNoteOn (const juce::MidiMessage& message)
{
    // The spin lock is held only while the message is copied in or out.
    const juce::SpinLock::ScopedLockType sl (lastNoteOnLock);
    lastNoteOn = message;
}

juce::MidiMessage PitchSequencerManager::getLastNoteOn() const
{
    const juce::SpinLock::ScopedLockType sl (lastNoteOnLock);
    return lastNoteOn;
}

//==============================================================================
void PitchSequencerManager::restartModule (MidiModule& module)
{
    module.restart();
}

void PitchSequencerManager::play (bool alreadyLocked)
{
    // The lock is taken only when the caller does not already hold processingLock.
    const manager_internal::OptionalLock pl (processingLock, ! alreadyLocked);

    playing = true;

    // Playing ends step recording; the recorded module starts from its top.
    if (recording.load() || recordArmed.load())
    {
        const bool wasRecording = recording.exchange (false);
        recordArmed = false;

        const auto target = recordTarget.load();
        // A merely armed recording restarts nothing; a target outside the chain is skipped.
        if (wasRecording && target >= 0 && target < (int) chain.size())
            restartModule (*chain[(size_t) target]->module);
    }

    for (auto& entry : chain)
        entry->module->requestRun();
}

void PitchSequencerManager::pause (bool alreadyLocked)
{
    const manager_internal::OptionalLock pl (processingLock, ! alreadyLocked);

    playing = false;
    for (auto& entry : chain)
        entry->module->requestPause();

    // An edit that paused playback until the boundary no longer plays on.
    resumeAfterMove = resumeAfterInsert = resumeAfterFollow = false;
}

void PitchSequencerManager::stopAndReset (bool alreadyLocked)
{
    const manager_internal::OptionalLock pl (processingLock, ! alreadyLocked);

    // Unlike pause, this also moves the play position back to zero.
    playPosition = 0;
    playing = false;
    for (auto& entry : chain)
        entry->module->requestStop();

    resumeAfterMove = resumeAfterInsert = resumeAfterFollow = false;
}

int64_t PitchSequencerManager::getPlayPosition() const
{
    const juce::ScopedLock pl (processingLock);
    return playPosition;
}

int64_t PitchSequencerManager::getTotalSamples() const
{
    const juce::ScopedLock pl (processingLock);
    return totalSamples;
}

//==============================================================================
void PitchSequencerManager::resetForMidiOutput()
{
    // setRootNote and setScale take mainLock and processingLock again; juce::CriticalSection is
    // re-entrant, and the undo manager is null meanwhile, so they open no transaction.
    resetSettingsAndChain (StepSequencer, [this]
    {
        context.octave = 4;
        writeSetting (ids::octave, context.octave);

        setRootNote (0);
        setScale ({ 0, 2, 4, 5, 7, 9, 11 }, (int) ScaleOption::Major);

        context.sequenceLengthType = (int) SequenceLengthType::FreeRunning;
        context.sequenceLengthBars = 4;
    });
}

void PitchSequencerManager::resetForClient()
{
    resetSettingsAndChain (PitchShifter, [this]
    {
        playbackSyncing = (int) PlaybackSyncing::StopAndReset;
        // The root is set directly, so the scale is not shifted as setRootNote would shift it.
        context.rootNote = 0;
        clearOctave();

        setScale ({ 0, 7 }, (int) ScaleOption::OctavesAndFifths);
        slideTimeSeconds = 0.0;

        for (int i = 0; i < numLoopers; ++i)
            setLooperDirection (i, (int) LooperDirection::Auto, false);
    });
}

void PitchSequencerManager::resetSettingsAndChain (int kind, const std::function<void()>& setSettings)
{
    const juce::ScopedLock ml (mainLock);
    const juce::ScopedLock pl (processingLock);

    // The undo manager is detached so that none of the reset writes can be undone. The listeners
    // are removed so that clearing and refilling the trees makes no callbacks. Both are restored
    // at the end.
    auto* const savedUndoManager = undoManager;
    undoManager = nullptr;

    settingsTree.removeListener (this);
    modulesTree.removeListener (this);
    settingsTree.removeAllProperties (nullptr);
    settingsTree.removeAllChildren (nullptr);
    modulesTree.removeAllProperties (nullptr);
    modulesTree.removeAllChildren (nullptr);

    setSettings();

    // Written after setSettings so that the tree holds the values it chose.
    writeSetting (ids::playbackSyncing, playbackSyncing.load());
    writeNoteControlProperties();
    writeBaseState();

    clearChain();
    addModule (kind, true);

    modulesTree.addListener (this);
    settingsTree.addListener (this);
    undoManager = savedUndoManager;
}

//==============================================================================
void PitchSequencerManager::startWatchdog()
{
    // Null only once the destructor has started.
    if (watchdog == nullptr)
        return;

    // Storing the current count means the first tick applies edits only if no block has run since
    // this start.
    watchdog->runsAtLastTick = chainRuns.load();
    watchdog->start();
}

void PitchSequencerManager::watchdogTick()
{
    // Nothing waits, so the timer stops until the next startWatchdog.
    if (! hasQueuedEdits())
    {
        watchdog->stopTimer();
        return;
    }

    // Blocks are running: the next boundary applies the edits.
    const auto runs = chainRuns.load();
    // Example: the count stored at start is 5 and a block runs, so a tick sees 6, stores it and
    // waits; if the next tick still sees 6, the edits are applied here.
    if (runs != watchdog->runsAtLastTick.load())
    {
        watchdog->runsAtLastTick = runs;
        return;
    }

    applyQueuedEdits();
}

//==============================================================================
void PitchSequencerManager::report (const ChainEvent& event, bool toProcessor, bool toEditor)
{
    // When the processor queue is full, it either catches up through the callback or loses its
    // oldest event, and then the push is tried again.
    if (toProcessor && ! processorEvents.push (event))
    {
        // No block for a long while: the processor follows what waits now
        // (its slots are guarded by mainLock, which every edit holds).
        if (processorCatchUp != nullptr)
        {
            processorCatchUp();
        }
        else
        {
            ChainEvent oldest;
            processorEvents.take (oldest);
        }

        processorEvents.push (event);
    }

    if (! toEditor)
        return;

    // Each pushed event takes the next serial, so serials rise in queue order.
    auto stamped = [this] (ChainEvent e)
    {
        e.serial = ++editorEventSerial;
        return e;
    };

    bool rebuildAll = false;
    // When the editor queue overflows, it is replaced by one settings reload and one chain reload.
    if (! editorEvents.push (stamped (event)))
    {
        // An editor that is closed or far behind rebuilds everything.
        editorEvents.clear();
        editorEvents.push (stamped ({ ChainEvent::settingsReloaded }));
        editorEvents.push (stamped ({ ChainEvent::chainReloaded }));
        rebuildAll = true;
    }

    // The modules this edit retired are freed once the editor has taken the
    // event that makes it drop their panels.
    if (rebuildAll || event.kind == ChainEvent::chainReloaded || event.kind == ChainEvent::moduleKindChanged)
        stampRetired (editorEventSerial.load());
}

bool PitchSequencerManager::takeChainEvent (Follower follower, ChainEvent& event)
{
    if (follower == Follower::processor)
        return processorEvents.take (event);

    if (! editorEvents.take (event))
        return false;

    // The taken serial only rises, even if events arrive with a lower one.
    if (event.serial > editorTakenSerial.load())
        editorTakenSerial = event.serial;

    return true;
}

void PitchSequencerManager::discardChainEvents (Follower follower)
{
    if (follower == Follower::processor)
    {
        processorEvents.clear();
        return;
    }

    // Read first: an event pushed meanwhile may be cleared unseen, and the
    // modules it reports then wait for a later event or for detaching.
    const auto serial = editorEventSerial.load();
    editorEvents.clear();

    // As in takeChainEvent, the acknowledged serial never moves back.
    if (serial > editorTakenSerial.load())
        editorTakenSerial = serial;
}

int PitchSequencerManager::pendingChainEvents (Follower follower) const
{
    return (follower == Follower::processor ? processorEvents : editorEvents).size();
}

void PitchSequencerManager::setProcessorCatchUp (std::function<void()> catchUp)
{
    // Set under mainLock because report may call it from an edit that holds that lock.
    const juce::ScopedLock ml (mainLock);
    processorCatchUp = std::move (catchUp);
}
