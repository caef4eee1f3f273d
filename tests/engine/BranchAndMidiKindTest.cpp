// Branch mode through a Step module, and the MIDI-controlled kind, at
// 120 BPM and 48 kHz in C major on output channel 1 (a step is 24,000
// samples; stage pitch 0 in octave 4 is note 72).

#include "kinds/MidiControllerMidiModule.h"
#include "ModuleRunner.h"
#include "kinds/StepSequencerMidiModule.h"
#include "kinds/TuringMachineMidiModule.h"

#include <gtest/gtest.h>

namespace
{
    // The subclass reads the module's branch voices and held input for the checks below.
    struct BranchProbe : public StepSequencerMidiModule
    {
        using StepSequencerMidiModule::StepSequencerMidiModule;

        int activeBranches() const
        {
            // Holding the module's lock while counting gives a consistent set of voices.
            const juce::ScopedLock sl (getLock());
            int n = 0;
            for (const auto& v : branchVoices)
                n += v.active ? 1 : 0;
            return n;
        }

        // voice must index an existing branch voice; the result is the clone that voice runs.
        const MidiModule* cloneOf (int voice) const
        {
            const juce::ScopedLock sl (getLock());
            return branchVoices[(size_t) voice].module.get();
        }

        int heldInputCount() const { return (int) heldInput.size(); }
    };

    struct Branching : public ModuleHarness<BranchProbe>
    {
        // Pitches are set on stages 0, 1, 2 and so on, and the sequence length is set to their
        // count, before mode 3 turns on branching. The default 0, 2, 4, 7 played from note 60
        // gives 60, 62, 64 and 67.
        Branching (std::initializer_list<int> pitches = { 0, 2, 4, 7 })
        {
            int i = 0;
            for (auto p : pitches)
                module.setStagePitch (i++, p, true);
            module.setSequenceLength ((int) pitches.size());
            module.setMode (3, 0, true);
        }

        void settings (std::function<void (BranchSettings&)> change)
        {
            // Read-modify-write, so only the fields the lambda touches change.
            auto b = module.getBranchSettings();
            change (b);
            module.setBranchSettings (b, true);
        }

        std::string run (int64_t samples, const std::vector<TimedMidi>& input = {})
        {
            return describe (runner.run (samples, input));
        }
    };

    std::vector<TimedMidi> noteOnsOnly (const std::vector<TimedMidi>& events)
    {
        std::vector<TimedMidi> result;
        for (const auto& e : events)
            if (e.message.isNoteOn())
                result.push_back (e);
        return result;
    }
}

