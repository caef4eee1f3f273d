#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing of the editor's pictures: a dusk landscape in the editor's
// palette. Every function is deterministic (fixed seeds), so rerunning the
// generator reproduces the committed PNGs.
namespace Art
{
// The editor's fourteen palette colours, 1-based like the palette's fields.
juce::Colour paletteColour (int n);

// The typefaces the logo and the mock title use (DejaVu Sans from the system).
void setTypefaces (juce::Typeface::Ptr regular, juce::Typeface::Ptr bold);
juce::Typeface::Ptr regularTypeface();

enum class Icon { play, pause, stop, menu };

juce::Image drawLogoBox();
juce::Image drawLogo();
juce::Image drawBackground();
juce::Image drawDecoration (bool lowerRight);
juce::Image drawNearStrip (int index);   // 0..2
juce::Image drawFarPicture (int index);  // 0..3
juce::Image drawIcon (Icon icon);
juce::Image drawVisualTexture();

// Draws the picture listed under this file name; invalid when unknown.
juce::Image drawPictureNamed (const juce::String& fileName);
} // namespace Art
