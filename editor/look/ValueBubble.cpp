#include "editor/look/ValueBubble.h"

void ValueBubble::draw (juce::Graphics& g, juce::Colour background, juce::Point<float> tip, juce::Rectangle<float> body)
{
    // The maximum area is the body joined with the tip's pixel (just that
    // pixel when the body is empty: Rectangle::getUnion ignores empty ones).
    const auto maximumArea = body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f });
    const auto arrowBase = juce::jmin (15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f);

    juce::Path bubble;
    bubble.addBubble (body.reduced (0.5f), maximumArea, tip, 5.0f, arrowBase);

    g.setColour (background.withAlpha ((juce::uint8) 204));
    g.fillPath (bubble);
}
