// What a linked client receives after edits made from every side of the
// plug-in: a stage panel, the scale page, undo, a preset load and host
// automation. Each reaches it once, through the processor's client
// updates, whether sent at once on the message thread or by the next block.

#include "EditorFixture.h"

#include "tests/processor/ProcessorFixture.h"

#include "editor/home/HomePage.h"
#include "editor/modules/PitchShifterSequencerComponent.h"

namespace
{
    // The state text of a preset for a client: its single Shift module and
    // a scale of three classes.
    juce::String clientPresetText()
    {
        juce::CriticalSection lock;
        PitchSequencerManager other (lock);
        other.resetForClient();
        other.setScale ({ 0, 4, 7 }, (int) ScaleOption::Custom);
        juce::XmlElement data ("Data");
        other.writeState (&data);
        return data.toString();
    }

    class ClientUpdatesTest : public EditorTest
    {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();
            processor = std::make_unique<LumivaneAudioProcessor> (testEnvironment (folder));
            processor->prepareToPlay (48000.0, 512);
            page = std::make_unique<HomePage> (*processor, processor->parameterState, processor->undoManager,
                                               processor->clientLink, processor->manager);
            page->setBounds (0, 0, 784, 508);
        }

        // As the start page does: a Glass Tide client becomes the
        // destination, and the main page shows it.
        void connectToClient()
        {
            peer = startPeer (folder);
            ASSERT_TRUE (linkProcessorTo (*processor, 42));
            processor->connectToClientDestination (ProductTypes::toInt (ProductType::Glasstide));
            page->showGlasstideClient();
            page->rebuildAllStages();
        }

        void TearDown() override
        {
            page.reset();
            processor.reset();
            peer.reset();
            pumpMessagesUntil ([] { return false; }, 20);
            EditorTest::TearDown();
        }

        enum class Sent { atOnce, byTheNextBlock };

        // The next `count` messages the peer received, after those already
        // taken, with no block run first unless they are sent by one; then,
        // after another block and a pause, that nothing else came.
        std::vector<QuillonMessage> takeExactly (size_t count, const char* step, Sent sent)
        {
            SCOPED_TRACE (step);
            if (sent == Sent::byTheNextBlock)
                runBlock();

            const auto wanted = seen + count;
            EXPECT_TRUE (peer->waitUntil ([&] { return peer->getMessages().size() >= wanted; }, generousWaitMs));
            runBlock();
            juce::Thread::sleep (100);

            const auto all = peer->getMessages();
            EXPECT_EQ (all.size(), wanted) << "sent more than once";
            std::vector<QuillonMessage> taken (all.begin() + (long) juce::jmin (seen, all.size()),
                                               all.begin() + (long) juce::jmin (wanted, all.size()));
            seen = all.size();
            return taken;
        }

        void runBlock()
        {
            juce::AudioBuffer<float> audio (2, 512);
            audio.clear();
            juce::MidiBuffer midi;
            processor->processBlock (audio, midi);
        }

        static std::vector<int> typesOf (const std::vector<QuillonMessage>& messages)
        {
            std::vector<int> types;
            for (auto& m : messages)
                types.push_back (m.type);
            return types;
        }

        MidiModule& firstModule()
        {
            const juce::ScopedLock cl (processor->manager.chainLock);
            return *processor->manager.getModule (0);
        }

        juce::MemoryBlock firstModuleData() { return firstModule().getModuleData(); }

        TempFolder folder;
        std::unique_ptr<TestClientPeer> peer;
        std::unique_ptr<LumivaneAudioProcessor> processor;
        std::unique_ptr<HomePage> page;
        size_t seen = 0;
    };
}

using Type = QuillonMessage::Type;

