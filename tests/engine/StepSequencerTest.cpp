/*
 * Tests the step sequencer kind. Its 448-byte image holds 16 stages of 24 bytes, the sequence
 * length, seven voice offsets, seven voice positions and zero padding. setModuleData applies
 * stages, length and offsets, moving each position by its offset change, while
 * restorePlayPositions takes positions and unlocked pitches only, so loading state needs both in
 * that order. Every test runs on the StepKind fixture, a StepProbe module wired to a ReportLog.
 * The tests cover defaults, image layout, state round trips, refusal of wrong-sized, out-of-range
 * or non-finite input, voice wrapping, branch mode, cloning, change reporting and parameter names.
 */
#include "kinds/StepSequencerMidiModule.h"
#include "ModuleState.h"
#include "TestModuleKind.h"

#include <gtest/gtest.h>

namespace
{
    // Gives tests the branch voices of a Step module.
    struct StepProbe : public StepSequencerMidiModule
    {
        using StepSequencerMidiModule::StepSequencerMidiModule;

        // Exposes the module of branch voice i, which branch mode uses; the index is not checked.
        StepSequencerMidiModule& branchModule (int i)
        {
            return *static_cast<StepSequencerMidiModule*> (branchVoices[(size_t) i].module.get());
        }

        // Lets a test choose which branch the reported stage comes from.
        void setLastBranchIndex (int i) { lastBranchIndex = i; }
    };

    struct StepKind : public ::testing::Test
    {
        ModuleContext context;
        ReportLog log;
        // Built with the fixture's context and log, so tests can check what was reported.
        StepProbe step { &context, log.callback() };

        // Puts voice `voice` on `offset` / `position` at the current length.
        void place (int voice, int offset, int position)
        {
            // Starts from the current data so the other voices and the length stay as they are.
            auto d = step.getData();
            d.voiceOffsets[voice] = offset;
            d.voicePositions[voice] = position;
            auto image = d.toImage();
            // setModuleData moves the position by the offset change, so the exact position must be
            // restored afterwards; in the other order the offset move would shift it.
            step.setModuleData (image);          // offset (moves the position along)
            step.restorePlayPositions (image);   // then the exact position
        }
    };

    // Reads a little-endian int32 at a byte offset of an image.
    int32_t int32At (const juce::MemoryBlock& b, size_t offset) { return LittleEndianReader (b).readInt32 (offset); }
}

//==============================================================================
TEST_F (StepKind, NewModule)
{
    const auto d = step.getData();
    EXPECT_EQ (d, StepSequenceData());
    EXPECT_EQ (d.length, 8);
    for (const auto& s : d.stages)
        EXPECT_EQ (s, StepStage());

    // Voices outside 0..6, -1 and 7 here, read as pitch 0 as well.
    for (int v = -1; v <= 7; ++v)
        EXPECT_EQ (step.getVoicePitch (v), 0.0);

    EXPECT_EQ (step.getProgression().type, ProgressionType::TimePeriod);
    EXPECT_EQ (step.getAllowedModes(), juce::Array<int> ({ 1, 2, 3 }));
    EXPECT_FALSE (step.isTransposeTypeFixed());

    // The constructor leaves a complete state element carrying the image.
    auto e = step.createStateElementCopy();
    ASSERT_EQ (e->getNumChildElements(), ModuleStateKeys::numModuleKeys);
    const auto dataText = e->getChildElement (15)->getStringAttribute ("value");
    // The stored data text begins with the image size, 448, and a dot; the rest has a fixed
    // length.
    EXPECT_TRUE (dataText.startsWith ("448."));
    EXPECT_EQ (dataText.length(), 4 + 598);
    // Construction reports nothing.
    EXPECT_TRUE (log.reports.empty());
}

