/*
 * Tests two eight-stage note modules through their public setters, parameters and data images: one
 * picks a stage for each voice at random, weighted by per-stage probabilities, and the other sums
 * the pitches of active stages that toggle on fixed periods. Each fixture owns a context and a
 * report log that must outlive the module it builds. Data is moved in two separate ways:
 * setModuleData takes the stage settings, and restorePlayPositions takes the play state (current
 * stages, or active flags and counters). Reports reach the log either at once or later from
 * timerCallback, and a closing template checks pitch-unit conversion on both modules.
 */
#include "kinds/RandomizerMidiModule.h"
#include "kinds/SquaresMidiModule.h"
#include "LittleEndian.h"
#include "ModuleState.h"
#include "TestModuleKind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <limits>

namespace
{
    // Adds the probability field of every stage; the random-edit test expects this to stay within
    // 1e-9 of 1.0.
    double probabilitySum (const WeightData& d)
    {
        double sum = 0.0;
        for (const auto& s : d.stages)
            sum += s.probability;
        return sum;
    }

    // Copies the eight stage probabilities into an array so a whole set can be compared with one
    // EXPECT_EQ.
    std::array<double, 8> probabilities (const WeightData& d)
    {
        std::array<double, 8> p {};
        for (int i = 0; i < 8; ++i)
            p[(size_t) i] = d.stages[i].probability;
        return p;
    }

    // Returns a copy of an image set to a new byte size; setSize with true zero-fills any bytes
    // added, so 0, one short and one long sizes can be built from a valid image.
    juce::MemoryBlock resized (const juce::MemoryBlock& image, size_t size)
    {
        juce::MemoryBlock block (image);
        block.setSize (size, true);
        return block;
    }

    // Reads the value attribute of child element 15 of a state copy; the tests only check its
    // leading text, which matches the data image size checked in each DataImageLayout test.
    juce::String imageTextOf (const MidiModule& m)
    {
        auto e = m.createStateElementCopy();
        return e->getChildElement (15)->getStringAttribute ("value");
    }

    // NaN compares unequal to everything, so it is fed to setters and images to check that such
    // values are refused or replaced.
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

    // Members are built in declaration order, so context and log exist before the module takes
    // their address and callback.
    struct WeightKind : public ::testing::Test
    {
        ModuleContext context;
        ReportLog log;
        RandomizerMidiModule weight { &context, log.callback() };

        // Copies the current data, overwrites only the probabilities and loads them back through
        // setModuleData, bypassing the rescaling done by setWeightProbability.
        void setProbabilities (std::array<double, 8> p)
        {
            auto d = weight.getData();
            for (int i = 0; i < 8; ++i)
                d.stages[i].probability = p[(size_t) i];
            weight.setModuleData (d.toImage());
        }
    };

    // Same layout as the weight fixture, so the module again comes after the context and log it
    // uses.
    struct SumKind : public ::testing::Test
    {
        ModuleContext context;
        ReportLog log;
        SquaresMidiModule sum { &context, log.callback() };

        // One timed step: the generic processing advances voices 0..6 in order.
        void step()
        {
            for (int v = 0; v < 7; ++v)
                sum.advanceVoice (v);
        }

        // Goes through restorePlayPositions because setModuleData does not take active flags; the
        // indices given must be within 0..7.
        void setActive (std::initializer_list<int> stages)
        {
            auto d = sum.getData();
            for (auto& s : d.stages)
                s.active = false;
            for (auto i : stages)
                d.stages[i].active = true;
            sum.restorePlayPositions (d.toImage());
        }
    };
}

