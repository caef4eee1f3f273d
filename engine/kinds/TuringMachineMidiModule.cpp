/*
 * Stores, loads and plays the Morph sequence. One table of byte offsets drives both the writing
 * and the reading of its fixed little-endian image. Free functions turn stage fractions into
 * pitches and give unlocked stages new random values. The module class connects these to loop
 * counting, clones, branch copies, and editor and host edits. Stage values stay fractions of the
 * range, so unlocked stages follow a range change while setRange rescales locked ones. Clones and
 * branch copies both morph the source first, then hand over positions before data.
 */
#include "TuringMachineMidiModule.h"

#include "LittleEndian.h"
#include "ProductType.h"

#include <cmath>
#include <limits>

namespace
{
    // Each stage record is 32 bytes from offset 0, so the sixteen stages fill bytes 0..511 and the
    // shared fields begin at 512.
    constexpr size_t stageStride = 32;
    constexpr size_t lengthOffset = 512;
    constexpr size_t voiceOffsetsOffset = 516;
    constexpr size_t voicePositionsOffset = 544;
    constexpr size_t rangeBottomOffset = 576;
    constexpr size_t rangeTopOffset = 580;
    constexpr size_t numberOfChangesOffset = 584;
    constexpr size_t changeFrequencyOffset = 588;
    constexpr size_t loopCounterOffset = 592;
    // 596..659 is a scratch list that carries no meaning; it is written as zero.

    const auto stageFields = [] (auto& s, auto&& at)
    {
        // Within a stage record the double value sits at 0, the two flags take single bytes at 8
        // and 9, and the two factors are doubles at 16 and 24; bytes 10..15 carry no field.
        at (0, s.value);
        at (8, s.on);
        at (9, s.locked);
        at (16, s.gateFactor);
        at (24, s.velocityFactor);
    };

    // writeImage and fromImage both use this table, with `at` either writing or reading each
    // field, so the layout is stated once for both directions.
    const auto sequenceFields = [] (auto& d, auto&& at)
    {
        eachRecord (d.stages, 0, stageStride, stageFields, at);
        // Length, voice offsets and voice positions fill the bytes between 512 and the range
        // fields at 576.
        StageVoices::voiceFields (d, lengthOffset, voiceOffsetsOffset, voicePositionsOffset, at);
        at (rangeBottomOffset, d.rangeBottom);
        at (rangeTopOffset, d.rangeTop);
        at (numberOfChangesOffset, d.numberOfChanges);
        at (changeFrequencyOffset, d.changeFrequency);
        at (loopCounterOffset, d.loopCounter);
    };
}

//==============================================================================
void MorphSequenceData::writeImage (LittleEndianWriter& w) const
{
    writeFields (w, *this, sequenceFields);
}

juce::MemoryBlock MorphSequenceData::toImage() const
{
    return imageOf (*this);
}

MorphSequenceData MorphSequenceData::fromImage (const juce::MemoryBlock& block)
{
    // Fields come back exactly as stored; setModuleData and restorePlayPositions clamp them before
    // use.
    return dataFromFields<MorphSequenceData> (block, sequenceFields);
}

double takeMorphValue (double current, double stored) noexcept
{
    // A value that is not a number would reach every note it plays.
    if (! std::isfinite (stored))
        return current;

    // For example, a NaN or infinite stored value leaves the stage as it was, and a huge stored
    // value is held to maxStageValue.
    return juce::jlimit (-MorphSequenceData::maxStageValue, MorphSequenceData::maxStageValue, stored);
}

double getMorphStagePitch (const MorphSequenceData& data, int stage)
{
    const auto value = StageVoices::isStage (stage) ? data.stages[stage].value : 0.0;
    // The width is taken in double, so top minus bottom cannot overflow int even for extreme range
    // values.
    const auto width = (double) data.rangeTop - (double) data.rangeBottom;
    // With the range -12..12 the width is 24. A value of 0.5 gives 0, and 0.3125 gives 7.5 - 12 =
    // -4.5, which rounds to -4.
    return roundHalfEven (value * width + (double) data.rangeBottom);
}

