// A jump of the timed progression over many steps lands where stepping one
// step at a time lands: every kind moved on at once is compared with a twin
// moved on by the stepping the progression always did, and a chain jumped
// by the host position with one moved there in steps no longer than one.

#include "kinds/BrownianMidiModule.h"
#include "ManagerRunner.h"
#include "kinds/ProbabilityMidiModule.h"
#include "kinds/RandomizerMidiModule.h"
#include "kinds/RhythmMidiModule.h"
#include "kinds/SquaresMidiModule.h"
#include "kinds/StepJumps.h"
#include "kinds/StepSequencerMidiModule.h"
#include "kinds/TimingMidiModule.h"
#include "kinds/TuringMachineMidiModule.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    using Manager = PitchSequencerManager;

    // The reference: one round of advanceVoice per step.
    void stepOneByOne (MidiModule& module, uint64_t steps)
    {
        for (; steps > 0; --steps)
            for (int v = 0; v < MidiModule::numVoices; ++v)
                module.advanceVoice (v);
    }

    // Everything of a module that its steps move.
    std::string describe (MidiModule& module)
    {
        const auto image = module.getModuleData();
        auto text = juce::String::toHexString (image.getData(), (int) image.getSize(), 0);
        for (int v = 0; v < MidiModule::numVoices; ++v)
            text << " " << module.getVoicePitch (v);
        text << " on " << (int) module.isCurrentStageOn() << " seed " << module.getRandom().getSeed();

        if (auto* p = dynamic_cast<ProbabilityMidiModule*> (&module))
            text << " step " << p->getCurrentStep();
        if (auto* r = dynamic_cast<RhythmMidiModule*> (&module))
            text << " position " << r->getPosition();
        if (auto* t = dynamic_cast<TimingMidiModule*> (&module))
            text << " custom " << t->getCustomPosition();
        return text.toStdString();
    }

    // Two modules of one kind in the same state, generators included.
    struct Twins
    {
        std::unique_ptr<MidiModule> jumped, stepped;
    };

    Twins makeTwins (Manager& manager, int kind, const std::function<void (MidiModule&)>& setUp)
    {
        Twins t { manager.createModule (kind, 1), manager.createModule (kind, 2) };
        setUp (*t.jumped);
        setUp (*t.stepped);
        // Kinds that start with random values start with the same ones.
        t.stepped->setModuleData (t.jumped->getModuleData());
        t.stepped->restorePlayPositions (t.jumped->getModuleData());
        t.jumped->getRandom().setSeed (0x5eed1234);
        t.stepped->getRandom().setSeed (0x5eed1234);
        return t;
    }

    constexpr auto always = std::numeric_limits<uint64_t>::max();
    constexpr auto replayed = step_jumps::maxReplayedRandomSteps;
}

