#pragma once

// Module kind 3, "Step": up to sixteen stages, each with a pitch offset, an
// on switch, a note-length factor and a velocity factor, read by seven voices
// that each start at their own offset.

#include "StageSequenceModule.h"
#include "StageSequence.h"

struct StepStage
{
    int pitch = 0;              // semitones, or scale degrees in degree transposition
    bool on = true;
    bool locked = false;        // kept and sent; this kind never sets it
    double gateFactor = 1.0;
    double velocityFactor = 1.0;

    bool operator== (const StepStage&) const noexcept = default;
};

struct StepSequenceData : public StageVoices
{
    static constexpr size_t imageSize = 448;

    StepStage stages[maxStages];

    // The 448-byte little-endian image saved in states and sent to clients.
    juce::MemoryBlock toImage() const;
    void writeImage (LittleEndianWriter& w) const;
    // Reads an image field by field, as it is; callers validate the values.
    static StepSequenceData fromImage (const juce::MemoryBlock& block);

    bool operator== (const StepSequenceData&) const noexcept = default;
};

// Takes the stages, the length and the voice offsets of `source`: a moved
// offset moves its voice's position with it. Source positions are not taken.
// A length or offset out of range (and a non-finite factor) leaves the
// current one; pitches and factors are held to what a stage can hold.
void applyStepSequenceData (StepSequenceData& data, const StepSequenceData& source);

class StepSequencerMidiModule : public StageSequenceModule<StepSequenceData>
{
public:
    StepSequencerMidiModule (ModuleContext* context, ChangeCallback changeCallback);

    void setModuleData (const juce::MemoryBlock& block) override;
    void restorePlayPositions (const juce::MemoryBlock& block) override;
    int getFirstStagePitch() override;
    std::unique_ptr<MidiModule> clone() override;

    // Reports its named change unless told not to.
    void setStagePitch (int stage, int pitch, bool dontNotify);
    // Knob value 0..1 onto -12..12 for Glasstide (code 1), else -24..24; no report.
    void setStagePitchFromKnob (int stage, float value, int destinationCode);

protected:
    double stagePitch (int stage) override;
    // Copies the sequence straight into another Step module.
    void copyModuleDataTo (MidiModule& target) override;

private:
    void addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries) override;
    bool applyParameter (int index, float value, int destinationCode) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSequencerMidiModule)
};
