#include "editor/pages/PageMenuButtonLookAndFeel.h"

juce::Rectangle<int> PageMenuButtonLookAndFeel::textArea (int w, int h) noexcept
{
    return { 24, 0, juce::jmax (0, w - 32), h };
}

juce::Font PageMenuButtonLookAndFeel::fontFor (const juce::String& text, int width) const
{
    for (const auto* font : { &metrics.font2, &metrics.font4 })
        if (AppFont::textWidth (*font, text) <= width)
            return *font;
    return metrics.font5;
}

void PageMenuButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto area = textArea (button.getWidth(), button.getHeight());
    g.setColour (textColour (button.isEnabled()));
    g.setFont (fontFor (button.getButtonText(), area.getWidth()));
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 1);
}
