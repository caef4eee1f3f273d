/*
 * Tests how the processor moves between destinations: the MIDI output, a linked client, and none.
 * On connecting, a client gets a fresh session and its full state, and notes still sounding end
 * after a disconnect. Automation of an assigned slot reaches the client throttled, and updates
 * made while unlinked go out once a link exists. The fixture's processor, peer and folder are
 * shared by every test, and a peer must be started and linked before connectToClientDestination
 * has anyone to send to. The last test follows when the current preset name is kept and when it is
 * cleared.
 */
#include "ProcessorFixture.h"

#include <map>

namespace
{
    // IDs of the first two assignable parameter slots; setParameter on them automates slots 0 and
    // 1.
    const juce::String slot1 = LumivaneIds::assignableParameterIds[0];
    const juce::String slot2 = LumivaneIds::assignableParameterIds[1];

    // Reduces messages to their type numbers in arrival order, so a whole sequence can be compared
    // in one expectation.
    std::vector<int> typesOf (const std::vector<QuillonMessage>& messages)
    {
        std::vector<int> types;
        for (auto& m : messages)
            types.push_back (m.type);
        return types;
    }

    // Returns false if the condition still fails after generousWaitMs of pumping.
    bool waitForPeer (const TestClientPeer& peer, const std::function<bool()>& condition)
    {
        // The processor's timer needs the message loop.
        return pumpMessagesUntil (condition, generousWaitMs);
    }

    // Counts only audioProcessorChanged calls flagged as non-parameter state changes; parameter
    // changes are ignored. A rise in the count tells a test that the processor has finished
    // reacting to an edit.
    struct HostNotifications : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++stateChanges;
        }

        std::atomic<int> stateChanges { 0 };
    };
}

TEST_F (ProcessorTest, ConnectingFromTheMidiOutputStartsAFreshClientSession)
{
    processor->prepareToPlay (48000.0, 512);
    processor->selectMidiOutput (false);
    processor->manager.addModule (PitchSequencerManager::StepSequencer, false);
    processor->manager.addModule (PitchSequencerManager::StepSequencer, false);
    processor->assignParameter (3, 1, 1, "Velocity");
    ASSERT_EQ (processor->manager.getNumModules(), 3);
    ASSERT_TRUE (processor->undoManager.canUndo());

    // Disconnecting from the MIDI output records it (1) as the previous destination.
    processor->disconnectDestination();
    EXPECT_EQ (processor->previousDestination.load(), 1);

    // A new peer linked as client 42, so the connect below has a client to send its session to.
    peer = startPeer (folder);
    ASSERT_TRUE (linkProcessorTo (*processor, 42));
    processor->connectToClientDestination (2);

    // Connecting resets the whole session: the three-module chain becomes one PitchShifter, slot 3
    // is unbound, undo history is gone and playState is 0.
    EXPECT_EQ (processor->destination.load(), 2);
    EXPECT_EQ (processor->playState.load(), 0);
    EXPECT_TRUE (processor->getPlayParameter()->get());
    ASSERT_EQ (processor->manager.getNumModules(), 1);
    EXPECT_EQ (processor->manager.getModuleKind (0), PitchSequencerManager::PitchShifter);
    EXPECT_FALSE (processor->getAssignment (3).active);
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_TRUE (processor->manager.connectedToClient.load());
    EXPECT_EQ (processor->manager.connectedClientId.load(), 42);
    EXPECT_EQ (processor->manager.connectedClientType.load(), 2);

    const auto context = processor->manager.getModuleContext();
    EXPECT_EQ (context.activeLooperOrOutputCount, 3);
    EXPECT_EQ (context.rootNote, 0);
    EXPECT_EQ (context.octave, -1);

    // The full state, then play.
    ASSERT_TRUE (peer->waitUntil ([&] { return peer->getMessages().size() >= 6; }, generousWaitMs));
    // Six messages: the configuration of the single stage, the quantized pitches, glide, looper
    // directions, syncing mode, and finally the transport command.
    const auto messages = peer->getMessages();
    EXPECT_EQ (typesOf (messages), (std::vector<int> { QuillonMessage::ModuleConfig, QuillonMessage::QuantizedPitches,
                                                       QuillonMessage::GlideTime, QuillonMessage::LooperDirections,
                                                       QuillonMessage::SyncingMode, QuillonMessage::TransportCommand }));
    EXPECT_EQ (messages[0].moduleKind, PitchSequencerManager::PitchShifter);
    EXPECT_EQ (messages[1].quantizedPitches, (juce::Array<int> { 0, 7 }));
    EXPECT_EQ (messages[4].playbackSyncing, 2);
    EXPECT_EQ (messages[5].transportCommand, 0);
}

