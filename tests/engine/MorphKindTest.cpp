/*
 * Tests the Morph kind of TuringMachineMidiModule, a 16-stage sequence whose stage values map onto
 * a pitch range and are redrawn at random when voice 0 wraps. The fixture seeds known stage values
 * through setModuleData and restorePlayPositions, drives voices with advanceVoice, and compares
 * getData snapshots. Random draws are pinned by seeding the module's Random and replaying the same
 * seed in a local juce::Random, which must draw in the module's order: nextInt to pick a stage,
 * then nextDouble for its value. Other tests cover range and degree conversion, parameters, the
 * 664-byte data image, out-of-range input and cloning.
 */
#include "kinds/TuringMachineMidiModule.h"
#include "LittleEndian.h"
#include "ModuleState.h"
#include "TestModuleKind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <set>

namespace
{
    // Gives tests the branch voices of a Morph module.
    struct MorphProbe : public TuringMachineMidiModule
    {
        using TuringMachineMidiModule::TuringMachineMidiModule;

        // Precondition: branch mode must be on so that branchVoices holds index i. The static_cast
        // assumes each branch voice's module is a TuringMachineMidiModule.
        TuringMachineMidiModule& branchModule (int i)
        {
            return *static_cast<TuringMachineMidiModule*> (branchVoices[(size_t) i].module.get());
        }
    };

    // Fixture shared by the TEST_F cases. Reports sent through the log callback collect in
    // log.reports, where tests check their count and names.
    struct MorphKind : public ::testing::Test
    {
        // context and log are declared before morph so that C++ member order constructs them
        // first; morph takes the context's address and the log's callback.
        ModuleContext context;
        ReportLog log;
        MorphProbe morph { &context, log.callback() };

        // Both calls are needed: restorePlayPositions also brings positions and the loop counter
        // from the same image, which setModuleData leaves alone.
        void SetUp() override
        {
            // Known stage values 0, 1/16, 2/16, ...
            auto d = morph.getData();
            for (int i = 0; i < 16; ++i)
                d.stages[i].value = i / 16.0;
            morph.setModuleData (d.toImage());
            morph.restorePlayPositions (d.toImage());
        }

        // Edits go through both calls because each takes only part of the image:
        // restorePlayPositions takes positions, unlocked values and the loop counter, and
        // setModuleData takes stages, length, range, changes and frequency. Together they carry
        // every field a test changes.
        void edit (const std::function<void (MorphSequenceData&)>& change)
        {
            auto d = morph.getData();
            change (d);
            morph.restorePlayPositions (d.toImage());
            morph.setModuleData (d.toImage());
        }

        // A copy of all 16 stage values, so whole-sequence changes can be checked with one array
        // comparison.
        std::array<double, 16> values() const
        {
            std::array<double, 16> v {};
            const auto d = morph.getData();
            for (int i = 0; i < 16; ++i)
                v[(size_t) i] = d.stages[i].value;
            return v;
        }

        // Wraps voice 0 once (from stage 0 at the current length).
        void loopOnce()
        {
            // The count comes from getNumSteps, so it follows length edits. From stage 0, the last
            // advance is the wrap: with length 8, seven advances reach position 7 and the eighth
            // wraps. If voice 0 starts elsewhere, it wraps earlier and ends off stage 0.
            for (int i = 0; i < morph.getNumSteps(); ++i)
                morph.advanceVoice (0);
        }
    };

    // Reads a little-endian int32 at a byte offset, for the image layout checks.
    int32_t int32At (const juce::MemoryBlock& b, size_t offset) { return LittleEndianReader (b).readInt32 (offset); }

    // Makes a wrong-size copy of an image. juce's setSize truncates when shrinking and zero-fills
    // when growing, because of the true argument.
    juce::MemoryBlock resized (const juce::MemoryBlock& image, size_t size)
    {
        juce::MemoryBlock block (image);
        block.setSize (size, true);
        return block;
    }
}

//==============================================================================
TEST (MorphKindNew, Defaults)
{
    // Built outside the fixture, so the stage values are the module's own starting values, not the
    // fixture's sixteenths.
    ModuleContext context;
    ReportLog log;
    TuringMachineMidiModule morph (&context, log.callback());
    const auto d = morph.getData();

    EXPECT_EQ (d.length, 8);
    EXPECT_EQ (d.rangeBottom, -12);
    EXPECT_EQ (d.rangeTop, 12);
    EXPECT_EQ (d.numberOfChanges, 1);
    EXPECT_EQ (d.changeFrequency, 1);
    EXPECT_EQ (d.loopCounter, 0);
    // The values are not fixed, so the test only requires them to lie in [0, 1) and not all be
    // equal.
    std::set<double> distinct;
    for (const auto& s : d.stages)
    {
        EXPECT_TRUE (s.value >= 0.0 && s.value < 1.0);
        EXPECT_TRUE (s.on);
        EXPECT_FALSE (s.locked);
        EXPECT_EQ (s.gateFactor, 1.0);
        EXPECT_EQ (s.velocityFactor, 1.0);
        distinct.insert (s.value);
    }
    EXPECT_GT (distinct.size(), 1u);

    EXPECT_EQ (morph.getProgression().type, ProgressionType::TimePeriod);
    EXPECT_EQ (morph.getAllowedModes(), juce::Array<int> ({ 1, 2, 3 }));
    EXPECT_EQ (morph.getNumSteps(), 8);
    EXPECT_EQ (morph.getChangesPerCycle(), 1);

    auto e = morph.createStateElementCopy();
    EXPECT_TRUE (e->getChildElement (15)->getStringAttribute ("value").startsWith ("664."));
    // Construction alone sends no reports.
    EXPECT_TRUE (log.reports.empty());
}

