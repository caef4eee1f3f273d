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
// defers the deletion to the message thread when called elsewhere. A module
// the manager took out of its chain is "retired": it stays alive until the
// editor has let go of it (see PitchSequencerManager), and its change reports
// are dropped, so a late edit of a stale panel never reaches the undo tree.

#include "EngineRecords.h"
#include "EventBuffer.h"
#include "ModuleContext.h"
#include "PassingNotes.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

class PitchSequencerManager;

class MidiModule : public juce::Timer
{
public:
    // Receives every change report: the state text first, the change name second.
    using ChangeCallback = std::function<void (juce::String stateText, juce::String changeName)>;

    static constexpr int numVoices = 7;
    // The sounding notes and the held input notes never number more: a full
    // list makes room by ending its oldest note.
    static constexpr int reservedListSize = 25;
    static constexpr int numInitialBranchVoices = 10;
    static constexpr int deferredReportMs = 250;

    // Room reserved up front so that block processing does not allocate: the
    // note lists (the release list takes the others' notes) and the timeline
    // hold this many entries, the event buffers a span's events
    // (EventStorage::reservedBytes).
    static constexpr int reservedNoteListSize = 128;
    static constexpr int reservedTimelineSize = 512;
    static constexpr int reservedBranchVoices = 32;

    // A note-off that makes room for a following note goes this many samples
    // before it, where the span allows.
    static constexpr int noteOffLead = 16;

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

    // One span [startSample, startSample + numSamples) of the chain buffer,
    // worked on in place. runningSampleTotal is the absolute time of buffer
    // position 0 (the same for every span of a block); loopEndsHere is true
    // when the sequence loop ends with this span. Holds the lock throughout.
    // A span of no samples does nothing (its events belong to no span).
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

    // Room for the largest image of any kind (the Beat kind's, 838 bytes).
    static constexpr size_t maxModuleDataSize = 1024;

    // The kind's data as a little-endian image written into `destination`,
    // which holds maxModuleDataSize bytes; returns the image's size. It
    // allocates nothing, so the processor can send it from the audio thread.
    virtual size_t writeModuleData (uint8_t* destination) = 0;
    // The same image in a block of its own.
    juce::MemoryBlock getModuleData();
    // Back from an image; a block of a size the kind does not accept is
    // ignored.
    virtual void setModuleData (const juce::MemoryBlock& block) = 0;
    // The play positions of an image, judged against the module's data: a
    // state load calls it after setModuleData, a linked client's reply alone.
    virtual void restorePlayPositions (const juce::MemoryBlock& block) = 0;

    virtual juce::Array<int> getAllowedModes() = 0;
    // The kind's host parameters (addParameterNames), listed under the lock.
    virtual juce::Array<ModuleParameter> getParameterNames (bool withModeEntries);

    // value 0..1; destinationCode as ProductTypes::destinationCodeFor gives it.
    // A value that is not a number is ignored, others are held to 0..1. The
    // kind sets it under the lock (applyParameter); when the index was the
    // kind's, the module is marked changed but not reported: host automation
    // may run on the audio thread, and the manager picks the change up when
    // it next saves.
    virtual void setParameter (int index, float value, int destinationCode);

    virtual bool isTransposeTypeFixed() { return false; }
    virtual int getFirstStagePitch() { return 0; }
    virtual double getVoicePitch (int voice) = 0;
    virtual void advanceVoice (int voice) = 0;
    // Moves the voices on as `steps` rounds of advanceVoice (0) .. (6)
    // would, at a cost that does not grow with the count (a host position
    // jump crosses any number of steps). Kinds whose steps are random and
    // depend on the ones before replay at most
    // step_jumps::maxReplayedRandomSteps of them.
    virtual void advanceVoicesBy (uint64_t steps) = 0;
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

    // An offline render drives the module through notes the live output
    // never sees. This copies every note the module tracks and answers the
    // function that puts the copy back, so that after the render none of its
    // notes sounds live and live notes still find their note-offs. Kinds
    // with note tables of their own add them. Both run under the lock.
    virtual std::function<void()> keepLiveNotes();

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

