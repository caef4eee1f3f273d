/*
 * Draws one picture in all three button states, using the opacities of either the normal set or
 * the dimmed set. setDimmed and setUndimmed act only when the set actually changes, and both make
 * the button interactive. The mouse-down and mouse-up handlers run an optional callback first and
 * pass the event on only if the button still exists.
 */
#include "editor/widgets/StandardImageButton.h"

StandardImageButton::StandardImageButton (const juce::Image& picture)
    : juce::ImageButton (juce::String()), image (picture)
{
    applySet (false);
}

StandardImageButton::Opacities StandardImageButton::opacitiesFor (bool dimmedSet)
{
    // The normal set fades on hover and press (1.0, 0.9, 0.8); the dimmed set brightens instead
    // (0.7, 0.8, 0.9).
    return dimmedSet ? Opacities { 0.7f, 0.8f, 0.9f } : Opacities { 1.0f, 0.9f, 0.8f };
}

void StandardImageButton::applySet (bool dimmedSet)
{
    const auto opacity = opacitiesFor (dimmedSet);
    // A fully transparent overlay, so the picture is drawn with no tint.
    const juce::Colour noOverlay (0x00ffffff);
    // The button keeps its size while the pictures rescale with it and keep their proportions. A
    // hit-test threshold of 0 makes the whole area clickable.
    setImages (false, true, true,
               image, opacity.normal, noOverlay,
               image, opacity.over, noOverlay,
               image, opacity.down, noOverlay,
               0.0f);
}

void StandardImageButton::setUndimmed()
{
    if (! dimmed)
        return;
    interactive = true;
    applySet (false);
    dimmed = false;
}

void StandardImageButton::setDimmed()
{
    if (dimmed)
        return;
    interactive = true;
    applySet (true);
    dimmed = true;
}

void StandardImageButton::mouseEnter (const juce::MouseEvent& e)
{
    // When not interactive, the base handler is skipped, so the button takes no hover state.
    if (! interactive)
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        return;
    }
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    juce::ImageButton::mouseEnter (e);
}

void StandardImageButton::mouseExit (const juce::MouseEvent& e)
{
    if (! interactive)
        return;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    juce::ImageButton::mouseExit (e);
}

bool StandardImageButton::survives (const std::function<void()>& callback)
{
    // Returning true when disabled or without a callback still lets the base handler run.
    if (! isEnabled() || ! callback)
        return true;

    // The callback may close whatever holds this button.
    const SafePointer<StandardImageButton> self (this);
    callback();
    // The SafePointer becomes null if the callback deleted this button, and the caller then skips
    // the base handler.
    return self != nullptr;
}

void StandardImageButton::mouseDown (const juce::MouseEvent& e)
{
    if (survives (onMouseDown))
        juce::ImageButton::mouseDown (e);
}

void StandardImageButton::mouseUp (const juce::MouseEvent& e)
{
    if (survives (onMouseUp))
        juce::ImageButton::mouseUp (e);
}

void StandardImageButton::paint (juce::Graphics& g)
{
    // Pictures are scaled with the window.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    juce::ImageButton::paint (g);
}
