/*
 * Checks the processor from construction to destruction. It covers the host-visible parameter list
 * (order, ids, ranges, defaults and both kinds of name), the id helpers and the bus layouts it
 * accepts. It also covers a new instance's starting state and the user settings read at
 * construction. Other tests use a loopback HTTP server as the version service: the first prepare
 * installs the link and makes exactly one version request, state responses are kept only once
 * prepared, and destruction does not wait on an unanswered request.
 */
#include "ProcessorFixture.h"

#include "LoopbackHttpServer.h"
#include "PoolWait.h"

using Response = LoopbackHttpServer::Response;

namespace
{
    // One expected parameter. name and hostName differ only for the assignable parameters.
    struct ParameterRow
    {
        juce::String id;
        juce::String name;       // the framework-level name
        juce::String hostName;   // what getName gives a host
        float minimum, maximum, defaultValue;
    };

    // The expected host order is PLAY, 32 assignable parameters, four output channels and the
    // transport toggle, which makes 38 entries.
    std::vector<ParameterRow> expectedParameters()
    {
        std::vector<ParameterRow> rows;
        rows.push_back ({ "externalPlay", "PLAY", "PLAY", 0.0f, 1.0f, 0.0f });
        for (int i = 1; i <= 32; ++i)
        {
            // For example, i = 3 gives id assignableParameterId3, name "Assignable Parameter 3"
            // and host name "Assignable (3)".
            rows.push_back ({ "assignableParameterId" + juce::String (i), "Assignable Parameter " + juce::String (i),
                              "Assignable (" + juce::String (i) + ")", 0.0f, 1.0f, 0.5f });
        }
        // Only output channel 1 starts at 1 and defaults to 1. The other three start at 0 and
        // default to 0.
        rows.push_back ({ "midiOutputChannel1", "MIDI Channel - Output 1", "MIDI Channel - Output 1", 1.0f, 16.0f, 1.0f });
        rows.push_back ({ "midiOutputChannel2", "MIDI Channel - Output 2", "MIDI Channel - Output 2", 0.0f, 16.0f, 0.0f });
        rows.push_back ({ "midiOutputChannel3", "MIDI Channel - Output 3", "MIDI Channel - Output 3", 0.0f, 16.0f, 0.0f });
        rows.push_back ({ "midiOutputChannel4", "MIDI Channel - Output 4", "MIDI Channel - Output 4", 0.0f, 16.0f, 0.0f });
        rows.push_back ({ "max4LiveToggleTransport", "M4L TOGGLE TRANSPORT", "M4L TOGGLE TRANSPORT", 0.0f, 1.0f, 0.0f });
        return rows;
    }
}

TEST_F (ProcessorTest, HostSeesTheParametersInOrderWithIdsRangesAndDefaults)
{
    const auto rows = expectedParameters();
    const auto& parameters = processor->getParameters();
    // ASSERT so that the indexed loop below cannot read past either list.
    ASSERT_EQ (parameters.size(), (int) rows.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (rows[i].id.toStdString());
        // The cast yields null for a parameter that is not ranged, and the ASSERT then ends this
        // test.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), rows[i].id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->name, rows[i].name);
        // 100 is far above any expected name length, so the host name comes back uncut.
        EXPECT_EQ (p->getName (100), rows[i].hostName);
        EXPECT_EQ (p->getNormalisableRange().start, rows[i].minimum);
        EXPECT_EQ (p->getNormalisableRange().end, rows[i].maximum);
        // The normalised default is converted back to the plain range before comparing. For
        // example, an assignable parameter's range is 0..1 with a default of 0.5.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), rows[i].defaultValue);
        // Nothing has been set yet, so the value held in parameterState must still equal the
        // default.
        EXPECT_FLOAT_EQ (*processor->parameterState.getRawParameterValue (rows[i].id), rows[i].defaultValue);
    }

    // Assignable parameters move in steps of 0.01; host names are cut to length.
    auto* assignable = processor->getAssignableParameter (9);
    ASSERT_NE (assignable, nullptr);
    EXPECT_FLOAT_EQ (assignable->getNormalisableRange().interval, 0.01f);
    // A limit of 8 keeps the first eight characters of the host name "Assignable (...)", which is
    // "Assignab".
    EXPECT_EQ (assignable->getName (8), "Assignab");
    // Index 32 gives null while 32 slots exist, so valid indices run from 0 to 31.
    EXPECT_EQ (processor->getAssignableParameter (32), nullptr);

    // Output 1 cannot be switched off; the others can.
    processor->getChannelParameter (0)->setValueNotifyingHost (0.0f);
    // Normalised 0 maps to the range start: that is 1 for channel 1, so it stays on, and 0 for
    // channel 2, so it switches off.
    processor->getChannelParameter (1)->setValueNotifyingHost (0.0f);
    EXPECT_EQ (processor->getChannelParameter (0)->get(), 1);
    EXPECT_EQ (processor->getChannelParameter (1)->get(), 0);
}

