// The overflow menu: opening by page mode, closing, the Disconnect order,
// the entries that open pages, the list's layout and scrolling, and what
// the list reads from the model when it refreshes.

#include "EditorFixture.h"
#include "MouseEventFor.h"

#include "../processor/ProcessorFixture.h"

#include "editor/pages/OverflowMenu.h"
#include "editor/pages/PresetsComponent.h"

namespace
{
    // Page modes passed to configure. noMode is tested as a menu with no page destination.
    enum Mode { noMode = 0, glasstide = 1, fernhollow = 2, chain = 3 };
}

// Unlike the actions fixture, no drag host is used. These tests only configure, press and lay out
// the menu, and they check that the list follows the model.
class OverflowMenuTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        processor->selectMidiOutput (false);
        presets.setBounds (0, 0, 784, 508);
        // The menu has page size, so the press positions and the viewport height below are in page
        // coordinates.
        menu.setBounds (0, 0, 784, 508);
    }

    void TearDown() override
    {
        EditorTest::TearDown();
        pumpMessagesUntil ([] { return false; }, 20);
    }

    // Sets the note control through the deferred setter and refreshes the list by hand. Layout and
    // scroll effects then show without a paint or timer.
    void setNoteControl (bool active, bool hold)
    {
        NoteControlSettings control;
        control.active = active;
        control.hold = hold;
        processor->manager.setNoteControlDeferred (control);
        menu.settingsList.updateSyncingOptions();
    }

    TempFolder folder;
    std::unique_ptr<LumivaneAudioProcessor> processor = std::make_unique<LumivaneAudioProcessor> (testEnvironment (folder));
    PresetsComponent presets { processor.get() };
    OverflowMenu menu { *processor, processor->manager, processor->clientUpdates, processor->parameterState,
                        processor->undoManager, presets };
};

//==============================================================================
TEST_F (OverflowMenuTest, DisconnectNamesThePagesDestinationAndOnlyTheChainShowsItsEntries)
{
    struct Case { int mode; const char* text; };
    // Every mode without a named client destination, noMode included, reads "Disconnect from MIDI
    // output".
    for (const auto& c : { Case { glasstide, "Disconnect from Glass Tide" }, Case { fernhollow, "Disconnect from Fernhollow" },
                           Case { chain, "Disconnect from MIDI output" }, Case { noMode, "Disconnect from MIDI output" } })
    {
        SCOPED_TRACE (c.mode);
        menu.configure (c.mode, 0, {});
        EXPECT_TRUE (menu.isVisible());
        EXPECT_EQ (menu.disconnectButton.getButtonText(), c.text);

        auto& list = menu.settingsList;
        // The export and channel entries show only in chain mode, and each configure must hide or
        // show them again.
        for (juce::Component* entry : { (juce::Component*) &list.exportLabel, (juce::Component*) &list.dragButton,
                                        (juce::Component*) &list.barsRoller, (juce::Component*) &list.channelLabel,
                                        (juce::Component*) &list.channelRoller })
            EXPECT_EQ (entry->isVisible(), c.mode == chain);
    }
}

TEST_F (OverflowMenuTest, TheListIsShorterOutsideTheChainAndWithHold)
{
    menu.configure (chain, 0, {});
    const int chainHeight = menu.settingsList.contentHeight;
    // The full chain list with transport syncing is 640 high, and the list component takes that
    // height.
    EXPECT_EQ (chainHeight, 640);
    EXPECT_EQ (menu.settingsList.getHeight(), chainHeight);

    menu.configure (fernhollow, 0, {});
    // Outside the chain the list is 88 + 48 = 136 shorter, which gives 504.
    EXPECT_EQ (menu.settingsList.contentHeight, chainHeight - 88 - 48);

    // Playback by MIDI messages: the stop-note row only without Hold.
    const auto held = OverflowMenuRules::layoutList ({ true, true, true });
    // The third flag is hold. With it set, the stop-note rectangle is empty and the content is 40
    // shorter.
    const auto free = OverflowMenuRules::layoutList ({ true, true, false });
    EXPECT_EQ (free.contentHeight - held.contentHeight, 40);
    EXPECT_TRUE (held.stopNoteRoller.isEmpty());
    // Without hold, the stop roller sits one 40-pixel row below the start roller at x 204, 156 by
    // 32.
    EXPECT_EQ (free.stopNoteRoller, juce::Rectangle<int> (204, free.startNoteRoller.getY() + 40, 156, 32));
    // Clear-defaults sits on the save-defaults row at x 32 + 210 + 16 = 258.
    EXPECT_EQ (held.clearDefaults, juce::Rectangle<int> (32 + 210 + 16, held.saveDefaults.getY(), 100, 32));
}

