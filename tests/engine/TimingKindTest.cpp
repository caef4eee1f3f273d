// The Timing kind, driven block by block at exact sample positions. At 120 BPM
// and 48 kHz a millisecond is 48 samples.

#include "DataImages.h"
#include "ModuleRunner.h"
#include "PitchSequencerManager.h"
#include "TestModuleKind.h"
#include "kinds/TimingMidiModule.h"

#include <gtest/gtest.h>

namespace
{
    struct Harness : public ModuleHarness<TimingMidiModule>
    {
        using ModuleHarness::ModuleHarness;

        TimingMidiModule& timing = module;

        // Custom mode with these step delays (ms) under note progression:
        // each note-on takes the next step, the first the first one.
        void custom (std::initializer_list<int> delaysMs)
        {
            timing.setTimingMode ((int) TimingMode::Custom);
            int i = 0;
            for (auto d : delaysMs)
                timing.setStepDelay (i++, d, true);
            timing.setCustomLength ((int) delaysMs.size(), true);
        }

        std::string run (int64_t samples, const std::vector<TimedMidi>& input = {})
        {
            auto out = describe (runner.run (samples, input));
            EXPECT_TRUE (runner.lost.empty()) << describe (runner.lost);
            return out;
        }
    };

    juce::MemoryBlock timingImage (int mode, int division, double amount, int range, int length,
                                   std::initializer_list<int> delays)
    {
        LittleEndianWriter w (TimingData::imageSize);
        w.writeInt32 (0, mode);
        w.writeInt32 (4, division);
        w.writeFloat64 (8, amount);
        w.writeInt32 (16, range);
        w.writeInt32 (20, length);
        writeInt32s (w, 24, delays);
        return w.release();
    }
}

//==============================================================================
TEST (TimingKind, ANewModuleLetsEveryNotePass)
{
    const std::vector<TimedMidi> input { noteOnAt (100, 60), noteOffAt (9000, 60), noteOnAt (7000, 62),
                                         aftertouchAt (7100, 62, 30), noteOffAt (13000, 62) };
    const auto expected = describe (input);

    // Stopped: the swing clock stands still on the beat.
    {
        ModuleContext context;
        TimingMidiModule timing (&context, nullptr);
        ModuleRunner runner (timing);
        auto out = runner.run (48000, input);
        std::vector<TimedMidi> sortedInput = input;
        std::stable_sort (sortedInput.begin(), sortedInput.end(), [] (auto& a, auto& b) { return a.time < b.time; });
        EXPECT_EQ (describe (out), describe (sortedInput));
    }

    // Running: off-beat notes are delayed by 0 samples, which is no delay.
    Harness h;
    std::vector<TimedMidi> sortedInput = input;
    std::stable_sort (sortedInput.begin(), sortedInput.end(), [] (auto& a, auto& b) { return a.time < b.time; });
    EXPECT_EQ (h.run (48000, input), describe (sortedInput));
}

TEST (TimingKind, SwingDelaysTheOffBeats)
{
    // 100 BPM at 44.1 kHz, eighths: a bar is 105,840 samples, an eighth
    // 13,230; half of it is 6,615.
    Harness h (100.0, 44100.0);
    h.timing.setSwingDivision (1);
    h.timing.setSwingAmount (0.5, true);
    EXPECT_DOUBLE_EQ (h.timing.getSwingPeriod(), 13230.0);

    const auto out = h.run (60000, {
        noteOnAt (1000, 60), noteOffAt (2000, 60),       // on the beat: at once
        noteOnAt (14000, 62), noteOffAt (15000, 62),     // off the beat, released early: both delayed
        noteOnAt (27000, 64), noteOffAt (27500, 64),     // on the beat again
        noteOnAt (40000, 65), noteOffAt (50000, 65),     // off the beat, held past its delay
    });

    EXPECT_EQ (out, "on 1:60 v100 @1000, off 1:60 @2000, "
                    "on 1:62 v100 @20615, off 1:62 @21615, "
                    "on 1:64 v100 @27000, off 1:64 @27500, "
                    "on 1:65 v100 @46615, off 1:65 @50000");
    EXPECT_EQ (h.timing.lastDelay.load(), 150);   // 6,615 samples at 44.1 kHz
    EXPECT_TRUE (h.timing.activity.load());

    // The clock stands while the module is stopped.
    h.timing.requestPause();
    h.run (512);
    EXPECT_EQ (h.run (60000, { noteOnAt (70000, 67), noteOffAt (71000, 67) }),   // off the beat, had it run on
               "on 1:67 v100 @70000, off 1:67 @71000");
}

