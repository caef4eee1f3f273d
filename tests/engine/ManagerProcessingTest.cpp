// Per-block chain processing: the sequence loop and its split spans,
// playback control by notes and a controller, queued edits at block
// boundaries, host position jumps and step recording.

#include "ChainEventLog.h"
#include "ManagerRunner.h"
#include "ManagerTestKinds.h"
#include "kinds/StepSequencerMidiModule.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int probeKind = PitchSequencerManager::Randomizer;

    struct ManagerProcessing : public ::testing::Test
    {
        ManagerHarness h;   // 120 BPM, 48 kHz: one 4/4 bar is 96000 samples
        PitchSequencerManager& m = h.manager;

        void SetUp() override
        {
            // Loop-finish progression: the probe makes no timed notes of its own.
            registerProbe (m, probeKind, 1);
            registerProbe (m, PitchSequencerManager::Squares);
        }

        ProbeModule& probe (int index = 0)
        {
            auto* p = probeAt (m, index);
            EXPECT_NE (p, nullptr);
            return *p;
        }

        // Two probes in the chain, playing, one block in.
        void playTwoProbes()
        {
            m.addModule (probeKind, false);
            m.addModule (probeKind, false);
            m.play (false);
            h.runner.run (512);
        }

        // Spans of one probe that touch [from, to) of absolute time.
        static std::vector<SpanCall> spansBetween (const ProbeModule& p, int64_t from, int64_t to)
        {
            std::vector<SpanCall> result;
            for (const auto& s : p.spans)
                if (s.blockTotal + s.startSample + s.numSamples > from && s.blockTotal + s.startSample < to)
                    result.push_back (s);
            return result;
        }
    };
}

//==============================================================================
TEST_F (ManagerProcessing, LoopLength)
{
    const struct
    {
        double tempo, rate;
        int numerator, denominator, bars, lengthType;
        int64_t expected;
    } cases[] = {
        { 120.0, 48000.0, 4, 4, 4, 2, 384000 },
        { 120.0, 44100.0, 3, 4, 1, 2, 66150 },
        { 70.0, 48000.0, 4, 4, 1, 2, 164571 },        // the bar is truncated before the bars multiply
        { 70.0, 48000.0, 4, 4, 3, 2, 493713 },
        { 120.0, 48000.0, 4, 4, 0, 2, 96000 },         // bars are 1..32
        { 120.0, 48000.0, 4, 4, 99, 2, 96000 * 32 },
        { 0.0, 48000.0, 4, 4, 4, 2, 0 },              // no tempo: no loop
        { -5.0, 48000.0, 4, 4, 4, 2, 0 },
        { 120.0, 0.0, 4, 4, 4, 2, 0 },
        { 120.0, 48000.0, 0, 4, 4, 2, 0 },
        { 120.0, 48000.0, 4, 4, 4, 1, 0 },              // free running
        { 1.0e9, 48000.0, 4, 4, 1, 2, 1 },              // never below one sample
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tempo) + " BPM, " + juce::String (c.rate) + " Hz, " + juce::String (c.bars) + " bars");
        ManagerHarness fresh (c.tempo, c.rate);
        auto& ctx = fresh.manager.context;
        ctx.numerator = c.numerator;
        ctx.denominator = c.denominator;
        ctx.barRatio = (double) c.numerator / c.denominator;
        ctx.sequenceLengthBars = c.bars;
        ctx.sequenceLengthType = c.lengthType;
        EXPECT_EQ (fresh.manager.getLoopLengthInSamples(), c.expected);

        // Whatever the numbers, blocks run.
        fresh.manager.addModule (PitchSequencerManager::StepSequencer, false);
        fresh.manager.play (false);
        fresh.runner.run (2048);
        EXPECT_EQ (fresh.manager.getPlayPosition(), 2048);
    }
}

