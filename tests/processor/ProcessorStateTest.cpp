#include "ProcessorFixture.h"
#include "ModuleState.h"
#include "SteadyPlayHead.h"
#include "engine/kinds/RhythmMidiModule.h"

#include <thread>

namespace
{
    juce::String idOf (int slot) { return LumivaneAudioProcessor::getAssignableParameterId (slot); }

    juce::StringArray childTags (const juce::XmlElement& root)
    {
        juce::StringArray tags;
        for (auto* child : root.getChildIterator())
            if (tags.isEmpty() || tags[tags.size() - 1] != child->getTagName())
                tags.add (child->getTagName());
        return tags;
    }

    float parameterValue (LumivaneAudioProcessor& p, const juce::String& id)
    {
        return p.parameterState.getRawParameterValue (id)->load();
    }

    // A document with the processor's parameters as they are plus the given
    // extra children.
    std::unique_ptr<juce::XmlElement> documentWith (LumivaneAudioProcessor& p, const juce::String& extraChildren,
                                                    const juce::String& rootTag = "BVSMorrowset")
    {
        auto root = p.parameterState.copyState().createXml();
        root->setTagName (rootTag);
        if (auto extra = juce::parseXML ("<x>" + extraChildren + "</x>"))
            for (auto* child : extra->getChildIterator())
                root->addChildElement (new juce::XmlElement (*child));
        return root;
    }

