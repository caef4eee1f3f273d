/*
 * Stores the Brownian walk as a 168-byte image, steps its voices, and applies settings from the
 * editor, host parameters and saved states. stepBrownianVoice makes every step. advanceVoice and
 * advanceVoicesBy call it under the module lock. Each step of voice 0 shifts the ten-entry history
 * and bumps historyCounter, and takeNewHistory compares that counter with historyCounterRead to
 * tell the editor how many values are new. setModuleData takes only the settings, and
 * restorePlayPositions only the voice values, cascades and history; both clamp the numbers they
 * copy. Steps stay in 1..7, and the range's top and bottom stay on their own sides of zero.
 */
#include "BrownianMidiModule.h"

#include "LittleEndian.h"
#include "ProductType.h"
#include "StepJumps.h"

#include <cmath>
#include <limits>

namespace
{
    // These are byte offsets in the image. fallProbability is an 8-byte double, so the ints start
    // at 8. The seven one-byte cascade flags at 100..106 leave a gap before the double table at
    // 112.
    constexpr size_t fallProbabilityOffset = 0;
    constexpr size_t upStepOffset = 8;
    constexpr size_t downStepOffset = 12;
    constexpr size_t valuesOffset = 16;
    constexpr size_t rangeTopOffset = 44;
    constexpr size_t rangeBottomOffset = 48;
    constexpr size_t historyOffset = 52;
    constexpr size_t historyCounterOffset = 92;
    constexpr size_t limitModeOffset = 96;
    constexpr size_t cascadingOffset = 100;
    constexpr size_t degreeTableOffset = 112;

    // This one list hands each field with its offset to `at`, and it drives both writeImage and
    // fromImage, so writing and reading cannot disagree on the layout. Per-voice arrays use their
    // element size as stride: 4 for ints, 1 for flags, 8 for doubles.
    const auto brownianFields = [] (auto& d, auto&& at)
    {
        at (fallProbabilityOffset, d.fallProbability);
        at (upStepOffset, d.upStep);
        at (downStepOffset, d.downStep);

        for (size_t v = 0; v < (size_t) BrownianData::numVoices; ++v)
        {
            at (valuesOffset + 4 * v, d.values[v]);
            at (cascadingOffset + v, d.cascading[v]);
            at (degreeTableOffset + 8 * v, d.degreeTable[v]);
        }

        at (rangeTopOffset, d.rangeTop);
        at (rangeBottomOffset, d.rangeBottom);

        for (size_t k = 0; k < (size_t) BrownianData::historySize; ++k)
            at (historyOffset + 4 * k, d.history[k]);

        at (historyCounterOffset, d.historyCounter);
        at (limitModeOffset, d.limitMode);
    };

    constexpr int minStep = 1;
    constexpr int maxStep = 7;

    bool isVoice (int voice) noexcept { return voice >= 0 && voice < BrownianData::numVoices; }

    // Only the two known modes pass; setModuleData keeps the current mode for any other stored
    // number.
    bool isLimitMode (int mode) noexcept
    {
        return mode == (int) BrownianLimitMode::Wrap || mode == (int) BrownianLimitMode::Cascade;
    }

    // A stored value or history entry, within the widest range.
    int clampToRange (int value) noexcept { return juce::jlimit (-BrownianData::maxRange, BrownianData::maxRange, value); }
}

//==============================================================================
void BrownianData::writeImage (LittleEndianWriter& w) const
{
    writeFields (w, *this, brownianFields);
}

juce::MemoryBlock BrownianData::toImage() const
{
    return imageOf (*this);
}

BrownianData BrownianData::fromImage (const juce::MemoryBlock& block)
{
    return dataFromFields<BrownianData> (block, brownianFields);
}

void stepBrownianVoice (BrownianData& data, int voice, juce::Random& random)
{
    if (! isVoice (voice))
        return;

    // 64-bit, so that no loaded value can overflow on the way.
    const int64_t bottom = data.rangeBottom;
    const int64_t top = data.rangeTop;
    int64_t x = data.values[voice];
    auto& cascading = data.cascading[voice];

    // This is taken before the step, because the limit rules below depend on where the voice
    // stood, not where it lands.
    const bool atLimit = x <= bottom || x >= top;

    // A cascading voice ignores the random draw and walks towards the centre: down by downStep
    // from above, up by upStep from below. It keeps cascading only while it is still on the far
    // side, so from 6 with downStep 1 it reaches 0 in six steps and stops cascading there.
    if (cascading)
    {
        if (x > 0)
        {
            x -= data.downStep;
            cascading = x > 0;
        }
        else
        {
            x += data.upStep;
            cascading = x < 0;
        }
    }
    else
    {
        // A draw above the fall chance rises, so 0.65 makes roughly two steps in three fall.
        x = random.nextDouble() > data.fallProbability ? x + data.upStep : x - data.downStep;
    }

    // Only a voice already on or past a limit wraps or bounces. With top 7 and upStep 4, a rise
    // from 5 lands on 9 and is held at 7. The next rise lands on 11, so Wrap sends the voice to 0
    // and Cascade to 7 - downStep, cascading back down.
    if (atLimit)
    {
        if (x < bottom || x > top)
        {
            if (data.limitMode == (int) BrownianLimitMode::Wrap)
            {
                x = 0;
            }
            else if (data.limitMode == (int) BrownianLimitMode::Cascade)
            {
                x = x < bottom ? bottom + data.upStep : top - data.downStep;
                cascading = true;
            }
        }
    }
    else
    {
        // A voice leaving the range from inside stops on the limit.
        x = juce::jlimit (bottom, top, x);
    }

    data.values[voice] = clampToInt (x);

    // Only voice 0 is recorded. The history moves one place towards the oldest end, dropping the
    // oldest value, and the new value goes last.
    if (voice == 0)
    {
        for (int k = 0; k < BrownianData::historySize - 1; ++k)
            data.history[k] = data.history[k + 1];

        data.history[BrownianData::historySize - 1] = data.values[0];
        // The increment goes through uint32_t so the counter wraps instead of overflowing a signed
        // int; takeNewHistory subtracts in the same unsigned form.
        data.historyCounter = (int) ((uint32_t) data.historyCounter + 1u);
    }
}

