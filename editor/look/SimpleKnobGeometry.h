#pragma once

// Geometry of the plain rotary knob and the simple vertical slider, as
// plain rules the looks draw from.

#include <juce_graphics/juce_graphics.h>

namespace SimpleKnobGeometry
{
    // Rotary knob: inset 8 for knobs wider than 89 px, 6 above 59, else 4.
    int rotaryInset (int width) noexcept;

    struct Rotary
    {
        float centreX = 0.0f;
        float centreY = 0.0f;   // a sixth of the radius below the middle
        float radius = 0.0f;    // 0 or less: no room to draw
    };

    Rotary rotary (int x, int y, int width, int height) noexcept;

    // The pointer's direction in radians clockwise from 12 o'clock: 5π/4 at
    // pos 0, straight up at 0.5, 11π/4 at 1.
    float pointerAngle (float pos) noexcept;

    // From the track inwards, 16 px long.
    juce::Line<float> pointer (const Rotary&, float pos) noexcept;

    // Simple slider: which parts show for a track from y to y + height, a
    // thumb of radius 8 centred at thumbY and the marker's position.
    struct SliderParts
    {
        bool topCap = false;        // with the stem from the top to the thumb
        bool bottomCap = false;     // with the stem from the thumb to the bottom
        bool marker = false;
    };

    constexpr float thumbRadius = 8.0f;

    SliderParts sliderParts (float y, float height, float thumbY, float markerY, bool showMarker) noexcept;
}