void applyMorphSequenceData (MorphSequenceData& data, const MorphSequenceData& source)
{
    for (int i = 0; i < MorphSequenceData::maxStages; ++i)
    {
        auto& s = data.stages[i];
        const auto& src = source.stages[i];
        s.on = src.on;
        s.locked = src.locked;

        // Locks and on flags are taken as given, but a non-finite stored value keeps the current
        // one.
        s.value = takeMorphValue (s.value, src.value);

        takeFiniteFactors (s, src);
    }

    data.takeLengthAndOffsets (source);
}

void morphUnlockedStages (MorphSequenceData& data, juce::Random& random)
{
    int unlocked[MorphSequenceData::maxStages];
    int n = 0;

    // A length read from an image may be out of range; clamping it keeps the scan inside the stage
    // array, and a length of 0 or less finds nothing.
    const auto length = juce::jlimit (0, (int) MorphSequenceData::maxStages, data.length);
    for (int i = 0; i < length; ++i)
        if (! data.stages[i].locked)
            unlocked[n++] = i;

    // Random numbers are drawn only when something will change.
    if (n == 0 || data.numberOfChanges <= 0)
        return;

    // Each pick leaves the list, so the changed stages are distinct.
    for (int changes = juce::jmin (data.numberOfChanges, n); changes > 0; --changes)
    {
        const auto j = random.nextInt (n);
        data.stages[unlocked[j]].value = random.nextDouble();
        // Swap-remove: with unlocked {0, 2, 3} and j = 0, stage 0 changes and the list becomes {3,
        // 2} for the next pick.
        std::swap (unlocked[j], unlocked[n - 1]);
        --n;
    }
}

//==============================================================================
TuringMachineMidiModule::TuringMachineMidiModule (ModuleContext* contextToUse, ChangeCallback callback)
    : StageSequenceModule (contextToUse, std::move (callback), "Morph")
{
    for (auto& stage : data.stages)
        stage.value = getRandom().nextDouble();

    // Runs only after the random values are in place.
    saveState();
}

void TuringMachineMidiModule::convertPitchUnits (bool toScaleDegrees)
{
    // Only the range needs converting, since stage values are fractions of it.
    data.rangeBottom = ::convertPitchUnits (data.rangeBottom, toScaleDegrees);
    data.rangeTop = ::convertPitchUnits (data.rangeTop, toScaleDegrees);
}

//==============================================================================
int TuringMachineMidiModule::getFirstStagePitch()
{
    const juce::ScopedLock sl (lock);
    // A large stage value times a wide range can leave the int range, so the pitch is clamped
    // rather than cast directly.
    return clampToInt ((int64_t) getMorphStagePitch (data, 0));
}

double TuringMachineMidiModule::stagePitch (int stage)
{
    // Unlike getFirstStagePitch, this takes no lock itself.
    return getMorphStagePitch (data, stage);
}

void TuringMachineMidiModule::loopsCompleted (uint64_t loops)
{
    if (loops == 0)
        return;

    // The counter may come from an image at any value; it never wraps.
    data.loopCounter = juce::jlimit (0, std::numeric_limits<int>::max() - 1, data.loopCounter) + 1;

    uint64_t morphs = 0;
    // The test is >= and not ==, so a counter already past a newly lowered frequency morphs on the
    // next loop. For example, with frequency 3 and counter 2, one loop makes the counter 3, gives
    // one morph and resets the counter to 0.
    if (data.loopCounter >= data.changeFrequency)
    {
        morphs = 1;
        data.loopCounter = 0;
    }

    // The other loops count from within the frequency.
    morphs += step_jumps::cycle (data.loopCounter, data.changeFrequency, loops - 1);

    // Each morph draws anew and overwrites what the ones before drew.
    if (data.numberOfChanges > 0)
        for (auto m = juce::jmin (morphs, step_jumps::maxReplayedRandomSteps); m > 0; --m)
            morphUnlockedStages (data, getRandom());
}

std::unique_ptr<MidiModule> TuringMachineMidiModule::clone()
{
    // The copy gets no change callback.
    auto copy = std::make_unique<TuringMachineMidiModule> (context, nullptr);

    {
        const juce::ScopedLock sl (lock);
        // The source morphs under its own lock, so the copy starts from the newly drawn values.
        morphUnlockedStages (data, getRandom());
    }

    // Positions come first and data second, the same order copyModuleDataTo uses; applying the
    // data afterwards lets a moved voice offset carry the restored position with it.
    copy->restorePlayPositions (getModuleData());
    copy->setModuleData (getModuleData());
    copy->restart();
    return copy;
}

