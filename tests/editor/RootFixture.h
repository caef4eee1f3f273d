#pragma once

// The editor's root and window on a processor whose files, client sockets
// and version service live in a fresh temporary folder. The root's timer is
// stopped: tests run its ticks themselves.

#include "EditorFixture.h"

#include "tests/processor/ProcessorFixture.h"

#include "editor/root/BackdropLayers.h"
#include "editor/root/LumivaneAudioProcessorEditor.h"
#include "editor/root/ResizableComponent.h"

#include <deque>

// Random numbers from a script; running out is a test failure, and what is
// left at the end shows numbers that were never drawn.
class ScriptedRandom : public BackdropRandom
{
public:
    ScriptedRandom (std::deque<int> intsToUse, std::deque<float> floatsToUse = {})
        : ints (std::move (intsToUse)), floats (std::move (floatsToUse)) {}

    int nextInt (int maxExclusive) override
    {
        if (ints.empty())
        {
            ADD_FAILURE() << "no scripted int left (nextInt (" << maxExclusive << "))";
            return 0;
        }
        const auto v = ints.front();
        ints.pop_front();
        EXPECT_LT (v, maxExclusive);
        return v;
    }

    float nextFloat() override
    {
        if (floats.empty())
        {
            ADD_FAILURE() << "no scripted float left";
            return 0.0f;
        }
        const auto v = floats.front();
        floats.pop_front();
        return v;
    }

    std::deque<int> ints;
    std::deque<float> floats;
};

class RootTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        processor = std::make_unique<LumivaneAudioProcessor> (testEnvironment (folder));
    }

    void TearDown() override
    {
        root.reset();
        processor.reset();
        peer.reset();
        // Module timers and deferred deletions run on the message thread.
        pumpMessagesUntil ([] { return false; }, 20);
        GuiTest::TearDown();
    }

    ResizableComponent& makeRoot (juce::int64 seed = 1)
    {
        root = std::make_unique<ResizableComponent> (*processor, processor->parameterState, processor->undoManager,
                                                     processor->clientLink, processor->manager,
                                                     std::make_unique<SeededBackdropRandom> (seed),
                                                     std::make_unique<SeededBackdropRandom> (seed + 1));
        root->stopTimer();
        return *root;
    }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            root->timerCallback();
    }

    void prepare() { processor->prepareToPlay (48000.0, 512); }

    // Prepares the processor and links it to a new scripted client.
    void linkToPeer (const juce::String& product = "glasstide", int clientId = 42)
    {
        prepare();
        peer = startPeer (folder, product, clientId);
        ASSERT_TRUE (linkProcessorTo (*processor, clientId));
    }

    TempFolder folder;
    std::unique_ptr<TestClientPeer> peer;
    std::unique_ptr<LumivaneAudioProcessor> processor;
    std::unique_ptr<ResizableComponent> root;
};
