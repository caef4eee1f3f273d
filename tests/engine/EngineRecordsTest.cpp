/*
 * Tests the engine's record helpers: pitch quantising against a list of pitch classes, the table
 * of tempo-synced lengths, the progression settings with their binary image and clamping read
 * rules, note info taken from MIDI messages, and the text and knob conversions. The tests are
 * table-driven where possible, and each failure prints the input that caused it. The binary tests
 * write settings to a block, change single bytes or cut the block short, then read it back. This
 * checks which fields fall back to defaults, which are clamped and which read as zero.
 */
#include "EngineRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // Pitch classes in list order. When two candidates are equally near, the one listed first
    // wins.
    const juce::Array<int> cMajor { 0, 2, 4, 5, 7, 9, 11 };

    // One quantising case: the input pitch, the allowed classes, and the whole-number pitch
    // expected back.
    struct QuantiseCase
    {
        double x;
        juce::Array<int> classes;
        int expected;
    };
}

TEST (QuantisePitch, Table)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Candidates come only from the octave that holds the input's floor. For example, -13.0 with
    // classes {11, 0} looks in -24..-13 and finds -13 exactly.
    const QuantiseCase cases[] = {
        { 61.0, cMajor, 60 },      // C and D equally near: the first listed wins
        { 61.4, cMajor, 62 },
        { -0.5, { 0 }, -12 },      // -0.5 lies in the octave -12..-1
        { 5.5, {}, 6 },            // no scale: ties to even
        { 4.5, {}, 4 },
        { -2.5, {}, -2 },
        { 11.8, { 0 }, 0 },        // never wraps into the next octave
        { 23.8, { 0 }, 12 },
        { -13.0, { 11, 0 }, -13 },
        { 64.0, { 9, 4 }, 64 },    // unsorted lists are fine
        { 3.0, { 5, 1 }, 5 },      // equal distance: list order decides
        { std::nan (""), cMajor, 0 },
        { inf, cMajor, 0 },
        { -inf, {}, 0 },
        { 1.0e300, { 0 }, 999996 }, // huge input returns promptly, clamped
    };

    // The input is printed with each failure, because several cases share the same expected value.
    for (const auto& c : cases)
        EXPECT_EQ (quantisePitch (c.x, c.classes), c.expected) << "x = " << c.x;
}

TEST (QuantisePitch, ToScaleUsesRootAndOctave)
{
    juce::Array<int> chromatic;
    for (int i = 0; i < 12; ++i)
        chromatic.add (i);

    // Octave 3 puts the root at 60 and octave 4 at 72. Octave -2 therefore puts C at 0, so -0.4
    // falls in -12..-1, where B (-1) is nearest.
    EXPECT_EQ (quantiseToScale (0, 0, chromatic, 3), 60);
    EXPECT_EQ (quantiseToScale (0, 0, chromatic, 4), 72);
    EXPECT_EQ (quantiseToScale (1.0, 2, cMajor, 3), 62);   // D# is as near D as E: D is listed first
    EXPECT_EQ (quantiseToScale (-0.4, 0, cMajor, -2), -1);  // stays in its own octave
}

TEST (SyncedLength, AllIndexesAt120Bpm48k)
{
    // At 120 BPM a beat is 0.5 s, so four beats at 48 kHz come to 96,000 samples.
    const double bar = 96000.0;
    const double expected[] = { bar / 64, bar / 32, bar / 24, bar / 16, bar * 3 / 32, bar / 12, bar / 8,
                                bar * 3 / 16, bar / 6, bar / 4, bar * 3 / 8, bar / 3, bar / 2, bar * 3 / 4,
                                bar, bar * 1.5, bar * 2, bar * 3, bar * 4, bar * 6, bar * 8, bar * 12, bar * 16 };

    // The expected table holds 23 lengths, from 1/64 bar up to 16 bars.
    for (int i = 0; i < numSyncedLengths; ++i)
        EXPECT_DOUBLE_EQ (getSyncedLengthInSamples (i, 120.0, 48000.0), expected[i]) << "index " << i;

    // Index 9 is a quarter bar, one beat: 24,000 samples.
    EXPECT_EQ (getSyncedLengthInSamples (9, 120.0, 48000.0), 24000.0);
    EXPECT_EQ (getSyncedLengthInSamples (23, 120.0, 48000.0), bar);
    // Indexes past the end or below zero fall back to one bar.
    EXPECT_EQ (getSyncedLengthInSamples (-1, 120.0, 48000.0), bar);
}

TEST (SyncedLength, NonIntegerLengthsKeepTheirFraction)
{
    // 1/24 bar at 97 BPM, 44.1 kHz: 4 * 60/97 * 44100 / 24 = 441000/97,
    // about 4546.3918 samples.
    EXPECT_NEAR (getSyncedLengthInSamples (2, 97.0, 44100.0), 4546.391752577, 1.0e-9);
}

