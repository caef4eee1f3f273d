/*
 * Colours the box when it is built, then swaps the cursor and the tooltip as the mouse enters and
 * leaves.
 */
#include "editor/widgets/StandardComboBox.h"

StandardComboBox::StandardComboBox() : juce::ComboBox (juce::String())
{
    setColour (juce::ComboBox::textColourId, palette.colour5);
    setColour (juce::ComboBox::arrowColourId, palette.colour5);
}

void StandardComboBox::mouseEnter (const juce::MouseEvent&)
{
    if (isEnabled())
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // Forced so the new cursor appears at once, not only after the mouse next moves.
        juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
    }
    else
    {
        // Sets the label's tooltip too.
        setTooltip ({});
    }
}

void StandardComboBox::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
    // Restored whether or not the box was enabled on entry, so a tooltip cleared while it was
    // disabled comes back.
    setTooltip (storedTooltip);
}
