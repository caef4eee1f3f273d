/*
 * Drives a module whose pitch is the sum of several stages, each a square wave that flips on or
 * off every `period` advances; while on, a stage adds its pitch offset and its note-length and
 * velocity factors count toward the averages. SumData holds the stages plus how many of them
 * count, and packs to and from a fixed little-endian image. Images reach the module through
 * applySumData or restorePlayPositions, which keep the period at least 1, the counter below it,
 * the factors finite and the stage count in range. Every read or write of `data` happens under
 * `lock`, and setters report their change after releasing it.
 */
#include "SquaresMidiModule.h"

#include "LittleEndian.h"

#include <cmath>

namespace
{
    // Image layout: the stage count as int32 at byte 0, then one 32-byte record per stage from
    // byte 8, holding active (bool at +0), pitch, period and counter (int32 at +4, +8, +12) and
    // the gate and velocity factors (float64 at +16 and +24); stage 2 thus starts at byte 72.
    constexpr size_t stageCountOffset = 0;
    constexpr size_t firstStageOffset = 8;
    constexpr size_t stageStride = 32;

    bool isStage (int stage) noexcept { return stage >= 0 && stage < SumData::numStages; }
}

//==============================================================================
SumData::SumData()
{
    // Each stage starts with a period of at least 1, which the modulo in stepStage needs.
    const int pitches[numStages] = { 2, 4, 7, 9, 12, -3, -5, -7 };
    const int periods[numStages] = { 1, 2, 4, 8, 16, 24, 32, 64 };

    for (int i = 0; i < numStages; ++i)
    {
        stages[i].pitch = pitches[i];
        stages[i].period = periods[i];
    }
}

juce::MemoryBlock SumData::toImage() const
{
    LittleEndianWriter w (imageSize);
    w.writeInt32 (stageCountOffset, stageCount);

    for (int i = 0; i < numStages; ++i)
    {
        const auto base = firstStageOffset + stageStride * (size_t) i;
        const auto& s = stages[i];
        w.writeBool (base, s.active);
        w.writeInt32 (base + 4, s.pitch);
        w.writeInt32 (base + 8, s.period);
        w.writeInt32 (base + 12, s.counter);
        w.writeFloat64 (base + 16, s.gateFactor);
        w.writeFloat64 (base + 24, s.velocityFactor);
    }

    return w.release();
}

SumData SumData::fromImage (const juce::MemoryBlock& block)
{
    // Every field is taken as stored, with no range checks; callers check the block size and pass
    // the result through applySumData or restorePlayPositions, which do the limiting.
    SumData d;
    LittleEndianReader r (block);
    d.stageCount = r.readInt32 (stageCountOffset);

    for (int i = 0; i < numStages; ++i)
    {
        const auto base = firstStageOffset + stageStride * (size_t) i;
        auto& s = d.stages[i];
        s.active = r.readBool (base);
        s.pitch = r.readInt32 (base + 4);
        s.period = r.readInt32 (base + 8);
        s.counter = r.readInt32 (base + 12);
        s.gateFactor = r.readFloat64 (base + 16);
        s.velocityFactor = r.readFloat64 (base + 24);
    }

    return d;
}

bool SumData::operator== (const SumData& o) const noexcept
{
    for (int i = 0; i < numStages; ++i)
        if (! (stages[i] == o.stages[i]))
            return false;

    return stageCount == o.stageCount;
}

namespace
{
    // A period of zero would make the step's modulo undefined.
    void setPeriod (SumStage& stage, int period) noexcept
    {
        stage.period = juce::jmax (1, period);

        // A counter that has already reached the new period counts as a finished period:
        // shortening period 8 to 4 with counter 5 flips the stage and restarts its count at 0.
        if (stage.counter >= stage.period)
        {
            stage.active = ! stage.active;
            stage.counter = 0;
        }
    }
}

// Takes the pattern from an image but not the play state: active flags and counters stay, so
// loading a pattern does not restart the waves; periods go through setPeriod, non-finite factors
// are ignored, and the stage count is clamped to 1..numStages.
void applySumData (SumData& data, const SumData& source)
{
    for (int i = 0; i < SumData::numStages; ++i)
    {
        auto& s = data.stages[i];
        const auto& src = source.stages[i];
        s.pitch = src.pitch;
        setPeriod (s, src.period);

        if (std::isfinite (src.gateFactor))
            s.gateFactor = src.gateFactor;
        if (std::isfinite (src.velocityFactor))
            s.velocityFactor = src.velocityFactor;
    }

    data.stageCount = juce::jlimit (1, SumData::numStages, source.stageCount);
}

