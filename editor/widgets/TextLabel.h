#pragma once

// The look of the editor's text labels: a font, a justification and the
// palette's text colour. Whether a label passes presses on, its border and
// how far it may narrow its text stay with its owner.

#include <juce_gui_basics/juce_gui_basics.h>

namespace TextLabel
{
    void style (juce::Label&, const juce::Font&, juce::Justification);

    // Sets the text (without notifying) and the look.
    void show (juce::Label&, const juce::String& text, const juce::Font&, juce::Justification);
}
