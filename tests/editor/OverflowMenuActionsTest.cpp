// What the overflow menu's entries do: the syncing switchers, buttons and
// rollers with their undo steps and saved defaults, MIDI export by drag,
// undo and redo, and the manual links.

#include "EditorFixture.h"

#include "../processor/ProcessorFixture.h"

#include <unistd.h>

#include "editor/pages/DesktopOpener.h"
#include "editor/pages/OverflowMenu.h"
#include "editor/pages/PresetsComponent.h"

namespace
{
    // Page modes passed to configure as plain ints. The chain value is the mode in which the list
    // shows its export and channel entries.
    enum Mode { glasstide = 1, chain = 3 };

    // The editor is the drag container of the real menu.
    struct DragHost : public juce::Component, public juce::DragAndDropContainer
    {
    };
}

// Members are initialised in declaration order. folder must come before processor, which is built
// on it. processor must come before presets and menu, which take its parts. menu must come before
// list, which is bound to the menu's own settings list. The host is a drag container, so drags
// started from the list have somewhere to run.
class OverflowMenuActionsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        processor->selectMidiOutput (false);
        // Cleared after the output selection, so that the step counts asserted later cover only
        // what each test does.
        processor->undoManager.clearUndoHistory();
        host.setBounds (0, 0, 784, 508);
        // The menu fills the host at page size, so presses and layout are measured in the same
        // coordinates.
        menu.setBounds (0, 0, 784, 508);
        host.addAndMakeVisible (menu);
        // Exports go to a subfolder of the test's temp folder, which is created before any drag
        // writes there. The drag tests then find and count the .mid files in that subfolder.
        list.exportFolder = folder / "exports";
        platform::createPrivateFolder (list.exportFolder);
    }

    void TearDown() override
    {
        EditorTest::TearDown();
        // The condition never holds, so this runs the message loop for the full 20 ms and lets
        // queued asynchronous callbacks finish before the next test.
        pumpMessagesUntil ([] { return false; }, 20);
    }

    // The manager's 250 ms timer, run now.
    void recordDeferredStep() { processor->manager.timerCallback(); }

    // The settings file under the temp folder, parsed by tests to see what was saved or cleared.
    juce::File settingsFile() const { return settingsFileIn (folder); }

    TempFolder folder;
    std::unique_ptr<LumivaneAudioProcessor> processor = std::make_unique<LumivaneAudioProcessor> (testEnvironment (folder));
    PresetsComponent presets { processor.get() };
    DragHost host;
    OverflowMenu menu { *processor, processor->manager, processor->clientUpdates, processor->parameterState,
                        processor->undoManager, presets };
    OverflowMenu::SettingsListComponent& list = menu.settingsList;
};

//==============================================================================
TEST_F (OverflowMenuActionsTest, MidiMessagesTwicePausesOnceAndRecordsOneStep)
{
    menu.configure (chain, 0, {});
    auto& m = processor->manager;
    m.play (false);
    ASSERT_TRUE (m.isPlaying());

    // Switching to MIDI-message syncing pauses playback that was running.
    list.selectMidiMessagesMode();
    EXPECT_FALSE (m.isPlaying());
    // Playback restarts before the second press, so a press that changed anything would show as a
    // pause.
    m.play (false);   // the start note, say
    list.selectMidiMessagesMode();
    EXPECT_TRUE (m.isPlaying()) << "a second press changes nothing";
    // Both presses fall within one timer period, so flushing now records a single step for them.
    recordDeferredStep();

    EXPECT_TRUE (m.getNoteControl().active);
    EXPECT_EQ (processor->undoManager.getUndoDescriptions(), juce::StringArray ("syncing setting"));
    EXPECT_FALSE (list.transportSyncingButton.isVisible());
    EXPECT_TRUE (list.startNoteRoller.isVisible());
    // The list takes its new content height at once, with no paint needed.
    EXPECT_EQ (list.getHeight(), list.contentHeight);

    // Back to the transport: playback goes on; once more does nothing.
    list.selectTransportMode();
    // Selecting the mode that is already set must add no step, which leaves two steps: one per
    // real change.
    list.selectTransportMode();
    recordDeferredStep();
    EXPECT_TRUE (m.isPlaying());
    EXPECT_FALSE (m.getNoteControl().active);
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), 2);
    EXPECT_TRUE (list.transportSyncingButton.isVisible());
}