TEST_F (StepKind, DataImageLayout)
{
    StepSequenceData d;
    // Stage fields in order: pitch, on flag, a second flag, gate factor, velocity factor.
    d.stages[2] = { -5, false, true, 0.5, 2.0 };
    // Four distinct bytes show the byte order.
    d.stages[15].pitch = 0x01020304;
    d.length = 12;
    d.voiceOffsets[3] = 4;
    d.voicePositions[3] = 6;
    d.voicePositions[6] = 11;

    const auto image = d.toImage();
    // 16 stages * 24 = 384, plus 4 for the length, 28 for offsets and 28 for positions is 444; 4
    // bytes of padding make 448.
    ASSERT_EQ (image.getSize(), 448u);
    const auto* bytes = static_cast<const uint8_t*> (image.getData());

    const uint8_t stage2[24] = { 0xFB, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0xE0, 0x3F,
                                 0, 0, 0, 0, 0, 0, 0x00, 0x40 };
    // Stage 2 starts at 2 * 24 = 48.
    EXPECT_EQ (std::memcmp (bytes + 48, stage2, 24), 0);
    EXPECT_EQ (bytes[0 + 4], 1);                    // stage 0 on
    // Stage 15 starts at 15 * 24 = 360, with the low byte first.
    EXPECT_EQ (bytes[360], 0x04);                   // stage 15 pitch, little-endian
    EXPECT_EQ (bytes[363], 0x01);
    EXPECT_EQ (int32At (image, 384), 12);
    // Offsets start at 388, 4 bytes per voice, so voice 3 is at 400.
    EXPECT_EQ (int32At (image, 388 + 12), 4);
    // Positions start at 416, so voice 3 is at 428 and voice 6 at 440.
    EXPECT_EQ (int32At (image, 416 + 12), 6);
    EXPECT_EQ (int32At (image, 416 + 24), 11);
    // Padding inside stages and at the end is zero, so equal data gives byte-equal images.
    for (size_t padding : { 6, 7, 30, 31, 444, 445, 446, 447 })
        EXPECT_EQ (bytes[padding], 0) << padding;

    EXPECT_EQ (StepSequenceData::fromImage (image), d);
}

TEST_F (StepKind, StateRoundTripRestoresPositions)
{
    StepSequenceData d;
    d.stages[1] = { 7, false, false, 0.25, 1.5 };
    d.length = 12;
    d.voiceOffsets[2] = 3;
    d.voicePositions[2] = 10;
    d.voicePositions[0] = 11;
    // Both calls are needed: the first takes stages, length and offsets, the second the positions.
    step.setModuleData (d.toImage());
    step.restorePlayPositions (d.toImage());
    ASSERT_EQ (step.getData(), d);

    // Reloading its own state: the offsets match, the positions come back.
    step.saveState();
    const auto saved = step.createStateElementCopy();
    step.advanceVoice (0);
    // The advance on voice 0 is undone by the load.
    step.loadState (saved.get());
    EXPECT_EQ (step.getData(), d);

    // Any other module too: the positions come back as saved, not moved by
    // the change of offsets (a save of the load would differ from the save).
    StepSequencerMidiModule fresh (&context, nullptr);
    // For voice 2 the offset goes from 0 to 3, yet position 10 comes back as saved, since loading
    // restores positions after applying data.
    fresh.loadState (saved.get());
    EXPECT_EQ (fresh.getData(), d);

    StepSequencerMidiModule shifted (&context, nullptr);
    auto previous = StepSequenceData();
    previous.length = 4;
    previous.voiceOffsets[2] = 3;
    previous.voicePositions[0] = 3;
    shifted.setModuleData (previous.toImage());
    shifted.loadState (saved.get());
    // Different length, offsets and positions beforehand still end in exactly the saved data.
    EXPECT_EQ (shifted.getData(), d);
}

TEST_F (StepKind, WrongSizedBlocksAreIgnored)
{
    StepSequenceData d;
    d.stages[0].pitch = 5;
    d.length = 3;
    d.voicePositions[0] = 2;
    auto image = d.toImage();

    // Empty, one byte short and one byte long: both calls ignore every one.
    for (size_t size : { 0, 447, 449 })
    {
        juce::MemoryBlock block (image);
        block.setSize (size, true);
        step.restorePlayPositions (block);
        step.setModuleData (block);
        EXPECT_EQ (step.getData(), StepSequenceData()) << size;
    }
}

