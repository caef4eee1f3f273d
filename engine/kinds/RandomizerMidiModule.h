#pragma once

// Module kind 5, "Weight": eight stages, each a pitch offset with a chance.
// Every time a voice advances it draws its next stage at random, weighted by
// the chances, which always add up to 1.

#include "SteppingModule.h"
#include "StageSequence.h"

struct WeightStage
{
    int pitch = 0;              // semitones, or scale degrees in degree transposition
    double probability = 0.0;   // 0..1
    bool on = false;            // kept and sent; playback does not read it
    double gateFactor = 1.0;
    double velocityFactor = 1.0;

    bool operator== (const WeightStage&) const noexcept = default;
};

struct WeightData
{
    static constexpr int numStages = 8;
    static constexpr int numVoices = 7;
    static constexpr size_t imageSize = 352;

    // Stage 0 and 1 share the weight; stage 1 an octave up.
    WeightData();

    WeightStage stages[numStages];
    int currentStages[numVoices] {};   // 0..7, the stage each voice drew last

    // The 352-byte little-endian image saved in states and sent to clients.
    juce::MemoryBlock toImage() const;
    void writeImage (LittleEndianWriter& w) const;
    // Reads an image field by field, as it is; callers validate the values.
    static WeightData fromImage (const juce::MemoryBlock& block);

    bool operator== (const WeightData&) const noexcept = default;
};

// Gives stage `stage` the chance `probability` and scales the other seven so
// that the sum stays as it was. Refused (false) for a stage outside 0..7, a
// chance outside 0..1, a chance equal to the current one, or a lowering of
// the one stage that carries all the weight.
bool setWeightProbability (WeightData& data, int stage, double probability);

class RandomizerMidiModule : public ModuleKind<RandomizerMidiModule, DegreeStagesModule<WeightData>>
{
public:
    RandomizerMidiModule (ModuleContext* context, ChangeCallback changeCallback);

    void setStageOn (int stage, bool on) override;
    void setModuleData (const juce::MemoryBlock& block) override;
    void restorePlayPositions (const juce::MemoryBlock& block) override;
    double getVoicePitch (int voice) override;
    void advanceVoice (int voice) override;
    void advanceVoicesBy (uint64_t steps) override;
    void resetVoices() override {}   // a voice keeps the stage it drew last

    // Stage edits. Each reports its named change unless told not to; a
    // refused probability is reported too.
    void setStageProbability (int stage, double probability, bool dontNotify);
    void setStagePitch (int stage, int pitch, bool dontNotify);
    // Knob value 0..1 onto -12..12 for Glasstide (code 1), else -24..24; no report.
    void setStagePitchFromKnob (int stage, float value, int destinationCode);

protected:
    double soundingFactor (Factor which) override;

private:
    void addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries) override;
    bool applyParameter (int index, float value, int destinationCode) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RandomizerMidiModule)
};