TEST_F (OverflowMenuActionsTest, HoldHidesTheStopRowAndStopBehaviourFlips)
{
    menu.configure (chain, 0, {});
    list.selectMidiMessagesMode();
    // The starting values are read rather than assumed, and every expectation below is written for
    // either starting value.
    const bool holdBefore = processor->manager.getNoteControl().hold;
    const int heightBefore = list.contentHeight;

    list.toggleHold();
    EXPECT_NE (processor->manager.getNoteControl().hold, holdBefore);
    // Hold removes the stop-note row. The content shrinks by 40 when hold turns on and grows by 40
    // when it turns off.
    EXPECT_EQ (list.contentHeight - heightBefore, holdBefore ? 40 : -40);
    EXPECT_EQ (list.stopNoteRoller.isVisible(), holdBefore);
    // The button names the new state. If hold was on, it is now off and reads "Off".
    EXPECT_EQ (list.holdButton.getButtonText(), holdBefore ? "Off" : "On");

    const bool pauseBefore = processor->manager.getNoteControl().pauseOnStop;
    list.toggleStopBehaviour();
    EXPECT_NE (processor->manager.getNoteControl().pauseOnStop, pauseBefore);
    // The button names the new behaviour. If pausing was on before, the text is now "Stop and
    // reset".
    EXPECT_EQ (list.stopBehaviourButton.getButtonText(), pauseBefore ? "Stop and reset" : "Pause");
}

TEST_F (OverflowMenuActionsTest, RollerMovesBecomeOneStepAndUndoShowsAtTheNextPaint)
{
    menu.configure (chain, 0, {});
    list.selectMidiMessagesMode();
    // Flushes the step left by the mode switch, then empties the history, so only the roller moves
    // are counted.
    recordDeferredStep();
    processor->undoManager.clearUndoHistory();

    // Three moves before the timer: one step. -1 is no note at all.
    list.startNoteRoller.setValue (60.0, juce::sendNotificationSync);
    // All three syncing moves land in the manager before the flush, and only their final values
    // count.
    list.ccRoller.setValue (64.0, juce::sendNotificationSync);
    // The start note was 60 a moment ago, but it ends at -1, so the flushed control has no start
    // note at all.
    list.startNoteRoller.setValue (-1.0, juce::sendNotificationSync);
    list.barsRoller.setValue (9.0, juce::sendNotificationSync);   // not a syncing setting
    recordDeferredStep();

    auto control = processor->manager.getNoteControl();
    EXPECT_FALSE (control.startNote.has_value());
    EXPECT_EQ (control.ccNumber, std::optional<int> (64));
    EXPECT_EQ (processor->undoManager.getUndoDescriptions(), juce::StringArray ("syncing setting"));
    EXPECT_EQ (OverflowMenuRules::midiNoteText (list.startNoteRoller.getValue()), "None");

    // Saved as -1 in the file.
    list.saveSyncingDefaults();
    // The button's own text confirms the save.
    EXPECT_EQ (list.saveDefaultsButton.getButtonText(), "Saved as default!");
    auto saved = juce::parseXML (settingsFile());
    ASSERT_NE (saved, nullptr);
    // Each syncing setting is a child element whose value sits in an attr attribute. The missing
    // start note is written as -1 and the active flag as 1.
    ASSERT_NE (saved->getChildByName ("midiControlStart"), nullptr);
    EXPECT_EQ (saved->getChildByName ("midiControlStart")->getStringAttribute ("attr"), "-1");
    EXPECT_EQ (saved->getChildByName ("midiControlCC")->getStringAttribute ("attr"), "64");
    EXPECT_EQ (saved->getChildByName ("midiControlActive")->getStringAttribute ("attr"), "1");

    // Undo through the list's button: the rollers follow at the next paint.
    render (menu);
    // The render above refreshed the undo button from the history, so it is enabled.
    ASSERT_TRUE (list.undoButton.isEnabled());
    // Undoing the one step removes the CC number entirely, since it was unset before the batch.
    list.undoClicked();
    EXPECT_FALSE (processor->manager.getNoteControl().ccNumber.has_value());
    // The undo changes only the manager. This render is what brings the rollers back to -1.
    render (menu);
    EXPECT_EQ (list.ccRoller.getValue(), -1.0);
    EXPECT_EQ (list.redoButton.getButtonText(), "Redo syncing setting");
    // Any undo resets the save button from "Saved as default!" back to its label.
    EXPECT_EQ (list.saveDefaultsButton.getButtonText(), "Save syncing options as default");

    list.redoClicked();
    render (menu);
    EXPECT_EQ (list.ccRoller.getValue(), 64.0);
}

