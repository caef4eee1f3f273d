/*
 * Tests the rhythm kind on its own and in a manager's chain: the default pattern, Euclidean
 * placement and rotation, length and position rules, morphing of unlocked steps, the parameter
 * table, the binary image and its cut-short tails, range checks on loaded values, editor reports
 * and undo, follow-pitch, and the note tables that a rearrange-mode switch empties. A probe
 * subclass exposes the kind's protected note tables and lists. The fixture gives each test one
 * module wired to a report log, so the test can check which edits reached the log. Binary images
 * come from RhythmSequenceData::toImage and are read back byte by byte through a little-endian
 * reader.
 */
#include "kinds/RhythmMidiModule.h"
#include "LittleEndian.h"
#include "ModuleState.h"
#include "ManagerRunner.h"
#include "TestModuleKind.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace
{
    // Gives tests the kind's note tables and the base's lists.
    struct RhythmProbe : public RhythmMidiModule
    {
        using RhythmMidiModule::RhythmMidiModule;

        // The pending and started tables, together with the sounding, release and held-input lists
        // below, are reached directly so that tests can fill them and check what a mode or
        // follow-pitch change does to them.
        NoteTable& pending() { return pendingNotes; }
        NoteTable& started() { return startedNotes; }
        std::vector<GeneratedNote>& sounding() { return soundingNotes; }
        std::vector<GeneratedNote>& released() { return releaseNotes; }
        std::vector<juce::MidiMessage>& held() { return heldInput; }
        // Counts loops only while the morph flag is set, as MorphFrequencyCountsWrapsAndResets
        // shows when it compares this counter before and after a reset in Custom mode.
        int loops() const { return loopCounter; }
    };

    // Steps 0..length-1 as "x" (on) and "." (off).
    juce::String pattern (const RhythmSequenceData& d)
    {
        // Only steps below the length are shown. Steps stored beyond it, such as step 10 of a
        // 4-step rhythm, never appear in the string.
        juce::String s;
        for (int i = 0; i < d.length; ++i)
            s << (d.steps[i].on ? "x" : ".");
        return s;
    }

    // Reads through getData, so it shows the module's current steps and length.
    juce::String pattern (const RhythmMidiModule& m) { return pattern (m.getData()); }

    // Each test starts from a freshly constructed module, so defaults such as "x..x..x." and a
    // length of 8 hold at the start of every test.
    struct RhythmKind : public ::testing::Test
    {
        ModuleContext context;
        ReportLog log;
        // The probe sends its reports through the log's callback. The modules built with a null
        // callback later in the file send them nowhere.
        RhythmProbe beat { &context, log.callback() };

        // Passes true to every setter, so the pattern is set without adding entries to the log.
        // The length is set first because setStageOn ignores steps at or past the current length.
        void setPattern (const juce::String& onOff)
        {
            beat.setSequenceLength (onOff.length(), true);
            for (int i = 0; i < onOff.length(); ++i)
                beat.setStageOn (i, onOff[i] == 'x', true);
        }

        // Returns the names in the order they were reported, so a comparison checks order as well
        // as content.
        juce::StringArray reportNames() const
        {
            juce::StringArray names;
            for (auto& r : log.reports)
                names.add (r.name);
            return names;
        }
    };

    // Input and output get the same note. Tests read back only the note and channel fields.
    GeneratedNote noteOn (int note, int channel)
    {
        GeneratedNote n;
        n.input = n.output = { note, 0, channel, 100 };
        return n;
    }
}

//==============================================================================
TEST_F (RhythmKind, NewModule)
{
    // The default is Euclidean with 3 pulses over 8 steps. With 8 div 3 = 2 and 8 mod 3 = 2, the
    // pulses land at 0, 3 and 6.
    const auto d = beat.getData();
    EXPECT_EQ (pattern (d), "x..x..x.");
    EXPECT_EQ (d.length, 8);
    EXPECT_EQ (d.position, 0);
    EXPECT_TRUE (d.euclidean);
    EXPECT_FALSE (d.morph);
    EXPECT_EQ (d.pulses, 3);
    EXPECT_EQ (d.rotation, 0);
    EXPECT_EQ (d.rearrangeMode, (int) RearrangeMode::Mask);
    EXPECT_EQ (d.changesPerLoop, 1);
    EXPECT_EQ (d.changeFrequency, 1);
    EXPECT_FALSE (d.followPitch);
    for (int i = 0; i < RhythmSequenceData::maxSteps; ++i)
    {
        EXPECT_EQ (d.steps[i].gateFactor, 1.0);
        EXPECT_EQ (d.steps[i].velocityFactor, 1.0);
        EXPECT_FALSE (d.locked[i]);
        EXPECT_EQ (d.steps[i].on, i == 0 || i == 3 || i == 6);
    }

    // The image is 32 steps of 24 bytes (768 bytes), followed by the fixed fields and tail that
    // GoldenImage lays out, 838 bytes in all.
    EXPECT_EQ (beat.getModuleData().getSize(), 838u);
    EXPECT_EQ (beat.getProgression().type, ProgressionType::TimePeriod);
    EXPECT_EQ (beat.getAllowedModes(), juce::Array<int> ({ 1, 2 }));
    EXPECT_EQ (beat.getRhythmType(), RhythmMidiModule::RhythmType::Euclidean);
    // Only progression types 2 and 3 are accepted. The loop runs from 0 to 4 to check the rejected
    // values on both sides.
    for (int type = 0; type <= 4; ++type)
        EXPECT_EQ (beat.isProgressionTypeAllowed (type), type == 2 || type == 3) << type;
    for (int v = 0; v < 7; ++v)
        EXPECT_EQ (beat.getVoicePitch (v), 0.0);

    // The constructor leaves a complete state element carrying the image.
    auto e = beat.createStateElementCopy();
    // Child 15 holds the image in JUCE's MemoryBlock base64 form, which starts with the byte count
    // and a dot, hence "838.".
    ASSERT_EQ (e->getNumChildElements(), ModuleStateKeys::numModuleKeys);
    EXPECT_TRUE (e->getChildElement (15)->getStringAttribute ("value").startsWith ("838."));
    EXPECT_TRUE (log.reports.empty());

    // A clone has the defaults, not the data.
    beat.setStageOn (1, true, true);
    // The clone is built from defaults, so the step switched on just above does not carry over.
    auto copy = beat.clone();
    EXPECT_EQ (pattern (*static_cast<RhythmMidiModule*> (copy.get())), "x..x..x.");
}