// Worked example for stage 5: 5/16 × 24 = 7.5, which rounds to the even 8, and 8 − 12 = −4. Stage
// 2 gives 3 exactly, so −9.
TEST_F (MorphKind, PitchesComeFromTheRange)
{
    // value × 24 − 12, halves to even: stage 1 is 1.5 -> 2, stage 3 is 4.5 -> 4.
    const double expected[] = { -12, -10, -9, -8, -6, -4, -3, -2, 0, 2, 3, 4, 6, 8, 9, 10 };
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (getMorphStagePitch (morph.getData(), i), expected[i]) << i;
    // An index past the last stage gives −12, the same as stage 0 here.
    EXPECT_EQ (getMorphStagePitch (morph.getData(), 16), -12.0);
    EXPECT_EQ (morph.getFirstStagePitch(), -12);

    // One advance moves voice 2 from stage 0 to stage 1, whose pitch is −10. Voice 0 stays on
    // stage 0.
    morph.advanceVoice (2);
    EXPECT_EQ (morph.getVoicePitch (2), -10.0);
    EXPECT_EQ (morph.getVoicePitch (0), -12.0);
    // Indexes outside the seven voices 0..6 give 0.0.
    EXPECT_EQ (morph.getVoicePitch (7), 0.0);
    EXPECT_EQ (morph.getVoicePitch (-1), 0.0);
}

TEST_F (MorphKind, EachLoopMorphsOneUnlockedStage)
{
    // The module's Random and the replay start from the same seed, so each replayed draw predicts
    // the stage and value the wrap will pick.
    morph.getRandom().setSeed (42);
    juce::Random replay (42);

    for (int loop = 0; loop < 20; ++loop)
    {
        auto expected = values();
        // Eight voices of voice 3 wrap it once. The ASSERT_NE only holds because the drawn value
        // differs from the old one, which is what shows that nothing has morphed yet.
        const auto j = replay.nextInt (8);   // the eight stages in use, all unlocked
        expected[(size_t) j] = replay.nextDouble();

        // Other voices wrapping change nothing.
        for (int i = 0; i < 8; ++i)
            morph.advanceVoice (3);
        for (int i = 0; i < 7; ++i)
            morph.advanceVoice (0);
        ASSERT_EQ (morph.getData().voicePositions[0], 7);
        ASSERT_NE (values(), expected);

        // The eighth advance of voice 0 is its wrap, and only this one applies the predicted draw.
        // With frequency 1 the loop counter is back at 0 after every morph.
        morph.advanceVoice (0);   // the wrap
        ASSERT_EQ (values(), expected) << loop;
        ASSERT_EQ (morph.getData().loopCounter, 0);
    }

    // Stages beyond the length never change.
    EXPECT_EQ (values()[8], 0.5);
    EXPECT_EQ (values()[15], 15 / 16.0);
}

TEST_F (MorphKind, OnlyUnlockedStagesChange)
{
    // Five changes are asked for, but only stages 1 and 3 are unlocked, so each loop can change
    // just those two.
    edit ([] (auto& d)
    {
        d.length = 4;
        d.stages[0].locked = true;
        d.stages[2].locked = true;
        d.numberOfChanges = 5;
    });

    for (int round = 0; round < 10; ++round)
    {
        const auto before = values();
        loopOnce();
        const auto after = values();
        EXPECT_EQ (after[0], before[0]);
        EXPECT_EQ (after[2], before[2]);
        // Both unlocked stages change every round. Together with the replay below, this shows each
        // stage is drawn at most once per loop, not five times.
        EXPECT_NE (after[1], before[1]);
        EXPECT_NE (after[3], before[3]);
        for (size_t i = 4; i < 16; ++i)
            EXPECT_EQ (after[i], before[i]);
    }

    // Replayed: two stages listed [1, 3], each drawn once.
    morph.getRandom().setSeed (5);
    juce::Random replay (5);
    auto expected = values();
    int list[] = { 1, 3 };
    // Mirrors a partial Fisher–Yates draw without repeats: pick j among the n stages left, redraw
    // that stage, then swap it to the end so it is not picked again. For example, if j = 0 at n =
    // 2, stage 1 is set and the list becomes [3, 1]; at n = 1, stage 3 is set.
    for (int n = 2; n > 0; --n)
    {
        const auto j = replay.nextInt (n);
        expected[(size_t) list[j]] = replay.nextDouble();
        std::swap (list[j], list[n - 1]);
    }
    loopOnce();
    EXPECT_EQ (values(), expected);

    // All locked, or no changes: nothing changes and nothing is drawn.
    edit ([] (auto& d) { d.stages[1].locked = d.stages[3].locked = true; });
    // Reseeding just before lets the last check prove that neither empty case consumed any random
    // numbers.
    morph.getRandom().setSeed (9);
    auto before = values();
    loopOnce();
    EXPECT_EQ (values(), before);
    // Stage 1 is unlocked again here, but with zero changes per loop it still must not move.
    edit ([] (auto& d) { d.stages[1].locked = false; d.numberOfChanges = 0; });
    loopOnce();
    EXPECT_EQ (values(), before);
    // The module's next draw equals a fresh Random(9)'s first, so no numbers were taken.
    EXPECT_EQ (morph.getRandom().nextInt64(), juce::Random (9).nextInt64());
}

