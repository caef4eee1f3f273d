/*
 * Builds the harness shared by the processor tests. testEnvironment roots every file, socket and
 * link folder in one temporary folder, and startPeer puts a scripted client in the same socket and
 * link folders so the processor can discover it. ProcessorTest makes a new processor before each
 * test. linkToPeer must run before peer traffic is checked: it prepares the processor, then starts
 * the client, then links. TearDown drops the processor and the peer and then pumps messages, so
 * work they left on the message thread runs inside the test.
 */
#pragma once

// A processor whose files, client sockets and version service are all in a
// fresh temporary folder, with fast link timings.

#include "LumivaneAudioProcessor.h"

#include "FastLinkTimings.h"
#include "MessagePump.h"
#include "TempFolder.h"
#include "TestClientPeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Upper bound in milliseconds for waits on discovery or on the loopback server, set high so that a
// slow machine does not fail a test.
constexpr int generousWaitMs = 10000;

// A loopback port nothing listens on: the version check fails at once.
inline const char* refusedVersionService() { return "http://127.0.0.1:1"; }

// Each folder sits under the given temporary folder, so tests that use separate TempFolder
// instances share no settings, sockets or link files.
inline LumivaneAudioProcessor::Environment testEnvironment (const TempFolder& folder,
                                                            const juce::String& versionService = refusedVersionService())
{
    LumivaneAudioProcessor::Environment environment;
    environment.roamingFolder = folder / "roaming";
    environment.linkTimings = fastLinkTimings();
    // These two folders must match the ones startPeer gives the client, or discovery would not see
    // it.
    environment.linkFolders.linkFolder = folder / "link";
    environment.linkFolders.socketFolder = folder / "sockets";
    environment.versionServiceAddress = versionService;
    return environment;
}

// The settings file of such a processor.
inline juce::File settingsFileIn (const TempFolder& folder)
{
    // This path must match where the processor looks for user settings;
    // ConstructionReadsTheUserSettings writes here through writeSettings and then checks the
    // values were read.
    return (folder / "roaming").getChildFile ("BrisvaleSound").getChildFile ("Lumivane").getChildFile (".config.user");
}

inline void writeSettings (const TempFolder& folder, const juce::String& children)
{
    const auto file = settingsFileIn (folder);
    // createDirectory also creates missing parent folders and succeeds if the folder already
    // exists. A failing ASSERT here returns only from this helper, so the calling test is marked
    // failed but keeps running.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config Version=\"1.0\">"
                                       + children + "</config>\n"));
}

// A scripted client in the processor's folders.
inline std::unique_ptr<TestClientPeer> startPeer (const TempFolder& folder, const juce::String& product = "glasstide",
                                                  int clientId = 42)
{
    TestClientPeer::Options o;
    o.socketFolder = folder / "sockets";
    o.linkFolder = folder / "link";
    o.productToken = product;
    o.clientId = clientId;
    // The client announces itself at the same fast rate the processor's timings expect.
    o.presenceIntervalMs = fastLinkTimings().presenceIntervalMs;

    auto peer = std::make_unique<TestClientPeer> (o);
    // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE (peer->start());
    return peer;
}

// Discovers the client and links to it, as the start page does.
inline bool linkProcessorTo (LumivaneAudioProcessor& processor, int clientId)
{
    processor.clientLink.searchForClients (-1);

    std::optional<AvailableClient> found;
    // Messages are pumped while the list is polled, so work posted to the message thread can run.
    // If several entries match, the last one is kept.
    pumpMessagesUntil ([&]
    {
        for (auto& c : processor.clientLink.getAvailableClients())
            if (c.clientId == clientId)
                found = c;
        return found.has_value();
    }, generousWaitMs);

    // connectToClient is called only if the client was found, and success also needs isLinked to
    // be true afterwards.
    return found.has_value() && processor.clientLink.ipcManager.connectToClient (*found)
        && processor.clientLink.isLinked();
}

// The state text of a preset holding a chain of `kinds`.
inline juce::String chainPresetText (const std::vector<int>& kinds)
{
    juce::CriticalSection lock;
    // A separate manager with its own lock builds the chain, so the processor under test is not
    // changed.
    PitchSequencerManager other (lock);
    other.resetForMidiOutput();
    for (auto kind : kinds)
        other.addModule (kind, true);
    juce::XmlElement data ("Data");
    other.writeState (&data);
    return data.toString();
}

