/*
 * Tests the shared module base through TestModuleKind. setMode switches among Generate, Transpose
 * and Branch (1, 2 and 3) and releases notes on the way. Generate and progression settings correct
 * each other, knob values map into settings, and trigger notes select branch voices by channel
 * filter. Changes are reported through a callback, either at once with state text and name, or
 * deferred through a timer that keeps only the last name and may be requested from any thread.
 * Disposal deletes a module at once on the message thread; elsewhere it hands the module to the
 * message thread, and the module's pending report is dropped.
 */
#include "TestModuleKind.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // The velocity is cast to uint8 for JUCE's noteOn.
    juce::MidiMessage noteOn (int channel, int note, int velocity = 100)
    {
        return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
    }

    // Builds a generated note with only its output note and channel set, which is enough for the
    // release checks.
    GeneratedNote soundingNote (int note, int channel)
    {
        GeneratedNote n;
        n.output.note = note;
        n.output.channel = channel;
        return n;
    }

    // Members are built in declaration order, so the context and log exist before the module that
    // takes their addresses, and they are destroyed after it.
    struct ModuleBase : public ::testing::Test
    {
        ModuleContext context;
        ReportLog log;
        TestModuleKind module { &context, log.callback() };
    };
}

//==============================================================================
TEST_F (ModuleBase, NewModuleDefaults)
{
    EXPECT_EQ (module.getMode(), ModuleMode::Generate);
    EXPECT_EQ (module.getRunState(), ModuleRunState::Stopped);
    EXPECT_EQ (module.getTransposeType(), 1);
    EXPECT_EQ (module.getProgression().type, ProgressionType::TimePeriod);
    EXPECT_EQ (module.getGenerateSettings(), GenerateSettings());
    EXPECT_EQ (module.getBranchSettings(), BranchSettings());
    // Module ids fall between 0 and 9999.
    EXPECT_GE (module.getModuleId(), 0);
    EXPECT_LT (module.getModuleId(), 10000);
    EXPECT_EQ (module.getNumBranchVoices(), 0);
    // Constructing a module reports nothing.
    EXPECT_TRUE (log.reports.empty());
}

TEST_F (ModuleBase, ModeTransitions)
{
    // Adds one held input note and one sounding note, and leaving Generate must release both.
    module.held().push_back (noteOn (3, 64));
    module.sounding().push_back (soundingNote (60, 1));

    // Generate -> Branch: notes released, ten idle voices, timed progression.
    module.progressionField().type = ProgressionType::NoteReceived;
    // Mode 3 is Branch. The last argument, false, lets the change be reported.
    module.setMode (3, 0, false);
    EXPECT_EQ (module.getMode(), ModuleMode::Branch);
    ASSERT_EQ (module.getNumBranchVoices(), 10);
    // Every voice has a clone, and none is active yet.
    for (auto& v : module.voices())
    {
        EXPECT_FALSE (v.active);
        ASSERT_NE (v.module, nullptr);
    }
    // Branch forces TimePeriod progression over the NoteReceived set just before.
    EXPECT_EQ (module.getProgression().type, ProgressionType::TimePeriod);
    EXPECT_TRUE (module.sounding().empty());
    EXPECT_TRUE (module.held().empty());
    ASSERT_EQ (module.released().size(), 2u);
    EXPECT_EQ (module.released()[0].output.note, 60);   // sounding notes first
    EXPECT_EQ (module.released()[1].output.note, 64);   // then the held input
    EXPECT_EQ (module.released()[1].output.channel, 3);
    // There is one report for each mode change made with notification on.
    ASSERT_EQ (log.reports.size(), 1u);
    EXPECT_EQ (log.reports[0].name, "sequencer mode");

    // Branch again: no voices added, the type forced again, still reported.
    module.progressionField().type = ProgressionType::NoteReceived;
    module.setMode (3, 0, false);
    EXPECT_EQ (module.getNumBranchVoices(), 10);
    EXPECT_EQ (module.getProgression().type, ProgressionType::TimePeriod);
    EXPECT_EQ (log.reports.size(), 2u);

    // Branch -> Generate: voices freed with the notes their clones still sound.
    module.released().clear();
    // The clone for voice 4 is given one sounding note and one released note, and switching to
    // Generate (1) must collect both.
    auto* clone = static_cast<TestModuleKind*> (module.voices()[4].module.get());
    clone->sounding().push_back (soundingNote (72, 5));
    clone->released().push_back (soundingNote (74, 5));
    module.setMode (1, 0, true);
    EXPECT_EQ (module.getNumBranchVoices(), 0);
    EXPECT_EQ (module.getLastBranchIndex(), 0);
    // Only the clone's two notes appear, because released was cleared first.
    ASSERT_EQ (module.released().size(), 2u);
    EXPECT_EQ (module.released()[0].output.note, 72);
    EXPECT_EQ (module.released()[0].output.channel, 5);
    EXPECT_EQ (module.released()[1].output.note, 74);
    EXPECT_EQ (log.reports.size(), 2u);   // dontNotify

    // Values outside 1..3 change nothing.
    module.setMode (0, 0, false);
    // Both 0 and 4 leave the mode as Generate and report nothing.
    module.setMode (4, 0, false);
    EXPECT_EQ (module.getMode(), ModuleMode::Generate);
    EXPECT_EQ (log.reports.size(), 2u);
}

