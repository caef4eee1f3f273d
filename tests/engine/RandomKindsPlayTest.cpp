// The random pitch kinds played by the generic block processing at 120 BPM
// and 48 kHz in C major, octave 4, on output channel 1: a step (a quarter
// note) is 24,000 samples and pitch 0 is note 72.

#include "kinds/BrownianMidiModule.h"
#include "ModuleRunner.h"
#include "kinds/RandomizerMidiModule.h"
#include "kinds/SquaresMidiModule.h"
#include "kinds/TuringMachineMidiModule.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int stepLength = 24000;
    const juce::Array<int> cMajor { 0, 2, 4, 5, 7, 9, 11 };

    int noteFor (double pitch) { return quantiseToScale (pitch, 0, cMajor, 4); }

    // The notes started, in order.
    std::vector<int> startedNotes (const std::vector<TimedMidi>& events)
    {
        std::vector<int> notes;
        for (const auto& e : events)
            if (e.message.isNoteOn())
                notes.push_back (e.message.getNoteNumber());
        return notes;
    }

    // Note-on times, to check that every step plays exactly once.
    std::vector<int64_t> startTimes (const std::vector<TimedMidi>& events)
    {
        std::vector<int64_t> times;
        for (const auto& e : events)
            if (e.message.isNoteOn())
                times.push_back (e.time);
        return times;
    }

    std::vector<int64_t> everyStep (int count)
    {
        std::vector<int64_t> times;
        for (int i = 0; i < count; ++i)
            times.push_back ((int64_t) i * stepLength);
        return times;
    }
}

//==============================================================================
TEST (RandomKindsPlay, SumCountsUpItsStages)
{
    for (int blockSize : { 512, 1000, 24000 })
    {
        SCOPED_TRACE (blockSize);
        ModuleHarness<SquaresMidiModule> h;
        h.runner.blockSize = blockSize;

        const auto out = h.runner.run (12 * stepLength);
        std::vector<int> expected;
        for (double sum : { 0, 2, 4, 6, 7, 9, 11, 13, 9, 11, 13, 15 })
            expected.push_back (noteFor (sum));

        EXPECT_EQ (startedNotes (out), expected);
        EXPECT_EQ (startTimes (out), everyStep (12));
        EXPECT_TRUE (hangingNotes (out).size() <= 1);
        EXPECT_TRUE (h.runner.lost.empty());
    }
}

TEST (RandomKindsPlay, WeightDrawsSevenTimesPerStep)
{
    ModuleHarness<RandomizerMidiModule> h;
    h.module.setStageProbability (2, 0.2, true);   // 0.4, 0.4, 0.2
    h.module.setStagePitch (2, 4, true);

    const auto out = h.runner.run (20 * stepLength);

    // The harness seeds the module with 1234; voice 0 draws first at each step.
    juce::Random replay (1234);
    const double pitchOfStage[] = { 0, 12, 4 };
    std::vector<int> expected { noteFor (0) };
    for (int step = 1; step < 20; ++step)
    {
        const auto r = replay.nextDouble();
        const int stage = r < 0.4 ? 0 : (r < 0.8 ? 1 : 2);
        expected.push_back (noteFor (pitchOfStage[stage]));
        for (int v = 1; v < 7; ++v)
            replay.nextDouble();
    }

    EXPECT_EQ (startedNotes (out), expected);
    EXPECT_EQ (startTimes (out), everyStep (20));
}

TEST (RandomKindsPlay, MorphChangesOneStageEachLoop)
{
    ModuleHarness<TuringMachineMidiModule> h;
    auto data = h.module.getData();

    const auto out = h.runner.run (24 * stepLength);

    juce::Random replay (1234);
    std::vector<int> expected;
    for (int loop = 0; loop < 3; ++loop)
    {
        for (int stage = 0; stage < 8; ++stage)
            expected.push_back (noteFor (getMorphStagePitch (data, stage)));

        // Voice 0 wraps: one of the eight unlocked stages gets a new value.
        const auto j = replay.nextInt (8);
        data.stages[j].value = replay.nextDouble();
    }

    EXPECT_EQ (startedNotes (out), expected);
    EXPECT_EQ (startTimes (out), everyStep (24));
}

TEST (RandomKindsPlay, MorphBranchStartsMorphTheSequence)
{
    ModuleHarness<TuringMachineMidiModule> h;
    for (int i = 0; i < 16; ++i)
        if (i != 3)
            h.module.setStageLocked (i, true);
    h.module.setMode (3, 0, true);

    // Each branch start morphs the sequence once: stage 3 is the only candidate.
    auto before = h.module.getData().stages[3].value;
    for (int i = 0; i < 3; ++i)
    {
        const auto out = h.runner.run (stepLength, { noteOnAt (h.runner.now() + 100, 60) });
        EXPECT_FALSE (startedNotes (out).empty());
        const auto now = h.module.getData().stages[3].value;
        EXPECT_NE (now, before) << i;
        before = now;
    }
}

TEST (RandomKindsPlay, BrownianWalksDownTheScaleAndWraps)
{
    ModuleHarness<BrownianMidiModule> h;
    auto d = h.module.getData();
    d.fallProbability = 1.0;
    h.module.setModuleData (d.toImage());

    const auto out = h.runner.run (10 * stepLength);
    EXPECT_EQ (startedNotes (out), (std::vector<int> { 72, 71, 69, 67, 65, 64, 62, 60, 72, 71 }));
    // The step due at the end of the run is taken already; it plays next.
    EXPECT_EQ (h.module.getData().history[8], -1);
    EXPECT_EQ (h.module.getData().history[9], -2);

    // In Transpose mode the walk shifts received notes by its degrees.
    h.module.setMode (2, 0, true);
    const auto shifted = h.runner.run (stepLength, { noteOnAt (h.runner.now() + 10, 60) });
    EXPECT_EQ (h.module.getTransposeType(), 0);
    ASSERT_EQ (startedNotes (shifted).size(), 1u);
}
