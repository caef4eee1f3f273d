#pragma once

// Where the combo-box looks put their text and chevron, and what their
// pop-up items show, as plain rules. Widths are passed in (measured by the
// look), so the thresholds are tested without fonts.

#include <juce_graphics/juce_graphics.h>

namespace ComboBoxLayout
{
    // Boxes whose text measures less than this get their text and chevron
    // moved in by textShift.
    constexpr int narrowTextWidth = 110;
    constexpr int textShift = 8;                // half the margin
    constexpr int arrowZoneWidth = 20;

    // 8 while the measured text is narrower than 110 px, else 0.
    int shiftFor (int measuredTextWidth) noexcept;

    // (W - 20 - shift, 0, 20, H).
    juce::Rectangle<int> arrowZone (int width, int height, int measuredTextWidth) noexcept;

    // The box label: up to the chevron zone when centred, else from the
    // shift to the box's right edge.
    juce::Rectangle<int> labelBounds (int width, int height, int measuredTextWidth, bool centreText) noexcept;

    // The left-aligned label reaches the box's right edge; its text stops
    // this far inside it, a few pixels before the chevron, and is squeezed
    // or shortened there rather than drawn under it.
    constexpr int chevronGap = 4;
    int labelTextRightInset (int measuredTextWidth) noexcept;

    // The first description that begins with the item's text (case-
    // sensitive), else the item's own text.
    juce::String describedItem (const juce::String& itemText, const juce::StringArray& descriptions);

    // 44 with the compact font (1.5 x margin + 20), else 2 x margin + the
    // item font height, truncated.
    int popupItemHeight (bool compactFont, float popupItemFontHeight) noexcept;

    // The label look centres its text and chevron as one group: the group's
    // left edge, max(0, (W - (text + arrow + 4)) / 2) ...
    int labelGroupOffset (int width, int textWidth, int arrowWidth) noexcept;

    // ... and where its chevron zone starts, 4 px after the text.
    int labelChevronX (int width, int textWidth, int arrowWidth) noexcept;
}