TEST (ProgressionSettings, PeriodNeverBelowOneSample)
{
    ProgressionSettings p;
    p.synced = false;
    p.seconds = 0.0;
    // Zero seconds is clamped to 0.01 s, which is 480 samples at 48 kHz.
    EXPECT_DOUBLE_EQ (p.getPeriodInSamples (120.0, 48000.0), 0.01 * 48000.0);

    p.synced = true;
    p.syncedLengthIndex = 0;
    // A huge tempo or a sample rate of 1 would give less than one sample, so the period is held at
    // one.
    EXPECT_GE (p.getPeriodInSamples (1.0e12, 48000.0), 1.0);
    EXPECT_GE (p.getPeriodInSamples (120.0, 1.0), 1.0);
}

namespace
{
    // Builds a block byte by byte, keeping only the low byte of each value.
    juce::MemoryBlock bytes (std::initializer_list<int> values)
    {
        juce::MemoryBlock b;
        for (auto v : values)
        {
            const auto c = (uint8_t) v;
            b.append (&c, 1);
        }
        return b;
    }

    void expectDefaults (const ProgressionSettings& p)
    {
        EXPECT_EQ (p, ProgressionSettings());
    }
}

TEST (ProgressionSettings, GoldenImage)
{
    ProgressionSettings p;
    p.type = ProgressionType::NoteReceived;
    p.synced = false;
    p.syncedLengthIndex = 22;
    p.seconds = 1.5;   // 0x3FF8000000000000
    for (int i = 0; i < 7; ++i)
        p.channelFilter[i] = i + 10;
    p.reservedFlag1 = false;
    p.reservedFlag2 = true;

    const auto image = p.toMemoryBlock();
    // The layout is a 4-byte type, a 1-byte flag, a 4-byte index, an 8-byte double, seven 4-byte
    // filters and two flag bytes: 47 bytes, little-endian.
    ASSERT_EQ ((int) image.getSize(), ProgressionSettings::binarySize);

    const auto expected = bytes ({ 3, 0, 0, 0,                  // type
                                   0,                           // synced
                                   22, 0, 0, 0,                 // index
                                   0, 0, 0, 0, 0, 0, 0xF8, 0x3F, // seconds
                                   10, 0, 0, 0, 11, 0, 0, 0, 12, 0, 0, 0, 13, 0, 0, 0,
                                   14, 0, 0, 0, 15, 0, 0, 0, 16, 0, 0, 0,
                                   0, 1 });
    EXPECT_EQ (image, expected);
    EXPECT_EQ (ProgressionSettings::fromMemoryBlock (image), p);
}

TEST (ProgressionSettings, ReadRules)
{
    // Starts from valid settings that differ from the defaults, so a reset to defaults is visible.
    auto imageOf = [] (auto mutate)
    {
        ProgressionSettings p;
        p.type = ProgressionType::NoteReceived;
        p.synced = false;
        p.syncedLengthIndex = 3;
        p.seconds = 2.0;
        mutate (p);
        return p.toMemoryBlock();
    };

    // A bad type or index: exactly the defaults, whatever follows.
    {
        auto image = imageOf ([] (auto&) {});
        // Byte 0 is the low byte of the type, and 7 is not a valid type.
        static_cast<uint8_t*> (image.getData())[0] = 7;
        expectDefaults (ProgressionSettings::fromMemoryBlock (image));
    }
    {
        auto image = imageOf ([] (auto&) {});
        // Byte 5 is the low byte of the index, after the type and the synced flag. 23 is one past
        // the last index, 22.
        static_cast<uint8_t*> (image.getData())[5] = 23;
        expectDefaults (ProgressionSettings::fromMemoryBlock (image));
    }

    struct SecondsCase { double stored, read; };
    // Seconds are held to 0.01..60. Infinity reads as 60 and NaN as 0.5.
    for (auto c : { SecondsCase { -3.0, 0.01 }, SecondsCase { 75.0, 60.0 }, SecondsCase { 0.0, 0.01 },
                    SecondsCase { 30.0, 30.0 }, SecondsCase { std::numeric_limits<double>::infinity(), 60.0 },
                    SecondsCase { std::nan (""), 0.5 } })
    {
        const auto p = ProgressionSettings::fromMemoryBlock (imageOf ([&] (auto& q) { q.seconds = c.stored; }));
        EXPECT_EQ (p.seconds, c.read) << "stored " << c.stored;
    }

    // Filters outside 0..16 read as 0.
    const auto filters = ProgressionSettings::fromMemoryBlock (imageOf ([] (auto& q)
    {
        q.channelFilter[0] = 17;
        q.channelFilter[1] = -1;
        q.channelFilter[2] = 16;
    }));
    EXPECT_EQ (filters.channelFilter[0], 0);
    EXPECT_EQ (filters.channelFilter[1], 0);
    EXPECT_EQ (filters.channelFilter[2], 16);
}

