#pragma once

// The abstract processor of one chain slot. Every module kind derives from it;
// the sequencer manager owns one per chain entry and drives it from the audio
// thread (block processing) and the message thread (edits, undo, loading).
//
// Locking: `getLock()` is re-entrant and guards every field below. Block
// processing holds it for a whole span. Locks nest manager processing lock ->
// manager chain lock -> this lock -> a branch clone's lock; a module never
// takes a manager lock, and change callbacks run with this lock released.
//
// Lifetime: a module is a juce::Timer (its deferred change report). Destroy it
// on the message thread, or hand it to `dispose`, which stops the timer and
// defers the deletion to the message thread when called elsewhere.

#include "EngineRecords.h"
#include "ModuleContext.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class PitchSequencerManager;

class MidiModule : public juce::Timer
{
public:
    // Receives every change report: the state text first, the change name second.
    using ChangeCallback = std::function<void (juce::String stateText, juce::String changeName)>;

    static constexpr int numVoices = 7;
    static constexpr int reservedListSize = 25;
    static constexpr int numInitialBranchVoices = 10;
    static constexpr int deferredReportMs = 250;

    MidiModule (ModuleContext* context, ChangeCallback changeCallback, int initialProgressionType);
    ~MidiModule() override;

    // Stops the module's timer and deletes it on the message thread: at once
    // when called there (or when no message manager exists), else later.
    static void dispose (std::unique_ptr<MidiModule> module);

    //==============================================================================
    // Virtual operations, in slot order.

    // Sends the pending deferred report.
    void timerCallback() override;

    // Mode 1..3; the second argument is not read. Values outside 1..3 are ignored.
    virtual void setMode (int mode, int ignored, bool dontNotify);
    virtual void setTransposeType (int type, bool markChanged, bool dontNotify);

    // One span [startSample, startSample + numSamples) of the chain buffer.
    virtual void processBlock (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal,
                               int startSample, bool loopEndsHere);

    // Advances the voices a trigger note selects; entry v is true when voice v
    // was selected. Only a note-on under progression type 3 selects voices.
    virtual std::array<bool, numVoices> handleTriggerNote (const juce::MidiMessage& message);

    virtual double getStepGateFactor() { return 1.0; }
    virtual double getStepVelocityFactor() { return 1.0; }
    virtual bool isProgressionTypeAllowed (int type) = 0;
    virtual int getNumSteps() { return 0; }
    virtual void setStageOn (int stage, bool on) {}
    virtual bool isCurrentStageOn() { return true; }

    // The kind's data as a little-endian image, and back; a block of a size
    // the kind does not accept is ignored.
    virtual juce::MemoryBlock getModuleData() = 0;
    virtual void setModuleData (const juce::MemoryBlock& block) = 0;
    virtual void restorePlayPositions (const juce::MemoryBlock& block) = 0;

    virtual juce::Array<int> getAllowedModes() = 0;
    virtual juce::Array<ModuleParameter> getParameterNames (bool withModeEntries) { return {}; }

    // value 0..1; destinationCode 0 own MIDI output, 1 Glasstide, 2 Fernhollow.
    virtual void setParameter (int index, float value, int destinationCode) {}

    virtual bool isTransposeTypeFixed() { return false; }
    virtual int getFirstStagePitch() { return 0; }
    virtual double getVoicePitch (int voice) = 0;
    virtual void advanceVoice (int voice) = 0;
    virtual void resetVoices() = 0;

    // Same kind, same context, no change callback.
    virtual std::unique_ptr<MidiModule> clone() = 0;

    // Samples per step of the timed progression, never below one sample.
    virtual double getProgressionPeriod();

    // Random changes the kind makes to its own sequence per cycle (stages
    // re-randomised per loop); -1 for kinds that make none. The manager holds
    // it at 0 while it re-aligns the voices after a host position jump.
    virtual int getChangesPerCycle() { return -1; }
    virtual void setChangesPerCycle (int /*count*/) {}

    //==============================================================================
    // Shared settings. Each takes the lock; immediate reports are made after
    // the lock is released, deferred ones while it is held.

    void setGenerateSettings (const GenerateSettings& settings, bool dontNotify);
    // Stored only when the kind allows the type; reported either way.
    void setProgression (const ProgressionSettings& settings, bool dontNotify);
    // polyphonic is always stored as true.
    void setBranchSettings (BranchSettings settings, bool dontNotify = false);