TEST_F (OverflowMenuActionsTest, TransportSyncingCyclesAndIsOneStepEach)
{
    menu.configure (chain, 0, {});
    // Resets syncing to 0, shown as "None", without an undo step. The history is then cleared so
    // that each cycle below counts.
    processor->manager.setPlaybackSyncing (0, false);
    processor->undoManager.clearUndoHistory();
    // Brings the button in line with the reset value before cycling, since no paint runs here.
    list.updateTransportSyncingButton();

    // "None" plain, the others inverted.
    const AppPalette palette {};
    struct Step { const char* text; juce::Colour colour; };
    // The cycle from 0 goes Pause, then Stop and reset, then back to None. Three presses return
    // the value to 0, and each press is its own undo step.
    for (const auto& step : { Step { "Pause", palette.colour5 }, Step { "Stop and reset", palette.colour5 },
                              Step { "None", palette.colour1 } })
    {
        list.cycleTransportSyncing();
        EXPECT_EQ (list.transportSyncingButton.getButtonText(), step.text);
        EXPECT_EQ (list.transportSyncingButton.findColour (juce::TextButton::buttonColourId), step.colour);
    }
    EXPECT_EQ (processor->manager.playbackSyncing.load(), 0);
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), 3);
}

TEST_F (OverflowMenuActionsTest, ClearDefaultsKeepsOtherKeysAndFailuresAreReported)
{
    // windowSize is not a syncing setting, so clearing must leave it while removing the other two
    // keys.
    writeSettings (folder, "<windowSize attr=\"1.5\"/><transportSyncing attr=\"2\"/><midiControlCC attr=\"7\"/>");
    menu.configure (chain, 0, {});

    list.clearSyncingDefaults();
    EXPECT_EQ (list.clearDefaultsButton.getButtonText(), "Cleared!");
    auto cleared = juce::parseXML (settingsFile());
    ASSERT_NE (cleared, nullptr);
    EXPECT_NE (cleared->getChildByName ("windowSize"), nullptr);
    EXPECT_EQ (cleared->getChildByName ("transportSyncing"), nullptr);
    EXPECT_EQ (cleared->getChildByName ("midiControlCC"), nullptr);

    // A folder that cannot be written: the buttons say so.
    const auto productFolder = settingsFile().getParentDirectory();
    // Making the settings file's folder read-only makes both the save and the clear fail.
    ASSERT_TRUE (productFolder.setReadOnly (true));
    list.saveSyncingDefaults();
    list.clearSyncingDefaults();
    // Restored at once, so the temp folder can still be removed after the test.
    productFolder.setReadOnly (false);
    // The root user can write despite the read-only bit, so the failure texts are checked only for
    // other users.
    if (::geteuid() != 0)
    {
        EXPECT_EQ (list.saveDefaultsButton.getButtonText(), "Could not save defaults");
        EXPECT_EQ (list.clearDefaultsButton.getButtonText(), "Could not clear defaults");
    }

    // A refresh returns the buttons from their result texts to their plain labels.
    list.updateSyncingOptions();
    EXPECT_EQ (list.clearDefaultsButton.getButtonText(), "Clear defaults");
}

