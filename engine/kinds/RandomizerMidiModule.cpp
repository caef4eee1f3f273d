#include "RandomizerMidiModule.h"

#include "LittleEndian.h"
#include "ProductType.h"
#include "StepJumps.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr size_t stageStride = 40;
    constexpr size_t currentStagesOffset = 320;

    const auto stageFields = [] (auto& s, auto&& at)
    {
        at (0, s.pitch);
        at (8, s.probability);
        at (16, s.on);
        at (24, s.gateFactor);
        at (32, s.velocityFactor);
    };

    const auto weightFields = [] (auto& d, auto&& at)
    {
        eachRecord (d.stages, 0, stageStride, stageFields, at);

        for (size_t v = 0; v < (size_t) WeightData::numVoices; ++v)
            at (currentStagesOffset + 4 * v, d.currentStages[v]);
    };

    bool isStage (int stage) noexcept { return stage >= 0 && stage < WeightData::numStages; }
    bool isVoice (int voice) noexcept { return voice >= 0 && voice < WeightData::numVoices; }

    // Equal within a relative tolerance of one unit in the last place, or
    // closer than the smallest normal double.
    bool nearlyEqual (double p, double q) noexcept
    {
        const auto difference = std::abs (p - q);
        return difference <= std::numeric_limits<double>::min()
            || difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (p), std::abs (q));
    }
}

//==============================================================================
WeightData::WeightData()
{
    stages[0].on = true;
    stages[1].pitch = 12;
    setWeightProbability (*this, 0, 1.0);
    setWeightProbability (*this, 1, 0.5);
}

void WeightData::writeImage (LittleEndianWriter& w) const
{
    writeFields (w, *this, weightFields);
}

juce::MemoryBlock WeightData::toImage() const
{
    return imageOf (*this);
}

WeightData WeightData::fromImage (const juce::MemoryBlock& block)
{
    return dataFromFields<WeightData> (block, weightFields);
}

bool setWeightProbability (WeightData& data, int stage, double probability)
{
    // Written so that a NaN is refused too.
    if (! isStage (stage) || ! (probability >= 0.0 && probability <= 1.0))
        return false;

    const auto current = data.stages[stage].probability;

    if (nearlyEqual (probability, current))
        return false;

    // The only stage that carries all the weight cannot give it away.
    if (nearlyEqual (current, 1.0) && probability < current)
        return false;

    const auto scale = nearlyEqual (1.0 - current, 0.0) ? 0.0 : (1.0 - probability) / (1.0 - current);

    for (int i = 0; i < WeightData::numStages; ++i)
        data.stages[i].probability = (i == stage) ? probability : scale * data.stages[i].probability;

    return true;
}

//==============================================================================
RandomizerMidiModule::RandomizerMidiModule (ModuleContext* contextToUse, ChangeCallback callback)
    : ModuleKind (contextToUse, std::move (callback), Branching::none, "Weight")
{
    saveState();
}

double RandomizerMidiModule::soundingFactor (Factor which)
{
    return factorOf (data.stages[data.currentStages[0]], which);
}

double RandomizerMidiModule::getVoicePitch (int voice)
{
    const juce::ScopedLock sl (lock);
    return isVoice (voice) ? (double) data.stages[data.currentStages[voice]].pitch : 0.0;
}

void RandomizerMidiModule::advanceVoice (int voice)
{
    const juce::ScopedLock sl (lock);

    if (! isVoice (voice))
        return;

    const auto r = getRandom().nextDouble();
    double sum = 0.0;

    for (int i = 0; i < WeightData::numStages; ++i)
    {
        sum += data.stages[i].probability;

        if (r < sum)
        {
            data.currentStages[voice] = i;
            return;
        }
    }

    // Rounding left the total at or below the draw: the voice stays.
}