TEST_F (MorphKind, FrequencyAndResetsCountLoops)
{
    // With frequency 3 the counter goes 1, then 2, and the third loop morphs and resets it to 0.
    morph.setChangeFrequency (3, true);

    auto before = values();
    loopOnce();
    loopOnce();
    EXPECT_EQ (values(), before);
    EXPECT_EQ (morph.getData().loopCounter, 2);
    loopOnce();
    EXPECT_NE (values(), before);
    EXPECT_EQ (morph.getData().loopCounter, 0);

    // A reset counts as a loop and puts voices back on their offsets.
    morph.setVoiceOffset (4, 2);
    morph.advanceVoice (4);
    morph.advanceVoice (0);
    before = values();
    // The counter is 0 after the morph above, so these two resets only take it to 1 and 2. The
    // third reset, below, morphs.
    morph.resetVoices();
    morph.resetVoices();
    EXPECT_EQ (values(), before);
    EXPECT_EQ (morph.getData().voicePositions[0], 0);
    EXPECT_EQ (morph.getData().voicePositions[4], 2);
    morph.resetVoices();
    EXPECT_NE (values(), before);

    // Length 1: every advance of voice 0 is a loop.
    morph.setSequenceLength (1);
    morph.setChangeFrequency (1, true);
    before = values();
    morph.advanceVoice (0);
    EXPECT_NE (values()[0], before[0]);
}

TEST_F (MorphKind, ACounterRestoredAtItsLimitMorphsAtTheNextLoop)
{
    // Play positions come from saved or received images: a counter at the
    // top of its range is a loop overdue, not one to wrap around.
    morph.setChangeFrequency (3, true);
    // edit passes the counter through restorePlayPositions. The ASSERT confirms it is kept as is
    // and not clamped to the frequency.
    edit ([] (auto& d) { d.loopCounter = std::numeric_limits<int>::max(); });
    ASSERT_EQ (morph.getData().loopCounter, std::numeric_limits<int>::max());

    const auto before = values();
    // The overdue counter must morph on the very next loop and reset to 0, not be incremented past
    // the int limit.
    loopOnce();
    EXPECT_NE (values(), before);
    EXPECT_EQ (morph.getData().loopCounter, 0);
}

TEST_F (MorphKind, SetRange)
{
    edit ([] (auto& d)
    {
        d.stages[5].value = 1.0;
        d.stages[5].locked = true;
        d.stages[6].value = 1.0;
        d.stages[7].value = 0.25;
        d.stages[7].locked = true;
    });

    // Locked stage 5 had pitch −12 + 1.0 × 24 = 12. Re-expressed in −24..24 it becomes (12 + 24) /
    // 48 = 0.75. Locked stage 7 keeps its pitch −6 the same way, while unlocked stage 6 keeps its
    // value 1.0 and so rises to 24.
    morph.setRange (-24, 24, false);
    auto d = morph.getData();
    EXPECT_EQ (d.rangeBottom, -24);
    EXPECT_EQ (d.rangeTop, 24);
    EXPECT_EQ (d.stages[5].value, 0.75);                 // still pitch 12
    EXPECT_EQ (getMorphStagePitch (d, 5), 12.0);
    EXPECT_EQ (getMorphStagePitch (d, 6), 24.0);         // unlocked: moves with the range
    EXPECT_EQ (getMorphStagePitch (d, 7), -6.0);
    EXPECT_EQ (morph.getPendingChangeName(), "Morph range");

    // A narrower range clamps a locked stage into it.
    morph.setRange (0, 6, true);
    d = morph.getData();
    EXPECT_EQ (d.stages[5].value, 1.0);
    EXPECT_EQ (d.stages[7].value, 0.0);

    // Top below bottom: nothing changes.
    morph.setRange (5, 3, true);
    // The crossed range is refused, so the whole data compares equal.
    EXPECT_EQ (morph.getData(), d);

    // A range of one pitch: every stage plays it, nothing becomes NaN, and
    // the values wait for the range to open again.
    morph.setRange (4, 4, true);
    d = morph.getData();
    for (int i = 0; i < 16; ++i)
    {
        ASSERT_TRUE (std::isfinite (d.stages[i].value));
        EXPECT_EQ (getMorphStagePitch (d, i), 4.0);
    }
    // Parameter 10 is "Step 3 pitch", since step 1 is index 8. Setting it locks stage 2, and it
    // must not produce NaN while the span is zero.
    morph.setStagePitch (3, 9, true);
    morph.setParameter (10, 1.0f, 0);
    EXPECT_TRUE (std::isfinite (morph.getData().stages[3].value));
    EXPECT_TRUE (std::isfinite (morph.getData().stages[2].value));

    // When the range opens to 0..8, locked stages keep pitch 4 (value 0.5). Unlocked stage 6 kept
    // its value 1.0 while the range was a single pitch, so it now plays 8.
    morph.setRange (0, 8, true);
    d = morph.getData();
    EXPECT_EQ (getMorphStagePitch (d, 5), 4.0);          // locked: the one pitch it had
    EXPECT_EQ (getMorphStagePitch (d, 2), 4.0);          // locked by the parameter
    EXPECT_EQ (getMorphStagePitch (d, 6), 8.0);          // unlocked: its value again
}

