#pragma once

// The menu-button look for the pages' buttons, whose texts are longer than
// a menu row's: the text keeps clear of the chevron, in the row font when
// it fits and in a smaller one when it does not.

#include "editor/look/MenuButtonLookAndFeel.h"

class PageMenuButtonLookAndFeel : public MenuButtonLookAndFeel
{
public:
    TextFit::Text buttonText (const juce::TextButton&) const override;

    // Right of the chevron, to 8 short of the right edge.
    static juce::Rectangle<int> textArea (int w, int h) noexcept;
    // The largest of F2, F4 and F5 in which the text fits the width (F5
    // when none does; the drawing then narrows it).
    juce::Font fontFor (const juce::String& text, int width) const;
};
