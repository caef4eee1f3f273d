#pragma once

// The speech bubble that shows a knob's or slider's value while it is
// dragged or hovered. Shared by the dial, roller and simple slider looks.

#include <juce_graphics/juce_graphics.h>

namespace ValueBubble
{
    // Fills the bubble around body pointing at tip in the background colour
    // at alpha 0.8; no outline.
    void draw (juce::Graphics&, juce::Colour background, juce::Point<float> tip, juce::Rectangle<float> body);
}
