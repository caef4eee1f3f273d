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
    const int height = juce::jmax (0, juce::jmax (0, h - topInset) - bottomInset);
    juce::Rectangle<float> area (0.0f, (float) topInset, (float) w, (float) height);
    if (halfPixelInset)
        area = { area.getX() + 0.25f, area.getY() + 0.25f,
                 juce::jmax (0.0f, area.getWidth() - 0.5f), juce::jmax (0.0f, area.getHeight() - 0.5f) };
    return area;
}

juce::Colour NestledButtonLookAndFeel::fillColour (const juce::String& text, int w, bool highlighted, bool down) const
{
    auto colour = [&]
    {
        if (accent)
            return palette.colour4.withAlpha (accentAlpha);
        if ((text == "Off" && w < offDimsBelowWidth) || text == "LOOPER NOT HERE")
            return palette.colour2.withAlpha (dimFillAlpha);
        if (isRandomText (text))
            return palette.colour2;
        return palette.colour4;
    }();

    if (highlighted)
        colour = colour.brighter (down ? 0.1f : 0.05f);
    return colour;
}

juce::Colour NestledButtonLookAndFeel::textColour (const juce::String& text) const
{
    if (text == "Off" || isRandomText (text))
        return palette.colour5.withAlpha (dimTextAlpha);
    if (text == "LOOPER NOT HERE")
        return palette.colour5.withAlpha (looperAwayTextAlpha);
    return palette.colour5;
}

juce::String NestledButtonLookAndFeel::displayText (const juce::String& text)
{
    if (text == "LOOPER HERE" || text == "LOOPER NOT HERE")
        return juce::String::charToString (0x25b4);
    return text;
}

const juce::Font& NestledButtonLookAndFeel::textFont (int w) const
{
    return w < smallFontBelowWidth ? metrics.font5 : metrics.font4;
}

NestledButtonLookAndFeel::TextPlacement NestledButtonLookAndFeel::textPlacement (int w, int h, float textWidth) const
{
    const int side = textWidth * narrowestText <= (float) (w - 2 * textSideInset) ? textSideInset : 0;
    const int available = h - bottomInset - topInset;
    // A short button centres its text; a taller one keeps it near the top.
    const bool centred = available * 2 <= 3 * metrics.margin;
    const int m = centred ? 0 : juce::jmin (maxTextMargin, (int) (available * 0.3));
    return { { side, textYOffset + topInset + m, juce::jmax (0, w - 2 * side), juce::jmax (0, available - 2 * m) },
             centred ? juce::Justification::centred : juce::Justification::centredTop };
}

void NestledButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                     bool highlighted, bool down)
{
    const auto area = shapeArea (button.getWidth(), button.getHeight());
    juce::Path shape;
    shape.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), cornerRadius, cornerRadius,
                               roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight);

    g.setColour (fillColour (button.getButtonText(), button.getWidth(), highlighted, down));
    g.fillPath (shape);
}

void NestledButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto text = displayText (button.getButtonText());
    const auto& font = textFont (button.getWidth());
    const auto placement = textPlacement (button.getWidth(), button.getHeight(), font.getStringWidthFloat (text));

    g.setColour (textColour (button.getButtonText()));
    g.setFont (font);
    // FreeType sets some texts a little wider than the fixed button widths
    // allow ("Hide stages" in 96 px): narrowed slightly rather than cut.
    g.drawFittedText (text, placement.area, placement.justification, 1, narrowestText);
}