TEST_F (StepKind, VoiceRules)
{
    // Wrap at the length.
    for (int i = 0; i < 7; ++i)
        step.advanceVoice (0);
    // Seven advances from stage 0 reach 7, the last stage at length 8.
    EXPECT_EQ (step.getCurrentStage (0), 7);
    step.advanceVoice (0);
    // The eighth advance wraps to stage 0.
    EXPECT_EQ (step.getCurrentStage (0), 0);
    step.advanceVoice (9);   // not a voice: nothing
    // Voice 9 is not one of the seven; it reads as stage 0.
    EXPECT_EQ (step.getCurrentStage (9), 0);

    // Length 1: every advance stays on stage 0.
    step.setSequenceLength (1);
    step.advanceVoice (1);
    step.advanceVoice (1);
    EXPECT_EQ (step.getCurrentStage (1), 0);
    step.setSequenceLength (0);
    step.setSequenceLength (17);
    // Lengths 0 and 17 fall outside 1..16 and are refused, leaving 1.
    EXPECT_EQ (step.getNumSteps(), 1);

    // Shrinking pulls offsets and positions below the length.
    step.setSequenceLength (8);
    place (3, 2, 5);
    step.setSequenceLength (4);
    EXPECT_EQ (step.getData().voiceOffsets[3], 2);
    // The offset, still below 4, is kept; position 5 is pulled to 3, the last stage.
    EXPECT_EQ (step.getData().voicePositions[3], 3);

    // Applied offsets move positions with them.
    step.setSequenceLength (8);
    place (1, 2, 3);
    auto src = step.getData();
    src.voiceOffsets[1] = 6;   // position 3 moves by 4
    step.setModuleData (src.toImage());
    EXPECT_EQ (step.getData().voiceOffsets[1], 6);
    // The offset moves by 4 (2 to 6), taking position 3 to 7.
    EXPECT_EQ (step.getData().voicePositions[1], 7);
    auto d = step.getData();
    d.voiceOffsets[1] = 0;
    step.setModuleData (d.toImage());
    // Moving the offset back by 6 takes position 7 to 1.
    EXPECT_EQ (step.getData().voicePositions[1], 1);

    // Source offsets outside the length leave the voice alone.
    for (int bad : { -1, 8, 1000 })
    {
        src = step.getData();
        src.voiceOffsets[1] = bad;
        step.setModuleData (src.toImage());
        EXPECT_EQ (step.getData().voiceOffsets[1], 0);
        EXPECT_EQ (step.getData().voicePositions[1], 1);
    }

    // The editor's looper-start move uses the same rule.
    step.setVoiceOffset (1, 5);
    // The offset moves by 5, taking position 1 to 6.
    EXPECT_EQ (step.getData().voicePositions[1], 6);
    step.setVoiceOffset (1, 8);   // outside the length: refused
    EXPECT_EQ (step.getData().voiceOffsets[1], 5);

    step.resetVoices();
    for (int v = 0; v < 7; ++v)
        EXPECT_EQ (step.getData().voicePositions[v], step.getData().voiceOffsets[v]);
}

TEST_F (StepKind, RestoreTakesPositionsAndUnlockedPitches)
{
    StepSequenceData current;
    current.stages[1].locked = true;
    current.stages[1].pitch = 4;
    // Stage 1 is locked with pitch 4 through a full data apply.
    step.setModuleData (current.toImage());

    StepSequenceData sent;
    sent.stages[0].pitch = 9;
    sent.stages[1].pitch = -9;
    sent.stages[2].gateFactor = 0.1;
    sent.voicePositions[5] = 6;
    // The sent data has different pitches, a gate factor and a position.
    step.restorePlayPositions (sent.toImage());

    const auto d = step.getData();
    EXPECT_EQ (d.stages[0].pitch, 9);
    EXPECT_EQ (d.stages[1].pitch, 4);         // locked
    EXPECT_EQ (d.stages[2].gateFactor, 1.0);  // only pitches and positions
    EXPECT_EQ (d.voicePositions[5], 6);
}