TEST_F (ManagerProcessing, LoopEndSplitsTheBlockThatHoldsIt)
{
    // One bar loops every 96000 samples; the split depends on the block size.
    const struct
    {
        int blockSize;
        std::vector<SpanCall> around;   // the spans from 95000 to 97000
    } cases[] = {
        { 512, { { 512, 94720, 0, false }, { 512, 95232, 0, false }, { 256, 95744, 0, true }, { 256, 95744, 256, false },
                 { 512, 96256, 0, false }, { 512, 96768, 0, false } } },
        { 480, { { 480, 94560, 0, false }, { 480, 95040, 0, false }, { 480, 95520, 0, true }, { 480, 96000, 0, false },
                 { 480, 96480, 0, false }, { 480, 96960, 0, false } } },
        { 700, { { 700, 94500, 0, false }, { 700, 95200, 0, false }, { 100, 95900, 0, true }, { 600, 95900, 100, false },
                 { 700, 96600, 0, false } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blockSize);
        ManagerHarness fresh;
        registerProbe (fresh.manager, probeKind);
        fresh.manager.turnOnReset (1);
        fresh.manager.addModule (probeKind, false);
        fresh.manager.play (false);
        fresh.runner.blockSize = c.blockSize;
        fresh.runner.run (2 * 96000 + 5000);

        auto& p = *probeAt (fresh.manager, 0);
        EXPECT_EQ (spansBetween (p, 95000, 97000), c.around);
        EXPECT_EQ (p.loopEnds(), 2);
        EXPECT_EQ (p.restarts(), 2);
        EXPECT_EQ (fresh.manager.getPlayPosition(), 2 * 96000 + 5000);   // never wrapped
        EXPECT_EQ (fresh.manager.getTotalSamples(), 2 * 96000 + 5000);
    }
}

TEST_F (ManagerProcessing, LoopEndFromTheStartAndWhileStopped)
{
    // A 1/4 bar of 24000 samples: a 30000-sample block from position 0 is
    // not split, the next one is.
    m.context.numerator = 1;
    m.context.barRatio = 0.25;
    m.turnOnReset (1);
    m.addModule (probeKind, false);
    m.play (false);
    h.runner.blockSize = 30000;
    h.runner.run (60000);

    EXPECT_EQ (probe().spans, (std::vector<SpanCall> { { 30000, 0, 0, false }, { 18000, 30000, 0, true }, { 12000, 30000, 18000, false } }));

    // Stopped at a loop end, or paused just before one: no split, no loop end.
    h.runner.blockSize = 512;
    for (auto stop : { 0, 1 })
    {
        if (stop == 0)
            m.stopAndReset (false);
        else
        {
            m.play (false);
            h.runner.run (24000 - 100);
            m.pause (false);
        }

        probe().spans.clear();
        h.runner.run (2048);
        EXPECT_EQ (probe().spans.size(), 4u);
        EXPECT_EQ (probe().loopEnds(), 0);
    }
}

TEST_F (ManagerProcessing, EventsAreSplitBetweenChainAndPassThrough)
{
    // The probe passes everything through: the output holds the span's
    // events, chain events first at equal positions.
    m.addModule (probeKind, false);
    const std::vector<TimedMidi> input {
        controllerAt (10, 7, 100), noteOnAt (10, 60), { 20, juce::MidiMessage::pitchWheel (1, 9000) },
        { 30, juce::MidiMessage::aftertouchChange (1, 60, 50) }, noteOffAt (600, 60),
    };
    const auto out = h.runner.run (1024, input);
    EXPECT_EQ (describe (out), "on 1:60 v100 @10, cc 1:7=100 @10, raw e0 28 46 @20, raw a0 3c 32 @30, off 1:60 @600");
}

TEST_F (ManagerProcessing, PlaybackByStartNoteWithHold)
{
    m.noteControl.active = true;
    m.noteControl.startNote = 48;
    m.addModule (probeKind, false);

    auto out = h.runner.run (512, { noteOnAt (100, 48), noteOnAt (200, 60) });
    EXPECT_EQ (probe().spans, (std::vector<SpanCall> { { 100, 0, 0, false }, { 412, 0, 100, false } }));
    EXPECT_EQ (probe().runStatesSeen, (std::vector<ModuleRunState> { ModuleRunState::Stopped, ModuleRunState::Running }));
    EXPECT_TRUE (m.isPlaying());
    EXPECT_EQ (m.getPlayPosition(), 412);
    EXPECT_EQ (describe (out), "on 1:60 v100 @200");   // the start note never reaches the output

    // Releasing the start note stops and resets (or pauses).
    out = h.runner.run (512, { noteOffAt (512 + 300, 48) });
    EXPECT_FALSE (m.isPlaying());
    EXPECT_EQ (m.getPlayPosition(), 0);
    EXPECT_EQ (probe().runStatesSeen.back(), ModuleRunState::StopRequested);
    EXPECT_EQ (describe (out), "");

    m.noteControl.pauseOnStop = true;
    h.runner.run (512, { noteOnAt (1024, 48), noteOffAt (1024 + 256, 48) });
    EXPECT_FALSE (m.isPlaying());
    EXPECT_EQ (m.getPlayPosition(), 256);
    EXPECT_EQ (probe().runStatesSeen.back(), ModuleRunState::PauseRequested);

    // A note-off of the start note while stopped does nothing.
    h.runner.run (512, { noteOffAt (1536 + 10, 48) });
    EXPECT_FALSE (m.isPlaying());
    EXPECT_EQ (m.getPlayPosition(), 256);
}

TEST_F (ManagerProcessing, PlaybackByStartAndStopNotes)
{
    m.noteControl.startNote = 48;
    m.noteControl.stopNote = 50;
    m.noteControl.hold = false;
    m.addModule (probeKind, false);

    // Start and stop at one sample cancel each other, and the pending skip
    // makes the next control event of the block ineffective too.
    h.runner.run (512, { noteOnAt (100, 48), noteOnAt (100, 50), noteOnAt (300, 48) });
    EXPECT_FALSE (m.isPlaying());
    EXPECT_EQ (probe().spans.size(), 1u);

    const auto out = h.runner.run (512, { noteOnAt (512 + 10, 48), noteOnAt (512 + 400, 50), noteOffAt (512 + 450, 50), noteOnAt (512 + 450, 61) });
    EXPECT_FALSE (m.isPlaying());
    EXPECT_EQ (probe().spans.back(), (SpanCall { 112, 512, 400, false }));
    EXPECT_EQ (m.getPlayPosition(), 0);
    EXPECT_EQ (describe (out), "on 1:61 v100 @962");

    // With hold on, the stop note is an ordinary note.
    m.noteControl.hold = true;
    EXPECT_EQ (describe (h.runner.run (512, { noteOnAt (1024 + 5, 50) })), "on 1:50 v100 @1029");

    // One key as both: it starts while stopped and stops while playing.
    m.noteControl.hold = false;
    m.noteControl.stopNote = 48;
    h.runner.run (512, { noteOnAt (1536 + 20, 48) });
    EXPECT_TRUE (m.isPlaying());
    EXPECT_EQ (describe (h.runner.run (512, { noteOnAt (2048 + 30, 48) })), "");
    EXPECT_FALSE (m.isPlaying());
}

TEST_F (ManagerProcessing, PlaybackByController)
{
    m.noteControl.ccNumber = 64;
    m.addModule (probeKind, false);

    auto out = h.runner.run (512, { controllerAt (10, 64, 63), controllerAt (20, 1, 5), controllerAt (300, 64, 62) });
    EXPECT_FALSE (m.isPlaying());
    EXPECT_EQ (probe().spans, (std::vector<SpanCall> { { 10, 0, 0, false }, { 290, 0, 10, false }, { 212, 0, 300, false } }));
    EXPECT_EQ (m.getPlayPosition(), 0);
    EXPECT_EQ (describe (out), "cc 1:1=5 @20");

    // 63 and 62 at one sample cancel; a repeated start while playing is no event.
    h.runner.run (512, { controllerAt (512 + 5, 64, 127), controllerAt (512 + 6, 64, 100) });
    EXPECT_TRUE (m.isPlaying());
    h.runner.run (512, { controllerAt (1024 + 5, 64, 10), controllerAt (1024 + 5, 64, 70) });
    EXPECT_TRUE (m.isPlaying());
}

//==============================================================================
TEST_F (ManagerProcessing, InsertWhilePlayingPausesUntilTheBoundary)
{
    playTwoProbes();

    m.requestInsertModule (1, PitchSequencerManager::Squares);
    m.requestInsertModule (2, PitchSequencerManager::Squares);   // index 2 is not in the chain
    EXPECT_FALSE (m.isPlaying());
    EXPECT_EQ (probe (1).getRunState(), ModuleRunState::PauseRequested);

    h.runner.run (512);
    EXPECT_EQ (probe (0).runStatesSeen.back(), ModuleRunState::PauseRequested);   // the last span before the insert
    ASSERT_EQ (m.getNumModules(), 3);
    EXPECT_EQ (m.getModuleKind (1), PitchSequencerManager::Squares);
    EXPECT_EQ (m.getModuleMode (1), 2);   // the mode of the module it was put before
    EXPECT_TRUE (m.isPlaying());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (m.getModule (i)->getRunState(), ModuleRunState::Running);
    EXPECT_EQ (m.getPlayPosition(), 1024 - 512);   // the paused block did not move it
    EXPECT_EQ (h.undoManager.getUndoDescription(), "module insert");
    EXPECT_EQ (processorEvents (m), "inserted 1");
    EXPECT_EQ (editorEvents (m), "inserted 1");

    // Appending goes through addModule; an insert at the count is dropped.
    m.requestInsertModule (3, probeKind);
    EXPECT_TRUE (m.isPlaying());
    EXPECT_FALSE (m.hasQueuedEdits());
}

// A queued edit pauses and plays on at the boundary, unless the user paused
// or stopped meanwhile.
TEST_F (ManagerProcessing, PauseOrStopWhileAnEditWaitsIsKept)
{
    const std::function<void()> edits[] = { [this] { m.requestMoveModule (0, 1); },
                                            [this] { m.requestInsertModule (0, probeKind); } };
    for (const bool stop : { false, true })
        for (size_t e = 0; e < std::size (edits); ++e)
        {
            SCOPED_TRACE ((stop ? "stop, edit " : "pause, edit ") + std::to_string (e));
            playTwoProbes();

            edits[e]();
            if (stop)
                m.stopAndReset (false);
            else
                m.pause (false);
            h.runner.run (512);
            EXPECT_FALSE (m.isPlaying());
            EXPECT_FALSE (m.hasQueuedEdits());

            m.clearChain();
        }
}

TEST_F (ManagerProcessing, ChangeOfKindSilencesOnlyItsSlot)
{
    playTwoProbes();

    GeneratedNote note;
    note.output.note = 70;
    note.output.channel = 1;
    probe (1).sounding().push_back (note);

    m.requestModuleTypeChange (1, PitchSequencerManager::Squares, false);
    EXPECT_TRUE (m.isPlaying());

    // The slot's sounding note ends once, the other module kept running.
    auto out = h.runner.run (512);
    EXPECT_EQ (probe (0).runStatesSeen.back(), ModuleRunState::Running);
    EXPECT_EQ (m.getModuleKind (1), PitchSequencerManager::Squares);
    EXPECT_EQ (m.getModule (1)->getRunState(), ModuleRunState::Running);

    const auto more = h.runner.run (512);
    out.insert (out.end(), more.begin(), more.end());
    EXPECT_EQ (std::count_if (out.begin(), out.end(), [] (auto& e) { return e.message.isNoteOff() && e.message.getNoteNumber() == 70; }), 1);
}

TEST_F (ManagerProcessing, HostPositionJumps)
{
    m.addModule (probeKind, false);
    m.addModule (PitchSequencerManager::Squares, false);   // timed
    m.play (false);

    // Per-cycle stage changes are suspended while the voices realign.
    probe (1).cycleChanges = 3;

    m.syncToHostPosition (8.0, 4.0);   // back
    EXPECT_EQ (m.getPlayPosition(), 96000);
    EXPECT_EQ (probe (1).cycleChangeWrites, (std::vector<int> { 0, 3 }));
    EXPECT_EQ (probe (0).cycleChangeWrites, (std::vector<int> {}));
    EXPECT_EQ (probe (0).restarts(), 1);
    EXPECT_EQ (probe (1).restarts(), 1);

    m.syncToHostPosition (4.0, 6.0);   // forward: no restart without a loop
    EXPECT_EQ (m.getPlayPosition(), 144000);
    EXPECT_EQ (probe (1).restarts(), 1);

    // Pre-roll: the position counts up to zero and the first timed step waits.
    m.syncToHostPosition (-1.0, -1.0);
    EXPECT_EQ (m.getPlayPosition(), -24000);
    EXPECT_EQ (probe (1).elapsed(), -24000.0);
    EXPECT_FALSE (probe (1).stepIsPending());
    EXPECT_EQ (probe (0).elapsed(), 0.0);

    // With a one-bar loop, pre-roll does not move the loop end.
    m.turnOnReset (1);
    probe (0).spans.clear();
    h.runner.run (24000 + 96000 + 512);
    EXPECT_EQ (probe (0).loopEnds(), 1);
    const auto& spans = probe (0).spans;
    const auto ends = std::find_if (spans.begin(), spans.end(), [] (auto& s) { return s.loopEndsHere; });
    ASSERT_NE (ends, spans.end());
    EXPECT_EQ (ends->blockTotal + ends->startSample + ends->numSamples, 24000 + 96000);

    // A forward jump across the loop end restarts timed modules only.
    const auto restarts = probe (1).restarts();
    const auto untimed = probe (0).restarts();
    m.syncToHostPosition (3.0, 5.0);
    EXPECT_EQ (probe (1).restarts(), restarts + 1);
    m.syncToHostPosition (5.0, 6.0);
    EXPECT_EQ (probe (1).restarts(), restarts + 1);
    EXPECT_EQ (probe (0).restarts(), untimed);
}

TEST_F (ManagerProcessing, StepRecordingRoundTrip)
{
    m.resetForMidiOutput();   // one Step module, C major, octave 4
    m.play (false);
    h.runner.run (512);

    m.armStepRecording (0);
    EXPECT_FALSE (m.isPlaying());
    EXPECT_EQ (m.getPlayPosition(), 0);
    EXPECT_TRUE (m.isRecordArmed());

    // Recording starts after the next span.
    h.runner.run (512, { noteOnAt (512 + 10, 99) });
    EXPECT_TRUE (m.isRecording());
    EXPECT_EQ (dynamic_cast<StepSequencerMidiModule*> (m.getModule (0))->getData().stages[0].pitch, 0);

    // Queued edits wait while recording runs.
    m.requestMoveModule (0, 0);

    const std::vector<int> notes { 60, 62, 64, 65, 67, 69, 71, 72 };
    std::vector<TimedMidi> input;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        input.push_back (noteOnAt (1024 + 100 * (int64_t) i, notes[i]));
        input.push_back (noteOffAt (1024 + 100 * (int64_t) i + 50, notes[i]));
    }
    input.push_back (noteOnAt (2000, 50));   // after the wrap, in the same span: still written

    const auto totalBefore = m.getTotalSamples();
    const auto out = h.runner.run (1024, input);
    EXPECT_EQ (notesOnly (out).size(), input.size());   // the input passes unchanged
    EXPECT_FALSE (m.isRecording());
    EXPECT_EQ (m.getTotalSamples(), totalBefore);       // the counters stood still
    EXPECT_TRUE (m.hasQueuedEdits());

    auto* step = dynamic_cast<StepSequencerMidiModule*> (m.getModule (0));
    ASSERT_NE (step, nullptr);
    const auto data = step->getData();
    const auto context = m.getModuleContext();

    // Each recorded note plays back as itself.
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ (quantiseToScale (data.stages[i].pitch, context.rootNote, context.quantizedPitches, context.octave),
                   i == 0 ? 50 : notes[i]) << i;
    EXPECT_EQ (data.stages[1].pitch, 62 - 72);
    EXPECT_EQ (data.stages[0].pitch, 50 - 72);   // the ninth note wrapped onto stage 0

    h.runner.run (512);
    EXPECT_FALSE (m.hasQueuedEdits());

    // No octave and root 2: 60 is stored as 46, which plays 60.
    ManagerHarness other;
    other.manager.resetForMidiOutput();
    other.manager.clearOctave();
    other.manager.setRootNote (2);
    other.manager.armStepRecording (0);
    other.runner.run (512);
    other.runner.run (512, { noteOnAt (600, 60) });
    auto* otherStep = dynamic_cast<StepSequencerMidiModule*> (other.manager.getModule (0));
    EXPECT_EQ (otherStep->getData().stages[0].pitch, 46);
    EXPECT_EQ (otherStep->getCurrentStage (0), 1);

    // Play ends a recording and starts the module from its top.
    other.manager.play (false);
    EXPECT_FALSE (other.manager.isRecording());
    EXPECT_EQ (otherStep->getCurrentStage (0), 0);

    // Only Step modules record.
    m.addModule (probeKind, false);
    m.armStepRecording (1);
    EXPECT_FALSE (m.isRecordArmed());

    // A move applied before the armed recording starts takes the target along.
    m.armStepRecording (0);
    m.requestMoveModule (0, 1);
    h.runner.run (512);
    ASSERT_TRUE (m.isRecording());
    auto* moved = dynamic_cast<StepSequencerMidiModule*> (m.getModule (1));
    ASSERT_NE (moved, nullptr);
    const auto stage = moved->getCurrentStage (0);
    h.runner.run (512, { noteOnAt (h.runner.now() + 10, 64) });
    EXPECT_EQ (quantiseToScale (moved->getData().stages[stage].pitch, context.rootNote, context.quantizedPitches, context.octave), 64);
    EXPECT_EQ (moved->getCurrentStage (0), stage + 1);
}