TEST (ProgressionSettings, ShortBlocksReadAsZeroBytes)
{
    const auto empty = ProgressionSettings::fromMemoryBlock ({});
    EXPECT_EQ (empty.type, ProgressionType::Never);
    EXPECT_FALSE (empty.synced);
    EXPECT_EQ (empty.syncedLengthIndex, 0);
    EXPECT_EQ (empty.seconds, 0.01);   // zero seconds is clamped
    for (auto f : empty.channelFilter)
        EXPECT_EQ (f, 0);
    EXPECT_FALSE (empty.reservedFlag1);
    EXPECT_FALSE (empty.reservedFlag2);

    // Cut inside the filters: present filters kept, the rest zero.
    ProgressionSettings p;
    p.channelFilter[0] = 5;
    p.channelFilter[1] = 6;
    auto image = p.toMemoryBlock();
    // 17 bytes come before the filters, so 21 bytes hold only filter 0.
    image.setSize (21);
    const auto cut = ProgressionSettings::fromMemoryBlock (image);
    EXPECT_EQ (cut.channelFilter[0], 5);
    EXPECT_EQ (cut.channelFilter[1], 0);
    EXPECT_FALSE (cut.reservedFlag1);
}

TEST (NoteInfo, FromMessages)
{
    const auto on = makeNoteInfo (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 100));
    EXPECT_EQ (on.note, 64);
    EXPECT_EQ (on.channel, 3);
    EXPECT_EQ (on.velocity, 100);

    // Aftertouch gives its note, but its pressure is not taken as a velocity.
    const auto at = makeNoteInfo (juce::MidiMessage::aftertouchChange (2, 60, 77));
    EXPECT_EQ (at.note, 60);
    EXPECT_EQ (at.velocity, 0);

    // A message with no channel gives channel 0 and note 0.
    const auto clock = makeNoteInfo (juce::MidiMessage::midiClock());
    EXPECT_EQ (clock.channel, 0);
    EXPECT_EQ (clock.note, 0);
}

TEST (GeneratedNote, IdsStayInRange)
{
    // The ids are random, so many samples are taken to test their range of 0 up to, but not
    // including, 100,000.
    for (int i = 0; i < 1000; ++i)
    {
        const GeneratedNote n (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
        EXPECT_GE (n.randomId, 0);
        EXPECT_LT (n.randomId, 100000);
        EXPECT_EQ (n.gateFactor, 1.0);
        EXPECT_EQ (n.output.note, 60);
    }
}

TEST (TextReaders, AtolLikeAndSaturating)
{
    struct Case { const char* text; int64_t value; };
    // Reads like atol: leading spaces and one sign are skipped, and digits stop at the first other
    // character. "- 5" gives 0 because the sign is not followed by a digit. Values beyond the
    // int64 range are held at its limits.
    const Case cases[] = {
        { "1", 1 }, { "0", 0 }, { "-2", -2 }, { "", 0 }, { "abc", 0 }, { "3.9", 3 },
        { "  42xyz", 42 }, { "+7", 7 }, { "- 5", 0 },
        { "99999999999999999999", std::numeric_limits<int64_t>::max() },
        { "-99999999999999999999", std::numeric_limits<int64_t>::min() },
        { "-9223372036854775808", std::numeric_limits<int64_t>::min() },
        { "9223372036854775807", std::numeric_limits<int64_t>::max() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (int64FromText (c.text), c.value) << c.text;

    // 4,294,967,297 is 2^32 + 1. Cutting it to 32 bits would give 1, but it saturates to the int
    // maximum instead.
    EXPECT_EQ (intFromText ("4294967297"), std::numeric_limits<int>::max());
    EXPECT_EQ (intFromText ("-4294967297"), std::numeric_limits<int>::min());

    // True only when the parsed integer is positive: "3.9" reads as 3, while "-2" and "yes" are
    // false.
    EXPECT_TRUE (boolFromText ("1"));
    EXPECT_TRUE (boolFromText ("3.9"));
    EXPECT_FALSE (boolFromText ("0"));
    EXPECT_FALSE (boolFromText ("-2"));
    EXPECT_FALSE (boolFromText ("yes"));
    EXPECT_FALSE (boolFromText (""));
}

TEST (KnobMappings, SinglePrecisionIndexAndSeconds)
{
    // The knob spans indexes 0..21 by computing value × 21 + 0.5 and truncating.
    EXPECT_EQ (syncedIndexFromKnob (1.0f), 21);
    EXPECT_EQ (syncedIndexFromKnob (0.0f), 0);
    EXPECT_EQ (syncedIndexFromKnob (0.5f), 11);   // 10.5 + 0.5 truncates to 11
    // 11.5f / 21 is 0.54761904478; times 21 that is 11.4999999, which single
    // precision rounds to 11.5, so the index is 12 (in double it would be 11).
    EXPECT_EQ (syncedIndexFromKnob (11.5f / 21.0f), 12);
    // NaN and 0 both give the lowest value, 0.01 s, and 1 gives 60 s.
    EXPECT_DOUBLE_EQ (secondsFromKnob (1.0f), 60.0);
    EXPECT_DOUBLE_EQ (secondsFromKnob (0.0f), 0.01);
    EXPECT_DOUBLE_EQ (secondsFromKnob (std::nanf ("")), 0.01);
}
