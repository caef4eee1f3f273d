// Block processing of the Beat kind, driven span by span at exact sample
// positions. Unless a test says otherwise: 120 BPM, 48 kHz, C major, octave
// 4, output channel 1, a quarter-note step (24,000 samples), the default
// rhythm x..x..x. (steps 0, 3 and 6 on), so steps sound at 0, 72,000,
// 144,000 and 192,000; a generated note is 72 with velocity 101 and lasts
// until 16 samples before the next step.

#include "ManagerRunner.h"
#include "ModuleRunner.h"
#include "kinds/RhythmMidiModule.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    struct BeatProbe : public RhythmMidiModule
    {
        using RhythmMidiModule::RhythmMidiModule;

        int pendingCount() const { return pendingNotes.count(); }
        int startedCount() const { return startedNotes.count(); }
    };

    struct Beat : public ModuleHarness<BeatProbe>
    {
        using ModuleHarness::ModuleHarness;

        BeatProbe& beat = module;

        void rhythm (const juce::String& onOff)
        {
            beat.setSequenceLength (onOff.length(), true);
            for (int i = 0; i < onOff.length(); ++i)
                beat.setStageOn (i, onOff[i] == 'x', true);
        }

        void generate (std::function<void (GenerateSettings&)> change)
        {
            auto g = beat.getGenerateSettings();
            change (g);
            beat.setGenerateSettings (g, true);
        }

        void progression (std::function<void (ProgressionSettings&)> change)
        {
            auto p = beat.getProgression();
            change (p);
            beat.setProgression (p, true);
        }

        std::string run (int64_t samples, const std::vector<TimedMidi>& input = {})
        {
            return describe (notesOnly (runner.run (samples, input)));
        }
    };

    // Note-ons and note-offs pair up: no note-off for a note that is not
    // sounding, and nothing left sounding. Answers the first fault found.
    std::string pairingFault (const std::vector<TimedMidi>& events)
    {
        std::map<std::pair<int, int>, int> open;

        for (const auto& e : events)
        {
            const auto key = std::make_pair (e.message.getChannel(), e.message.getNoteNumber());
            if (e.message.isNoteOn())
                ++open[key];
            else if (e.message.isNoteOff() && --open[key] < 0)
                return "unpaired note-off " + describe ({ e });
        }

        const auto hanging = hangingNotes (events);
        return hanging.empty() ? std::string() : "hanging " + hanging.front();
    }

    // One span of a module, called directly: the chain buffer holds the span's
    // input, and what the module leaves there is its output.
    struct Span
    {
        juce::MidiBuffer buffer;

        std::string operator() (MidiModule& m, int n, int64_t total, int start, const std::vector<TimedMidi>& in = {},
                                bool loopEnds = false)
        {
            buffer.clear();
            for (const auto& e : in)
                buffer.addEvent (e.message, (int) e.time);
            m.processBlock (buffer, n, total, start, loopEnds);

            std::vector<TimedMidi> out;
            for (const auto md : buffer)
                out.push_back ({ md.samplePosition, md.getMessage() });
            return describe (out);
        }
    };
}

//==============================================================================
// A Euclidean rhythm with step factors at 133 BPM and 44.1 kHz: sixteenth
// steps of 4,973.68 samples fall at ceil (i * period); a note lasts until
// 16 samples before the next step, scaled by its step's gate factor.
TEST (BeatGenerate, EuclideanRhythmToTheSample)
{
    const std::string expected =
        "on 1:72 v101 @0, off 1:72 @4958, "
        "on 1:72 v101 @14922, off 1:72 @17409, "
        "on 1:72 v50 @29843, off 1:72 @34801, "
        "on 1:72 v101 @39790, off 1:72 @44748, "
        "on 1:72 v101 @54711, off 1:72 @57198, "
        "on 1:72 v50 @69632, off 1:72 @74590, "
        "on 1:72 v101 @79579, off 1:72 @84537";

    struct Layout { int blockSize; std::vector<int> splits; };
    const Layout layouts[] = { { 512, {} }, { 64, {} }, { 441, {} }, { 4096, {} }, { 512, { 0, 100, 100, 301 } } };

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.blockSize);
        Beat h (133.0, 44100.0);
        h.runner.blockSize = layout.blockSize;
        h.runner.splitAt = layout.splits;
        h.progression ([] (ProgressionSettings& p) { p.syncedLengthIndex = 3; });
        h.beat.setStepGateFactor (3, 0.5);
        h.beat.setStepVelocityFactor (6, 0.5);

        EXPECT_EQ (h.run (85000), expected);
        EXPECT_TRUE (h.runner.lost.empty());
    }
}

