#include "ChordMidiModule.h"
#include "LimiterMidiModule.h"
#include "PassingNoteFixture.h"
#include "PitchSequencerManager.h"
#include "TestModuleKind.h"

#include <gtest/gtest.h>

namespace
{
    // D major, listed from its root: the order decides ties.
    const juce::Array<int> dMajor { 2, 4, 6, 7, 9, 11, 1 };

    juce::MemoryBlock bytes (std::initializer_list<int> values)
    {
        juce::MemoryBlock block (values.size(), true);
        size_t i = 0;
        for (auto v : values)
            static_cast<juce::uint8*> (block.getData())[i++] = (juce::uint8) v;
        return block;
    }
}

//==============================================================================
TEST (ChordKind, HarmonyPitchesSnapToTheScale)
{
    ModuleContext context;
    context.quantizedPitches = dMajor;
    ChordMidiModule chord (&context, nullptr);

    struct Case { int note, interval, expected; };
    const Case cases[] = {
        { 62, 2, 66 },     // D, a third up: 65.5 -> F#
        { 62, 4, 69 },     // a fifth: A
        { 62, -2, 59 },    // a third down: 62 - 12 + 8.5 = 58.5 -> B
        { 61, 1, 62 },     // 62.5 -> D
        { 63, 2, 66 },     // 66.5: F# and G equally near, F# listed first
        { 70, 2, 74 },     // 73.5: C# and D equally near, D listed first
        { 64, 7, 76 },     // an octave
        { 64, -7, 52 },
        { 62, 14, 86 },
        { 62, -14, 38 },
        { 125, 2, -1 },    // 129 lies above MIDI's range: no note, not a wrapped one
        { 120, 14, -1 },
        { 2, -14, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (chord.getHarmonyPitch (c.note, c.interval), c.expected) << c.note << " " << c.interval;
}

TEST (ChordKind, ChordsFollowTheirNotesAcrossBlocks)
{
    ModuleContext context;
    context.quantizedPitches = dMajor;
    ChordMidiModule chord (&context, nullptr);

    const auto out = runBlocks (chord, { noteOn (100, 3, 62, 90), aftertouch (130, 3, 62, 40),
                                         noteOff (300, 3, 62, 17), noteOff (400, 3, 50),
                                         noteOn (450, 3, 125), noteOff (460, 3, 125) }, 512, 64);

    const std::vector<TimedEvent> expected {
        noteOn (100, 3, 62, 90), noteOn (100, 3, 66, 90), noteOn (100, 3, 69, 90),
        aftertouch (130, 3, 62, 40), aftertouch (130, 3, 66, 40), aftertouch (130, 3, 69, 40),
        noteOff (300, 3, 62, 17), noteOff (300, 3, 66, 17), noteOff (300, 3, 69, 17),
        noteOff (400, 3, 50),   // started no chord: passes alone
        noteOn (450, 3, 125), noteOff (460, 3, 125),   // harmonies above 127 are left out
    };
    EXPECT_EQ (out, expected);
    EXPECT_TRUE (chord.chordPlayed.load());
    EXPECT_EQ (chord.getNumHeldChords(), 0);
}

TEST (ChordKind, EqualNotesEndTheirOwnChords)
{
    ModuleContext context;
    context.quantizedPitches = dMajor;
    ChordMidiModule chord (&context, nullptr);

    // Two chords on note 62 of channel 1, the second with other harmonies,
    // and one on channel 2: note-offs end them first to last, per channel.
    runBlocks (chord, { noteOn (10, 1, 62) }, 0, 64, 64);
    chord.setHarmonyInterval (0, -2, true);
    chord.setHarmonyOn (1, false, true);
    chord.setHarmonyOn (2, true, true);
    chord.setHarmonyInterval (2, -2, true);   // the same note as harmony 1: sent once
    const auto out = runBlocks (chord, { noteOn (70, 1, 62), noteOn (80, 2, 62), noteOff (90, 2, 62),
                                         noteOff (100, 1, 62), noteOff (110, 1, 62) }, 64, 192, 64);

    const std::vector<TimedEvent> expected {
        noteOn (70, 1, 62), noteOn (70, 1, 59),
        noteOn (80, 2, 62), noteOn (80, 2, 59),
        noteOff (90, 2, 62), noteOff (90, 2, 59),
        noteOff (100, 1, 62), noteOff (100, 1, 66), noteOff (100, 1, 69),   // the first chord, as it was played
        noteOff (110, 1, 62), noteOff (110, 1, 59),
    };
    EXPECT_EQ (out, expected);
}

TEST (ChordKind, AFullTableLeavesNoHarmonyUnended)
{
    ModuleContext context;
    context.quantizedPitches = dMajor;
    ChordMidiModule chord (&context, nullptr);

    std::vector<TimedEvent> input;
    for (int i = 0; i < 26; ++i)
        input.push_back (noteOn (i, 1, 30 + i));
    for (int i = 0; i < 26; ++i)
        input.push_back (noteOff (100 + i, 1, 30 + i));

    const auto out = notesOnly (runBlocks (chord, input, 256, 256));

    int sounding[128] {};
    for (const auto& e : out)
        sounding[e.data1] += (e.status & 0xF0) == 0x90 ? 1 : -1;
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (sounding[n], 0) << n;

    // The 26th note passes without its harmonies, its note-off too.
    const auto at25 = std::count_if (out.begin(), out.end(), [] (auto& e) { return e.time == 25; });
    EXPECT_EQ (at25, 1);
}

TEST (ChordKind, OnlyTheSpanIsTouched)
{
    ModuleContext context;
    ChordMidiModule chord (&context, nullptr);
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    buffer.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 200);   // next span

    chord.processBlock (buffer, 100, 0, 0, false);
    EXPECT_EQ (buffer.getNumEvents(), 4);   // 60 with 63 and 67 (chromatic: ties go down), and 48 untouched
    EXPECT_EQ (chord.getNumHeldChords(), 1);
}

TEST (ChordKind, ImageParametersAndReports)
{
    ModuleContext context;
    ReportLog log;
    ChordMidiModule chord (&context, log.callback());

    EXPECT_EQ (chord.getModuleData(), bytes ({ 2, 0, 0, 0, 1,  4, 0, 0, 0, 1,  0, 0, 0, 0, 0,
                                               0, 0, 0, 0, 0,  0, 0, 0, 0, 0 }));

    chord.setHarmonyInterval (4, -3, false);
    EXPECT_EQ (chord.getPendingChangeName(), "Chord harmony #5");
    chord.setHarmonyOn (4, true, false);
    ASSERT_EQ (log.reports.size(), 1u);
    EXPECT_EQ (log.reports[0].name, "Chord harmony #5");
    EXPECT_EQ (chord.getModuleData(), bytes ({ 2, 0, 0, 0, 1,  4, 0, 0, 0, 1,  0, 0, 0, 0, 0,
                                               0, 0, 0, 0, 0,  0xFD, 0xFF, 0xFF, 0xFF, 1 }));

    // A short block reads as a stream: what it lacks is 0 and off, a partial
    // value included; intervals beyond two octaves are brought back.
    chord.setModuleData (bytes ({ 0xF9, 0xFF, 0xFF, 0xFF, 1,  99, 0, 0, 0, 1,  5, 0 }));
    EXPECT_EQ (chord.getHarmony (0), (ChordHarmony { -7, true }));
    EXPECT_EQ (chord.getHarmony (1), (ChordHarmony { 14, true }));
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ (chord.getHarmony (i), (ChordHarmony { 0, false })) << i;

    struct Case { float value; ChordHarmony expected; };
    for (const auto& c : { Case { 0.5f, { 0, false } }, Case { 1.0f, { 14, true } }, Case { 0.0f, { -14, true } },
                           Case { 0.6f, { 3, true } } })
    {
        chord.changed = false;
        chord.setParameter (0, c.value, 0);
        EXPECT_EQ (chord.getHarmony (0), c.expected) << c.value;
        EXPECT_TRUE (chord.changed.load());
    }
    chord.setParameter (5, 1.0f, 0);

    const auto names = chord.getParameterNames (false);
    ASSERT_EQ (names.size(), 5);
    EXPECT_EQ (names[4].name, "Harmony 5");
    EXPECT_EQ (names[4].index, 4);
    EXPECT_EQ (chord.getAllowedModes(), juce::Array<int> ({ 3 }));
    for (int type = 0; type <= 3; ++type)
        EXPECT_EQ (chord.isProgressionTypeAllowed (type), type == 0);
    EXPECT_EQ (chord.getProgression().type, ProgressionType::Never);

    auto copy = chord.clone();
    ASSERT_NE (dynamic_cast<ChordMidiModule*> (copy.get()), nullptr);
    EXPECT_EQ (copy->getModuleData(), ChordMidiModule (&context, nullptr).getModuleData());
}

//==============================================================================
namespace
{
    // Plays each note as a short note in its own stretch of time and answers
    // the note that sounded for each (-1 when none did), checking that every
    // note-on is ended by a note-off of the same note.
    std::vector<int> limitEach (LimiterMidiModule& limiter, const std::vector<int>& notes)
    {
        std::vector<int> played;
        int64_t t = 0;

        for (auto n : notes)
        {
            const auto out = runBlocks (limiter, { noteOn (t + 5, 2, n), noteOff (t + 20, 2, n) }, t, t + 64, 64);
            if (out.size() == 2)
            {
                EXPECT_EQ (out[0], noteOn (t + 5, 2, out[0].data1));
                EXPECT_EQ (out[1], noteOff (t + 20, 2, out[0].data1));
                played.push_back (out[0].data1);
            }
            else
            {
                EXPECT_EQ (out, std::vector<TimedEvent> ({ noteOff (t + 20, 2, n) })) << n;
                played.push_back (-1);
            }
            t += 64;
        }

        EXPECT_EQ (limiter.getNumLimitedNotes(), 0);
        return played;
    }
}

TEST (LimiterKind, MethodTables)
{
    ModuleContext context;
    LimiterMidiModule limiter (&context, nullptr);

    const std::vector<int> notes { 36, 48, 71, 72, 84, 95, 100, 47, 35, 0, 127 };

    limiter.setRange (48, 71, true);   // two octaves
    limiter.setLimiterMode ((int) LimiterMode::Fold, true);
    EXPECT_EQ (limitEach (limiter, notes), std::vector<int> ({ 48, 48, 71, 60, 60, 71, 64, 59, 59, 48, 67 }));

    limiter.setRange (60, 64, true);   // narrower than an octave: the far limit
    EXPECT_EQ (limitEach (limiter, { 70, 65, 55, 59, 72, 48 }), std::vector<int> ({ 64, 64, 60, 60, 60, 60 }));

    limiter.setRange (48, 71, true);
    limiter.setLimiterMode ((int) LimiterMode::MinMax, true);
    EXPECT_EQ (limitEach (limiter, notes), std::vector<int> ({ 48, 48, 71, 71, 71, 71, 71, 48, 48, 48, 71 }));

    limiter.setLimiterMode ((int) LimiterMode::Omit, true);
    EXPECT_EQ (limitEach (limiter, notes), std::vector<int> ({ -1, 48, 71, -1, -1, -1, -1, -1, -1, -1, -1 }));

    limiter.setModuleData (LimiterMidiModule (&context, nullptr).getModuleData());
    LittleEndianWriter w (12);
    w.writeInt32 (0, 4);   // stored "off": everything passes
    w.writeInt32 (4, 48);
    w.writeInt32 (8, 71);
    limiter.setModuleData (w.getBlock());
    EXPECT_EQ (limitEach (limiter, notes), notes);
}

TEST (LimiterKind, OmittedNotesStillSendTheirNoteOff)
{
    ModuleContext context;
    LimiterMidiModule limiter (&context, nullptr);
    limiter.setLimiterMode ((int) LimiterMode::Omit, true);

    const auto out = runBlocks (limiter, { noteOn (3, 1, 80), noteOff (9, 1, 80) }, 32, 32);
    EXPECT_EQ (out, std::vector<TimedEvent> ({ noteOff (9, 1, 80) }));
}

TEST (LimiterKind, LimitedNotesKeepTheirNoteUntilTheirNoteOff)
{
    ModuleContext context;
    LimiterMidiModule limiter (&context, nullptr);   // 24..60, Fold

    // Note 72 three times: channel 1 twice (the range changes between them)
    // and channel 2; then the range comes to hold 72, and a fourth 72 passes
    // untouched. Each note-off ends the note its own note-on played.
    runBlocks (limiter, { noteOn (1, 1, 72) }, 0, 16, 16);
    limiter.setRange (24, 48, true);
    runBlocks (limiter, { noteOn (17, 1, 72), noteOn (18, 2, 72) }, 16, 32, 16);
    limiter.setRange (0, 127, true);
    const auto out = runBlocks (limiter, { noteOn (33, 1, 72), aftertouch (34, 1, 72, 50), noteOff (40, 2, 72),
                                           noteOff (41, 1, 72), noteOff (42, 1, 72), noteOff (43, 1, 72) }, 32, 64, 16);

    const std::vector<TimedEvent> expected {
        noteOn (33, 1, 72), aftertouch (34, 1, 60, 50),   // the earliest 72 of channel 1 sounds as 60
        noteOff (40, 2, 48), noteOff (41, 1, 60), noteOff (42, 1, 48), noteOff (43, 1, 72),
    };
    EXPECT_EQ (out, expected);
}

TEST (LimiterKind, OnlyNotesAndAftertouchOfTheSpanRemain)
{
    ModuleContext context;
    LimiterMidiModule limiter (&context, nullptr);
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 5);
    buffer.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 6);
    buffer.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 7);
    buffer.addEvent (juce::MidiMessage::aftertouchChange (1, 41, 20), 8);
    buffer.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 150);   // next span

    limiter.processBlock (buffer, 100, 0, 0, false);

    std::vector<int> positions;
    for (const auto m : buffer)
        positions.push_back (m.samplePosition);
    EXPECT_EQ (positions, std::vector<int> ({ 7, 8, 150 }));
}