//==============================================================================
// End to end with Step modules: C major, octave 4, stage pitch 0 plays 72, a
// quarter-note step, notes of velocity 101 that end 16 samples before the
// next step.

namespace
{
    StepSequencerMidiModule& stepAt (PitchSequencerManager& m, int index)
    {
        auto* step = dynamic_cast<StepSequencerMidiModule*> (m.getModule (index));
        EXPECT_NE (step, nullptr);
        return *step;
    }

    void setStages (PitchSequencerManager& m, int index, std::vector<int> pitches)
    {
        for (size_t i = 0; i < pitches.size(); ++i)
            stepAt (m, index).setStagePitch ((int) i, pitches[i], true);
    }

    // Two Step modules that both generate: slot 0 plays 81, slot 1 plays 84.
    void twoGenerators (PitchSequencerManager& m)
    {
        m.resetForMidiOutput();
        m.addModule (PitchSequencerManager::StepSequencer, false);
        m.getModule (1)->setMode ((int) ModuleMode::Generate, 0, true);
        setStages (m, 0, std::vector<int> (8, 9));
        setStages (m, 1, std::vector<int> (8, 12));
    }

    // Two generators (after the probe kind, when asked) played for 50,000
    // samples, with `edit` made as the block at 30208 starts; their output.
    std::string playEditedAt30208 (ManagerHarness& run, bool withProbeKind, const std::function<void()>& edit)
    {
        if (withProbeKind)
            registerProbe (run.manager, probeKind, 1, { 1 });
        twoGenerators (run.manager);
        run.manager.play (false);
        run.runner.beforeBlock = [&edit] (int64_t t)
        {
            if (t == 30208)
                edit();
        };

        auto out = describe (run.runner.run (50000));
        run.runner.beforeBlock = nullptr;
        return out;
    }
}