TEST (BeatGenerate, FollowPitchPlaysTheLastReceivedNote)
{
    Beat h;
    h.beat.toggleFollowPitch();   // also stops passing the input through

    // Before any note-on the generated note plays; after one, its copy on its
    // own channel and velocity.
    EXPECT_EQ (h.run (200000, { noteOnAt (50000, 64, 90, 2), noteOffAt (60000, 64, 2) }),
               "on 1:72 v101 @0, off 1:72 @23984, "
               "on 2:64 v90 @72000, off 2:64 @95984, "
               "on 2:64 v90 @144000, off 2:64 @167984, "
               "on 2:64 v90 @192000");
}

TEST (BeatGenerate, IncomingNoteRestartsTheRhythm)
{
    Beat h;
    h.rhythm ("xx.xxxxx");
    h.generate ([] (GenerateSettings& g) { g.resetOnIncomingNotes = true; });

    // The note at 30,000 restarts at step 0: the sounding note makes room 16
    // samples before, step 0 plays there, the next step follows a period later.
    EXPECT_EQ (h.run (80000, { noteOnAt (30000, 60), noteOffAt (31000, 60) }),
               "on 1:72 v101 @0, off 1:72 @23984, on 1:72 v101 @24000, "
               "off 1:72 @29984, on 1:60 v100 @30000, on 1:72 v101 @30000, off 1:60 @31000, "
               "off 1:72 @53984, on 1:72 v101 @54000, off 1:72 @77984");
}

TEST (BeatGenerate, NoteDrivenSteps)
{
    const std::vector<TimedMidi> triggers = {
        noteOnAt (1000, 60), noteOffAt (2000, 60), noteOnAt (5000, 61), noteOffAt (6000, 61),
        noteOnAt (9000, 62), noteOffAt (10000, 62), noteOnAt (13000, 63), noteOffAt (14000, 63),
    };

    // Mirror gates: the first trigger plays step 0 without advancing, each
    // later one advances; a note ends with its trigger's note-off. A stopped
    // module reacts all the same.
    for (bool stopped : { false, true })
    {
        SCOPED_TRACE (stopped);
        Beat h;
        if (stopped)
            h.beat.requestStop();
        h.progression ([] (ProgressionSettings& p) { p.type = ProgressionType::NoteReceived; });
        h.generate ([] (GenerateSettings& g) { g.keepOriginalNotes = false; });
        ASSERT_EQ (h.beat.getGenerateSettings().gateLengthType, GateLengthType::Mirror);

        EXPECT_EQ (h.run (20000, triggers),
                   "on 1:72 v101 @1000, off 1:72 @2000, on 1:72 v101 @13000, off 1:72 @14000");
        EXPECT_EQ (h.beat.getPosition(), 3);
    }

    // Hold gates: the next trigger ends the note 16 samples before it, not
    // before the span; on a span's first sample the new note goes one later.
    Beat h;
    h.rhythm ("xxxx");
    h.progression ([] (ProgressionSettings& p) { p.type = ProgressionType::NoteReceived; });
    h.generate ([] (GenerateSettings& g)
    {
        g.keepOriginalNotes = false;
        g.gateLengthType = GateLengthType::Hold;
    });

    EXPECT_EQ (h.run (4000, { noteOnAt (1000, 60), noteOnAt (1536, 61), noteOnAt (3000, 62) }),
               "on 1:72 v101 @1000, off 1:72 @1536, on 1:72 v101 @1537, off 1:72 @2984, on 1:72 v101 @3000");
    EXPECT_TRUE (h.runner.lost.empty());
}