//==============================================================================
BrownianMidiModule::BrownianMidiModule (ModuleContext* contextToUse, ChangeCallback callback)
    : SequenceModule (contextToUse, std::move (callback), Branching::byTimeOnly)
{
    saveState();
}

double BrownianMidiModule::getVoicePitch (int voice)
{
    const juce::ScopedLock sl (lock);

    // The walk is in scale degrees already; transposing by degrees again
    // would count them twice.
    if (mode.load() == ModuleMode::Transpose)
        transposeType = 0;

    if (! isVoice (voice))
        return 0.0;

    const int64_t value = data.values[voice];
    // This is floor division by 7, so the degree always lands in 0..6 for the table. Value -1
    // gives octave -1 and degree 6, so the pitch is -12 + 10.5 = -1.5. Value 9 gives octave 1 and
    // degree 2, so 12 + 3.5 = 15.5.
    const auto octave = value / 7 - ((value % 7 != 0 && value < 0) ? 1 : 0);
    const auto degree = (int) (value - octave * 7);
    return (double) octave * 12.0 + data.degreeTable[degree];
}

void BrownianMidiModule::advanceVoice (int voice)
{
    const juce::ScopedLock sl (lock);
    stepBrownianVoice (data, voice, getRandom());
}

void BrownianMidiModule::advanceVoicesBy (uint64_t steps)
{
    // Each step of a walk starts where the one before ended: a jump walks
    // at most maxReplayedRandomSteps of its steps.
    const juce::ScopedLock sl (lock);

    // Each replayed step moves all seven voices in order 0..6, drawing from the same generator. A
    // jump of zero steps changes nothing.
    for (auto s = juce::jmin (steps, step_jumps::maxReplayedRandomSteps); s > 0; --s)
        for (int v = 0; v < BrownianData::numVoices; ++v)
            stepBrownianVoice (data, v, getRandom());
}

void BrownianMidiModule::resetVoices()
{
    const juce::ScopedLock sl (lock);

    for (auto& value : data.values)
        value = 0;

    // The newest history entry is set to the centre without shifting, and the counter counts it,
    // so the editor's next poll reports the reset as one new value.
    data.history[BrownianData::historySize - 1] = 0;
    data.historyCounter = (int) ((uint32_t) data.historyCounter + 1u);
}

std::unique_ptr<MidiModule> BrownianMidiModule::clone()
{
    // The copy has no change callback and gets only what setModuleData takes from the image, the
    // settings. Its voices, cascades and history start at their defaults.
    auto copy = std::make_unique<BrownianMidiModule> (context, nullptr);
    copy->setModuleData (getModuleData());
    return copy;
}

BrownianData BrownianMidiModule::takeNewHistory (int& numNew)
{
    const juce::ScopedLock sl (lock);

    // The counter wraps as an unsigned count.
    const auto steps = (uint32_t) data.historyCounter - (uint32_t) historyCounterRead;
    // Example: a mark of 4294967294 as unsigned (int -2) and a counter of 3 give 5 new steps. The
    // cap keeps a huge unsigned difference from turning negative as an int.
    numNew = (int) juce::jmin (steps, (uint32_t) std::numeric_limits<int>::max());
    historyCounterRead = data.historyCounter;
    return data;
}

//==============================================================================
void BrownianMidiModule::setModuleData (const juce::MemoryBlock& block)
{
    // Only the settings are taken; voice values, cascades, history and the degree table keep their
    // current contents. A non-finite fall chance or an unknown limit mode leaves the current one
    // in place.
    takeImage (block, [this] (const BrownianData& source)
    {
        if (std::isfinite (source.fallProbability))
            data.fallProbability = juce::jlimit (0.0, 1.0, source.fallProbability);

        // A step of 0 would leave a cascading voice where it is for good; a
        // range with its top below its bottom has no inside; under another
        // limit mode a voice would walk off for good.
        data.upStep = juce::jlimit (minStep, maxStep, source.upStep);
        data.downStep = juce::jlimit (minStep, maxStep, source.downStep);
        // Top and bottom are each clamped on their own side of zero, so the range always contains
        // the centre.
        data.rangeTop = juce::jlimit (0, BrownianData::maxRange, source.rangeTop);
        data.rangeBottom = juce::jlimit (-BrownianData::maxRange, 0, source.rangeBottom);
        if (isLimitMode (source.limitMode))
            data.limitMode = source.limitMode;
    });
}