TEST_F (ManagerProcessing, LoopRestartsTheSequenceWhateverTheBlockSize)
{
    const struct
    {
        double tempo, rate;
        int numerator, denominator, bars;
        int64_t loop;
    } cases[] = {
        { 120.0, 48000.0, 4, 4, 1, 96000 },
        { 120.0, 44100.0, 3, 4, 1, 66150 },
        { 100.0, 48000.0, 5, 8, 2, 144000 },
        { 70.0, 48000.0, 4, 4, 1, 164571 },   // the bar truncates to whole samples; steps fall between samples
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tempo) + " BPM, " + juce::String (c.rate) + " Hz, "
                      + juce::String (c.numerator) + "/" + juce::String (c.denominator));
        std::string first;

        for (int blockSize : { 512, 480, 700, 1000, 4096 })
        {
            ManagerHarness run (c.tempo, c.rate);
            auto& p = run.manager;
            p.context.numerator = c.numerator;
            p.context.denominator = c.denominator;
            p.context.barRatio = (double) c.numerator / c.denominator;
            p.resetForMidiOutput();
            setStages (p, 0, { 0, 2, 4, 5, 7, 9, 11, 12 });
            p.turnOnReset (c.bars);
            ASSERT_EQ (p.getLoopLengthInSamples(), c.loop);

            p.play (false);
            run.runner.blockSize = blockSize;
            const auto out = describe (run.runner.run (2 * c.loop + c.loop / 2));

            if (first.empty())
                first = out;
            EXPECT_EQ (out, first) << blockSize;
        }

        // Each loop starts again on the first stage.
        for (int64_t k = 0; k <= 2; ++k)
            EXPECT_NE (first.find ("on 1:72 v101 @" + std::to_string (k * c.loop) + ","), std::string::npos) << k;
    }

    // The plain 4/4 case, spelled out: a fifth step would have played 79.
    m.resetForMidiOutput();
    setStages (m, 0, { 0, 2, 4, 5, 7, 9, 11, 12 });
    m.turnOnReset (1);
    m.play (false);
    EXPECT_EQ (describe (h.runner.run (96001)),
               "on 1:72 v101 @0, off 1:72 @23984, on 1:74 v101 @24000, off 1:74 @47984, on 1:76 v101 @48000, "
               "off 1:76 @71984, on 1:77 v101 @72000, off 1:77 @95984, on 1:72 v101 @96000");
}

