/*
 * Tests the editor's standard widgets by driving their mouse handlers, states and callbacks
 * directly and checking cursors, tooltips, colours, opacities, layout and rendered pixels. Small
 * helpers compare cursors, make an opaque white test picture and find a combo box's inner label.
 * The hold-repeat schedule is checked on its own with explicit millisecond times. It is then
 * checked through the rocker control, whose clock is a lambda reading CountingRocker::time, so
 * each test sets the time by hand before calling tick(). CountingRocker logs the order of the
 * rocker's getText, getStepEnablement and onStep calls, so a test can tell a step from a refresh.
 */
#include "EditorFixture.h"
#include "MouseEventFor.h"

#include "editor/widgets/ButtonAutoRepeat.h"
#include "editor/widgets/StandardButton.h"
#include "editor/widgets/StandardComboBox.h"
#include "editor/widgets/StandardImageButton.h"
#include "editor/widgets/StandardKnob.h"
#include "editor/widgets/StandardRockerControl.h"

#include <vector>

namespace
{
    // Made on first use: a namespace-scope palette would be built before
    // the JUCE colours it is made of.
    const AppPalette& appPalette()
    {
        static const AppPalette palette {};
        return palette;
    }

    bool cursorIs (juce::Component& c, juce::MouseCursor::StandardCursorType type)
    {
        // Compares the component's current cursor against a standard cursor kind, so the checks
        // never have to build a MouseCursor.
        return c.getMouseCursor() == type;
    }

    // A white square picture, so the drawn alpha is the opacity.
    juce::Image whiteSquare (int size)
    {
        // The final true clears the new image to transparent before the white fill, so every pixel
        // ends fully opaque white.
        juce::Image image (juce::Image::ARGB, size, size, true);
        image.clear (image.getBounds(), juce::Colours::white);
        return image;
    }

}

//==============================================================================
TEST_F (EditorTest, StandardButtonShowsItsHoverCursorWhileEnabled)
{
    StandardButton button;
    button.setSize (80, 30);
    // A default-constructed button starts with no text.
    EXPECT_TRUE (button.getButtonText().isEmpty());

    button.mouseEnter (mouseEventFor (button));
    EXPECT_TRUE (cursorIs (button, juce::MouseCursor::PointingHandCursor));
    button.mouseExit (mouseEventFor (button));
    EXPECT_TRUE (cursorIs (button, juce::MouseCursor::NormalCursor));

    // Not while pressed; back on the next move after it.
    button.setState (juce::Button::buttonDown);
    // A move while the state is buttonDown leaves the normal cursor; the next move once the state
    // is buttonOver puts the hover cursor back.
    button.mouseMove (mouseEventFor (button));
    EXPECT_TRUE (cursorIs (button, juce::MouseCursor::NormalCursor));
    button.setState (juce::Button::buttonOver);
    // hoverCursor is a public field, so the test can swap in another cursor and see that the move
    // shows it.
    button.hoverCursor = juce::MouseCursor::CrosshairCursor;
    button.mouseMove (mouseEventFor (button));
    EXPECT_TRUE (cursorIs (button, juce::MouseCursor::CrosshairCursor));

    button.mouseExit (mouseEventFor (button));
    // Disabled, neither enter nor move brings back the hover cursor.
    button.setEnabled (false);
    button.mouseEnter (mouseEventFor (button));
    button.mouseMove (mouseEventFor (button));
    EXPECT_TRUE (cursorIs (button, juce::MouseCursor::NormalCursor));
}

//==============================================================================
TEST (StandardImageButton, OpacitySets)
{
    const auto undimmed = StandardImageButton::opacitiesFor (false);
    const auto dimmed = StandardImageButton::opacitiesFor (true);
    // The undimmed set fades as the button is hovered and pressed. The dimmed set does the
    // reverse, so a dimmed picture brightens under the mouse.
    EXPECT_FLOAT_EQ (undimmed.normal, 1.0f);
    EXPECT_FLOAT_EQ (undimmed.over, 0.9f);
    EXPECT_FLOAT_EQ (undimmed.down, 0.8f);
    EXPECT_FLOAT_EQ (dimmed.normal, 0.7f);
    EXPECT_FLOAT_EQ (dimmed.over, 0.8f);
    EXPECT_FLOAT_EQ (dimmed.down, 0.9f);
}