// Worked example of the rule: for 8/5, 8 div 5 = 1 and 8 mod 5 = 3. Pulse k sits at k + min(k, 3),
// giving 0, 2, 4, 6, 7. Rotation 1 moves them to 1, 3, 5, 7, 0, and rotation -1 becomes 7 and
// moves them to 7, 1, 3, 5, 6.
TEST_F (RhythmKind, EuclideanPlacementAndRotation)
{
    // Pulse k at k * (L div P) + min (k, L mod P), turned forward by R. Where
    // this differs from the classic maximally-even spreading it is kept, e.g.
    // 8/5 gives x.x.x.xx here, not x.xx.xx.
    struct Case { int length, pulses, rotation; const char* expected; };
    // Each case gives length, pulses, rotation and the expected string. A rotation of 9 matches 1
    // and -1 matches 7, so rotation here wraps modulo the length.
    const Case cases[] = {
        { 8, 3, 0, "x..x..x." },
        { 8, 5, 0, "x.x.x.xx" },
        { 8, 5, 1, "xx.x.x.x" },
        { 8, 5, 9, "xx.x.x.x" },     // rotation taken modulo the length
        { 8, 5, -1, ".x.x.xxx" },    // and non-negative
        { 12, 5, 0, "x..x..x.x.x." },
        { 16, 5, 0, "x...x..x..x..x.." },
        { 7, 4, 0, "x.x.x.x" },
        { 9, 4, 2, "x.x..x.x." },
        { 8, 8, 3, "xxxxxxxx" },
        { 5, 1, 4, "....x" },
        { 1, 1, 0, "x" },
        { 32, 31, 0, "x.xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx" },
    };

    // Every case also checks that the stored length and pulses match the request and that the
    // stored rotation ends in the range 0 to length-1.
    for (const auto& c : cases)
    {
        RhythmSequenceData d;
        d.euclidean = true;
        buildEuclideanPattern (d, c.length, c.pulses, c.rotation);
        EXPECT_EQ (pattern (d), c.expected) << c.length << "/" << c.pulses << "/" << c.rotation;
        EXPECT_EQ (d.length, c.length);
        EXPECT_EQ (d.pulses, c.pulses);
        EXPECT_GE (d.rotation, 0);
        EXPECT_LT (d.rotation, c.length);
    }

    // Steps at or above the length and lock flags are left alone.
    RhythmSequenceData d;
    // Step 10 lies past the new length of 4, and step 1 was on before the rebuild. Below the
    // length the rebuild rewrites every step, so step 1 turns off while step 10 stays on.
    d.steps[10].on = true;
    d.locked[0] = true;
    d.steps[1].on = true;
    buildEuclideanPattern (d, 4, 2, 0);
    EXPECT_EQ (pattern (d), "x.x.");
    EXPECT_TRUE (d.steps[10].on);
    EXPECT_TRUE (d.locked[0]);

    // Refused requests change nothing, not even the stored numbers.
    const std::array<int, 3> refused[] = { { 8, 0, 0 }, { 4, 5, 0 }, { 0, 1, 0 }, { 33, 3, 0 }, { 8, -2, 0 } };
    // Refused requests: zero pulses, more pulses than steps (5 over 4), zero length, a length over
    // the 32-step maximum, and negative pulses.
    for (const auto& bad : refused)
    {
        RhythmSequenceData r;
        r.euclidean = true;
        buildEuclideanPattern (r, 8, 3, 0);
        const auto before = r;
        // A refused request leaves the whole structure equal to the copy taken before, including
        // length, pulses and rotation.
        buildEuclideanPattern (r, bad[0], bad[1], bad[2]);
        EXPECT_EQ (r, before) << bad[0] << "/" << bad[1];
    }

    // With the flag off only the numbers are stored.
    RhythmSequenceData off;
    // With euclidean off, the call still stores length, pulses and a non-negative rotation, but
    // switches no step on.
    off.euclidean = false;
    buildEuclideanPattern (off, 6, 2, 1);
    EXPECT_EQ (off.length, 6);
    EXPECT_EQ (off.pulses, 2);
    EXPECT_EQ (off.rotation, 1);
    EXPECT_EQ (pattern (off), "......");
}

