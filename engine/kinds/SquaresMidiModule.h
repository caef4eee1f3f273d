#pragma once

// Module kind 6, "Sum": up to eight square waves over steps. Each stage flips
// between active and inactive every `period` steps; the pitch is the sum of
// the active stages' offsets, so periods 1, 2, 4, 8 count like binary digits.

#include "SteppingModule.h"
#include "StageSequence.h"

struct SumStage
{
    bool active = false;
    int pitch = 0;              // semitones, or scale degrees in degree transposition
    int period = 1;             // steps per half-wave, at least 1
    int counter = 0;            // steps since the last flip, 0..period-1
    double gateFactor = 1.0;
    double velocityFactor = 1.0;

    bool operator== (const SumStage&) const noexcept = default;
};

struct SumData
{
    static constexpr int numStages = 8;
    static constexpr int maxPeriod = 64;   // the longest a stage knob sets
    static constexpr size_t imageSize = 264;

    SumData();

    int stageCount = 4;   // 1..8
    SumStage stages[numStages];

    // The 264-byte little-endian image saved in states and sent to clients.
    juce::MemoryBlock toImage() const;
    void writeImage (LittleEndianWriter& w) const;
    // Reads an image field by field, as it is; callers validate the values.
    static SumData fromImage (const juce::MemoryBlock& block);

    bool operator== (const SumData&) const noexcept = default;
};

// Takes the source's pitches, periods, factors and stage count; a stage whose
// counter has reached its new period flips. Active flags and counters are
// not taken. Periods are held to 1..64, the count to 1..8, pitches and
// factors to what a stage can hold.
void applySumData (SumData& data, const SumData& source);

class SquaresMidiModule : public ModuleKind<SquaresMidiModule, DegreeStagesModule<SumData>>
{
public:
    SquaresMidiModule (ModuleContext* context, ChangeCallback changeCallback);

    void setModuleData (const juce::MemoryBlock& block) override;
    void restorePlayPositions (const juce::MemoryBlock& block) override;
    // The same sum for every voice.
    double getVoicePitch (int voice) override;
    // Steps stage `voice`; voice 0 also steps the eighth stage, which has no
    // voice of its own, so that all eight stages count together.
    void advanceVoice (int voice) override;
    void advanceVoicesBy (uint64_t steps) override;
    void resetVoices() override;

    // Stage edits. Each reports its named change unless told not to.
    void setStagePitch (int stage, int pitch, bool dontNotify);
    // Periods below 1 are taken as 1; a counter that has reached the new
    // period flips the stage and starts again.
    void setStagePeriod (int stage, int period, bool dontNotify);
    void setStageCount (int count, bool dontNotify);

protected:
    double soundingFactor (Factor which) override;

private:
    void addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries) override;
    bool applyParameter (int index, float value, int destinationCode) override;

    // The mean factor of the active stages within the count; 1 when none is active.
    double averageOfActive (double SumStage::* factor) const noexcept;
    void stepStage (int stage) noexcept;
    void applyPeriod (int stage, int period) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SquaresMidiModule)
};
