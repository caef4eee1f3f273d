/*
 * Runs the Sum kind: eight stages that each flip between active and inactive once their counter
 * reaches their period, with the pitch being the sum of the active stages' offsets among the first
 * stageCount. The stage fields and their byte offsets are listed once and used both to write an
 * image and to read one. Settings from an image or a knob pass through applySumData or setPeriod,
 * which hold periods, counts, pitches and factors in range. Active flags and counters arrive only
 * through restorePlayPositions, after the settings. All stepping is done under the lock, and
 * advanceVoicesBy jumps many steps without counting them one by one.
 */
#include "SquaresMidiModule.h"

#include "LittleEndian.h"
#include "StepJumps.h"

#include <cmath>

namespace
{
    constexpr size_t stageCountOffset = 0;
    constexpr size_t firstStageOffset = 8;
    // The stage fields end at 32, since the two doubles sit at 16 and 24. Eight stages after the
    // 8-byte header make 8 + 8 * 32 = 264 bytes, which is SumData::imageSize.
    constexpr size_t stageStride = 32;

    // Offsets are relative to each stage's record. The same list serves writing and reading, so
    // the two layouts cannot differ.
    const auto stageFields = [] (auto& s, auto&& at)
    {
        at (0, s.active);
        at (4, s.pitch);
        at (8, s.period);
        at (12, s.counter);
        at (16, s.gateFactor);
        at (24, s.velocityFactor);
    };

    const auto sumFields = [] (auto& d, auto&& at)
    {
        at (stageCountOffset, d.stageCount);
        // Stage 7 starts at 8 + 7 * 32 = 232 and ends at 264.
        eachRecord (d.stages, firstStageOffset, stageStride, stageFields, at);
    };

    bool isStage (int stage) noexcept { return stage >= 0 && stage < SumData::numStages; }
}

//==============================================================================
SumData::SumData()
{
    // Every stage starts inactive with its counter at 0; only the pitches and periods differ.
    const int pitches[numStages] = { 2, 4, 7, 9, 12, -3, -5, -7 };
    const int periods[numStages] = { 1, 2, 4, 8, 16, 24, 32, 64 };

    for (int i = 0; i < numStages; ++i)
    {
        stages[i].pitch = pitches[i];
        stages[i].period = periods[i];
    }
}

void SumData::writeImage (LittleEndianWriter& w) const
{
    writeFields (w, *this, sumFields);
}

juce::MemoryBlock SumData::toImage() const
{
    return imageOf (*this);
}

SumData SumData::fromImage (const juce::MemoryBlock& block)
{
    return dataFromFields<SumData> (block, sumFields);
}

namespace
{
    // A period of zero would make the step's modulo undefined.
    void setPeriod (SumStage& stage, int period) noexcept
    {
        stage.period = juce::jmax (1, period);

        // The counter must stay below the period, because stepStage and step_jumps::cycle rely on
        // it. A counter that has already reached a shortened period counts as a finished
        // half-wave. For example, counter 5 with the period cut from 8 to 4 flips the stage and
        // restarts the counter at 0.
        if (stage.counter >= stage.period)
        {
            stage.active = ! stage.active;
            stage.counter = 0;
        }
    }
}

void applySumData (SumData& data, const SumData& source)
{
    for (int i = 0; i < SumData::numStages; ++i)
    {
        auto& s = data.stages[i];
        const auto& src = source.stages[i];
        s.pitch = clampPitchOffset (src.pitch);
        // The period is capped at 64 here and raised to at least 1 in setPeriod, so it ends in
        // 1..64.
        setPeriod (s, juce::jmin (SumData::maxPeriod, src.period));
        takeFiniteFactors (s, src);
    }

    data.stageCount = juce::jlimit (1, SumData::numStages, source.stageCount);
}

//==============================================================================
SquaresMidiModule::SquaresMidiModule (ModuleContext* contextToUse, ChangeCallback callback)
    : ModuleKind (contextToUse, std::move (callback), Branching::none, "Sum")
{
    saveState();
}

// The pointer to member picks which factor to average. For example, active gate factors 0.5 and
// 1.5 give 1.0.
double SquaresMidiModule::averageOfActive (double SumStage::* factor) const noexcept
{
    double sum = 0.0;
    int active = 0;

    for (int i = 0; i < data.stageCount; ++i)
    {
        if (data.stages[i].active)
        {
            sum += data.stages[i].*factor;
            ++active;
        }
    }

    return active > 0 ? sum / active : 1.0;
}

double SquaresMidiModule::soundingFactor (Factor which)
{
    return averageOfActive (which == Factor::gate ? &SumStage::gateFactor : &SumStage::velocityFactor);
}