//==============================================================================
TEST_F (WeightKind, NewModule)
{
    // A new weight module splits its chance evenly between stage 0 (pitch 0) and stage 1 (pitch
    // 12), with every voice starting on stage 0.
    const auto d = weight.getData();
    EXPECT_EQ (probabilities (d), (std::array<double, 8> { 0.5, 0.5, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ (d.stages[0].pitch, 0);
    EXPECT_EQ (d.stages[1].pitch, 12);
    EXPECT_TRUE (d.stages[0].on);
    for (int i = 1; i < 8; ++i)
        EXPECT_FALSE (d.stages[i].on);
    for (int v = 0; v < 7; ++v)
        EXPECT_EQ (d.currentStages[v], 0);

    EXPECT_EQ (weight.getProgression().type, ProgressionType::TimePeriod);
    // Only modes 1 and 2 are allowed, and progression type 0 is refused while types 1 to 3 are
    // accepted.
    EXPECT_EQ (weight.getAllowedModes(), juce::Array<int> ({ 1, 2 }));
    EXPECT_FALSE (weight.isProgressionTypeAllowed (0));
    for (int type : { 1, 2, 3 })
        EXPECT_TRUE (weight.isProgressionTypeAllowed (type));
    EXPECT_EQ (weight.getNumSteps(), 0);
    EXPECT_EQ (weight.getFirstStagePitch(), 0);
    EXPECT_TRUE (weight.isCurrentStageOn());
    // The prefix "352." matches the 352-byte weight image size checked in DataImageLayout.
    EXPECT_TRUE (imageTextOf (weight).startsWith ("352."));
    EXPECT_TRUE (log.reports.empty());

    // Every draw of a new module gives stage 0 or 1.
    weight.getRandom().setSeed (7);
    std::set<double> pitches;
    for (int i = 0; i < 200; ++i)
    {
        // Voices are cycled 0..6 so that every voice draws; with only stages 0 and 1 weighted, the
        // only pitches seen are 0 and 12.
        weight.advanceVoice (i % 7);
        pitches.insert (weight.getVoicePitch (i % 7));
    }
    EXPECT_EQ (pitches, (std::set<double> { 0.0, 12.0 }));
}

TEST_F (WeightKind, SetWeightProbabilityRules)
{
    using P = std::array<double, 8>;

    struct Case
    {
        const char* what;
        P before;
        int stage;
        double value;
        bool applied;
        P after;
    };

    // Probabilities not listed in a case default to zero. In the first case stage 2 is set to 0.5
    // and the other stages share the remaining 0.5 in their old ratio, giving 0.25 each. A full
    // stage cannot be lowered because no other stage has weight to scale up. Raising a stage
    // beside it scales the full stage down to 0.6. Same value, a stage outside 0..7, a value
    // outside 0..1 or NaN are all refused and leave the data alone.
    const Case cases[] = {
        { "raise a new stage", { 0.5, 0.5 }, 2, 0.5, true, { 0.25, 0.25, 0.5 } },
        { "lowering the full stage", { 0, 0, 0, 1 }, 3, 0.4, false, { 0, 0, 0, 1 } },
        { "raising next to the full stage", { 0, 0, 0, 1 }, 5, 0.4, true, { 0, 0, 0, 0.6, 0, 0.4 } },
        { "one stage to 1.0", { 0.25, 0.25, 0.5 }, 1, 1.0, true, { 0, 1, 0 } },
        { "same value", { 0.5, 0.5 }, 0, 0.5, false, { 0.5, 0.5 } },
        { "stage 8", { 0.5, 0.5 }, 8, 0.5, false, { 0.5, 0.5 } },
        { "stage -1", { 0.5, 0.5 }, -1, 0.5, false, { 0.5, 0.5 } },
        { "above 1", { 0.5, 0.5 }, 0, 1.5, false, { 0.5, 0.5 } },
        { "below 0", { 0.5, 0.5 }, 0, -0.1, false, { 0.5, 0.5 } },
        { "not a number", { 0.5, 0.5 }, 0, notANumber, false, { 0.5, 0.5 } },
        { "lower a share", { 0.5, 0.5 }, 0, 0.0, true, { 0, 1 } },
    };

    for (const auto& c : cases)
    {
        WeightData d;
        for (int i = 0; i < 8; ++i)
            d.stages[i].probability = c.before[(size_t) i];

        // The return value says whether the edit was applied; on refusal every probability must be
        // unchanged.
        EXPECT_EQ (setWeightProbability (d, c.stage, c.value), c.applied) << c.what;
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (d.stages[i].probability, c.after[(size_t) i], 1e-12) << c.what << " stage " << i;
    }
}

TEST_F (WeightKind, RandomEditsKeepTheSumAtOne)
{
    juce::Random r (99);
    WeightData d;

    for (int i = 0; i < 2000; ++i)
    {
        // One value in five is exactly 0 or 1, the edge values that zero or fill stages; the rest
        // come from nextDouble in [0, 1).
        const auto value = r.nextInt (5) == 0 ? (double) r.nextInt (2) : r.nextDouble();
        setWeightProbability (d, r.nextInt (8), value);
        // After every edit, applied or refused, the total stays at 1 and every stage stays within
        // 0..1.
        ASSERT_NEAR (probabilitySum (d), 1.0, 1e-9) << i;
        for (const auto& s : d.stages)
            ASSERT_TRUE (s.probability >= 0.0 && s.probability <= 1.0);
    }
}

TEST_F (WeightKind, SeededDrawsFollowTheWeights)
{
    // Probabilities go in directly, and distinct pitches of 10 per stage let the chosen stage be
    // read back from the voice pitch.
    setProbabilities ({ 0.1, 0.2, 0.0, 0.3, 0.0, 0.0, 0.4, 0.0 });
    auto d = weight.getData();
    for (int i = 0; i < 8; ++i)
        d.stages[i].pitch = 10 * i;
    weight.setModuleData (d.toImage());

    weight.getRandom().setSeed (1234);
    // A second generator with the same seed replays the module's draws: each advanceVoice on
    // voices 0..6 uses exactly one nextDouble.
    juce::Random replay (1234);
    // Running totals of the probabilities above; the chosen stage is the first whose total is
    // above the draw. For example, a draw of 0.45 passes 0.1, 0.3 and 0.3 and stops at index 3,
    // whose total is 0.6.
    const double cumulative[] = { 0.1, 0.3, 0.3, 0.6, 0.6, 0.6, 1.0, 1.0 };

    int count[8] {};
    for (int round = 0; round < 300; ++round)
    {
        // One timed step: seven draws in voice order.
        for (int v = 0; v < 7; ++v)
        {
            weight.advanceVoice (v);
            const auto r = replay.nextDouble();
            int expected = 0;
            // Zero-weight stages repeat the previous total, so a draw can never stop on them.
            while (! (r < cumulative[expected]))
                ++expected;

            ASSERT_EQ (weight.getData().currentStages[v], expected) << round << " voice " << v;
            ASSERT_EQ (weight.getVoicePitch (v), 10.0 * expected);
            ++count[expected];
        }
    }

    // Stages 2, 4, 5 and 7 have zero weight, and stage 6 (0.4) must be drawn more often than stage
    // 0 (0.1).
    EXPECT_EQ (count[2] + count[4] + count[5] + count[7], 0);
    EXPECT_GT (count[6], count[0]);

    // Voices outside 0..6 draw nothing.
    weight.advanceVoice (7);
    weight.advanceVoice (-1);
    // If either out-of-range voice had drawn, the module's generator would be one value ahead of
    // the replay and the two doubles would differ.
    EXPECT_EQ (weight.getRandom().nextDouble(), replay.nextDouble());
    EXPECT_EQ (weight.getVoicePitch (7), 0.0);

    // A total left below the draw keeps the stage; resets keep it too.
    setProbabilities ({ 0, 0, 0, 0, 0, 0, 0, 0 });
    const auto before = weight.getData().currentStages[3];
    weight.advanceVoice (3);
    weight.resetVoices();
    EXPECT_EQ (weight.getData().currentStages[3], before);
}

// The step's gate and velocity factors come from the stage that voice 0 is on. Here that is stage
// 5, which gives 0.7 and 1.4, while voice 1 on stage 0 is ignored.
TEST_F (WeightKind, FactorsFollowVoiceZero)
{
    auto d = weight.getData();
    d.stages[0].gateFactor = 0.3;
    d.stages[5].gateFactor = 0.7;
    d.stages[5].velocityFactor = 1.4;
    d.currentStages[0] = 5;
    d.currentStages[1] = 0;
    weight.setModuleData (d.toImage());
    // Both calls are needed: setModuleData loads the factors but not the current stages, which
    // only restorePlayPositions takes.
    weight.restorePlayPositions (d.toImage());

    EXPECT_EQ (weight.getStepGateFactor(), 0.7);
    EXPECT_EQ (weight.getStepVelocityFactor(), 1.4);
}

TEST_F (WeightKind, DataImageLayout)
{
    WeightData d;
    // Field order as used here: pitch, probability, on, gate factor, velocity factor.
    d.stages[3] = { -5, 0.25, true, 0.5, 2.0 };
    d.stages[7].pitch = 0x01020304;
    d.currentStages[6] = 7;

    const auto image = d.toImage();
    // 352 bytes: eight stages of 40 bytes, then seven 32-bit current stages at bytes 320 to 347,
    // then padding up to byte 351.
    ASSERT_EQ (image.getSize(), 352u);
    const auto* bytes = static_cast<const uint8_t*> (image.getData());

    const uint8_t stage3[40] = { 0xFB, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0xD0, 0x3F,
                                 1, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0xE0, 0x3F,
                                 0, 0, 0, 0, 0, 0, 0x00, 0x40 };
    // Stage 3 starts at byte 3 * 40 = 120.
    EXPECT_EQ (std::memcmp (bytes + 120, stage3, 40), 0);
    // Stage 7 starts at 7 * 40 = 280, and integers are little-endian, so 0x01020304 puts 0x04
    // first and 0x01 at byte 283.
    EXPECT_EQ (bytes[280], 0x04);
    EXPECT_EQ (bytes[283], 0x01);
    EXPECT_EQ (LittleEndianReader (image).readFloat64 (8), 0.5);   // stage 0 default
    EXPECT_EQ (LittleEndianReader (image).readInt32 (40), 12);     // stage 1 pitch
    // Current stage 6 sits at 320 + 6 * 4 = 344.
    EXPECT_EQ (LittleEndianReader (image).readInt32 (320 + 24), 7);
    // Bytes 4 to 7 follow the 32-bit pitch and 17 to 23 follow the on flag at byte 16; padding
    // must be written as zero.
    for (size_t padding : { 4, 7, 17, 23, 348, 351 })
        EXPECT_EQ (bytes[padding], 0) << padding;

    // Reading the image back must give data equal to the original, field for field.
    EXPECT_EQ (WeightData::fromImage (image), d);
}

TEST_F (WeightKind, ImagesAndPositions)
{
    WeightData d;
    d.stages[2] = { 3, 0.0, true, 0.5, 0.6 };
    d.currentStages[4] = 2;
    d.currentStages[5] = 6;

    // setModuleData takes every stage field but no current stage.
    weight.setModuleData (d.toImage());
    EXPECT_EQ (weight.getData().stages[2], d.stages[2]);
    // The current stage 4 written in d was 2, yet the module still reports 0.
    EXPECT_EQ (weight.getData().currentStages[4], 0);

    // restorePlayPositions takes the current stages only.
    WeightData other;
    other.currentStages[4] = 2;
    other.currentStages[5] = 6;
    other.stages[2].pitch = 99;
    // The pitch 99 in this image must be ignored, since restorePlayPositions takes only current
    // stages.
    weight.restorePlayPositions (other.toImage());
    EXPECT_EQ (weight.getData().currentStages[4], 2);
    EXPECT_EQ (weight.getData().currentStages[5], 6);
    EXPECT_EQ (weight.getData().stages[2].pitch, 3);

    // Wrong sizes are ignored by both.
    const auto before = weight.getData();
    WeightData changed;
    changed.stages[0].pitch = 5;
    changed.currentStages[0] = 3;
    // Sizes of 0, one byte short and one byte long must all be ignored, leaving the data equal to
    // the copy taken before.
    for (size_t size : { 0, 351, 353 })
    {
        weight.setModuleData (resized (changed.toImage(), size));
        weight.restorePlayPositions (resized (changed.toImage(), size));
        EXPECT_EQ (weight.getData(), before) << size;
    }

    // Hostile values: stages outside 0..7 are not taken, chances are kept
    // within 0..1, non-finite factors keep the current ones.
    WeightData hostile;
    hostile.currentStages[0] = 8;
    hostile.currentStages[1] = -1;
    hostile.stages[0].probability = notANumber;
    hostile.stages[1].probability = 7.0;
    hostile.stages[2].gateFactor = std::numeric_limits<double>::infinity();
    weight.restorePlayPositions (hostile.toImage());
    weight.setModuleData (hostile.toImage());
    const auto now = weight.getData();
    // Current stages 8 and -1 are refused, so voices 0 and 1 stay on stage 0.
    EXPECT_EQ (now.currentStages[0], 0);
    EXPECT_EQ (now.currentStages[1], 0);
    // A NaN probability becomes 0 and 7.0 is held at 1, while the infinite gate factor leaves
    // stage 2's earlier 0.5 in place.
    EXPECT_EQ (now.stages[0].probability, 0.0);
    EXPECT_EQ (now.stages[1].probability, 1.0);
    EXPECT_EQ (now.stages[2].gateFactor, 0.5);
    EXPECT_EQ (weight.getVoicePitch (0), 0.0);

    // A saved state brings stages and positions back.
    weight.restorePlayPositions (d.toImage());
    weight.setModuleData (d.toImage());
    weight.saveState();
    // A null callback is accepted, so the loaded module can make no reports.
    RandomizerMidiModule fresh (&context, nullptr);
    fresh.loadState (weight.createStateElementCopy().get());
    EXPECT_EQ (fresh.getData(), weight.getData());
}

TEST_F (WeightKind, CloneHasDefaultDataAndNoCallback)
{
    // Passing true here leaves no report in the log, which the final empty check depends on.
    weight.setStagePitch (0, 7, true);
    auto copy = weight.clone();
    auto* weightCopy = dynamic_cast<RandomizerMidiModule*> (copy.get());
    ASSERT_NE (weightCopy, nullptr);
    EXPECT_EQ (weightCopy->getContext(), &context);
    // The clone keeps the context but starts from default data, so the pitch of 7 set above is not
    // carried over.
    EXPECT_EQ (weightCopy->getData(), WeightData());
    // A setter that reports when given false makes no report on the clone, which shows that the
    // clone has no callback.
    weightCopy->setMode (2, 0, false);
    EXPECT_TRUE (log.reports.empty());
}

TEST_F (WeightKind, SettersReportTheirNames)
{
    // Passing false records a pending change name that is shown as 1-based; no report reaches the
    // log yet.
    weight.setStageProbability (2, 0.5, false);
    EXPECT_EQ (weight.getPendingChangeName(), "Weight probability #3");
    EXPECT_NEAR (weight.getData().stages[2].probability, 0.5, 1e-12);
    // A refused edit still records its name, so the pending name stays "Weight probability #3"
    // until the next setter replaces it.
    weight.setStageProbability (2, 0.5, false);   // refused, still reported
    // 7.0 is outside 0..1 and is refused, but the name still changes to #2.
    weight.setStageProbability (1, 7.0, false);
    EXPECT_EQ (weight.getPendingChangeName(), "Weight probability #2");
    weight.setStagePitch (7, -4, false);
    EXPECT_EQ (weight.getData().stages[7].pitch, -4);
    EXPECT_EQ (weight.getPendingChangeName(), "Weight pitch #8");
    weight.setStageGateFactor (0, 0.5, false);
    EXPECT_EQ (weight.getPendingChangeName(), "Weight note length #1");
    weight.setStageVelocityFactor (1, 1.5, false);
    EXPECT_EQ (weight.getPendingChangeName(), "Weight velocity #2");
    EXPECT_EQ (weight.getData().stages[1].velocityFactor, 1.5);

    // Switching a stage on or off is stored without a report.
    weight.setStageOn (4, true);
    // Stage 9 does not exist, and the call must neither fail nor report.
    weight.setStageOn (9, true);
    EXPECT_TRUE (weight.getData().stages[4].on);
    EXPECT_TRUE (log.reports.empty());

    // The timer sends only the latest pending name, so the four setters above lead to a single
    // report.
    weight.timerCallback();
    ASSERT_EQ (log.reports.size(), 1u);
    EXPECT_EQ (log.reports[0].name, "Weight velocity #2");
}

TEST_F (WeightKind, Parameters)
{
    // With true the list has 19 entries: note length, the entry at index 1, sequence speed, then a
    // pitch and a probability for each of eight stages. Stage s has its pitch at 3 + 2s and its
    // probability at 4 + 2s.
    auto names = weight.getParameterNames (true);
    ASSERT_EQ (names.size(), 19);
    EXPECT_EQ (names[0].name, "Note length");
    EXPECT_EQ (names[2].index, 2);
    EXPECT_EQ (names[2].name, "Sequence speed");
    EXPECT_EQ (names[3].index, 3);
    EXPECT_EQ (names[3].name, "Step 1 pitch");
    EXPECT_EQ (names[4].index, 4);
    EXPECT_EQ (names[4].name, "Step 1 probability");
    EXPECT_EQ (names[18].index, 18);
    EXPECT_EQ (names[18].name, "Step 8 probability");

    // Passing false drops two of the first three entries, and so does mode 2. NoteReceived drops
    // one more, so the list then starts at "Step 1 pitch".
    EXPECT_EQ (weight.getParameterNames (false).size(), 17);
    weight.setMode (2, 0, true);
    EXPECT_EQ (weight.getParameterNames (true).size(), 17);
    auto p = weight.getProgression();
    p.type = ProgressionType::NoteReceived;
    weight.setProgression (p, true);
    EXPECT_EQ (weight.getParameterNames (true).size(), 16);
    EXPECT_EQ (weight.getParameterNames (true)[0].name, "Step 1 pitch");

    struct Case
    {
        int index;
        float value;
        int code;
        int stage;
        int pitch;
    };

    // The third value is a code passed to setParameter. With code 0, 1.0 gives 24 and 0.5 gives 0,
    // and code 2 gives -24 for 0.0. With code 1 the range is -12 to 12, so 0.26 gives -12 + 24 *
    // 0.26 = -5.76, which becomes -6.
    const Case pitchCases[] = {
        { 3, 1.0f, 0, 0, 24 }, { 3, 0.0f, 2, 0, -24 }, { 3, 1.0f, 1, 0, 12 },
        { 17, 0.0f, 1, 7, -12 }, { 5, 0.5f, 0, 1, 0 }, { 5, 0.26f, 1, 1, -6 },
    };

    for (const auto& c : pitchCases)
    {
        // The changed flag is cleared first so that each setParameter must set it again.
        weight.changed = false;
        weight.setParameter (c.index, c.value, c.code);
        EXPECT_EQ (weight.getData().stages[c.stage].pitch, c.pitch) << c.index << " " << c.value;
        EXPECT_TRUE (weight.changed.load());
    }

    // Index 8 is 4 + 2 * 2, stage 2's probability. Setting it to 0.5 goes through the rescaling,
    // so stages 0 and 1 drop from 0.5 to 0.25.
    weight.setParameter (8, 0.5f, 0);   // stage 2's chance
    EXPECT_NEAR (weight.getData().stages[2].probability, 0.5, 1e-7);
    EXPECT_NEAR (weight.getData().stages[0].probability, 0.25, 1e-7);

    weight.setParameter (1, 0.25f, 0);
    EXPECT_EQ (weight.getGenerateSettings().velocity, 0.25);

    weight.changed = false;
    // Index 19 is one past the last parameter and -1 is below the first; both must leave the flag,
    // the log and the timer untouched.
    weight.setParameter (19, 1.0f, 0);
    weight.setParameter (-1, 1.0f, 0);
    EXPECT_FALSE (weight.changed.load());
    EXPECT_TRUE (log.reports.empty());
    EXPECT_FALSE (weight.isTimerRunning());
}

//==============================================================================
TEST_F (SumKind, NewModuleCountsFromReset)
{
    const auto d = sum.getData();
    // Only the first four stages count towards the pitch, and no stage starts active.
    EXPECT_EQ (d.stageCount, 4);
    const int pitches[] = { 2, 4, 7, 9, 12, -3, -5, -7 };
    const int periods[] = { 1, 2, 4, 8, 16, 24, 32, 64 };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (d.stages[i].pitch, pitches[i]);
        EXPECT_EQ (d.stages[i].period, periods[i]);
        EXPECT_FALSE (d.stages[i].active);
    }

    EXPECT_EQ (sum.getProgression().type, ProgressionType::TimePeriod);
    EXPECT_EQ (sum.getAllowedModes(), juce::Array<int> ({ 1, 2 }));
    EXPECT_EQ (sum.getNumSteps(), 0);
    EXPECT_TRUE (imageTextOf (sum).startsWith ("264."));

    EXPECT_EQ (sum.getVoicePitch (0), 0.0);
    // Stage v counts up on voice v and toggles its active flag when its counter reaches its
    // period, so stage 0 flips every step, stage 1 every two steps, stage 2 every four and stage 3
    // every eight. The pitch is the sum over active stages among the first four. Step 3 has stages
    // 0 and 1 on (2 + 4 = 6), and step 15 has all four (2 + 4 + 7 + 9 = 22). Step 16 turns them
    // all off, because stage 4 (period 16) lies beyond the count of four.
    const double expected[] = { 2, 4, 6, 7, 9, 11, 13, 9, 11, 13, 15, 16, 18, 20, 22, 0, 2 };
    for (auto e : expected)
    {
        step();
        EXPECT_EQ (sum.getVoicePitch (0), e);
        EXPECT_EQ (sum.getVoicePitch (5), e);   // the same for every voice
    }

    // A reset turns all stages off again, so the next step starts the sequence over at 2.
    sum.resetVoices();
    EXPECT_EQ (sum.getVoicePitch (0), 0.0);
    step();
    EXPECT_EQ (sum.getVoicePitch (0), 2.0);
}

TEST_F (SumKind, EighthStageStepsWithVoiceZero)
{
    // Stage 7 is given period 3 and every other stage period 64, so after three steps only stage 7
    // has toggled, and the pitch is its -7.
    sum.setStageCount (8, true);
    sum.setStagePeriod (7, 3, true);
    sum.setStagePeriod (0, 64, true);
    for (int i = 1; i < 7; ++i)
        sum.setStagePeriod (i, 64, true);

    for (int i = 0; i < 3; ++i)
        step();
    EXPECT_TRUE (sum.getData().stages[7].active);
    EXPECT_EQ (sum.getVoicePitch (0), -7.0);

    // Only voice 0 carries it.
    sum.advanceVoice (3);
    EXPECT_EQ (sum.getData().stages[7].counter, 0);
    sum.advanceVoice (0);
    EXPECT_EQ (sum.getData().stages[7].counter, 1);
    // Voice 8 has no stage, and advancing it must change nothing.
    sum.advanceVoice (8);   // no such stage
    EXPECT_EQ (sum.getData().stages[7].counter, 1);
}

TEST_F (SumKind, PeriodChangesFlipAReachedCounter)
{
    sum.setStagePeriod (2, 3, true);
    sum.advanceVoice (2);
    sum.advanceVoice (2);
    ASSERT_EQ (sum.getData().stages[2].counter, 2);
    ASSERT_FALSE (sum.getData().stages[2].active);

    // Two counts against a new period of 2 means the counter has reached the period, so the stage
    // toggles on and its counter restarts at 0.
    sum.setStagePeriod (2, 2, false);
    EXPECT_TRUE (sum.getData().stages[2].active);
    EXPECT_EQ (sum.getData().stages[2].counter, 0);
    EXPECT_EQ (sum.getPendingChangeName(), "Sum period #3");

    // A counter below the new period does not flip.
    sum.advanceVoice (2);
    sum.setStagePeriod (2, 5, true);
    EXPECT_TRUE (sum.getData().stages[2].active);
    EXPECT_EQ (sum.getData().stages[2].counter, 1);

    // A period below 1 is taken as 1.
    sum.setStagePeriod (2, 0, true);
    EXPECT_EQ (sum.getData().stages[2].period, 1);
    EXPECT_FALSE (sum.getData().stages[2].active);
    // Stage 9 is out of range, and the call must neither fail nor change any stage.
    sum.setStagePeriod (9, 2, true);   // no such stage
}

TEST_F (SumKind, CountLimitsPitchAndFactors)
{
    auto d = sum.getData();
    // A stage count of 2 means stage 2 is ignored even when active, including its gate factor of
    // 3.0.
    d.stageCount = 2;
    d.stages[0].gateFactor = 0.4;
    d.stages[0].velocityFactor = 0.6;
    d.stages[1].gateFactor = 0.8;
    d.stages[2].gateFactor = 3.0;
    sum.setModuleData (d.toImage());

    setActive ({ 0, 2 });
    EXPECT_EQ (sum.getVoicePitch (0), 2.0);
    EXPECT_EQ (sum.getStepGateFactor(), 0.4);
    EXPECT_EQ (sum.getStepVelocityFactor(), 0.6);

    setActive ({ 0, 1 });
    // Stages 0 and 1 together give 2 + 4 = 6, and the gate factor is the mean of 0.4 and 0.8.
    EXPECT_EQ (sum.getVoicePitch (0), 6.0);
    EXPECT_NEAR (sum.getStepGateFactor(), 0.6, 1e-12);

    setActive ({});
    EXPECT_EQ (sum.getVoicePitch (0), 0.0);
    // With no active stage the pitch is 0 and both factors fall back to 1.0.
    EXPECT_EQ (sum.getStepGateFactor(), 1.0);
    EXPECT_EQ (sum.getStepVelocityFactor(), 1.0);
}

TEST_F (SumKind, DataImageLayout)
{
    SumData d;
    d.stageCount = 6;
    // Field order as used here: active, pitch, period, counter, gate factor, velocity factor.
    d.stages[1] = { true, -5, 3, 2, 0.5, 2.0 };

    const auto image = d.toImage();
    // 264 bytes: a 32-bit stage count padded to 8 bytes, then eight stages of 32 bytes.
    ASSERT_EQ (image.getSize(), 264u);
    const auto* bytes = static_cast<const uint8_t*> (image.getData());

    const uint8_t stage1[32] = { 1, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF,
                                 3, 0, 0, 0, 2, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0xE0, 0x3F,
                                 0, 0, 0, 0, 0, 0, 0x00, 0x40 };
    // Stage 1 starts at 8 + 32 = 40.
    EXPECT_EQ (std::memcmp (bytes + 40, stage1, 32), 0);
    EXPECT_EQ (LittleEndianReader (image).readInt32 (0), 6);
    // Stage 7 starts at 8 + 32 * 7 = 232; its pitch is at +4 and its period at +8, and they hold
    // the defaults -7 and 64.
    EXPECT_EQ (LittleEndianReader (image).readInt32 (8 + 32 * 7 + 4), -7);
    EXPECT_EQ (LittleEndianReader (image).readInt32 (8 + 32 * 7 + 8), 64);
    // Bytes 4 to 7 pad the count, and bytes 9 to 11 follow stage 0's active flag at byte 8; all
    // must be zero.
    for (size_t padding : { 4, 5, 6, 7, 9, 10, 11 })
        EXPECT_EQ (bytes[padding], 0) << padding;

    EXPECT_EQ (SumData::fromImage (image), d);
}

TEST_F (SumKind, ImagesAndPositions)
{
    // setModuleData takes pitches, periods, factors and count, not the play state.
    SumData d;
    d.stageCount = 7;
    d.stages[3] = { true, 1, 5, 4, 0.5, 0.25 };
    sum.setModuleData (d.toImage());
    auto now = sum.getData();
    EXPECT_EQ (now.stageCount, 7);
    EXPECT_EQ (now.stages[3].pitch, 1);
    EXPECT_EQ (now.stages[3].period, 5);
    // The image's active flag and counter of 4 are not taken, so stage 3 is still off at count 0.
    EXPECT_FALSE (now.stages[3].active);
    EXPECT_EQ (now.stages[3].counter, 0);
    EXPECT_EQ (now.stages[3].velocityFactor, 0.25);

    // restorePlayPositions takes active flags and counters only.
    SumData positions;
    positions.stages[3].active = true;
    positions.stages[3].counter = 4;
    positions.stages[3].pitch = 50;
    sum.restorePlayPositions (positions.toImage());
    now = sum.getData();
    EXPECT_TRUE (now.stages[3].active);
    EXPECT_EQ (now.stages[3].counter, 4);
    EXPECT_EQ (now.stages[3].pitch, 1);

    // A new period at or below the counter flips the stage.
    d.stages[3].period = 3;
    // The counter of 4 is at or above the new period of 3, so the stage toggles off and its
    // counter goes back to 0.
    sum.setModuleData (d.toImage());
    EXPECT_FALSE (sum.getData().stages[3].active);
    EXPECT_EQ (sum.getData().stages[3].counter, 0);

    // Wrong sizes are ignored.
    const auto before = sum.getData();
    // Sizes of 0, one byte short and one byte long are refused by both calls.
    for (size_t size : { 0, 263, 265 })
    {
        sum.setModuleData (resized (positions.toImage(), size));
        sum.restorePlayPositions (resized (positions.toImage(), size));
        EXPECT_EQ (sum.getData(), before) << size;
    }

    // A state round trip, into a module whose first stage has period 1: the
    // saved period is taken first, and the counter judged by it.
    d.stages[0].period = 8;
    sum.setModuleData (d.toImage());
    positions = sum.getData();
    positions.stages[0].counter = 5;
    sum.restorePlayPositions (positions.toImage());
    ASSERT_EQ (sum.getData().stages[0].counter, 5);
    sum.saveState();
    SquaresMidiModule fresh (&context, nullptr);
    // If loadState judged the counter of 5 against this default period of 1 before taking the
    // saved period of 8, the counter would be changed and the equality below would fail.
    ASSERT_EQ (fresh.getData().stages[0].period, 1);
    fresh.loadState (sum.createStateElementCopy().get());
    EXPECT_EQ (fresh.getData(), sum.getData());
}

TEST_F (SumKind, HostileImagesCannotBreakStepping)
{
    SumData hostile;
    // Every field here is out of range, and each must be held inside a range that keeps stepping
    // valid.
    hostile.stageCount = 100;
    hostile.stages[0].period = 0;
    hostile.stages[1].period = -5;
    hostile.stages[2].period = std::numeric_limits<int>::max();
    hostile.stages[2].counter = std::numeric_limits<int>::max();
    hostile.stages[3].counter = -7;
    hostile.stages[4].gateFactor = notANumber;
    sum.setModuleData (hostile.toImage());
    sum.restorePlayPositions (hostile.toImage());

    auto d = sum.getData();
    EXPECT_EQ (d.stageCount, 8);
    EXPECT_EQ (d.stages[0].period, 1);
    EXPECT_EQ (d.stages[1].period, 1);
    // Periods below 1 become 1, and too large a period is held at SumData::maxPeriod, with the
    // counter kept one below it.
    EXPECT_EQ (d.stages[2].period, SumData::maxPeriod);
    EXPECT_EQ (d.stages[2].counter, SumData::maxPeriod - 1);
    EXPECT_EQ (d.stages[3].counter, 0);
    // A negative counter becomes 0, and a NaN gate factor becomes 1.0.
    EXPECT_EQ (d.stages[4].gateFactor, 1.0);

    for (int i = 0; i < 10; ++i)
        step();

    hostile.stageCount = 0;
    sum.setModuleData (hostile.toImage());
    // A count of 100 is held at 8 and a count of 0 is raised to 1.
    EXPECT_EQ (sum.getData().stageCount, 1);

    for (int i = 0; i < 200; ++i)
    {
        step();
        // After every step each stage keeps a period of at least 1 and a counter in 0..period-1.
        for (const auto& s : sum.getData().stages)
            ASSERT_TRUE (s.period >= 1 && s.counter >= 0 && s.counter < s.period);
    }
}

TEST_F (SumKind, SettersAndParameters)
{
    sum.setStagePitch (4, -2, false);
    EXPECT_EQ (sum.getData().stages[4].pitch, -2);
    // As with the weight module, passing false leaves only a pending name that is shown as
    // 1-based, so the log stays empty.
    EXPECT_EQ (sum.getPendingChangeName(), "Sum pitch #5");
    sum.setStageGateFactor (0, 0.5, false);
    EXPECT_EQ (sum.getPendingChangeName(), "Sum note length #1");
    sum.setStageVelocityFactor (7, 1.5, false);
    EXPECT_EQ (sum.getPendingChangeName(), "Sum velocity #8");
    EXPECT_TRUE (log.reports.empty());

    // A count of 12 is held at 8, and unlike the stage setters this call puts a report in the log
    // at once.
    sum.setStageCount (12, false);
    EXPECT_EQ (sum.getData().stageCount, 8);
    ASSERT_EQ (log.reports.size(), 1u);
    EXPECT_EQ (log.reports[0].name, "Sum stages number");

    // Same shape as the weight list, except that stage s's second entry at 4 + 2s sets its period.
    auto names = sum.getParameterNames (true);
    ASSERT_EQ (names.size(), 19);
    EXPECT_EQ (names[3].name, "Step 1 pitch");
    EXPECT_EQ (names[4].name, "Step 1 steps");
    EXPECT_EQ (names[18].index, 18);
    EXPECT_EQ (names[18].name, "Step 8 steps");

    struct Case
    {
        int index;
        float value;
        std::function<bool (const SumData&)> check;
    };

    // Period values run from 1 to 64, and 0.5 gives 1 + 0.5 * 63 = 32.5, which becomes 33. Pitches
    // run from -12 to 12 whatever the code, since every case is checked under codes 0, 1 and 2.
    const Case cases[] = {
        { 4, 0.0f, [] (auto& d) { return d.stages[0].period == 1; } },
        { 4, 1.0f, [] (auto& d) { return d.stages[0].period == 64; } },
        { 18, 0.5f, [] (auto& d) { return d.stages[7].period == 33; } },
        { 3, 0.5f, [] (auto& d) { return d.stages[0].pitch == 0; } },
        { 3, 1.0f, [] (auto& d) { return d.stages[0].pitch == 12; } },
        { 17, 0.0f, [] (auto& d) { return d.stages[7].pitch == -12; } },
    };

    for (const auto& c : cases)
    {
        for (int code : { 0, 1, 2 })
        {
            sum.changed = false;
            sum.setParameter (c.index, c.value, code);
            EXPECT_TRUE (c.check (sum.getData())) << c.index << " " << c.value << " code " << code;
            EXPECT_TRUE (sum.changed.load());
        }
    }

    // The period parameter flips a stage whose counter it passes.
    sum.setParameter (6, 1.0f, 0);
    sum.advanceVoice (1);
    sum.advanceVoice (1);
    sum.setParameter (6, 0.0f, 0);
    EXPECT_TRUE (sum.getData().stages[1].active);
    EXPECT_EQ (sum.getData().stages[1].counter, 0);

    sum.changed = false;
    // Index 19 is out of range, so the changed flag stays clear and the log keeps only the earlier
    // stage-count report.
    sum.setParameter (19, 1.0f, 0);
    EXPECT_FALSE (sum.changed.load());
    EXPECT_EQ (log.reports.size(), 1u);
}

TEST_F (SumKind, CloneHasDefaultData)
{
    sum.setStagePitch (0, 7, true);
    auto copy = sum.clone();
    auto* sumCopy = dynamic_cast<SquaresMidiModule*> (copy.get());
    ASSERT_NE (sumCopy, nullptr);
    EXPECT_EQ (sumCopy->getData(), SumData());
}

//==============================================================================
namespace
{
    // Stage pitches follow the units Transpose by degrees reads them in; the
    // report of the change that converts them already holds them converted.
    template <typename Kind>
    void checkPitchUnitsFollowTheTransposition()
    {
        ModuleContext context;
        ReportLog log;
        Kind module { &context, log.callback() };
        // Reads the pitches of stages 0 and 1 afresh on each call.
        const auto pitches = [&module] { return std::make_pair (module.getData().stages[0].pitch, module.getData().stages[1].pitch); };

        // Transpose type 1 is chosen outside Transpose mode, so nothing is converted until the
        // mode changes.
        module.setTransposeType (1, false, true);
        module.setStagePitch (0, 12, true);
        module.setStagePitch (1, -1, true);

        // Entering Transpose converts 12 to 7 and leaves -1 as it is.
        module.setMode ((int) ModuleMode::Transpose, 0, false);
        EXPECT_EQ (pitches(), std::make_pair (7, -1));
        const auto converted = imageTextOf (module);
        ASSERT_FALSE (log.reports.empty());
        EXPECT_EQ (log.reports.back().name, "sequencer mode");
        // The mode-change report's state text must already hold the converted image, so conversion
        // happens before the report is made.
        EXPECT_TRUE (log.reports.back().stateText.contains (converted));

        // Inside Transpose, changing the transpose type converts the stored pitches each time,
        // back and forth between 12 and 7.
        module.setTransposeType (0, false, false);
        EXPECT_EQ (pitches(), std::make_pair (12, -1));
        module.setTransposeType (1, false, false);
        EXPECT_EQ (pitches(), std::make_pair (7, -1));

        // Leaving Transpose gives the semitones back: a round trip changes nothing.
        module.setMode ((int) ModuleMode::Generate, 0, true);
        EXPECT_EQ (pitches(), std::make_pair (12, -1));
        module.setTransposeType (0, false, true);   // outside Transpose: no units to change
        module.setTransposeType (1, false, true);
        EXPECT_EQ (pitches(), std::make_pair (12, -1));

        // A saved state is in its own units, whatever mode it enters on the way.
        module.setMode ((int) ModuleMode::Transpose, 0, true);
        module.saveState();
        const auto saved = module.createStateElementCopy();
        // The new module is set to type 1 before loading, and it must still read 7 as the stored
        // value rather than convert it again.
        Kind fresh { &context, nullptr };
        fresh.setTransposeType (1, false, true);
        fresh.loadState (saved.get());
        EXPECT_EQ (fresh.getData().stages[0].pitch, 7);
        EXPECT_EQ (fresh.getMode(), ModuleMode::Transpose);
    }
}

TEST (WeightAndSumKinds, StagePitchesFollowTheTranspositionUnits)
{
    {
        // SCOPED_TRACE tags any failure inside the shared template with the kind being run.
        SCOPED_TRACE ("Weight");
        checkPitchUnitsFollowTheTransposition<RandomizerMidiModule>();
    }
    {
        SCOPED_TRACE ("Sum");
        checkPitchUnitsFollowTheTransposition<SquaresMidiModule>();
    }
}