TEST_F (ManagerProcessing, StartNoteStartsAndReleaseStopsTheSequence)
{
    m.resetForMidiOutput();
    setStages (m, 0, { 0, 2, 4, 5, 7, 9, 11, 12 });
    m.noteControl.startNote = 48;

    const auto out = h.runner.run (60000, { noteOnAt (1000, 48), noteOffAt (30000, 48), noteOnAt (40000, 48) });
    EXPECT_EQ (describe (out), "on 1:72 v101 @1000, off 1:72 @24984, on 1:74 v101 @25000, off 1:74 @30000, "
                               "on 1:72 v101 @40000");
}

TEST_F (ManagerProcessing, HostPreRollDelaysTheFirstStepToHostZero)
{
    m.resetForMidiOutput();
    setStages (m, 0, { 0, 2, 4, 5, 7, 9, 11, 12 });
    m.turnOnReset (1);
    m.play (false);
    m.syncToHostPosition (-1.0, -1.0);

    // One beat of pre-roll, then the loop of one bar from host zero.
    EXPECT_EQ (describe (h.runner.run (24000 + 96000 + 1)),
               "on 1:72 v101 @24000, off 1:72 @47984, on 1:74 v101 @48000, off 1:74 @71984, on 1:76 v101 @72000, "
               "off 1:76 @95984, on 1:77 v101 @96000, off 1:77 @119984, on 1:72 v101 @120000");
}