TEST_F (MorphKind, SetStagePitch)
{
    // (6 − (−12)) / 24 = 0.75. The pending name numbers stages from 1.
    morph.setStagePitch (2, 6, false);
    EXPECT_EQ (morph.getData().stages[2].value, 0.75);
    EXPECT_EQ (morph.getPendingChangeName(), "Morph pitch #3");

    // Outside the range: stored beyond 0..1 and played as set.
    morph.setStagePitch (0, 18, true);
    EXPECT_EQ (morph.getData().stages[0].value, 1.25);
    EXPECT_EQ (morph.getVoicePitch (0), 18.0);

    // Locked, the next range change clamps it into the range.
    morph.setStageLocked (0, true);
    morph.setRange (-12, 12, true);
    EXPECT_EQ (morph.getVoicePitch (0), 12.0);

    morph.setStagePitch (16, 3, false);   // no such stage: reported only
    EXPECT_EQ (morph.getPendingChangeName(), "Morph pitch #17");
}

TEST_F (MorphKind, RangeFollowsTranspositionByDegrees)
{
    struct Case { int semitones, degrees; };
    // The cases map 12 semitones to 7 degrees per octave, so 13 is an octave plus one step, giving
    // 8. Both 1 and 2 semitones give 1 degree.
    const Case cases[] = { { -12, -7 }, { 12, 7 }, { 13, 8 }, { 0, 0 }, { 1, 1 }, { 2, 1 }, { 11, 6 }, { -1, -1 },
                           { -13, -8 }, { 24, 14 }, { 7, 4 }, { -5, -3 } };
    for (const auto& c : cases)
        EXPECT_EQ (semitonesToScaleDegrees (c.semitones), c.degrees) << c.semitones;
    struct Back { int degrees, semitones; };
    const Back back[] = { { 8, 14 }, { -7, -12 }, { -1, -1 }, { 4, 7 }, { 7, 12 }, { 6, 11 }, { -8, -13 } };
    for (const auto& c : back)
        EXPECT_EQ (scaleDegreesToSemitones (c.degrees), c.semitones) << c.degrees;
    // At the extremes the conversions do not overflow: INT_MAX stays INT_MAX, and INT_MIN still
    // gives a negative result.
    EXPECT_EQ (scaleDegreesToSemitones (std::numeric_limits<int>::max()), std::numeric_limits<int>::max());
    EXPECT_LT (semitonesToScaleDegrees (std::numeric_limits<int>::min()), 0);

    auto range = [this] { return std::make_pair (morph.getData().rangeBottom, morph.getData().rangeTop); };
    const auto semis = std::make_pair (-12, 12);
    const auto degrees = std::make_pair (-7, 7);

    const auto valuesBefore = values();
    // Entering mode 2 with transpose type 1 converts the range from −12..12 semitones to −7..7
    // degrees. The stage values stay as they were.
    morph.setMode (2, 0, false);          // transpose type 1 by default
    EXPECT_EQ (range(), degrees);
    EXPECT_EQ (values(), valuesBefore);
    ASSERT_EQ (log.reports.size(), 1u);
    EXPECT_EQ (log.reports[0].name, "sequencer mode");
    EXPECT_TRUE (morph.transpositionChanged.load());

    // Type 0 converts the range back to semitones. Repeating the same type, or the same mode,
    // converts nothing.
    morph.setTransposeType (0, true, false);
    EXPECT_EQ (range(), semis);
    EXPECT_EQ (log.reports.back().name, "transpose settings");
    morph.setTransposeType (0, true, true);
    EXPECT_EQ (range(), semis);
    morph.setTransposeType (1, true, true);
    EXPECT_EQ (range(), degrees);
    morph.setMode (2, 0, true);           // unchanged mode: no conversion
    EXPECT_EQ (range(), degrees);
    // Leaving mode 2 for mode 3 converts the degree range back to semitones.
    morph.setMode (3, 0, true);
    EXPECT_EQ (range(), semis);
    morph.setTransposeType (0, false, true);   // outside Transpose: stays
    morph.setTransposeType (1, false, true);
    EXPECT_EQ (range(), semis);
    morph.setMode (1, 0, true);
    EXPECT_EQ (range(), semis);
    // Only two reports overall: "sequencer mode" and "transpose settings". An unknown mode changes
    // nothing and adds none.
    morph.setMode (9, 0, false);          // no such mode: nothing, no report
    EXPECT_EQ (log.reports.size(), 2u);

    // A kind change gives a new module the old type, then the old mode.
    TuringMachineMidiModule fresh (&context, nullptr);
    fresh.setTransposeType (1, false, true);
    fresh.setMode (2, 0, true);
    EXPECT_EQ (fresh.getData().rangeBottom, -7);
    TuringMachineMidiModule other (&context, nullptr);
    other.setTransposeType (0, false, true);
    other.setMode (2, 0, true);
    EXPECT_EQ (other.getData().rangeBottom, -12);

    // A saved Transpose-by-degrees state loads into a Generate module as it was.
    morph.setMode (2, 0, true);
    morph.setRange (-5, 3, true);
    // saveState comes before createStateElementCopy, so the copy holds the current degree range.
    morph.saveState();
    TuringMachineMidiModule loaded (&context, nullptr);
    loaded.loadState (morph.createStateElementCopy().get());
    EXPECT_EQ (loaded.getMode(), ModuleMode::Transpose);
    EXPECT_EQ (loaded.getData().rangeBottom, -5);
    EXPECT_EQ (loaded.getData().rangeTop, 3);
    // On leaving Transpose, the loaded range −5..3 degrees becomes −8..5 semitones.
    loaded.setMode (1, 0, true);
    EXPECT_EQ (loaded.getData().rangeBottom, -8);
    EXPECT_EQ (loaded.getData().rangeTop, 5);
}

