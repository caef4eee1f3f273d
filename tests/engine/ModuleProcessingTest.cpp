// Generic block processing of a module, Generate and Transpose, driven
// through a Step module at 120 BPM and 48 kHz in C major, octave 4, on
// output channel 1: a quarter note (the default step) is 24,000 samples and
// stage pitch 0 plays note 72.

#include "ManagerRunner.h"
#include "ModuleRunner.h"
#include "kinds/StepSequencerMidiModule.h"

#include <gtest/gtest.h>

namespace
{
    // Test access to the audio-thread fields of a Step module.
    struct StepProbe : public StepSequencerMidiModule
    {
        using StepSequencerMidiModule::StepSequencerMidiModule;

        // As the manager does when the host starts before the sequence.
        void delayFirstStep (double samples)
        {
            const juce::ScopedLock sl (getLock());
            elapsedProgressionSamples = -samples;
            stepPending = false;
        }

        int heldInputCount() const { return (int) heldInput.size(); }

        // What an offline render does around itself.
        std::function<void()> keepNotes()
        {
            const juce::ScopedLock sl (getLock());
            auto restore = keepLiveNotes();
            return [this, restore]
            {
                const juce::ScopedLock restoreLock (getLock());
                restore();
            };
        }
        int releaseCount() const { return (int) releaseNotes.size(); }
    };

    struct Harness : public ModuleHarness<StepProbe>
    {
        using ModuleHarness::ModuleHarness;

        StepProbe& step = module;

        void stages (std::initializer_list<int> pitches)
        {
            int i = 0;
            for (auto p : pitches)
                step.setStagePitch (i++, p, true);
            step.setSequenceLength ((int) pitches.size());
        }

        void generate (std::function<void (GenerateSettings&)> change)
        {
            auto g = step.getGenerateSettings();
            change (g);
            step.setGenerateSettings (g, true);
        }

        void progression (std::function<void (ProgressionSettings&)> change)
        {
            auto p = step.getProgression();
            change (p);
            step.setProgression (p, true);
        }

        std::string run (int64_t samples, const std::vector<TimedMidi>& input = {})
        {
            return describe (runner.run (samples, input));
        }
    };
}

//==============================================================================
// Timed Generate: stage switches, gate and velocity factors, over blocks of
// several sizes; the output must not depend on the block size.
TEST (ModuleGenerate, TimedSequenceWithStageFactors)
{
    for (int blockSize : { 512, 64, 1000, 4096, 24000 })
    {
        SCOPED_TRACE (blockSize);
        Harness h;
        h.runner.blockSize = blockSize;
        h.stages ({ 0, 2, 4, 5 });
        h.step.setStageOn (2, false);
        h.step.setStageGateFactor (1, 0.5, true);
        h.step.setStageVelocityFactor (3, 0.5, true);

        EXPECT_EQ (h.run (96001),
                   "on 1:72 v101 @0, off 1:72 @23984, "      // relative 1.0: 16 samples before the next step
                   "on 1:74 v101 @24000, off 1:74 @36000, "  // gate factor 0.5
                                                             // stage 2 is off
                   "on 1:77 v50 @72000, off 1:77 @95984, "   // velocity factor 0.5 of trunc (0.8 * 127)
                   "on 1:72 v101 @96000");
        EXPECT_TRUE (h.runner.lost.empty());
        EXPECT_EQ (h.step.getStepCount(), 4u);
    }
}

TEST (ModuleGenerate, GateLengthTypes)
{
    struct Case { GateLengthType type; double relative, seconds; int synced; const char* firstNote; };
    const Case cases[] = {
        { GateLengthType::Relative, 0.5, 1.0, 9, "on 1:72 v101 @0, off 1:72 @12000" },
        { GateLengthType::Seconds, 1.0, 0.1, 9, "on 1:72 v101 @0, off 1:72 @4800" },
        { GateLengthType::Musical, 1.0, 1.0, 3, "on 1:72 v101 @0, off 1:72 @6000" },     // a 1/16
        { GateLengthType::Musical, 1.0, 1.0, 14, "on 1:72 v101 @0, off 1:72 @23984" },   // a bar, cut before the next step
    };

    for (const auto& c : cases)
    {
        Harness h;
        h.generate ([&] (GenerateSettings& g) { g.gateLengthType = c.type; g.relativeLength = c.relative;
                                                g.secondsLength = c.seconds; g.syncedLength = c.synced; });
        EXPECT_EQ (h.run (24000), c.firstNote);
    }
}