TEST (BeatGenerate, PauseAndStopInALaterSpan)
{
    Beat h;
    h.rhythm ("xxxxxxxx");
    h.progression ([] (ProgressionSettings& p) { p.syncedLengthIndex = 0; });   // 1,500 samples
    Span span;

    EXPECT_EQ (span (h.beat, 200, 0, 0), "on 1:72 v101 @0");

    // The note ends where the span with the request starts; received events
    // of the span are handled as by a stopped module (passed on here).
    h.beat.requestPause();
    EXPECT_EQ (span (h.beat, 312, 0, 200, { noteOnAt (250, 64) }), "off 1:72 @200, on 1:64 v100 @250");
    EXPECT_EQ (h.beat.getRunState(), ModuleRunState::Stopped);
    EXPECT_EQ (span (h.beat, 4000, 512, 0), "");

    // Paused, it resumes where it was; stopped, it restarts at step 0.
    h.beat.requestRun();
    EXPECT_EQ (span (h.beat, 512, 4512, 0), "");                  // the period goes on
    EXPECT_EQ (span (h.beat, 1500, 5024, 0), "on 1:72 v101 @788");
    EXPECT_EQ (h.beat.getPosition(), 1);

    h.beat.requestStop();
    EXPECT_EQ (span (h.beat, 300, 6524, 200), "off 1:72 @200");
    EXPECT_EQ (h.beat.getPosition(), 0);
    h.beat.requestRun();
    EXPECT_EQ (span (h.beat, 100, 6824, 37), "on 1:72 v101 @37");
}