TEST_F (MorphKind, Parameters)
{
    auto names = morph.getParameterNames (true);
    const char* const expectedNames[] = { "Note length", "Velocity", "Sequence speed", "Sequence length", "Range top",
                                          "Range bottom", "Number of changes", "Frequency of changes", "Step 1 pitch" };
    // "Sequence length" is listed fourth but has index 24. The step pitches follow at indexes
    // 8..23.
    const int expectedIndexes[] = { 0, 1, 2, 24, 4, 5, 6, 7, 8 };
    ASSERT_EQ (names.size(), 8 + 16);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (names[i].name, expectedNames[i]);
        EXPECT_EQ (names[i].index, expectedIndexes[i]);
    }
    EXPECT_EQ (names.getLast().name, "Step 16 pitch");
    EXPECT_EQ (names.getLast().index, 23);

    morph.setMode (3, 0, true);
    names = morph.getParameterNames (true);
    EXPECT_EQ (names[0].name, "Sequence speed");
    EXPECT_EQ (names[1].name, "Branching probability");
    // The list without the flag gives 22 entries here, against 24 in mode 1 with the flag.
    EXPECT_EQ (morph.getParameterNames (false).size(), 1 + 5 + 16);
    morph.setMode (1, 0, true);

    // Each case gives setParameter's index, normalised value and third argument, then a check on
    // the data. The cases run in order on one module, so each begins from the state the previous
    // one left.
    struct Case
    {
        int index;
        float value;
        int code;
        std::function<bool (const MorphSequenceData&)> check;
    };

    const Case cases[] = {
        { 4, 1.0f, 0, [] (auto& d) { return d.rangeTop == 24; } },
        { 4, 1.0f, 1, [] (auto& d) { return d.rangeTop == 12; } },
        { 4, 0.5f, 2, [] (auto& d) { return d.rangeTop == 12; } },
        { 5, 0.0f, 0, [] (auto& d) { return d.rangeBottom == -24; } },
        { 5, 0.0f, 1, [] (auto& d) { return d.rangeBottom == -12; } },
        { 5, 1.0f, 0, [] (auto& d) { return d.rangeBottom == 0; } },
        { 6, 0.5f, 0, [] (auto& d) { return d.numberOfChanges == 4; } },
        { 6, 1.0f, 0, [] (auto& d) { return d.numberOfChanges == 8; } },
        { 7, 1.0f, 0, [] (auto& d) { return d.changeFrequency == 8; } },
        { 7, 0.0f, 0, [] (auto& d) { return d.changeFrequency == 1; } },
        { 24, 0.5f, 0, [] (auto& d) { return d.length == 8; } },   // 8.5: ties to even
        { 24, 1.0f, 0, [] (auto& d) { return d.length == 16; } },
        { 24, 0.0f, 0, [] (auto& d) { return d.length == 1; } },
    };

    for (const auto& c : cases)
    {
        morph.changed = false;
        morph.setParameter (c.index, c.value, c.code);
        EXPECT_TRUE (c.check (morph.getData())) << c.index << " " << c.value << " code " << c.code;
        EXPECT_TRUE (morph.changed.load());
    }

    // A top parameter below the bottom is refused.
    morph.setRange (3, 10, true);
    // With code 0, top at 0.0 would be −24, which lies below the bottom 3, so the whole change is
    // refused.
    morph.setParameter (4, 0.0f, 0);
    EXPECT_EQ (morph.getData().rangeBottom, 3);
    EXPECT_EQ (morph.getData().rangeTop, 10);
    morph.setRange (-12, 12, true);

    // Stage pitches: locked, marked changed and not reported (host
    // automation may call this on the audio thread).
    EXPECT_TRUE (log.reports.empty());
    morph.changed = false;
    // Step 1 at 1.0 plays 24, above the −12..12 range. Parameter edits lock the stage they set.
    morph.setParameter (8, 1.0f, 0);
    EXPECT_EQ (morph.getVoicePitch (0), 24.0);
    EXPECT_TRUE (morph.getData().stages[0].locked);
    EXPECT_TRUE (morph.changed.load());
    morph.setParameter (23, 0.25f, 1);   // trunc(6.5) - 12
    EXPECT_EQ (getMorphStagePitch (morph.getData(), 15), -6.0);
    EXPECT_TRUE (morph.getData().stages[15].locked);
    EXPECT_TRUE (log.reports.empty());
    // No timer is started either, which fits being called off the message thread.
    EXPECT_FALSE (morph.isTimerRunning());

    morph.changed = false;
    // Index 25 is past the last parameter, so nothing is marked changed.
    morph.setParameter (25, 1.0f, 0);
    EXPECT_FALSE (morph.changed.load());
    EXPECT_TRUE (log.reports.empty());
}

