#pragma once

// Rescales pictures once, with care: each output pixel averages the whole
// area of the source it covers when shrinking (so a logo shrunk twelve
// times keeps its edges smooth instead of dropping most of its pixels) and
// interpolates linearly when enlarging. Slow next to a plain draw; meant
// for pictures cached at a window scale.

#include <juce_graphics/juce_graphics.h>

namespace ImageResampler
{
    // The part `area` of source (in source pixels, fractions allowed),
    // rescaled to width x height. The result is ARGB.
    juce::Image resample (const juce::Image& source, juce::Rectangle<float> area, int width, int height);

    // The whole source rescaled to width x height.
    juce::Image resample (const juce::Image& source, int width, int height);

    // What a fill-destination placement of source into a width x height
    // box shows: scaled to cover the box, centred, the excess cropped.
    juce::Image cover (const juce::Image& source, int width, int height);
}