void RandomizerMidiModule::advanceVoicesBy (uint64_t steps)
{
    if (steps == 0)
        return;

    const juce::ScopedLock sl (lock);

    // Each step draws once per voice, and a draw below the chances' total
    // replaces the voice's stage whatever it was. With a total above the
    // largest draw (chances that add up to 1) only the last step counts:
    // the generator moves past the draws of the others without making them.
    // Otherwise a draw may leave a stage, and the last steps are replayed.
    int drawsPerStep = 0;
    for (int v = 0; v < numVoices; ++v)
        drawsPerStep += isVoice (v) ? 1 : 0;

    double total = 0.0;
    for (const auto& stage : data.stages)
        total += stage.probability;

    constexpr double largestDraw = (double) std::numeric_limits<uint32_t>::max() / 0x1p32;
    const auto replayed = juce::jmin (steps, total > largestDraw ? uint64_t { 1 } : step_jumps::maxReplayedRandomSteps);
    // Skipping is periodic in 2^48 draws, so the count may be taken modulo it.
    constexpr uint64_t period = uint64_t { 1 } << 48;
    step_jumps::skipDraws (getRandom(), ((steps - replayed) % period) * (uint64_t) drawsPerStep);

    for (auto s = replayed; s > 0; --s)
        for (int v = 0; v < numVoices; ++v)
            advanceVoice (v);
}

//==============================================================================
void RandomizerMidiModule::setModuleData (const juce::MemoryBlock& block)
{
    takeImage (block, [this] (const WeightData& source)
    {
        for (int i = 0; i < WeightData::numStages; ++i)
        {
            auto& s = data.stages[i];
            const auto& src = source.stages[i];
            s.pitch = clampPitchOffset (src.pitch);
            s.on = src.on;

            // A chance that is not a number would stop every later stage from
            // ever being drawn.
            s.probability = std::isfinite (src.probability) ? juce::jlimit (0.0, 1.0, src.probability) : 0.0;

            takeFiniteFactors (s, src);
        }
    });
}

void RandomizerMidiModule::restorePlayPositions (const juce::MemoryBlock& block)
{
    takeImage (block, [this] (const WeightData& source)
    {
        for (int v = 0; v < WeightData::numVoices; ++v)
            if (isStage (source.currentStages[v]))
                data.currentStages[v] = source.currentStages[v];
    });
}

//==============================================================================
void RandomizerMidiModule::setStageProbability (int stage, double probability, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        setWeightProbability (data, stage, probability);
    }

    if (! dontNotify)
        commitChangeDeferred ("Weight probability #" + juce::String (stage + 1));
}

void RandomizerMidiModule::setStagePitch (int stage, int pitch, bool dontNotify)
{
    setStageValue (data.stages, stage, &WeightStage::pitch, pitch, dontNotify, "Weight pitch #");
}

void RandomizerMidiModule::setStageOn (int stage, bool on)
{
    setStageValue (data.stages, stage, &WeightStage::on, on);
}

void RandomizerMidiModule::setStagePitchFromKnob (int stage, float value, int destinationCode)
{
    if (! std::isfinite (value))
        return;

    value = juce::jlimit (0.0f, 1.0f, value);
    const auto range = ProductTypes::pitchRange (ProductTypes::forDestinationCode (destinationCode));
    setStageValue (data.stages, stage, &WeightStage::pitch, knobToStagePitch (value, range));
}

//==============================================================================
void RandomizerMidiModule::addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries)
{
    addSequenceParameterNames (names, withModeEntries, false);
    StagePairParameters::addNames (names, WeightData::numStages, "probability");
}

bool RandomizerMidiModule::applyParameter (int index, float value, int destinationCode)
{
    const auto target = StagePairParameters::find (index, WeightData::numStages);
    if (! target)
        return setSequenceParameter (index, value, false);

    if (target->second)
        setWeightProbability (data, target->stage, (double) value);
    else
        setStagePitchFromKnob (target->stage, value, destinationCode);

    return true;
}