TEST_F (MorphKind, DataImageLayout)
{
    MorphSequenceData d;
    // Stage fields in aggregate order: value, on, locked, gateFactor, velocityFactor.
    d.stages[2] = { 0.5, false, true, 0.5, 2.0 };
    d.length = 12;
    d.voiceOffsets[3] = 4;
    d.voicePositions[6] = 11;
    d.rangeBottom = -5;
    d.rangeTop = 7;
    d.numberOfChanges = 3;
    d.changeFrequency = 4;
    d.loopCounter = 2;

    const auto image = d.toImage();
    // Layout shown by the checks below: 16 stages of 32 bytes (0..511), length at 512, seven voice
    // offsets at 516..543, seven positions at 544..571, zero bytes at 572..575, then range bottom
    // and top, number of changes, change frequency and loop counter at 576..595, and zeros up to
    // 664.
    ASSERT_EQ (image.getSize(), 664u);
    const auto* bytes = static_cast<const uint8_t*> (image.getData());

    const uint8_t stage2[32] = { 0, 0, 0, 0, 0, 0, 0xE0, 0x3F,
                                 0, 1, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0xE0, 0x3F,
                                 0, 0, 0, 0, 0, 0, 0x00, 0x40 };
    // Stage 2 starts at 2 × 32 = 64.
    EXPECT_EQ (std::memcmp (bytes + 64, stage2, 32), 0);
    // Byte 8 of stage 0 is its on flag, set by default.
    EXPECT_EQ (bytes[8], 1);   // stage 0 on
    EXPECT_EQ (int32At (image, 512), 12);
    EXPECT_EQ (int32At (image, 516 + 12), 4);
    EXPECT_EQ (int32At (image, 544 + 24), 11);
    EXPECT_EQ (int32At (image, 576), -5);
    EXPECT_EQ (int32At (image, 580), 7);
    EXPECT_EQ (int32At (image, 584), 3);
    EXPECT_EQ (int32At (image, 588), 4);
    EXPECT_EQ (int32At (image, 592), 2);
    for (size_t i = 572; i < 576; ++i)
        EXPECT_EQ (bytes[i], 0) << i;
    for (size_t i = 596; i < 664; ++i)
        EXPECT_EQ (bytes[i], 0) << i;

    // fromImage must rebuild exactly what toImage wrote.
    EXPECT_EQ (MorphSequenceData::fromImage (image), d);
}