TEST (ModuleGenerate, VelocityAndOutputChannel)
{
    Harness h;
    h.generate ([] (GenerateSettings& g) { g.velocity = 0.5; });
    h.setOutputChannel (0, 10.4f);   // rounded to 10
    EXPECT_EQ (h.run (1), "on 10:72 v63 @0");

    // Output channel 1 off: nothing starts, and a sounding note still ends.
    h.setOutputChannel (0, 0.0f);
    EXPECT_EQ (h.run (48000), "off 10:72 @23984");
}

// Where the steps fall: periods shorter than a block, fractional periods,
// events on a step, a delayed first step and the span end.
TEST (ModuleGenerate, StepBoundaries)
{
    {
        SCOPED_TRACE ("period of 1,500 samples in 4,096-sample blocks");
        Harness h;
        h.runner.blockSize = 4096;
        h.progression ([] (ProgressionSettings& p) { p.syncedLengthIndex = 0; });
        const auto out = notesOnly (h.runner.run (7000));
        std::vector<int64_t> ons;
        for (const auto& e : out)
            if (e.message.isNoteOn())
                ons.push_back (e.time);
        EXPECT_EQ (ons, (std::vector<int64_t> { 0, 1500, 3000, 4500, 6000 }));
        EXPECT_EQ (describe ({ out[1] }), "off 1:72 @1484");
    }

    {
        SCOPED_TRACE ("fractional period: 119 BPM gives 24,201.68 samples a step");
        for (int blockSize : { 512, 333, 4096, 1 })
        {
            Harness h (119.0);
            h.runner.blockSize = blockSize;
            h.generate ([] (GenerateSettings& g) { g.relativeLength = 0.1; });
            EXPECT_EQ (h.run (72607),
                       "on 1:72 v101 @0, off 1:72 @2421, on 1:72 v101 @24202, off 1:72 @26623, "
                       "on 1:72 v101 @48404, off 1:72 @50825, on 1:72 v101 @72606")
                << "block size " << blockSize;
        }
    }

    {
        SCOPED_TRACE ("a received event on the step takes the step; the event goes first");
        Harness h;
        EXPECT_EQ (h.run (24001, { noteOnAt (23999, 60), noteOnAt (24000, 62) }),
                   "on 1:72 v101 @0, off 1:72 @23984, on 1:60 v100 @23999, on 1:62 v100 @24000, on 1:72 v101 @24000");
    }

    {
        SCOPED_TRACE ("first step delayed by 100 samples");
        Harness h;
        h.step.delayFirstStep (100);
        EXPECT_EQ (h.run (512), "on 1:72 v101 @100");
        h.step.delayFirstStep (30000);   // longer than a period
        EXPECT_EQ (h.run (30001), "off 1:72 @24084, on 1:72 v101 @30512");
    }

    {
        SCOPED_TRACE ("an event at startSample + numSamples belongs to the next span");
        Harness h;
        h.generate ([] (GenerateSettings& g) { g.keepOriginalNotes = false; });
        juce::MidiBuffer buffer;
        buffer.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 512);
        h.step.processBlock (buffer, 512, 0, 0, false);
        std::vector<TimedMidi> events;
        for (const auto m : buffer)
            events.push_back ({ m.samplePosition, m.getMessage() });
        EXPECT_EQ (describe (events), "on 1:72 v101 @0, on 1:60 v100 @512");
    }
}