TEST_F (ModuleBase, EnteringTransposeRaisesTranspositionFlagOnlyForScaleDegrees)
{
    // Each exchange (false) reads the flag and clears it, so the next check starts from false.
    module.setMode (2, 0, true);
    EXPECT_TRUE (module.transpositionChanged.exchange (false));

    module.setMode (1, 0, true);
    EXPECT_TRUE (module.transpositionChanged.exchange (false));   // leaving it converts back
    // Sets transpose type 0 quietly while in Generate. Entering Transpose with type 0 then leaves
    // the flag down.
    module.setTransposeType (0, false, true);
    module.setMode (2, 0, true);
    EXPECT_FALSE (module.transpositionChanged.load());

    // Setting the same type again raises nothing, even with a mark asked for.
    module.setTransposeType (0, true, false);   // same type: no mark
    EXPECT_FALSE (module.transpositionChanged.load());

    // In Transpose, a change of units converts the stored pitches, which the
    // editor follows.
    module.setTransposeType (1, false, false);
    // In Transpose, changing the type raises the flag without a mark being asked for. Leaving
    // Transpose then raises it again.
    EXPECT_TRUE (module.transpositionChanged.exchange (false));
    module.setMode (1, 0, true);
    EXPECT_TRUE (module.transpositionChanged.exchange (false));

    // Elsewhere only a change asked to be marked is one.
    module.setTransposeType (0, false, false);
    // Back in Generate, a type change without a mark leaves the flag down. With a mark asked for,
    // it raises the flag.
    EXPECT_FALSE (module.transpositionChanged.load());
    module.setTransposeType (1, true, false);
    EXPECT_TRUE (module.transpositionChanged.exchange (false));

    // There are four reports, one for each setTransposeType call with false as its last argument.
    // The setMode calls here pass true and report nothing.
    ASSERT_EQ (log.reports.size(), 4u);
    EXPECT_EQ (log.reports[3].name, "transpose settings");
}

TEST_F (ModuleBase, GateTypeFollowsProgressionType)
{
    struct Case
    {
        ProgressionType progression;
        GateLengthType in, out;
    };

    // TimePeriod turns Mirror and Hold into Relative, and NoteReceived turns Relative into Mirror.
    // Every other pairing passes through unchanged.
    const Case cases[] = {
        { ProgressionType::TimePeriod,   GateLengthType::Mirror,   GateLengthType::Relative },
        { ProgressionType::TimePeriod,   GateLengthType::Hold,     GateLengthType::Relative },
        { ProgressionType::TimePeriod,   GateLengthType::Musical,  GateLengthType::Musical },
        { ProgressionType::NoteReceived, GateLengthType::Relative, GateLengthType::Mirror },
        { ProgressionType::NoteReceived, GateLengthType::Hold,     GateLengthType::Hold },
        { ProgressionType::NoteReceived, GateLengthType::Seconds,  GateLengthType::Seconds },
    };

    for (const auto& c : cases)
    {
        module.progressionField().type = c.progression;
        GenerateSettings g;
        g.gateLengthType = c.in;
        module.setGenerateSettings (g, true);
        EXPECT_EQ (module.getGenerateSettings().gateLengthType, c.out) << (int) c.in;

        // Setting the progression applies the same correction.
        module.generateField().gateLengthType = c.in;
        auto p = module.getProgression();
        module.setProgression (p, true);
        EXPECT_EQ (module.getGenerateSettings().gateLengthType, c.out) << (int) c.in;
    }

    // Every call passed true as its last argument, so nothing was reported.
    EXPECT_TRUE (log.reports.empty());

    // Branch forces timed steps, and the gate follows them there too, as a
    // saved state of it would load.
    for (const auto gate : { GateLengthType::Mirror, GateLengthType::Hold })
    {
        // Each round starts from Generate, so entering Branch applies the correction fresh.
        module.setMode (1, 0, true);
        module.progressionField().type = ProgressionType::NoteReceived;
        module.generateField().gateLengthType = gate;
        module.setMode (3, 0, true);
        EXPECT_EQ (module.getProgression().type, ProgressionType::TimePeriod);
        EXPECT_EQ (module.getGenerateSettings().gateLengthType, GateLengthType::Relative) << (int) gate;
    }
}

