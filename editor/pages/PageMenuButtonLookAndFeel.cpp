/*
 * Takes the base menu-button text, then moves it into an inset area and picks its font by whether
 * the text fits that width.
 */
#include "editor/pages/PageMenuButtonLookAndFeel.h"

juce::Rectangle<int> PageMenuButtonLookAndFeel::textArea (int w, int h) noexcept
{
    // A 200-wide button gives x 24 and width 168; any width under 32 clamps the text width to 0.
    return { 24, 0, juce::jmax (0, w - 32), h };
}

juce::Font PageMenuButtonLookAndFeel::fontFor (const juce::String& text, int width) const
{
    for (const auto* font : { &metrics.font2, &metrics.font4 })
        if (AppFont::textWidth (*font, text) <= width)
            return *font;
    return metrics.font5;
}

TextFit::Text PageMenuButtonLookAndFeel::buttonText (const juce::TextButton& button) const
{
    auto t = MenuButtonLookAndFeel::buttonText (button);
    t.area = textArea (button.getWidth(), button.getHeight());
    t.font = fontFor (t.text, t.area.getWidth());
    return t;
}
