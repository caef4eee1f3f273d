#include "editor/home/ChainOverlayRules.h"

#include "editor/look/CardPaint.h"

namespace ChainOverlayRules
{
namespace
{
    constexpr int s = 20, m = 16;

    float keptInside (float x, float width, int panelWidth)
    {
        const auto limit = (float) (panelWidth - 2 * m) - width;
        return juce::jmin (x, limit);
    }
}

juce::Rectangle<float> directionCard (juce::Rectangle<int> anchor, int panelWidth, int rowCount)
{
    const auto width = (float) (18 * s + 2 * m);
    const auto height = 1.5f * (float) s * (float) rowCount + (float) (m * (rowCount + 1));
    const auto x = keptInside ((float) anchor.getCentreX() - width / 2.0f, width, panelWidth);
    return { x, (float) anchor.getY() - height - (float) m, width, height };
}

juce::Rectangle<int> directionRow (juce::Rectangle<float> card, int row, int rowCount)
{
    const int rowHeight = 3 * s / 2;
    // Seven rows would reach above the page: they start at a fixed height.
    const int top = rowCount >= 7 ? 48 : juce::roundToInt (card.getY()) + m;
    return { juce::roundToInt (card.getX()) + m, top + row * (rowHeight + m), 18 * s, rowHeight };
}

juce::Rectangle<float> glideCard (juce::Rectangle<int> anchor, int panelWidth)
{
    constexpr int k = 112;
    const auto width = (float) (k + 2 * m);
    const auto height = (float) k + (float) s + 2.5f * (float) m;
    const auto x = keptInside ((float) anchor.getCentreX() - width / 2.0f, width, panelWidth);
    return { x, (float) anchor.getY() - height - (float) m, width, height };
}

juce::Path cardPointer (juce::Rectangle<float> card, juce::Rectangle<int> anchor)
{
    return CardPaint::pointer ((float) anchor.getCentreX(), card.getBottom(), false, (float) m);
}

int dropTarget (int from, int overRow, int rowY, int rowHeight, int dragY, int chainCount)
{
    if (overRow < 0 || overRow == from)
        return -1;

    const int gap = dragY <= rowY + rowHeight / 2 ? overRow : overRow + 1;
    int to = gap > from ? gap - 1 : gap;
    to = to < 0 ? 0 : juce::jmin (to, chainCount - 1);
    return to == from ? -1 : to;
}

juce::String rearrangeRowText (int index, int kind, int mode)
{
    static const char* const names[] = { "", "", "", "Step", "Morph", "Weight", "Sum", "Brownian", "Probability",
                                         "Chord", "Channel", "Beat", "Limiter", "Timing" };
    const juce::String name = kind >= 0 && kind < (int) std::size (names) ? names[kind] : "";

    juce::String suffix;
    if (! juce::StringArray { "Probability", "Chord", "Channel", "Timing", "Limiter" }.contains (name))
        suffix = mode == 1 ? " (Generate)" : mode == 2 ? " (Tranpose)" : mode == 3 ? " (Branch)" : "";

    return juce::String (index + 1) + ". " + name + suffix;
}
}