TEST_F (RhythmKind, LengthAndPositionRules)
{
    // Lengths are clamped to 1..32: 40 becomes 32 and 0 becomes 1.
    beat.setSequenceLength (40, true);
    EXPECT_EQ (beat.getNumSteps(), 32);
    beat.setSequenceLength (0, true);
    EXPECT_EQ (beat.getNumSteps(), 1);

    // Position 10 with a new length of 4 becomes 2.
    beat.setSequenceLength (16, true);
    // Only voice 0 moves the position. Ten advances on 16 steps reach 10, and cutting to 4 steps
    // wraps it to 10 mod 4 = 2.
    for (int i = 0; i < 10; ++i)
        beat.advanceVoice (0);
    EXPECT_EQ (beat.getPosition(), 10);
    beat.setSequenceLength (4, true);
    EXPECT_EQ (beat.getPosition(), 2);

    // Voice 0 wraps at the length; other voices do nothing; reset goes to 0.
    beat.advanceVoice (0);
    // From 2, the advances give 3 and then 0 at the length of 4. The advances of voices 1 and 6
    // leave it at 0.
    EXPECT_EQ (beat.getPosition(), 3);
    beat.advanceVoice (0);
    EXPECT_EQ (beat.getPosition(), 0);
    beat.advanceVoice (1);
    beat.advanceVoice (6);
    EXPECT_EQ (beat.getPosition(), 0);
    beat.advanceVoice (0);
    beat.resetVoices();
    EXPECT_EQ (beat.getPosition(), 0);

    // Shrinking an Euclidean rhythm pulls pulses and rotation in and rebuilds.
    beat.setSequenceLength (8, true);
    // Seven pulses and rotation 6 over 8 steps fit. Shrinking to 5 clamps pulses to 5 and rotation
    // to 4, so all five steps are on.
    beat.setEuclideanPulses (7);
    beat.setEuclideanRotation (6);
    beat.setSequenceLength (5, true);
    auto d = beat.getData();
    EXPECT_EQ (d.pulses, 5);
    EXPECT_EQ (d.rotation, 4);
    EXPECT_EQ (pattern (d), "xxxxx");

    // Growing it keeps the numbers and spreads them over the new length.
    beat.setSequenceLength (10, true);
    // The kept 5 pulses over 10 steps land at 0, 2, 4, 6 and 8. Turned by 4 they land at 4, 6, 8,
    // 0 and 2, the same string.
    EXPECT_EQ (pattern (beat), "x.x.x.x.x.");   // 5 pulses over 10, turned by 4

    // The edits flagged true above did not overwrite the pending name. The false-flagged length
    // change that follows does.
    EXPECT_EQ (beat.getPendingChangeName(), "Beat Euclidean rhythm");   // not replaced without a report
    beat.setSequenceLength (9, false);
    EXPECT_EQ (beat.getPendingChangeName(), "Beat sequence length");
}

TEST_F (RhythmKind, StepSwitches)
{
    // The three-argument member switches a step and leaves Euclidean mode.
    beat.setStageOn (1, true, false);
    // Switching step 1 on through this member also moves the rhythm type from Euclidean to Custom.
    EXPECT_EQ (pattern (beat), "xx.x..x.");
    EXPECT_EQ (beat.getRhythmType(), RhythmMidiModule::RhythmType::Custom);
    beat.setStageOn (0, false, false);
    EXPECT_EQ (pattern (beat), ".x.x..x.");

    // Outside the length: ignored, still reported.
    beat.setStageOn (8, true, false);
    // Steps 8 and -1 lie outside the 8-step length, so nothing is stored. Their reports are still
    // logged, with 1-based names, so -1 is reported as step 0.
    beat.setStageOn (-1, true, false);
    EXPECT_FALSE (beat.getData().steps[8].on);
    EXPECT_EQ (reportNames(), juce::StringArray ({ "Beat step 2 on", "Beat step 1 off", "Beat step 9 on", "Beat step 0 on" }));

    // The base slot does nothing for this kind.
    auto& base = static_cast<MidiModule&> (beat);
    // The base-class setStageOn changes nothing for this kind and logs nothing, so the count stays
    // at the four reports above. The base's isCurrentStageOn answers true at position 0 even
    // though step 0 is now off.
    base.setStageOn (2, true);
    base.setStageOn (1, false);
    EXPECT_EQ (pattern (beat), ".x.x..x.");
    EXPECT_TRUE (base.isCurrentStageOn());
    EXPECT_EQ (log.reports.size(), 4u);
}

TEST_F (RhythmKind, MorphFlipsUnlockedStepsFromTheModulesOwnGenerator)
{
    // Choosing Morph is what turns on the data's morph flag, which the loop counting below depends
    // on.
    beat.setRhythmType (RhythmMidiModule::RhythmType::Morph);
    EXPECT_EQ (beat.getRhythmType(), RhythmMidiModule::RhythmType::Morph);

    // Replays the draws: each change takes a step from the unlocked list and
    // swaps it to the end, so no step flips twice in one change.
    auto expectedAfterChange = [] (RhythmSequenceData d, juce::Random& r)
    {
        // Only unlocked steps below the length are candidates. With steps 2 and 5 locked, the list
        // is 0, 1, 3, 4, 6, 7.
        int list[32], n = 0;
        for (int i = 0; i < d.length; ++i)
            if (! d.locked[i])
                list[n++] = i;
        for (int c = 0; c < d.changesPerLoop && n > 0; ++c)
        {
            // Each draw picks from the first n entries and swaps the used entry past them. So with
            // 3 changes over 6 candidates, three distinct steps flip.
            const auto k = r.nextInt (n);
            d.steps[list[k]].on = ! d.steps[list[k]].on;
            std::swap (list[k], list[n - 1]);
            // When only one candidate is left, it is used once and the loop stops, so a change
            // count above the candidate count flips each step exactly once.
            if (n == 1)
                break;
            --n;
        }
        return pattern (d);
    };

    beat.setChangesPerLoop (3);
    beat.toggleStepLocked (2);
    beat.toggleStepLocked (5);

    for (int seed : { 1, 42, 9999 })
    {
        // The module's generator is reseeded to match the replay. The replay draws from a copy of
        // the data taken before the wrap.
        beat.getRandom().setSeed (seed);
        juce::Random replay (seed);
        const auto expected = expectedAfterChange (beat.getData(), replay);
        for (int i = 0; i < 8; ++i)
            beat.advanceVoice (0);   // one wrap
        EXPECT_EQ (pattern (beat), expected) << seed;
        EXPECT_FALSE (beat.getData().euclidean);
    }

    // 40 changes over 8 unlocked steps: each flips exactly once.
    beat.toggleStepLocked (2);
    beat.toggleStepLocked (5);
    setPattern ("x..x..x.");
    beat.setChangesPerLoop (40);
    beat.resetVoices();
    // With all 8 steps unlocked and 40 changes, each step flips once, so "x..x..x." inverts to
    // ".xx.xx.x". The reset counts as the loop that triggers it.
    EXPECT_EQ (pattern (beat), ".xx.xx.x");

    // Every step locked: nothing flips.
    for (int i = 0; i < 8; ++i)
        beat.toggleStepLocked (i);
    beat.resetVoices();
    // All eight steps are locked, so the candidate list is empty and the reset leaves the pattern
    // as it was.
    EXPECT_EQ (pattern (beat), ".xx.xx.x");
}

