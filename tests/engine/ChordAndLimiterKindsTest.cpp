#include "kinds/ChordMidiModule.h"
#include "kinds/LimiterMidiModule.h"
#include "ManagerRunner.h"
#include "ModuleRunner.h"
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

    ModuleRunner runner (chord);
    runner.blockSize = 64;
    const auto out = runner.run (512, { noteOnAt (100, 62, 90, 3), aftertouchAt (130, 62, 40, 3),
                                        { 300, juce::MidiMessage::noteOff (3, 62, (juce::uint8) 17) },
                                        noteOffAt (400, 50, 3), noteOnAt (450, 125, 100, 3), noteOffAt (460, 125, 3) });

    EXPECT_EQ (describe (out),
               "on 3:62 v90 @100, on 3:66 v90 @100, on 3:69 v90 @100, "
               "raw a2 3e 28 @130, raw a2 42 28 @130, raw a2 45 28 @130, "   // aftertouch 40 on 62, 66 and 69
               "off 3:62 @300, off 3:66 @300, off 3:69 @300, "
               "off 3:50 @400, "                      // started no chord: passes alone
               "on 3:125 v100 @450, off 3:125 @460");  // harmonies above 127 are left out
    for (size_t i = 6; i < 9; ++i)
        EXPECT_EQ (out[i].message.getVelocity(), 17);   // the release velocity goes with them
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
    ModuleRunner runner (chord);
    runner.blockSize = 64;
    runner.run (64, { noteOnAt (10, 62) });
    chord.setHarmonyInterval (0, -2, true);
    chord.setHarmonyOn (1, false, true);
    chord.setHarmonyOn (2, true, true);
    chord.setHarmonyInterval (2, -2, true);   // the same note as harmony 1: sent once
    const auto out = runner.run (128, { noteOnAt (70, 62), noteOnAt (80, 62, 100, 2), noteOffAt (90, 62, 2),
                                        noteOffAt (100, 62), noteOffAt (110, 62) });

    EXPECT_EQ (describe (out),
               "on 1:62 v100 @70, on 1:59 v100 @70, on 2:62 v100 @80, on 2:59 v100 @80, off 2:62 @90, off 2:59 @90, "
               "off 1:62 @100, off 1:66 @100, off 1:69 @100, "   // the first chord, as it was played
               "off 1:62 @110, off 1:59 @110");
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
        ModuleRunner runner (limiter);
        runner.blockSize = 64;

        for (auto n : notes)
        {
            const auto t = runner.now();
            const auto out = runner.run (64, { noteOnAt (t + 5, n, 100, 2), noteOffAt (t + 20, n, 2) });
            if (out.size() == 2)
            {
                const auto sounded = out[0].message.getNoteNumber();
                EXPECT_EQ (describe (out), describe ({ noteOnAt (t + 5, sounded, 100, 2), noteOffAt (t + 20, sounded, 2) }));
                played.push_back (sounded);
            }
            else
            {
                EXPECT_EQ (describe (out), describe ({ noteOffAt (t + 20, n, 2) })) << n;
                played.push_back (-1);
            }
        }

        EXPECT_EQ (limiter.getNumLimitedNotes(), 0);
        return played;
    }
}

TEST (ChordKind, ADialSetsTheIntervalAndItsSwitchInOneDeferredStep)
{
    ModuleContext context;
    ReportLog log;
    ChordMidiModule chord (&context, log.callback());

    struct Case { int index, interval; ChordHarmony expected; };
    const Case cases[] = {
        { 2, 3, { 3, true } },
        { 0, 0, { 0, false } },     // a dial at 0 switches its harmony off
        { 1, -20, { -14, true } },  // kept within two octaves of steps
        { 4, 14, { 14, true } },
    };

    for (const auto& c : cases)
    {
        chord.setHarmony (c.index, c.interval, false);
        EXPECT_EQ (chord.getHarmony (c.index), c.expected) << c.index;
        EXPECT_EQ (chord.getPendingChangeName(), "Chord harmony #" + juce::String (c.index + 1));
    }

    // Deferred: nothing is reported before the quiet time has passed.
    EXPECT_TRUE (log.reports.empty());
    chord.setHarmony (7, 3, true);   // no such harmony: nothing
    EXPECT_EQ (chord.getHarmony (4), (ChordHarmony { 14, true }));
}

//==============================================================================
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