TEST (ProgressionJump, EveryKindLandsWhereSteppingLands)
{
    ManagerHarness h;
    auto& m = h.manager;

    const struct
    {
        const char* name;
        int kind;
        std::function<void (MidiModule&)> setUp;
        uint64_t exactUpTo;   // steps; random steps that build on each other are replayed up to a bound
    } rows[] = {
        { "Step, 8 stages", Manager::StepSequencer, [] (MidiModule&) {}, always },
        { "Step, 5 stages, voices apart", Manager::StepSequencer, [] (MidiModule& module)
          {
              auto& step = dynamic_cast<StepSequencerMidiModule&> (module);
              step.setSequenceLength (5);
              for (int v = 0; v < 7; ++v)
                  step.setVoiceOffset (v, v % 5);
          }, always },
        { "Step, 1 stage", Manager::StepSequencer, [] (MidiModule& module)
          { dynamic_cast<StepSequencerMidiModule&> (module).setSequenceLength (1); }, always },
        { "Step, 16 stages", Manager::StepSequencer, [] (MidiModule& module)
          { dynamic_cast<StepSequencerMidiModule&> (module).setSequenceLength (16); }, always },
        { "Morph, no changes", Manager::TuringMachine, [] (MidiModule& module)
          {
              auto& morph = dynamic_cast<TuringMachineMidiModule&> (module);
              morph.setSequenceLength (7);
              morph.setChangeFrequency (3, true);
              morph.setNumberOfChanges (0, true);
          }, always },
        // A morph every 3 loops of 7 steps, 2 stages each.
        { "Morph, changes", Manager::TuringMachine, [] (MidiModule& module)
          {
              auto& morph = dynamic_cast<TuringMachineMidiModule&> (module);
              morph.setSequenceLength (7);
              morph.setChangeFrequency (3, true);
              morph.setNumberOfChanges (2, true);
          }, (replayed - 2) * 3 * 7 },
        { "Weight, chances adding up to 1", Manager::Randomizer, [] (MidiModule& module)
          {
              auto& weight = dynamic_cast<RandomizerMidiModule&> (module);
              weight.setStageProbability (3, 0.3, true);
              weight.setStageProbability (6, 0.1, true);
          }, always },
        { "Weight, chances adding up to 0.8", Manager::Randomizer, [] (MidiModule& module)
          {
              auto& weight = dynamic_cast<RandomizerMidiModule&> (module);
              auto data = weight.getData();
              for (auto& stage : data.stages)
                  stage.probability = 0.1;
              weight.setModuleData (data.toImage());
          }, replayed },
        { "Sum, periods 1 to 8", Manager::Squares, [] (MidiModule& module)
          {
              auto& sum = dynamic_cast<SquaresMidiModule&> (module);
              for (int s = 0; s < 8; ++s)
                  sum.setStagePeriod (s, s + 1, true);
          }, always },
        { "Brownian", Manager::Brownian, [] (MidiModule& module)
          {
              auto& walk = dynamic_cast<BrownianMidiModule&> (module);
              walk.setRange (-5, 4, true);
              walk.setUpStep (2, true);
          }, replayed },
        { "Probability, 5 steps", Manager::Probability, [] (MidiModule& module)
          { dynamic_cast<ProbabilityMidiModule&> (module).setLength (5); }, always },
        { "Beat, 13 steps", Manager::Rhythm, [] (MidiModule& module)
          { dynamic_cast<RhythmMidiModule&> (module).setSequenceLength (13, true); }, always },
        // Three steps flipped every second loop of 13 steps.
        { "Beat, morphing", Manager::Rhythm, [] (MidiModule& module)
          {
              auto& beat = dynamic_cast<RhythmMidiModule&> (module);
              beat.setSequenceLength (13, true);
              beat.setRhythmType (RhythmMidiModule::RhythmType::Morph);
              beat.setChangesPerLoop (3);
              beat.setChangeFrequency (2);
          }, (replayed - 2) * 2 * 13 },
        { "Timing, 6 custom steps", Manager::Timing, [] (MidiModule& module)
          { dynamic_cast<TimingMidiModule&> (module).setCustomLength (6, true); }, always },
        { "Chord", Manager::Chord, [] (MidiModule&) {}, always },
        { "Channels", Manager::Channels, [] (MidiModule&) {}, always },
        { "Limiter", Manager::Limiter, [] (MidiModule&) {}, always },
        { "Shift", Manager::PitchShifter, [] (MidiModule&) {}, always },
        { "MIDI controlled", Manager::MidiController, [] (MidiModule&) {}, always },
    };

    // Around the lengths above and their multiples, and far past them.
    const uint64_t jumps[] = { 1, 2, 3, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17, 21, 26, 31, 32, 33, 63, 64, 65,
                               100, 546, 547, 1000, 4097, 65537, 100003 };
    // Odd places to start from: part way through a loop, a morph count, a Sum period.
    const uint64_t starts[] = { 0, 3, 20 };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);

        for (const auto start : starts)
        {
            for (const auto jump : jumps)
            {
                if (jump > row.exactUpTo)
                    continue;

                SCOPED_TRACE (testing::Message() << "from step " << start << ", " << jump << " steps");
                auto t = makeTwins (m, row.kind, row.setUp);
                stepOneByOne (*t.jumped, start);
                stepOneByOne (*t.stepped, start);
                ASSERT_EQ (describe (*t.jumped), describe (*t.stepped));

                t.jumped->advanceVoicesBy (jump);
                stepOneByOne (*t.stepped, jump);
                ASSERT_EQ (describe (*t.jumped), describe (*t.stepped));

                // Counters that no image shows (the Beat kind's loops) show in
                // the steps that follow.
                stepOneByOne (*t.jumped, 53);
                stepOneByOne (*t.stepped, 53);
                ASSERT_EQ (describe (*t.jumped), describe (*t.stepped));
            }
        }
    }
}