TEST_F (RhythmKind, MorphFrequencyCountsWrapsAndResets)
{
    setPattern ("........");
    beat.setRhythmType (RhythmMidiModule::RhythmType::Morph);
    // With changes per loop equal to the length and nothing locked, each change flips every step.
    // The pattern then alternates between all-off and all-on.
    beat.setChangesPerLoop (8);   // every change inverts all eight steps
    // A frequency of 3 changes only on every third counted loop, so loops 3 and 6 flip the pattern
    // and the others leave it alone.
    beat.setChangeFrequency (3);

    juce::StringArray seen;
    for (int loop = 1; loop <= 7; ++loop)
    {
        // Loop 4 is a reset instead of a wrap, yet it still advances the count, so the next flip
        // still comes at loop 6.
        if (loop == 4)
            beat.resetVoices();   // a reset counts as a loop
        else
            for (int i = 0; i < 8; ++i)
                beat.advanceVoice (0);
        seen.add (pattern (beat));
    }

    EXPECT_EQ (seen, juce::StringArray ({ "........", "........", "xxxxxxxx", "xxxxxxxx",
                                          "xxxxxxxx", "........", "........" }));

    // The host-position sync zeroes the count while it resets: nothing flips,
    // the loop still counts, and the count comes back.
    auto& base = static_cast<MidiModule&> (beat);
    EXPECT_EQ (base.getChangesPerCycle(), 8);
    // The two resets below count as loops 8 and 9. Loop 9 falls on the frequency, but with the
    // count at zero nothing flips.
    base.setChangesPerCycle (0);
    beat.resetVoices();
    beat.resetVoices();
    EXPECT_EQ (pattern (beat), "........");
    base.setChangesPerCycle (8);
    // The base accessor reads and writes changes per loop, so the value set back to 8 is the value
    // reported.
    EXPECT_EQ (base.getChangesPerCycle(), 8);

    // Without the morph flag no loop is counted.
    beat.setRhythmType (RhythmMidiModule::RhythmType::Custom);
    const auto before = beat.loops();
    beat.resetVoices();
    EXPECT_EQ (beat.loops(), before);

    // Kinds that never change by themselves report no count.
    TestModuleKind other (&context, nullptr);
    other.setChangesPerCycle (5);
    // A kind with no change count of its own ignores the setter and reports -1.
    EXPECT_EQ (other.getChangesPerCycle(), -1);
}

TEST_F (RhythmKind, ParameterTable)
{
    // Each case sets one parameter to a normalised value and checks every stored number, so a
    // change to one field that leaks into another would show.
    struct Case { int index; float value; int length, pulses, rotation, changes, frequency; const char* steps; };
    const Case cases[] = {
        { 35, 0.5f, 16, 3, 0, 1, 1, "x.....x....x...." },
        { 35, 0.0f, 1, 1, 0, 1, 1, "x" },
        { 35, 1.0f, 32, 3, 0, 1, 1, nullptr },
        { 36, 1.0f, 8, 8, 0, 1, 1, "xxxxxxxx" },
        { 36, 0.0f, 8, 1, 0, 1, 1, "x......." },
        { 36, 0.5f, 8, 4, 0, 1, 1, "x.x.x.x." },
        { 37, 1.0f, 8, 3, 7, 1, 1, "..x..x.x" },
        { 37, 0.3f, 8, 3, 2, 1, 1, "x.x..x.." },
        { 38, 0.5f, 8, 3, 0, 4, 1, "x..x..x." },
        { 38, 1.0f, 8, 3, 0, 8, 1, "x..x..x." },
        { 39, 1.0f, 8, 3, 0, 1, 8, "x..x..x." },
        { 39, 0.0f, 8, 3, 0, 1, 1, "x..x..x." },
        { 39, 0.5f, 8, 3, 0, 1, 5, "x..x..x." },
    };

    for (const auto& c : cases)
    {
        RhythmProbe m (&context, nullptr);
        m.setParameter (c.index, c.value, 0);
        const auto d = m.getData();
        EXPECT_EQ (d.length, c.length) << c.index << " " << c.value;
        EXPECT_EQ (d.pulses, c.pulses) << c.index << " " << c.value;
        EXPECT_EQ (d.rotation, c.rotation) << c.index << " " << c.value;
        EXPECT_EQ (d.changesPerLoop, c.changes) << c.index << " " << c.value;
        EXPECT_EQ (d.changeFrequency, c.frequency) << c.index << " " << c.value;
        // A null string skips the pattern check, as for the 32-step case.
        if (c.steps != nullptr)
        {
            EXPECT_EQ (pattern (d), c.steps) << c.index << " " << c.value;
        }
        // Every accepted parameter sets the atomic changed flag.
        EXPECT_TRUE (m.changed.load());
    }

    // Step switches: only below the length; they leave Euclidean mode.
    beat.setParameter (4, 0.7f, 2);
    EXPECT_EQ (pattern (beat), "xx.x..x.");
    EXPECT_FALSE (beat.getData().euclidean);
    beat.setParameter (3, 0.49f, 0);
    EXPECT_EQ (pattern (beat), ".x.x..x.");
    // Index 34 is step 32, past the length of 8, so nothing is stored.
    beat.setParameter (34, 1.0f, 0);   // step 32 of 8
    EXPECT_FALSE (beat.getData().steps[31].on);

    // With Euclidean mode off, pulses and rotation are stored without a pattern.
    beat.setParameter (36, 1.0f, 0);
    EXPECT_EQ (beat.getData().pulses, 8);
    EXPECT_EQ (pattern (beat), ".x.x..x.");

    // Gate length, velocity and speed go to the shared settings.
    beat.setParameter (1, 0.25f, 0);
    EXPECT_DOUBLE_EQ (beat.getGenerateSettings().velocity, 0.25);
    beat.setParameter (0, 0.5f, 0);
    EXPECT_DOUBLE_EQ (beat.getGenerateSettings().relativeLength, 0.5);
    const auto speedBefore = beat.getProgression().syncedLengthIndex;
    // At full value the speed moves the progression's synced length index off its default.
    beat.setParameter (2, 1.0f, 0);
    EXPECT_NE (beat.getProgression().syncedLengthIndex, speedBefore);

    // Index 40 and above: not even the changed flag.
    RhythmProbe untouched (&context, nullptr);
    const auto before = untouched.getData();
    for (int index : { 40, 41, 1000, -1 })
        untouched.setParameter (index, 1.0f, 0);
    // A NaN value for the pulses parameter is dropped as well: the data stays equal and the
    // changed flag stays false.
    untouched.setParameter (36, std::numeric_limits<float>::quiet_NaN(), 0);
    EXPECT_FALSE (untouched.changed.load());
    EXPECT_EQ (untouched.getData(), before);
    EXPECT_TRUE (log.reports.empty());
}

