#pragma once

// Drop-down boxes drawn as their text and a small chevron (and optionally
// an underline), with pop-up lists of plain bands in the background colour.
// Set on a juce::ComboBox (StandardComboBox) with setLookAndFeel; the box's
// pop-up takes the look too. The owner sets the public members after
// construction and detaches the look before it goes.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

class StandardComboBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    StandardComboBoxLookAndFeel();

    // Pop-up items show the first of these that begins with their text.
    void setItemDescriptions (const juce::StringArray& descriptions);

    // The chevron's zone: 20 px wide at the right, 8 px further in while the
    // shown text measures under 110 px.
    virtual juce::Rectangle<int> getArrowZone (int width, int height);

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    const AppPalette palette {};
    const AppMetrics metrics {};

    juce::StringArray itemDescriptions;
    bool showItemDescriptions = false;
    float popupItemFontHeight = 24.0f;      // without compactFont
    int measuredTextWidth = 0;              // the shown text in font F1, as last painted
    bool drawUnderline = false;
    bool centreText = false;                // box text and pop-up items centred
    bool compactFont = false;               // F2 box and item font, 44 px items (F2 box font also
                                            // in a box lower than F1)
    juce::Component* popupParent = nullptr; // pop-ups become its children; not owned

protected:
    // The text a pop-up item shows.
    juce::String itemText (const juce::String& text) const;

    void fillPopupItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted) const;

    // The chevron in the zone, stroked 2.5 px at alpha 0.9 (0.2 when disabled).
    static void drawChevron (juce::Graphics&, juce::Rectangle<int> zone, juce::Colour, bool enabled);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandardComboBoxLookAndFeel)
};

// A box that reads like a heading: its text and chevron centred together.
class LabelComboBoxLookAndFeel : public StandardComboBoxLookAndFeel
{
public:
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    int arrowWidth = 16;
    int labelTextWidth = 100;               // the shown text in font, as last painted
    juce::Font font = metrics.font4;        // box and pop-up item font
};