TEST_F (ProcessorTest, DisconnectingKeepsThePreviousDestinationAndSendsNothing)
{
    linkToPeer ("fernhollow", 7);
    processor->connectToClientDestination (3);
    EXPECT_EQ (processor->manager.connectedClientType.load(), 3);
    // Waits for the one TransportCommand that ends the connect burst, so the count can be compared
    // against 1 after the disconnect.
    ASSERT_TRUE (peer->waitUntil ([&] { return messagesOfType (*peer, QuillonMessage::TransportCommand).size() == 1; },
                                  generousWaitMs));
    // A selection is set here so that the reset to -1 on disconnect can be seen.
    processor->selectedStage = 2;
    processor->selectedStageExpanded = true;

    processor->disconnectDestination();

    EXPECT_EQ (processor->destination.load(), 0);
    EXPECT_EQ (processor->previousDestination.load(), 3);
    EXPECT_FALSE (processor->manager.connectedToClient.load());
    EXPECT_EQ (processor->manager.connectedClientType.load(), 0);
    EXPECT_EQ (processor->manager.connectedClientId.load(), -1);
    EXPECT_EQ (processor->selectedStage.load(), -1);
    EXPECT_FALSE (processor->selectedStageExpanded.load());
    EXPECT_EQ (processor->playState.load(), 2);
    EXPECT_FALSE (processor->manager.isPlaying());
    EXPECT_TRUE (processor->getPlayParameter()->get());   // left as it was

    // Gives any late send 100 ms to arrive; the count staying at 1 shows that the disconnect sent
    // nothing.
    juce::Thread::sleep (100);
    EXPECT_EQ (messagesOfType (*peer, QuillonMessage::TransportCommand).size(), 1u);
}

// Leaving the MIDI output while notes sound: they still end, in the blocks
// that follow, and nothing new starts.
TEST_F (ProcessorTest, LeavingTheMidiOutputEndsTheNotesItStarted)
{
    processor->prepareToPlay (48000.0, 512);
    processor->selectMidiOutput (false);
    processor->play();

    // Open notes per (channel, note). A note-off for a key whose count is already zero is ignored,
    // so stray offs never push a count below zero.
    std::map<std::pair<int, int>, int> open;
    const auto count = [&open] (const juce::MidiBuffer& midi)
    {
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            const auto key = std::make_pair (message.getChannel(), message.getNoteNumber());
            if (message.isNoteOn())
                ++open[key];
            else if (message.isNoteOff() && open[key] > 0)
                --open[key];
        }
    };
    const auto sounding = [&open]
    {
        int n = 0;
        for (const auto& [key, notes] : open)
            n += notes;
        return n;
    };

    // Quarter notes of about 24000 samples: one sounds after 10 blocks.
    count (runBlocks (10));
    ASSERT_GT (sounding(), 0);

    processor->disconnectDestination();
    // Four blocks after the disconnect must end every sounding note and start none.
    const auto after = runBlocks (4);
    count (after);
    EXPECT_EQ (sounding(), 0);
    for (const auto m : after)
        EXPECT_FALSE (m.getMessage().isNoteOn());
}

