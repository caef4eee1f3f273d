// The Probability kind at 120 BPM and 48 kHz: a quarter note (the default
// step) is 24,000 samples.

#include "ModuleRunner.h"
#include "kinds/ProbabilityMidiModule.h"
#include "DataImages.h"
#include "LittleEndian.h"
#include "ModuleState.h"
#include "TestModuleKind.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // Puts the module in mode 2 on construction, the only mode a new module allows (see
    // NewModule), so every test built on it starts from that mode.
    struct Harness : public ModuleHarness<ProbabilityMidiModule>
    {
        Harness()
        {
            module.setMode (2, 0, true);
        }

        // A shorter name for the harness's module, so the tests can call `h.p.` for its own
        // methods.
        ProbabilityMidiModule& p = module;

        // Sets the chances of steps 0, 1, 2 and so on in list order, then makes the length equal
        // to the list size; `{ 0.0, 1.0, 0.0 }` gives a three-step pattern whose middle step
        // passes everything. Steps past the list keep their earlier chances.
        void chances (std::initializer_list<double> values)
        {
            int i = 0;
            for (auto v : values)
                p.setProbability (i++, v, true);
            p.setLength ((int) values.size());
        }

        // Reads the whole progression and writes it back with only the type changed, so settings
        // such as the channel filter are kept.
        void progressionType (ProgressionType type)
        {
            auto s = p.getProgression();
            s.type = type;
            p.setProgression (s, true);
        }

        // Returns the described output so that a test can compare it with one string.
        std::string run (int64_t samples, const std::vector<TimedMidi>& input = {})
        {
            return describe (runner.run (samples, input));
        }
    };

    // A short note: on at `time`, off 1000 samples later.
    void shortNote (std::vector<TimedMidi>& input, int64_t time, int note, int channel = 1)
    {
        input.push_back (noteOnAt (time, note, 100, channel));
        input.push_back (noteOffAt (time + 1000, note, channel));
    }

    // Builds a 68-byte little-endian image: the length as an int32 at byte 0, then the chances as
    // doubles from byte 4, so eight doubles end at 4 + 8 * 8 = 68.
    juce::MemoryBlock image (int32_t length, std::initializer_list<double> values)
    {
        LittleEndianWriter w (68);
        w.writeInt32 (0, length);
        writeFloat64s (w, 4, values);
        return w.release();
    }
}

//==============================================================================
TEST (ProbabilityKind, NewModule)
{
    ModuleContext context;
    ReportLog log;
    ProbabilityMidiModule p (&context, log.callback());

    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (p.getProbability (k), 1.0);
    EXPECT_EQ (p.getNumSteps(), 1);
    EXPECT_EQ (p.getCurrentStep(), 0);
    EXPECT_EQ (p.getDecisions(), ProbabilityMidiModule::Decisions {});
    EXPECT_EQ (p.getDecisionCounter(), 0);
    EXPECT_EQ (p.getProgression().type, ProgressionType::TimePeriod);
    EXPECT_EQ (p.getAllowedModes(), juce::Array<int> ({ 2 }));
    // Of the types 0 to 3, only 2 and 3 may be chosen for a new module.
    for (int type = 0; type <= 3; ++type)
        EXPECT_EQ (p.isProgressionTypeAllowed (type), type == 2 || type == 3) << type;
    EXPECT_EQ (p.getVoicePitch (0), 0.0);
    EXPECT_EQ (p.getStepGateFactor(), 1.0);

    auto e = p.createStateElementCopy();
    EXPECT_TRUE (e->getChildElement (15)->getStringAttribute ("value").startsWith ("68."));
    EXPECT_TRUE (log.reports.empty());

    // The clone keeps the kind and the step count.
    auto copy = p.clone();
    ASSERT_NE (dynamic_cast<ProbabilityMidiModule*> (copy.get()), nullptr);
    EXPECT_EQ (copy->getNumSteps(), 1);
}

TEST (ProbabilityKind, NewModulePassesEverything)
{
    Harness h;
    std::vector<TimedMidi> input;
    shortNote (input, 0, 60);
    shortNote (input, 30000, 62, 3);
    input.push_back (controllerAt (500, 64, 127));
    input.push_back (aftertouchAt (600, 60, 40));
    input.push_back ({ 700, juce::MidiMessage::pitchWheel (1, 9000) });

    const auto out = h.runner.run (48000, input);
    // Equal sizes mean that nothing is dropped or added: controller, aftertouch and pitch-wheel
    // events pass along with the notes.
    EXPECT_EQ (out.size(), input.size());
    EXPECT_EQ (describe (notesOnly (out)), "on 1:60 v100 @0, off 1:60 @1000, on 3:62 v100 @30000, off 3:62 @31000");
    EXPECT_TRUE (h.runner.lost.empty());
}

