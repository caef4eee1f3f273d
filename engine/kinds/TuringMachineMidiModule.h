#pragma once

// Module kind 4, "Morph": sixteen stages like the Step kind, whose pitches are
// kept as fractions of a pitch range. Every few loops some of the unlocked
// stages get new random values; locked stages keep their pitch.
//
// The range is in scale degrees exactly while the module is in Transpose mode
// with degree transposition, and in semitones otherwise; mode and
// transposition changes convert it. Stage values are fractions and never
// need converting.

#include "StageSequenceModule.h"
#include "StageSequence.h"

struct MorphStage
{
    double value = 0.0;         // fraction of the range: 0 bottom, 1 top
    bool on = true;
    bool locked = false;
    double gateFactor = 1.0;
    double velocityFactor = 1.0;

    bool operator== (const MorphStage&) const noexcept = default;
};

struct MorphSequenceData : public StageVoices
{
    static constexpr size_t imageSize = 664;
    static constexpr int maxChangeFrequency = 8;   // the most loops a knob sets
    // Within it a stage can play any pitch offset from any range of them
    // (at least one wide); a value further out only plays beyond them all.
    static constexpr double maxStageValue = 2.0 * maxPitchOffset;

    MorphStage stages[maxStages];
    int rangeBottom = -12;
    int rangeTop = 12;                      // never below the bottom
    int numberOfChanges = 1;                // stages re-randomised per morph
    int changeFrequency = 1;                // loops per morph, at least 1
    int loopCounter = 0;                    // loops since the last morph

    // The 664-byte little-endian image saved in states and sent to clients.
    juce::MemoryBlock toImage() const;
    void writeImage (LittleEndianWriter& w) const;
    // Reads an image field by field, as it is; callers validate the values.
    static MorphSequenceData fromImage (const juce::MemoryBlock& block);

    bool operator== (const MorphSequenceData&) const noexcept = default;
};

// A stored stage value held to +-maxStageValue; one that is not a number
// leaves `current`.
double takeMorphValue (double current, double stored) noexcept;

// value × (top - bottom) + bottom, to the nearest integer (halves to even);
// a stage outside 0..15 counts as value 0.
double getMorphStagePitch (const MorphSequenceData& data, int stage);

// Takes the stages, the length and the voice offsets of `source`: a moved
// offset moves its voice's position with it. Source positions, range and
// counters are not taken. Values and factors are taken as takeMorphValue
// and takeStageFactor take them.
void applyMorphSequenceData (MorphSequenceData& data, const MorphSequenceData& source);

// Gives up to `numberOfChanges` distinct unlocked stages below the length new
// random values: for each, one nextInt to pick the stage and one nextDouble.
void morphUnlockedStages (MorphSequenceData& data, juce::Random& random);

class TuringMachineMidiModule : public StageSequenceModule<MorphSequenceData>
{
public:
    // Stage values start random, drawn in stage order from the module's generator.
    TuringMachineMidiModule (ModuleContext* context, ChangeCallback changeCallback);

    void setModuleData (const juce::MemoryBlock& block) override;
    void restorePlayPositions (const juce::MemoryBlock& block) override;
    int getFirstStagePitch() override;
    // Morphs this module first, then gives the copy its data and positions
    // and restarts it.
    std::unique_ptr<MidiModule> clone() override;
    int getChangesPerCycle() override;
    void setChangesPerCycle (int count) override;

    // Stage edits. Each reports its named change unless told not to. With a
    // range whose top equals its bottom every stage plays the bottom and a
    // requested pitch leaves the stage's value as it is.
    void setStagePitch (int stage, int pitch, bool dontNotify);
    void setStageLocked (int stage, bool locked);   // reported at once
    // A top below the bottom changes nothing (still reported). Locked stages
    // keep their pitch as far as the new range allows.
    void setRange (int bottom, int top, bool dontNotify);
    void setNumberOfChanges (int count, bool dontNotify);     // at least 0
    void setChangeFrequency (int loops, bool dontNotify);     // at least 1

protected:
    double stagePitch (int stage) override;
    // Counts the loops; every `changeFrequency` loops the unlocked stages morph.
    void loopsCompleted (uint64_t loops) override;
    // A branch start: morphs this module, then copies as clone() does.
    void copyModuleDataTo (MidiModule& target) override;

private:
    void addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries) override;
    bool applyParameter (int index, float value, int destinationCode) override;

    void setStagePitchFromKnob (int stage, float value, int destinationCode);
    // The range follows the transposition's units.
    void convertPitchUnits (bool toScaleDegrees) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuringMachineMidiModule)
};