void TuringMachineMidiModule::copyModuleDataTo (MidiModule& target)
{
    auto* other = dynamic_cast<TuringMachineMidiModule*> (&target);
    if (other == nullptr)
    {
        // A target of another kind falls back to the generic copy.
        MidiModule::copyModuleDataTo (target);
        return;
    }

    // As a fresh clone would be made: this sequence morphs first, then the
    // branch takes its positions and unlocked values, then its data. Copied
    // field by field, so a branch start on the audio thread builds no image.
    const juce::ScopedLock sl (lock);
    // This module's lock is always taken before the target's.
    const juce::ScopedLock otherLock (other->lock);
    morphUnlockedStages (data, getRandom());

    auto& d = other->data;
    // These steps mirror restorePlayPositions: positions, the values of stages unlocked in the
    // target, and the loop counter.
    for (int v = 0; v < MorphSequenceData::numVoices; ++v)
        d.voicePositions[v] = data.voicePositions[v];
    for (int i = 0; i < MorphSequenceData::maxStages; ++i)
        if (! d.stages[i].locked)
            d.stages[i].value = data.stages[i].value;
    d.loopCounter = data.loopCounter;

    // This step mirrors setModuleData: stages, length and offsets first, then the range and the
    // change settings, copied without setModuleData's clamping.
    applyMorphSequenceData (d, data);
    d.rangeBottom = data.rangeBottom;
    d.rangeTop = data.rangeTop;
    d.numberOfChanges = data.numberOfChanges;
    d.changeFrequency = data.changeFrequency;
}

int TuringMachineMidiModule::getChangesPerCycle()
{
    const juce::ScopedLock sl (lock);
    return data.numberOfChanges;
}

void TuringMachineMidiModule::setChangesPerCycle (int count)
{
    const juce::ScopedLock sl (lock);
    // Stored as given, with no clamping and no change report, unlike setNumberOfChanges.
    data.numberOfChanges = count;
}

//==============================================================================
void TuringMachineMidiModule::setModuleData (const juce::MemoryBlock& block)
{
    takeImage (block, [this] (const MorphSequenceData& source)
    {
        applyMorphSequenceData (data, source);

        // An inverted range in the image leaves the current range as it is, while the other fields
        // are still taken.
        if (source.rangeTop >= source.rangeBottom)
        {
            data.rangeBottom = clampPitchOffset (source.rangeBottom);
            data.rangeTop = clampPitchOffset (source.rangeTop);
        }

        // Positions and the loop counter are left to restorePlayPositions.
        data.numberOfChanges = juce::jlimit (0, MorphSequenceData::maxStages, source.numberOfChanges);
        data.changeFrequency = juce::jlimit (1, MorphSequenceData::maxChangeFrequency, source.changeFrequency);
    });
}

void TuringMachineMidiModule::restorePlayPositions (const juce::MemoryBlock& block)
{
    takeImage (block, [this] (const MorphSequenceData& source)
    {
        data.restorePositions (source);

        for (int i = 0; i < MorphSequenceData::maxStages; ++i)
            if (! data.stages[i].locked)
                data.stages[i].value = takeMorphValue (data.stages[i].value, source.stages[i].value);

        // Only the lower bound is enforced here; loopsCompleted holds the counter below INT_MAX.
        data.loopCounter = juce::jmax (0, source.loopCounter);
    });
}

//==============================================================================
void TuringMachineMidiModule::setStagePitch (int stage, int pitch, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        const auto width = (double) data.rangeTop - (double) data.rangeBottom;

        if (StageVoices::isStage (stage) && width != 0.0)
            data.stages[stage].value = ((double) pitch - (double) data.rangeBottom) / width;
    }

    if (! dontNotify)
        commitChangeDeferred ("Morph pitch #" + juce::String (stage + 1));
}

void TuringMachineMidiModule::setStageLocked (int stage, bool locked)
{
    setStageValue (data.stages, stage, &MorphStage::locked, locked);
    // The change is reported at once, not deferred.
    commitChange ("Morph stage #" + juce::String (stage + 1) + (locked ? " locked" : " unlocked"));
}

