/*
 * Shows a titled card over a translucent veil: hidden until open brings it to the front, and
 * hidden again by close or by any press outside the card.
 */
#include "editor/home/OverlayStub.h"

OverlayStub::OverlayStub (const juce::String& titleToShow) : title (titleToShow)
{
    setVisible (false);
}

void OverlayStub::open()
{
    setVisible (true);
    toFront (false);
}

void OverlayStub::close()
{
    setVisible (false);
}

juce::Rectangle<int> OverlayStub::getCardBounds() const
{
    // A centred card of 320 by 120 pixels, shrunk to the component's own width or height when the
    // component is smaller.
    return getLocalBounds().withSizeKeepingCentre (juce::jmin (getWidth(), 320), juce::jmin (getHeight(), 120));
}

void OverlayStub::mouseDown (const juce::MouseEvent& e)
{
    if (! getCardBounds().contains (e.getPosition()))
        close();
}

void OverlayStub::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.35f));

    const auto card = getCardBounds().toFloat();
    g.setColour (palette.colour3);
    g.fillRoundedRectangle (card, 8.0f);
    g.setColour (palette.colour5);
    g.setFont (metrics.font2);
    g.drawText (title, card.toNearestInt(), juce::Justification::centred, true);
}
