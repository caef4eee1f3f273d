#pragma once

// A processor whose files, client sockets and version service are all in a
// fresh temporary folder, with fast link timings.

#include "LumivaneAudioProcessor.h"

#include "MessagePump.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

constexpr int generousWaitMs = 10000;

inline IpcManager::Timings fastLinkTimings()
{
    IpcManager::Timings t;
    t.ackTimeoutMs = 2000;
    t.presenceIntervalMs = 100;
    t.livenessTimeoutMs = 1000;
    t.helloFollowUpMs = 500;
    t.discoveryIntervalMs = 100;
    return t;
}

// A loopback port nothing listens on: the version check fails at once.
inline const char* refusedVersionService() { return "http://127.0.0.1:1"; }

inline LumivaneAudioProcessor::Environment testEnvironment (const TempFolder& folder,
                                                            const juce::String& versionService = refusedVersionService())
{
    LumivaneAudioProcessor::Environment environment;
    environment.roamingFolder = folder / "roaming";
    environment.linkTimings = fastLinkTimings();
    environment.linkFolders.linkFolder = folder / "link";
    environment.linkFolders.socketFolder = folder / "sockets";
    environment.versionServiceAddress = versionService;
    return environment;
}

// The settings file of such a processor.
inline juce::File settingsFileIn (const TempFolder& folder)
{
    return (folder / "roaming").getChildFile ("BrisvaleSound").getChildFile ("Lumivane").getChildFile (".config.user");
}

inline void writeSettings (const TempFolder& folder, const juce::String& children)
{
    const auto file = settingsFileIn (folder);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config Version=\"1.0\">"
                                       + children + "</config>\n"));
}

class ProcessorTest : public ::testing::Test
{
protected:
    void makeProcessor()
    {
        processor = std::make_unique<LumivaneAudioProcessor> (testEnvironment (folder));
    }

    void SetUp() override { makeProcessor(); }

    void TearDown() override
    {
        processor.reset();
        // Module timers and deferred deletions run on the message thread.
        pumpMessagesUntil ([] { return false; }, 20);
    }

    TempFolder folder;
    std::unique_ptr<LumivaneAudioProcessor> processor;
};
