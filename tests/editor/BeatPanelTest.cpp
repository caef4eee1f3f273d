// The Beat panel on a real manager: pads toggle steps, a long press in the
// Morph type locks instead, the detail controls follow the rhythm type, and
// every edit is one named undo step.

#include "EditorFixture.h"
#include "ManagerRunner.h"
#include "MouseEventFor.h"

#include "editor/modules/RhythmSequencerComponent.h"
#include "engine/kinds/RhythmMidiModule.h"

namespace
{
    using Manager = PitchSequencerManager;
    using View = BeatPanelRules::View;

    // Fixture with a real manager, its undo manager from the harness, one Rhythm module, and its
    // panel. The panel reads the fake clock `now`, and tests advance it to time presses in
    // milliseconds.
    struct BeatPanel : public EditorTest
    {
        ManagerHarness h;
        Manager& m = h.manager;
        RhythmMidiModule* rhythm = nullptr;
        std::unique_ptr<RhythmSequencerComponent> panel;
        juce::uint32 now = 100000;

        void SetUp() override
        {
            EditorTest::SetUp();
            // Resets the manager and adds one Rhythm module, which the fixture then finds at index
            // 1.
            m.resetForMidiOutput();
            m.addModule (Manager::Rhythm, false);
            rhythm = m.getRhythmModule (1);
            ASSERT_NE (rhythm, nullptr);

            panel = std::make_unique<RhythmSequencerComponent> (PanelLink::none(), m, rhythm, 3, m.getModuleEntryId (1));
            // Makes long-press timing follow `now` and not real time, so durations such as 499 and
            // 500 ms are exact.
            panel->clock = [this] { return now; };
            panel->setSize (720, 436);
            // Expanded, the panel lays out its detail controls; the collapse tests check that they
            // hide again.
            panel->expand();
        }

        void TearDown() override
        {
            panel.reset();
            EditorTest::TearDown();
        }

        // Sends the module's pending deferred report now.
        // Sends the module's deferred report now, when one is pending.
        void flush()
        {
            // A running timer means a report is pending; calling the callback directly delivers it
            // without a message loop.
            if (rhythm->isTimerRunning())
                rhythm->timerCallback();
        }

        juce::String lastUndoName()
        {
            // Flushes first, because the undo step for a deferred edit exists only after the
            // report is sent.
            flush();
            return h.undoManager.getUndoDescription();
        }

        void press (int step)
        {
            juce::Component& button = panel->stepButtons[(size_t) step];
            // Calls the handler directly with a synthesized event, bypassing the mouse input
            // system.
            button.mouseDown (mouseEventFor (button));
            // The root repaints every tick, so a held pad is painted down.
            ShotRender::render (*panel, 1.0f);
        }

        void release (int step)
        {
            juce::Component& button = panel->stepButtons[(size_t) step];
            button.mouseUp (mouseEventFor (button));
        }

        bool stepOn (int step) const { return rhythm->getData().steps[step].on; }
        bool stepLocked (int step) const { return rhythm->getData().locked[step]; }

        void chooseType (int id)
        {
            // Synchronous notification, so the panel's change handling is finished before the test
            // looks at the module.
            panel->typeBox.setSelectedId (id, juce::sendNotificationSync);
        }
    };
}

//==============================================================================
TEST (BeatPanelRules, TextsAndViewCycle)
{
    EXPECT_EQ (BeatPanelRules::stepsText (1), "1 Steps");
    EXPECT_EQ (BeatPanelRules::percentText (1.0), "100%");
    EXPECT_EQ (BeatPanelRules::percentText (0.01), "1%");
    // Values above 1 are not clamped: 1.57 shows as 157%.
    EXPECT_EQ (BeatPanelRules::percentText (1.57), "157%");

    // Each call returns the next view and, except when the cycle is back at steps, the pair of
    // texts to show: steps, then note length, then velocity, then steps.
    auto [v1, first] = BeatPanelRules::nextView (View::steps);
    auto [v2, second] = BeatPanelRules::nextView (v1);
    auto [v3, third] = BeatPanelRules::nextView (v2);
    EXPECT_EQ (v1, View::noteLength);
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (first->first, "Edit velocity");
    EXPECT_EQ (first->second, "Note length");
    ASSERT_TRUE (second.has_value());
    EXPECT_EQ (second->first, "Edit steps");
    EXPECT_EQ (second->second, "Velocity");
    EXPECT_EQ (v3, View::steps);
    EXPECT_FALSE (third.has_value());
}