TEST (LimiterKind, AFullTableLeavesNoNoteUnended)
{
    ModuleContext context;
    LimiterMidiModule limiter (&context, nullptr);

    std::vector<TimedEvent> input;
    for (int i = 0; i < 26; ++i)
        input.push_back (noteOn (i, 1, 70 + i));
    for (int i = 0; i < 26; ++i)
        input.push_back (noteOff (100 + i, 1, 70 + i));

    const auto out = runBlocks (limiter, input, 256, 256);

    int sounding[128] {};
    int noteOns = 0;
    for (const auto& e : out)
    {
        const bool on = (e.status & 0xF0) == 0x90;
        noteOns += on ? 1 : 0;
        if (on || sounding[e.data1] > 0)
            sounding[e.data1] += on ? 1 : -1;
    }
    EXPECT_EQ (noteOns, 25);   // the 26th cannot be remembered, so it is not played
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (sounding[n], 0) << n;
    EXPECT_EQ (out.back(), noteOff (125, 1, 95));   // its note-off passes as it came
}

TEST (LimiterKind, ImageParametersAndReports)
{
    ModuleContext context;
    ReportLog log;
    LimiterMidiModule limiter (&context, log.callback());

    EXPECT_EQ (limiter.getModuleData(), bytes ({ 1, 0, 0, 0,  24, 0, 0, 0,  60, 0, 0, 0 }));

    limiter.setModuleData (bytes ({ 7, 0, 0, 0,  30, 0, 0, 0,  50, 0, 0, 0 }));   // unknown mode: kept
    EXPECT_EQ (limiter.getLimiterMode(), LimiterMode::Fold);
    EXPECT_EQ (limiter.getRangeBottom(), 30);
    EXPECT_EQ (limiter.getRangeTop(), 50);

    limiter.setModuleData (bytes ({ 3, 0, 0, 0 }));   // a short block: the range reads as 0
    EXPECT_EQ (limiter.getLimiterMode(), LimiterMode::MinMax);
    EXPECT_EQ (limiter.getRangeBottom(), 0);
    EXPECT_EQ (limiter.getRangeTop(), 0);

    limiter.setModuleData (bytes ({ 2, 0, 0, 0,  0xFF, 0xFF, 0xFF, 0x7F,  40, 0, 0, 0 }));   // reversed, out of range
    EXPECT_EQ (limiter.getLimiterMode(), LimiterMode::Omit);
    EXPECT_EQ (limiter.getRangeBottom(), 40);
    EXPECT_EQ (limiter.getRangeTop(), 127);

    limiter.setModuleData ({});   // nothing to read: the mode stays
    EXPECT_EQ (limiter.getLimiterMode(), LimiterMode::Omit);

    limiter.setRange (30, 50, true);
    struct Case { int index; float value; int bottom, top; };
    for (const auto& c : { Case { 0, 0.0f, 12, 50 }, Case { 1, 1.0f, 12, 96 }, Case { 0, 0.5f, 54, 96 },
                           Case { 1, 0.25f, 54, 54 }, Case { 0, 1.0f, 54, 54 } })
    {
        limiter.changed = false;
        limiter.setParameter (c.index, c.value, 1);
        EXPECT_EQ (limiter.getRangeBottom(), c.bottom) << c.index << " " << c.value;
        EXPECT_EQ (limiter.getRangeTop(), c.top) << c.index << " " << c.value;
        EXPECT_TRUE (limiter.changed.load());
    }

    limiter.setRange (70, 40, false);
    EXPECT_EQ (limiter.getRangeBottom(), 40);
    EXPECT_EQ (limiter.getRangeTop(), 70);
    EXPECT_EQ (limiter.getPendingChangeName(), "Limiter range");
    limiter.setLimiterMode (9, false);   // refused, still reported
    limiter.setLimiterMode (3, false);
    ASSERT_EQ (log.reports.size(), 2u);
    EXPECT_EQ (log.reports[1].name, "Limiter mode");
    EXPECT_EQ (limiter.getLimiterMode(), LimiterMode::MinMax);

    const auto names = limiter.getParameterNames (true);
    ASSERT_EQ (names.size(), 2);
    EXPECT_EQ (names[0].name, "Range bottom");
    EXPECT_EQ (names[1].name, "Range top");
    EXPECT_EQ (limiter.getAllowedModes(), juce::Array<int> ({ 3 }));
    for (int type = 0; type <= 3; ++type)
        EXPECT_EQ (limiter.isProgressionTypeAllowed (type), type == 0);

    auto copy = limiter.clone();
    ASSERT_NE (dynamic_cast<LimiterMidiModule*> (copy.get()), nullptr);
    EXPECT_EQ (copy->getModuleData(), bytes ({ 1, 0, 0, 0,  24, 0, 0, 0,  60, 0, 0, 0 }));
}

TEST (ChordAndLimiterKinds, TheFactoryMakesThem)
{
    juce::CriticalSection lock;
    PitchSequencerManager manager (lock);

    auto chord = manager.createModule (PitchSequencerManager::Chord, 7);
    auto limiter = manager.createModule (PitchSequencerManager::Limiter, 7);
    EXPECT_NE (dynamic_cast<ChordMidiModule*> (chord.get()), nullptr);
    EXPECT_NE (dynamic_cast<LimiterMidiModule*> (limiter.get()), nullptr);
}