TEST (ProcessorIds, IdsAreDistinctWholeStrings)
{
    juce::StringArray all;
    // Indices beyond both ends are tried. The total of 38 (32 assignable ids, 4 channel ids and 2
    // named ids) holds only if out-of-range indices give empty strings.
    for (int i = -1; i <= 32; ++i)
        if (auto id = LumivaneAudioProcessor::getAssignableParameterId (i); id.isNotEmpty())
            all.add (id);
    for (int i = -1; i <= 4; ++i)
        if (auto id = LumivaneAudioProcessor::getMidiOutputChannelId (i); id.isNotEmpty())
            all.add (id);
    all.add (LumivaneIds::externalPlay);
    all.add (LumivaneIds::max4LiveToggleTransport);

    ASSERT_EQ (all.size(), 38);
    EXPECT_EQ (all[0], "assignableParameterId1");
    EXPECT_EQ (all[31], "assignableParameterId32");
    EXPECT_EQ (all[32], "midiOutputChannel1");

    auto unique = all;
    // false makes the comparison case-sensitive, so ids that differ only in case would count as
    // distinct.
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), all.size());
}

TEST_F (ProcessorTest, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    // One input bus and one output bus, both stereo by default.
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor->getBus (false, 0)->getCurrentLayout(), Set::stereo());

    // The cases show that only matched mono-to-mono or stereo-to-stereo layouts are accepted.
    // Disabled buses, surround and mismatched widths are all refused.
    const struct
    {
        Set in, out;
        bool supported;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::disabled(), Set::stereo(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (ProcessorTest, NewInstanceStartsStoppedWithoutDestination)
{
    EXPECT_EQ (processor->getName(), "Lumivane");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_TRUE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_FALSE (processor->hasEditor());

    EXPECT_EQ (processor->playState.load(), 2);
    EXPECT_EQ (processor->destination.load(), 0);
    EXPECT_EQ (processor->previousDestination.load(), 0);
    EXPECT_EQ (processor->selectedStage.load(), -1);
    EXPECT_FALSE (processor->prepared.load());
    EXPECT_FALSE (processor->updateService.isUpdateAvailable());
    EXPECT_TRUE (processor->presetStore.currentPresetName.has_value());
    // The preset name is present but empty, which differs from having no preset name at all.
    EXPECT_TRUE (processor->presetStore.currentPresetName->isEmpty());
    EXPECT_EQ (processor->clientLink.getLinkMode(), 0);
    // The manager records its edits in the processor's undo manager, so the fixture's undo and
    // redo cover manager changes too.
    EXPECT_EQ (processor->manager.getUndoManager(), &processor->undoManager);

    // 32 unbound assignment children, one per slot.
    ASSERT_EQ (processor->assignmentTree.getType().toString(), "ParameterAssignments");
    // One child per assignable parameter slot, matching the 32 assignable parameters.
    ASSERT_EQ (processor->assignmentTree.getNumChildren(), 32);
    for (auto child : processor->assignmentTree)
    {
        EXPECT_EQ (child.getType().toString(), "ParameterAssignment");
        EXPECT_FALSE ((bool) child["Active"]);
        EXPECT_EQ ((int) child["SequencerIndex"], -1);
        EXPECT_EQ ((int) child["DestinationId"], -1);
    }
    // Building the assignment tree leaves nothing to undo.
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (ProcessorTest, ConstructionReadsTheUserSettings)
{
    EXPECT_EQ (processor->windowScale, 1.0);

    // The processor is destroyed before the settings are written, so the new one reads them during
    // its construction.
    processor.reset();
    writeSettings (folder, "<windowSize attr=\"1.5\"/><transportSyncing attr=\"0\"/>"
                           "<midiControlActive attr=\"1\"/><midiControlStart attr=\"60\"/>");
    makeProcessor();

    EXPECT_EQ (processor->windowScale, 1.5);
    EXPECT_EQ (processor->manager.playbackSyncing.load(), 0);
    // noteControl is read under processingLock.
    const juce::ScopedLock pl (processor->manager.processingLock);
    EXPECT_TRUE (processor->manager.noteControl.active);
    EXPECT_EQ (processor->manager.noteControl.startNote, std::optional<int> (60));
}

TEST (ProcessorLifecycle, FirstPrepareInstallsTheLinkAndChecksForUpdatesOnce)
{
    TempFolder folder;
    // The server answers every request with the same version document. The test checks only that
    // an update is reported, not what the document holds.
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&)
                               { return Response::text (200, "{\"version\":\"99.0.0\",\"macos_url\":\"https://a.example/x.pkg\","
                                                             "\"windows_url\":\"https://a.example/x.exe\"}"); });
    {
        // Scoped so the processor is destroyed before the final message pump and before the
        // server, which was declared first.
        LumivaneAudioProcessor processor (testEnvironment (folder, server.getAddress()));

        processor.prepareToPlay (44100.0, 256);
        EXPECT_TRUE (processor.prepared.load());
        // Link mode moves from 0, as a new instance has it, to 1 after the first prepare.
        EXPECT_EQ (processor.clientLink.getLinkMode(), 1);
        EXPECT_EQ (processor.clientLink.ipcManager.getOwnSenderCode(), 3);
        EXPECT_EQ (processor.getSampleRate(), 44100.0);
        EXPECT_EQ (processor.getBlockSize(), 256);
        EXPECT_EQ (processor.manager.getModuleContext().sampleRate, 44100.0);
        EXPECT_EQ (processor.manager.getModuleContext().blockSize, 256);

        // The version check runs in the background: wait for the request to arrive, then for the
        // pool to go idle, before the update flag is read.
        ASSERT_TRUE (server.waitForRequests (1, generousWaitMs));
        ASSERT_TRUE (waitUntilIdle (processor.getBackgroundPool()));
        EXPECT_TRUE (processor.updateService.isUpdateAvailable());
        EXPECT_TRUE (server.getRequests()[0].target.startsWith ("/api/version?product=2&platform=windows"));

        // Later calls only change rate and size.
        processor.prepareToPlay (96000.0, 1024);
        EXPECT_EQ (processor.getSampleRate(), 96000.0);
        EXPECT_EQ (processor.getBlockSize(), 1024);
        EXPECT_EQ (processor.manager.getModuleContext().sampleRate, 96000.0);
        EXPECT_EQ (processor.manager.getModuleContext().blockSize, 1024);
        ASSERT_TRUE (waitUntilIdle (processor.getBackgroundPool()));
        // The second prepare made no further request, so the version check happens only once.
        EXPECT_EQ (server.getNumRequests(), 1);
    }
    // Runs any work the destroyed processor left on the message thread while the test is still
    // running.
    pumpMessagesUntil ([] { return false; }, 20);
}

TEST_F (ProcessorTest, StateResponsesAreKeptOnlyOncePrepared)
{
    QuillonMessage message (QuillonMessage::StateResponse);
    message.stateResponse.finalValue = 5;
    message.stateResponse.entries[2].entryValue = 3;

    processor->clientLink.handleMessage (message);
    // Before prepareToPlay the message is dropped and nothing is stored.
    EXPECT_EQ (processor->latestStateResponse, nullptr);

    processor->prepareToPlay (48000.0, 512);
    processor->clientLink.handleMessage (message);
    message.stateResponse.finalValue = 6;
    // Two messages are handled after prepare, and the second one has finalValue 6.
    processor->clientLink.handleMessage (message);

    // The stored pointer is read under stateResponseLock.
    const juce::ScopedLock sl (processor->stateResponseLock);
    ASSERT_NE (processor->latestStateResponse, nullptr);
    // The stored response equals the second message, so only the latest response is kept.
    EXPECT_EQ (*processor->latestStateResponse, message.stateResponse);
}

TEST (ProcessorLifecycle, DestructionDoesNotWaitForAnUnansweredVersionCheck)
{
    TempFolder folder;
    // hang makes the server accept the request and never answer it.
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { Response r; r.hang = true; return r; });

    auto processor = std::make_unique<LumivaneAudioProcessor> (testEnvironment (folder, server.getAddress()));
    processor->prepareToPlay (48000.0, 512);
    // Waits until the request is in flight, so the destructor has a pending check to cancel.
    ASSERT_TRUE (server.waitForRequests (1, generousWaitMs));

    // The request's own time-out is ten seconds; the destructor cancels it.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    // 5000 ms is half the request's own ten-second time-out, so passing shows the request was
    // cancelled rather than left to time out.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    pumpMessagesUntil ([] { return false; }, 20);
}
