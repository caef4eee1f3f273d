/*
 * Places the two cards that pop up above an anchor control, and computes the rearrange list's drop
 * index and row labels, all as pure functions of their arguments. Both cards are centred on the
 * anchor's x, pulled left by `keptInside` when they would pass the panel's right margin, and end
 * one margin above the anchor. `cardPointer` joins a card's bottom edge to the anchor's centre.
 */
#include "editor/home/ChainOverlayRules.h"

#include "editor/look/CardPaint.h"
#include "engine/PitchSequencerManager.h"

namespace ChainOverlayRules
{
namespace
{
    constexpr int s = 20, m = 16;

    float keptInside (float x, float width, int panelWidth)
    {
        // limit is the largest left edge that still leaves 2·m (32 px) free on the right. Only the
        // right side is clamped, so a card near the left edge can start at a negative x.
        const auto limit = (float) (panelWidth - 2 * m) - width;
        return juce::jmin (x, limit);
    }
}

juce::Rectangle<float> directionCard (juce::Rectangle<int> anchor, int panelWidth, int rowCount)
{
    const auto width = (float) (18 * s + 2 * m);
    // Each row takes 30 px, with 16 px around and between rows. Three rows give 90 + 64 = 154; the
    // width is 18·20 + 32 = 392.
    const auto height = 1.5f * (float) s * (float) rowCount + (float) (m * (rowCount + 1));
    const auto x = keptInside ((float) anchor.getCentreX() - width / 2.0f, width, panelWidth);
    return { x, (float) anchor.getY() - height - (float) m, width, height };
}

juce::Rectangle<int> directionRow (juce::Rectangle<float> card, int row, int rowCount)
{
    const int rowHeight = 3 * s / 2;
    // Seven rows would reach above the page: they start at a fixed height.
    const int top = rowCount >= 7 ? 48 : juce::roundToInt (card.getY()) + m;
    // Rows step by 46 px (30 + 16), so row 2 starts 92 below row 0.
    return { juce::roundToInt (card.getX()) + m, top + row * (rowHeight + m), 18 * s, rowHeight };
}

juce::Rectangle<float> glideCard (juce::Rectangle<int> anchor, int panelWidth)
{
    constexpr int k = 112;
    const auto width = (float) (k + 2 * m);
    // The card is 144 wide and 112 + 20 + 40 = 172 tall.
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

    // A release in the row's upper half means the gap before it, otherwise the gap after it. Gaps
    // past the dragged stage shift down by one once it is removed. From 1, released low over row
    // 3: gap 4 gives index 3. Released high over row 2: gap 2 gives 1, which equals from, so -1.
    const int gap = dragY <= rowY + rowHeight / 2 ? overRow : overRow + 1;
    int to = gap > from ? gap - 1 : gap;
    to = to < 0 ? 0 : juce::jmin (to, chainCount - 1);
    return to == from ? -1 : to;
}

juce::String rearrangeRowText (int index, int kind, int mode)
{
    // The single-module kinds go unnamed: the list never offers to move them.
    const auto name = PitchSequencerManager::isSingleOnlyKind (kind) ? juce::String() : PitchSequencerManager::kindName (kind);

    // Passing kinds carry no mode suffix. Other kinds map modes 1 to 3 to a suffix and any other
    // mode to none.
    juce::String suffix;
    if (! PitchSequencerManager::isPassingKind (kind))
        suffix = mode == 1 ? " (Generate)" : mode == 2 ? " (Tranpose)" : mode == 3 ? " (Branch)" : "";

    // index is zero-based but shown one-based, so index 2 reads "3. ".
    return juce::String (index + 1) + ". " + name + suffix;
}
}
