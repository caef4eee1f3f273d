#pragma once

// Flat text buttons: page switchers, tabs, and the rocker's "-" and "+".
// Only a faint rounded wash while hovered or pressed, and the text. A
// switcher or tab shows which page is current through selectionState.
// The look has no disabled state of its own: owners dim a disabled button
// through its component alpha.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/TextFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PageSwitcherButtonLookAndFeel : public juce::LookAndFeel_V4,
                                      public TextFit::Source
{
public:
    PageSwitcherButtonLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    // What the drawing decides, for a button of width w and height h.
    juce::Rectangle<float> washArea (int w, int h) const;
    static juce::uint8 washAlpha (bool highlighted, bool down);
    const juce::Font& textFont() const;
    juce::Colour textColour() const;
    juce::Rectangle<int> textArea (int w, int h) const;
    TextFit::Text buttonText (const juce::TextButton&) const;
    std::vector<TextFit::Text> textsOf (juce::Component&) override;
    // The fill behind a selected switcher, or the line under a selected tab;
    // empty unless selected.
    juce::Rectangle<float> selectionMarkArea (int w, int h) const;
    juce::Colour selectionMarkColour() const;

    enum SelectionState { plain = 0, selected = 1, unselected = 2 };

    const AppPalette palette {};
    const AppMetrics metrics {};
    bool compact = false;            // wash over the whole button, font F4
    bool largeFont = false;          // font F3 (when not compact)
    float textYOffset = 0.0f;        // moves the text down, whole pixels
    int selectionState = plain;
    bool selectionUnderlined = false;   // a tab: a selected button is underlined, not filled

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageSwitcherButtonLookAndFeel)
};