//==============================================================================
SquaresMidiModule::SquaresMidiModule (ModuleContext* contextToUse, ChangeCallback callback)
    : MidiModule (contextToUse, std::move (callback), (int) ProgressionType::TimePeriod)
{
    saveState();
}

SquaresMidiModule::~SquaresMidiModule()
{
    stopTimer();
}

double SquaresMidiModule::getStepGateFactor()
{
    const juce::ScopedLock sl (lock);
    double sum = 0.0;
    int active = 0;

    // Only stages that are both counted (below stageCount) and on take part; two such stages at
    // 0.5 and 1.5 give 1.0, and with none on the result is 1.0.
    for (int i = 0; i < data.stageCount; ++i)
    {
        if (data.stages[i].active)
        {
            sum += data.stages[i].gateFactor;
            ++active;
        }
    }

    return active > 0 ? sum / active : 1.0;
}

double SquaresMidiModule::getStepVelocityFactor()
{
    const juce::ScopedLock sl (lock);
    double sum = 0.0;
    int active = 0;

    // Same averaging as getStepGateFactor, over the velocity factors.
    for (int i = 0; i < data.stageCount; ++i)
    {
        if (data.stages[i].active)
        {
            sum += data.stages[i].velocityFactor;
            ++active;
        }
    }

    return active > 0 ? sum / active : 1.0;
}

bool SquaresMidiModule::isProgressionTypeAllowed (int type)
{
    return type >= 1 && type <= 3;
}

juce::Array<int> SquaresMidiModule::getAllowedModes()
{
    return { (int) ModuleMode::Generate, (int) ModuleMode::Transpose };
}

double SquaresMidiModule::getVoicePitch (int)
{
    const juce::ScopedLock sl (lock);
    double sum = 0.0;   // eight int32 offsets may not fit an int32 sum

    // The voice argument plays no part: with only the stages at offsets 2 and 7 on, the result is
    // 9.
    for (int i = 0; i < data.stageCount; ++i)
        if (data.stages[i].active)
            sum += data.stages[i].pitch;

    return sum;
}

// Caller holds `lock` and passes a valid stage. The stage flips each time the counter reaches the
// period, so a period of 2 gives two advances on and two off.
void SquaresMidiModule::stepStage (int stage) noexcept
{
    auto& s = data.stages[stage];
    s.counter = s.counter + 1;

    if (s.counter >= s.period)
    {
        s.active = ! s.active;
        s.counter %= s.period;
    }
}

void SquaresMidiModule::advanceVoice (int voice)
{
    const juce::ScopedLock sl (lock);

    // Voice n advances stage n; other voices are ignored.
    if (! isStage (voice))
        return;

    stepStage (voice);

    // Advancing voice 0 also steps the last stage, so that stage moves on with voice 0's advances
    // as well as its own.
    if (voice == 0)
        stepStage (SumData::numStages - 1);
}

void SquaresMidiModule::resetVoices()
{
    const juce::ScopedLock sl (lock);

    // With every stage off, getVoicePitch returns 0 until stages turn on again.
    for (auto& s : data.stages)
    {
        s.active = false;
        s.counter = 0;
    }
}

std::unique_ptr<MidiModule> SquaresMidiModule::clone()
{
    // The copy shares the context but has no change callback and starts from the constructor's
    // default stages.
    return std::make_unique<SquaresMidiModule> (context, nullptr);
}

SumData SquaresMidiModule::getData() const
{
    const juce::ScopedLock sl (lock);
    return data;
}

//==============================================================================
juce::MemoryBlock SquaresMidiModule::getModuleData()
{
    const juce::ScopedLock sl (lock);
    return data.toImage();
}

void SquaresMidiModule::setModuleData (const juce::MemoryBlock& block)
{
    // Blocks of any other size are dropped; the image is parsed before the lock is taken, so only
    // applySumData runs under it.
    if (block.getSize() != SumData::imageSize)
        return;

    const auto source = SumData::fromImage (block);
    const juce::ScopedLock sl (lock);
    applySumData (data, source);
}