    void setParameterOf (LumivaneAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.parameterState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

TEST_F (ProcessorTest, StateWrapperAndDocumentLayout)
{
    // Without a destination: the parameters only.
    auto block = saveState();
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    ASSERT_EQ (block.getSize(), 8 + length + 1);
    EXPECT_EQ (bytes[8 + length], 0);
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    auto document = documentOf (block);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "BVSMorrowset");
    EXPECT_EQ (childTags (*document), juce::StringArray ({ "PARAM" }));
    EXPECT_EQ (document->getNumChildElements(), 38);

    // With the MIDI output: the destination, the assignments, the sequencer.
    processor->selectMidiOutput (false);
    processor->assignParameter (4, 0, 1, "Velocity");
    processor->assignParameter (2, std::nullopt, 0, "Octave");

    document = documentOf (saveState());
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (childTags (*document), juce::StringArray ({ "PARAM", "GLOBAL", "ASSIGNMENT", "PSM", "MODULE" }));

    auto* global = document->getChildByName ("GLOBAL");
    EXPECT_EQ (global->getAttributeName (0), "id");
    EXPECT_EQ (global->getStringAttribute ("id"), "saveStateCurrentDestination");
    EXPECT_EQ (global->getStringAttribute ("value"), "1");

    juce::StringArray assignments;
    for (auto* a : document->getChildWithTagNameIterator ("ASSIGNMENT"))
    {
        juce::StringArray attributes;
        for (int i = 0; i < a->getNumAttributes(); ++i)
            attributes.add (a->getAttributeName (i) + "=" + a->getAttributeValue (i));
        assignments.add (attributes.joinIntoString (" "));
    }
    EXPECT_EQ (assignments, juce::StringArray ({ "id=2 destination=0 name=Octave",
                                                 "id=4 destination=1 name=1: Velocity sequencer=0" }));
}

TEST_F (ProcessorTest, SaveLoadSaveGivesTheSameDocument)
{
    processor->selectMidiOutput (false);
    processor->manager.addModule (PitchSequencerManager::StepSequencer, false);
    processor->assignParameter (0, 1, 1, "Velocity");
    setParameterOf (*processor, idOf (0), 0.8f);
    processor->assignParameter (9, std::nullopt, 0, "Octave");
    setParameterOf (*processor, LumivaneIds::midiOutputChannel2, 3.0f);
    setParameterOf (*processor, idOf (5), 0.7f);
    // An output count other than the chain's first one (a preset can bring
    // one) comes back as saved.
    processor->manager.setActiveLooperOrOutputCount (4);

    const auto first = saveState();

    processor.reset();
    makeProcessor();
    loadState (first);

    EXPECT_EQ (processor->destination.load(), 1);
    EXPECT_EQ (processor->manager.getNumModules(), 2);
    EXPECT_TRUE (processor->pageRefreshRequested.load());
    EXPECT_EQ (processor->getAssignment (0).sequencerIndex, std::optional<int> (1));
    EXPECT_EQ (processor->getAssignableParameter (9)->getName (100), "Octave");
    EXPECT_EQ (parameterValue (*processor, LumivaneIds::midiOutputChannel2), 3.0f);
    EXPECT_FALSE (processor->undoManager.canUndo());

    const auto second = saveState();
    EXPECT_EQ (documentOf (second)->toString(), documentOf (first)->toString());
}

TEST_F (ProcessorTest, LoadRules)
{
    processor->selectMidiOutput (false);
    processor->assignParameter (3, std::nullopt, 0, "Octave");
    setParameterOf (*processor, LumivaneIds::midiOutputChannel3, 4.0f);

    // Another root, or damaged bytes: nothing changes.
    loadDocument (*documentWith (*processor, "<GLOBAL id=\"saveStateCurrentDestination\" value=\"0\"/>", "SomethingElse"));
    const char junk[] = "VC2!\x05\x00\x00\x00<a><b";
    processor->setStateInformation (junk, (int) sizeof (junk));
    processor->setStateInformation (junk, 8);
    processor->setStateInformation (nullptr, 100);
    EXPECT_EQ (processor->destination.load(), 1);
    EXPECT_TRUE (processor->getAssignment (3).active);

    // Values are restored, PLAY and values that are no numbers are not.
    auto document = documentWith (*processor, {});
    for (auto* param : document->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        if (id == "externalPlay")
            param->setAttribute ("value", 1.0);
        else if (id == "midiOutputChannel3")
            param->setAttribute ("value", 9.0);
        else if (id == idOf (0))
            param->setAttribute ("value", "nan");
    }
    setParameterOf (*processor, idOf (0), 0.3f);
    loadDocument (*document);
    EXPECT_FALSE (processor->getPlayParameter()->get());
    EXPECT_EQ (parameterValue (*processor, LumivaneIds::midiOutputChannel3), 9.0f);
    EXPECT_FLOAT_EQ (parameterValue (*processor, idOf (0)), 0.3f);

    // A document without a destination keeps the current one; without
    // assignments every slot is unbound and named as new.
    EXPECT_EQ (processor->destination.load(), 1);
    EXPECT_FALSE (processor->getAssignment (3).active);
    EXPECT_EQ (processor->getAssignableParameter (3)->getName (100), "Assignable (4)");
    EXPECT_FALSE ((bool) processor->assignmentTree.getChild (3)["Active"]);

    // An unknown destination ends the load after the parameter values.
    processor->assignParameter (3, std::nullopt, 0, "Octave");
    loadDocument (*documentWith (*processor, "<GLOBAL id=\"saveStateCurrentDestination\" value=\"4\"/>"
                                             "<ASSIGNMENT id=\"1\" destination=\"0\" name=\"Octave\"/>"));
    EXPECT_EQ (processor->destination.load(), 1);
    EXPECT_TRUE (processor->getAssignment (3).active);
    EXPECT_FALSE (processor->getAssignment (1).active);

    // Assignment elements, checked one by one, in a saved state of the
    // MIDI output (whose chain is not empty, so it is kept).
    auto saved = documentOf (saveState());
    saved->deleteAllChildElementsWithTagName ("ASSIGNMENT");
    auto extra = juce::parseXML ("<x><GLOBAL id=\"otherSetting\" value=\"3\"/>"
        "<ASSIGNMENT id=\"0\" destination=\"1\" name=\"3: Velocity\" sequencer=\"2\"/>"
        "<ASSIGNMENT id=\"1\" destination=\"1\" name=\"Glide time\"/>"
        "<ASSIGNMENT id=\"32\" destination=\"0\" name=\"Octave\"/>"
        "<ASSIGNMENT id=\"-1\" destination=\"0\" name=\"Octave\"/>"
        "<ASSIGNMENT id=\"5\" destination=\"12\" name=\"No such setting\"/>"
        "<ASSIGNMENT id=\"6\" destination=\"1\" name=\"Negative\" sequencer=\"-4\"/>"
        "<ASSIGNMENT id=\"7\" destination=\"3\" name=\"First\" sequencer=\"1\"/>"
        "<ASSIGNMENT id=\"7\" destination=\"0\" name=\"Second\"/></x>");
    for (auto* child : extra->getChildIterator())
        saved->addChildElement (new juce::XmlElement (*child));
    loadDocument (*saved);

    EXPECT_EQ (processor->destination.load(), 1);
    const auto slot0 = processor->getAssignment (0);
    EXPECT_TRUE (slot0.active);
    EXPECT_EQ (slot0.sequencerIndex, std::optional<int> (2));
    EXPECT_EQ (slot0.destinationId, 1);
    EXPECT_EQ (processor->getAssignableParameter (0)->getName (100), "3: Velocity");
    EXPECT_EQ ((int) processor->assignmentTree.getChild (0)["SequencerIndex"], 2);

    const auto slot1 = processor->getAssignment (1);
    EXPECT_TRUE (slot1.active);
    EXPECT_FALSE (slot1.sequencerIndex.has_value());
    EXPECT_EQ ((int) processor->assignmentTree.getChild (1)["SequencerIndex"], -1);

    EXPECT_FALSE (processor->getAssignment (5).active);
    EXPECT_FALSE (processor->getAssignment (6).active);

    // The later of two elements for one slot wins whole.
    const auto slot7 = processor->getAssignment (7);
    EXPECT_EQ (slot7.displayName, "Second");
    EXPECT_FALSE (slot7.sequencerIndex.has_value());
    EXPECT_EQ (slot7.destinationId, 0);
}

TEST_F (ProcessorTest, BoundValuesAreAppliedAgainAfterALoad)
{
    processor->selectMidiOutput (false);
    processor->assignParameter (0, std::nullopt, 0, "Octave");
    setParameterOf (*processor, idOf (0), 0.25f);
    {
        // The saved sequencer disagrees with the bound parameter.
        const juce::ScopedLock pl (processor->manager.processingLock);
        processor->manager.context.octave = 6;
    }
    const auto state = saveState();

    processor.reset();
    makeProcessor();
    loadState (state);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor->manager.getModuleContext().octave == 2; }, generousWaitMs));
}