TEST_F (ProcessorTest, SelectingTheMidiOutputKeepsOrRebuildsTheChain)
{
    // With no earlier chain, selecting the MIDI output builds a single StepSequencer.
    processor->selectMidiOutput (false);
    EXPECT_EQ (processor->destination.load(), 1);
    EXPECT_TRUE (processor->manager.outputReady.load());
    ASSERT_EQ (processor->manager.getNumModules(), 1);
    EXPECT_EQ (processor->manager.getModuleKind (0), PitchSequencerManager::StepSequencer);
    EXPECT_EQ (processor->manager.getModuleContext().activeLooperOrOutputCount, 1);
    EXPECT_FALSE (processor->manager.isPlaying());

    // The output channels reach the modules as raw parameter values.
    EXPECT_EQ (processor->manager.getModuleContext().getOutputChannel (0), 1);
    EXPECT_EQ (processor->manager.getModuleContext().getOutputChannel (1), 0);
    setParameter (LumivaneIds::midiOutputChannel2, 5.0f);
    EXPECT_EQ (processor->manager.getModuleContext().getOutputChannel (1), 5);

    // A second module with slot 0 bound to it, so a rebuild back to one module shows up as slot 0
    // becoming unbound.
    processor->manager.addModule (PitchSequencerManager::StepSequencer, false);
    processor->assignParameter (0, 1, 1, "Velocity");

    const struct
    {
        int previous;
        bool keepChain;
        int modulesAfter;
    } steps[] = {
        { 1, false, 2 },   // back from the start page to the MIDI output
        { 1, true, 2 },
        { 2, true, 2 },    // a restored state keeps its chain
        { 2, false, 1 },   // coming from a client rebuilds it
    };

    // Steps run in order on the same processor. The first three keep the two-module chain; only
    // the last, coming from a client (2) without keepChain, rebuilds it to one.
    for (const auto& step : steps)
    {
        processor->previousDestination = step.previous;
        processor->selectMidiOutput (step.keepChain);
        EXPECT_EQ (processor->manager.getNumModules(), step.modulesAfter)
            << "previous " << step.previous << ", keep " << step.keepChain;
        EXPECT_EQ (processor->getAssignment (0).active, step.modulesAfter == 2);
    }
    // None of the four selects leaves anything to undo.
    EXPECT_FALSE (processor->undoManager.canUndo());

    // An empty chain is rebuilt even when it should be kept.
    processor->manager.clearChain();
    processor->previousDestination = 1;
    processor->selectMidiOutput (true);
    EXPECT_EQ (processor->manager.getNumModules(), 1);
}

TEST_F (ProcessorTest, AutomationBurstReachesTheClientThrottled)
{
    linkToPeer();
    processor->connectToClientDestination (2);
    // Slot 0 drives the glide time, which belongs to no stage, hence no sequencer index.
    processor->assignParameter (0, std::nullopt, AssignableParameterSlot::glideTimeTarget, "Glide time");
    ASSERT_TRUE (peer->waitUntil ([&] { return messagesOfType (*peer, QuillonMessage::TransportCommand).size() == 1; },
                                  generousWaitMs));
    // Baseline count, so the glides sent during the connect are not counted.
    const auto before = messagesOfType (*peer, QuillonMessage::GlideTime).size();

    // One change every 10 ms, for about a second.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Values 0.01 to 1.00, one every 10 ms. Pumping between them lets the processor's timer send
    // while the burst runs.
    for (int i = 1; i <= 100; ++i)
    {
        setParameter (slot1, (float) i * 0.01f);
        const auto next = start + 10.0 * i;
        pumpMessagesUntil ([&] { return juce::Time::getMillisecondCounterHiRes() >= next; }, 1000);
    }
    const auto burstMs = juce::Time::getMillisecondCounterHiRes() - start;

    // The last value arrives once the burst is over.
    ASSERT_TRUE (waitForPeer (*peer, [&]
    {
        auto glides = messagesOfType (*peer, QuillonMessage::GlideTime);
        return glides.size() > before && glides.back().glideTimeSeconds == 5.0;
    }));

    const auto glides = messagesOfType (*peer, QuillonMessage::GlideTime);
    const auto sent = glides.size() - before;
    EXPECT_NEAR (glides[before].glideTimeSeconds, 0.05, 1.0e-6);   // the first change goes at once
    EXPECT_GE (sent, 2u);
    // At most one send per 50 ms plus two; for example a 1000 ms burst allows no more than 22
    // glide messages.
    EXPECT_LE ((double) sent, burstMs / 50.0 + 2.0);
    EXPECT_NEAR (processor->manager.slideTimeSeconds.load(), 5.0, 1.0e-9);
}