//==============================================================================
TEST_F (OverflowMenuActionsTest, EachDragOffersAFileOfItsOwnAndKeepsTheEarlierOnes)
{
    processor->prepareToPlay (48000.0, 512);
    menu.configure (chain, 0, {});
    juce::StringArray offered;
    // Stands in for the real external drag, recording each offered path and reporting success.
    list.startExternalDrag = [&] (const juce::StringArray& files) { offered.addArray (files); return true; };

    // Set without a notification, so only the button press below causes an export.
    list.barsRoller.setValue (2.0, juce::dontSendNotification);
    // The button going down is what writes the file and offers it to the drag.
    list.dragButton.setState (juce::Button::buttonDown);
    ASSERT_EQ (offered.size(), 1);
    const juce::File first (offered[0]);
    ASSERT_TRUE (first.existsAsFile());
    EXPECT_EQ (first.getParentDirectory(), list.exportFolder);

    juce::MidiFile midi;
    {
        juce::FileInputStream in (first);
        ASSERT_TRUE (midi.readFrom (in));
    }
    // A positive time format is ticks per quarter note, here 960.
    EXPECT_EQ (midi.getTimeFormat(), 960);
    int noteOns = 0;
    juce::String name;
    // Counts note-ons and picks up the track name across every track.
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack (t))
        {
            noteOns += e->message.isNoteOn() ? 1 : 0;
            if (e->message.isTrackNameEvent())
                name = e->message.getTextFromTextMetaEvent();
        }
    EXPECT_EQ (name, "Lumivane - 2 bars");
    EXPECT_GT (noteOns, 0);

    // A release then a new press makes a second file with a different name, and the first file is
    // kept.
    list.dragButton.setState (juce::Button::buttonNormal);
    list.dragButton.setState (juce::Button::buttonDown);
    ASSERT_EQ (offered.size(), 2);
    EXPECT_NE (offered[1], offered[0]);
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (juce::File (offered[1]).existsAsFile());
}

TEST_F (OverflowMenuActionsTest, NoDragWhilePlayingOrWithoutAContainerAndNoFileGoesWithTheList)
{
    processor->prepareToPlay (48000.0, 512);
    menu.configure (chain, 0, {});
    int drags = 0;
    list.startExternalDrag = [&] (const juce::StringArray&) { ++drags; return true; };

    // With the state set to playing, the next render disables the button and changes its text.
    processor->playState = LumivaneAudioProcessor::playing;
    render (menu);
    EXPECT_EQ (list.dragButton.getButtonText(), "Pause to drag MIDI");
    EXPECT_FALSE (list.dragButton.isEnabled());
    list.startMidiDrag();   // a press in the same refresh period
    // Neither the direct call nor the press starts a drag while playing.
    list.dragButton.setState (juce::Button::buttonDown);
    EXPECT_EQ (drags, 0);

    processor->playState = LumivaneAudioProcessor::paused;
    render (menu);
    EXPECT_EQ (list.dragButton.getButtonText(), "Drag MIDI out");
    EXPECT_TRUE (list.dragButton.isEnabled());

    // Outside a drag container: the file is made, nothing is dragged.
    host.removeChildComponent (&menu);
    // With the menu taken out of the host there is no drag container, so drags stays 0 while one
    // .mid file is still written.
    list.dragButton.setState (juce::Button::buttonDown);
    EXPECT_EQ (drags, 0);
    const auto made = list.exportFolder.findChildFiles (juce::File::findFiles, false, "*.mid");
    ASSERT_EQ (made.size(), 1);

    // Closing the editor leaves the exports where they were dropped from.
    {
        // A second menu sharing the export folder makes a second file. It is destroyed at the
        // closing brace, and that must leave both files in place.
        PresetsComponent otherPresets { processor.get() };
        auto other = std::make_unique<OverflowMenu> (*processor, processor->manager, processor->clientUpdates,
                                                     processor->parameterState, processor->undoManager, otherPresets);
        other->settingsList.exportFolder = list.exportFolder;
        other->settingsList.startExternalDrag = [&] (const juce::StringArray&) { ++drags; return true; };
        host.addAndMakeVisible (*other);
        other->configure (chain, 0, {});
        other->settingsList.dragButton.setState (juce::Button::buttonDown);
    }
    EXPECT_TRUE (made.getFirst().existsAsFile());
    EXPECT_EQ (list.exportFolder.findChildFiles (juce::File::findFiles, false, "*.mid").size(), 2);
}