TEST_F (ClientUpdatesTest, EditsFromEverySideReachTheClientOnce)
{
    auto& manager = processor->manager;
    connectToClient();

    // The full state, then play; what follows is the test's.
    ASSERT_TRUE (peer->waitUntil ([this] { return messagesOfType (*peer, Type::TransportCommand).size() == 1; },
                                  generousWaitMs));
    juce::Thread::sleep (200);
    seen = peer->getMessages().size();

    // A stage panel's knob: the module's configuration, at once.
    auto* shift = dynamic_cast<PitchShifterSequencerComponent*> (page->getStagePanel (0));
    ASSERT_NE (shift, nullptr);
    shift->pitchKnobs[0].setValue (5.0, juce::sendNotificationSync);
    {
        const auto got = takeExactly (1, "panel", Sent::atOnce);
        ASSERT_EQ (typesOf (got), std::vector<int> { Type::ModuleConfig });
        EXPECT_EQ (got[0].moduleKind, PitchSequencerManager::PitchShifter);
        EXPECT_EQ (got[0].moduleData, firstModuleData());
    }
    const auto shiftedData = firstModuleData();
    firstModule().timerCallback();   // the knob's quiet moment has passed
    ASSERT_EQ (processor->getUndoDescription(), "Shift pitch #1");

    // The scale page: the pitch classes, at once.
    page->scalePage.showAt (page->scaleNameLabel.getBounds(), page->getPageMode());
    ASSERT_EQ (processor->getUndoDescription(), "Shift pitch #1") << "opening committed a scale";
    const auto scaleBefore = manager.getQuantizedPitches();
    ASSERT_FALSE (scaleBefore.contains (9));
    page->scalePage.pitchButtons[9].onClick();
    {
        const auto got = takeExactly (1, "scale page", Sent::atOnce);
        ASSERT_EQ (typesOf (got), std::vector<int> { Type::QuantizedPitches });
        EXPECT_EQ (got[0].quantizedPitches, manager.getQuantizedPitches());
        EXPECT_TRUE (got[0].quantizedPitches.contains (9));
    }

    // Undo: the scale, then the module, each with the next block.
    ASSERT_TRUE (processor->undo());
    {
        const auto got = takeExactly (1, "undo of the scale", Sent::byTheNextBlock);
        ASSERT_EQ (typesOf (got), std::vector<int> { Type::QuantizedPitches });
        EXPECT_EQ (got[0].quantizedPitches, scaleBefore);
    }
    ASSERT_TRUE (processor->undo());
    {
        const auto got = takeExactly (1, "undo of the panel edit", Sent::byTheNextBlock);
        ASSERT_EQ (typesOf (got), std::vector<int> { Type::ModuleConfig });
        EXPECT_NE (got[0].moduleData, shiftedData);
        EXPECT_EQ (got[0].moduleData, firstModuleData());
    }

    // A preset load: the full state, with the block that applies it.
    processor->queuePresetLoad ("three classes", clientPresetText(), std::nullopt);
    {
        const auto got = takeExactly (5, "preset load", Sent::byTheNextBlock);
        EXPECT_EQ (typesOf (got), (std::vector<int> { Type::ModuleConfig, Type::QuantizedPitches, Type::GlideTime,
                                                      Type::LooperDirections, Type::SyncingMode }));
        ASSERT_EQ (got.size(), 5u);
        EXPECT_EQ (got[1].quantizedPitches, (juce::Array<int> { 0, 4, 7 }));
    }

    // Host automation of the glide time: at once, the first change.
    processor->assignParameter (0, std::nullopt, AssignableParameterSlot::glideTimeTarget, "Glide time");
    auto* slot = processor->parameterState.getParameter (LumivaneIds::assignableParameterIds[0]);
    slot->setValueNotifyingHost (slot->convertTo0to1 (0.5f));
    {
        const auto got = takeExactly (1, "automation", Sent::atOnce);
        ASSERT_EQ (typesOf (got), std::vector<int> { Type::GlideTime });
        EXPECT_NEAR (got[0].glideTimeSeconds, manager.slideTimeSeconds.load(), 1.0e-9);
    }
}

// Edits made while no client was linked are in the full state a new client
// gets, and nothing follows it.
TEST_F (ClientUpdatesTest, EditsBeforeLinkingGoOutWithTheFullStateOnly)
{
    processor->selectMidiOutput (false);
    page->showMidiChain();
    page->rebuildAllStages();
    page->scalePage.showAt (page->scaleNameLabel.getBounds(), page->getPageMode());
    page->scalePage.pitchButtons[1].onClick();
    ASSERT_EQ (processor->getUndoDescription(), "scale change");

    // Left on the main page's menu, then a client chosen on the start page.
    processor->disconnectDestination();
    connectToClient();
    const auto got = takeExactly (6, "connecting", Sent::atOnce);
    EXPECT_EQ (typesOf (got), (std::vector<int> { Type::ModuleConfig, Type::QuantizedPitches, Type::GlideTime,
                                                  Type::LooperDirections, Type::SyncingMode, Type::TransportCommand }));
}