TEST_F (ModuleBase, RefusedProgressionChangesNothingButIsReported)
{
    // Built with the extra constructor arguments 2 and { 2 }, this module refuses the NoteReceived
    // settings below.
    TestModuleKind onlyTimed (&context, log.callback(), 2, { 2 });
    auto before = onlyTimed.getProgression();

    ProgressionSettings p;
    p.type = ProgressionType::NoteReceived;
    p.seconds = 7.0;
    p.channelFilter[2] = 5;
    onlyTimed.setProgression (p, false);

    // Neither the seconds nor the channel filter changed.
    EXPECT_EQ (onlyTimed.getProgression(), before);
    EXPECT_EQ (onlyTimed.getPendingChangeName(), "sequencer progression");
    // The refusal is still announced, as a deferred report whose timer is running.
    EXPECT_TRUE (onlyTimed.isTimerRunning());
}

TEST_F (ModuleBase, DroppingKeepOriginalReleasesHeldInput)
{
    module.held().push_back (noteOn (2, 50));
    GenerateSettings g;
    g.keepOriginalNotes = true;
    module.setGenerateSettings (g, true);
    // With keepOriginalNotes on, the held input is kept.
    EXPECT_EQ (module.held().size(), 1u);

    g.keepOriginalNotes = false;
    module.setGenerateSettings (g, true);
    // Turning keepOriginalNotes off releases the held note with a gate factor of 1.0.
    EXPECT_TRUE (module.held().empty());
    ASSERT_EQ (module.released().size(), 1u);
    EXPECT_EQ (module.released()[0].output.note, 50);
    EXPECT_EQ (module.released()[0].output.channel, 2);
    EXPECT_EQ (module.released()[0].gateFactor, 1.0);

    // Branch settings do the same, and always keep polyphonic on.
    module.held().push_back (noteOn (1, 40));
    BranchSettings b;
    b.keepOriginal = false;
    b.polyphonic = false;
    b.probability = 0.25;
    // setBranchSettings takes no notify argument, and its report is deferred.
    module.setBranchSettings (b);
    EXPECT_TRUE (module.held().empty());
    // The second release joins the first, which was not cleared.
    EXPECT_EQ (module.released().size(), 2u);
    // polyphonic is forced on even though false was passed.
    EXPECT_TRUE (module.getBranchSettings().polyphonic);
    EXPECT_EQ (module.getBranchSettings().probability, 0.25);
    EXPECT_EQ (module.getPendingChangeName(), "branch settings");
}

TEST_F (ModuleBase, RunStateRequestsReachEveryBranchClone)
{
    module.setMode (3, 0, true);
    // Only voice 0 is active, yet the requests below must reach all ten clones.
    module.voices()[0].active = true;

    module.requestPause();
    EXPECT_EQ (module.getRunState(), ModuleRunState::PauseRequested);
    for (auto& v : module.voices())
        EXPECT_EQ (v.module->getRunState(), ModuleRunState::PauseRequested);

    module.requestStop();
    EXPECT_EQ (module.getRunState(), ModuleRunState::StopRequested);
    for (auto& v : module.voices())
        EXPECT_EQ (v.module->getRunState(), ModuleRunState::StopRequested);

    module.requestRun();
    EXPECT_EQ (module.getRunState(), ModuleRunState::Running);
}

