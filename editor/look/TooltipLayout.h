#pragma once

// How a tooltip wraps and how big its box is, as plain rules: the width of
// a text is passed in, so tests can state widths instead of measuring fonts.

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace TooltipLayout
{
    // Width of a text in whole pixels (rounded up).
    using TextWidth = std::function<int (const juce::String&)>;

    // Lines the text takes when each of its lines wraps at maxWidth: one per
    // line break-separated line, plus one for every full maxWidth it spans.
    int countLines (const juce::String& text, int maxWidth, const TextWidth& widthOf);

    // The tooltip box: at (margin, margin), margin wider than the text (at
    // most maxWidth) and margin taller than its lines.
    juce::Rectangle<int> bounds (const juce::String& text, int maxWidth, int margin,
                                 float lineHeight, const TextWidth& widthOf);
}