    // The note voice `voice` (0..6) plays now, for panels: computed as block
    // processing does, under the module's lock, but with the root, octave
    // and scale of `settings` (a copy the caller took, e.g. the manager's
    // getContextSnapshot) rather than the live context, which state loads
    // rewrite on other threads. Without an octave (-1, a linked client) it
    // is the quantised signed offset.
    int getOutputPitch (int voice, const ModuleContext& settings);

    // Taken out of the manager's chain; its reports are dropped from then on.
    bool isRetired() const noexcept { return retired.load(); }
    // The module whose change report is being delivered on this thread
    // (during its change callback), or null.
    static const MidiModule* getReportingModule() noexcept;

    //==============================================================================
    // Run-state requests.
    void requestRun();
    void requestPause();   // passed on to every branch clone
    void requestStop();    // passed on to every branch clone

    // Restart: voices back on their offsets, first step pending, counters zeroed.
    void restart();

    // Moves the timed progression on by `samples`, advancing every voice at
    // each step boundary crossed; answers whether a step is due. Without
    // `force` nothing moves unless the module is running. The manager calls
    // it to put a module in step with the play position.
    bool advanceTimedProgression (int64_t samples, bool force);

    // Audio-thread state, read under the lock (editors and tests).
    int getNumSoundingNotes() const;
    int getHeldNoteCount() const;
    uint64_t getStepCount() const;
    double getElapsedProgressionSamples() const;
    bool isStepPending() const;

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
    // Raised when the transposition type changed in a way the editor must
    // follow, and when the module converted its stored pitches.
    std::atomic<bool> transpositionChanged { false };

protected:
    //==============================================================================
    // Block-processing operations. Callers hold the lock. Kinds that replace
    // processBlock or processSpan build on them.

    // processBlock's work on a span of at least one sample, under the lock;
    // `s` is never negative. A kind that plays by rules of its own replaces it.
    virtual void processSpan (juce::MidiBuffer& buffer, int n, int64_t T, int s, bool loopEndsHere);

    // The span's events, in buffer order, merged with step markers for the
    // timed steps that fall in the span (a step on an event is taken there).
    void buildTimeline (const juce::MidiBuffer& buffer, int numSamples, int startSample);
    // Offsets of the timed steps within a span of numSamples, ascending and
    // unique; empty unless the progression is timed and the module running.
    const std::vector<int>& findStepBoundaries (int numSamples);

    // A timeline entry read in place: a received event's bytes stay in the
    // buffer.
    struct SpanEvent : public EventStorage::View
    {
        bool isStepMarker = false;
    };

    // Walks the timeline of a span without copying it: the span's events in
    // buffer order with the step markers merged in, as buildTimeline lists
    // them. The buffer must not change while it is walked.
    class TimelineCursor
    {
    public:
        TimelineCursor (const juce::MidiBuffer& buffer, int numSamples, int startSample, const std::vector<int>& stepOffsets);
        // The next entry, or false after the last.
        bool next (SpanEvent& entry) noexcept;
        bool next (TimelineEvent& entry);

    private:
        EventStorage::Reader events;
        const std::vector<int>& offsets;
        size_t nextOffset = 0;
        int start, end;
    };

    // Values that hold for a whole span: the step period, the note length
    // of the generate settings and output channel 1. Kinds take them at the start of each
    // span before they step or end notes; settings cannot change meanwhile,
    // since the span holds the lock.
    void takeSpanTiming();
    // advanceTimedProgression (samples, false) within a span; what most
    // calls come to, staying within the current step, is answered here.
    bool advanceTimedProgressionInSpan (int64_t samples)
    {
        if (samples > 0 && progression.type == ProgressionType::TimePeriod
            && runState.load (std::memory_order_relaxed) == ModuleRunState::Running
            && (maxSteps == -1 || stepCount < (uint64_t) juce::jmax (0, maxSteps))
            && elapsedProgressionSamples == lastStepElapsed && spanPeriod == lastStepPeriod
            && elapsedProgressionSamples >= 0.0)
        {
            const double E = elapsedProgressionSamples + (double) samples;

            if (E < lastStepBelow)
            {
                elapsedProgressionSamples = E;
                lastStepElapsed = E;
                firstStep = false;
                return stepPending;
            }
        }

        return stepTimedProgression (samples, false, spanPeriod);
    }