TEST_F (OverflowMenuTest, ClosesOnAPressLeftOfThePanelOrOnPlainEscape)
{
    menu.configure (chain, 0, {});
    // The boundary is x 392, half the 784 width. A press at 392 leaves the menu open, and a press
    // at 391 closes it.
    menu.mouseDown (mouseEventFor (menu, { 392.0f, 300.0f }));
    EXPECT_TRUE (menu.isVisible());
    menu.mouseDown (mouseEventFor (menu, { 391.0f, 300.0f }));
    EXPECT_FALSE (menu.isVisible());

    menu.configure (chain, 0, {});
    // Escape with Shift, Ctrl or Alt is not consumed and leaves the menu open. Return is not
    // consumed either, and only plain Escape closes the menu and returns true.
    for (auto modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        EXPECT_FALSE (menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, modifier, 0)));
        EXPECT_TRUE (menu.isVisible());
    }
    EXPECT_FALSE (menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (menu.isVisible());
}

TEST_F (OverflowMenuTest, DisconnectHidesTheMenuBeforeItsCallback)
{
    int calls = 0;
    bool visibleDuringCall = true;
    // The callback records whether the menu was still visible when it ran.
    menu.configure (glasstide, 0, [&] { ++calls; visibleDuringCall = menu.isVisible(); });

    menu.disconnectButton.onClick();   // no client is linked
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (visibleDuringCall);
    EXPECT_FALSE (menu.isVisible());

    // Without a callback the menu still closes.
    menu.configure (chain, 0, {});
    // An empty callback is skipped, and the menu still hides.
    menu.disconnectButton.onClick();
    EXPECT_FALSE (menu.isVisible());
}

TEST_F (OverflowMenuTest, PageEntriesOpenTheirPageAndCloseTheMenu)
{
    menu.configure (noMode, 0, {});
    menu.settingsList.presetsButton.onClick();
    EXPECT_FALSE (menu.isVisible());
    EXPECT_FALSE (presets.isVisible());   // no destination, no presets

    menu.configure (fernhollow, 0, {});
    menu.settingsList.presetsButton.onClick();
    EXPECT_FALSE (menu.isVisible());
    EXPECT_TRUE (presets.isVisible());
    // The presets page takes the mode that the menu was configured with.
    EXPECT_EQ (presets.getPageMode(), fernhollow);

    std::vector<std::pair<int, bool>> opened;
    // The hook gets the stage from configure's second argument, and true for mode entries only in
    // chain mode.
    menu.settingsList.onAssignableParameters = [&] (int stage, bool withModeEntries) { opened.push_back ({ stage, withModeEntries }); };
    menu.configure (chain, 2, {});
    menu.settingsList.assignableParametersButton.onClick();
    menu.configure (glasstide, 0, {});
    menu.settingsList.assignableParametersButton.onClick();
    EXPECT_EQ (opened, (std::vector<std::pair<int, bool>> { { 2, true }, { 0, false } }));
    EXPECT_FALSE (menu.isVisible());
}

TEST_F (OverflowMenuTest, TheScrollPositionStaysWhereTheNewHeightAllows)
{
    menu.configure (chain, 0, {});
    const int viewHeight = menu.viewport.getMaximumVisibleHeight();
    // The viewport shows the page height less 144, which is 364.
    ASSERT_EQ (viewHeight, 508 - 144);

    menu.viewport.setViewPosition (0, 200);
    // MIDI-message syncing lengthens the list past 640. The position 200 still fits, so it is
    // kept.
    setNoteControl (true, false);
    EXPECT_EQ (menu.settingsList.getHeight(), menu.settingsList.contentHeight);
    EXPECT_GT (menu.settingsList.contentHeight, 640);
    EXPECT_EQ (menu.viewport.getViewPositionY(), 200);

    // Hold shortens the list by 40, and 200 still fits.
    setNoteControl (true, true);
    EXPECT_EQ (menu.viewport.getViewPositionY(), 200);

    setNoteControl (false, true);
    // A request past the end is clamped to 640 minus the view height.
    menu.viewport.setViewPosition (0, 1000);
    EXPECT_EQ (menu.viewport.getViewPositionY(), 640 - viewHeight);
    menu.configure (fernhollow, 0, {});   // 136 shorter: the position follows the end
    EXPECT_EQ (menu.viewport.getViewPositionY(), 640 - 136 - viewHeight);
}