// A loop end inside a block ends every note within the loop, whatever the
// block size; the next loop starts on step 0.
TEST (BeatGenerate, LoopEndsLeaveNoNoteHanging)
{
    for (int blockSize : { 64, 441, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Beat h (133.0, 44100.0);
        h.runner.blockSize = blockSize;
        h.rhythm ("xxxxxxxx");
        h.progression ([] (ProgressionSettings& p) { p.syncedLengthIndex = 3; });

        // A step on the loop's last sample: its note starts and ends there.
        const int64_t loop = 49738;   // step 10 falls at 49,737
        h.runner.loopLength = loop;
        const auto out = notesOnly (h.runner.run (3 * loop));
        EXPECT_TRUE (h.runner.lost.empty());

        for (int k = 1; k <= 3; ++k)
        {
            std::vector<TimedMidi> within;
            for (const auto& e : out)
                if (e.time < k * loop)
                    within.push_back (e);
            EXPECT_EQ (pairingFault (within), "") << "loop " << k;
        }

        std::vector<TimedMidi> atEnd;
        for (const auto& e : out)
            if (e.time == loop - 1 || e.time == loop)
                atEnd.push_back (e);
        EXPECT_EQ (describe (atEnd), "on 1:72 v101 @49737, off 1:72 @49737, on 1:72 v101 @49738");
    }
}

//==============================================================================
TEST (BeatTranspose, MaskPassesNotesOnlyOnOnSteps)
{
    Beat h;
    h.beat.setMode (2, 0, true);

    const auto out = h.runner.run (100000, {
        noteOnAt (1000, 61, 90, 3), noteOffAt (5000, 61, 3),         // step 0 on: quantised, on channel 1
        noteOnAt (30000, 64), aftertouchAt (30500, 64, 50), noteOffAt (31000, 64),   // step 1 off
        noteOnAt (72000, 65), noteOffAt (80000, 65, 2), noteOffAt (90000, 65),      // on the step
    });

    EXPECT_EQ (describe (out),
               "on 1:60 v90 @1000, off 1:60 @5000, raw a0 40 32 @30500, on 1:65 v100 @72000, off 1:65 @90000");
    EXPECT_EQ (h.beat.getNumSoundingNotes(), 0);
}

TEST (BeatTranspose, HoldOnePlaysOnlyTheLatestWaitingNote)
{
    Beat h;
    h.beat.setMode (2, 0, true);
    h.beat.setRearrangeMode (2);

    // Keys still down at the step: the note ends 16 samples before the next step.
    EXPECT_EQ (h.run (110000, { noteOnAt (30000, 60), noteOnAt (31000, 62), noteOnAt (32000, 64),
                                noteOffAt (100000, 60), noteOffAt (100000, 62), noteOffAt (100000, 64) }),
               "on 1:64 v100 @72000, off 1:64 @95984");
    EXPECT_EQ (h.beat.pendingCount(), 0);
    EXPECT_EQ (h.beat.startedCount(), 0);
}

TEST (BeatTranspose, HoldAllPlaysEveryWaitingNoteForItsHeldLength)
{
    // (No block may start between a step's early note-off and the step.)
    for (int blockSize : { 512, 63, 441 })
    {
        SCOPED_TRACE (blockSize);
        Beat h;
        h.runner.blockSize = blockSize;
        h.beat.setMode (2, 0, true);
        h.beat.setRearrangeMode (3);

        // Released between steps: each plays at the next on-step for as long
        // as it was held, or until 16 samples before the following step.
        // Notes on the step itself sound at once, a chord all together.
        const auto out = h.runner.run (200000, {
            noteOnAt (24000, 60), noteOffAt (34000, 60),    // on an off-step: waits
            noteOnAt (31000, 62), noteOffAt (45000, 62),
            noteOnAt (32000, 64), noteOffAt (60000, 64),
            noteOnAt (72000, 67), noteOnAt (72000, 69), noteOffAt (80000, 69), noteOffAt (150000, 67),
        });

        EXPECT_EQ (describe (notesOnly (out)),
                   "on 1:60 v100 @72000, on 1:62 v100 @72000, on 1:64 v100 @72000, on 1:67 v100 @72000, "
                   "on 1:69 v100 @72000, off 1:69 @80000, off 1:60 @82000, off 1:62 @86000, "
                   "off 1:64 @95984, off 1:67 @95984");
        EXPECT_EQ (pairingFault (out), "");
        EXPECT_TRUE (h.runner.lost.empty());
    }
}

TEST (BeatTranspose, HeldNotesAreMatchedOnNoteAndChannel)
{
    Beat h;
    h.beat.setMode (2, 0, true);
    h.beat.setRearrangeMode (3);

    // Two waiting 60s on two channels: each release belongs to its own.
    EXPECT_EQ (h.run (160000, { noteOnAt (30000, 60, 100, 1), noteOnAt (31000, 60, 80, 2), noteOffAt (40000, 60, 2),
                                noteOffAt (150000, 60, 1) }),
               "on 1:60 v100 @72000, on 2:60 v80 @72000, off 2:60 @81000, off 1:60 @95984");
}

TEST (BeatTranspose, RhythmFollowsNoteDrivenSteps)
{
    // Under note progression the triggers move the rhythm: Mask lets a note
    // through when its own trigger lands on an on-step, Hold all releases
    // the waiting notes there.
    Beat mask;
    mask.beat.setMode (2, 0, true);
    mask.progression ([] (ProgressionSettings& p) { p.type = ProgressionType::NoteReceived; });
    EXPECT_EQ (mask.run (30000, { noteOnAt (1000, 60), noteOffAt (2000, 60), noteOnAt (5000, 62),
                                  noteOnAt (9000, 64), noteOnAt (13000, 65), noteOffAt (20000, 65) }),
               "on 1:60 v100 @1000, off 1:60 @2000, on 1:65 v100 @13000, off 1:65 @20000");

    Beat hold;
    hold.beat.setMode (2, 0, true);
    hold.beat.setRearrangeMode (3);
    hold.progression ([] (ProgressionSettings& p) { p.type = ProgressionType::NoteReceived; });
    EXPECT_EQ (hold.run (30000, { noteOnAt (1000, 60), noteOffAt (1500, 60), noteOnAt (5000, 62), noteOffAt (6000, 62),
                                  noteOnAt (9000, 64), noteOffAt (9500, 64), noteOnAt (13000, 65), noteOffAt (13100, 65) }),
               "on 1:60 v100 @13000, on 1:62 v100 @13000, on 1:64 v100 @13000, "
               "off 1:60 @13500, off 1:64 @13500, off 1:62 @14000");
}

//==============================================================================
// Random playing through every mode, with a loop, a pause and a stop, over
// several block layouts: nothing is written outside its span, and every
// note-off pairs with a note-on.
TEST (BeatProcessing, EveryNoteOffIsPaired)
{
    struct Setup { int mode, rearrange; ProgressionType type; bool keepOriginals; bool follow; };
    const Setup setups[] = {
        { 1, 1, ProgressionType::TimePeriod, true, false },
        { 1, 1, ProgressionType::TimePeriod, false, true },
        { 1, 1, ProgressionType::NoteReceived, false, false },
        { 2, 1, ProgressionType::TimePeriod, false, false },
        { 2, 2, ProgressionType::TimePeriod, false, false },
        { 2, 3, ProgressionType::TimePeriod, false, false },
        { 2, 3, ProgressionType::NoteReceived, false, false },
    };

    struct Layout { int blockSize; std::vector<int> splits; };
    const Layout layouts[] = { { 512, {} }, { 64, {} }, { 441, { 7, 200 } } };

    juce::Random random (77);
    std::vector<TimedMidi> input;
    for (int i = 0; i < 80; ++i)
    {
        const auto t = (int64_t) random.nextInt (300000);
        const auto note = 60 + random.nextInt (6);
        const auto channel = 1 + random.nextInt (2);
        input.push_back (noteOnAt (t, note, 100, channel));
        input.push_back (noteOffAt (t + 1 + random.nextInt (40000), note, channel));
    }

    for (const auto& setup : setups)
    {
        for (const auto& layout : layouts)
        {
            SCOPED_TRACE (std::to_string (setup.mode) + "/" + std::to_string (setup.rearrange) + "/"
                          + std::to_string ((int) setup.type) + " block " + std::to_string (layout.blockSize));
            Beat h (133.0, 44100.0);
            h.runner.blockSize = layout.blockSize;
            h.runner.splitAt = layout.splits;
            h.runner.loopLength = 123457;
            h.rhythm ("x.xx.x.xx");
            h.beat.setStepGateFactor (2, 2.0);
            h.beat.setMode (setup.mode, 0, true);
            h.beat.setRearrangeMode (setup.rearrange);
            h.progression ([&] (ProgressionSettings& p) { p.type = setup.type; p.syncedLengthIndex = 5; });
            h.generate ([&] (GenerateSettings& g) { g.keepOriginalNotes = setup.keepOriginals; });
            if (setup.follow)
                h.beat.toggleFollowPitch();

            h.runner.beforeBlock = [&h] (int64_t t)
            {
                if (t >= 150000 && t < 150000 + h.runner.blockSize)
                    h.beat.requestPause();
                if (t >= 180000 && t < 180000 + h.runner.blockSize)
                    h.beat.requestRun();
                if (t >= 400000 && t < 400000 + h.runner.blockSize)
                    h.beat.requestStop();
            };

            const auto out = h.runner.run (420000, input);
            EXPECT_TRUE (h.runner.lost.empty());
            EXPECT_EQ (pairingFault (out), "");
            EXPECT_EQ (h.beat.getNumSoundingNotes(), 0);
        }
    }
}

//==============================================================================
TEST (BeatInChain, MasksTheNotesOfTheStageBefore)
{
    // A Step module playing quarter notes, then a Beat masking them with x.
    // at the same step length: every second note is let through.
    ManagerHarness m;
    m.manager.resetForMidiOutput();
    m.manager.addModule (PitchSequencerManager::Rhythm, true);
    auto* beat = dynamic_cast<RhythmMidiModule*> (m.manager.getModule (1));
    ASSERT_NE (beat, nullptr);
    beat->setMode (2, 0, true);
    beat->setSequenceLength (2, true);
    beat->setStageOn (1, false, true);
    m.manager.play (false);

    EXPECT_EQ (describe (m.runner.run (72001)),
               "on 1:72 v101 @0, off 1:72 @23984, on 1:72 v101 @48000, off 1:72 @71984");
}