// Probabilities {0, 1, 0} over timed quarter-note steps: only the notes of
// the middle step pass. A note on a step boundary is judged by the new step.
TEST (ProbabilityKind, TimedStepsJudgeByStep)
{
    // The block sizes and the split at sample 50 put the 24,000-sample step boundaries inside
    // blocks, at their edges and across them, and the result must be the same for each.
    for (int blockSize : { 512, 100, 24000, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Harness h;
        h.runner.blockSize = blockSize;
        h.runner.splitAt = { 50 };
        h.chances ({ 0.0, 1.0, 0.0 });

        std::vector<TimedMidi> input;
        shortNote (input, 100, 60);
        shortNote (input, 24000, 61);    // on the boundary: step 1
        shortNote (input, 47000, 62);
        shortNote (input, 48100, 63);
        // 72000 / 24000 = 3, and 3 mod 3 gives step 0, which blocks; in the same way, 96500 falls
        // in step 4, which is step 1, and passes, while 48100 falls in step 2 and is blocked.
        shortNote (input, 72000, 64);    // step 0 again
        shortNote (input, 96500, 65);

        EXPECT_EQ (h.run (120000, input),
                   "on 1:61 v100 @24000, off 1:61 @25000, on 1:62 v100 @47000, off 1:62 @48000, "
                   "on 1:65 v100 @96500, off 1:65 @97500");
        EXPECT_TRUE (h.runner.lost.empty());
    }
}

TEST (ProbabilityKind, NoteDrivenSteps)
{
    Harness h;
    h.progressionType (ProgressionType::NoteReceived);
    h.chances ({ 1.0, 0.0, 1.0 });

    // The first note after a reset uses step 0; each further one advances first.
    std::vector<TimedMidi> input;
    for (int i = 0; i < 5; ++i)
        shortNote (input, 2000 * i, 60 + i);

    EXPECT_EQ (describe (notesOnly (h.runner.run (10000, input))),
               "on 1:60 v100 @0, off 1:60 @1000, "       // step 0
                                                         // step 1 blocks 61
               "on 1:62 v100 @4000, off 1:62 @5000, "    // step 2
               "on 1:63 v100 @6000, off 1:63 @7000");    // step 0; step 1 blocks 64
    // After five notes the steps were 0, 1, 2, 0, 1, so the last step used was 1.
    EXPECT_EQ (h.p.getCurrentStep(), 1);

    // A stop puts the step back to 0 and the next note plays it; a span of
    // no samples leaves the request for the next real span.
    h.p.requestStop();
    // A block of zero samples leaves the stop request pending, and the step stays where it was.
    juce::MidiBuffer empty;
    h.p.processBlock (empty, 0, 0, 0, false);
    EXPECT_EQ (h.p.getRunState(), ModuleRunState::StopRequested);
    EXPECT_EQ (h.p.getCurrentStep(), 1);
    // The first real span completes the stop; note 70 is then judged by step 0, whose chance is 1,
    // and it passes.
    EXPECT_EQ (h.run (1000, { noteOnAt (10500, 70) }), "on 1:70 v100 @10500");
    EXPECT_EQ (h.p.getRunState(), ModuleRunState::Stopped);
    EXPECT_EQ (h.p.getCurrentStep(), 0);

    // Only notes that pass voice 0's channel filter move the step.
    auto s = h.p.getProgression();
    s.channelFilter[0] = 2;
    h.p.setProgression (s, true);
    // Only the channel-2 note passes the filter, and it moves the step from 0 to 1; the channel-1
    // note leaves the step where it was.
    h.run (1000, { noteOnAt (11000, 71, 100, 1), noteOnAt (11500, 72, 100, 2) });
    EXPECT_EQ (h.p.getCurrentStep(), 1);
}

TEST (ProbabilityKind, BlockedNotesTakeTheirEventsAlong)
{
    Harness h;
    h.chances ({ 0.0 });

    const std::vector<TimedMidi> input = {
        noteOnAt (100, 60), aftertouchAt (200, 60, 50), controllerAt (250, 1, 20),
        noteOffAt (300, 60),
        noteOffAt (400, 50),        // its note-on came before the module saw it
    };
    // The blocked note 60 takes its aftertouch and its note-off with it. The controller passes,
    // and the note-off of 50 passes because no decision was recorded for that note.
    EXPECT_EQ (h.run (1000, input), "cc 1:1=20 @250, off 1:50 @400");

    // A passed note keeps its aftertouch and its note-off.
    h.chances ({ 1.0 });
    const auto out = h.runner.run (1000, { noteOnAt (1100, 64), aftertouchAt (1200, 64, 30), noteOffAt (1300, 64) });
    ASSERT_EQ (out.size(), 3u);
    EXPECT_TRUE (out[1].message.isAftertouch());
    EXPECT_TRUE (hangingNotes (out).empty());
}

// The same note on two channels is two notes: each note-off follows its own
// note-on's fate.
TEST (ProbabilityKind, DecisionsMatchOnNoteAndChannel)
{
    Harness h;
    h.chances ({ 1.0, 0.0 });

    const std::vector<TimedMidi> input = {
        noteOnAt (100, 60, 100, 1),      // step 0: passes
        noteOnAt (24100, 60, 100, 2),    // step 1: blocked
        noteOffAt (30000, 60, 2),
        noteOffAt (31000, 60, 1),
    };
    // The step-1 decision blocks only channel 2's note 60, so its note-off at 30000 is dropped,
    // while channel 1's note-off at 31000 passes.
    EXPECT_EQ (h.run (48000, input), "on 1:60 v100 @100, off 1:60 @31000");
}

TEST (ProbabilityKind, SeededDrawsAndTheDecisionList)
{
    Harness h;
    h.chances ({ 0.5 });
    h.p.getRandom().setSeed (99);
    // A second generator with the same seed replays the draws: each note takes one `nextDouble`
    // and passes when 0.5 >= the draw.
    juce::Random replay (99);

    std::vector<TimedMidi> input;
    for (int i = 0; i < 40; ++i)
        shortNote (input, 1000 * i, 30 + i);
    const auto out = h.runner.run (41000, input);

    std::vector<TimedMidi> expected;
    ProbabilityMidiModule::Decisions lastTen {};
    for (int i = 0; i < 40; ++i)
    {
        const bool passes = 0.5 >= replay.nextDouble();
        if (passes)
            shortNote (expected, 1000 * i, 30 + i);
        if (i >= 30)
            lastTen[(size_t) i - 30] = { 30 + i, passes };
    }

    EXPECT_EQ (describe (out), describe (expected));
    EXPECT_EQ (h.p.getDecisions(), lastTen);
    EXPECT_EQ (h.p.getDecisionCounter(), 40);

    int numNew = 0;
    // Taking the decisions reports the 40 made since the last take; a second take straight after
    // reports none.
    EXPECT_EQ (h.p.takeNewDecisions (numNew), lastTen);
    EXPECT_EQ (numNew, 40);
    h.p.takeNewDecisions (numNew);
    EXPECT_EQ (numNew, 0);
}

TEST (ProbabilityKind, ImagesAndLengths)
{
    ModuleContext context;
    ProbabilityMidiModule p (&context, nullptr);

    p.setModuleData (image (3, { 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8 }));
    EXPECT_EQ (p.getNumSteps(), 3);
    EXPECT_EQ (p.getProbability (7), 0.8);

    const auto data = p.getModuleData();
    ASSERT_EQ (data.getSize(), 68u);
    EXPECT_EQ (data, image (3, { 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8 }));
    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    EXPECT_EQ (bytes[0], 3);
    EXPECT_EQ (bytes[4 + 8 * 4 + 7], 0x3F);   // 0.5 = 0x3FE0000000000000
    EXPECT_EQ (bytes[4 + 8 * 4 + 6], 0xE0);

    // The single-probability form.
    p.advanceVoice (0);
    p.advanceVoice (0);
    ASSERT_EQ (p.getCurrentStep(), 2);
    LittleEndianWriter single (8);
    single.writeFloat64 (0, 0.25);
    // An 8-byte image holds a single chance. It sets the length to 1 and changes only the chance
    // of step 0, so step 1 still reads 0.2.
    p.setModuleData (single.getBlock());
    EXPECT_EQ (p.getNumSteps(), 1);
    EXPECT_EQ (p.getProbability (0), 0.25);
    EXPECT_EQ (p.getProbability (1), 0.2);
    EXPECT_EQ (p.getCurrentStep(), 0);

    // Lengths outside 1..8 are kept within it; stepping never leaves it.
    struct Case { int32_t length; int expected; };
    // Lengths are held within 1..8: 0 and -5 become 1, while 9 and the int32 maximum become 8.
    const Case cases[] = { { 0, 1 }, { -5, 1 }, { 9, 8 }, { std::numeric_limits<int32_t>::max(), 8 }, { 5, 5 } };
    for (const auto& c : cases)
    {
        p.setModuleData (image (c.length, { 1, 1, 1, 1, 1, 1, 1, 1 }));
        EXPECT_EQ (p.getNumSteps(), c.expected) << c.length;
        for (int i = 0; i < 20; ++i)
        {
            p.advanceVoice (0);
            ASSERT_LT (p.getCurrentStep(), c.expected);
        }
    }

    // Other sizes and non-finite chances change nothing.
    p.setModuleData (image (5, { 0.5, std::numeric_limits<double>::quiet_NaN(), 2.0, -1.0 }));
    EXPECT_EQ (p.getProbability (0), 0.5);
    EXPECT_EQ (p.getProbability (1), 1.0);
    EXPECT_EQ (p.getProbability (2), 1.0);
    EXPECT_EQ (p.getProbability (3), 0.0);
    const auto before = p.getModuleData();
    // None of these sizes is 8 or 68, so neither `setModuleData` nor `restorePlayPositions`
    // changes the image.
    for (size_t size : { 0, 7, 9, 67, 69 })
    {
        juce::MemoryBlock block (image (2, { 0.9 }));
        block.setSize (size, true);
        p.setModuleData (block);
        p.restorePlayPositions (block);
        EXPECT_EQ (p.getModuleData(), before) << size;
    }

    // A state round trip.
    p.saveState();
    ProbabilityMidiModule fresh (&context, nullptr);
    fresh.loadState (p.createStateElementCopy().get());
    EXPECT_EQ (fresh.getModuleData(), p.getModuleData());
}

TEST (ProbabilityKind, EditsAndParameters)
{
    ModuleContext context;
    ReportLog log;
    ProbabilityMidiModule p (&context, log.callback());

    // An edit that passes `false` records a pending change named with the 1-based step number:
    // index 2 becomes "Probability 3".
    p.setProbability (2, 0.4, false);
    EXPECT_EQ (p.getProbability (2), 0.4);
    EXPECT_EQ (p.getPendingChangeName(), "Probability 3");
    // Chances above 1 are held to 1.0.
    p.setProbability (0, 3.0, true);
    EXPECT_EQ (p.getProbability (0), 1.0);

    p.setLength (3);
    p.advanceVoice (0);
    p.advanceVoice (0);
    // Only voice 0 moves the step, so after these three calls the step is 2.
    p.advanceVoice (4);   // not voice 0: no step
    EXPECT_EQ (p.getCurrentStep(), 2);
    // With a length of 2, step 2 is out of range, and the step goes back to 0.
    p.setLength (2);
    EXPECT_EQ (p.getCurrentStep(), 0);
    // A length of 12 is held to the maximum of 8 steps.
    p.setLength (12);
    EXPECT_EQ (p.getNumSteps(), 8);
    p.advanceVoice (0);
    p.resetVoices();
    EXPECT_EQ (p.getCurrentStep(), 0);

    // Both values of the flag give the same eight names, with index k named "Probability k+1".
    for (bool flag : { true, false })
    {
        const auto names = p.getParameterNames (flag);
        ASSERT_EQ (names.size(), 8);
        for (int k = 0; k < 8; ++k)
        {
            EXPECT_EQ (names[k].index, k);
            EXPECT_EQ (names[k].name, "Probability " + juce::String (k + 1));
        }
    }

    // A parameter sets the chance of its index and marks the module as changed; the float 0.3 is
    // compared within 1e-7 because it is not exactly 0.3.
    p.setParameter (7, 0.3f, 2);
    EXPECT_NEAR (p.getProbability (7), 0.3, 1e-7);
    EXPECT_TRUE (p.changed.load());
    p.setParameter (5, 4.0f, 0);
    EXPECT_EQ (p.getProbability (5), 1.0);

    p.changed = false;
    // Indices outside 0..7 are ignored, so `changed` stays false and nothing is reported.
    p.setParameter (8, 0.5f, 0);
    p.setParameter (-1, 0.5f, 0);
    EXPECT_FALSE (p.changed.load());
    EXPECT_TRUE (log.reports.empty());
}
