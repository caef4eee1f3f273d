/*
 * Mouse overrides that set the resize cursor and fire onMouseUp, each then handing the event to
 * juce::Slider so its own dragging behaves as usual.
 */
#include "editor/widgets/StandardKnob.h"

StandardKnob::StandardKnob() = default;

void StandardKnob::mouseEnter (const juce::MouseEvent& e)
{
    if (isEnabled())
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    juce::Slider::mouseEnter (e);
}

void StandardKnob::mouseExit (const juce::MouseEvent& e)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    juce::Slider::mouseExit (e);
}

void StandardKnob::mouseUp (const juce::MouseEvent& e)
{
    // The owner's callback runs before the slider finishes its own release handling.
    if (onMouseUp)
        onMouseUp();
    juce::Slider::mouseUp (e);
}