TEST_F (ModuleBase, KnobMappings)
{
    auto& g = module.generateField();

    g.gateLengthType = GateLengthType::Musical;
    // In Musical, a knob value of 1.0 gives index 21.
    module.setGateLengthFromKnob (1.0f);
    EXPECT_EQ (g.syncedLength, 21);

    g.gateLengthType = GateLengthType::Seconds;
    // In Seconds, the knob runs from 0.01 at 0.0 to 60 at 1.0.
    module.setGateLengthFromKnob (1.0f);
    EXPECT_DOUBLE_EQ (g.secondsLength, 60.0);
    module.setGateLengthFromKnob (0.0f);
    EXPECT_DOUBLE_EQ (g.secondsLength, 0.01);

    g.gateLengthType = GateLengthType::Relative;
    module.setGateLengthFromKnob (0.25f);
    EXPECT_DOUBLE_EQ (g.relativeLength, 0.25);

    g.gateLengthType = GateLengthType::Hold;
    // Hold ignores the knob, so relativeLength keeps the 0.25 set above.
    module.setGateLengthFromKnob (0.9f);
    EXPECT_DOUBLE_EQ (g.relativeLength, 0.25);

    auto& p = module.progressionField();
    p.synced = true;
    module.setProgressionPeriodFromKnob (0.5f);
    EXPECT_EQ (p.syncedLengthIndex, 11);   // trunc (10.5 + 0.5)
    p.synced = false;
    module.setProgressionPeriodFromKnob (0.0f);
    EXPECT_DOUBLE_EQ (p.seconds, 0.01);

    // Knob mappings report nothing.
    EXPECT_TRUE (log.reports.empty());
}

TEST_F (ModuleBase, TriggerNoteSelectsVoicesByChannelFilter)
{
    auto& p = module.progressionField();
    p.type = ProgressionType::NoteReceived;
    // Voice 1 listens on channel 2 and voice 2 on channel 3, so a channel-2 note-on selects voices
    // 0 and 1.
    p.channelFilter[1] = 2;
    p.channelFilter[2] = 3;

    // First trigger after a restart: voices stay where they are.
    auto first = module.handleTriggerNote (noteOn (2, 60));
    EXPECT_TRUE (first[0]);
    EXPECT_TRUE (first[1]);
    EXPECT_FALSE (first[2]);
    // The first trigger after a restart only clears the first-step flag, and nothing advances.
    EXPECT_EQ (module.advances[0], 0);
    EXPECT_FALSE (module.firstStepFlag());

    // The second trigger advances only the selected voices.
    module.handleTriggerNote (noteOn (2, 60));
    EXPECT_EQ (module.advances[0], 1);
    EXPECT_EQ (module.advances[1], 1);
    EXPECT_EQ (module.advances[2], 0);

    // Note-offs and other progression types select nothing.
    auto off = module.handleTriggerNote (juce::MidiMessage::noteOff (2, 60));
    EXPECT_FALSE (off[0]);
    p.type = ProgressionType::TimePeriod;
    EXPECT_FALSE (module.handleTriggerNote (noteOn (2, 60))[0]);
    // The count stays at 1, since neither call advanced anything.
    EXPECT_EQ (module.advances[0], 1);

    // restart raises the first-step flag again and counts one reset.
    module.restart();
    EXPECT_TRUE (module.firstStepFlag());
    EXPECT_EQ (module.resets, 1);
}

TEST (ModuleContextTest, OutputChannelFromRawParameterValue)
{
    ModuleContext context;
    // With no parameter pointer set, the channel is 0.
    EXPECT_EQ (context.getOutputChannel (0), 0);   // no parameter yet

    std::atomic<float> channel { 1.0f };
    context.outputChannelParameters[0] = &channel;
    // The context reads the atomic through its pointer on each call, so later stores show up.
    EXPECT_EQ (context.getOutputChannel (0), 1);
    channel = 16.0f;
    EXPECT_EQ (context.getOutputChannel (0), 16);
    channel = 0.0f;
    EXPECT_EQ (context.getOutputChannel (0), 0);
    channel = 40.0f;
    // Values are held to 0..16, so 40 gives 16 and NaN gives 0.
    EXPECT_EQ (context.getOutputChannel (0), 16);
    channel = std::nanf ("");
    EXPECT_EQ (context.getOutputChannel (0), 0);
    // Slot 4 has no parameter set, so it gives 0.
    EXPECT_EQ (context.getOutputChannel (4), 0);
}