TEST_F (OverflowMenuTest, TheListFollowsSyncingChangesWhenItPaints)
{
    menu.configure (chain, 0, {});
    auto& list = menu.settingsList;
    EXPECT_TRUE (list.transportSyncingButton.isVisible());
    EXPECT_FALSE (list.startNoteRoller.isVisible());

    // A change made elsewhere (an undo, say) shows at the list's next paint.
    {
        // The fields are written directly under the processing lock, bypassing the setters. The
        // flag is then raised, as an outside change would do.
        const juce::ScopedLock pl (processor->manager.processingLock);
        processor->manager.noteControl.active = true;
        processor->manager.noteControl.hold = false;
        processor->manager.noteControl.startNote = 72;
    }
    processor->manager.syncingChanged = true;
    // The render consumes the flag and rebuilds the rows from the manager.
    render (menu);

    EXPECT_FALSE (processor->manager.syncingChanged.load());
    EXPECT_FALSE (list.transportSyncingButton.isVisible());
    EXPECT_TRUE (list.startNoteRoller.isVisible() && list.stopNoteRoller.isVisible());
    EXPECT_EQ (list.startNoteRoller.getValue(), 72.0);
    // The hold button reads "Off" because hold is off.
    EXPECT_EQ (list.holdButton.getButtonText(), "Off");
    EXPECT_EQ (list.getHeight(), list.contentHeight);

    // The rollers' texts: a note an octave down, as the editor names notes elsewhere.
    EXPECT_EQ (OverflowMenuRules::midiNoteText (72.0), "C3");
    // The octave shift applies to every note, so 60 gives C2 and -1 gives "None".
    EXPECT_EQ (OverflowMenuRules::midiNoteText (60.0), "C2");
    EXPECT_EQ (OverflowMenuRules::midiNoteText (-1.0), "None");
    EXPECT_EQ (OverflowMenuRules::ccText (64.0), "CC 64");
    // The bars text has no singular form, so 1 gives "1 bars".
    EXPECT_EQ (OverflowMenuRules::barsText (1.0), "1 bars");
}

TEST_F (OverflowMenuTest, UndoAndRedoNameTheirSteps)
{
    menu.configure (chain, 0, {});
    auto& list = menu.settingsList;
    EXPECT_EQ (list.undoButton.getButtonText(), "Undo");
    // With an empty history, both buttons start disabled.
    EXPECT_FALSE (list.undoButton.isEnabled() || list.redoButton.isEnabled());

    processor->manager.setScale ({ 0, 3, 7 }, 8);
    // The buttons pick up the new step only when the menu renders.
    render (menu);
    EXPECT_EQ (list.undoButton.getButtonText(), "Undo scale change");
    EXPECT_TRUE (list.undoButton.isEnabled());
    EXPECT_EQ (list.redoButton.getButtonText(), "Redo");
}

TEST_F (OverflowMenuTest, RollersStopTheListScrollingWhileTheyAreDragged)
{
    menu.configure (chain, 0, {});
    using Mode = juce::Viewport::ScrollOnDragMode;
    auto& roller = menu.settingsList.barsRoller;

    // Pressing a roller stops the viewport from scrolling on drag, and releasing it restores
    // scrolling on any drag.
    roller.mouseDown (mouseEventFor (roller));
    EXPECT_EQ (menu.viewport.getScrollOnDragMode(), Mode::never);
    roller.mouseUp (mouseEventFor (roller));
    EXPECT_EQ (menu.viewport.getScrollOnDragMode(), Mode::all);

    // A drag on the menu itself also stops drag-scrolling until the release.
    menu.mouseDrag (mouseEventFor (menu, { 500.0f, 40.0f }));
    EXPECT_EQ (menu.viewport.getScrollOnDragMode(), Mode::never);
    menu.mouseUp (mouseEventFor (menu, { 500.0f, 40.0f }));
    EXPECT_EQ (menu.viewport.getScrollOnDragMode(), Mode::all);

    // The wheel is off for rollers, so turning it over one does not change its value.
    EXPECT_FALSE (roller.isScrollWheelEnabled());
}