    int getOutputPitch (int voice);
    int getTransposedPitch (int baseNote);

    // Starts voice 0's current note at `position` of `out`.
    void generateNote (EventBuffer& out, int position, int64_t runningSampleTotal);
    // A full sounding list first ends its oldest note at `position`.
    void startNote (EventBuffer& out, GeneratedNote note, int position);
    // A note still sounding for the same received note and channel ends
    // first: a key pressed again replaces its note.
    void transposeNote (EventBuffer& out, NoteInfo input, int position, int64_t runningSampleTotal);
    // Removes sounding note `index` and sends its note-off at `position`.
    GeneratedNote endNote (int index, EventBuffer& out, int position);
    // Ends, in the own output buffer, the notes whose gate runs out in the
    // sub-span [spanStart, spanStart + spanLength).
    void endExpiredNotes (int spanLength, int64_t runningSampleTotal, int spanStart);
    // Ends every sounding note within the span (loop end).
    void endAllNotes (EventBuffer& out, int numSamples, int64_t runningSampleTotal, int startSample);

    // Note-offs for the release list at `position`; the list is emptied.
    // `Buffer` is an EventBuffer or a MidiAppender.
    template <typename Buffer>
    void sendReleasedNotes (Buffer& out, int position)
    {
        sendNoteOffs (releaseNotes, out, position);
    }

    // A pause or stop request: the sounding notes end at `position`, a stop
    // starts the sequence again, and the module stops.
    template <typename Buffer>
    void stopForRunRequest (Buffer& out, int position, ModuleRunState request)
    {
        sendNoteOffs (soundingNotes, out, position);

        if (request == ModuleRunState::StopRequested)
            restart();

        runState = ModuleRunState::Stopped;
    }

    // Moves the sounding notes to the release list.
    void releaseSoundingNotes();

    // The passing-note kinds' end of a span: the span of `buffer` is
    // replaced by the own output's events within it.
    void replaceSpanWithOwnOutput (juce::MidiBuffer& buffer, int startSample, int numSamples);
    // The kinds that add to passing notes: the own output's events within
    // the span join `buffer`, each after the buffer's events at its position.
    void mergeOwnOutputIntoSpan (juce::MidiBuffer& buffer, int startSample, int numSamples);

    // A span of no samples: nothing written there would survive, since no
    // position belongs to it. A loop end still cuts the generated notes, at
    // the start of the next span, which is the same instant.
    virtual void endEmptySpan (bool loopEndsHere);
    // Ends the span [startSample, startSample + numSamples): the notes whose
    // gate ran out end, and the span of `buffer` is replaced by released
    // note-offs, the own output and the loop end's note-offs (the received
    // events stay when Generate keeps the originals, which are then held).
    void finishSpan (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal, int startSample,
                     bool loopEndsHere);

    // Where a note-off goes that makes room for something at `position`:
    // 16 samples before it, not before the span nor the note's own note-on.
    int noteOffBefore (int position, const GeneratedNote& note, int64_t runningSampleTotal, int startSample) const;
    // Hold gate: the oldest sounding note ends to make room for a note at
    // `position`; answers where the new note goes.
    int makeRoomForNote (int position, int64_t runningSampleTotal, int startSample, int numSamples);
    // Reset on incoming notes: the sounding notes end to make room for the
    // restarted sequence's first note at `position`, and the module restarts.
    void restartForIncomingNote (int position, int64_t runningSampleTotal, int startSample);
    // First sounding note started by this received note and channel, or -1.
    int findSoundingByInput (int note, int channel) const noexcept;

    // Branch mode: starts a branch for a received note-on (by chance) and
    // answers whether the note-on is passed on.
    bool startBranch (const juce::MidiMessage& noteOn);
    // Lets every active branch play [from, to) of branchSpan, then moves
    // branchSpan's events to the own output; frees finished branches.
    void processBranches (int from, int to, int64_t runningSampleTotal);

    // A branch start reuses an idle clone: this brings it to what a fresh
    // clone() of this module would be (before the restart, which the caller
    // makes). By default it applies the data image; kinds override it to copy
    // without building an image on the audio thread, or to do what their
    // clone() does besides (a Morph module morphs first).
    virtual void copyModuleDataTo (MidiModule& target);