TEST_F (EditorTest, ImageButtonDrawsItsPictureAtTheSetsOpacities)
{
    StandardImageButton button (whiteSquare (10));
    button.setSize (20, 20);    // the picture scales with the button
    // A new image button starts interactive and undimmed.
    EXPECT_TRUE (button.interactive);
    EXPECT_FALSE (button.dimmed);
    EXPECT_EQ (button.getWidth(), 20);

    const auto alphaIn = [&] (juce::Button::ButtonState state)
    {
        button.setState (state);
        return render (button).getPixelAt (15, 15).getAlpha();
    };
    // The expected alphas are the set opacities times 255: 1.0 gives 255, 0.9 gives 229.5 (about
    // 230) and 0.8 gives 204. The pixel at (15, 15) lies inside the picture once it is scaled to
    // 20 by 20.
    EXPECT_NEAR (alphaIn (juce::Button::buttonNormal), 255, 1);
    EXPECT_NEAR (alphaIn (juce::Button::buttonOver), 230, 2);
    EXPECT_NEAR (alphaIn (juce::Button::buttonDown), 204, 2);

    button.setDimmed();
    EXPECT_TRUE (button.dimmed);
    // Dimmed opacities 0.7, 0.8 and 0.9 give about 179, 204 and 230.
    EXPECT_NEAR (alphaIn (juce::Button::buttonNormal), 179, 2);
    EXPECT_NEAR (alphaIn (juce::Button::buttonOver), 204, 2);
    EXPECT_NEAR (alphaIn (juce::Button::buttonDown), 230, 2);

    // The application look never dims a disabled picture further.
    button.setEnabled (false);
    EXPECT_NEAR (alphaIn (juce::Button::buttonNormal), 179, 2);
}

TEST_F (EditorTest, ImageButtonDimStatesAndInteractivity)
{
    StandardImageButton button (whiteSquare (10));
    button.setSize (10, 10);
    button.setVisible (true);    // JUCE keeps a hidden button out of its hover state

    // Asking for the state it has leaves the owner's interactive flag.
    button.interactive = false;
    // Already undimmed, so interactive stays false. The setDimmed call that follows really changes
    // the state, and that sets interactive back to true.
    button.setUndimmed();
    EXPECT_FALSE (button.interactive);
    button.setDimmed();
    EXPECT_TRUE (button.interactive);
    EXPECT_TRUE (button.dimmed);
    button.interactive = false;
    button.setDimmed();
    EXPECT_FALSE (button.interactive);
    button.setUndimmed();
    EXPECT_TRUE (button.interactive);
    EXPECT_FALSE (button.dimmed);

    // Non-interactive: the normal cursor and no hover state.
    button.interactive = false;
    // With interactive false, entering neither shows the hand nor moves the button to buttonOver.
    button.mouseEnter (mouseEventFor (button));
    EXPECT_TRUE (cursorIs (button, juce::MouseCursor::NormalCursor));
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);

    // Interactive: the hand, even while disabled, and the hover state.
    button.interactive = true;
    button.mouseEnter (mouseEventFor (button));
    EXPECT_TRUE (cursorIs (button, juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (button.getState(), juce::Button::buttonOver);
    button.mouseExit (mouseEventFor (button));
    EXPECT_TRUE (cursorIs (button, juce::MouseCursor::NormalCursor));
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);
    button.setEnabled (false);
    // Disabled but interactive, the hand still shows on entry.
    button.mouseEnter (mouseEventFor (button));
    EXPECT_TRUE (cursorIs (button, juce::MouseCursor::PointingHandCursor));
}

TEST_F (EditorTest, ImageButtonPressCallbacksOnlyWhileEnabled)
{
    juce::Component parent;
    StandardImageButton button (whiteSquare (10));
    parent.addChildComponent (button);
    button.setSize (10, 10);

    std::vector<juce::String> calls;
    button.onMouseDown = [&] { calls.push_back ("down"); };
    button.onMouseUp = [&] { calls.push_back ("up"); };

    button.mouseDown (mouseEventFor (button));
    button.mouseUp (mouseEventFor (button));
    EXPECT_EQ (calls, (std::vector<juce::String> { "down", "up" }));

    // Each pass disables only one of the two: the button itself, then its parent. This shows that
    // a disabled ancestor also blocks the callbacks. Both are re-enabled first, so one pass never
    // carries into the next.
    for (auto* disabled : { static_cast<juce::Component*> (&button), &parent })
    {
        button.setEnabled (true);
        parent.setEnabled (true);
        disabled->setEnabled (false);
        calls.clear();
        button.mouseDown (mouseEventFor (button));
        button.mouseUp (mouseEventFor (button));
        EXPECT_TRUE (calls.empty());
    }
}

