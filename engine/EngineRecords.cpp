/*
 * Helpers for the engine's records: the fixed binary image of ProgressionSettings and its
 * forgiving reader, note info from raw MIDI bytes, per-thread note ids, pitch quantising and
 * semitone/degree conversion, synced note lengths, knob mappings and atol-style text parsing.
 * Reading bytes or text never fails: out-of-range input falls back to defaults or is clamped. The
 * only state held is the thread-local id counter and the rounding mode roundHalfEven sets for one
 * call.
 */
#include "EngineRecords.h"

#include "LittleEndian.h"

#include <atomic>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

bool isValidModuleMode (int value) noexcept
{
    // Only the declared enumerators count; 0 is not a mode.
    return value >= 1 && value <= 3;
}

bool isValidGateLengthType (int value) noexcept
{
    return value >= 1 && value <= 5;
}

//==============================================================================
namespace
{
    // Where each field of the image starts.
    constexpr size_t typeOffset = 0;
    // Layout: type takes four bytes at 0, synced one at 4, the index four at 5 and seconds eight
    // at 9. The seven four-byte channel filters run from 17 to 44, and the two flags sit at 45 and
    // 46, 47 bytes in all.
    constexpr size_t syncedOffset = 4;
    constexpr size_t indexOffset = 5;
    constexpr size_t secondsOffset = 9;
    constexpr size_t channelFilterOffset = 17;
    constexpr size_t reservedFlag1Offset = channelFilterOffset + 4 * ProgressionSettings::numChannelFilters;
    constexpr size_t reservedFlag2Offset = reservedFlag1Offset + 1;
    // Any change to the fields that alters the image's length fails the build.
    static_assert (reservedFlag2Offset + 1 == ProgressionSettings::binarySize);
}

ProgressionSettings::Image ProgressionSettings::toImage() const noexcept
{
    Image image;
    LittleEndianWriter w (image.data(), image.size());
    w.writeInt32 (typeOffset, (int32_t) type);
    w.writeBool (syncedOffset, synced);
    w.writeInt32 (indexOffset, syncedLengthIndex);
    w.writeFloat64 (secondsOffset, seconds);
    for (size_t i = 0; i < (size_t) numChannelFilters; ++i)
        w.writeInt32 (channelFilterOffset + 4 * i, channelFilter[i]);
    w.writeBool (reservedFlag1Offset, reservedFlag1);
    w.writeBool (reservedFlag2Offset, reservedFlag2);
    return image;
}

juce::MemoryBlock ProgressionSettings::toMemoryBlock() const
{
    const auto image = toImage();
    return { image.data(), image.size() };
}

ProgressionSettings ProgressionSettings::fromMemoryBlock (const juce::MemoryBlock& block)
{
    return fromBytes (block.getData(), block.getSize());
}

ProgressionSettings ProgressionSettings::fromBytes (const void* data, size_t size)
{
    // A null pointer is read as zero bytes, like an empty buffer.
    const LittleEndianReader r (data, data != nullptr ? size : 0);
    ProgressionSettings p;

    const auto type = r.readInt32 (typeOffset);
    // A bad type or index abandons the whole read and returns the defaults (TimePeriod, index 9,
    // 0.5 s), not a partial record.
    if (type < 0 || type > 3)
        return {};
    p.type = (ProgressionType) type;

    p.synced = r.readBool (syncedOffset);

    const auto index = r.readInt32 (indexOffset);
    if (index < 0 || index >= numSyncedLengths)
        return {};
    p.syncedLengthIndex = index;

    // A period of zero seconds would stall stepping: clamp to the knob's range.
    const auto seconds = r.readFloat64 (secondsOffset);
    // NaN takes the default 0.5 s; infinities and zero clamp to the range ends, e.g. +inf gives 60
    // and 0 gives 0.01.
    p.seconds = std::isnan (seconds) ? ProgressionSettings().seconds
                                     : juce::jlimit (minProgressionSeconds, maxProgressionSeconds, seconds);

    for (size_t i = 0; i < (size_t) numChannelFilters; ++i)
    {
        const auto v = r.readInt32 (channelFilterOffset + 4 * i);
        // Values outside 0..16 become 0.
        p.channelFilter[i] = (v >= 0 && v <= 16) ? v : 0;
    }

    p.reservedFlag1 = r.readBool (reservedFlag1Offset);
    p.reservedFlag2 = r.readBool (reservedFlag2Offset);
    return p;
}

double ProgressionSettings::getPeriodInSamples (double tempo, double sampleRate) const noexcept
{
    // Seconds are clamped again here because the fields are public and may hold anything.
    const auto period = synced ? getSyncedLengthInSamples (syncedLengthIndex, tempo, sampleRate)
                               : juce::jlimit (minProgressionSeconds, maxProgressionSeconds, seconds) * sampleRate;
    // Tempo 0 makes the bar infinite, which gives INT32_MAX samples; tempo 0 at sample rate 0
    // gives inf*0 = NaN, which gives 1 sample.
    if (! std::isfinite (period))
        return std::isnan (period) ? 1.0 : (double) std::numeric_limits<int32_t>::max();
    // E.g. 0.01 s at 44100 Hz is 441 samples; a negative tempo's negative period becomes 1.
    return juce::jmax (1.0, period);
}