void BrownianMidiModule::restorePlayPositions (const juce::MemoryBlock& block)
{
    takeImage (block, [this] (const BrownianData& source)
    {
        for (int v = 0; v < BrownianData::numVoices; ++v)
        {
            // Values are held to plus or minus maxRange, not to the current range. A voice
            // restored outside the range meets the limit rules on its next step.
            data.values[v] = clampToRange (source.values[v]);
            data.cascading[v] = source.cascading[v];
        }

        for (int k = 0; k < BrownianData::historySize; ++k)
            data.history[k] = clampToRange (source.history[k]);

        // A restored history is new to the editor as a whole, whatever count
        // it was saved with.
        data.historyCounter = source.historyCounter;
        // Setting the mark historySize behind the counter makes the next takeNewHistory report
        // exactly 10 new values.
        historyCounterRead = (int) ((uint32_t) data.historyCounter - (uint32_t) BrownianData::historySize);
    });
}

//==============================================================================
void BrownianMidiModule::setRange (int bottom, int top, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        // Each limit is kept only on its own side of zero here; a top below 0 becomes 0.
        data.rangeTop = juce::jmax (0, top);
        data.rangeBottom = juce::jmin (0, bottom);
    }

    if (! dontNotify)
        commitChange ("Brownian range");
}

void BrownianMidiModule::setUpStep (int degrees, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        data.upStep = juce::jlimit (minStep, maxStep, degrees);
    }

    if (! dontNotify)
        commitChange ("Brownian up step");
}

void BrownianMidiModule::setDownStep (int degrees, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        data.downStep = juce::jlimit (minStep, maxStep, degrees);
    }

    if (! dontNotify)
        commitChange ("Brownian down step");
}

void BrownianMidiModule::setLimitMode (BrownianLimitMode limitMode, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        data.limitMode = (int) limitMode;

        // Flags are cleared only for Wrap. Switching to Cascade starts no cascade, and voices
        // bounce only on a later push past a limit.
        if (limitMode == BrownianLimitMode::Wrap)
            for (auto& c : data.cascading)
                c = false;
    }

    if (! dontNotify)
        commitChange (limitMode == BrownianLimitMode::Wrap ? "Brownian wrap" : "Brownian cascade");
}

void BrownianMidiModule::setFallProbability (double probability, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        // A non-finite probability is ignored, but the change is still reported.
        if (std::isfinite (probability))
            data.fallProbability = juce::jlimit (0.0, 1.0, probability);
    }

    if (! dontNotify)
        commitChangeDeferred ("Brownian probability");
}

//==============================================================================
void BrownianMidiModule::addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries)
{
    // The shared sequence parameters come first; indices 3..7 here must match those applyParameter
    // handles.
    addSequenceParameterNames (names, withModeEntries, false);
    names.add ({ 3, "Probability" });
    names.add ({ 4, "Step up" });
    names.add ({ 5, "Step down" });
    names.add ({ 6, "Range top" });
    names.add ({ 7, "Range bottom" });
}

bool BrownianMidiModule::applyParameter (int index, float value, int destinationCode)
{
    const auto limit = (float) BrownianData::rangeLimit (ProductTypes::forDestinationCode (destinationCode));
    // This rounds 0..1 onto 1..7: value 0 gives 1, 0.5 gives trunc(3.5) + 1 = 4, and 1 gives 7.
    auto step = [value] { return juce::jlimit (minStep, maxStep, (int) std::trunc (6.0f * value + 0.5f) + 1); };

    if (index == 3)
    {
        data.fallProbability = (double) value;
    }
    else if (index == 4)
    {
        data.upStep = step();
    }
    else if (index == 5)
    {
        data.downStep = step();
    }
    else if (index == 6)
    {
        // This rounds to the nearest degree: with limit 15, value 0.5 gives trunc(8.0) = 8. The
        // guard keeps the top at or above the bottom.
        const auto t = (int) std::trunc (limit * value + 0.5f);
        if (t >= data.rangeBottom)
            data.rangeTop = juce::jmax (t, 0);
    }
    else if (index == 7)
    {
        // Truncation towards zero: value 0 gives -14 (or -6), not -15.
        const auto b = (int) std::trunc (-limit * (1.0f - value) + 0.5f);
        // With limit 15, value 0.5 gives trunc(-7.0) = -7, and value 1 gives 0.
        if (b <= data.rangeTop)
            data.rangeBottom = juce::jmin (b, 0);
    }
    else
    {
        // Any other index goes to the shared sequence parameters.
        return setSequenceParameter (index, value, false);
    }

    return true;
}