TEST_F (RhythmKind, ParameterNames)
{
    auto names = beat.getParameterNames (true);
    // Gate length and velocity make 2, the speed makes 1, the mode entries make 5, and there is
    // one switch per step, 32 in all.
    ASSERT_EQ (names.size(), 2 + 1 + 5 + 32);
    const std::pair<int, const char*> head[] = { { 0, "Note length" }, { 1, "Velocity" }, { 2, "Sequence speed" },
                                                 { 35, "Sequence length" }, { 36, "Euclid steps" },
                                                 { 37, "Euclid rotation" }, { 38, "Number of changes" },
                                                 { 39, "Frequency of changes" }, { 3, "Step 1 note on" } };
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (names[i].index, head[i].first);
        EXPECT_EQ (names[i].name, head[i].second);
    }
    EXPECT_EQ (names.getLast().index, 34);
    EXPECT_EQ (names.getLast().name, "Step 32 note on");

    // Passing false makes the list start at index 2, the speed, instead of the note length.
    EXPECT_EQ (beat.getParameterNames (false).getFirst().index, 2);

    // Transpose mode and note progression drop the mode entries and the speed.
    beat.setMode (2, 0, true);
    auto progression = beat.getProgression();
    progression.type = ProgressionType::NoteReceived;
    beat.setProgression (progression, true);
    names = beat.getParameterNames (true);
    // Transpose mode drops gate length and velocity, and note-received progression drops the
    // speed, leaving the 5 mode entries and 32 step switches.
    EXPECT_EQ (names.size(), 5 + 32);
    EXPECT_EQ (names.getFirst().index, 35);
}

TEST_F (RhythmKind, GoldenImage)
{
    RhythmSequenceData d;
    d.steps[0] = { true, 0.5, 2.0 };
    d.steps[31] = { true, 1.25, 0.75 };
    d.position = 5;
    // Every multi-byte number uses distinct bytes, so the checks below can tell a byte-order
    // mix-up from a correct little-endian write.
    d.length = 0x0102030A;
    d.euclidean = true;
    d.pulses = 0x11;
    d.rotation = -2;
    d.rearrangeMode = 3;
    d.morph = true;
    d.changesPerLoop = 0x0A0B0C0D;
    d.changeFrequency = 0x01020304;
    d.locked[0] = true;
    d.locked[31] = true;
    d.followPitch = true;

    const auto image = d.toImage();
    ASSERT_EQ (image.getSize(), 838u);
    const auto* b = static_cast<const uint8_t*> (image.getData());
    const LittleEndianReader r (image);

    // Each step is 24 bytes: the on flag at offset 0, seven zero bytes, the gate factor as a
    // float64 at +8 and the velocity factor at +16. The second step's +8 read finds the default
    // 1.0.
    EXPECT_EQ (b[0], 1);
    EXPECT_EQ (r.readFloat64 (8), 0.5);
    EXPECT_EQ (r.readFloat64 (16), 2.0);
    EXPECT_EQ (b[24], 0);
    EXPECT_EQ (r.readFloat64 (24 + 8), 1.0);
    EXPECT_EQ (b[24 * 31], 1);
    EXPECT_EQ (r.readFloat64 (24 * 31 + 8), 1.25);
    EXPECT_EQ (r.readFloat64 (24 * 31 + 16), 0.75);

    // From offset 768 come position, length (0x0102030A written as 0A 03 02 01), euclidean as one
    // byte plus three zero bytes, pulses, and rotation -2 as FE FF FF FF. Then come four zero
    // bytes and, from 792, the rearrange mode, a single morph byte, changes per loop and change
    // frequency.
    const uint8_t fixed[] = { 5, 0, 0, 0,  0x0A, 3, 2, 1,  1, 0, 0, 0,  0x11, 0, 0, 0,  0xFE, 0xFF, 0xFF, 0xFF,  0, 0, 0, 0,
                              3, 0, 0, 0,  1,  0x0D, 0x0C, 0x0B, 0x0A,  0x04, 0x03, 0x02, 0x01 };
    for (size_t i = 0; i < sizeof (fixed); ++i)
        EXPECT_EQ (b[768 + i], fixed[i]) << "offset " << 768 + i;

    // The 32 lock flags take one byte each from 805 to 836. Only the first and last are set here,
    // and follow-pitch is the last byte at 837.
    EXPECT_EQ (b[805], 1);
    for (size_t i = 806; i < 836; ++i)
        EXPECT_EQ (b[i], 0) << i;
    EXPECT_EQ (b[836], 1);
    EXPECT_EQ (b[837], 1);

    // Padding inside each step is zero.
    for (int step = 0; step < 32; ++step)
        for (size_t i = 1; i < 8; ++i)
            EXPECT_EQ (b[24 * (size_t) step + i], 0);
}