TEST_F (ProcessorTest, UpdatesMadeWhileUnlinkedGoOutAfterLinking)
{
    processor->prepareToPlay (48000.0, 512);
    // Destination 2 is set directly, with no client linked yet.
    processor->destination = 2;
    processor->assignParameter (0, std::nullopt, AssignableParameterSlot::glideTimeTarget, "Glide time");
    processor->assignParameter (1, std::nullopt, AssignableParameterSlot::firstLooperTarget, "Looper 1 Reverse");

    // With 0.8 on slot 0 the glide is already 4.0 s locally, with nothing to send it to.
    setParameter (slot1, 0.8f);
    EXPECT_NEAR (processor->manager.slideTimeSeconds.load(), 4.0, 1.0e-6);

    peer = startPeer (folder);
    ASSERT_TRUE (linkProcessorTo (*processor, 42));
    // A change made after linking. The glide message that follows must still carry the 4.0 s set
    // while unlinked, and 0.1 on slot 1 sets looper 1 to Reverse.
    setParameter (slot2, 0.1f);

    ASSERT_TRUE (waitForPeer (*peer, [&]
    {
        return ! messagesOfType (*peer, QuillonMessage::GlideTime).empty()
            && ! messagesOfType (*peer, QuillonMessage::LooperDirections).empty();
    }));
    EXPECT_NEAR (messagesOfType (*peer, QuillonMessage::GlideTime).front().glideTimeSeconds, 4.0, 1.0e-6);
    EXPECT_EQ (messagesOfType (*peer, QuillonMessage::LooperDirections).front().looperDirections[0],
               (int) LooperDirection::Reverse);
}

TEST_F (ProcessorTest, LosingTheLinkRaisesTheDisconnectedFlag)
{
    linkToPeer();
    EXPECT_FALSE (processor->clientDisconnected.load());

    // The flag is raised through the message loop, so the test pumps messages until it appears.
    peer->closeConnections();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor->clientDisconnected.load(); }, generousWaitMs));
}

TEST_F (ProcessorTest, PresetNameSurvivesOnlyAPresetLoadAndItsUndo)
{
    HostNotifications host;
    processor->addListener (&host);
    auto& name = processor->presetStore.currentPresetName;

    // Waits for the next state-change notification after the current count.
    auto settle = [&]
    {
        const auto seen = host.stateChanges.load();
        return pumpMessagesUntil ([&] { return host.stateChanges.load() > seen; }, generousWaitMs);
    };

    // First transaction: an ordinary assignment, undone later as "assign parameter".
    processor->assignParameter (0, std::nullopt, 0, "Octave");
    ASSERT_TRUE (settle());

    {
        const juce::ScopedLock ml (processor->mainLock);
        processor->undoManager.beginNewTransaction ("preset load");
        processor->assignmentTree.getChild (5).setProperty ("DestinationId", 2, &processor->undoManager);
    }
    name = juce::String ("Deep Space");
    ASSERT_TRUE (settle());
    EXPECT_EQ (name, juce::String ("Deep Space"));

    undo();
    ASSERT_TRUE (settle());
    // Undoing the preset-load transaction keeps the name.
    EXPECT_EQ (name, juce::String ("Deep Space"));

    undo();   // "assign parameter"
    ASSERT_TRUE (settle());
    // Undoing any other edit clears the name to an empty string while the optional still holds a
    // value.
    ASSERT_TRUE (name.has_value());
    EXPECT_TRUE (name->isEmpty());

    // After both redos a new assignment is made, which again clears the name that was set.
    redo();
    redo();
    name = juce::String ("Deep Space");
    processor->assignParameter (1, std::nullopt, 1, "Glide time");
    ASSERT_TRUE (settle());
    EXPECT_TRUE (name->isEmpty());

    processor->removeListener (&host);
}
