#pragma once

// The home page's option cards (mode, progression, slew, reverse): the page
// under a half-black shade, the card in the card colour, and a pointer
// from the card's edge toward the control that opened it.

#include "editor/look/AppPalette.h"

#include <juce_graphics/juce_graphics.h>

namespace CardPaint
{
    constexpr juce::uint8 shadeAlpha = 0x80;
    constexpr float cornerSize = 8.0f, pointerSize = 16.0f;

    // A triangle on the card edge at y = edge, centred on cx, its tip
    // `size` above the edge (up) or below it.
    inline juce::Path pointer (float cx, float edge, bool up, float size = pointerSize)
    {
        const float tip = up ? edge - size : edge + size;
        juce::Path p;
        p.addTriangle (cx - size, edge, cx + size, edge, cx, tip);
        return p;
    }

    inline void paint (juce::Graphics& g, const AppPalette& palette, juce::Rectangle<float> card,
                       const juce::Path& cardPointer)
    {
        g.fillAll (juce::Colours::black.withAlpha (shadeAlpha));
        g.setColour (palette.colour3);
        g.fillRoundedRectangle (card, cornerSize);
        g.fillPath (cardPointer);
    }
}
