/*
 * Runs the Step kind: sixteen stages, each with a pitch, on and locked switches and note-length
 * and velocity factors, read by seven voices through StageSequenceModule. Settings from an image,
 * a clone or another Step module pass through applyStepSequenceData. Voice positions, and the
 * pitches of unlocked stages, arrive separately through restorePlayPositions.
 */
#include "StepSequencerMidiModule.h"

#include "LittleEndian.h"
#include "ProductType.h"

#include <cmath>

namespace
{
    // Each stage record is 24 bytes: a 4-byte pitch, one byte each for on and locked, and doubles
    // at 8 and 16. The sixteen records fill 0..383, so the length sits at 384, the seven offsets
    // at 388..415 and the positions from 416.
    constexpr size_t stageStride = 24;
    constexpr size_t lengthOffset = 384;
    constexpr size_t voiceOffsetsOffset = 388;
    constexpr size_t voicePositionsOffset = 416;

    const auto stageFields = [] (auto& s, auto&& at)
    {
        at (0, s.pitch);
        at (4, s.on);
        at (5, s.locked);
        at (8, s.gateFactor);
        at (16, s.velocityFactor);
    };

    const auto sequenceFields = [] (auto& d, auto&& at)
    {
        eachRecord (d.stages, 0, stageStride, stageFields, at);
        StageVoices::voiceFields (d, lengthOffset, voiceOffsetsOffset, voicePositionsOffset, at);
    };
}

//==============================================================================
void StepSequenceData::writeImage (LittleEndianWriter& w) const
{
    writeFields (w, *this, sequenceFields);
}

juce::MemoryBlock StepSequenceData::toImage() const
{
    return imageOf (*this);
}

StepSequenceData StepSequenceData::fromImage (const juce::MemoryBlock& block)
{
    return dataFromFields<StepSequenceData> (block, sequenceFields);
}

void applyStepSequenceData (StepSequenceData& data, const StepSequenceData& source)
{
    for (int i = 0; i < StepSequenceData::maxStages; ++i)
    {
        auto& s = data.stages[i];
        const auto& src = source.stages[i];
        s.pitch = clampPitchOffset (src.pitch);
        s.on = src.on;
        s.locked = src.locked;
        takeFiniteFactors (s, src);
    }

    // The length and offsets are taken last, after the stage values; source positions are never
    // taken here.
    data.takeLengthAndOffsets (source);
}

//==============================================================================
StepSequencerMidiModule::StepSequencerMidiModule (ModuleContext* contextToUse, ChangeCallback callback)
    : StageSequenceModule (contextToUse, std::move (callback), "Step")
{
    saveState();
}

int StepSequencerMidiModule::getFirstStagePitch()
{
    const juce::ScopedLock sl (lock);
    return data.stages[0].pitch;
}

double StepSequencerMidiModule::stagePitch (int stage)
{
    // An out-of-range stage sounds as pitch 0.
    return StageVoices::isStage (stage) ? (double) data.stages[stage].pitch : 0.0;
}

//==============================================================================
void StepSequencerMidiModule::setModuleData (const juce::MemoryBlock& block)
{
    takeImage (block, [this] (const StepSequenceData& source) { applyStepSequenceData (data, source); });
}

void StepSequencerMidiModule::restorePlayPositions (const juce::MemoryBlock& block)
{
    takeImage (block, [this] (const StepSequenceData& source)
    {
        data.restorePositions (source);

        // Locked stages keep their own pitch; every other stage takes the saved one.
        for (int i = 0; i < StepSequenceData::maxStages; ++i)
            if (! data.stages[i].locked)
                data.stages[i].pitch = clampPitchOffset (source.stages[i].pitch);
    });
}

std::unique_ptr<MidiModule> StepSequencerMidiModule::clone()
{
    auto copy = std::make_unique<StepSequencerMidiModule> (context, nullptr);
    // The copy goes through the image and setModuleData, so the copy keeps its own voice
    // positions.
    copy->setModuleData (getModuleData());
    return copy;
}

void StepSequencerMidiModule::copyModuleDataTo (MidiModule& target)
{
    auto* step = dynamic_cast<StepSequencerMidiModule*> (&target);
    // Targets that are not Step modules, and the module itself, use the base copy.
    if (step == nullptr || step == this)
    {
        MidiModule::copyModuleDataTo (target);
        return;
    }

    // No image: this runs on the audio thread whenever a branch starts.
    const juce::ScopedLock sl (lock);
    // The source's lock is taken before the target's.
    const juce::ScopedLock targetLock (step->lock);
    applyStepSequenceData (step->data, data);
}

//==============================================================================
void StepSequencerMidiModule::setStagePitch (int stage, int pitch, bool dontNotify)
{
    setStageValue (data.stages, stage, &StepStage::pitch, pitch, dontNotify, "Step pitch #");
}

void StepSequencerMidiModule::setStagePitchFromKnob (int stage, float value, int destinationCode)
{
    // A value that is not a number is ignored; values outside 0..1 are clamped.
    if (! std::isfinite (value))
        return;

    value = juce::jlimit (0.0f, 1.0f, value);
    const auto range = ProductTypes::pitchRange (ProductTypes::forDestinationCode (destinationCode));
    setStageValue (data.stages, stage, &StepStage::pitch, knobToStagePitch (value, range));
}

//==============================================================================
void StepSequencerMidiModule::addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries)
{
    addSequenceParameterNames (names, withModeEntries, true);
    names.add ({ 20, "Sequence length" });

    for (int stage = 0; stage < StepSequenceData::maxStages; ++stage)
        names.add ({ stage + 4, "Step " + juce::String (stage + 1) + " pitch" });
}

bool StepSequencerMidiModule::applyParameter (int index, float value, int destinationCode)
{
    // Indices 4..19 are the pitches of stages 0..15.
    if (index >= 4 && index <= 19)
        setStagePitchFromKnob (index - 4, value, destinationCode);
    else if (index == 20)
        data.setLength (juce::jlimit (1, 16, (int) roundHalfEven ((double) (15.0f * value + 1.0f))));
    else
        return setSequenceParameter (index, value, true);

    return true;
}
