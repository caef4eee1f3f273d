/*
 * Counts a tooltip's lines and sizes its box from text widths measured by the caller. Each line of
 * the text wraps on its own, and the box adds the margin to both sides.
 */
#include "editor/look/TooltipLayout.h"

int TooltipLayout::countLines (const juce::String& text, int maxWidth, const TextWidth& widthOf)
{
    jassert (maxWidth > 0);
    const int wrapWidth = juce::jmax (1, maxWidth);

    int lines = 0;
    for (auto& line : juce::StringArray::fromLines (text))
        lines += widthOf (line) / wrapWidth + 1;
    return lines;
}

juce::Rectangle<int> TooltipLayout::bounds (const juce::String& text, int maxWidth, int margin,
                                            float lineHeight, const TextWidth& widthOf)
{
    const int textWidth = juce::jmin (maxWidth, widthOf (text));
    // The height is truncated: 3 lines of 15.5 px give 46.
    const int textHeight = (int) ((float) countLines (text, maxWidth, widthOf) * lineHeight);
    return { margin, margin, margin + textWidth, textHeight + margin };
}