TEST_F (RhythmKind, BlockSizesAndTheTail)
{
    // The values differ from the defaults wherever possible, so a tail field that is not read can
    // be told apart from one that is.
    RhythmSequenceData sent;
    for (int i = 0; i < 32; ++i)
        sent.steps[i] = { i % 2 == 0, 0.5, 0.25 };
    sent.position = 6;
    sent.length = 12;
    sent.euclidean = false;
    sent.pulses = 4;
    sent.rotation = 2;
    sent.rearrangeMode = 2;
    sent.morph = true;
    sent.changesPerLoop = 3;
    sent.changeFrequency = 4;
    sent.locked[7] = true;
    sent.followPitch = true;
    const auto full = sent.toImage();

    // Truncates a copy of the full image to size, or zero-pads it if size is larger, as with the
    // 900-byte case.
    auto cut = [&full] (size_t size)
    {
        juce::MemoryBlock b (full);
        b.setSize (size, true);
        return b;
    };

    // Shorter than the raw part: ignored by both.
    beat.advanceVoice (0);
    const auto before = beat.getData();
    // Images shorter than the 792 bytes before the tail, here 600 and 791, are ignored by both
    // readers.
    beat.restorePlayPositions (cut (600));
    beat.setModuleData (cut (600));
    beat.restorePlayPositions (cut (791));
    beat.setModuleData (cut (791));
    EXPECT_EQ (beat.getData(), before);

    // A full image: everything but the position.
    beat.restorePlayPositions (full);
    beat.setModuleData (full);
    auto d = beat.getData();
    EXPECT_EQ (d.position, 1);
    sent.position = 1;
    EXPECT_EQ (d, sent);

    // The raw part alone: the position comes back, the tail stays.
    RhythmProbe raw (&context, nullptr);
    // A 792-byte image holds no tail, so restorePlayPositions brings back position 6, and the tail
    // fields keep the constructor's defaults.
    raw.restorePlayPositions (cut (792));
    raw.setModuleData (cut (792));
    d = raw.getData();
    EXPECT_EQ (d.position, 6);
    EXPECT_EQ (d.length, 12);
    EXPECT_EQ (d.rearrangeMode, 1);
    EXPECT_FALSE (d.morph);
    EXPECT_FALSE (d.locked[7]);

    // Tails cut inside a field: an int32 cut short reads as 0 and ends it.
    struct TailCase { size_t size; int rearrange; bool morph; int changes, frequency; bool lock7, follow; };
    // The tail starts at 792: rearrange mode ends at 796, morph at 797, changes at 801, frequency
    // at 805, the lock for step 7 at 813 and follow-pitch at 838. Size 799 cuts changes short,
    // giving 0, and 803 cuts frequency short, giving 0, which is then raised to 1.
    const TailCase tails[] = {
        { 795, 1, false, 1, 1, false, false },   // rearrange cut short: nothing
        { 796, 2, false, 1, 1, false, false },
        { 797, 2, true, 1, 1, false, false },
        { 799, 2, true, 0, 1, false, false },
        { 801, 2, true, 3, 1, false, false },
        { 803, 2, true, 3, 1, false, false },    // frequency read as 0, raised to 1
        { 812, 2, true, 3, 4, false, false },
        { 813, 2, true, 3, 4, true, false },
        { 837, 2, true, 3, 4, true, false },
        { 900, 2, true, 3, 4, true, true },      // longer blocks: the extra is ignored
    };

    for (const auto& t : tails)
    {
        RhythmProbe m (&context, nullptr);
        m.setModuleData (cut (t.size));
        d = m.getData();
        EXPECT_EQ (d.length, 12) << t.size;
        EXPECT_EQ (d.rearrangeMode, t.rearrange) << t.size;
        EXPECT_EQ (d.morph, t.morph) << t.size;
        EXPECT_EQ (d.changesPerLoop, t.changes) << t.size;
        EXPECT_EQ (d.changeFrequency, t.frequency) << t.size;
        EXPECT_EQ (d.locked[7], t.lock7) << t.size;
        EXPECT_EQ (d.followPitch, t.follow) << t.size;
    }

    // An unknown rearrange mode ends the reading: the later fields stay.
    auto bad = sent;
    // Mode 7 is not a known rearrange mode, so reading stops there. Mode and everything after it
    // keep the defaults even though the bytes are present.
    bad.rearrangeMode = 7;
    RhythmProbe m (&context, nullptr);
    m.setModuleData (bad.toImage());
    d = m.getData();
    EXPECT_EQ (d.length, 12);
    EXPECT_EQ (d.rearrangeMode, 1);
    EXPECT_FALSE (d.morph);
    EXPECT_EQ (d.changesPerLoop, 1);
    EXPECT_EQ (d.changeFrequency, 1);
    EXPECT_FALSE (d.locked[7]);
    EXPECT_FALSE (d.followPitch);
}

