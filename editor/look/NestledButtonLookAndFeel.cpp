/*
 * Paints buttons whose shape is the shape area with only the chosen corners rounded. The fill
 * colour is picked from the accent flag and the button's raw text and width, and the text colour
 * from the same raw text. drawButtonText and textsOf both go through buttonText, which combines
 * displayText, textFont and textPlacement and keeps the ink between the shape's sides. The insets
 * and offsets are plain fields that an owner sets; shapeArea and textPlacement read them again on
 * every call, so a change shows at the next paint.
 */
#include "editor/look/NestledButtonLookAndFeel.h"

namespace
{
    constexpr juce::uint8 accentAlpha = 230;
    constexpr juce::uint8 dimFillAlpha = 166;
    constexpr juce::uint8 dimTextAlpha = 166;
    constexpr juce::uint8 looperAwayTextAlpha = 89;
    constexpr int offDimsBelowWidth = 200;
    constexpr int smallFontBelowWidth = 48;
    constexpr int maxTextMargin = 6;

    bool isRandomText (const juce::String& text)
    {
        return text == "Random" || text == "Rand" || text == "R";
    }
}

NestledButtonLookAndFeel::NestledButtonLookAndFeel (float radius, bool topLeft, bool topRight,
                                                    bool bottomLeft, bool bottomRight)
    : cornerRadius (radius), roundTopLeft (topLeft), roundTopRight (topRight),
      roundBottomLeft (bottomLeft), roundBottomRight (bottomRight)
{
}

juce::Rectangle<float> NestledButtonLookAndFeel::shapeArea (int w, int h) const
{
    // Clamps twice so that insets larger than the button give a zero height rather than a negative
    // one: h 20 with topInset 15 and bottomInset 10 gives 0.
    const int height = juce::jmax (0, juce::jmax (0, h - topInset) - bottomInset);
    juce::Rectangle<float> area (0.0f, (float) topInset, (float) w, (float) height);
    // Moves each side in by a quarter pixel, half a pixel in all on each axis, without letting the
    // size drop below zero.
    if (halfPixelInset)
        area = { area.getX() + 0.25f, area.getY() + 0.25f,
                 juce::jmax (0.0f, area.getWidth() - 0.5f), juce::jmax (0.0f, area.getHeight() - 0.5f) };
    return area;
}

juce::Colour NestledButtonLookAndFeel::fillColour (const juce::String& text, int w, bool highlighted, bool down) const
{
    auto colour = [&]
    {
        // The accent overrides every text rule; hover can then only brighten it.
        if (accent)
            return palette.colour4.withAlpha (accentAlpha);
        // "Off" dims only below 200 px wide: at 150 px it takes colour 2 at alpha 166, while at
        // 200 px it falls through to colour 4.
        if ((text == "Off" && w < offDimsBelowWidth) || text == "LOOPER NOT HERE")
            return palette.colour2.withAlpha (dimFillAlpha);
        if (isRandomText (text))
            return palette.colour2;
        return palette.colour4;
    }();

    // Hover brightens by 0.05, and hover with a press by 0.1; a press without hover leaves the
    // colour unchanged.
    if (highlighted)
        colour = colour.brighter (down ? 0.1f : 0.05f);
    return colour;
}

juce::Colour NestledButtonLookAndFeel::textColour (const juce::String& text) const
{
    // The text of "Off" is dimmed at any width, unlike its fill.
    if (text == "Off" || isRandomText (text))
        return palette.colour5.withAlpha (dimTextAlpha);
    if (text == "LOOPER NOT HERE")
        return palette.colour5.withAlpha (looperAwayTextAlpha);
    return palette.colour5;
}

juce::String NestledButtonLookAndFeel::displayText (const juce::String& text)
{
    // Both looper texts show the same glyph. Fill and text colour still tell them apart, because
    // both are computed from the button's raw text.
    if (text == "LOOPER HERE" || text == "LOOPER NOT HERE")
        return juce::String::charToString (0x25b4);
    return text;
}

// With a textSide of 4 on a 100 px button, 92 px are free. A text 100 px wide in F4 squeezes to 85
// px and keeps F4, while one 110 px wide would need 93.5 px and falls to F5.
const juce::Font& NestledButtonLookAndFeel::textFont (int w, float widthInFont4) const
{
    if (w < smallFontBelowWidth)
        return metrics.font5;
    // The smaller font for a text too long for the larger one.
    return widthInFont4 * narrowestText <= (float) (w - 2 * textSide()) ? metrics.font4 : metrics.font5;
}

int NestledButtonLookAndFeel::textSide() const noexcept
{
    // Rounds up so that the fractional clearance becomes whole pixels in the integer text area.
    return textSideInset + (int) std::ceil (TextFit::clearance);
}

NestledButtonLookAndFeel::TextPlacement NestledButtonLookAndFeel::textPlacement (int w, int h) const
{
    const int side = textSide();
    const int available = h - bottomInset - topInset;
    // A short button centres its text; a taller one keeps it near the top.
    const bool centred = available * 2 <= 3 * metrics.margin;
    // When the text is not centred, the margin is 30% of the free height, capped at 6 and
    // truncated: a free height of 40 gives 6, and 15 gives 4.
    const int m = centred ? 0 : juce::jmin (maxTextMargin, (int) (available * 0.3));
    // The area starts below topInset, textYOffset and the margin, and it loses the margin at both
    // the top and the bottom; width and height are clamped at zero.
    return { { side, textYOffset + topInset + m, juce::jmax (0, w - 2 * side), juce::jmax (0, available - 2 * m) },
             centred ? juce::Justification::centred : juce::Justification::centredTop };
}

void NestledButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                     bool highlighted, bool down)
{
    const auto area = shapeArea (button.getWidth(), button.getHeight());
    juce::Path shape;
    // Both corner radii are the same, so only the four flags decide which corners are round.
    shape.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), cornerRadius, cornerRadius,
                               roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight);

    // The raw button text, not displayText, decides the fill, so the two looper texts keep
    // different colours.
    g.setColour (fillColour (button.getButtonText(), button.getWidth(), highlighted, down));
    g.fillPath (shape);
}

TextFit::Text NestledButtonLookAndFeel::buttonText (const juce::TextButton& button) const
{
    const int w = button.getWidth(), h = button.getHeight();
    TextFit::Text t;
    t.text = displayText (button.getButtonText());
    t.font = textFont (w, metrics.font4.getStringWidthFloat (t.text));
    const auto placement = textPlacement (w, h);
    t.area = placement.area;
    t.justification = placement.justification;
    // FreeType sets some texts a little wider than the fixed button widths
    // allow: narrowed slightly rather than cut.
    t.minimumHorizontalScale = narrowestText;
    // The ink range is the shape's sides reduced by textSideInset; the text area is narrower
    // still, because its sides also include the clearance.
    const auto shape = shapeArea (w, h).reduced ((float) textSideInset, 0.0f);
    t.between = juce::Range<float> (shape.getX(), shape.getRight());
    return t;
}

std::vector<TextFit::Text> NestledButtonLookAndFeel::textsOf (juce::Component& c)
{
    if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        return { buttonText (*button) };
    return {};
}

void NestledButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (textColour (button.getButtonText()));
    buttonText (button).draw (g);
}