void TuringMachineMidiModule::setRange (int bottom, int top, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);

        if (bottom <= top)
        {
            const auto oldBottom = (double) data.rangeBottom;
            const auto oldWidth = (double) data.rangeTop - oldBottom;
            const auto width = (double) top - (double) bottom;
            data.rangeBottom = bottom;
            data.rangeTop = top;

            // A locked stage keeps its pitch as far as the new range allows.
            // Within a range of one pitch every value plays it, so the
            // values stay for when the range opens again.
            // The same range again only holds them in it: rescaling by one
            // would still move them by a rounding error each time.
            const bool same = width == oldWidth && (double) bottom == oldBottom;
            if (width != 0.0)
                for (auto& stage : data.stages)
                    if (stage.locked)
                        stage.value = juce::jlimit (0.0, 1.0, same ? stage.value
                                                                   : (oldWidth * stage.value + oldBottom - (double) bottom) / width);
        }
    }

    if (! dontNotify)
        commitChangeDeferred ("Morph range");
}

void TuringMachineMidiModule::setNumberOfChanges (int count, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        data.numberOfChanges = juce::jmax (0, count);
    }

    if (! dontNotify)
        commitChangeDeferred ("Morph changes per loop");
}

void TuringMachineMidiModule::setChangeFrequency (int loops, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        data.changeFrequency = juce::jmax (1, loops);
    }

    if (! dontNotify)
        commitChangeDeferred ("Morph change frequency");
}

//==============================================================================
void TuringMachineMidiModule::addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries)
{
    // Sequence length is listed first although its index is 24; indices 4..7 and 8..23 follow.
    addSequenceParameterNames (names, withModeEntries, true);
    names.add ({ 24, "Sequence length" });
    names.add ({ 4, "Range top" });
    names.add ({ 5, "Range bottom" });
    names.add ({ 6, "Number of changes" });
    names.add ({ 7, "Frequency of changes" });

    for (int stage = 0; stage < MorphSequenceData::maxStages; ++stage)
        names.add ({ stage + 8, "Step " + juce::String (stage + 1) + " pitch" });
}

void TuringMachineMidiModule::setStagePitchFromKnob (int stage, float value, int destinationCode)
{
    const auto range = ProductTypes::pitchRange (ProductTypes::forDestinationCode (destinationCode));
    // The range is passed without reporting a change.
    setStagePitch (stage, knobToStagePitch (value, range), true);
}

bool TuringMachineMidiModule::applyParameter (int index, float value, int destinationCode)
{
    // The knob range is scaled to the product's pitch range for this destination. trunc(x + 0.5)
    // rounds halves up for the non-negative values that occur here.
    const auto w = (float) ProductTypes::pitchRange (ProductTypes::forDestinationCode (destinationCode));

    // Suppose w = 24 and the knob is at 0.5. Index 4 sets the top to 12, and index 5 sets the
    // bottom to 12 - 24 = -12, so the bottom covers -w..0. An inverted result is rejected by
    // setRange. Index 6 writes length × value, so 0.5 of 16 gives 8. Index 7 maps 0..1 to
    // frequencies 1..8, so 0.5 gives 4 + 1 = 5. None of these paths reports a change.
    if (index == 4)
        setRange (data.rangeBottom, (int) std::trunc (w * value + 0.5f), true);
    else if (index == 5)
        setRange ((int) std::trunc (0.5f + w * value) - (int) w, data.rangeTop, true);
    else if (index == 6)
        data.numberOfChanges = (int) std::trunc ((float) data.length * value + 0.5f);
    else if (index == 7)
        data.changeFrequency = (int) std::trunc (7.0f * value + 0.5f) + 1;
    else if (index >= 8 && index <= 23)
    {
        // A stage set from the host keeps its pitch from now on.
        setStagePitchFromKnob (index - 8, value, destinationCode);
        // The lock goes through setStageValue without a report, unlike setStageLocked.
        setStageValue (data.stages, index - 8, &MorphStage::locked, true);
    }
    else if (index == 24)
        data.setLength (juce::jlimit (1, 16, (int) roundHalfEven ((double) (15.0f * value + 1.0f))));
    else
        return setSequenceParameter (index, value, true);

    // For index 24, 15 × 0.5 + 1 = 8.5 rounds half to even to 8. Every index handled above answers
    // true; the rest return what the sequence parameters answer.
    return true;
}