TEST_F (RhythmKind, LoadedValuesAreBroughtIntoRange)
{
    struct Case { int length, pulses, rotation, position; int expLength, expPulses, expRotation; };
    // Loaded values are clamped, not wrapped: rotation 99 on 32 steps becomes 31, not 99 mod 32.
    // Pulses are clamped into 1..length, so pulses 3 with length 1 becomes 1.
    const Case cases[] = {
        { 40, 50, 99, 35, 32, 32, 31 },
        { 0, 0, -5, -3, 1, 1, 0 },
        { std::numeric_limits<int>::min(), 3, 2, 0, 1, 1, 0 },
        { std::numeric_limits<int>::max(), -1, std::numeric_limits<int>::max(), 31, 32, 1, 31 },
    };

    for (const auto& c : cases)
    {
        RhythmSequenceData d;
        d.length = c.length;
        d.pulses = c.pulses;
        d.rotation = c.rotation;
        d.position = c.position;
        // A zero change frequency, a NaN gate factor and an infinite velocity factor are all
        // brought back to 1.
        d.changeFrequency = 0;
        d.steps[3].gateFactor = std::numeric_limits<double>::quiet_NaN();
        d.steps[4].velocityFactor = std::numeric_limits<double>::infinity();

        RhythmProbe m (&context, nullptr);
        // Five advances put the module at position 5 before loading, so the position check below
        // also covers a position carried over from the earlier state.
        for (int i = 0; i < 5; ++i)
            m.advanceVoice (0);

        juce::MemoryBlock raw (d.toImage());
        // The raw 792-byte part goes to restorePlayPositions, as in BlockSizesAndTheTail, so the
        // out-of-range saved position is restored and then brought into range.
        raw.setSize (792);
        m.restorePlayPositions (raw);
        m.setModuleData (d.toImage());

        const auto got = m.getData();
        EXPECT_EQ (got.length, c.expLength);
        EXPECT_EQ (got.pulses, c.expPulses);
        EXPECT_EQ (got.rotation, c.expRotation);
        EXPECT_GE (got.position, 0);
        EXPECT_LT (got.position, got.length);
        EXPECT_EQ (got.changeFrequency, 1);
        EXPECT_EQ (got.steps[3].gateFactor, 1.0);
        EXPECT_EQ (got.steps[4].velocityFactor, 1.0);

        // Walking and rebuilding stay within the steps.
        for (int i = 0; i < 70; ++i)
            m.advanceVoice (0);
        m.setRhythmType (RhythmMidiModule::RhythmType::Euclidean);
        m.setParameter (36, 1.0f, 0);
        m.setParameter (37, 1.0f, 0);
        EXPECT_LT (m.getPosition(), m.getNumSteps());
        EXPECT_EQ (m.getStepGateFactor(), 1.0);
    }
}

TEST_F (RhythmKind, StateRoundTrip)
{
    setPattern ("x.xx.x");
    beat.setStepGateFactor (2, 0.3);
    beat.setStepVelocityFactor (5, 1.7);
    beat.toggleStepLocked (4);
    beat.setRearrangeMode (3);
    beat.toggleFollowPitch();
    beat.setChangeFrequency (6);
    beat.advanceVoice (0);
    beat.advanceVoice (0);
    // saveState writes the image into the element that createStateElementCopy returns below.
    beat.saveState();

    RhythmProbe other (&context, nullptr);
    other.loadState (beat.createStateElementCopy().get());
    auto expected = beat.getData();
    // Loading a full image keeps the loader's own position, which is 0 for a new module, instead
    // of the 2 saved here.
    expected.position = 0;   // a full image keeps the current position
    EXPECT_EQ (other.getData(), expected);
}

TEST_F (RhythmKind, EditorChangesAndTheirReports)
{
    beat.setRhythmType (RhythmMidiModule::RhythmType::Custom);
    EXPECT_EQ (beat.getRhythmType(), RhythmMidiModule::RhythmType::Custom);
    setPattern ("........");

    // Back to Euclidean: the pattern is rebuilt, pulses pulled into the length.
    beat.setEuclideanPulses (12);
    // Pulses were stored as 12 while in Custom. Going back to Euclidean clamps them to the length
    // of 8, so all steps come on.
    beat.setRhythmType (RhythmMidiModule::RhythmType::Euclidean);
    EXPECT_EQ (pattern (beat), "xxxxxxxx");
    EXPECT_FALSE (beat.getData().morph);
    // The rebuild is reported together with the mode change, so no timer is left waiting to report
    // it separately.
    EXPECT_FALSE (beat.isTimerRunning()) << "the rebuilt pattern went with the mode's report";

    beat.setEuclideanPulses (3);
    beat.setEuclideanRotation (1);
    // Pulses 3 over 8 land at 0, 3 and 6, and rotation 1 moves them to 1, 4 and 7.
    EXPECT_EQ (pattern (beat), ".x..x..x");
    EXPECT_EQ (beat.getPendingChangeName(), "Beat Euclidean rhythm");

    beat.setChangesPerLoop (5);
    EXPECT_EQ (beat.getPendingChangeName(), "Beat changes per loop");
    beat.setChangeFrequency (4);
    EXPECT_EQ (beat.getPendingChangeName(), "Beat change frequency");
    beat.setStepGateFactor (6, 0.5);
    // Step names are 1-based, so index 6 is named "note length 7" and index 31 "velocity 32".
    EXPECT_EQ (beat.getPendingChangeName(), "Beat note length 7");
    beat.setStepVelocityFactor (31, 0.5);
    EXPECT_EQ (beat.getPendingChangeName(), "Beat velocity 32");
    EXPECT_EQ (beat.getData().steps[6].gateFactor, 0.5);
    EXPECT_EQ (beat.getData().steps[31].velocityFactor, 0.5);
    beat.setStepGateFactor (32, 0.5);   // not a step: nothing stored

    beat.toggleStepLocked (0);
    beat.toggleStepLocked (0);
    beat.setRearrangeMode (2);
    // Mode 9 is rejected without a report, which is why the list below has one rearrange entry and
    // the stored mode stays 2.
    beat.setRearrangeMode (9);   // not a mode
    beat.toggleFollowPitch();

    // The two Euclidean mode entries come from the switch to Custom and the switch back. The other
    // edits here are pending, not reported, when the list is read.
    EXPECT_EQ (reportNames(), juce::StringArray ({ "Beat Euclidean mode", "Beat Euclidean mode", "Beat step 1 locked",
                                                   "Beat step 1 unlocked", "Beat rearrange mode",
                                                   "Beat follow pitch mode" }));
    EXPECT_EQ (beat.getData().rearrangeMode, 2);
}

