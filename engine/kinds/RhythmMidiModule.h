#pragma once

// Module kind 11, "Beat": a rhythm of up to 32 steps, each on or off with its
// own note-length and velocity factor, walked by voice 0. The rhythm is drawn
// by hand (Custom), spread evenly from a pulse count and a rotation
// (Euclidean), or flipped at random every few loops (Morph). In Generate mode
// it plays a note on every step that is on; in Transpose mode it gates the
// incoming notes by the rhythm (Mask, Hold one, Hold all).

#include "SteppingModule.h"
#include "HeldNoteTable.h"

struct RhythmStep
{
    bool on = false;
    double gateFactor = 1.0;
    double velocityFactor = 1.0;

    bool operator== (const RhythmStep&) const noexcept = default;
};

enum class RearrangeMode : int
{
    Mask = 1,
    HoldOne = 2,
    HoldAll = 3
};

struct RhythmSequenceData
{
    static constexpr int maxSteps = 32;
    static constexpr int maxChangeFrequency = 8;
    static constexpr size_t rawSize = 792;     // the steps and the pattern settings
    static constexpr size_t imageSize = 838;   // raw part plus the unaligned tail

    RhythmStep steps[maxSteps];
    int position = 0;                 // voice 0's step, 0..length-1
    int length = 8;                   // 1..32
    bool euclidean = true;            // on flags of steps 0..length-1 follow the pulses
    int pulses = 3;                   // 1..length
    int rotation = 0;                 // 0..length-1
    int rearrangeMode = (int) RearrangeMode::Mask;
    bool morph = false;
    int changesPerLoop = 1;
    int changeFrequency = 1;          // loops between morph changes, 1..8
    bool locked[maxSteps] {};         // never flipped by a morph change
    bool followPitch = false;

    // The 838-byte little-endian image saved in states and sent to clients.
    juce::MemoryBlock toImage() const;
    void writeImage (LittleEndianWriter& w) const;

    bool operator== (const RhythmSequenceData&) const noexcept = default;
};

// Spreads `pulses` evenly over `length` steps and turns the pattern forward by
// `rotation`, when the Euclidean flag is on. No pulses, more pulses than steps
// or no steps change nothing at all; otherwise the three numbers are stored
// (the rotation taken modulo the length) even with the flag off.
void buildEuclideanPattern (RhythmSequenceData& data, int length, int pulses, int rotation);

class RhythmMidiModule : public ModuleKind<RhythmMidiModule, SequenceModule<RhythmSequenceData>>
{
public:
    RhythmMidiModule (ModuleContext* context, ChangeCallback changeCallback);

    bool isProgressionTypeAllowed (int type) override;
    int getNumSteps() override;
    void setModuleData (const juce::MemoryBlock& block) override;
    // Takes voice 0's position from a raw 792-byte block only.
    void restorePlayPositions (const juce::MemoryBlock& block) override;
    double getVoicePitch (int voice) override;
    void advanceVoice (int voice) override;
    void advanceVoicesBy (uint64_t steps) override;
    void resetVoices() override;
    std::function<void()> keepLiveNotes() override;

    int getChangesPerCycle() override;
    void setChangesPerCycle (int changes) override;

    // The base's two-argument slot stays a no-op for this kind: steps are
    // switched through the three-argument member below.
    using MidiModule::setStageOn;

    //==============================================================================
    // Edits made by the editor. Each takes the module lock and reports its
    // named change unless told not to.
    enum class RhythmType { Custom, Euclidean, Morph };

    void setSequenceLength (int length, bool dontNotify);
    void setStageOn (int step, bool on, bool dontNotify);
    void setRhythmType (RhythmType type);
    RhythmType getRhythmType() const;
    void setEuclideanPulses (int pulses);
    void setEuclideanRotation (int rotation);
    void setChangesPerLoop (int changes);
    void setChangeFrequency (int frequency);
    void setStepGateFactor (int step, double factor);
    void setStepVelocityFactor (int step, double factor);
    void toggleStepLocked (int step);
    void setRearrangeMode (int mode);
    void toggleFollowPitch();

    // Copies a note into the first free place of the started table; nothing
    // is stored when all places are taken.
    void addStartedNote (const GeneratedNote& note);
    int getPosition() const;

protected:
    // Plays the rhythm (Generate) or gates the incoming notes by it (Transpose).
    void processSpan (juce::MidiBuffer& buffer, int n, int64_t T, int s, bool loopEndsHere) override;
    double soundingFactor (Factor which) override;

    static constexpr int tableSize = 25;
    using NoteTable = HeldNoteTable<GeneratedNote, tableSize>;

    // Counts a completed loop and flips steps every `changeFrequency` loops.
    void countMorphLoop();
    void applyMorphChanges();

    // Rebuilds the Euclidean pattern at the current length, first pulling the
    // stored pulses and rotation into range. Callers hold the lock.
    void rebuildEuclidean();

    // Switching between Mask and a Hold mode drops the waiting notes and ends
    // the held-back ones at the next span. Callers hold the lock.
    void applyRearrangeMode (int newMode);

    bool isCurrentStepOn() const noexcept;

    int loopCounter = 0;
    int morphScratch[RhythmSequenceData::maxSteps] {};

    // Hold one / Hold all: notes waiting for the next step that is on (their
    // gate factor is the held length in samples, 0 while still held), and
    // notes started on a step that end before the next one.
    NoteTable pendingNotes;
    NoteTable startedNotes;

    bool hasLastNoteOn = false;
    juce::MidiMessage lastNoteOn;

private:
    void addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries) override;
    bool applyParameter (int index, float value, int destinationCode) override;

    void processGenerate (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal, int startSample);
    void processTranspose (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal, int startSample);

    // Plays the step voice 0 is on, when it is on, at `position`.
    void playCurrentStep (int position, int64_t runningSampleTotal);
    // Hold modes: waiting notes start at `position`.
    void startPendingNotes (int position, int64_t runningSampleTotal, bool intoStartedTable);
    // Hold modes: notes held back for the last step end before this one.
    void endStartedNotes (int position, int64_t runningSampleTotal, int startSample);
    void endHeldLengthNotes (int64_t runningSampleTotal, int startSample, int numSamples);

    int findSounding (const GeneratedNote& note) const noexcept;
    // First sounding note of this input key whose key is still down, or -1.
    int findHeldSounding (int note, int channel) const noexcept;
    void removeStarted (const GeneratedNote& note) noexcept;
    void endSounding (int index, int position);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RhythmMidiModule)
};
