/*
 * Works out the rotary knob's centre, radius and pointer, and which parts of the simple slider
 * show, as pure functions of the given bounds and positions.
 */
#include "editor/look/SimpleKnobGeometry.h"

#include <cmath>

int SimpleKnobGeometry::rotaryInset (int width) noexcept
{
    return width > 89 ? 8 : (width > 59 ? 6 : 4);
}

SimpleKnobGeometry::Rotary SimpleKnobGeometry::rotary (int x, int y, int width, int height) noexcept
{
    // The radius is half the smaller side minus the inset: 100 by 80 gives 40 - 8 = 32, and the
    // centre then sits 32/6, about 5.3 px, below the middle.
    const int r = juce::jmin (height / 2, width / 2) - rotaryInset (width);
    return { (float) (x + width / 2), (float) (y + height / 2) + (float) r / 6.0f, (float) r };
}

float SimpleKnobGeometry::pointerAngle (float pos) noexcept
{
    // The angle grows by 3π/2 as pos goes from 0 to 1, a clockwise sweep of 270 degrees.
    return juce::MathConstants<float>::pi * (1.25f + 1.5f * pos);
}

juce::Line<float> SimpleKnobGeometry::pointer (const Rotary& knob, float pos) noexcept
{
    // On screen: from the positive x axis, y downwards.
    const auto alpha = pointerAngle (pos) - juce::MathConstants<float>::halfPi;
    // Subtracting π/2 turns the clock angle into a screen angle: pos 0.5 gives 3π/2, which points
    // straight up on screen.
    const auto at = [&] (float radius)
    {
        return juce::Point<float> (knob.centreX + radius * std::cos (alpha), knob.centreY + radius * std::sin (alpha));
    };
    // Starts on the track and ends 16 px inside it; a radius under 16 puts the inner end past the
    // centre.
    return { at (knob.radius), at (knob.radius - 16.0f) };
}

SimpleKnobGeometry::SliderParts SimpleKnobGeometry::sliderParts (float y, float height, float thumbY, float markerY,
                                                                 bool showMarker) noexcept
{
    SliderParts parts;
    // A cap shows only when the thumb's circle stops short of that end; a thumb touching the edge
    // exactly hides the cap.
    parts.topCap = thumbY - thumbRadius > y;
    parts.bottomCap = thumbY + thumbRadius < y + height;
    // The marker shows only outside the thumb's circle, so it is never drawn across the thumb.
    parts.marker = showMarker && (markerY < thumbY - thumbRadius || markerY > thumbY + thumbRadius);
    return parts;
}
