#pragma once

// Module kind 8, "Probability": lets each passing note through or not by
// chance. It steps through up to eight probabilities (by time or by received
// notes); a note-on passes when a draw falls within the current step's
// probability, and its note-off and aftertouch follow its fate. The last ten
// decisions are kept for the editor.

#include "HeldNoteTable.h"
#include "PassingNoteModule.h"
#include "RecentEntries.h"

#include <array>

struct ProbabilityDecision
{
    int note = 0;
    bool passed = false;

    bool operator== (const ProbabilityDecision&) const noexcept = default;
};

class ProbabilityMidiModule : public ModuleKind<ProbabilityMidiModule, PassingNoteModule>
{
public:
    static constexpr int numProbabilities = 8;
    static constexpr int numDecisions = 10;
    static constexpr size_t imageSize = 68;
    static constexpr size_t singleProbabilityImageSize = 8;

    using Decisions = RecentEntries<ProbabilityDecision, numDecisions>::Entries;   // oldest first

    ProbabilityMidiModule (ModuleContext* context, ChangeCallback changeCallback);

    bool isProgressionTypeAllowed (int type) override;
    int getNumSteps() override;
    size_t writeModuleData (uint8_t* destination) override;
    // 68 bytes (length and eight probabilities) or 8 bytes (one probability,
    // length 1); other sizes are ignored. The length is kept within 1..8.
    void setModuleData (const juce::MemoryBlock& block) override;
    // Voice 0 moves the step on; other voices have no step.
    void advanceVoice (int voice) override;
    void advanceVoicesBy (uint64_t steps) override;
    void resetVoices() override;
    std::function<void()> keepLiveNotes() override;

    // Editor edits. The probability is kept within 0..1 and reported unless
    // told not to; the length (1..8) is not reported and brings the current
    // step back to 0 when the step no longer lies within it.
    void setProbability (int step, double probability, bool dontNotify);
    void setLength (int length);

    double getProbability (int step) const;
    int getCurrentStep() const;
    Decisions getDecisions() const;
    int getDecisionCounter() const;
    // The decisions with the number made since the last call, which starts
    // the count again (the editor's poll).
    Decisions takeNewDecisions (int& numNew);

private:
    // Works on the passing notes of the span in place; only note-ons are
    // judged, everything that is not a note passes unchanged.
    void processSpan (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal, int startSample,
                      bool loopEndsHere) override;
    void addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries) override;
    bool applyParameter (int index, float value, int destinationCode) override;

    std::array<double, numProbabilities> probabilities;
    int length = 1;
    int currentStep = 0;

    // Note-ons on their way (note and channel), with whether each passed.
    HeldNoteTable<bool> heldNotes;
    RecentEntries<ProbabilityDecision, numDecisions> decisions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProbabilityMidiModule)
};
