// libFuzzer entry for a linked client's replies. The first byte picks the
// kind of the chain's first module; the rest is a state response as a client
// writes it. It goes through a real link (a scripted client on a socket)
// into the processor and the editor's root, which takes it on its tick and
// paints it headless; then a block is played and the state saved. Whatever
// the reply, the first module holds only what its kind can hold and the
// looper count stays within 1..7. Built only by a clang configuration
// (make fuzz).

#include "FastLinkTimings.h"
#include "HostileClientReplies.h"
#include "MessagePump.h"
#include "TempFolder.h"

#include "editor/look/SharedAppLook.h"
#include "editor/root/BackdropLayers.h"
#include "editor/root/ResizableComponent.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "client reply fuzzer: %s\n", what);
        std::abort();
    }

    class LinkedEditor
    {
    public:
        LinkedEditor()
        {
            unsetenv ("DISPLAY");   // painted headless, as the editor tests do

            LumivaneAudioProcessor::Environment environment;
            environment.roamingFolder = folder / "roaming";
            // Fast to link, but slow to give up on a client: a loaded machine
            // may stall a sanitized run for a second, and liveness is not what
            // is fuzzed here.
            environment.linkTimings = fastLinkTimings();
            environment.linkTimings.livenessTimeoutMs = 60000;
            environment.linkFolders.linkFolder = folder / "link";
            environment.linkFolders.socketFolder = folder / "sockets";
            environment.versionServiceAddress = "http://127.0.0.1:1";   // refused at once
            processor = std::make_unique<LumivaneAudioProcessor> (environment);
            processor->prepareToPlay (48000.0, blockSize);

            TestClientPeer::Options o;
            o.socketFolder = folder / "sockets";
            o.linkFolder = folder / "link";
            o.presenceIntervalMs = fastLinkTimings().presenceIntervalMs;
            peer = std::make_unique<TestClientPeer> (o);
            if (! peer->start())
                fail ("the client could not start");

            link();
            processor->connectToClientDestination (2);

            root = std::make_unique<ResizableComponent> (*processor, processor->parameterState, processor->undoManager,
                                                         processor->clientLink, processor->manager,
                                                         std::make_unique<SeededBackdropRandom> (1),
                                                         std::make_unique<SeededBackdropRandom> (2));
            root->stopTimer();
            processor->pageRefreshRequested = true;
            root->timerCallback();
            audio.setSize (2, blockSize);
        }

        ~LinkedEditor()
        {
            root.reset();
            processor.reset();
            peer.reset();
        }

        void run (int kind, const juce::MemoryBlock& payload)
        {
            // A reply may break nothing that the link needs; should the link
            // drop anyway, it is made again.
            if (! processor->clientLink.isLinked())
                link();

            auto& m = processor->manager;
            if (m.getModuleKind (0) != kind)
            {
                m.requestModuleTypeChange (0, kind, false);
                m.applyQueuedEdits();
                root->timerCallback();
            }

            // The client answers the root's own requests with the same reply.
            if (const auto message = QuillonMessage::read (payload))
                peer->setStateResponse (message->stateResponse);

            if (! hostile_client::deliver (*peer, processor->clientLink, payload, 10000))
                fail ("the reply was not delivered");

            root->timerCallback();
            root->createComponentSnapshot (root->getLocalBounds(), true, 0.5f);

            audio.clear();
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), blockSize - 1);
            processor->processBlock (audio, midi);

            juce::MemoryBlock state;
            processor->getStateInformation (state);

            const auto count = m.getModuleContext().activeLooperOrOutputCount;
            if (count < 1 || count > PitchSequencerManager::numLoopers)
                fail ("a looper count out of range");

            const juce::ScopedLock cl (m.chainLock);
            if (auto* module = m.getModule (0))
            {
                const auto problem = hostile_client::boundsProblem (kind, *module);
                if (! problem.empty())
                    fail (problem.c_str());
            }
        }

    private:
        static constexpr int blockSize = 256;

        void link()
        {
            // The client's registry line goes stale after a few minutes.
            peer->refreshRegistryLine();
            processor->clientLink.searchForClients (-1);
            std::optional<AvailableClient> found;
            pumpMessagesUntil ([&]
            {
                for (auto& c : processor->clientLink.getAvailableClients())
                    found = c;
                return found.has_value();
            }, 10000);

            if (! found || ! processor->clientLink.ipcManager.connectToClient (*found) || ! processor->clientLink.isLinked())
                fail ("no link to the client");
        }

        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        SharedAppLook look;
        TempFolder folder;
        std::unique_ptr<LumivaneAudioProcessor> processor;
        std::unique_ptr<TestClientPeer> peer;
        std::unique_ptr<ResizableComponent> root;
        juce::AudioBuffer<float> audio;
        juce::MidiBuffer midi;
    };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static LinkedEditor editor;

    if (size < 1)
        return 0;

    const int kind = PitchSequencerManager::firstKind + data[0] % PitchSequencerManager::lastKind;

    // Always a state response: the only reply whose numbers this product uses.
    juce::MemoryOutputStream payload;
    payload.writeInt (QuillonMessage::StateResponse);
    payload.write (data + 1, size - 1);
    editor.run (kind, payload.getMemoryBlock());
    return 0;
}
