#pragma once

// The one place that makes fonts and measures text. Every font of the
// editor is built on the embedded typeface directly, so it comes out in
// that face whatever look is installed and whatever JUCE's process-wide
// typeface cache resolved before. (A port to JUCE 8's FontOptions and
// GlyphArrangement::getStringWidth changes this file only.)

#include <juce_graphics/juce_graphics.h>

namespace AppFont
{
    // The embedded DejaVu Sans, loaded once per process (freed at JUCE's
    // shutdown; fonts holding it keep it alive).
    juce::Typeface::Ptr typeface();

    // A plain font of the given height in the embedded face.
    juce::Font make (float height);

    // The width of text in font, rounded up to whole pixels.
    int textWidth (const juce::Font& font, const juce::String& text);
}
