#include "editor/look/AppLookAndFeel.h"

#include "editor/look/TooltipLayout.h"

AppLookAndFeel::AppLookAndFeel() = default;

TextFit::Text AppLookAndFeel::buttonText (juce::TextButton& button)
{
    // JUCE's own placement: indents that follow the corner and the font.
    TextFit::Text t;
    t.text = button.getButtonText();
    t.font = getTextButtonFont (button, button.getHeight());
    // Worked example: take a 100 x 30 button, unconnected, with a 20 px font. yIndent = min(4, 9)
    // = 4, cornerSize = 15 and fontHeight = 12, so each side indent is min(12, 2 + 7) = 9, leaving
    // an 82 x 22 area.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (t.font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    t.area = { leftIndent, yIndent, button.getWidth() - leftIndent - rightIndent, button.getHeight() - 2 * yIndent };
    t.maximumLines = 2;
    return t;
}

void AppLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // A disabled button keeps its toggle-state colour at half alpha.
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // A button too narrow for its indents draws no text at all.
    if (const auto t = buttonText (button); t.area.getWidth() > 0)
        t.draw (g);
}

std::vector<TextFit::Text> AppLookAndFeel::textsOf (juce::Component& c)
{
    // Only text buttons report text; any other component yields an empty list.
    if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        return { buttonText (*button) };
    return {};
}

void AppLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                    bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                    bool isMouseOver, bool)
{
    const auto thumb = (isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                            : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height))
                           .reduced (1);

    // A thumb of 2 px or less has nothing left to show; rounding it would
    // still smear a pixel of colour.
    if (thumb.isEmpty())
        return;

    // Hovering raises the thumb's alpha from 128 to 191.
    g.setColour (palette.colour5.withAlpha ((juce::uint8) (isMouseOver ? 191 : 128)));
    g.fillRoundedRectangle (thumb.toFloat(), 3.0f);
}

juce::Typeface::Ptr AppLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    // The font argument is ignored: every request, whatever its name or style, gets the embedded
    // face.
    return typeface;
}

void AppLookAndFeel::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                                      const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&)
{
    // Only the button argument is swapped. Image, position, overlay and opacity pass through
    // unchanged, so the caller's own opacity still applies.
    LookAndFeel_V2::drawImageButton (g, image, imageX, imageY, imageW, imageH, overlayColour, imageOpacity, enabledStandIn);
}

int AppLookAndFeel::measure (const juce::String& text) const
{
    return AppFont::textWidth (font, text);
}

int AppLookAndFeel::countTooltipLines (const juce::String& text) const
{
    // Uses the same width cap and measure as getTooltipBounds, so drawTooltip fits the text into
    // as many lines as the bounds were sized for.
    return TooltipLayout::countLines (text, tooltipMaxWidth, [this] (const juce::String& s) { return measure (s); });
}

juce::Rectangle<int> AppLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int>, juce::Rectangle<int>)
{
    // The screen position and parent area are ignored, so the size depends only on the text, the
    // margin and the width cap. That cap is (int) (784 * 0.8 - 24) = 603 px.
    return TooltipLayout::bounds (tipText, tooltipMaxWidth, metrics.margin, font.getHeight(),
                                  [this] (const juce::String& s) { return measure (s); });
}

void AppLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const int lines = countTooltipLines (text);
    const auto justification = juce::Justification::centredLeft;

    juce::GlyphArrangement layout;
    // The text is laid out first only to find its widest line, so the dark backing hugs the text
    // instead of filling the tooltip's width.
    layout.addFittedText (font, text, (float) metrics.margin / 2.0f, 0.0f, (float) (width - metrics.margin), (float) height,
                          justification, lines, 1.0f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 166));
    // The backing is the text's width plus one margin: the text starts at margin/2, so half a
    // margin shows on each side.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) metrics.margin + layout.getBoundingBox (0, -1, true).getWidth(),
                            (float) height, 8.0f);

    g.setColour (palette.colour5);
    g.setFont (font);
    g.drawFittedText (text, juce::Rectangle<int> (metrics.margin / 2, 0, width - metrics.margin, height),
                      justification, lines, 1.0f);
}