TEST_F (RhythmKind, FollowPitchTurnsOffPassingAndResetting)
{
    auto g = beat.getGenerateSettings();
    g.resetOnIncomingNotes = true;
    beat.setGenerateSettings (g, true);
    beat.held().push_back (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90));

    beat.toggleFollowPitch();
    EXPECT_TRUE (beat.getData().followPitch);
    // Turning follow-pitch on clears keep-original-notes and reset-on-incoming-notes in the shared
    // settings.
    EXPECT_FALSE (beat.getGenerateSettings().keepOriginalNotes);
    EXPECT_FALSE (beat.getGenerateSettings().resetOnIncomingNotes);

    // The passed note still gets its note-off.
    EXPECT_TRUE (beat.held().empty());
    ASSERT_EQ (beat.released().size(), 1u);
    EXPECT_EQ (beat.released()[0].output.note, 64);
    EXPECT_EQ (beat.released()[0].output.channel, 2);

    // Turning it off changes nothing else.
    beat.toggleFollowPitch();
    EXPECT_FALSE (beat.getData().followPitch);
    // Turning follow-pitch off leaves the cleared settings as they are.
    EXPECT_FALSE (beat.getGenerateSettings().keepOriginalNotes);
}

TEST_F (RhythmKind, RearrangeModeChangesEmptyTheTables)
{
    // Puts one waiting note in the pending table and one note in both the sounding list and the
    // started table, after clearing all four.
    auto fill = [this]
    {
        beat.pending().clear();
        beat.started().clear();
        beat.sounding().clear();
        beat.released().clear();
        beat.pending().add (60, 1, noteOn (60, 1));
        auto started = noteOn (62, 1);
        beat.sounding().push_back (started);
        beat.addStartedNote (started);
    };

    struct Case { int from, to; bool emptied; };
    // Mode 1 is Mask, the default. A switch to or from it empties the tables, while switches
    // between 2 and 3, or to the same mode, keep them.
    const Case cases[] = { { 1, 2, true }, { 1, 3, true }, { 2, 1, true }, { 3, 1, true },
                           { 2, 3, false }, { 3, 2, false }, { 2, 2, false } };

    for (const auto& c : cases)
    {
        beat.setRearrangeMode (c.from);
        fill();
        beat.setRearrangeMode (c.to);
        EXPECT_EQ (beat.getData().rearrangeMode, c.to);

        if (c.emptied)
        {
            // Waiting notes are dropped; held-back ones end at the next span,
            // once: they leave the sounding list too.
            EXPECT_TRUE (beat.pending().isEmpty()) << c.from << c.to;
            EXPECT_TRUE (beat.started().isEmpty()) << c.from << c.to;
            EXPECT_TRUE (beat.sounding().empty()) << c.from << c.to;
            // The emptied started note appears once in the release list and is gone from the
            // sounding list, so it gets one note-off.
            ASSERT_EQ (beat.released().size(), 1u) << c.from << c.to;
            EXPECT_EQ (beat.released()[0].output.note, 62);
        }
        else
        {
            EXPECT_EQ (beat.pending().count(), 1) << c.from << c.to;
            EXPECT_EQ (beat.started().count(), 1) << c.from << c.to;
            EXPECT_TRUE (beat.released().empty()) << c.from << c.to;
        }
    }

    // A loaded image switching between Mask and Hold does the same.
    beat.setRearrangeMode (2);
    fill();
    auto d = beat.getData();
    d.rearrangeMode = 1;
    // Loading an image whose mode differs from the current mode empties the tables just as the
    // setter does.
    beat.setModuleData (d.toImage());
    EXPECT_TRUE (beat.pending().isEmpty());
    EXPECT_EQ (beat.released().size(), 1u);

    // A full started table stores nothing more.
    beat.started().clear();
    for (int i = 0; i < 30; ++i)
        beat.addStartedNote (noteOn (i, 1));
    // The started table keeps only the first 25 notes, 0 to 24, so later adds such as note 26 are
    // not stored.
    EXPECT_EQ (beat.started().count(), 25);
    EXPECT_EQ (beat.started().findFirst (26, 1), -1);
}

//==============================================================================
TEST (RhythmKindInChain, FactoryUndoAndStateDocument)
{
    ManagerHarness h;
    auto& m = h.manager;
    m.addModule (PitchSequencerManager::Rhythm, false);
    ASSERT_EQ (m.getNumModules(), 1);
    auto* beat = dynamic_cast<RhythmMidiModule*> (m.getModule (0));
    ASSERT_NE (beat, nullptr);
    // The factory creates this kind under number 11.
    EXPECT_EQ (m.getModuleKind (0), 11);

    beat->setStageOn (1, true, false);
    beat->setRearrangeMode (3);
    // Undo names are newest first. The step switched on outside the length check is reported with
    // its 1-based name, "step 2".
    EXPECT_EQ (h.undoNames(), juce::StringArray ({ "Beat rearrange mode", "Beat step 2 on", "add module" }));

    juce::XmlElement root ("ROOT");
    m.writeState (&root);
    ManagerHarness other;
    ASSERT_TRUE (other.manager.readState (&root, false));
    auto* copy = dynamic_cast<RhythmMidiModule*> (other.manager.getModule (0));
    ASSERT_NE (copy, nullptr);
    // A manager reading the written document rebuilds the same kind with equal data.
    EXPECT_EQ (copy->getData(), beat->getData());

    ASSERT_TRUE (h.undo());
    // The module is fetched again after undo because the test does not rely on the old pointer
    // staying valid.
    beat = dynamic_cast<RhythmMidiModule*> (m.getModule (0));
    ASSERT_NE (beat, nullptr);
    EXPECT_EQ (beat->getData().rearrangeMode, 1);
    // Undo reverts only the last step: the rearrange mode goes back to 1 and step 1 stays on.
    EXPECT_EQ (pattern (*beat), "xx.x..x.");
}