    // Three-byte messages with the channel clamped to 1..16 and the note to
    // 0..127, added after the events already at `position` (never below 0).
    template <typename Buffer>
    static void addNoteOn (Buffer& out, int position, int channel, int note, int velocity)
    {
        PassingNotes::addNoteOn (out, channel, note, velocity, juce::jmax (0, position));
    }

    template <typename Buffer>
    static void addNoteOff (Buffer& out, int position, int channel, int note)
    {
        PassingNotes::addNoteOff (out, channel, note, 0, juce::jmax (0, position));
    }

    // Note-offs for every note of `notes` (sounding or released) at
    // `position`; the list is emptied.
    template <typename Buffer>
    void sendNoteOffs (std::vector<GeneratedNote>& notes, Buffer& out, int position)
    {
        for (const auto& note : notes)
        {
            addNoteOff (out, position, note.output.channel, note.output.note);
            --heldNoteCount;
        }

        notes.clear();
    }

    // Output channel n (0..3) from the context's parameters; 0 means off.
    int getOutputChannel (int output) const noexcept;

    // Gate type follows the progression type: 2 turns mirror or hold into
    // relative, 3 turns relative into mirror. Callers hold the lock.
    void correctGateLengthType() noexcept;

    // Moves every sounding and released note of the branch clones to this
    // module's release list. Callers hold the lock.
    void releaseBranchNotes();

    // The clone of the branch started last, or null. Callers hold the lock.
    MidiModule* getLastBranchModule() const noexcept;

