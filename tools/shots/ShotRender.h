#pragma once

// Renders a component headless, as the editor would show it at a window
// scale, and writes the picture as PNG.

#include <juce_gui_basics/juce_gui_basics.h>

namespace ShotRender
{
    // The component's whole area at the given scale (image size = bounds x scale).
    juce::Image render (juce::Component&, float scale);

    // "look.palette@0.5x.png", "look.palette@1x.png", "look.palette@2x.png".
    juce::String fileName (const juce::String& viewName, float scale);

    // Writes image as PNG to file, creating its folder. False on failure.
    bool writePng (const juce::Image& image, const juce::File& file);
}