    ModuleMode getMode() const noexcept { return mode.load(); }
    int getTransposeType() const noexcept { return transposeType.load(); }
    ModuleRunState getRunState() const noexcept { return runState.load(); }
    int getModuleId() const noexcept { return moduleId; }
    GenerateSettings getGenerateSettings() const;
    ProgressionSettings getProgression() const;
    BranchSettings getBranchSettings() const;

    ModuleContext* getContext() const noexcept { return context; }
    juce::CriticalSection& getLock() const noexcept { return lock; }
    juce::Random& getRandom() noexcept { return random; }

    // Branch voices, read under the lock.
    int getNumBranchVoices() const;
    int getLastBranchIndex() const;

    //==============================================================================
    // Run-state requests.
    void requestRun();
    void requestPause();   // passed on to every branch clone
    void requestStop();    // passed on to every branch clone

    // Restart: voices back on their offsets, first step pending, counters zeroed.
    void restart();

    // Moves the held input notes to the release list. Callers hold the lock.
    void releaseHeldNotes();
    void resetVoicesLocked (bool callerHoldsLock);

    // Knob mappings used by the kinds' setParameter; no lock, no report.
    void setGateLengthFromKnob (float value);
    void setProgressionPeriodFromKnob (float value);

    //==============================================================================
    // Change reports.
    void commitChange (const juce::String& name);           // at once, on this thread
    void commitChangeDeferred (const juce::String& name);   // 250 ms after the last call; any thread
    void sendChange (const juce::String& name);
    juce::String getPendingChangeName() const;

    //==============================================================================
    // The module's own state element.
    void saveState();
    bool loadState (const juce::XmlElement* element);
    void loadStateFromText (const juce::String& text);

    // The state element as an XML document in the framework's default text form.
    juce::String getStateText() const;
    std::unique_ptr<juce::XmlElement> createStateElementCopy() const;

    //==============================================================================
    // Raised when settings changed behind the editor's back (host parameter,
    // state load, undo); the editor reads and clears it.
    std::atomic<bool> changed { false };
    // Raised when the transposition type changed in a way the editor must follow.
    std::atomic<bool> transpositionChanged { false };

protected:
    // Output channel n (0..3) from the context's parameters; 0 means off.
    int getOutputChannel (int output) const noexcept;

    // Gate type follows the progression type: 2 turns mirror or hold into
    // relative, 3 turns relative into mirror. Callers hold the lock.
    void correctGateLengthType() noexcept;

    // Moves every sounding and released note of the branch clones to this
    // module's release list. Callers hold the lock.
    void releaseBranchNotes();

    //==============================================================================
    // Fields. Everything below is guarded by `lock`; the atomics may also be
    // read without it.
    int moduleId = 0;
    int heldNoteCount = 0;
    std::vector<int> stepOffsets;
    ModuleContext* context = nullptr;
    ProgressionSettings progression;
    std::atomic<ModuleRunState> runState { ModuleRunState::Stopped };
    std::atomic<ModuleMode> mode { ModuleMode::Generate };
    GenerateSettings generate;
    std::atomic<int> transposeType { 1 };   // 1 scale degrees, 0 semitones
    BranchSettings branch;
    juce::MidiBuffer ownOutput;

    bool firstStep = true;
    double elapsedProgressionSamples = 0.0;
    bool stepPending = true;

    std::vector<GeneratedNote> soundingNotes;   // oldest first
    std::vector<GeneratedNote> releaseNotes;    // note-offs due at the next span start
    std::vector<juce::MidiMessage> heldInput;   // passed note-ons awaiting their note-off

    // Set on a branch clone.
    bool transposeToNoteSet = false;
    int transposeToNote = 0;
    bool channelOverrideSet = false;
    int channelOverride = 0;
    bool velocityOverrideSet = false;
    int velocityOverride = 100;
    int maxSteps = -1;   // -1: no limit

    uint64_t stepCount = 0;
    std::vector<BranchVoice> branchVoices;
    int lastBranchIndex = 0;
    std::vector<TimelineEvent> timeline;

    mutable juce::CriticalSection lock;

private:
    friend class PitchSequencerManager;

    juce::XmlElement stateElement { "MODULE" };
    const ChangeCallback changeCallback;

    juce::String pendingChangeName;
    mutable juce::SpinLock pendingNameLock;

    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiModule)
};