//==============================================================================
NoteInfo makeNoteInfo (const juce::MidiMessage& message) noexcept
{
    return makeNoteInfo (message.getRawData(), message.getRawDataSize());
}

NoteInfo makeNoteInfo (const juce::uint8* data, int size) noexcept
{
    NoteInfo info;

    if (data == nullptr || size <= 0)
        return info;

    const int status = data[0];
    info.note = size > 1 ? data[1] : 0;
    // Status bytes from 0xF0 up have no channel and give 0; below that, the low nibble 0..15 maps
    // to channels 1..16.
    info.channel = status < 0xF0 ? (status & 0x0F) + 1 : 0;
    // Velocity is read only for note-off (0x8n) and note-on (0x9n). The note is the second byte
    // whatever the message, e.g. a controller number.
    info.velocity = (status >= 0x80 && status <= 0x9F && size > 2) ? data[2] : 0;
    return info;
}

int nextGeneratedNoteId() noexcept
{
    // splitmix64 over a counter of each thread's own: safe from any thread
    // without a shared write per note.
    thread_local uint64_t state = 0x9E3779B97F4A7C15ull;
    // The pre-advance state is hashed, so the first call hashes the starting constant itself.
    uint64_t z = state;
    state += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Ids range over 0..99999, so two notes can share one.
    return (int) (z % 100000u);
}

GeneratedNote::GeneratedNote() noexcept
    : randomId (nextGeneratedNoteId())
{
}

GeneratedNote::GeneratedNote (const juce::MidiMessage& message) noexcept
    : GeneratedNote (message.getRawData(), message.getRawDataSize())
{
}

// Members initialise in declaration order, so input is filled before output copies it.
GeneratedNote::GeneratedNote (const juce::uint8* data, int size) noexcept
    : input (makeNoteInfo (data, size)),
      output (input),
      randomId (nextGeneratedNoteId())
{
}

//==============================================================================
int quantisePitch (double x, const juce::Array<int>& pitchClasses) noexcept
{
    if (! std::isfinite (x))
        return 0;

    // Far beyond any MIDI note; keeps the integer result in range.
    constexpr double limit = 1.0e6;
    x = juce::jlimit (-limit, limit, x);

    // With no classes, x rounds to the nearest semitone with halves to even: 60.5 gives 60 and
    // 61.5 gives 62.
    if (pitchClasses.isEmpty())
        return (int) roundHalfEven (x);

    auto k = std::floor (x / 12.0);
    auto inOctave = x - 12.0 * k;

    // These corrections cover rounding at the octave edge: x = -1e-17 gives k = -1 and inOctave =
    // 12.0 exactly, which becomes 0 in octave 0.
    if (inOctave >= 12.0) { inOctave -= 12.0; k += 1.0; }
    if (inOctave < 0.0)   { inOctave += 12.0; k -= 1.0; }

    int answer = 0;
    double best = 1000000.0;

    // Classes {0,4,7} and x = 62.4: k = 5 and inOctave = 2.4, whose distances are 2.4, 1.6 and
    // 4.6, giving 4 + 60 = 64. With classes {0,7} and x = 71.8 the result is 67, though 72 is
    // nearer, because the next octave's 0 is never tried.
    for (auto c : pitchClasses)
    {
        const auto d = std::abs (inOctave - (double) c);
        if (d < best)
        {
            best = d;
            answer = c;
        }
    }

    return answer + 12 * (int) k;
}

int quantiseToScale (double offset, int rootNote, const juce::Array<int>& pitchClasses, int octave) noexcept
{
    // Root 0 at octave 3 gives base 60. The classes are matched against the absolute pitch, not
    // against the root.
    const int base = rootNote + 12 * (octave + 2);
    return quantisePitch ((double) base + offset, pitchClasses);
}

int clampToInt (int64_t value) noexcept
{
    // E.g. 3000000000 gives 2147483647.
    return (int) juce::jlimit ((int64_t) std::numeric_limits<int>::min(),
                               (int64_t) std::numeric_limits<int>::max(), value);
}

namespace
{
    // Floor division and modulo into 0..divisor-1.
    int64_t floorDiv (int64_t a, int64_t b) noexcept { return a / b - ((a % b != 0 && a < 0) ? 1 : 0); }
    // C++ division truncates toward zero, so -1/12 is 0. floorDiv(-1,12) is -1 and floorMod(-1,12)
    // is 11. These assume a positive divisor.
    int64_t floorMod (int64_t a, int64_t b) noexcept { return a - floorDiv (a, b) * b; }
}

int semitonesToScaleDegrees (int semitones) noexcept
{
    static constexpr int degreeOf[12] = { 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6 };
    // -1 semitone gives -7 + degreeOf[11] = -1 degree. 6 gives degree 3, and degree 3 maps back to
    // 5, so in-between semitones do not come back unchanged.
    return clampToInt (floorDiv (semitones, 12) * 7 + degreeOf[floorMod (semitones, 12)]);
}