TEST (LimiterKind, TheEditorTakesTheLatestHandledNotes)
{
    ModuleContext context;
    LimiterMidiModule limiter (&context, nullptr);
    limiter.setRange (48, 71, true);

    ModuleRunner runner (limiter);
    int numNew = -1;
    auto history = limiter.takeHistory (numNew);
    EXPECT_EQ (numNew, 0);
    for (const auto& entry : history)
        EXPECT_FALSE (entry.valid);

    // A change of method empties it.
    runner.run (64, { noteOnAt (1, 60), noteOffAt (2, 60), noteOnAt (3, 84), noteOffAt (4, 84) });
    limiter.setLimiterMode ((int) LimiterMode::Omit, true);
    history = limiter.takeHistory (numNew);
    EXPECT_EQ (numNew, 0);
    EXPECT_FALSE (history[LimiterMidiModule::historySize - 1].valid);

    // Passed and folded; note-offs are not listed.
    limiter.setLimiterMode ((int) LimiterMode::Fold, true);
    runner.run (64, { noteOnAt (1, 60), noteOffAt (2, 60), noteOnAt (3, 84), noteOffAt (4, 84) });
    history = limiter.takeHistory (numNew);
    EXPECT_EQ (numNew, 2);
    EXPECT_EQ (history[3], (LimiterHistoryEntry { 60, 60, true }));
    EXPECT_EQ (history[4], (LimiterHistoryEntry { 84, 60, true }));
    EXPECT_FALSE (history[2].valid);

    // Left out; only the last five stay, newest last.
    limiter.setLimiterMode ((int) LimiterMode::Omit, true);
    std::vector<TimedMidi> input;
    for (int i = 0; i < 7; ++i)
    {
        input.push_back (noteOnAt (100 + 4 * i, 40 + i));
        input.push_back (noteOffAt (102 + 4 * i, 40 + i));
    }
    runner.run (128, input);
    history = limiter.takeHistory (numNew);
    EXPECT_EQ (numNew, 7);
    for (int i = 0; i < LimiterMidiModule::historySize; ++i)
        EXPECT_EQ (history[(size_t) i], (LimiterHistoryEntry { 42 + i, -1, true })) << i;

    limiter.takeHistory (numNew);
    EXPECT_EQ (numNew, 0);
}

TEST (LimiterKind, OmittedNotesStillSendTheirNoteOff)
{
    ModuleContext context;
    LimiterMidiModule limiter (&context, nullptr);
    limiter.setLimiterMode ((int) LimiterMode::Omit, true);

    ModuleRunner runner (limiter);
    EXPECT_EQ (describe (runner.run (32, { noteOnAt (3, 80), noteOffAt (9, 80) })), "off 1:80 @9");
}

TEST (LimiterKind, LimitedNotesKeepTheirNoteUntilTheirNoteOff)
{
    ModuleContext context;
    LimiterMidiModule limiter (&context, nullptr);   // 24..60, Fold

    // Note 72 three times: channel 1 twice (the range changes between them)
    // and channel 2; then the range comes to hold 72, and a fourth 72 passes
    // untouched. Each note-off ends the note its own note-on played.
    ModuleRunner runner (limiter);
    runner.blockSize = 16;
    runner.run (16, { noteOnAt (1, 72) });
    limiter.setRange (24, 48, true);
    runner.run (16, { noteOnAt (17, 72), noteOnAt (18, 72, 100, 2) });
    limiter.setRange (0, 127, true);
    const auto out = runner.run (32, { noteOnAt (33, 72), aftertouchAt (34, 72, 50), noteOffAt (40, 72, 2),
                                       noteOffAt (41, 72), noteOffAt (42, 72), noteOffAt (43, 72) });

    EXPECT_EQ (describe (out),
               "on 1:72 v100 @33, raw a0 3c 32 @34, "   // aftertouch on 60: the earliest 72 of channel 1 sounds as 60
               "off 2:48 @40, off 1:60 @41, off 1:48 @42, off 1:72 @43");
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

TEST (ChordAndLimiterKinds, StepChordLimiterChain)
{
    // In D major: the Step plays D (74) every quarter note (24,000 samples),
    // the Chord adds F# and A, and the Limiter keeps everything within
    // 60..79, folding A (81) down to 69. A played B (47) passes the Step,
    // gains D and F#, and all three are folded up into the range.
    for (int blockSize : { 512, 100, 4096 })
    {
        SCOPED_TRACE (blockSize);
        ManagerHarness h;
        h.runner.blockSize = blockSize;
        h.manager.resetForMidiOutput();
        h.manager.setRootNote (2);
        h.manager.addModule (PitchSequencerManager::Chord, true);
        h.manager.addModule (PitchSequencerManager::Limiter, true);
        ASSERT_EQ (h.manager.getNumModules(), 3);

        {
            const juce::ScopedLock sl (h.manager.chainLock);
            auto* limiter = dynamic_cast<LimiterMidiModule*> (h.manager.getModule (2));
            ASSERT_NE (limiter, nullptr);
            limiter->setRange (60, 79, true);
        }

        h.manager.play (false);
        const auto out = h.runner.run (48001, { noteOnAt (30000, 47), noteOffAt (31000, 47) });

        EXPECT_EQ (describe (notesOnly (out)),
                   "on 1:74 v101 @0, on 1:78 v101 @0, on 1:69 v101 @0, "
                   "off 1:74 @23984, off 1:78 @23984, off 1:69 @23984, "
                   "on 1:74 v101 @24000, on 1:78 v101 @24000, on 1:69 v101 @24000, "
                   "on 1:71 v100 @30000, on 1:62 v100 @30000, on 1:66 v100 @30000, "
                   "off 1:71 @31000, off 1:62 @31000, off 1:66 @31000, "
                   "off 1:74 @47984, off 1:78 @47984, off 1:69 @47984, "
                   "on 1:74 v101 @48000, on 1:78 v101 @48000, on 1:69 v101 @48000");
    }
}