TEST (ModuleGenerate, SpansInsideABlock)
{
    // Spans that start inside the block see the same times as whole blocks.
    Harness whole, split;
    split.runner.splitAt = { 100, 300, 300, 511 };
    for (auto* h : { &whole, &split })
        h->generate ([] (GenerateSettings& g) { g.relativeLength = 0.01; });   // 240 samples

    const std::vector<TimedMidi> input { noteOnAt (300, 60), noteOffAt (24300, 60) };
    EXPECT_EQ (whole.run (48512, input), split.run (48512, input));
    EXPECT_TRUE (split.runner.lost.empty());
}

TEST (ModuleGenerate, LongSessionTimes)
{
    // Far beyond the range of 32-bit sample counts.
    Harness h;
    h.runner.setTime (5'000'000'000);
    h.generate ([] (GenerateSettings& g) { g.relativeLength = 0.5; });
    EXPECT_EQ (h.run (24001), "on 1:72 v101 @5000000000, off 1:72 @5000012000, on 1:72 v101 @5000024000");
}

//==============================================================================
TEST (ModuleGenerate, KeptAndDroppedInput)
{
    Harness h;
    h.progression ([] (ProgressionSettings& p) { p.syncedLengthIndex = 14; });   // one step a bar

    // Kept: the input passes and its note-ons are held.
    EXPECT_EQ (h.run (512, { noteOnAt (10, 60), noteOnAt (20, 64), noteOffAt (30, 60) }),
               "on 1:72 v101 @0, on 1:60 v100 @10, on 1:64 v100 @20, off 1:60 @30");
    EXPECT_EQ (h.step.heldInputCount(), 1);

    // Turning keeping off releases the held note at the next span start, and
    // drops the input from then on (its note-off included).
    h.generate ([] (GenerateSettings& g) { g.keepOriginalNotes = false; });
    EXPECT_EQ (h.run (512, { noteOnAt (600, 67), noteOffAt (700, 64) }), "off 1:64 @512");
    EXPECT_EQ (h.step.heldInputCount(), 0);
}

TEST (ModuleGenerate, HeldInputIsTrackedPerKey)
{
    Harness h;
    h.progression ([] (ProgressionSettings& p) { p.syncedLengthIndex = 14; });

    // Thirty keys for 25 places: the five oldest (40 to 44) are forgotten.
    std::vector<TimedMidi> ons;
    for (int i = 0; i < 30; ++i)
        ons.push_back (noteOnAt (i, 40 + i));
    h.run (512, ons);
    EXPECT_EQ (h.step.heldInputCount(), 25);

    // A held key again replaces itself; the same note on another channel is
    // another key and pushes out the oldest (45).
    h.run (512, { noteOnAt (600, 69), noteOnAt (601, 69, 100, 2) });
    EXPECT_EQ (h.step.heldInputCount(), 25);

    // Forgotten, pushed out and never held keys release nothing.
    h.run (512, { noteOffAt (1100, 40), noteOffAt (1101, 45), noteOffAt (1102, 50, 3),
                  noteOffAt (1103, 69, 2), noteOffAt (1104, 69), noteOffAt (1105, 46) });
    EXPECT_EQ (h.step.heldInputCount(), 22);
}

TEST (ModuleGenerate, HeldInputPutBackAfterARender)
{
    Harness h;
    h.progression ([] (ProgressionSettings& p) { p.syncedLengthIndex = 14; });
    h.run (512, { noteOnAt (10, 60), noteOnAt (20, 62) });

    // The render ends 60 and holds 64 in its place; putting the live notes
    // back holds 60 and 62 again, and their note-offs find them.
    auto restore = h.step.keepNotes();
    h.run (512, { noteOffAt (600, 60), noteOnAt (610, 64) });
    restore();
    ASSERT_EQ (h.step.heldInputCount(), 2);

    h.run (512, { noteOffAt (1100, 64), noteOffAt (1110, 60) });
    EXPECT_EQ (h.step.heldInputCount(), 1);
    h.run (512, { noteOffAt (1600, 62) });
    EXPECT_EQ (h.step.heldInputCount(), 0);
}

TEST (ModuleGenerate, ResetOnIncomingNotes)
{
    Harness h;
    h.stages ({ 0, 2, 4 });
    h.generate ([] (GenerateSettings& g) { g.resetOnIncomingNotes = true; g.keepOriginalNotes = false; });

    // The note-on at 30,000 ends the sounding note 16 samples early and
    // restarts the sequence there; the next step falls a period later.
    EXPECT_EQ (h.run (54001, { noteOnAt (30000, 60) }),
               "on 1:72 v101 @0, off 1:72 @23984, on 1:74 v101 @24000, off 1:74 @29984, "
               "on 1:72 v101 @30000, off 1:72 @53984, on 1:74 v101 @54000");

    // A note started within the last 16 samples ends one sample after it.
    Harness quick;
    quick.generate ([] (GenerateSettings& g) { g.resetOnIncomingNotes = true; g.keepOriginalNotes = false; });
    EXPECT_EQ (quick.run (512, { noteOnAt (5, 60) }), "on 1:72 v101 @0, off 1:72 @1, on 1:72 v101 @5");
}

//==============================================================================
TEST (ModuleRunStates, PauseEndsNotesAndLeavesTheSpan)
{
    Harness h;
    h.progression ([] (ProgressionSettings& p) { p.type = ProgressionType::NoteReceived; });
    h.generate ([] (GenerateSettings& g) { g.gateLengthType = GateLengthType::Seconds; g.secondsLength = 2.0;
                                           g.keepOriginalNotes = false; });
    h.stages ({ 0, 2, 4 });
    h.run (512, { noteOnAt (10, 60), noteOnAt (20, 61), noteOnAt (30, 62) });
    ASSERT_EQ (h.step.getNumSoundingNotes(), 3);

    h.step.requestPause();
    EXPECT_EQ (h.run (512, { noteOnAt (600, 50), noteOffAt (700, 50) }),
               "off 1:72 @512, off 1:74 @512, off 1:76 @512, on 1:50 v100 @600, off 1:50 @700");
    EXPECT_EQ (h.step.getRunState(), ModuleRunState::Stopped);
    EXPECT_EQ (h.step.getHeldNoteCount(), 0);
}

TEST (ModuleRunStates, PauseResumesWhereItStoppedStopStartsOver)
{
    Harness h;
    h.stages ({ 0, 2, 4 });
    h.runner.beforeBlock = [&h] (int64_t t)
    {
        if (t == 30208) h.step.requestPause();
        if (t == 50176) h.step.requestRun();
    };

    // Paused from 30,208 to 50,176: the step that was due at 48,000 comes
    // 19,968 samples late, and the sequence goes on from stage 2.
    EXPECT_EQ (h.run (68000),
               "on 1:72 v101 @0, off 1:72 @23984, on 1:74 v101 @24000, off 1:74 @30208, "
               "on 1:76 v101 @67968");

    Harness s;
    s.stages ({ 0, 2, 4 });
    s.runner.beforeBlock = [&s] (int64_t t)
    {
        if (t == 30208) s.step.requestStop();
        if (t == 50176) s.step.requestRun();
    };

    EXPECT_EQ (s.run (51000),
               "on 1:72 v101 @0, off 1:72 @23984, on 1:74 v101 @24000, off 1:74 @30208, "
               "on 1:72 v101 @50176");
}

TEST (ModuleRunStates, RequestDuringAnEmptySpanIsNotLost)
{
    // An empty span first in the block must neither handle the request
    // (its note-off would fall in no span) nor swallow it.
    Harness h;
    h.runner.splitAt = { 0 };
    h.run (1024);
    h.step.requestStop();
    EXPECT_EQ (h.run (512), "off 1:72 @1024");
    EXPECT_TRUE (h.runner.lost.empty());
    EXPECT_EQ (h.step.getRunState(), ModuleRunState::Stopped);
}

//==============================================================================
TEST (ModuleLoopEnd, CutsNotesAtTheLoopEnd)
{
    {
        SCOPED_TRACE ("a note from an earlier block ends 16 samples before the loop end");
        Harness h;
        h.stages ({ 0, 2 });
        h.runner.loopLength = 30000;   // inside the block 29,696..30,207
        EXPECT_EQ (h.run (30001),
                   "on 1:72 v101 @0, off 1:72 @23984, on 1:74 v101 @24000, off 1:74 @29984, on 1:72 v101 @30000");
    }

    {
        SCOPED_TRACE ("a note started in the span ends one sample after its start");
        Harness h;
        h.stages ({ 0, 2 });
        h.runner.loopLength = 24010;
        EXPECT_EQ (h.run (24011),
                   "on 1:72 v101 @0, off 1:72 @23984, on 1:74 v101 @24000, off 1:74 @24001, on 1:72 v101 @24010");
        EXPECT_TRUE (h.runner.lost.empty());
    }

    {
        SCOPED_TRACE ("direct calls: started at 100 of the span ends at 101, an older note at 496");
        Harness h;
        h.step.delayFirstStep (100);
        juce::MidiBuffer buffer;
        h.step.processBlock (buffer, 512, 0, 0, true);
        std::vector<int> positions;
        for (const auto m : buffer)
            positions.push_back (m.samplePosition);
        EXPECT_EQ (positions, (std::vector<int> { 100, 101 }));

        buffer.clear();
        h.step.delayFirstStep (100);
        h.step.processBlock (buffer, 512, 512, 0, false);
        juce::MidiBuffer next;
        h.step.processBlock (next, 512, 1024, 0, true);
        ASSERT_EQ (next.getNumEvents(), 1);
        EXPECT_EQ ((*next.begin()).samplePosition, 496);
    }

    {
        SCOPED_TRACE ("a split block in a second span: the cut stays inside that span");
        Harness h;
        h.runner.loopLength = 30000;
        h.runner.splitAt = { 100 };   // the loop end falls at 304 of its block, in the second span
        h.run (29696);
        EXPECT_EQ (h.run (512), "off 1:72 @29984, on 1:72 v101 @30000");
        EXPECT_TRUE (h.runner.lost.empty());
    }
}

//==============================================================================
// Generate under progression type 3: trigger notes.
TEST (ModuleTriggers, FirstTriggerPlaysTheCurrentStageLaterOnesAdvance)
{
    Harness h;
    h.stages ({ 0, 2, 4 });
    h.progression ([] (ProgressionSettings& p) { p.type = ProgressionType::NoteReceived; });
    h.generate ([] (GenerateSettings& g) { g.keepOriginalNotes = false; });
    ASSERT_EQ (h.step.getGenerateSettings().gateLengthType, GateLengthType::Mirror);

    EXPECT_EQ (h.run (2048, { noteOnAt (100, 60), noteOffAt (200, 60), noteOnAt (300, 48), noteOffAt (400, 48),
                              noteOnAt (500, 50), noteOnAt (600, 50), noteOffAt (700, 50) }),
               "on 1:72 v101 @100, off 1:72 @200, on 1:74 v101 @300, off 1:74 @400, "
               "on 1:76 v101 @500, on 1:72 v101 @600, off 1:76 @700");
    // No timed steps under note progression.
    EXPECT_EQ (h.step.getStepCount(), 0u);
}

TEST (ModuleTriggers, HoldGateMakesRoomForTheNextNote)
{
    Harness h;
    h.stages ({ 0, 2, 4, 5 });
    h.progression ([] (ProgressionSettings& p) { p.type = ProgressionType::NoteReceived; });
    h.generate ([] (GenerateSettings& g) { g.gateLengthType = GateLengthType::Hold; g.keepOriginalNotes = false; });

    h.run (512, { noteOnAt (100, 60) });
    // A trigger at the span start: note-off there, the new note one later.
    EXPECT_EQ (h.run (512, { noteOnAt (512, 60) }), "off 1:72 @512, on 1:74 v101 @513");
    // At 10: the note-off cannot go 16 earlier than the span start.
    EXPECT_EQ (h.run (512, { noteOnAt (1034, 60) }), "off 1:74 @1024, on 1:76 v101 @1034");
    // At 100: 16 samples early. At 105: never before the note it ends.
    EXPECT_EQ (h.run (512, { noteOnAt (1636, 60), noteOnAt (1641, 60) }),
               "off 1:76 @1620, on 1:77 v101 @1636, off 1:77 @1637, on 1:72 v101 @1641");
}

TEST (ModuleTriggers, HoldGateInTheSecondSpanOfASplitBlock)
{
    // The early note-off may not fall before the span it belongs to.
    Harness h;
    h.stages ({ 0, 2 });
    h.runner.splitAt = { 256 };
    h.progression ([] (ProgressionSettings& p) { p.type = ProgressionType::NoteReceived; });
    h.generate ([] (GenerateSettings& g) { g.gateLengthType = GateLengthType::Hold; g.keepOriginalNotes = false; });

    EXPECT_EQ (h.run (1024, { noteOnAt (100, 60), noteOnAt (512 + 260, 60) }),
               "on 1:72 v101 @100, off 1:72 @768, on 1:74 v101 @772");
    EXPECT_TRUE (h.runner.lost.empty());
}

TEST (ModuleTriggers, MirrorGate)
{
    Harness h;
    h.stages ({ 0, 2, 4 });
    h.progression ([] (ProgressionSettings& p) { p.type = ProgressionType::NoteReceived; });
    h.generate ([] (GenerateSettings& g) { g.gateLengthType = GateLengthType::Mirror; g.keepOriginalNotes = false; });

    // The released key ends the note it started, not simply the oldest.
    EXPECT_EQ (h.run (1024, { noteOnAt (100, 60), noteOnAt (200, 64), noteOffAt (300, 64), noteOffAt (400, 60) }),
               "on 1:72 v101 @100, on 1:74 v101 @200, off 1:74 @300, off 1:72 @400");

    // With nothing sounding the note-off is passed on.
    EXPECT_EQ (h.run (512, { noteOffAt (1100, 61) }), "off 1:61 @1100");

    // A key whose trigger made no note ends the oldest, so nothing hangs.
    h.step.setStageOn (0, false);
    EXPECT_EQ (h.run (512, { noteOnAt (1600, 60), noteOnAt (1700, 62), noteOffAt (1800, 62), noteOffAt (1900, 60) }),
               "on 1:76 v101 @1600, off 1:76 @1800, off 1:60 @1900");
}

TEST (ModuleTriggers, ChannelFilterOfVoice0)
{
    Harness h;
    h.progression ([] (ProgressionSettings& p) { p.type = ProgressionType::NoteReceived; p.channelFilter[0] = 2; });
    h.generate ([] (GenerateSettings& g) { g.keepOriginalNotes = false; });

    EXPECT_EQ (h.run (1024, { noteOnAt (100, 60, 100, 1), noteOffAt (200, 60, 1),
                              noteOnAt (300, 60, 100, 2), noteOffAt (400, 60, 2) }),
               "on 1:72 v101 @300, off 1:72 @400");
}

//==============================================================================
TEST (ModuleTranspose, ScaleDegreesAndSemitones)
{
    struct Case { int transposeType, offset, received, expected; };
    const Case cases[] = {
        { 1, 1, 60, 62 },    // 60 + 1.5, nearer D
        { 1, -1, 60, 59 },   // 48 + 10.5, nearer B
        { 1, 7, 60, 72 },    // an octave of degrees
        { 1, -8, 60, 47 },   // 36 + 10.5 = 46.5, nearer B
        { 0, 1, 60, 60 },    // 61 quantised: C and D equally near, C first
        { 0, 2, 64, 65 },    // 66 quantised: F first of F and G
        { 0, 0, 61, 60 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.transposeType) + " " + std::to_string (c.offset));
        Harness h;
        h.step.setMode (2, 0, true);
        h.step.setTransposeType (c.transposeType, false, true);
        h.stages ({ c.offset });

        const auto out = notesOnly (h.runner.run (512, { noteOnAt (100, c.received, 90), noteOffAt (300, c.received) }));
        ASSERT_EQ (out.size(), 2u);
        EXPECT_EQ (describe (out), "on 1:" + std::to_string (c.expected) + " v90 @100, off 1:"
                                     + std::to_string (c.expected) + " @300");
    }
}