TEST (BeatPanelRules, LongPressAcrossTheCounterWrap)
{
    BeatPanelRules::PadPress press;
    // 256 ms before the 32-bit millisecond counter wraps. start + 500 wraps to 244, and the press
    // must still count as held 500 ms.
    const juce::uint32 start = 0xffffff00u;
    press.down (4, start, true);
    EXPECT_EQ (press.takeLockToggle (start + 499), -1);
    EXPECT_EQ (press.takeLockToggle (start + 500), 4);   // wraps past zero
    // A lock toggle is reported at most once per press.
    EXPECT_EQ (press.takeLockToggle (start + 900), -1);  // used up
    // After a long press that locked, the click is swallowed when the flag is true, but still
    // toggles when it is false.
    EXPECT_FALSE (press.clickToggles (4, start + 900, true));
    EXPECT_TRUE (press.clickToggles (4, start + 900, false));

    // A button released before it was painted down flashes down again
    // right before its click; that is still the same long press.
    press.down (5, 1000, true);
    press.up (5, 1600);
    // A down at the same millisecond as the up continues the earlier press (600 ms, already long),
    // so no pad is marked pressed and the click does nothing.
    press.down (5, 1600, true);
    EXPECT_EQ (press.getPressedStep(), -1);
    EXPECT_FALSE (press.clickToggles (5, 1600, true));
    press.up (5, 1700);
    // 300 ms after the release this counts as a fresh press, and its click toggles.
    press.down (5, 2000, true);   // a real new press
    EXPECT_EQ (press.getPressedStep(), 5);
    EXPECT_TRUE (press.clickToggles (5, 2100, true));
}

//==============================================================================
TEST_F (BeatPanel, MorphLongPressLocksAShortOneTogglesAndOneInBetweenDoesNothing)
{
    chooseType (2);
    ASSERT_EQ (rhythm->getRhythmType(), RhythmMidiModule::RhythmType::Morph);

    // Short press: the step toggles, its lock stays.
    const bool wasOn = stepOn (1);
    press (1);
    // 499 ms is one short of the long-press threshold, so this poll changes nothing.
    now += 499;
    panel->poll();
    release (1);
    EXPECT_EQ (stepOn (1), ! wasOn);
    EXPECT_FALSE (stepLocked (1));
    // Undo names number steps from 1, so step index 1 is named step 2.
    EXPECT_EQ (lastUndoName(), juce::String ("Beat step 2 ") + (wasOn ? "off" : "on"));

    // Held to the first poll after 500 ms: the lock toggles, the release
    // that follows changes nothing.
    press (2);
    EXPECT_EQ (panel->getPressedStep(), 2);
    now += 500;
    // Exactly 500 ms is enough. The pad's look shows the lock at once, while the module change
    // waits for the async update.
    panel->poll();
    EXPECT_TRUE (panel->stepLooks[2].isLocked);
    // Reported after the poll, with no manager lock held.
    EXPECT_FALSE (stepLocked (2));
    // Delivers the panel's pending async update now, which applies the lock and records its undo
    // step.
    panel->handleUpdateNowIfNeeded();
    EXPECT_TRUE (stepLocked (2));
    EXPECT_EQ (h.undoManager.getUndoDescription(), "Beat step 3 locked");
    const bool on2 = stepOn (2);
    now += 100;
    release (2);
    panel->poll();
    EXPECT_EQ (stepOn (2), on2);
    EXPECT_TRUE (stepLocked (2));

    // And again to unlock.
    now += 200;
    press (2);
    now += 700;
    panel->poll();
    panel->handleUpdateNowIfNeeded();
    release (2);
    EXPECT_FALSE (stepLocked (2));
    EXPECT_EQ (h.undoManager.getUndoDescription(), "Beat step 3 unlocked");

    // Released after 500 ms but before a poll saw it: neither changes.
    const auto undoCount = h.undoNames().size();
    const bool on3 = stepOn (3);
    press (3);
    // 600 ms passes with no poll before the release, so the long press is never seen and the click
    // is swallowed too.
    now += 600;
    release (3);
    EXPECT_EQ (panel->getPressedStep(), -1);
    panel->poll();
    EXPECT_EQ (stepOn (3), on3);
    EXPECT_FALSE (stepLocked (3));
    // No undo step was added by the ignored press.
    EXPECT_EQ (h.undoNames().size(), undoCount);
}