TEST (TimingKind, DelayedNotesKeepTheirLengthAcrossSpans)
{
    // Custom delay 50 ms = 2,400 samples. A note released before its delay
    // runs out keeps its length; one held longer is shortened.
    for (int blockSize : { 64, 512, 1000, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Harness h;
        h.runner.blockSize = blockSize;
        h.runner.splitAt = { 7, 300 };
        h.custom ({ 50, 50, 50 });

        EXPECT_EQ (h.run (12000, { noteOnAt (1000, 60), noteOffAt (2000, 60), noteOnAt (4500, 67), noteOffAt (4600, 67),
                                   noteOnAt (5000, 64, 90, 3), noteOffAt (9000, 64, 3) }),
                   "on 1:60 v100 @3400, off 1:60 @4400, on 1:67 v100 @6900, off 1:67 @7000, "
                   "on 3:64 v90 @7400, off 3:64 @9000");
        EXPECT_EQ (h.timing.getNumWaitingNotes(), 0);
    }
}

TEST (TimingKind, NoteOffsFindTheirOwnNote)
{
    // Equal pitches on two channels, and two in a row on one channel whose
    // note-offs arrive before either note-on went out.
    Harness h;
    h.custom ({ 100 });   // 4,800 samples

    EXPECT_EQ (h.run (12000, { noteOnAt (100, 60, 100, 1), noteOnAt (200, 60, 100, 2), noteOffAt (300, 60, 2),
                               noteOffAt (400, 60, 1), noteOnAt (500, 60, 100, 1), noteOffAt (600, 60, 1) }),
               "on 1:60 v100 @4900, on 2:60 v100 @5000, off 2:60 @5100, off 1:60 @5200, "
               "on 1:60 v100 @5300, off 1:60 @5400");
}

TEST (TimingKind, APassingNoteEndsAWaitingNoteOfItsPitch)
{
    // Step 1 delays by 50 ms (2,400 samples), step 2 not at all: the first
    // note sounds from 3,400.
    const struct
    {
        const char* what;
        int64_t samples;
        std::vector<TimedMidi> input;
        const char* expected;
    } cases[] = {
        // It waits for its note-off at 4,400; a second note of its pitch
        // passing at 4,000 ends it 16 samples before.
        { "passing note", 8000, { noteOnAt (1000, 60), noteOffAt (2000, 60), noteOnAt (4000, 60), noteOffAt (4500, 60) },
          "on 1:60 v100 @3400, off 1:60 @3984, on 1:60 v100 @4000, off 1:60 @4500" },

        // At a span start there is no room before it: the note-off goes
        // there and the new note 8 samples later.
        { "at a span start", 8192, { noteOnAt (1000, 60), noteOffAt (2000, 60), noteOnAt (4096, 60), noteOffAt (4500, 60) },
          "on 1:60 v100 @3400, off 1:60 @4096, on 1:60 v100 @4104, off 1:60 @4500" },

        // Never before the waiting note's own note-on: here it went out 6
        // samples before the new note.
        { "right after the note-on", 8192, { noteOnAt (1000, 60), noteOffAt (1500, 60), noteOnAt (3406, 60), noteOffAt (4500, 60) },
          "on 1:60 v100 @3400, off 1:60 @3400, on 1:60 v100 @3406, off 1:60 @4500" },

        // Another channel's note of the same pitch is left alone.
        { "other channel", 8000, { noteOnAt (1000, 60), noteOffAt (2000, 60), noteOnAt (4000, 60, 100, 2), noteOffAt (4500, 60, 2) },
          "on 1:60 v100 @3400, on 2:60 v100 @4000, off 1:60 @4400, off 2:60 @4500" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Harness h;
        h.custom ({ 50, 0 });
        EXPECT_EQ (h.run (c.samples, c.input), c.expected);
    }
}

TEST (TimingKind, TheTwentySixthWaitingNoteIsDropped)
{
    Harness h;
    h.custom ({ 100 });

    std::vector<TimedMidi> input;
    for (int i = 0; i < 26; ++i)
    {
        input.push_back (noteOnAt (10 * i, 40 + i));
        input.push_back (noteOffAt (300 + 10 * i, 40 + i));
    }

    const auto out = h.runner.run (12000, input);
    EXPECT_TRUE (h.runner.lost.empty());
    ASSERT_EQ (out.size(), 51u);   // 25 delayed notes, and the 26th note-off as it came
    EXPECT_EQ (describe ({ out[0], out[25], out[50] }), "off 1:65 @550, on 1:64 v100 @5040, off 1:64 @5340");
    EXPECT_TRUE (hangingNotes (out).empty());
}

TEST (TimingKind, HumanizeDrawsWholeMillisecondsFromTheModulesGenerator)
{
    Harness h;
    h.timing.setTimingMode ((int) TimingMode::Humanize);
    h.timing.setRandomRange (30, true);
    h.timing.getRandom().setSeed (99);
    juce::Random replay (99);

    std::vector<TimedMidi> input, expected;
    for (int i = 0; i < 8; ++i)
    {
        const int64_t t = 5000 * i;
        const auto delay = 48 * replay.nextInt (30);
        input.push_back (noteOnAt (t, 50 + i));
        input.push_back (noteOffAt (t + 10, 50 + i));
        expected.push_back (noteOnAt (t + delay, 50 + i));
        expected.push_back (noteOffAt (t + 10 + delay, 50 + i));
    }
    std::stable_sort (expected.begin(), expected.end(), [] (auto& a, auto& b) { return a.time < b.time; });
    EXPECT_EQ (h.run (48000, input), describe (expected));

    // No range (a negative one is none): every note goes out where it came,
    // and the generator is not asked.
    h.timing.setRandomRange (-7, true);
    EXPECT_EQ (h.timing.getData().humanizeRange, 0);
    EXPECT_EQ (h.run (1000, { noteOnAt (48100, 70), noteOffAt (48200, 70) }),
               "on 1:70 v100 @48100, off 1:70 @48200");
    EXPECT_EQ (h.timing.getRandom().nextInt(), replay.nextInt());
}

TEST (TimingKind, CustomDelaysCycle)
{
    // Timed: a step every 250 ms (12,000 samples); delays 10, 20 and 30 ms.
    {
        Harness h;
        h.custom ({ 10, 20, 30 });
        auto p = h.timing.getProgression();
        p.type = ProgressionType::TimePeriod;
        p.synced = false;
        p.seconds = 0.25;
        h.timing.setProgression (p, true);
        ASSERT_EQ (h.timing.getProgression().type, ProgressionType::TimePeriod);

        EXPECT_EQ (h.run (48000, { noteOnAt (100, 60), noteOffAt (200, 60), noteOnAt (12100, 61), noteOffAt (12200, 61),
                                   noteOnAt (24100, 62), noteOffAt (24200, 62), noteOnAt (36100, 63), noteOffAt (36200, 63) }),
                   "on 1:60 v100 @580, off 1:60 @680, on 1:61 v100 @13060, off 1:61 @13160, "
                   "on 1:62 v100 @25540, off 1:62 @25640, on 1:63 v100 @36580, off 1:63 @36680");
        EXPECT_EQ (h.timing.customPosition.load(), 1);   // four steps: at 12,000, 24,000, 36,000 and 48,000
    }

    // By notes: each note-on takes the next step, the first after a restart
    // the first step; a step of no delay lets its note pass.
    {
        Harness h;
        h.custom ({ 10, 0, 30 });
        ASSERT_EQ (h.timing.getProgression().type, ProgressionType::NoteReceived);

        EXPECT_EQ (h.run (20000, { noteOnAt (100, 60), noteOffAt (200, 60), noteOnAt (5000, 61), noteOffAt (5100, 61),
                                   noteOnAt (10000, 62), noteOffAt (10100, 62), noteOnAt (15000, 63), noteOffAt (15100, 63) }),
                   "on 1:60 v100 @580, off 1:60 @680, on 1:61 v100 @5000, off 1:61 @5100, "
                   "on 1:62 v100 @11440, off 1:62 @11540, on 1:63 v100 @15480, off 1:63 @15580");

        h.timing.restart();
        EXPECT_EQ (h.run (2000, { noteOnAt (20100, 64), noteOffAt (20200, 64) }), "on 1:64 v100 @20580, off 1:64 @20680");
    }
}

TEST (TimingKind, PauseKeepsWaitingNotesAndStopDropsThem)
{
    // Delay 100 ms (4,800 samples). A sounds from 4,900 and waits for its
    // note-off at 5,100; B waits to sound at 7,800. At 5,000 the transport
    // pauses or stops.
    const std::vector<TimedMidi> input { noteOnAt (100, 60), noteOffAt (300, 60), noteOnAt (3000, 64), noteOffAt (20000, 64) };

    for (bool stop : { false, true })
    {
        SCOPED_TRACE (stop ? "stop" : "pause");
        Harness h;
        h.runner.blockSize = 500;
        h.custom ({ 100, 100 });
        h.runner.beforeBlock = [&] (int64_t t)
        {
            if (t == 5000)
            {
                if (stop)
                    h.timing.requestStop();
                else
                    h.timing.requestPause();
            }
        };

        const auto out = h.run (24000, input);
        EXPECT_EQ (out, stop ? "on 1:60 v100 @4900, off 1:60 @5000, off 1:64 @20000"
                             : "on 1:60 v100 @4900, off 1:60 @5000, on 1:64 v100 @7800, off 1:64 @20000");
        EXPECT_EQ (h.timing.getRunState(), ModuleRunState::Stopped);
        EXPECT_EQ (h.timing.getNumWaitingNotes(), 0);
        EXPECT_EQ (h.timing.customPosition.load(), stop ? 0 : 1);
    }
}

TEST (TimingKind, NoSwingPeriodNoHang)
{
    // A tempo of 0 gives no swing period; an absurd one a period below a
    // sample. Neither may stall the clock.
    for (double tempo : { 0.0, 1.0e12 })
    {
        Harness h (tempo, 48000.0);
        h.timing.setSwingAmount (0.8, true);
        EXPECT_EQ (h.timing.getSwingPeriod(), 0.0);
        EXPECT_EQ (h.run (4096, { noteOnAt (1000, 60), noteOffAt (3000, 60) }), "on 1:60 v100 @1000, off 1:60 @3000");
    }
}

TEST (TimingKind, ModeSwitchingKeepsTheProgressionOfCustom)
{
    ModuleContext context;
    ReportLog log;
    TimingMidiModule timing (&context, log.callback());

    EXPECT_TRUE (timing.isProgressionTypeAllowed (0));
    EXPECT_FALSE (timing.isProgressionTypeAllowed (2));

    timing.setTimingMode (3);
    EXPECT_EQ (timing.getProgression().type, ProgressionType::NoteReceived);
    EXPECT_FALSE (timing.isProgressionTypeAllowed (0));
    EXPECT_TRUE (timing.isProgressionTypeAllowed (2));
    EXPECT_TRUE (timing.isProgressionTypeAllowed (3));

    auto p = timing.getProgression();
    p.type = ProgressionType::TimePeriod;
    timing.setProgression (p, true);

    timing.setTimingMode (2);
    EXPECT_EQ (timing.getProgression().type, ProgressionType::Never);
    timing.setTimingMode (2);   // unchanged: no report
    timing.setTimingMode (7);   // no such mode
    timing.setTimingMode (3);
    EXPECT_EQ (timing.getProgression().type, ProgressionType::TimePeriod);

    ASSERT_EQ (log.reports.size(), 3u);
    for (const auto& r : log.reports)
        EXPECT_EQ (r.name, "Timing mode");

    // A stored image switching modes brings the progression in line too,
    // unless the type already suits the new mode.
    timing.setModuleData (timingImage (1, 2, 0.0, 25, 8, {}));
    EXPECT_EQ (timing.getProgression().type, ProgressionType::Never);
    timing.setModuleData (timingImage (3, 2, 0.0, 25, 8, {}));
    EXPECT_EQ (timing.getProgression().type, ProgressionType::TimePeriod);
}

TEST (TimingKind, ImageParametersAndReports)
{
    ModuleContext context;
    ReportLog log;
    TimingMidiModule timing (&context, log.callback());

    EXPECT_EQ (timing.getModuleData(), timingImage (1, 2, 0.0, 25, 8, {}));

    timing.setModuleData (timingImage (2, 3, 0.25, 100, 5, { 1, 2, 3 }));
    EXPECT_EQ (timing.getModuleData(), timingImage (2, 3, 0.25, 100, 5, { 1, 2, 3 }));

    // A mode or division it does not know is kept; the rest is taken, within range.
    timing.setModuleData (timingImage (9, 0, 5.0, 9999, 99, { -5, 9999, 40 }));
    EXPECT_EQ (timing.getModuleData(), timingImage (2, 3, 0.8, 500, 16, { 0, 250, 40 }));
    timing.setModuleData (timingImage (1, 1, std::nan (""), -1, 0, {}));
    EXPECT_EQ (timing.getModuleData(), timingImage (1, 1, 0.0, 0, 1, {}));

    // A short block reads as a stream: a value it holds only in part reads as 0.
    auto shortBlock = timingImage (3, 2, 0.5, 30, 4, { 7 });
    shortBlock.setSize (18);
    timing.setModuleData (shortBlock);
    EXPECT_EQ (timing.getModuleData(), timingImage (3, 2, 0.5, 0, 1, {}));

    struct Case { int index; float value; };
    for (auto c : { Case { 0, 1.0f }, Case { 1, 0.5f }, Case { 17, 1.0f }, Case { 2, 0.1f } })
    {
        timing.changed = false;
        timing.setParameter (c.index, c.value, 2);
        EXPECT_TRUE (timing.changed.load()) << c.index;
    }
    const auto d = timing.getData();
    EXPECT_DOUBLE_EQ (d.swingAmount, 0.8);
    EXPECT_EQ (d.humanizeRange, 250);
    EXPECT_EQ (d.stepDelays[15], 250);
    EXPECT_EQ (d.stepDelays[0], 25);
    timing.changed = false;
    timing.setParameter (18, 1.0f, 0);
    EXPECT_FALSE (timing.changed.load());

    const auto names = timing.getParameterNames (false);
    ASSERT_EQ (names.size(), 18);
    EXPECT_EQ (names[0].name, "Swing");
    EXPECT_EQ (names[1].name, "Humanize");
    EXPECT_EQ (names[17].name, "Step 16 delay");
    EXPECT_EQ (names[17].index, 17);

    log.reports.clear();
    timing.setSwingDivision (1);
    ASSERT_EQ (log.reports.size(), 1u);
    EXPECT_EQ (log.reports[0].name, "Timing swing duration");

    const std::pair<std::function<void()>, const char*> deferred[] = {
        { [&] { timing.setRandomRange (40, false); }, "Timing random range" },
        { [&] { timing.setSwingAmount (0.3, false); }, "Timing swing amount" },
        { [&] { timing.setStepDelay (3, 300, false); }, "Timing delay amount" },
        { [&] { timing.setCustomLength (20, false); }, "Timing sequence length" },
    };
    for (const auto& [edit, name] : deferred)
    {
        edit();
        EXPECT_EQ (timing.getPendingChangeName(), name);
    }
    EXPECT_EQ (timing.getData().stepDelays[3], 250);
    EXPECT_EQ (timing.getData().customLength, 16);

    EXPECT_EQ (timing.getAllowedModes(), juce::Array<int> ({ 2 }));
    auto copy = timing.clone();
    ASSERT_NE (dynamic_cast<TimingMidiModule*> (copy.get()), nullptr);
    EXPECT_EQ (copy->getModuleData(), timingImage (1, 2, 0.0, 25, 8, {}));

    juce::CriticalSection lock;
    PitchSequencerManager manager (lock);
    auto made = manager.createModule (PitchSequencerManager::Timing, 7);
    EXPECT_NE (dynamic_cast<TimingMidiModule*> (made.get()), nullptr);
}