// Each round builds an image with values that may be out of range and checks that every index the
// module keeps stays usable.
TEST_F (StepKind, HostileBlocksNeverLeaveIndexesOutOfRange)
{
    // A fixed seed makes every run draw the same rounds.
    juce::Random r (1234);
    // Values outside 0..15, including the int limits.
    const int hostile[] = { -1, 16, 17, 1000000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() };

    for (int round = 0; round < 500; ++round)
    {
        StepSequenceData d;
        // Half the rounds use an out-of-range length, the rest 0..17, which also hits the edges 0,
        // 16 and 17.
        d.length = r.nextBool() ? hostile[r.nextInt (6)] : r.nextInt (18);
        for (int v = 0; v < 7; ++v)
        {
            d.voiceOffsets[v] = r.nextBool() ? hostile[r.nextInt (6)] : r.nextInt (16);
            d.voicePositions[v] = r.nextBool() ? hostile[r.nextInt (6)] : r.nextInt (16);
        }
        const auto image = d.toImage();

        step.restorePlayPositions (image);
        for (int v = 0; v < 7; ++v)
        {
            const auto p = step.getData().voicePositions[v];
            // Restoring alone must leave positions within the 16 stages even when the image's
            // length is bad.
            ASSERT_TRUE (p >= 0 && p < 16) << p;
        }

        if (r.nextBool())
            step.setModuleData (image);

        // Advances and pitch queries on random voices must keep indexes within range.
        for (int i = 0; i < 20; ++i)
        {
            step.advanceVoice (r.nextInt (7));
            step.getVoicePitch (r.nextInt (7));
        }

        const auto now = step.getData();
        ASSERT_TRUE (now.length >= 1 && now.length <= 16);
        for (int v = 0; v < 7; ++v)
        {
            // After any mix of calls, offsets stay below the length; positions only need to stay
            // below 16.
            ASSERT_TRUE (now.voiceOffsets[v] >= 0 && now.voiceOffsets[v] < now.length);
            ASSERT_TRUE (now.voicePositions[v] >= 0 && now.voicePositions[v] < 16);
        }
    }
}

TEST_F (StepKind, NonFiniteFactorsAreRefused)
{
    StepSequenceData d;
    d.stages[3].gateFactor = 0.5;
    d.stages[3].velocityFactor = 0.7;
    // Finite factors are applied first, so the refusal below can be seen.
    step.setModuleData (d.toImage());

    d.stages[3].gateFactor = std::numeric_limits<double>::quiet_NaN();
    d.stages[3].velocityFactor = std::numeric_limits<double>::infinity();
    d.stages[3].pitch = 2;
    // The NaN and infinite factors are refused field by field, while the pitch in the same image
    // is taken.
    step.setModuleData (d.toImage());

    EXPECT_EQ (step.getData().stages[3].gateFactor, 0.5);
    EXPECT_EQ (step.getData().stages[3].velocityFactor, 0.7);
    EXPECT_EQ (step.getData().stages[3].pitch, 2);

    // The setter refuses NaN too.
    step.setStageGateFactor (3, std::numeric_limits<double>::quiet_NaN(), true);
    EXPECT_EQ (step.getData().stages[3].gateFactor, 0.5);
}

TEST_F (StepKind, StageQueriesFollowVoiceZero)
{
    StepSequenceData d;
    d.stages[2] = { 5, false, false, 0.3, 1.7 };
    d.stages[0].pitch = -3;
    step.setModuleData (d.toImage());

    EXPECT_EQ (step.getFirstStagePitch(), -3);
    // Voice 0 starts on stage 0, which is on by default.
    EXPECT_TRUE (step.isCurrentStageOn());
    step.advanceVoice (0);
    step.advanceVoice (0);
    // Two advances put voice 0 on stage 2; voice 1 is still on stage 0.
    EXPECT_EQ (step.getVoicePitch (0), 5.0);
    EXPECT_EQ (step.getVoicePitch (1), -3.0);
    // isCurrentStageOn and both factor queries follow voice 0's stage.
    EXPECT_FALSE (step.isCurrentStageOn());
    EXPECT_EQ (step.getStepGateFactor(), 0.3);
    EXPECT_EQ (step.getStepVelocityFactor(), 1.7);
}

