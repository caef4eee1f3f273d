/*
 * Keeps a Step or Morph sequence's length, voice offsets and positions consistent: every change
 * either clamps the values into 0..length-1 or resets them. It also maps stage knob values to
 * pitches and parameter indices to stage pitch-or-second pairs.
 */
#include "StageSequence.h"

//==============================================================================
void StageVoices::setLength (int newLength) noexcept
{
    // An out-of-range length leaves everything unchanged.
    if (newLength < 1 || newLength > maxStages)
        return;

    length = newLength;

    for (int v = 0; v < numVoices; ++v)
    {
        // For example, shortening the length from 16 to 8 moves an offset of 12 to 7.
        if (voiceOffsets[v] >= length)
            voiceOffsets[v] = length - 1;
        if (voicePositions[v] >= length)
            voicePositions[v] = length - 1;
    }
}

void StageVoices::setVoiceOffset (int voice, int offset) noexcept
{
    if (! isVoice (voice) || offset < 0 || offset >= length)
        return;

    // 64-bit, so that no stored value can overflow on the way.
    const auto moved = (int64_t) offset + voicePositions[voice] - voiceOffsets[voice];
    voiceOffsets[voice] = offset;
    // The position keeps its distance from the start. With length 8, moving the offset from 2 to 5
    // takes position 3 to 6, but takes position 6 to 9, which is beyond the sequence, so it goes
    // to 0.
    voicePositions[voice] = (moved >= 0 && moved < length) ? (int) moved : 0;
}

void StageVoices::takeLengthAndOffsets (const StageVoices& source) noexcept
{
    // The length is set first, so that the offsets are checked against the new length.
    setLength (source.length);

    for (int v = 0; v < numVoices; ++v)
        setVoiceOffset (v, source.voiceOffsets[v]);

    // A position restored against another length may still lie beyond this one.
    for (auto& position : voicePositions)
        if (position < 0 || position >= length)
            position = 0;
}

void StageVoices::restorePositions (const StageVoices& source) noexcept
{
    // Judged by our length: a state load has applied the saved one already,
    // and a client's reply must not leave a voice beyond our sequence.
    for (int v = 0; v < numVoices; ++v)
    {
        const auto position = source.voicePositions[v];
        if (position >= 0 && position < length)
            voicePositions[v] = position;
    }
}

bool StageVoices::advance (int voice) noexcept
{
    if (! isVoice (voice))
        return false;

    auto& position = voicePositions[voice];
    // A negative position also goes back to 0 and counts as a wrap.
    const bool wrapped = position + 1 >= length || position < 0;
    position = wrapped ? 0 : position + 1;
    return wrapped;
}

void StageVoices::resetPositions() noexcept
{
    for (int v = 0; v < numVoices; ++v)
        voicePositions[v] = voiceOffsets[v];
}

//==============================================================================
int knobToStagePitch (float value, int range) noexcept
{
    // With range 12, value 0.5 gives trunc (12.5) - 12 = 0, and value 0.74 gives trunc (18.26) -
    // 12 = 6.
    return (int) std::trunc ((float) (2 * range) * value + 0.5f) - range;
}

//==============================================================================
std::optional<StagePairParameters::Target> StagePairParameters::find (int index, int numStages) noexcept
{
    if (index < 3 || index > 2 * numStages + 2)
        return std::nullopt;

    // With eight stages, indices 3..18: index 3 is stage 0's pitch, 4 is stage 0's second value,
    // and 5 is stage 1's pitch.
    if (index % 2 == 1)
        return Target { (index - 3) / 2, false };

    return Target { (index - 4) / 2, true };
}

void StagePairParameters::addNames (juce::Array<ModuleParameter>& names, int numStages, const juce::String& secondName)
{
    for (int n = 1; n <= numStages; ++n)
    {
        names.add ({ 2 * n + 1, "Step " + juce::String (n) + " pitch" });
        names.add ({ 2 * n + 2, "Step " + juce::String (n) + " " + secondName });
    }
}
