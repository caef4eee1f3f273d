/*
 * Gives a label the editor's text look: font, justification and the text colour of a default
 * AppPalette. show sets the text first, without notifying listeners, and then applies the same
 * look.
 */
#include "editor/widgets/TextLabel.h"

#include "editor/look/AppPalette.h"

namespace TextLabel
{
    void style (juce::Label& label, const juce::Font& font, juce::Justification justification)
    {
        label.setFont (font);
        label.setJustificationType (justification);
        label.setColour (juce::Label::textColourId, AppPalette {}.colour5);
    }

    void show (juce::Label& label, const juce::String& text, const juce::Font& font, juce::Justification justification)
    {
        label.setText (text, juce::dontSendNotification);
        style (label, font, justification);
    }
}