TEST_F (OverflowMenuActionsTest, UndoAndRedoClicksNameTheirSteps)
{
    menu.configure (chain, 0, {});
    // Recorded as a "scale change" step.
    processor->manager.setScale ({ 0, 3, 7 }, 8);
    // Refreshed by hand here, not through a render.
    list.updateUndoRedoButtons();
    EXPECT_EQ (list.undoButton.getButtonText(), "Undo scale change");

    list.undoClicked();
    // With nothing left to undo, the button falls back to the plain label and is disabled.
    EXPECT_EQ (list.undoButton.getButtonText(), "Undo");
    EXPECT_FALSE (list.undoButton.isEnabled());
    EXPECT_EQ (list.redoButton.getButtonText(), "Redo scale change");
    list.redoClicked();
    EXPECT_EQ (list.undoButton.getButtonText(), "Undo scale change");
    // After the redo nothing remains to redo, so that button is disabled again.
    EXPECT_FALSE (list.redoButton.isEnabled());
}

TEST_F (OverflowMenuActionsTest, ChannelRollerFollowsTheParameterAndLinksOpenTheirAddresses)
{
    // The channel roller shows only in chain mode.
    menu.configure (glasstide, 0, {});
    EXPECT_FALSE (list.channelRoller.isVisible());
    menu.configure (chain, 0, {});
    EXPECT_TRUE (list.channelRoller.isVisible());

    auto* channel = processor->parameterState.getParameter (LumivaneAudioProcessor::getMidiOutputChannelId (0));
    ASSERT_NE (channel, nullptr);
    // Sets the output channel parameter to 5 through its normalised value. The roller follows
    // asynchronously, so the message loop is pumped until it shows 5.
    channel->setValueNotifyingHost (channel->convertTo0to1 (5.0f));
    pumpMessagesUntil ([&] { return list.channelRoller.getValue() == 5.0; }, generousWaitMs);
    EXPECT_EQ (list.channelRoller.getValue(), 5.0);

    juce::StringArray opened;
    // Records the addresses instead of opening them, and reports that nothing was opened.
    list.openAddress = [&] (const juce::String& address) { opened.add (address); return false; };
    list.manualLink.onClick();
    list.videoManualLink.onClick();
    ASSERT_EQ (opened.size(), 2);
    EXPECT_TRUE (opened[0].startsWith ("https://") && opened[0].endsWith ("/lumivane_manual.pdf"));
    EXPECT_TRUE (opened[1].endsWith ("/lumivane_video_manual.html"));
    EXPECT_TRUE (list.manualLink.getTooltip().isEmpty());

    // Without an opener nothing is started, and nothing else is ever opened.
    EXPECT_FALSE (DesktopOpener::openUrl (opened[0], {}));
    // Only the manual addresses are opened. Another scheme, or an argument that looks like an
    // option, is refused.
    EXPECT_FALSE (DesktopOpener::openUrl ("file:///etc/passwd"));
    EXPECT_FALSE (DesktopOpener::openUrl ("--help"));
}

TEST_F (OverflowMenuActionsTest, TransportSyncingGoesToALinkedClientOnlyInItsModes)
{
    processor->prepareToPlay (48000.0, 512);
    auto peer = startPeer (folder);
    ASSERT_TRUE (linkProcessorTo (*processor, 42));
    processor->connectToClientDestination (2);
    // The syncing mode sent on connecting is taken as the baseline count.
    ASSERT_TRUE (peer->waitUntil ([&] { return ! messagesOfType (*peer, QuillonMessage::SyncingMode).empty(); }, generousWaitMs));
    const auto before = messagesOfType (*peer, QuillonMessage::SyncingMode).size();

    menu.configure (chain, 0, {});
    list.cycleTransportSyncing();   // the chain follows the host itself
    menu.configure (glasstide, 0, {});
    // In a client mode the cycle is sent to the linked client.
    list.cycleTransportSyncing();
    const int sent = processor->manager.playbackSyncing.load();

    ASSERT_TRUE (peer->waitUntil ([&] { return messagesOfType (*peer, QuillonMessage::SyncingMode).size() > before; },
                                  generousWaitMs));
    // A further 200 ms, so that any second message would also arrive before the count.
    juce::Thread::sleep (200);
    const auto after = messagesOfType (*peer, QuillonMessage::SyncingMode);
    // Exactly one new message, so the chain-mode cycle sent nothing.
    ASSERT_EQ (after.size(), before + 1);
    EXPECT_EQ (after.back().playbackSyncing, sent);
}