TEST_F (MorphKind, ImagesAndPositions)
{
    MorphSequenceData sent;
    sent.stages[0] = { 0.9, false, false, 0.5, 0.6 };
    sent.stages[1] = { 0.8, true, true, 1.0, 1.0 };
    sent.length = 10;
    sent.voicePositions[0] = 9;
    sent.rangeBottom = -3;
    sent.rangeTop = 5;
    sent.numberOfChanges = 2;
    sent.changeFrequency = 6;
    sent.loopCounter = 4;

    // setModuleData: stages, length, range, changes and frequency; not the
    // loop counter or positions.
    morph.setModuleData (sent.toImage());
    auto d = morph.getData();
    EXPECT_EQ (d.stages[0], sent.stages[0]);
    EXPECT_EQ (d.stages[1], sent.stages[1]);
    EXPECT_EQ (d.length, 10);
    EXPECT_EQ (d.rangeBottom, -3);
    EXPECT_EQ (d.rangeTop, 5);
    EXPECT_EQ (d.numberOfChanges, 2);
    EXPECT_EQ (d.changeFrequency, 6);
    EXPECT_EQ (d.loopCounter, 0);
    EXPECT_EQ (d.voicePositions[0], 0);

    // A range with its top below its bottom is not taken; the rest is.
    auto crossed = sent;
    crossed.rangeBottom = 4;
    crossed.rangeTop = 2;
    crossed.stages[3].value = 0.3;
    // Only the crossed range is refused; stage 3's new value is still taken.
    morph.setModuleData (crossed.toImage());
    EXPECT_EQ (morph.getData().rangeBottom, -3);
    EXPECT_EQ (morph.getData().stages[3].value, 0.3);

    // restorePlayPositions: positions, unlocked values, the loop counter.
    auto positions = sent;
    positions.stages[0].value = 0.1;
    positions.stages[1].value = 0.2;   // stage 1 is locked here
    positions.stages[0].gateFactor = 3.0;
    positions.rangeTop = 40;
    // Stage 1's value is not taken because stage 1 is locked. The gate factor and range top are
    // not taken either, because they are not play positions.
    morph.restorePlayPositions (positions.toImage());
    d = morph.getData();
    EXPECT_EQ (d.voicePositions[0], 9);
    EXPECT_EQ (d.stages[0].value, 0.1);
    EXPECT_EQ (d.stages[1].value, 0.8);
    EXPECT_EQ (d.stages[0].gateFactor, 0.5);
    EXPECT_EQ (d.loopCounter, 4);
    EXPECT_EQ (d.rangeTop, 5);

    // Wrong sizes are ignored by both.
    const auto before = morph.getData();
    // 0, 663 and 665 bytes are all rejected, so only exactly 664 bytes are accepted.
    for (size_t size : { 0, 663, 665 })
    {
        morph.setModuleData (resized (positions.toImage(), size));
        morph.restorePlayPositions (resized (positions.toImage(), size));
        EXPECT_EQ (morph.getData(), before) << size;
    }

    // Hostile values: non-finite values are refused, a frequency below 1 is
    // taken as 1, a negative loop counter as 0.
    auto hostile = sent;
    hostile.stages[0].value = std::numeric_limits<double>::quiet_NaN();
    hostile.stages[2].value = std::numeric_limits<double>::infinity();
    hostile.changeFrequency = 0;
    hostile.loopCounter = -5;
    hostile.voicePositions[1] = 99;
    // Stage 0 keeps the 0.1 from before because NaN is refused. Position 99 ends up inside the
    // length.
    morph.restorePlayPositions (hostile.toImage());
    morph.setModuleData (hostile.toImage());
    d = morph.getData();
    EXPECT_EQ (d.stages[0].value, 0.1);
    EXPECT_TRUE (std::isfinite (d.stages[2].value));
    EXPECT_EQ (d.changeFrequency, 1);
    EXPECT_EQ (d.loopCounter, 0);
    EXPECT_TRUE (d.voicePositions[1] >= 0 && d.voicePositions[1] < d.length);

    // A state round trip brings everything back, positions included.
    morph.saveState();
    TuringMachineMidiModule fresh (&context, nullptr);
    fresh.loadState (morph.createStateElementCopy().get());
    EXPECT_EQ (fresh.getData(), morph.getData());
}

TEST_F (MorphKind, CloneMorphsTheSourceFirst)
{
    morph.setVoiceOffset (2, 3);
    morph.advanceVoice (0);
    morph.advanceVoice (0);
    // Seeded after the advances, so the replay predicts the clone's first draw.
    morph.getRandom().setSeed (77);

    juce::Random replay (77);
    auto expected = values();
    const auto j = replay.nextInt (8);
    expected[(size_t) j] = replay.nextDouble();

    // Cloning first morphs the source with one predicted draw.
    auto copy = morph.clone();
    auto* morphCopy = dynamic_cast<TuringMachineMidiModule*> (copy.get());
    ASSERT_NE (morphCopy, nullptr);
    EXPECT_EQ (morphCopy->getContext(), &context);
    EXPECT_EQ (values(), expected);                            // the source morphed

    // The copy's restart counted a loop and morphed once more there.
    const auto c = morphCopy->getData();
    // The copy differs from the morphed source in exactly one stage: its own restart counted a
    // loop and redrew one stage.
    int differing = 0;
    for (int i = 0; i < 16; ++i)
        differing += c.stages[i].value != expected[(size_t) i] ? 1 : 0;
    EXPECT_EQ (differing, 1);
    EXPECT_EQ (c.voicePositions[0], 0);
    EXPECT_EQ (c.voicePositions[2], 3);
    EXPECT_EQ (c.loopCounter, 0);

    // The source's Random is exactly one draw pair ahead, so the copy's extra morph did not draw
    // from it.
    EXPECT_EQ (morph.getRandom().nextInt64(), replay.nextInt64());

    // On the source this call would report. On the copy it adds nothing to this log.
    morphCopy->setStageLocked (0, true);
    EXPECT_TRUE (log.reports.empty());
}

