/*
 * Paints flat switcher and tab buttons: a selection mark, then a hover wash over it, then the
 * text. selectionState decides whether the mark is drawn at all, and selectionUnderlined whether
 * it is a full fill or a thin line along the bottom of the wash. compact and largeFont pick the
 * size of the wash and the font. Because the wash is painted after the mark, hovering lightens a
 * selected button's fill as well.
 */
#include "editor/look/PageSwitcherButtonLookAndFeel.h"

namespace
{
    constexpr float cornerSize = 6.0f;
    constexpr float washInset = 4.5f;
    constexpr float underlineThickness = 2.0f;
    constexpr juce::uint8 selectedFillAlpha = 0xbf;
    constexpr juce::uint8 unselectedTextAlpha = 128;
}

PageSwitcherButtonLookAndFeel::PageSwitcherButtonLookAndFeel() = default;

juce::Rectangle<float> PageSwitcherButtonLookAndFeel::washArea (int w, int h) const
{
    // Compact covers the whole button; otherwise the wash keeps 4.5 px off every side, so a 60 by
    // 30 button gets a 51 by 21 wash.
    if (compact)
        return { 0.0f, 0.0f, (float) w, (float) h };
    return { washInset, washInset, juce::jmax (0.0f, (float) w - 2 * washInset), juce::jmax (0.0f, (float) h - 2 * washInset) };
}

juce::uint8 PageSwitcherButtonLookAndFeel::washAlpha (bool highlighted, bool down)
{
    // An idle button draws a fully transparent wash; hover gives alpha 26 and a press 51, with the
    // press taking priority.
    return down ? 51 : highlighted ? 26 : 0;
}

const juce::Font& PageSwitcherButtonLookAndFeel::textFont() const
{
    return compact ? metrics.font4 : largeFont ? metrics.font3 : metrics.font1;
}

juce::Colour PageSwitcherButtonLookAndFeel::textColour() const
{
    // Only a filled selection switches the text to colour 1; the text of an underlined tab stays
    // colour 5.
    if (selectionState == selected && ! selectionUnderlined)
        return palette.colour1;     // on the light fill
    // Plain buttons and selected tabs both use full colour 5, while unselected buttons use half
    // alpha.
    if (selectionState == unselected)
        return palette.colour5.withAlpha (unselectedTextAlpha);
    return palette.colour5;
}

juce::Rectangle<int> PageSwitcherButtonLookAndFeel::textArea (int w, int h) const
{
    // The area moves down by textYOffset without getting shorter, and the int cast drops any
    // fraction of the offset.
    return { 0, (int) textYOffset, w, h };
}

juce::Rectangle<float> PageSwitcherButtonLookAndFeel::selectionMarkArea (int w, int h) const
{
    if (selectionState != selected)
        return {};

    // A selected 60 by 30 non-compact tab gets a line from x 10.5 to 49.5 and from y 23.5 to 25.5.
    const auto area = washArea (w, h);
    if (! selectionUnderlined)
        return area;
    // Along the bottom of the wash, short of its rounded corners.
    return area.withTrimmedLeft (cornerSize).withTrimmedRight (cornerSize)
               .withTop (area.getBottom() - underlineThickness);
}

juce::Colour PageSwitcherButtonLookAndFeel::selectionMarkColour() const
{
    return palette.colour5.withAlpha (selectedFillAlpha);
}

void PageSwitcherButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                          bool highlighted, bool down)
{
    const int w = button.getWidth(), h = button.getHeight();

    const auto mark = selectionMarkArea (w, h);
    if (! mark.isEmpty())
    {
        g.setColour (selectionMarkColour());
        // A corner radius of half the line's thickness fully rounds the underline's ends.
        if (selectionUnderlined)
            g.fillRoundedRectangle (mark, underlineThickness / 2);
        else
            g.fillRoundedRectangle (mark, cornerSize);
    }

    g.setColour (palette.colour5.withAlpha (washAlpha (highlighted, down)));
    g.fillRoundedRectangle (washArea (w, h), cornerSize);
}

void PageSwitcherButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (textColour());
    buttonText (button).draw (g);
}

TextFit::Text PageSwitcherButtonLookAndFeel::buttonText (const juce::TextButton& button) const
{
    TextFit::Text t;
    t.text = button.getButtonText();
    t.font = textFont();
    t.area = textArea (button.getWidth(), button.getHeight());
    t.minimumHorizontalScale = 1.0f;
    return t;
}

std::vector<TextFit::Text> PageSwitcherButtonLookAndFeel::textsOf (juce::Component& c)
{
    // Components other than text buttons give no text.
    if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        return { buttonText (*button) };
    return {};
}
