/*
 * The hand cursor is set only while the button is enabled and not held down. Each event is then
 * passed on, so the button's own hover and press states still update.
 */
#include "editor/widgets/StandardButton.h"

StandardButton::StandardButton() : juce::TextButton (juce::String())
{
}

void StandardButton::mouseEnter (const juce::MouseEvent& e)
{
    if (isEnabled())
        setMouseCursor (hoverCursor);
    juce::TextButton::mouseEnter (e);
}

void StandardButton::mouseMove (const juce::MouseEvent& e)
{
    // The cursor comes back after a press.
    if (isEnabled() && getState() != buttonDown)
        setMouseCursor (hoverCursor);
    juce::TextButton::mouseMove (e);
}

void StandardButton::mouseExit (const juce::MouseEvent& e)
{
    // Reset on exit whether or not the button is enabled, so a hand cursor set before it was
    // disabled goes away.
    setMouseCursor (juce::MouseCursor::NormalCursor);
    juce::TextButton::mouseExit (e);
}