TEST_F (EditorTest, ImageButtonCallbackMayDeleteTheButton)
{
    // The unique_ptr owns the button and raw keeps a plain pointer, so the callback can destroy
    // the button while its mouseDown is still running.
    auto button = std::make_unique<StandardImageButton> (whiteSquare (10));
    auto* raw = button.get();
    raw->setSize (10, 10);
    raw->onMouseDown = [&] { button.reset(); };
    raw->mouseDown (mouseEventFor (*raw));
    // The test passes only if mouseDown returns without needing the deleted button after
    // onMouseDown.
    EXPECT_EQ (button, nullptr);
}

//==============================================================================
TEST_F (EditorTest, KnobCursorAndMouseUpCallback)
{
    StandardKnob knob;
    knob.setSize (64, 64);
    knob.mouseEnter (mouseEventFor (knob));
    EXPECT_TRUE (cursorIs (knob, juce::MouseCursor::UpDownResizeCursor));
    knob.mouseExit (mouseEventFor (knob));
    EXPECT_TRUE (cursorIs (knob, juce::MouseCursor::NormalCursor));

    int ups = 0;
    // With no onMouseUp set, mouseUp must simply do nothing.
    knob.mouseUp (mouseEventFor (knob));     // no callback set
    knob.onMouseUp = [&] { ++ups; };
    knob.mouseDown (mouseEventFor (knob));
    knob.mouseUp (mouseEventFor (knob));
    // One down and up pair gives exactly one callback.
    EXPECT_EQ (ups, 1);

    knob.setEnabled (false);
    knob.mouseEnter (mouseEventFor (knob));
    EXPECT_TRUE (cursorIs (knob, juce::MouseCursor::NormalCursor));
}

//==============================================================================
namespace
{
    juce::Label* labelOf (juce::ComboBox& box)
    {
        // Returns the first child that is a juce::Label, which is the label ComboBox keeps for its
        // text, or nullptr if there is none.
        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }
}

TEST_F (EditorTest, ComboBoxColoursCursorAndTooltips)
{
    StandardComboBox box;
    box.setSize (200, 32);
    EXPECT_TRUE (box.getName().isEmpty());
    EXPECT_TRUE (box.storedTooltip.isEmpty());
    // The text and the arrow both take palette colour5.
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), appPalette().colour5);
    EXPECT_EQ (box.findColour (juce::ComboBox::arrowColourId), appPalette().colour5);

    box.mouseEnter (mouseEventFor (box));
    EXPECT_TRUE (cursorIs (box, juce::MouseCursor::PointingHandCursor));
    box.mouseExit (mouseEventFor (box));
    EXPECT_TRUE (cursorIs (box, juce::MouseCursor::NormalCursor));

    // Disabled: no tooltip while hovered, on the box or its label.
    auto* label = labelOf (box);
    ASSERT_NE (label, nullptr);
    box.storedTooltip = "Rearrange mode";
    // This tooltip differs from storedTooltip, so the checks below can tell which one is restored
    // on exit.
    box.setTooltip ("Set elsewhere");
    box.setEnabled (false);
    box.mouseEnter (mouseEventFor (box));
    // Hovering a disabled box clears the tooltip on both the box and its label, and shows no hand.
    EXPECT_TRUE (box.getTooltip().isEmpty());
    EXPECT_TRUE (label->getTooltip().isEmpty());
    EXPECT_TRUE (cursorIs (box, juce::MouseCursor::NormalCursor));

    // Leaving restores the stored tooltip, replacing the other one.
    box.mouseExit (mouseEventFor (box));
    EXPECT_EQ (box.getTooltip(), "Rearrange mode");
    EXPECT_EQ (label->getTooltip(), "Rearrange mode");
}