//==============================================================================
TEST_F (ModuleBase, ImmediateReportCarriesStateTextThenName)
{
    std::vector<juce::String> order;
    // This callback records its arguments in arrival order: the text first, then the name.
    TestModuleKind m (&context, [&] (juce::String text, juce::String name)
    {
        order.push_back (text);
        order.push_back (name);
    });

    // Mode 2 with notification on reports at once, without using the timer.
    m.setMode (2, 0, false);
    ASSERT_EQ (order.size(), 2u);
    EXPECT_EQ (order[1], "sequencer mode");
    EXPECT_TRUE (order[0].startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (order[0].contains ("id=\"saveStateModuleType\" value=\"2\""));
    // The text sent is the module's current state text.
    EXPECT_EQ (order[0], m.getStateText());
}

TEST_F (ModuleBase, DeferredReportsCoalesceIntoOneWithTheLastName)
{
    module.commitChangeDeferred ("first");
    module.commitChangeDeferred ("second");
    // The base's setStageOn does nothing and starts no report.
    module.setStageOn (0, true);   // base: nothing
    module.commitChangeDeferred ("third");

    EXPECT_TRUE (log.reports.empty());
    EXPECT_TRUE (module.isTimerRunning());
    // Three requests share one timer, running at deferredReportMs.
    EXPECT_EQ (module.getTimerInterval(), MidiModule::deferredReportMs);

    // Calling the timer callback directly delivers the report without the message loop.
    module.timerCallback();
    ASSERT_EQ (log.reports.size(), 1u);
    EXPECT_EQ (log.reports[0].name, "third");
    EXPECT_FALSE (module.isTimerRunning());
    EXPECT_EQ (module.getPendingChangeName(), "third");   // left in place
}

TEST_F (ModuleBase, DeferredReportArrivesThroughTheMessageLoop)
{
    // Two requests are made before any message is processed, and only "b" arrives.
    module.commitChangeDeferred ("a");
    module.commitChangeDeferred ("b");

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! log.reports.empty(); }));
    EXPECT_EQ (log.reports[0].name, "b");

    // Nothing else follows.
    pumpMessagesUntil ([] { return false; }, 400);
    // After further pumping with a predicate that never holds, there is still only one report.
    EXPECT_EQ (log.reports.size(), 1u);
}

TEST_F (ModuleBase, DeferredReportMayBeRequestedFromAnotherThread)
{
    // The request is made on a worker thread, which is joined before any pumping.
    std::thread worker ([&] { module.commitChangeDeferred ("from worker"); });
    worker.join();

    // The report is delivered on the message loop that this thread pumps.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! log.reports.empty(); }));
    EXPECT_EQ (log.reports[0].name, "from worker");
}

//==============================================================================
namespace
{
    // Sets the caller's flag when destroyed, so a test can see when deletion happens.
    struct LifetimeProbe : public TestModuleKind
    {
        LifetimeProbe (ModuleContext* c, std::atomic<bool>& flag, ChangeCallback cb = nullptr)
            : TestModuleKind (c, std::move (cb)), destroyed (flag) {}
        ~LifetimeProbe() override { destroyed = true; }
        // This is a reference, so the flag must outlive the probe.
        std::atomic<bool>& destroyed;
    };
}

TEST (ModuleDisposal, OnTheMessageThreadDeletesAtOnce)
{
    ModuleContext context;
    std::atomic<bool> destroyed { false };
    auto module = std::make_unique<LifetimeProbe> (&context, destroyed);
    // A pending deferred report does not delay deletion here.
    module->commitChangeDeferred ("pending");

    MidiModule::dispose (std::move (module));
    EXPECT_TRUE (destroyed);
}

TEST (ModuleDisposal, ElsewhereDeletesOnTheMessageThreadWithoutReporting)
{
    ModuleContext context;
    std::atomic<bool> destroyed { false };
    std::atomic<bool> destroyedOnWorker { false };
    int reports = 0;

    // Counts reports, to show that the pending one is never delivered.
    auto module = std::make_unique<LifetimeProbe> (&context, destroyed, [&] (juce::String, juce::String) { ++reports; });
    module->commitChangeDeferred ("pending");

    // The timer's message cannot be delivered while this thread waits.
    std::thread worker ([&]
    {
        // dispose, called on the worker, takes ownership of the released pointer.
        MidiModule::dispose (std::unique_ptr<MidiModule> (module.release()));
        // Recorded before the join. False here means the deletion did not happen on the worker.
        destroyedOnWorker = destroyed.load();
    });
    worker.join();

    EXPECT_FALSE (destroyedOnWorker);
    // Deletion happens once the message loop runs.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return destroyed.load(); }));
    pumpMessagesUntil ([] { return false; }, 400);
    // The pending report never fired, even though its timer had been started.
    EXPECT_EQ (reports, 0);
}