TEST_F (BeatPanel, HoldingAPadOutsideMorphTogglesOnReleaseAndAClickInEuclideanMakesItCustom)
{
    ASSERT_EQ (panel->typeBox.getSelectedId(), 1);
    // Type id 1 starts with 3 pulses over 8 steps.
    ASSERT_TRUE (stepOn (0));   // 3 pulses on 8 steps: 0, 3, 6

    press (0);
    // Outside Morph, even a 2000 ms hold locks nothing; the step toggles only on release.
    now += 2000;
    panel->poll();
    EXPECT_TRUE (stepOn (0));
    EXPECT_FALSE (stepLocked (0));
    release (0);

    EXPECT_FALSE (stepOn (0));
    // A hand edit of a Euclidean pattern switches the type to Custom, id 3 in the box.
    EXPECT_EQ (rhythm->getRhythmType(), RhythmMidiModule::RhythmType::Custom);
    EXPECT_EQ (panel->typeBox.getSelectedId(), 3);
    EXPECT_EQ (panel->typeBox.getText(), "Custom");
    EXPECT_EQ (lastUndoName(), "Beat step 1 off");

    // Custom shows the Euclidean knobs, disabled.
    EXPECT_TRUE (panel->pulsesKnob.isVisible());
    EXPECT_FALSE (panel->pulsesKnob.isEnabled());
    EXPECT_FALSE (panel->offsetKnob.isEnabled());
}

TEST_F (BeatPanel, EuclideanKnobsRebuildThePatternAndZeroPulsesAreRefused)
{
    // Zero pulses is refused: the module keeps 3 and the knob is set back to 3.
    panel->pulsesKnob.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (rhythm->getData().pulses, 3);
    EXPECT_EQ (panel->pulsesKnob.getValue(), 3.0);
    EXPECT_TRUE (stepOn (0) && stepOn (3) && stepOn (6));

    // Offset 1 rotates 0, 3, 6 to 1, 4, 7.
    panel->offsetKnob.setValue (1.0, juce::sendNotificationSync);
    EXPECT_TRUE (stepOn (1) && stepOn (4) && stepOn (7));
    EXPECT_FALSE (stepOn (0));
    EXPECT_EQ (lastUndoName(), "Beat Euclidean rhythm");

    // Four pulses over 8 with offset 1 gives 1, 3, 5, 7.
    panel->pulsesKnob.setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (rhythm->getData().pulses, 4);
    EXPECT_TRUE (stepOn (1) && stepOn (3) && stepOn (5) && stepOn (7));

    // Shrinking pulls pulses and offset into the new length.
    for (int i = 0; i < 5; ++i)
        panel->lengthRocker.onStep (-1);
    const auto d = rhythm->getData();
    EXPECT_EQ (d.length, 3);
    EXPECT_EQ (d.pulses, 3);
    EXPECT_EQ (panel->pulsesKnob.getMaximum(), 3.0);
    EXPECT_EQ (panel->offsetKnob.getMaximum(), 2.0);
    EXPECT_TRUE (stepOn (0) && stepOn (1) && stepOn (2));
}