TEST_F (ManagerProcessing, QueuedEditsInAPlayingChain)
{
    const std::string untouched = "on 1:81 v101 @0, on 1:84 v101 @0, off 1:81 @23984, off 1:84 @23984, "
                                  "on 1:81 v101 @24000, on 1:84 v101 @24000, ";

    // An insertion pauses both generators at the request and resumes them
    // at the boundary, each keeping its phase.
    {
        ManagerHarness run;
        EXPECT_EQ (playEditedAt30208 (run, true, [&run] { run.manager.requestInsertModule (1, probeKind); }),
                   untouched + "off 1:81 @30208, off 1:84 @30208, on 1:81 v101 @48512, on 1:84 v101 @48512");
        EXPECT_EQ (run.manager.getNumModules(), 3);
    }

    // A move pauses the same way; afterwards slot order decides the event order.
    {
        ManagerHarness run;
        EXPECT_EQ (playEditedAt30208 (run, false, [&run] { run.manager.requestMoveModule (1, 0); }),
                   untouched + "off 1:81 @30208, off 1:84 @30208, on 1:84 v101 @48512, on 1:81 v101 @48512");
    }

    // A change of kind silences its slot only, once; the other plays on.
    {
        ManagerHarness run;
        EXPECT_EQ (playEditedAt30208 (run, true, [&run] { run.manager.requestModuleTypeChange (1, probeKind, false); }),
                   untouched + "off 1:84 @30208, off 1:81 @47984, on 1:81 v101 @48000");
        EXPECT_EQ (run.manager.getModuleKind (1), probeKind);
    }

    // A deletion ends the deleted module's note in the next block.
    {
        ManagerHarness run;
        EXPECT_EQ (playEditedAt30208 (run, false, [&run] { run.manager.deleteModule (1, false); }),
                   untouched + "off 1:84 @30208, off 1:81 @47984, on 1:81 v101 @48000");
    }
}

TEST_F (ManagerProcessing, RecordedStepsPlayBackAsRecorded)
{
    m.resetForMidiOutput();
    m.armStepRecording (0);
    h.runner.run (512);

    const std::vector<int> notes { 60, 62, 64, 65, 67, 69, 71, 72 };
    std::vector<TimedMidi> input;
    for (size_t i = 0; i < notes.size(); ++i)
        input.push_back (noteOnAt (1000 + 100 * (int64_t) i, notes[i]));
    h.runner.run (2048, input);
    ASSERT_FALSE (m.isRecording());

    m.play (false);
    const auto out = notesOnly (h.runner.run (8 * 24000));
    std::vector<int> played;
    for (const auto& e : out)
        if (e.message.isNoteOn())
            played.push_back (e.message.getNoteNumber());
    EXPECT_EQ (played, notes);
}