int scaleDegreesToSemitones (int degrees) noexcept
{
    static constexpr int semitoneOf[7] = { 0, 2, 4, 5, 7, 9, 11 };
    // -1 degree gives -12 + 11 = -1 semitone; 8 degrees give 12 + 2 = 14.
    return clampToInt (floorDiv (degrees, 7) * 12 + semitoneOf[floorMod (degrees, 7)]);
}

int convertPitchUnits (int pitch, bool toScaleDegrees) noexcept
{
    return toScaleDegrees ? semitonesToScaleDegrees (pitch) : scaleDegreesToSemitones (pitch);
}

double getSyncedLengthInSamples (int index, double tempo, double sampleRate) noexcept
{
    // At 120 bpm and 44100 Hz a bar is 2 s, or 88200 samples, so index 9 (a quarter bar) is 22050.
    // The indexes rise from 1/64 of a bar to 16 bars, with 3/32, 3/16, 3/8, 3/4 and the divisions
    // by 24, 12, 6 and 3 in between.
    const double bar = ((60.0 / tempo) * 4.0) * sampleRate;

    switch (index)
    {
        case 0:  return bar * 0.015625;
        case 1:  return bar * 0.03125;
        case 2:  return bar / 24.0;
        case 3:  return bar * 0.0625;
        case 4:  return (bar * 3.0) * 0.03125;
        case 5:  return bar / 12.0;
        case 6:  return bar * 0.125;
        case 7:  return (bar * 3.0) * 0.0625;
        case 8:  return bar / 6.0;
        case 9:  return bar * 0.25;
        case 10: return (bar * 3.0) * 0.125;
        case 11: return bar / 3.0;
        case 12: return bar * 0.5;
        case 13: return (bar * 3.0) * 0.25;
        case 14: return bar;
        case 15: return bar * 1.5;
        case 16: return bar + bar;
        case 17: return bar * 3.0;
        case 18: return bar * 4.0;
        case 19: return bar * 6.0;
        case 20: return bar * 8.0;
        case 21: return bar * 12.0;
        case 22: return bar * 16.0;
        default: return bar;
    }
}

int syncedIndexFromKnob (float value) noexcept
{
    if (! std::isfinite (value))
        return 0;
    const float v = juce::jlimit (0.0f, 1.0f, value);
    // Adding 0.5 before truncating rounds to the nearest index, halves up: 0.5 gives 10.5 + 0.5 =
    // 11. Index 22 cannot be reached from the knob.
    return (int) std::trunc (v * 21.0f + 0.5f);
}

double secondsFromKnob (float value) noexcept
{
    if (! std::isfinite (value))
        return minProgressionSeconds;
    const double v = (double) juce::jlimit (0.0f, 1.0f, value);
    // 0 gives 0.01 and 1 gives 60; a NaN knob gives the minimum.
    return v * 59.99 + 0.01;
}

//==============================================================================
int64_t int64FromText (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;

    bool negative = false;
    // Only one sign is taken, so "- 5", "+-5" and "abc" all give 0, while "12abc" gives 12.
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    constexpr auto maxValue = std::numeric_limits<int64_t>::max();
    constexpr auto minValue = std::numeric_limits<int64_t>::min();
    uint64_t magnitude = 0;
    bool saturated = false;

    while (*p >= '0' && *p <= '9')
    {
        const auto digit = (uint64_t) (*p - '0');
        if (! saturated)
        {
            // Accumulates only while magnitude*10+digit stays at or below 2^63. One past the
            // positive maximum is still allowed, so "-9223372036854775808" parses exactly. Once
            // saturated, further digits are consumed but ignored.
            if (magnitude > ((uint64_t) maxValue + 1 - digit) / 10)
                saturated = true;
            else
                magnitude = magnitude * 10 + digit;
        }
        ++p;
    }

    if (saturated)
        return negative ? minValue : maxValue;
    if (negative)
        return magnitude >= (uint64_t) maxValue + 1 ? minValue : -(int64_t) magnitude;
    return magnitude > (uint64_t) maxValue ? maxValue : (int64_t) magnitude;
}

int intFromText (const juce::String& text) noexcept
{
    // E.g. "3000000000" gives INT_MAX.
    return (int) juce::jlimit<int64_t> (std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max(),
                                        int64FromText (text));
}

bool boolFromText (const juce::String& text) noexcept
{
    // Only positive numbers are true: "1" and "7" give true, while "0", "-1" and "yes" give false.
    return int64FromText (text) > 0;
}

double roundHalfEven (double value) noexcept
{
    // nearbyint follows the current rounding mode, which is to-nearest-even
    // unless someone changed it; make that explicit for this call.
    const auto previous = std::fegetround();
    // FE_TONEAREST rounds ties to even, e.g. 2.5 gives 2 and 3.5 gives 4.
    if (previous == FE_TONEAREST)
        return std::nearbyint (value);

    // Any other mode is switched for this one call and restored afterwards.
    std::fesetround (FE_TONEAREST);
    const auto result = std::nearbyint (value);
    std::fesetround (previous);
    return result;
}