void SquaresMidiModule::restorePlayPositions (const juce::MemoryBlock& block)
{
    if (block.getSize() != SumData::imageSize)
        return;

    const auto source = SumData::fromImage (block);
    const juce::ScopedLock sl (lock);

    // Takes only the play state, the on flags and counters, and leaves the pattern as this module
    // has it; a saved counter of 10 against a period of 4 becomes 3.
    for (int i = 0; i < SumData::numStages; ++i)
    {
        auto& s = data.stages[i];
        s.active = source.stages[i].active;
        // Judged against this module's period, which stays.
        s.counter = juce::jlimit (0, s.period - 1, source.stages[i].counter);
    }
}

//==============================================================================
void SquaresMidiModule::applyPeriod (int stage, int period) noexcept
{
    // Caller holds `lock`; a stage out of range is ignored.
    if (isStage (stage))
        setPeriod (data.stages[stage], period);
}

void SquaresMidiModule::setStagePitch (int stage, int pitch, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        if (isStage (stage))
            data.stages[stage].pitch = pitch;
    }

    if (! dontNotify)
        commitChangeDeferred ("Sum pitch #" + juce::String (stage + 1));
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
        // At least one stage always counts: 0 gives 1, and anything above the stage count gives
        // that count.
        data.stageCount = juce::jlimit (1, SumData::numStages, count);
    }

    if (! dontNotify)
        commitChange ("Sum stages number");
}

void SquaresMidiModule::setStageGateFactor (int stage, double factor, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        if (isStage (stage) && std::isfinite (factor))
            data.stages[stage].gateFactor = factor;
    }

    if (! dontNotify)
        commitChangeDeferred ("Sum note length #" + juce::String (stage + 1));
}

void SquaresMidiModule::setStageVelocityFactor (int stage, double factor, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        if (isStage (stage) && std::isfinite (factor))
            data.stages[stage].velocityFactor = factor;
    }

    if (! dontNotify)
        commitChangeDeferred ("Sum velocity #" + juce::String (stage + 1));
}

//==============================================================================
juce::Array<ModuleParameter> SquaresMidiModule::getParameterNames (bool withModeEntries)
{
    const juce::ScopedLock sl (lock);
    juce::Array<ModuleParameter> names;

    // Indices 0 and 1 appear only in Generate mode with mode entries, 2 only with a time-period
    // progression; stage n (from 1) has its pitch at 2n+1 and its period at 2n+2, so stage 1 uses
    // 3 and 4.
    if (withModeEntries && mode.load() == ModuleMode::Generate)
    {
        names.add ({ 0, "Note length" });
        names.add ({ 1, "Velocity" });
    }

    if (progression.type == ProgressionType::TimePeriod)
        names.add ({ 2, "Sequence speed" });

    for (int n = 1; n <= SumData::numStages; ++n)
    {
        names.add ({ 2 * n + 1, "Step " + juce::String (n) + " pitch" });
        names.add ({ 2 * n + 2, "Step " + juce::String (n) + " steps" });
    }

    return names;
}

void SquaresMidiModule::setParameter (int index, float value, int)
{
    if (! std::isfinite (value))
        return;

    // Non-finite values were dropped above, so the clamp only has real numbers to bound.
    value = juce::jlimit (0.0f, 1.0f, value);

    {
        const juce::ScopedLock sl (lock);

        // Odd indices from 3 set a stage pitch in -12..12 (0.25 gives trunc(6.5) - 12 = -6) and
        // even ones from 4 a period in 1..64 (0.5 gives trunc(32.0) + 1 = 33); any other index
        // returns without marking a change.
        if (index == 0)
            setGateLengthFromKnob (value);
        else if (index == 1)
            generate.velocity = (double) value;
        else if (index == 2)
            setProgressionPeriodFromKnob (value);
        else if (index >= 3 && index <= 17 && index % 2 == 1)
            data.stages[(index - 3) / 2].pitch = (int) std::trunc (24.0f * value + 0.5f) - 12;
        else if (index >= 4 && index <= 18 && index % 2 == 0)
            applyPeriod ((index - 4) / 2, (int) std::trunc (63.0f * value + 0.5f) + 1);
        else
            return;
    }

    // Reached only when an index matched, after the lock is released.
    changed = true;
}