TEST_F (StepKind, BranchModeShowsTheStageOfTheLastBranch)
{
    // Mode 3 is branch mode; only progression type 2 is allowed there.
    step.setMode (3, 0, true);
    EXPECT_FALSE (step.isProgressionTypeAllowed (1));
    EXPECT_FALSE (step.isProgressionTypeAllowed (3));
    EXPECT_TRUE (step.isProgressionTypeAllowed (2));
    EXPECT_EQ (step.getCurrentStage (0), 0);

    step.branchModule (4).advanceVoice (0);
    step.branchModule (4).advanceVoice (0);
    step.setLastBranchIndex (4);
    // With branch 4 chosen, the stage of that branch's voice 0 is reported for whichever voice is
    // asked, so voice 5 also gives 2.
    EXPECT_EQ (step.getCurrentStage (0), 2);
    EXPECT_EQ (step.getCurrentStage (5), 2);

    step.setMode (1, 0, true);
    EXPECT_TRUE (step.isProgressionTypeAllowed (1));
    EXPECT_FALSE (step.isProgressionTypeAllowed (0));
    // Back in mode 1 the stage comes from the module's own voice 0 again.
    EXPECT_EQ (step.getCurrentStage (0), 0);
}

TEST_F (StepKind, CloneCarriesTheDataButNoCallback)
{
    StepSequenceData d;
    d.stages[0].pitch = 4;
    d.length = 5;
    d.voiceOffsets[2] = 3;
    // The new offset moves voice 2's position from 0 to 3.
    step.setModuleData (d.toImage());

    auto copy = step.clone();
    auto* stepCopy = dynamic_cast<StepSequencerMidiModule*> (copy.get());
    ASSERT_NE (stepCopy, nullptr);
    // The copy shares the same context.
    EXPECT_EQ (stepCopy->getContext(), &context);
    EXPECT_EQ (stepCopy->getData().stages[0].pitch, 4);
    EXPECT_EQ (stepCopy->getNumSteps(), 5);
    // The copy carries the position too.
    EXPECT_EQ (stepCopy->getData().voicePositions[2], 3);

    stepCopy->setMode (2, 0, false);   // reported nowhere
    EXPECT_TRUE (log.reports.empty());
}

TEST_F (StepKind, SettersReportTheirNames)
{
    step.setStagePitch (2, 7, false);
    EXPECT_EQ (step.getData().stages[2].pitch, 7);
    // A deferred edit stores the value and sets a pending name with a 1-based stage number.
    EXPECT_EQ (step.getPendingChangeName(), "Step pitch #3");
    step.setStagePitch (20, 7, false);   // reported, not stored
    // Stage 20 is outside the 16 stages: nothing is stored, but the name is still set.
    EXPECT_EQ (step.getPendingChangeName(), "Step pitch #21");
    step.setStageGateFactor (0, 0.5, false);
    EXPECT_EQ (step.getPendingChangeName(), "Step note length #1");
    step.setStageVelocityFactor (15, 1.5, false);
    EXPECT_EQ (step.getPendingChangeName(), "Step velocity #16");
    // Deferred edits have reported nothing yet.
    EXPECT_TRUE (log.reports.empty());

    step.setStageOn (1, false);
    step.setStageOn (1, true);
    // Switching a stage on or off reports at once, each call on its own.
    ASSERT_EQ (log.reports.size(), 2u);
    EXPECT_EQ (log.reports[0].name, "Step stage #2 off");
    EXPECT_EQ (log.reports[1].name, "Step stage #2 on");
    // The report carries the state text, including the serialized data.
    EXPECT_TRUE (log.reports[0].stateText.contains ("saveStateSerializedModuleData"));

    step.timerCallback();
    ASSERT_EQ (log.reports.size(), 3u);
    // The timer flushes the pending change as one report under the last pending name; the earlier
    // pending names are not reported.
    EXPECT_EQ (log.reports[2].name, "Step velocity #16");

    step.setStagePitch (0, 1, true);
    // After an immediate edit the timer is not running.
    EXPECT_FALSE (step.isTimerRunning());
}