//==============================================================================
TEST (HoldRepeatSchedule, FirstDelayThenInterval)
{
    // The second start sits 256 ms below the 32-bit limit, so start + 751 and the later times wrap
    // past zero. The schedule must then still measure the elapsed time correctly in unsigned
    // arithmetic.
    for (juce::uint32 start : { 1000u, 0xffffff00u })    // also across the counter's wrap
    {
        HoldRepeatSchedule schedule (750, 250);
        // Before press, no time counts as due.
        EXPECT_FALSE (schedule.repeatDue (start + 5000));
        schedule.press (start);
        // Right after press, the first delay of 750 ms is the whole wait.
        EXPECT_EQ (schedule.msUntilNext (start), 750);
        EXPECT_FALSE (schedule.repeatDue (start + 749));
        EXPECT_TRUE (schedule.repeatDue (start + 751));
        // A due time fires once; asking again at the same moment gives false.
        EXPECT_FALSE (schedule.repeatDue (start + 751));
        // Measured from when it was due, not from when it fired.
        EXPECT_EQ (schedule.msUntilNext (start + 751), 249);
        // The repeats fall due at 1000 and 1250 past start, each 250 after the one before, counted
        // from the first due time of 750.
        EXPECT_TRUE (schedule.repeatDue (start + 1000));
        EXPECT_TRUE (schedule.repeatDue (start + 1250));

        // Late by more than an interval: one repeat, not a burst.
        EXPECT_TRUE (schedule.repeatDue (start + 2000));
        EXPECT_FALSE (schedule.repeatDue (start + 2000));
        EXPECT_EQ (schedule.msUntilNext (start + 2000), 250);

        schedule.release();
        EXPECT_FALSE (schedule.repeatDue (start + 9000));
        // After release the schedule reports 1 ms until next, and nothing is due however late it
        // is.
        EXPECT_EQ (schedule.msUntilNext (start + 9000), 1);
    }
}

//==============================================================================
namespace
{
    // A rocker over a counter 0..limit, logging the order of its calls.
    struct CountingRocker
    {
        // Callbacks are set in the body, after every member is built. rocker is declared last, so
        // its clock lambda reads a time that is already set, and it is destroyed before the
        // members its lambdas capture.
        CountingRocker (int max = 100) : limit (max)
        {
            rocker.getText = [this] { log.push_back ("text"); return juce::String (value); };
            // The pair enables "-" above 0 and "+" below limit.
            rocker.getStepEnablement = [this] { log.push_back ("enable"); return std::make_pair (value > 0, value < limit); };
            rocker.onStep = [this] (int step) { log.push_back ("step " + juce::String (step)); value += step; };
            rocker.setSize (176, 44);
        }

        juce::uint32 time = 1000;
        // value starts at 1, inside the default 0..100 range, so both buttons begin enabled.
        int value = 1, limit;
        std::vector<juce::String> log;
        StandardRockerControl rocker { [this] { return time; } };
    };
}

TEST_F (EditorTest, RockerDefaultsLeaveAnEmptyLabelAndBothButtonsEnabled)
{
    StandardRockerControl rocker;
    rocker.minusButton.setEnabled (false);
    // With no getText or getStepEnablement set, update leaves the label empty and turns both
    // buttons back on, including the one disabled just above.
    rocker.update();
    EXPECT_TRUE (rocker.label.getText().isEmpty());
    EXPECT_TRUE (rocker.minusButton.isEnabled());
    EXPECT_TRUE (rocker.plusButton.isEnabled());

    EXPECT_EQ (rocker.minusButton.getButtonText(), "-");
    EXPECT_EQ (rocker.plusButton.getButtonText(), "+");
    // Each button draws with its own look object, held by the rocker, so "-" and "+" can have
    // different text offsets.
    EXPECT_EQ (&rocker.minusButton.getLookAndFeel(), &rocker.minusLook);
    EXPECT_EQ (&rocker.plusButton.getLookAndFeel(), &rocker.plusLook);
    EXPECT_TRUE (rocker.minusLook.largeFont);
    EXPECT_FALSE (rocker.minusLook.compact);
    EXPECT_FLOAT_EQ (rocker.minusLook.textYOffset, -3.0f);
    EXPECT_FLOAT_EQ (rocker.plusLook.textYOffset, -1.0f);

    // With no onStep, a click only refreshes.
    rocker.plusButton.onClick();
    rocker.minusButton.onClick();
}