TEST_F (ProcessorTest, ASaveRightAfterALoadAlreadyHoldsTheBoundValues)
{
    processor->selectMidiOutput (false);
    processor->assignParameter (0, 0, 1, "Velocity");
    setParameterOf (*processor, idOf (0), 0.5f);
    // The saved module disagrees with the bound parameter.
    setFirstModuleVelocity (*processor, 0.8);
    const auto state = saveState();

    processor.reset();
    makeProcessor();

    // The background pass that applies the bound values again waits until
    // both saves are made: what they hold must not depend on when it runs.
    // The job may still be waking when the test ends: it owns the event too.
    auto release = std::make_shared<juce::WaitableEvent>();
    processor->getBackgroundPool().addJob ([release] { release->wait (generousWaitMs); });
    loadState (state);
    const auto first = saveState();
    loadState (first);
    const auto second = saveState();
    const auto applied = firstModuleVelocity (*processor);
    release->signal();

    EXPECT_EQ (applied, 0.5);
    EXPECT_EQ (first, second);
}

TEST_F (ProcessorTest, DestructionEndsANameRefreshAtOnce)
{
    processor->selectMidiOutput (false);
    processor->assignParameter (0, std::nullopt, 0, "Octave");
    loadState (saveState());
    ASSERT_GT (processor->getBackgroundPool().getNumJobs(), 0);

    // The refresh would otherwise run for about five seconds.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
}