// The generate velocity of the chain's first module.
inline double firstModuleVelocity (LumivaneAudioProcessor& p)
{
    const juce::ScopedLock cl (p.manager.chainLock);
    // Dereferences module 0 under chainLock, so the chain must hold at least one module.
    return p.manager.getModule (0)->getGenerateSettings().velocity;
}

inline void setFirstModuleVelocity (LumivaneAudioProcessor& p, double velocity)
{
    const juce::ScopedLock cl (p.manager.chainLock);
    auto* module = p.manager.getModule (0);
    // The settings are copied, changed and written back whole, so every other generate setting
    // keeps its value.
    auto g = module->getGenerateSettings();
    g.velocity = velocity;
    module->setGenerateSettings (g, true);
}

// Messages of one type that reached the peer.
inline std::vector<QuillonMessage> messagesOfType (const TestClientPeer& peer, int type)
{
    std::vector<QuillonMessage> result;
    for (auto& m : peer.getMessages())
        if (m.type == type)
            result.push_back (m);
    return result;
}

class ProcessorTest : public ::testing::Test
{
protected:
    // Kept separate from SetUp so that a test can reset the processor, write settings into the
    // same folder, and build a new one that reads them.
    void makeProcessor()
    {
        processor = std::make_unique<LumivaneAudioProcessor> (testEnvironment (folder));
    }

    void SetUp() override { makeProcessor(); }

    void TearDown() override
    {
        processor.reset();
        peer.reset();
        // Module timers and deferred deletions run on the message thread.
        pumpMessagesUntil ([] { return false; }, 20);
    }

    // Prepares the processor and links it to a new scripted client.
    void linkToPeer (const juce::String& product = "glasstide", int clientId = 42)
    {
        // Preparing comes first because the first prepareToPlay is what installs the processor's
        // link, which the lifecycle test checks through the link mode.
        processor->prepareToPlay (48000.0, 512);
        peer = startPeer (folder, product, clientId);
        ASSERT_TRUE (linkProcessorTo (*processor, clientId));
    }

    void setParameter (const juce::String& id, float value)
    {
        auto* p = processor->parameterState.getParameter (id);
        ASSERT_NE (p, nullptr);
        // Converts the plain value to the normalised 0..1 form the host uses. For example, with
        // the 0..16 range of output channel 2, a value of 8 becomes 0.5.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Runs blocks of 512 samples with the host's play head (none by default).
    juce::MidiBuffer runBlocks (int numBlocks, const juce::MidiBuffer& input = {}, int blockSize = 512)
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi, all;
        for (int b = 0; b < numBlocks; ++b)
        {
            audio.clear();
            // The same input events are fed into every block, and each block's output replaces
            // them in the buffer.
            midi = input;
            processor->processBlock (audio, midi);
            // Shifts each block's events by b * blockSize so the result reads as one timeline. For
            // example, an event at sample 10 of block 2 lands at 1034.
            all.addEvents (midi, 0, blockSize, b * blockSize);
        }
        return all;
    }

    juce::MemoryBlock saveState()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    static std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& block)
    {
        // Reads the XML back out of JUCE's binary wrapper. The result is null if the block does
        // not hold state in that format.
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    void loadState (const juce::MemoryBlock& block)
    {
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }

    void loadDocument (const juce::XmlElement& document)
    {
        juce::MemoryBlock block;
        // Wraps the XML in the same binary format that getStateInformation produces, so
        // setStateInformation reads it like saved state.
        juce::AudioProcessor::copyXmlToBinary (document, block);
        loadState (block);
    }

    void undo()
    {
        // mainLock is held while the undo manager acts, so the undo is serialised with other code
        // that takes the same lock.
        const juce::ScopedLock ml (processor->mainLock);
        processor->undoManager.undo();
    }

    void redo()
    {
        const juce::ScopedLock ml (processor->mainLock);
        processor->undoManager.redo();
    }

    // Declared before peer and processor, so it is destroyed after both and its files outlive
    // them.
    TempFolder folder;
    std::unique_ptr<TestClientPeer> peer;
    std::unique_ptr<LumivaneAudioProcessor> processor;
};