TEST_F (StepKind, ParameterMappings)
{
    struct Case
    {
        int index;
        float value;
        int code;
        std::function<bool (const StepSequencerMidiModule&)> check;
    };

    // Index 20 maps 0..1 to length 1..16 (0.5 gives 1 + 0.5 * 15 = 8.5). Indexes 4 to 19 are stage
    // 0 to 15 pitches, spanning -24..24 for codes 0 and 2 and -12..12 for code 1, so 0.25 with
    // code 1 gives -12 + 0.25 * 24 = -6. Indexes 0 to 3 set note length, velocity, speed and
    // branch probability.
    const Case cases[] = {
        { 20, 0.0f, 0, [] (auto& m) { return m.getData().length == 1; } },
        { 20, 1.0f, 0, [] (auto& m) { return m.getData().length == 16; } },
        { 20, 0.5f, 0, [] (auto& m) { return m.getData().length == 8; } },   // 8.5: ties to even
        { 4, 0.5f, 0, [] (auto& m) { return m.getData().stages[0].pitch == 0; } },
        { 4, 1.0f, 1, [] (auto& m) { return m.getData().stages[0].pitch == 12; } },
        { 4, 0.0f, 2, [] (auto& m) { return m.getData().stages[0].pitch == -24; } },
        { 19, 1.0f, 0, [] (auto& m) { return m.getData().stages[15].pitch == 24; } },
        { 10, 0.25f, 1, [] (auto& m) { return m.getData().stages[6].pitch == -6; } },
        { 1, 0.25f, 0, [] (auto& m) { return m.getGenerateSettings().velocity == 0.25; } },
        { 3, 0.5f, 0, [] (auto& m) { return m.getBranchSettings().probability == 0.5; } },
        { 2, 0.0f, 0, [] (auto& m) { return m.getProgression().syncedLengthIndex == 0; } },
        { 0, 0.5f, 0, [] (auto& m) { return m.getGenerateSettings().relativeLength == 0.5; } },
    };

    for (const auto& c : cases)
    {
        // A fresh module for each case, so the changed flag starts false.
        StepSequencerMidiModule m (&context, log.callback());
        m.setParameter (c.index, c.value, c.code);
        EXPECT_TRUE (c.check (m)) << c.index << " " << c.value << " " << c.code;
        EXPECT_TRUE (m.changed.load()) << c.index;
    }

    // Other indexes, and values that are no number, change nothing.
    StepSequencerMidiModule m (&context, nullptr);
    m.setParameter (21, 1.0f, 0);
    m.setParameter (-1, 1.0f, 0);
    // A NaN value is refused even for a valid index.
    m.setParameter (20, std::nanf (""), 0);
    EXPECT_FALSE (m.changed.load());
    EXPECT_EQ (m.getData(), StepSequenceData());
    EXPECT_TRUE (log.reports.empty());
}

TEST_F (StepKind, ParameterNamesFollowModeAndProgression)
{
    // Formats each entry as index:name for comparison.
    auto names = [&] (bool withModes)
    {
        juce::StringArray out;
        for (const auto& p : step.getParameterNames (withModes))
            out.add (juce::String (p.index) + ":" + p.name);
        return out;
    };

    juce::StringArray stagePitches;
    // The 16 stage pitch parameters, indexes 4 to 19, end every list.
    for (int i = 1; i <= 16; ++i)
        stagePitches.add (juce::String (i + 3) + ":Step " + juce::String (i) + " pitch");

    auto expect = [&] (juce::StringArray head)
    {
        head.addArray (stagePitches);
        return head;
    };

    EXPECT_EQ (names (true), expect ({ "0:Note length", "1:Velocity", "2:Sequence speed", "20:Sequence length" }));
    // Without modes, the note length and velocity entries are left out.
    EXPECT_EQ (names (false), expect ({ "2:Sequence speed", "20:Sequence length" }));

    ProgressionSettings loop;
    loop.type = ProgressionType::LoopFinishes;
    step.setProgression (loop, true);
    // Under loop progression, the speed entry is dropped.
    EXPECT_EQ (names (false), expect ({ "20:Sequence length" }));

    step.setMode (3, 0, true);   // forces timed progression
    // Branch mode brings back speed, since its progression is timed, and adds branching
    // probability.
    EXPECT_EQ (names (true), expect ({ "2:Sequence speed", "3:Branching probability", "20:Sequence length" }));

    step.setMode (2, 0, true);
    // In mode 2 the list has no note length, velocity or branching entries.
    EXPECT_EQ (names (true), expect ({ "2:Sequence speed", "20:Sequence length" }));
}
