/*
 * Computes combo-box geometry from widths the looks measured, so these rules need no fonts. One
 * narrow-text shift feeds the arrow zone, the label bounds and the right text inset alike, which
 * keeps the label and chevron in step.
 */
#include "editor/look/ComboBoxLayout.h"

int ComboBoxLayout::shiftFor (int measuredTextWidth) noexcept
{
    return measuredTextWidth < narrowTextWidth ? textShift : 0;
}

juce::Rectangle<int> ComboBoxLayout::arrowZone (int width, int height, int measuredTextWidth) noexcept
{
    // Example: a 200 x 40 box with 90 px of text gets the zone (172, 0, 20, 40); with 120 px of
    // text it gets (180, 0, 20, 40).
    return { width - arrowZoneWidth - shiftFor (measuredTextWidth), 0, arrowZoneWidth, height };
}

juce::Rectangle<int> ComboBoxLayout::labelBounds (int width, int height, int measuredTextWidth, bool centreText) noexcept
{
    if (centreText)
        return { 0, 0, arrowZone (width, height, measuredTextWidth).getX(), height };
    const int shift = shiftFor (measuredTextWidth);
    return { shift, 0, width, height };
}

int ComboBoxLayout::labelTextRightInset (int measuredTextWidth) noexcept
{
    // The label starts at the shift and the chevron zone ends the shift
    // before the box's edge.
    return 2 * shiftFor (measuredTextWidth) + arrowZoneWidth + chevronGap;
}

juce::String ComboBoxLayout::describedItem (const juce::String& itemText, const juce::StringArray& descriptions)
{
    for (auto& description : descriptions)
        if (description.startsWith (itemText))
            return description;
    return itemText;
}

int ComboBoxLayout::popupItemHeight (bool compactFont, float popupItemFontHeight) noexcept
{
    constexpr float margin = 16.0f, compactFontHeight = 20.0f;
    // The cast truncates: a 17.5 px item font gives 49.
    return (int) (compactFont ? 1.5f * margin + compactFontHeight : 2.0f * margin + popupItemFontHeight);
}

int ComboBoxLayout::labelGroupOffset (int width, int textWidth, int arrowWidth) noexcept
{
    // Example: width 200, text 100 and arrow 20 give (200 - 124) / 2 = 38, putting the chevron at
    // 142. A group wider than the box clamps to 0.
    return juce::jmax (0, (width - (textWidth + arrowWidth + 4)) / 2);
}

int ComboBoxLayout::labelChevronX (int width, int textWidth, int arrowWidth) noexcept
{
    return labelGroupOffset (width, textWidth, arrowWidth) + textWidth + 4;
}