TEST_F (ProcessorTest, QueuedPresetReachesTheChainAsOneUndoStep)
{
    processor->prepareToPlay (48000.0, 512);
    processor->selectMidiOutput (false);
    processor->play();

    // A preset of three modules with one binding.
    juce::String presetText;
    {
        LumivaneAudioProcessor other (testEnvironment (folder));
        other.selectMidiOutput (false);
        other.manager.addModule (PitchSequencerManager::StepSequencer, true);
        other.manager.addModule (PitchSequencerManager::StepSequencer, true);
        other.assignParameter (6, 2, 1, "Velocity");

        juce::XmlElement data ("Data");
        other.manager.writeState (&data);
        other.saveAssignments (&data);
        presetText = data.toString();
    }
    pumpMessagesUntil ([] { return false; }, 20);

    processor->queuePresetLoad ("Three Steps", presetText, std::nullopt);
    EXPECT_EQ (processor->presetStore.currentPresetName, juce::String ("Three Steps"));
    EXPECT_EQ (processor->manager.getNumModules(), 1);

    runBlocks (1);
    EXPECT_EQ (processor->manager.getNumModules(), 3);
    EXPECT_TRUE (processor->getAssignment (6).active);
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "preset load");
    EXPECT_EQ (processor->playState.load(), 2);
    EXPECT_FALSE (processor->getPlayParameter()->get());

    // Applied once; undone as one step.
    runBlocks (1);
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "preset load");
    undo();
    runBlocks (1);
    EXPECT_EQ (processor->manager.getNumModules(), 1);
    EXPECT_FALSE (processor->getAssignment (6).active);

    // A text that does not parse queues nothing and withdraws nothing applied.
    processor->queuePresetLoad ("Broken", "<Data><PSM", std::nullopt);
    runBlocks (1);
    EXPECT_EQ (processor->manager.getNumModules(), 1);
}

TEST_F (ProcessorTest, QueuedPresetSendsItsClientStateAtOnce)
{
    linkToPeer();
    processor->connectToClientDestination (2);

    processor->queuePresetLoad ("Glassy", "<Data/>", juce::String ("<ClientState a=\"1\"/>"));
    ASSERT_TRUE (peer->waitUntil ([&] { return ! messagesOfType (*peer, QuillonMessage::PresetLoad).empty(); },
                                  generousWaitMs));
    const auto message = messagesOfType (*peer, QuillonMessage::PresetLoad).front();
    EXPECT_EQ (message.presetName, "Glassy");
    EXPECT_EQ (message.presetClientState, "<ClientState a=\"1\"/>");
}

TEST_F (ProcessorTest, RestoredClientLinkReconnectsAndGetsTheFullState)
{
    linkToPeer();
    processor->connectToClientDestination (2);
    const auto state = saveState();
    processor.reset();

    makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    loadState (state);
    EXPECT_EQ (processor->destination.load(), 2);
    EXPECT_TRUE (processor->awaitingSavedClient.load());
    EXPECT_TRUE (processor->reconnecting.load());
    EXPECT_EQ (processor->awaitedClientId.load(), 42);

    // Discovery links again; the next block sends the full state.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->clientLink.isLinked(); }, generousWaitMs));
    runBlocks (1);
    EXPECT_TRUE (processor->clientReconnected.load());
    EXPECT_FALSE (processor->reconnecting.load());
    EXPECT_FALSE (processor->awaitingSavedClient.load());

    ASSERT_TRUE (peer->waitUntil ([&]
    {
        int onSecond = 0;
        for (auto& e : peer->getEvents())
            if (e.connection == 2 && e.message && e.message->type == QuillonMessage::SyncingMode)
                ++onSecond;
        return onSecond == 1;
    }, generousWaitMs));
}