TEST_F (EditorTest, RockerStepsThenUpdates)
{
    CountingRocker c;
    c.rocker.plusButton.onClick();
    // A click runs onStep first, then getText, then getStepEnablement, so the label and buttons
    // show the new value 2.
    EXPECT_EQ (c.log, (std::vector<juce::String> { "step 1", "text", "enable" }));
    EXPECT_EQ (c.rocker.label.getText(), "2");

    c.log.clear();
    c.rocker.minusButton.onClick();
    c.rocker.minusButton.onClick();
    EXPECT_EQ (c.value, 0);
    EXPECT_EQ (c.rocker.label.getText(), "0");
    // Two steps down take the value from 2 to 0, where the enablement pair is (false, true).
    EXPECT_FALSE (c.rocker.minusButton.isEnabled());
    EXPECT_TRUE (c.rocker.plusButton.isEnabled());
}

TEST_F (EditorTest, RockerActiveAndInactive)
{
    CountingRocker c;
    c.rocker.setActive (false);
    // Inactive, the label text is colour5 at half alpha.
    EXPECT_EQ (c.rocker.label.findColour (juce::Label::textColourId), appPalette().colour5.withAlpha (0.5f));
    for (auto* b : { &c.rocker.minusButton, &c.rocker.plusButton })
    {
        // Both buttons are disabled and half transparent, even though value 1 would enable both.
        EXPECT_FALSE (b->isEnabled());
        EXPECT_NEAR (b->getAlpha(), 0.5f, 0.01f);
    }

    // Active at the bottom of the range: "-" disabled but opaque.
    c.value = 0;
    c.rocker.setActive (true);
    EXPECT_EQ (c.rocker.label.findColour (juce::Label::textColourId), appPalette().colour5);
    // Once active again, enablement follows getStepEnablement. The alpha goes back to 1 even for
    // the disabled "-", so only the inactive state fades buttons.
    EXPECT_FALSE (c.rocker.minusButton.isEnabled());
    EXPECT_TRUE (c.rocker.plusButton.isEnabled());
    EXPECT_FLOAT_EQ (c.rocker.minusButton.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (c.rocker.plusButton.getAlpha(), 1.0f);
}

TEST (RockerLayout, HorizontalAndVertical)
{
    auto layout = StandardRockerControl::layoutFor (176, 44, 44, false);
    // Horizontal: the two 44-wide buttons sit at each end and the label takes 176 - 2 * 44 = 88
    // between them.
    EXPECT_EQ (layout.minus, juce::Rectangle<int> (0, 0, 44, 44));
    EXPECT_EQ (layout.label, juce::Rectangle<int> (44, 0, 88, 44));
    EXPECT_EQ (layout.plus, juce::Rectangle<int> (132, 0, 44, 44));

    layout = StandardRockerControl::layoutFor (80, 200, 44, true);
    // Vertical: "+" is on top and "-" at the bottom, each 44 tall, and the label takes 200 - 88 =
    // 112.
    EXPECT_EQ (layout.plus, juce::Rectangle<int> (0, 0, 80, 44));
    EXPECT_EQ (layout.label, juce::Rectangle<int> (0, 44, 80, 112));
    EXPECT_EQ (layout.minus, juce::Rectangle<int> (0, 156, 80, 44));

    // Too narrow for a label: it gets nothing rather than a negative width.
    EXPECT_EQ (StandardRockerControl::layoutFor (60, 44, 44, false).label.getWidth(), 0);
}

TEST_F (EditorTest, RockerLabelFontFollowsLargeText)
{
    CountingRocker c;
    // Normal text uses a 24-high font, and a minimum horizontal scale of 1 means the text is never
    // squeezed to fit.
    EXPECT_FLOAT_EQ (c.rocker.label.getFont().getHeight(), 24.0f);
    EXPECT_FLOAT_EQ (c.rocker.label.getMinimumHorizontalScale(), 1.0f);
    EXPECT_EQ (c.rocker.plusButton.getBounds(), juce::Rectangle<int> (132, 0, 44, 44));

    c.rocker.largeText = true;
    c.rocker.vertical = true;
    // Resizing lays the rocker out again with the new flags, giving a 28-high font and the
    // vertical layout with "+" on top.
    c.rocker.setSize (80, 200);
    EXPECT_FLOAT_EQ (c.rocker.label.getFont().getHeight(), 28.0f);
    EXPECT_EQ (c.rocker.plusButton.getBounds(), juce::Rectangle<int> (0, 0, 80, 44));
}

TEST_F (EditorTest, RockerRepeatsAHeldButton)
{
    CountingRocker c;
    auto& plus = c.rocker.plusButton;
    auto& repeat = c.rocker.plusRepeat;

    plus.setState (juce::Button::buttonDown);       // pressed at 1000
    EXPECT_TRUE (repeat.isWaiting());
    // Pressed at time 1000, the first repeat is due 750 ms later.
    EXPECT_EQ (repeat.msToNextTick(), 750);

    const auto tickAt = [&] (juce::uint32 t) { c.time = t; repeat.tick(); };
    tickAt (1749);
    EXPECT_EQ (c.value, 1);
    // At 1749 nothing has fired, and the wait left is 1750 - 1749 = 1.
    EXPECT_EQ (repeat.msToNextTick(), 1);
    tickAt (1750);
    EXPECT_EQ (c.value, 2);
    // The log holds only this repeat's calls, in the same step, text, enable order as a click.
    EXPECT_EQ (c.log, (std::vector<juce::String> { "step 1", "text", "enable" }));
    EXPECT_EQ (c.rocker.label.getText(), "2");
    EXPECT_EQ (repeat.msToNextTick(), 250);
    tickAt (1999);
    EXPECT_EQ (c.value, 2);
    tickAt (2000);
    tickAt (2250);
    // The repeats at 2000 and 2250 take the value from 2 to 4.
    EXPECT_EQ (c.value, 4);

    // Released: no more repeats.
    plus.setState (juce::Button::buttonNormal);
    EXPECT_FALSE (repeat.isWaiting());
    tickAt (5000);
    EXPECT_EQ (c.value, 4);

    // The other button repeats the other way, and only its own.
    c.rocker.minusButton.setState (juce::Button::buttonDown);     // at 5000
    // Pressing "-" does not start the "+" repeater; each button has its own.
    EXPECT_FALSE (repeat.isWaiting());
    c.time = 5749;
    c.rocker.minusRepeat.tick();
    // At 5749, one millisecond before its first delay is up, "-" has not stepped.
    EXPECT_EQ (c.value, 4);
    c.time = 5750;
    c.rocker.minusRepeat.tick();
    EXPECT_EQ (c.value, 3);
}

TEST_F (EditorTest, RockerRepeatEndsAtTheLimit)
{
    CountingRocker c (3);
    c.value = 2;
    c.rocker.plusButton.setState (juce::Button::buttonDown);
    c.time += 750;
    c.rocker.plusRepeat.tick();
    // The step to 3 reaches the limit, so getStepEnablement returns (true, false).
    EXPECT_EQ (c.value, 3);
    // The step disabled "+", which ended the hold.
    EXPECT_FALSE (c.rocker.plusButton.isEnabled());
    EXPECT_FALSE (c.rocker.plusRepeat.isWaiting());
    c.time += 250;
    c.rocker.plusRepeat.tick();
    // The next tick 250 ms later adds nothing, because the hold has ended.
    EXPECT_EQ (c.value, 3);
}

TEST_F (EditorTest, RockerDrawsItsTextAndButtons)
{
    CountingRocker c;
    c.rocker.update();
    juce::Component card;
    card.setSize (176, 44);
    card.addAndMakeVisible (c.rocker);
    const auto image = render (card);

    // Each rectangle lies inside one part of the 176 by 44 horizontal layout: the label's span
    // from 44 to 132, or one of the 44-wide buttons at either end.
    EXPECT_TRUE (hasInk (image, { 70, 8, 36, 28 }, juce::Colours::transparentBlack));   // "1"
    EXPECT_TRUE (hasInk (image, { 10, 8, 24, 28 }, juce::Colours::transparentBlack));   // "-"
    EXPECT_TRUE (hasInk (image, { 142, 8, 24, 28 }, juce::Colours::transparentBlack));  // "+"
    // card is declared after c and so is destroyed first; the rocker is detached before that
    // happens.
    card.removeChildComponent (&c.rocker);
}