TEST (ModuleTranspose, ReSentAtEachStepWithAftertouch)
{
    Harness h;
    h.step.setMode (2, 0, true);
    h.stages ({ 1, 2 });

    EXPECT_EQ (h.run (30000, { noteOnAt (1000, 60, 80), aftertouchAt (2000, 60, 33), aftertouchAt (2100, 61, 44),
                               noteOffAt (29000, 60) }),
               "on 1:62 v80 @1000, raw a0 3e 21 @2000, "   // aftertouch on the sounding note
               "off 1:62 @24000, on 1:64 v80 @24000, "   // re-sent at the step with the new degree
               "off 1:64 @29000");
}

TEST (ModuleTranspose, OnlyTheFirstOutputChannelIsTransposed)
{
    Harness h;
    h.step.setMode (2, 0, true);
    h.setOutputChannel (0, 2.0f);
    h.stages ({ 0 });

    // A note-on on channel 1 is dropped; its note-off passes unchanged.
    EXPECT_EQ (h.run (512, { noteOnAt (10, 60, 100, 1), noteOffAt (20, 60, 1),
                             noteOnAt (30, 64, 100, 2), noteOffAt (40, 64, 2) }),
               "off 1:60 @20, on 2:64 v100 @30, off 2:64 @40");
}

TEST (ModuleTranspose, TriggerNotesAdvanceTheOffset)
{
    Harness h;
    h.step.setMode (2, 0, true);
    h.stages ({ 0, 1, 2 });
    h.progression ([] (ProgressionSettings& p) { p.type = ProgressionType::NoteReceived; });

    EXPECT_EQ (h.run (512, { noteOnAt (10, 60), noteOffAt (20, 60), noteOnAt (30, 60), noteOffAt (40, 60),
                             noteOnAt (50, 60), noteOffAt (60, 60) }),
               "on 1:60 v100 @10, off 1:60 @20, on 1:62 v100 @30, off 1:62 @40, on 1:64 v100 @50, off 1:64 @60");
}

