#pragma once

// Plain rules of the looper-direction and glide cards and of the rearrange
// list: card placement, drop targets and row texts. All in base pixels.

#include <juce_graphics/juce_graphics.h>

namespace ChainOverlayRules
{
    // The looper-direction card for `rowCount` rows above `anchor`, kept
    // 32 px inside the right edge of a panel `panelWidth` wide.
    juce::Rectangle<float> directionCard (juce::Rectangle<int> anchor, int panelWidth, int rowCount);
    // Row `row` of the direction card: its three buttons side by side.
    juce::Rectangle<int> directionRow (juce::Rectangle<float> card, int row, int rowCount);
    // The glide card above `anchor`.
    juce::Rectangle<float> glideCard (juce::Rectangle<int> anchor, int panelWidth);
    // The card's pointer: a triangle from the card's bottom edge down at the
    // anchor's centre.
    juce::Path cardPointer (juce::Rectangle<float> card, juce::Rectangle<int> anchor);

    // Where a stage dragged from `from` lands when released over row
    // `overRow` (y range rowY..rowY + rowHeight) at drag height `dragY`;
    // -1 when nothing moves.
    int dropTarget (int from, int overRow, int rowY, int rowHeight, int dragY, int chainCount);
    // "3. Morph (Tranpose)" and the like.
    juce::String rearrangeRowText (int index, int kind, int mode);
}