TEST_F (ProcessorTest, MangledStatesNeverCrash)
{
    processor->selectMidiOutput (false);
    processor->manager.addModule (PitchSequencerManager::StepSequencer, false);
    processor->assignParameter (0, 1, 1, "Velocity");
    const auto good = saveState();

    juce::Random random (1234);
    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryBlock block (good);
        auto* bytes = static_cast<juce::uint8*> (block.getData());

        switch (round % 4)
        {
            case 0:   // flipped bytes in the text
                for (int i = 0; i < 8; ++i)
                    bytes[8 + random.nextInt ((int) block.getSize() - 9)] = (juce::uint8) random.nextInt (256);
                break;
            case 1:   // truncated, with the length left as it was
                block.setSize ((size_t) random.nextInt ((int) block.getSize()));
                break;
            case 2:   // a length that lies
            {
                const auto length = (juce::uint32) random.nextInt();
                for (int i = 0; i < 4; ++i)
                    bytes[4 + i] = (juce::uint8) (length >> (8 * i));
                break;
            }
            default:  // noise
                random.fillBitsRandomly (block.getData(), block.getSize());
                break;
        }

        loadState (block);
        runBlocks (1);
    }

    // Still whole: a good state loads as before.
    loadState (good);
    EXPECT_EQ (processor->manager.getNumModules(), 2);
    EXPECT_TRUE (processor->getAssignment (0).active);
}

TEST_F (ProcessorTest, WindowScaleIsWrittenOnlyWhenItChanges)
{
    processor->setWindowScale (1.25);
    EXPECT_EQ (processor->windowScale, 1.25);
    const auto file = settingsFileIn (folder);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("windowSize attr=\"1.25\""));

    const auto written = file.getLastModificationTime();
    file.setLastModificationTime (juce::Time (written.toMilliseconds() - 10000));
    processor->setWindowScale (1.25);
    EXPECT_EQ (file.getLastModificationTime().toMilliseconds(), written.toMilliseconds() - 10000);
}

// Hosts' wrappers listen to the processor; their listeners must only be
// called on the message thread. A name refresh job calling them from the
// background pool crashed a hosted plug-in that was being unloaded.
TEST_F (ProcessorTest, HostListenersHearOfNameChangesOnlyOnTheMessageThread)
{
    struct ThreadCheckingListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (! details.parameterInfoChanged)
                return;
            ++calls;
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++callsOffTheMessageThread;
        }

        std::atomic<int> calls { 0 }, callsOffTheMessageThread { 0 };
    } listener;

    processor->selectMidiOutput (false);
    processor->assignParameter (0, std::nullopt, 0, "Octave");
    const auto state = saveState();
    processor->addListener (&listener);

    // A host's state thread loads the state; the refresh job then runs its
    // passes on the background pool.
    std::thread hostThread ([&] { loadState (state); });
    hostThread.join();

    EXPECT_TRUE (pumpMessagesUntil ([&] { return listener.calls.load() >= 2; }, generousWaitMs));
    EXPECT_EQ (listener.callsOffTheMessageThread.load(), 0);

    processor->removeListener (&listener);
}

// A host loading a state for the client that is linked: it reaches the
// client with the next block.
TEST_F (ProcessorTest, AStateLoadedForTheLinkedClientReachesIt)
{
    linkToPeer();
    processor->connectToClientDestination (2);
    runBlocks (1);
    const auto clientState = saveState();

    processor->manager.setScale ({ 0, 5 }, 8);
    const auto pitchesBefore = messagesOfType (*peer, QuillonMessage::QuantizedPitches).size();
    loadState (clientState);
    EXPECT_TRUE (processor->clientLink.isLinked());
    runBlocks (1);
    EXPECT_TRUE (peer->waitUntil ([&] { return messagesOfType (*peer, QuillonMessage::QuantizedPitches).size() > pitchesBefore; },
                                  generousWaitMs));
}