TEST_F (MorphKind, BranchModeMakesTenClones)
{
    // Mode 3 builds ten branch voices and changes which progression types are allowed.
    morph.setMode (3, 0, true);
    EXPECT_EQ (morph.getNumBranchVoices(), 10);
    EXPECT_FALSE (morph.isProgressionTypeAllowed (1));
    EXPECT_TRUE (morph.isProgressionTypeAllowed (2));
    // Advancing branch 0's voice 0 shows through the parent's getCurrentStage(0).
    morph.branchModule (0).advanceVoice (0);
    EXPECT_EQ (morph.getCurrentStage (0), 1);
}

TEST_F (MorphKind, SettersReportTheirNames)
{
    // With false as the last argument, these setters leave a pending change name and add nothing
    // to the log.
    morph.setStageGateFactor (0, 0.5, false);
    EXPECT_EQ (morph.getPendingChangeName(), "Morph note length #1");
    morph.setStageVelocityFactor (15, 1.5, false);
    EXPECT_EQ (morph.getPendingChangeName(), "Morph velocity #16");
    // Negative change counts clamp to 0, and a frequency of 0 becomes 1.
    morph.setNumberOfChanges (-3, false);
    EXPECT_EQ (morph.getData().numberOfChanges, 0);
    EXPECT_EQ (morph.getPendingChangeName(), "Morph changes per loop");
    morph.setChangeFrequency (0, false);
    EXPECT_EQ (morph.getData().changeFrequency, 1);
    EXPECT_EQ (morph.getPendingChangeName(), "Morph change frequency");
    EXPECT_TRUE (log.reports.empty());

    // Lock and on/off changes report at once, naming stages from 1.
    morph.setStageLocked (4, true);
    morph.setStageLocked (4, false);
    morph.setStageOn (1, false);
    morph.setStageOn (1, true);
    ASSERT_EQ (log.reports.size(), 4u);
    EXPECT_EQ (log.reports[0].name, "Morph stage #5 locked");
    EXPECT_EQ (log.reports[1].name, "Morph stage #5 unlocked");
    EXPECT_EQ (log.reports[2].name, "Morph stage #2 off");
    EXPECT_EQ (log.reports[3].name, "Morph stage #2 on");

    // setChangesPerCycle reads and writes numberOfChanges without reporting.
    morph.setChangesPerCycle (0);
    EXPECT_EQ (morph.getChangesPerCycle(), 0);
    morph.setChangesPerCycle (3);
    EXPECT_EQ (morph.getData().numberOfChanges, 3);
    EXPECT_EQ (log.reports.size(), 4u);
}

TEST_F (MorphKind, HostileBlocksNeverLeaveIndexesOutOfRange)
{
    juce::Random r (321);
    const int hostile[] = { -1, 16, 17, 1000000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() };
    // Half the time a value comes from the out-of-range list, otherwise from 0..normal−1 plus
    // offset. Length 0..17 also covers the invalid 0, 16 and 17 ends.
    auto pick = [&] (int normal, int offset = 0) { return r.nextBool() ? hostile[r.nextInt (6)] : r.nextInt (normal) + offset; };

    for (int round = 0; round < 300; ++round)
    {
        MorphSequenceData d;
        d.length = pick (18);
        d.rangeBottom = pick (30, -15);
        d.rangeTop = pick (30, -15);
        d.numberOfChanges = pick (20);
        d.changeFrequency = pick (9);
        d.loopCounter = pick (9);
        for (int v = 0; v < 7; ++v)
        {
            d.voiceOffsets[v] = pick (16);
            d.voicePositions[v] = pick (16);
        }
        const auto image = d.toImage();
        // Positions are restored first, then module data, against the same bad image.
        morph.restorePlayPositions (image);
        morph.setModuleData (image);

        for (int i = 0; i < 40; ++i)
        {
            morph.advanceVoice (r.nextInt (7));
            ASSERT_TRUE (std::isfinite (morph.getVoicePitch (r.nextInt (7))));
        }
        // Occasional mode changes also exercise the range conversions on bad data.
        if (r.nextInt (4) == 0)
            morph.setMode (1 + r.nextInt (3), 0, true);

        const auto now = morph.getData();
        // Invariants that must hold after any input: length in 1..16, bottom ≤ top, offsets below
        // the length, and positions within the 16 stages.
        ASSERT_TRUE (now.length >= 1 && now.length <= 16);
        ASSERT_LE (now.rangeBottom, now.rangeTop);
        for (int v = 0; v < 7; ++v)
        {
            ASSERT_TRUE (now.voiceOffsets[v] >= 0 && now.voiceOffsets[v] < now.length);
            ASSERT_TRUE (now.voicePositions[v] >= 0 && now.voicePositions[v] < 16);
        }
    }
}