//==============================================================================
TEST (ModuleModes, ModeChangeEndsNotesFirstAtTheNextSpan)
{
    Harness h;
    h.run (512);
    h.step.setMode (2, 0, true);

    // The released note-off comes before a new note of the same pitch.
    h.stages ({ 12 });
    h.step.setTransposeType (0, false, true);
    EXPECT_EQ (h.run (512, { noteOnAt (512, 60) }), "off 1:72 @512, on 1:72 v100 @512");
    EXPECT_EQ (h.step.getHeldNoteCount(), 0);   // generated +1, released -1; transposed notes do not count
}

//==============================================================================
TEST (ModuleInChain, ManagerAndSingleModuleAgree)
{
    // The fresh chain for the plug-in's own output: one Step module.
    ManagerHarness m;
    m.manager.resetForMidiOutput();
    m.manager.play (false);

    Harness h;
    const std::vector<TimedMidi> input { noteOnAt (30000, 60), noteOffAt (31000, 60) };
    const auto expected = "on 1:72 v101 @0, off 1:72 @23984, on 1:72 v101 @24000, on 1:60 v100 @30000, "
                          "off 1:60 @31000, off 1:72 @47984, on 1:72 v101 @48000";
    EXPECT_EQ (describe (m.runner.run (48001, input)), expected);
    EXPECT_EQ (h.run (48001, input), expected);
}