    //==============================================================================
    // A kind's host parameters: its entries, and one set from a value already
    // held to 0..1. Both run under the lock; applyParameter answers whether
    // `index` is the kind's.
    virtual void addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries) {}
    virtual bool applyParameter (int index, float value, int destinationCode) { return false; }

    // Stored pitches that Transpose mode reads as scale degrees when the
    // transposition is by degrees change units as that starts or ends:
    // entering or leaving Transpose, or switching the transposition in it.
    // Converted under the lock, before the change is reported, so that the
    // report (and its undo step) holds them converted.
    virtual void convertPitchUnits (bool /*toScaleDegrees*/) {}

    // What the stepping kinds share in their host parameters: note length
    // and velocity while generating (entries 0 and 1, listed with the mode
    // entries), the speed while timed (2) and, for kinds that branch, the
    // branch chance in Branch mode (3, a mode entry). Callers hold the lock.
    void addSequenceParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries, bool branching) const;
    // Sets one of those from a knob value 0..1; answers whether `index` is one.
    bool setSequenceParameter (int index, float value, bool branching);

    // A stage edit: sets `field` of stage `stage` under the lock when the
    // stage exists and the value is a number (a factor that is not one
    // would reach every note it shapes).
    template <typename Stage, size_t numStages, typename Value>
    void setStageValue (Stage (&stages)[numStages], int stage, Value Stage::* field, Value value)
    {
        bool usable = stage >= 0 && stage < (int) numStages;
        if constexpr (std::is_floating_point_v<Value>)
            usable = usable && std::isfinite (value);

        const juce::ScopedLock sl (lock);
        if (usable)
            stages[stage].*field = value;
    }

    // The same, then reports the change `changeName` followed by the stage's
    // number, deferred, unless told not to.
    template <typename Stage, size_t numStages, typename Value>
    void setStageValue (Stage (&stages)[numStages], int stage, Value Stage::* field, Value value,
                        bool dontNotify, const char* changeName)
    {
        setStageValue (stages, stage, field, value);

        if (! dontNotify)
            commitChangeDeferred (changeName + juce::String (stage + 1));
    }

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
    EventBuffer ownOutput { EventStorage::reservedBytes };

    bool firstStep = true;
    double elapsedProgressionSamples = 0.0;
    bool stepPending = true;

    std::vector<GeneratedNote> soundingNotes;   // oldest first
    std::vector<GeneratedNote> releaseNotes;    // note-offs due at the next span start
    std::vector<juce::MidiMessage> heldInput;   // passed note-ons awaiting their note-off, oldest first
    // Which keys heldInput holds, one bit per channel for each note byte,
    // so that a note-off for a key not held costs no search. It describes
    // heldInputIndexed entries; a list changed behind its back (cleared,
    // assigned) has another size and is indexed anew on the next lookup.
    std::array<juce::uint16, 256> heldInputKeys {};
    size_t heldInputIndexed = 0;

    // Taken by takeSpanTiming.
    double spanPeriod = 1.0;
    double spanGateLength = 0.0;
    int spanOutputChannel = 0;

    // Transpositions already worked out, by received note (-1 where none
    // is), for the voice-0 offset, the way of counting it and the scale
    // they were made with; kept across spans while those hold. The offset
    // is read again in each span and whenever the voices have moved.
    struct TranspositionMemo
    {
        bool offsetCurrent = false;
        double offset = 0.0;
        bool degrees = false;
        int numClasses = -1;   // -1: the scale cannot be kept, nothing is
        std::array<int, 12> classes {};
        std::array<int, 128> notes {};
    };

    TranspositionMemo transpositions;
    // The voices moved: the offset is read again before the next transposition.
    void voicesMoved() noexcept { transpositions.offsetCurrent = false; }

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

    void endForRunRequest (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal,
                           int startSample, ModuleRunState request);
    void processTimeline (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal, int startSample);
    void handleReceivedEvent (const SpanEvent& event, int64_t runningSampleTotal, int startSample, int numSamples);
    void processBranchSpan (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal, int startSample);
    void trackHeldInput (const juce::MidiBuffer& buffer, int numSamples, int startSample);
    // Records a passed note-on as held. A key held already is held once, by
    // its newest note-on; a full list forgets its oldest note, which is the
    // player's own and still ends with its own note-off.
    void holdInputNote (const juce::MidiMessage& noteOn);
    // Forgets the held note of this note number and channel; answers
    // whether there was one.
    bool releaseInputNote (int note, int channel);
    // Makes heldInputKeys describe heldInput again.
    void indexHeldInput() noexcept;
    // The shared part of both advanceTimedProgression calls.
    bool stepTimedProgression (int64_t samples, bool force, double period);
    // Elapsed samples from which whole periods are taken off (740 years at
    // 48 kHz).
    static constexpr double farElapsedSamples = 0x1p50;
    // The step index the last call reached, for the elapsed samples and
    // period it was worked out from: the next call starts from it. Below
    // lastStepBelow (a hair under the next boundary, so that rounding cannot
    // matter) the elapsed samples are certain to stay within that step.
    double lastStepElapsed = std::numeric_limits<double>::quiet_NaN();
    double lastStepPeriod = std::numeric_limits<double>::quiet_NaN();
    int64_t lastStepIndex = 0;
    double lastStepBelow = 0.0;

    std::unique_ptr<MidiModule> makeBranchClone();
    // Moves a clone's sounding and released notes to this module's release
    // list. Callers hold both locks.
    void takeBranchNotes (MidiModule& clone);
    // Brings a reused clone back to the state of a fresh one.
    void resetBranchClone (MidiModule& clone);

    // Where a span's result is assembled before it changes places with the
    // buffer; reserved, so that doing so does not allocate.
    juce::MidiBuffer spanScratch;
    // The loop end's note-offs, before they join the span's result.
    EventBuffer loopEndOutput;
    // Branch mode: the events of the part of the span the branches are
    // playing, before they join the own output.
    juce::MidiBuffer branchSpan;

    // The received note-on a generated note answers (mirror gates end it).
    bool triggerSet = false;
    NoteInfo trigger;
    // A branch clone keeps no held input: what it sees is its parent's output.
    bool isBranchClone = false;

    juce::XmlElement stateElement { "MODULE" };
    const ChangeCallback changeCallback;
    // A state's pitches are in the units its own mode and transposition give
    // them: reading one converts nothing.
    bool readingState = false;

    juce::String pendingChangeName;
    mutable juce::SpinLock pendingNameLock;

    juce::Random random;

    // Set by the manager when it takes the module out of its chain. The
    // link and tag belong to the manager's list of retired modules.
    std::atomic<bool> retired { false };
    MidiModule* nextRetired = nullptr;
    uint64_t retiredTag = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiModule)
};