double SquaresMidiModule::getVoicePitch (int)
{
    const juce::ScopedLock sl (lock);
    double sum = 0.0;   // eight int32 offsets may not fit an int32 sum

    // Only stages below stageCount count. For example, stages 0 and 2 active with pitches 2 and 7
    // give 9, whatever the later stages hold.
    for (int i = 0; i < data.stageCount; ++i)
        if (data.stages[i].active)
            sum += data.stages[i].pitch;

    return sum;
}

void SquaresMidiModule::stepStage (int stage) noexcept
{
    auto& s = data.stages[stage];
    s.counter = s.counter + 1;

    if (s.counter >= s.period)
    {
        s.active = ! s.active;
        // The counter was below the period before the step, so the remainder is normally 0.
        s.counter %= s.period;
    }
}

void SquaresMidiModule::advanceVoice (int voice)
{
    const juce::ScopedLock sl (lock);

    // Voices outside 0..7 do nothing.
    if (! isStage (voice))
        return;

    stepStage (voice);

    if (voice == 0)
        stepStage (SumData::numStages - 1);
}

void SquaresMidiModule::advanceVoicesBy (uint64_t steps)
{
    if (steps == 0)
        return;

    const juce::ScopedLock sl (lock);

    // Every stage counts once per step (voice 0 counts the last stage too):
    // the first count as stepStage makes it, the rest at once, each time the
    // counter comes round flipping the stage.
    for (int stage = 0; stage < SumData::numStages; ++stage)
    {
        // stepStage takes the first step and brings the counter back below the period, which cycle
        // requires. cycle then reports how many times the counter came round in the remaining
        // steps, and only its parity decides whether the stage flips again. For example, with
        // period 4, counter 0 and 10 steps, the counter becomes 1; cycle (1, 4, 9) leaves it at 2
        // and returns 2, which is even, so the stage is not flipped again.
        stepStage (stage);
        auto& s = data.stages[stage];
        if ((step_jumps::cycle (s.counter, s.period, steps - 1) & 1) != 0)
            s.active = ! s.active;
    }
}

void SquaresMidiModule::resetVoices()
{
    const juce::ScopedLock sl (lock);

    // Pitches, periods, factors and the count stay; only the play state of all eight stages
    // clears.
    for (auto& s : data.stages)
    {
        s.active = false;
        s.counter = 0;
    }
}

//==============================================================================
void SquaresMidiModule::setModuleData (const juce::MemoryBlock& block)
{
    takeImage (block, [this] (const SumData& source) { applySumData (data, source); });
}

void SquaresMidiModule::restorePlayPositions (const juce::MemoryBlock& block)
{
    takeImage (block, [this] (const SumData& source)
    {
        for (int i = 0; i < SumData::numStages; ++i)
        {
            auto& s = data.stages[i];
            const auto& saved = source.stages[i];
            // Active flags are taken as saved; no validation is needed for a bool.
            s.active = saved.active;
            // Judged against our period, which a state load has taken first.
            s.counter = juce::jlimit (0, s.period - 1, saved.counter);
        }
    });
}

//==============================================================================
void SquaresMidiModule::applyPeriod (int stage, int period) noexcept
{
    // Stage numbers outside 0..7 are ignored.
    if (isStage (stage))
        setPeriod (data.stages[stage], period);
}

void SquaresMidiModule::setStagePitch (int stage, int pitch, bool dontNotify)
{
    setStageValue (data.stages, stage, &SumStage::pitch, pitch, dontNotify, "Sum pitch #");
}

void SquaresMidiModule::setStagePeriod (int stage, int period, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        applyPeriod (stage, period);
    }

    if (! dontNotify)
        commitChangeDeferred ("Sum period #" + juce::String (stage + 1));
}

void SquaresMidiModule::setStageCount (int count, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        data.stageCount = juce::jlimit (1, SumData::numStages, count);
    }

    if (! dontNotify)
        commitChange ("Sum stages number");
}

//==============================================================================
void SquaresMidiModule::addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries)
{
    addSequenceParameterNames (names, withModeEntries, false);
    StagePairParameters::addNames (names, SumData::numStages, "steps");
}

bool SquaresMidiModule::applyParameter (int index, float value, int)
{
    // With eight stages, indices 3..18 belong to the stages: odd indices set a pitch and even ones
    // a period. Any other index goes to the shared sequence parameters.
    const auto target = StagePairParameters::find (index, SumData::numStages);
    if (! target)
        return setSequenceParameter (index, value, false);

    // Pitches within -12..12 whatever the destination.
    if (target->second)
        applyPeriod (target->stage, (int) std::trunc (63.0f * value + 0.5f) + 1);
    else
        data.stages[target->stage].pitch = knobToStagePitch (value, 12);

    return true;
}
