#pragma once

// The editor's drop-down box: text and arrow in the text colour, a hand
// cursor while hovered. A disabled box shows no tooltip; leaving the box
// restores storedTooltip (which replaces any tooltip set by other means).
// Its look comes from the owner through setLookAndFeel (the combo looks).
//
// JUCE's box already listens to the mouse over its text label (also after
// a look change replaces the label), so hovering the label runs the same
// enter and exit handling as hovering the box.

#include "editor/look/AppPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

class StandardComboBox : public juce::ComboBox
{
public:
    StandardComboBox();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    juce::String storedTooltip;
    const AppPalette palette {};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandardComboBox)
};