TEST (ProgressionJump, RandomStepsBeyondTheReplayStayWithinTheirRanges)
{
    ManagerHarness h;
    auto walk = h.manager.createModule (Manager::Brownian, 1);
    dynamic_cast<BrownianMidiModule&> (*walk).setRange (-5, 4, true);
    auto beat = h.manager.createModule (Manager::Rhythm, 2);
    auto& rhythm = dynamic_cast<RhythmMidiModule&> (*beat);
    rhythm.setSequenceLength (13, true);
    rhythm.setRhythmType (RhythmMidiModule::RhythmType::Morph);

    for (const auto jump : { replayed + 1, uint64_t { 1 } << 40, std::numeric_limits<uint64_t>::max() })
    {
        SCOPED_TRACE (jump);
        walk->advanceVoicesBy (jump);
        for (int v = 0; v < MidiModule::numVoices; ++v)
        {
            const auto value = dynamic_cast<BrownianMidiModule&> (*walk).getData().values[v];
            EXPECT_TRUE (value >= -5 && value <= 4) << v << ": " << value;
        }

        beat->advanceVoicesBy (jump);
        EXPECT_TRUE (rhythm.getPosition() >= 0 && rhythm.getPosition() < 13);
    }
}

TEST (ProgressionJump, CyclesAndSkippedDrawsAtAnyCount)
{
    // Places: an independent count in 128 bits.
    const struct
    {
        int place, length;
        uint64_t steps;
    } cycles[] = {
        { 0, 1, 0 }, { 0, 1, 5 }, { 3, 7, 4 }, { 3, 7, 3 }, { 6, 7, 1 }, { 15, 16, 33 },
        { 5, 9, std::numeric_limits<uint64_t>::max() }, { 2147483646, std::numeric_limits<int>::max(), std::numeric_limits<uint64_t>::max() },
    };

    for (const auto& c : cycles)
    {
        SCOPED_TRACE (testing::Message() << c.place << " of " << c.length << " + " << c.steps);
        const auto total = (unsigned __int128) c.place + c.steps;
        auto place = c.place;
        EXPECT_EQ (step_jumps::cycle (place, c.length, c.steps), (uint64_t) (total / (unsigned) c.length));
        EXPECT_EQ (place, (int) (total % (unsigned) c.length));
    }

    // No length: back at every step.
    int place = 0;
    EXPECT_EQ (step_jumps::cycle (place, 0, 9), 9u);
    EXPECT_EQ (place, 0);

    // Skipped draws against draws made, from a seed with bits above the
    // generator's 48.
    for (const uint64_t draws : { 0ull, 1ull, 2ull, 3ull, 47ull, 1000ull, 123457ull })
    {
        SCOPED_TRACE (draws);
        juce::Random made (-0x123456789abcdefll), skipped (-0x123456789abcdefll);
        for (auto d = draws; d > 0; --d)
            made.nextInt();
        step_jumps::skipDraws (skipped, draws);
        EXPECT_EQ (skipped.getSeed(), made.getSeed());
        EXPECT_EQ (skipped.nextInt(), made.nextInt());
    }

    // Its period is 2^48 draws.
    juce::Random a (77), b (77);
    step_jumps::skipDraws (a, (uint64_t { 1 } << 48) + 5);
    step_jumps::skipDraws (b, 5);
    EXPECT_EQ (a.getSeed(), b.getSeed());
}