TEST_F (BeatPanel, RhythmTypeChoosesTheDetailControls)
{
    // Ids 2, 3 and 1 are Morph, Custom and Euclidean; Custom shows the Euclidean knobs but
    // disables them.
    const struct { int id; bool euclideanKnobs, euclideanEnabled, morphControls; } cases[] = {
        { 2, false, false, true },
        { 3, true, false, false },
        { 1, true, true, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        chooseType (c.id);
        // Every type change, whatever the target, is named "Beat Euclidean mode".
        EXPECT_EQ (h.undoManager.getUndoDescription(), "Beat Euclidean mode");
        EXPECT_EQ (panel->pulsesKnob.isVisible(), c.euclideanKnobs);
        EXPECT_EQ (panel->offsetKnob.isVisible(), c.euclideanKnobs);
        EXPECT_EQ (panel->pulsesKnob.isEnabled(), c.euclideanEnabled);
        EXPECT_EQ (panel->changesKnob.isVisible(), c.morphControls);
        EXPECT_EQ (panel->frequencyKnob.isVisible(), c.morphControls);
        EXPECT_EQ (panel->hintLabel.isVisible(), c.morphControls);
        EXPECT_TRUE (panel->lengthRocker.isVisible());
    }
    EXPECT_EQ (panel->hintLabel.getText(), "Long press stage to lock or unlock");

    chooseType (2);
    panel->changesKnob.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (rhythm->getData().changesPerLoop, 3);
    EXPECT_EQ (lastUndoName(), "Beat changes per loop");
    panel->frequencyKnob.setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (rhythm->getData().changeFrequency, 4);
    EXPECT_EQ (lastUndoName(), "Beat change frequency");

    // The overview shows only the pads.
    panel->collapse();
    for (juce::Component* c : { (juce::Component*) &panel->lengthRocker, (juce::Component*) &panel->typeBox,
                                (juce::Component*) &panel->changesKnob, (juce::Component*) &panel->hintLabel })
        EXPECT_FALSE (c->isVisible());
}

TEST_F (BeatPanel, NineStepsMakeARowOfEightAndOneUnderTheFirst)
{
    auto& rocker = panel->lengthRocker;
    rocker.onStep (+1);
    EXPECT_EQ (rhythm->getNumSteps(), 9);
    EXPECT_EQ (rocker.label.getText(), "9 Steps");
    EXPECT_EQ (lastUndoName(), "Beat sequence length");

    const auto first = panel->stepButtons[0].getBounds();
    const auto eighth = panel->stepButtons[7].getBounds();
    const auto ninth = panel->stepButtons[8].getBounds();
    EXPECT_EQ (eighth.getY(), first.getY());
    // Pads are 48 px wide with 16 px gaps, 64 px apart. A row of eight is 8 * 48 + 7 * 16 = 496
    // wide, centred at (720 - 496) / 2 = 112.
    EXPECT_EQ (eighth.getX(), first.getX() + 7 * 64);
    EXPECT_EQ (ninth.getPosition(), first.getPosition().translated (0, 64));
    EXPECT_EQ (first.getX(), (720 - 16 * 7 - 48 * 8) / 2);
    // Two rows take 48 + 16 + 48 = 112 px, so the top is (314 - 112) / 2 = 101.
    EXPECT_EQ (first.getY(), (314 - 112) / 2);
    EXPECT_TRUE (panel->stepButtons[8].isVisible());
    // Pads past the sequence length are hidden.
    EXPECT_FALSE (panel->stepButtons[9].isVisible());

    // The rocker's ends.
    rhythm->setSequenceLength (2, true);
    panel->rebuildFromModule();
    // From 2 down to 1, the minimum: minus is disabled and plus still enabled.
    rocker.onStep (-1);
    EXPECT_EQ (rocker.label.getText(), "1 Steps");
    EXPECT_FALSE (rocker.minusButton.isEnabled());
    EXPECT_TRUE (rocker.plusButton.isEnabled());
    rhythm->setSequenceLength (32, true);
    panel->rebuildFromModule();
    EXPECT_FALSE (rocker.plusButton.isEnabled());
    // At 32, plus is disabled and a further step leaves the length at 32.
    rocker.onStep (+1);
    EXPECT_EQ (rhythm->getNumSteps(), 32);
}

TEST_F (BeatPanel, ViewButtonCyclesThePerStepKnobs)
{
    EXPECT_EQ (panel->getViewToggleText(), "Edit note lengths");

    auto shown = panel->nextSecondaryView();
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (shown->first, "Edit velocity");
    EXPECT_EQ (shown->second, "Note length");
    // Per-step knobs exist only for the 8 steps in use.
    EXPECT_TRUE (panel->noteLengthKnobs[7].isVisible());
    EXPECT_FALSE (panel->noteLengthKnobs[8].isVisible());
    // While a secondary view shows, the pads are drawn dimmed.
    EXPECT_TRUE (panel->stepLooks[0].isDimmed);

    // A per-step edit is one deferred step named after its stage.
    auto& knob = panel->noteLengthKnobs[2];
    EXPECT_EQ (knob.getTextFromValue (knob.getValue()), "100%");
    knob.setValue (0.5, juce::sendNotificationSync);
    knob.setValue (0.25, juce::sendNotificationSync);
    // Two quick edits of one knob become a single undo step, named with the 1-based stage number
    // 3.
    EXPECT_EQ (lastUndoName(), "Beat note length 3");
    EXPECT_DOUBLE_EQ (rhythm->getData().steps[2].gateFactor, 0.25);

    shown = panel->nextSecondaryView();
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (shown->first, "Edit steps");
    EXPECT_EQ (shown->second, "Velocity");
    EXPECT_FALSE (panel->noteLengthKnobs[2].isVisible());
    EXPECT_TRUE (panel->velocityKnobs[2].isVisible());
    panel->velocityKnobs[5].setValue (1.5, juce::sendNotificationSync);
    EXPECT_EQ (lastUndoName(), "Beat velocity 6");

    // The third call returns to steps with no texts and hides every per-step knob.
    EXPECT_FALSE (panel->nextSecondaryView().has_value());
    EXPECT_FALSE (panel->velocityKnobs[2].isVisible());
    EXPECT_FALSE (panel->stepLooks[0].isDimmed);

    // Reset and collapse return to the steps.
    panel->nextSecondaryView();
    panel->resetSecondaryView();
    EXPECT_EQ (panel->getView(), View::steps);
    EXPECT_FALSE (panel->noteLengthKnobs[0].isVisible());
    panel->nextSecondaryView();
    panel->collapse();
    EXPECT_EQ (panel->getView(), View::steps);
    EXPECT_FALSE (panel->noteLengthKnobs[0].isVisible());
}

TEST_F (BeatPanel, PollFollowsUndoAndMarksTheCurrentStep)
{
    press (0);
    // The click turns step 0 off and switches the type to Custom.
    release (0);
    ASSERT_FALSE (stepOn (0));
    ASSERT_EQ (panel->typeBox.getSelectedId(), 3);

    // Undo restores step 0 and the Euclidean type. The next poll picks this up, resets the box to
    // id 1, and flags the sibling panels for refresh.
    ASSERT_TRUE (h.undo());
    EXPECT_TRUE (stepOn (0));
    panel->poll();
    EXPECT_TRUE (panel->needsSiblingRefresh);
    EXPECT_EQ (panel->typeBox.getSelectedId(), 1);
    EXPECT_TRUE (panel->stepLooks[0].isOn);
    EXPECT_TRUE (panel->stepLooks[0].isCurrent);
    EXPECT_FALSE (panel->stepLooks[1].isCurrent);
    // The eight-step pattern is painted with all 8 pads.
    EXPECT_EQ (panel->getPaintedStepCount(), 8);

    // Following the model reports nothing: the redo step survives.
    flush();
    // Redo is still possible, so following the undone model did not record a new edit.
    EXPECT_TRUE (h.undoManager.canRedo());
}

TEST_F (BeatPanel, PadsPaintOnOffAndTheCurrentStep)
{
    panel->collapse();
    // Polled once so the pad looks match the module before rendering.
    panel->poll();
    const auto image = render (*panel);
    const AppPalette palette {};

    // With pulses at 0, 3, 6, pad 3 is on, pad 1 is off, and pad 0 is both on and current.
    const auto on = panel->stepButtons[3].getBounds();           // on, not current
    const auto off = panel->stepButtons[1].getBounds();
    const auto current = panel->stepButtons[0].getBounds();      // on and current
    EXPECT_TRUE (closeTo (image.getPixelAt (on.getCentreX(), on.getCentreY()), palette.colour5, 8));
    EXPECT_FALSE (closeTo (image.getPixelAt (off.getCentreX(), off.getCentreY()), palette.colour5, 40));
    EXPECT_TRUE (closeTo (image.getPixelAt (current.getX() + 8, current.getCentreY()), palette.colour5, 8));
    // The current pad shows the on colour 8 px in from its left edge but not at its centre.
    EXPECT_FALSE (closeTo (image.getPixelAt (current.getCentreX(), current.getCentreY()), palette.colour5, 40));

    // The bar after a pad, not after the last one.
    EXPECT_TRUE (hasInk (image, { off.getRight() + 4, off.getCentreY() - 2, 8, 4 }, juce::Colours::transparentBlack));
    const auto last = panel->stepButtons[7].getBounds();
    // A connecting bar follows each pad except the last in the row.
    EXPECT_FALSE (hasInk (image, { last.getRight() + 4, last.getCentreY() - 2, 8, 4 }, juce::Colours::transparentBlack));
}