//==============================================================================
TEST (BranchMode, OneNotePlaysTheSequenceOnceFromThatNote)
{
    // Each branch note starts on a step boundary (1000, then 1000 + 24000 and so on) and ends 16
    // samples before the next. Four stages end at 96984, well inside 120000.
    const auto expected = "on 3:60 v90 @1000, off 3:60 @24984, on 3:62 v90 @25000, off 3:62 @48984, "
                          "on 3:64 v90 @49000, off 3:64 @72984, on 3:67 v90 @73000, off 3:67 @96984";

    for (int blockSize : { 512, 100, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Branching h;
        h.runner.blockSize = blockSize;
        // Several block sizes and uneven split points must all give the same output.
        h.runner.splitAt = { 37, 37, 90 };

        // Transposed to the note, on its channel and at its velocity; the
        // received note is held back since the first branch note repeats it,
        // and so is its note-off.
        EXPECT_EQ (h.run (120000, { noteOnAt (1000, 60, 90, 3), noteOffAt (2000, 60, 3) }), expected);
        // Once the sequence has played, no branch is left active. The pool still has its 10
        // voices.
        EXPECT_EQ (h.module.activeBranches(), 0);
        EXPECT_EQ (h.module.getNumBranchVoices(), 10);
        EXPECT_TRUE (h.runner.lost.empty());
    }
}

TEST (BranchMode, UntransposedBranchesPlayFromTheRoot)
{
    Branching h { 0, 2 };
    h.settings ([] (BranchSettings& b) { b.transposed = false; });

    // Untransposed, stage pitch 0 plays as 72, so the received 60 differs and passes through with
    // its own note-off at 200. The branch's 72 ends at 24084, 16 samples before its next step.
    EXPECT_EQ (h.run (48200, { noteOnAt (100, 60), noteOffAt (200, 60) }),
               "on 1:60 v100 @100, on 1:72 v100 @100, off 1:60 @200, off 1:72 @24084, "
               "on 1:74 v100 @24100, off 1:74 @48084");
}

TEST (BranchMode, HoldingBackTheReceivedNote)
{
    // Each case decides whether the received note-on at 100 passes through, given the branch's
    // first note, the starting stage of voice 0 and the root or transposed setting.
    struct Case
    {
        const char* name;
        bool transposed, keepOriginal;
        int stage0Pitch, stage1Pitch;
        bool stage0On;
        int voice0Offset, note;
        bool passed;
    };

    const Case cases[] = {
        { "transposed, first stage 0", true, true, 0, 5, true, 0, 60, false },
        { "transposed, first stage 2", true, true, 2, 5, true, 0, 60, true },
        { "transposed, first stage off", true, true, 0, 5, false, 0, 60, true },
        { "transposed, voice starts on stage 1 at 0", true, true, 2, 0, true, 1, 60, false },
        { "transposed, voice starts on stage 1 at 5", true, true, 0, 5, true, 1, 60, true },
        { "from the root, repeats the note", false, true, 0, 5, true, 0, 72, false },
        { "from the root, another note", false, true, 0, 5, true, 0, 60, true },
        { "from the root, quantised to the note", false, true, 1, 5, true, 0, 72, false },   // 73 -> 72
        { "not kept", true, false, 2, 5, true, 0, 60, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Branching h { c.stage0Pitch, c.stage1Pitch };
        h.module.setStageOn (0, c.stage0On);
        h.module.setVoiceOffset (0, c.voice0Offset);
        h.settings ([&] (BranchSettings& b) { b.transposed = c.transposed; b.keepOriginal = c.keepOriginal; });

        const auto out = h.runner.run (512, { noteOnAt (100, c.note, 77, 5), noteOffAt (300, c.note, 5) });

        // A passed note-on is held until its note-off, which passes too.
        int ons = 0, offs = 0;
        for (const auto& e : out)
        {
            ons += (e.message.isNoteOn() && e.message.getNoteNumber() == c.note && e.time == 100) ? 1 : 0;
            offs += (e.message.isNoteOff() && e.time == 300) ? 1 : 0;
        }

        // When the note is held back but kept, the branch's own first note equals it at 100, so it
        // is still counted once. When the note is not kept at all, nothing at 100 carries it.
        const bool branchRepeats = ! c.passed && c.keepOriginal;
        EXPECT_EQ (ons, (c.passed ? 1 : 0) + (branchRepeats ? 1 : 0)) << describe (out);
        EXPECT_EQ (offs, c.passed ? 1 : 0);
        EXPECT_EQ (h.module.heldInputCount(), 0);
        // Each case starts one branch, and none leaves input held after its note-off.
        EXPECT_EQ (h.module.activeBranches(), 1);
    }
}

TEST (BranchMode, Probability)
{
    std::vector<TimedMidi> input;
    // Two hundred note-ons arrive 10 samples apart, so all of them fall within the first 2048
    // samples.
    for (int i = 0; i < 200; ++i)
        input.push_back (noteOnAt (10 * i, 60 + i % 12, 100, 2));

    {
        Branching never;
        never.settings ([] (BranchSettings& b) { b.probability = 0.0; });
        const auto out = noteOnsOnly (never.runner.run (2048, input));
        // With no branch to repeat them, every received note passes.
        EXPECT_EQ (out.size(), 200u);   // only the passed notes
        EXPECT_EQ (never.module.activeBranches(), 0);
    }

    {
        Branching always;
        always.settings ([] (BranchSettings& b) { b.probability = 1.0; });
        always.runner.run (2048, input);
        EXPECT_EQ (always.module.activeBranches(), 200);
        // A probability of 1 starts 200 branches, and the voice pool grows past its default 10 to
        // hold them.
        EXPECT_EQ (always.module.getNumBranchVoices(), 200);
    }

    {
        // By chance from the module's own generator: the same seed gives the
        // same branches.
        auto count = [&input]
        {
            Branching h;
            h.settings ([] (BranchSettings& b) { b.probability = 0.25; });
            h.runner.run (2048, input);
            return h.module.activeBranches();
        };

        const auto first = count();
        EXPECT_EQ (count(), first);
        // The expected count is 50 of 200; the bounds allow wide spread, and the repeat run shows
        // the result depends only on the seed.
        EXPECT_GT (first, 25);
        EXPECT_LT (first, 75);
    }
}

TEST (BranchMode, GatedNoteOffStopsTheBranchesOfThatNote)
{
    Branching h;
    h.settings ([] (BranchSettings& b) { b.gated = true; });

    // The note on channel 1 is released at 30,000: its branch ends its note
    // there and plays no more. The same note on channel 2 plays on.
    const auto out = h.runner.run (120000, { noteOnAt (1000, 60), noteOnAt (1000, 60, 100, 2),
                                             noteOffAt (30000, 60), noteOffAt (100000, 60, 2) });
    std::vector<TimedMidi> channel1;
    for (const auto& e : out)
        if (e.message.getChannel() == 1)
            channel1.push_back (e);

    EXPECT_EQ (describe (channel1), "on 1:60 v100 @1000, off 1:60 @24984, on 1:62 v100 @25000, off 1:62 @30000");
    // Channel 1 plays 60 and then 62 before its release at 30000. Channel 2 plays all four stages,
    // the last at 73000, before its release at 100000.
    EXPECT_EQ (noteOnsOnly (out).size(), 6u);   // two, then four on channel 2
    EXPECT_TRUE (hangingNotes (out).empty());
    EXPECT_EQ (h.module.activeBranches(), 0);
}

TEST (BranchMode, MoreOverlappingNotesThanVoices)
{
    Branching h;
    std::vector<TimedMidi> input;
    // Eleven notes start 100 samples apart and each is held for 50, so all eleven branches are
    // running at once by the end of the first block.
    for (int i = 0; i < 11; ++i)
    {
        input.push_back (noteOnAt (100 * i, 48 + i));
        input.push_back (noteOffAt (100 * i + 50, 48 + i));
    }

    auto out = h.runner.run (2048, input);
    EXPECT_EQ (h.module.getNumBranchVoices(), 11);
    EXPECT_EQ (h.module.activeBranches(), 11);
    EXPECT_EQ (h.module.getLastBranchIndex(), 10);

    const auto rest = h.runner.run (120000);
    out.insert (out.end(), rest.begin(), rest.end());
    // Eleven branches of four stages each give 44 note-ons. The received notes add none, because
    // each one is held back as its branch's first note.
    EXPECT_EQ (noteOnsOnly (out).size(), 44u);
    EXPECT_TRUE (hangingNotes (out).empty());
    EXPECT_EQ (h.module.activeBranches(), 0);
}

TEST (BranchMode, IdleClonesAreReused)
{
    Branching h;
    h.runner.run (512, { noteOnAt (0, 60) });
    const auto* first = h.module.cloneOf (0);
    h.runner.run (120000);
    ASSERT_EQ (h.module.activeBranches(), 0);

    // The next branch takes the same idle voice and clone, with a fresh start.
    EXPECT_EQ (describe (notesOnly (h.runner.run (24000, { noteOnAt (h.runner.now() + 10, 64) }))),
               "on 1:64 v100 @120522, off 1:64 @144506");
    EXPECT_EQ (h.module.cloneOf (0), first);
}

TEST (BranchMode, PauseAndModeChangeEndEveryBranchNote)
{
    {
        Branching h;
        h.runner.run (1024, { noteOnAt (100, 60), noteOnAt (200, 64), noteOffAt (300, 64) });
        h.module.requestPause();
        // The pause ends both branch notes at the start of the next block (1024). The 64 from 200
        // was still sounding despite its note-off at 300, because branches here are not gated.
        EXPECT_EQ (h.run (512), "off 1:60 @1024, off 1:64 @1024");
        EXPECT_EQ (h.module.activeBranches(), 0);
        EXPECT_EQ (h.run (48000), "");
    }

    {
        Branching h;
        h.runner.run (1024, { noteOnAt (100, 60) });
        h.module.setMode (1, 0, true);
        // Leaving branch mode ends the branch note at 1024, and the module's own note 72 starts on
        // the same sample.
        EXPECT_EQ (describe (notesOnly (h.runner.run (512))), "off 1:60 @1024, on 1:72 v101 @1024");
    }
}

TEST (BranchMode, NoHangingNotesFromBusyInput)
{
    for (bool gated : { false, true })
    {
        SCOPED_TRACE (gated);
        // Five stages give branches of 5 × 24000 = 120000 samples. A note starting before 200000
        // therefore finishes well inside the 400000 run.
        Branching h { 0, 3, -2, 12, 5 };
        h.settings ([gated] (BranchSettings& b) { b.gated = gated; b.probability = 0.7; });

        juce::Random r (99);
        std::vector<TimedMidi> input;
        for (int i = 0; i < 60; ++i)
        {
            const auto start = (int64_t) r.nextInt (200000);
            const auto note = 50 + r.nextInt (20);
            const auto channel = 1 + r.nextInt (3);
            input.push_back (noteOnAt (start, note, 30 + r.nextInt (90), channel));
            input.push_back (noteOffAt (start + 1 + r.nextInt (30000), note, channel));
        }
        // Each pair was pushed as note-on then note-off, so notes interleave only after this sort
        // by time.
        std::sort (input.begin(), input.end(), [] (const auto& a, const auto& b) { return a.time < b.time; });

        const auto out = h.runner.run (400000, input);
        EXPECT_TRUE (hangingNotes (out).empty());
        EXPECT_TRUE (h.runner.lost.empty());
        EXPECT_EQ (h.module.activeBranches(), 0);
    }
}

TEST (BranchMode, MorphBranchesPlayTheirSequenceOnce)
{
    // Each branch of a Morph module plays its eight steps once.
    ModuleHarness<TuringMachineMidiModule> h;
    h.module.setMode (3, 0, true);
    auto b = h.module.getBranchSettings();
    b.keepOriginal = false;
    h.module.setBranchSettings (b, true);

    // The release at 2000 does not stop the first branch, since gating is off. The two notes each
    // get eight steps.
    const auto out = h.runner.run (250000, { noteOnAt (1000, 60), noteOffAt (2000, 60), noteOnAt (5000, 67) });
    std::vector<int64_t> times;
    for (const auto& e : noteOnsOnly (out))
        times.push_back (e.time);

    ASSERT_EQ (times.size(), 16u);
    EXPECT_EQ (times.front(), 1000);
    // The second branch's eighth note comes seven steps after 5000.
    EXPECT_EQ (times.back(), 5000 + 7 * 24000);
    EXPECT_TRUE (hangingNotes (out).empty());
    EXPECT_EQ (h.module.getNumBranchVoices(), 10);
}

//==============================================================================
namespace
{
    struct MidiKind : public ModuleHarness<MidiControllerMidiModule>
    {
        MidiKind()
        {
            // Octave 3 on a chromatic scale sends played note 36 to 60: every note below moves up
            // 24.
            context.octave = 3;
            context.quantizedPitches = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };

            auto g = module.getGenerateSettings();
            g.keepOriginalNotes = false;
            g.gateLengthType = GateLengthType::Relative;   // becomes mirror under note progression
            module.setGenerateSettings (g, true);
        }

        std::string run (int64_t samples, const std::vector<TimedMidi>& input)
        {
            return describe (runner.run (samples, input));
        }
    };
}

TEST (MidiControlledKind, PlayedNotesComeOutInTheSequencersRootAndOctave)
{
    MidiKind h;
    // The Relative gate set in the constructor reads back as Mirror.
    ASSERT_EQ (h.module.getGenerateSettings().gateLengthType, GateLengthType::Mirror);

    // Output velocity is 101 whatever the played velocity, for example 20.
    EXPECT_EQ (h.run (1024, { noteOnAt (100, 36, 20), noteOffAt (200, 36), noteOnAt (300, 43), noteOffAt (400, 43),
                              noteOnAt (500, 20), noteOffAt (600, 20) }),
               "on 1:60 v101 @100, off 1:60 @200, on 1:67 v101 @300, off 1:67 @400, on 1:44 v101 @500, off 1:44 @600");

    // Into the scale: 37 is 61, between C and D; C comes first.
    h.context.quantizedPitches = { 0, 2, 4, 5, 7, 9, 11 };
    h.context.rootNote = 2;
    // 37 becomes 61 and is placed into the major scale with root 2, landing on 62.
    EXPECT_EQ (h.run (512, { noteOnAt (1100, 37), noteOffAt (1200, 37) }), "on 1:62 v101 @1100, off 1:62 @1200");
}

TEST (MidiControlledKind, MirrorGateFollowsEachKey)
{
    MidiKind h;
    // Mirror ends each output note at its own key's release, in any order.
    EXPECT_EQ (h.run (1024, { noteOnAt (100, 36), noteOnAt (110, 40), noteOnAt (120, 43),
                              noteOffAt (200, 40), noteOffAt (300, 36), noteOffAt (400, 43) }),
               "on 1:60 v101 @100, on 1:64 v101 @110, on 1:67 v101 @120, "
               "off 1:64 @200, off 1:60 @300, off 1:67 @400");
}

TEST (MidiControlledKind, HoldGatePlaysLegato)
{
    MidiKind h;
    auto g = h.module.getGenerateSettings();
    g.gateLengthType = GateLengthType::Hold;
    h.module.setGenerateSettings (g, true);

    EXPECT_EQ (h.run (1024, { noteOnAt (100, 36), noteOnAt (300, 38), noteOffAt (350, 36), noteOffAt (400, 38) }),
               "on 1:60 v101 @100, off 1:60 @284, on 1:62 v101 @300");
    EXPECT_EQ (h.module.getNumSoundingNotes(), 1);
}

TEST (MidiControlledKind, ChannelFilters)
{
    MidiKind h;
    auto p = h.module.getProgression();
    // Voice 0 takes only channel 2. Voice 1, with 0, takes the note from channel 1 as shown below,
    // and output follows voice 0.
    p.channelFilter[0] = 2;
    p.channelFilter[1] = 0;
    h.module.setProgression (p, true);

    // Channel 1 sets voice 1 only, and plays nothing.
    EXPECT_EQ (h.run (512, { noteOnAt (100, 40, 100, 1), noteOffAt (200, 40, 1) }), "");
    EXPECT_EQ (h.module.getVoicePitch (0), 0.0);
    // Played 40 becomes 64, which is 4 semitones above the C at 60.
    EXPECT_EQ (h.module.getVoicePitch (1), 4.0);

    // Channel 2 sets both, and plays.
    EXPECT_EQ (h.run (512, { noteOnAt (600, 43, 100, 2), noteOffAt (700, 43, 2) }), "on 1:67 v101 @600, off 1:67 @700");
    EXPECT_EQ (h.module.getVoicePitch (0), 7.0);
    EXPECT_EQ (h.module.getVoicePitch (1), 7.0);
}