TEST (ProgressionJump, HostJumpsForwardAndBackLandWhereStepsLand)
{
    // Two managers with the same chain: one jumps, the other moves there by
    // host steps of half a timed step (each crossing one step at most), from
    // the start of the sequence where a jump restarts the chain.
    struct Chain
    {
        ManagerHarness h;
        Manager& m = h.manager;

        Chain (int lengthBars, int syncedIndex)
        {
            m.resetForMidiOutput();
            for (const int kind : { Manager::TuringMachine, Manager::Randomizer, Manager::Squares, Manager::Probability,
                                    Manager::Rhythm, Manager::Timing })
                m.addModule (kind, true);
            if (lengthBars > 0)
                m.turnOnReset (lengthBars);
            else
                m.turnOffReset();

            for (int i = 0; i < m.getNumModules(); ++i)
            {
                auto* module = m.getModule (i);
                auto progression = module->getProgression();
                progression.type = ProgressionType::TimePeriod;
                progression.synced = true;
                progression.syncedLengthIndex = syncedIndex;
                module->setProgression (progression, true);
            }
            dynamic_cast<RhythmMidiModule&> (*m.getModule (5)).setRhythmType (RhythmMidiModule::RhythmType::Morph);
            dynamic_cast<StepSequencerMidiModule&> (*m.getModule (0)).setSequenceLength (5);
            m.play (false);
        }

        std::vector<std::string> describeAll()
        {
            std::vector<std::string> all;
            for (int i = 0; i < m.getNumModules(); ++i)
                all.push_back (describe (*m.getModule (i)) + " steps " + std::to_string (m.getModule (i)->getStepCount())
                               + " elapsed " + std::to_string (m.getModule (i)->getElapsedProgressionSamples()));
            return all;
        }
    };

    const struct
    {
        int loopBars;     // 0 runs free
        int syncedIndex;  // 0: 1/64 bar, 3: 1/16 bar, 9: 1/4 bar
        double from, to;  // quarter notes
        bool restarts;    // the steps go from the sequence start, else from `from`
        double target;    // where the steps go
    } rows[] = {
        { 0, 0, 0.0, 300.0, false, 300.0 },
        { 0, 0, 7.25, 411.5, false, 411.5 },
        { 0, 3, 4.0, 99.0, false, 99.0 },
        { 0, 0, 300.0, 12.5, true, 12.5 },      // back
        { 0, 9, 411.5, 0.25, true, 0.25 },
        { 4, 0, 2.0, 14.75, false, 14.75 },     // within the loop of 16 quarter notes
        { 4, 0, 14.75, 3.5, true, 3.5 },        // back
        { 4, 3, 9.0, 250.0, false, 10.0 },      // past loop ends, to a later place in the loop
        { 4, 3, 9.0, 247.0, true, 7.0 },        // past loop ends, to an earlier place
        { 2, 0, 1.0, 400.25, true, 0.25 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "loop " << row.loopBars << ", synced " << row.syncedIndex << ": "
                                         << row.from << " to " << row.to);
        Chain jumped (row.loopBars, row.syncedIndex), stepped (row.loopBars, row.syncedIndex);
        for (int i = 0; i < jumped.m.getNumModules(); ++i)
        {
            auto& a = *jumped.m.getModule (i);
            auto& b = *stepped.m.getModule (i);
            b.setModuleData (a.getModuleData());
            b.restorePlayPositions (a.getModuleData());
            a.getRandom().setSeed (i + 1);
            b.getRandom().setSeed (i + 1);
        }

        // Both at `from`, reached by the same jump.
        jumped.m.syncToHostPosition (0.0, row.from);
        stepped.m.syncToHostPosition (0.0, row.from);
        ASSERT_EQ (jumped.describeAll(), stepped.describeAll());

        jumped.m.syncToHostPosition (row.from, row.to);

        // Half of the shortest step is 1/128 bar, 1/32 quarter note.
        constexpr double half = 1.0 / 32.0;
        auto position = row.from;
        if (row.restarts)
        {
            stepped.m.syncToHostPosition (row.from, 0.0);   // back to the start
            position = 0.0;
        }
        for (; position + half <= row.target; position += half)
            stepped.m.syncToHostPosition (position, position + half);
        ASSERT_EQ (position, row.target);

        EXPECT_EQ (jumped.describeAll(), stepped.describeAll());
    }
}