// A state loaded after another chain has played loads as it was saved:
// nothing of the chain that played (its steps, its held and waiting notes,
// a trigger it counted) moves the new chain on. The first save after the
// load holds the loaded Beat position, and saving that loaded again gives
// it back.
TEST_F (ProcessorTest, AStateLoadedAfterAnotherChainPlayedLoadsAsSaved)
{
    using M = PitchSequencerManager;

    // The position in the image of the chain's first module, a Beat.
    auto beatPositionIn = [] (const juce::MemoryBlock& state)
    {
        const auto document = documentOf (state);
        for (auto* module : document->getChildWithTagNameIterator ("MODULE"))
        {
            if (module->getStringAttribute ("index") != "0")
                continue;
            for (auto* param : module->getChildWithTagNameIterator ("MODULE_PARAM"))
                if (param->getStringAttribute ("id") == "saveStateSerializedModuleData")
                {
                    const auto image = blockFromStateText (param->getStringAttribute ("value"));
                    return image.getSize() == 838 ? (int) juce::ByteOrder::littleEndianInt (image.begin() + 768) : -1;
                }
        }
        return -1;
    };

    // A state whose chain a fresh instance builds and saves; a Beat after
    // the first module holds its notes back (and one after a Beat steps by
    // the notes it receives).
    auto stateOf = [this] (const std::vector<int>& kinds)
    {
        makeProcessor();
        processor->selectMidiOutput (false);
        auto& m = processor->manager;
        m.clearChain();
        for (auto kind : kinds)
            m.addModule (kind, true);
        for (int i = 1; i < m.getNumModules(); ++i)
            if (auto* beat = m.getRhythmModule (i))
                beat->setRearrangeMode ((int) RearrangeMode::HoldAll);
        return saveState();
    };

    auto namesOf = [] (const std::vector<int>& kinds)
    {
        juce::StringArray names;
        for (auto kind : kinds)
            names.add (M::kindName (kind));
        return names.joinIntoString (" ");
    };

    const std::vector<std::vector<int>> loadedChains { { M::Rhythm }, { M::Rhythm, M::StepSequencer }, { M::Rhythm, M::Timing } };
    const std::vector<std::vector<int>> playedChains {
        { M::StepSequencer },
        { M::Rhythm },
        { M::Timing },
        { M::Rhythm, M::Rhythm, M::StepSequencer },
        { M::StepSequencer, M::Rhythm, M::Chord },
        { M::StepSequencer, M::Timing, M::Rhythm },
        { M::Brownian, M::Probability, M::Limiter },
    };

    for (const auto& loaded : loadedChains)
    {
        const auto state = stateOf (loaded);
        ASSERT_EQ (beatPositionIn (state), 0);

        for (const auto& played : playedChains)
        {
            SCOPED_TRACE (namesOf (loaded) + " loaded after " + namesOf (played) + " played");
            const auto playedState = stateOf (played);

            makeProcessor();
            SteadyPlayHead playHead (48000.0);
            processor->setPlayHead (&playHead);
            processor->prepareToPlay (48000.0, 512);
            loadState (playedState);

            // A second with the transport running, a new note every twelve
            // blocks, none released.
            juce::AudioBuffer<float> audio (2, 512);
            for (int b = 0; b < 96; ++b)
            {
                juce::MidiBuffer midi;
                if (b % 12 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b / 12, (juce::uint8) 100), 17);
                audio.clear();
                processor->processBlock (audio, midi);
                playHead.samples += 512;
            }
            if (played.front() == M::Rhythm)
            {
                ASSERT_GT (beatPositionIn (saveState()), 0);   // it has stepped
            }

            loadState (state);
            const auto first = saveState();
            EXPECT_EQ (beatPositionIn (first), 0);
            loadState (first);
            EXPECT_EQ (saveState(), first);

            processor->setPlayHead (nullptr);
        }
    }
}
