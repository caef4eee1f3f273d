/*
 * Implements two combo-box looks. The standard one measures the shown text on each paint and, when
 * that width changes, calls resized so positionComboBoxText moves the label by the ComboBoxLayout
 * rules; the chevron uses the same cached width, so paint and layout agree. It also picks fonts by
 * box height, can show longer item descriptions and can redirect the pop-up's parent. The label
 * look reuses its chevron, item fill and pop-up options but centres text and chevron as one group,
 * laying itself out again on every paint.
 */
#include "editor/look/ComboBoxLookAndFeels.h"

#include "editor/look/ComboBoxLayout.h"

namespace
{
    // A label whose clicks reach the box (it opens the pop-up itself).
    class ComboTextLabel : public juce::Label
    {
    public:
        // Letting clicks pass through means the box itself receives the press that opens its
        // pop-up.
        ComboTextLabel() : juce::Label ({}, {}) { setInterceptsMouseClicks (false, false); }
    };

    void setJustification (juce::Label& label, juce::Justification justification)
    {
        // Only a real change is written and repainted, since layout passes run again from paint.
        if (label.getJustificationType() != justification)
        {
            label.setJustificationType (justification);
            label.repaint();
        }
    }
}

//==============================================================================
StandardComboBoxLookAndFeel::StandardComboBoxLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, palette.colour2.darker (0.2f));
}

void StandardComboBoxLookAndFeel::setItemDescriptions (const juce::StringArray& descriptions)
{
    itemDescriptions = descriptions;
    // Setting descriptions also switches itemText over to using them.
    showItemDescriptions = true;
}

juce::Rectangle<int> StandardComboBoxLookAndFeel::getArrowZone (int width, int height)
{
    return ComboBoxLayout::arrowZone (width, height, measuredTextWidth);
}

void StandardComboBoxLookAndFeel::drawChevron (juce::Graphics& g, juce::Rectangle<int> zone, juce::Colour colour, bool enabled)
{
    const int cx = zone.getX() + zone.getWidth() / 2, cy = zone.getY() + zone.getHeight() / 2;

    juce::Path chevron;
    // The chevron is a V inset 3 px from the zone's sides, with its arms 2 px above centre and its
    // point 3 px below. A 20 px zone therefore draws a mark 14 px wide and 5 px deep.
    chevron.startNewSubPath ((float) (zone.getX() + 3), (float) (cy - 2));
    chevron.lineTo ((float) cx, (float) (cy + 3));
    chevron.lineTo ((float) (zone.getRight() - 3), (float) (cy - 2));

    g.setColour (colour.withAlpha (enabled ? 0.9f : 0.2f));
    g.strokePath (chevron, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void StandardComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                                juce::ComboBox& box)
{
    // The palette text colour is forced on every paint, overriding any colour set on the box. It
    // is checked first so an unchanged colour isn't written again.
    if (box.findColour (juce::ComboBox::textColourId) != palette.colour5)
        box.setColour (juce::ComboBox::textColourId, palette.colour5);

    // The text position and the chevron follow the width of the shown text:
    // lay the box out again when it changed.
    const int shownWidth = AppFont::textWidth (metrics.font1, box.getText());
    // The width is measured in font1 even where the box shows font2, so the 110 px threshold
    // always compares font1 widths.
    if (shownWidth != measuredTextWidth)
    {
        measuredTextWidth = shownWidth;
        // ComboBox::resized runs positionComboBoxText with the new width. That happens before the
        // chevron is drawn, so both use the same shift.
        box.resized();
    }

    drawChevron (g, getArrowZone (width, height), palette.colour5, box.isEnabled());

    // The underline runs from 4 px inside each side to 1.5 px above the bottom, and dims with the
    // chevron when disabled.
    if (drawUnderline)
    {
        const auto y = (float) height - 1.5f;
        g.setColour (palette.colour5.withAlpha (box.isEnabled() ? 0.9f : 0.2f));
        g.drawLine (4.0f, y, (float) width - 4.0f, y, 1.5f);
    }
}

juce::Font StandardComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // F1 only in a box tall enough for it: in a lower one its descenders
    // would be cut.
    return compactFont || (float) box.getHeight() < metrics.font1.getHeight() ? metrics.font2 : metrics.font1;
}

juce::Label* StandardComboBoxLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    return new ComboTextLabel();
}

void StandardComboBoxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (ComboBoxLayout::labelBounds (box.getWidth(), box.getHeight(), measuredTextWidth, centreText));
    // The left border stays at 5 px. Centred text keeps 5 px on the right, while left-aligned text
    // keeps the inset that stops before the chevron, 40 px when shifted.
    const juce::BorderSize<int> border (1, 5, 1, centreText ? 5 : ComboBoxLayout::labelTextRightInset (measuredTextWidth));
    if (label.getBorderSize() != border)
        label.setBorderSize (border);
    setJustification (label, centreText ? juce::Justification::centred : juce::Justification::centredLeft);
    label.setFont (getComboBoxFont (box));
}

void StandardComboBoxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (palette.colour1);
}

juce::String StandardComboBoxLookAndFeel::itemText (const juce::String& text) const
{
    // A description replaces only the item texts it starts with; any other item shows its own
    // text.
    return showItemDescriptions ? ComboBoxLayout::describedItem (text, itemDescriptions) : text;
}

void StandardComboBoxLookAndFeel::fillPopupItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted) const
{
    g.setColour (isHighlighted ? palette.colour1.darker (0.2f) : palette.colour1);
    g.fillRect (area);
}

void StandardComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool isActive,
                                                     bool isHighlighted, bool, bool, const juce::String& text,
                                                     const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    fillPopupItem (g, area, isHighlighted);

    // Compact menus use font2; others make a font of popupItemFontHeight for each item drawn.
    g.setFont (compactFont ? metrics.font2 : AppFont::make (popupItemFontHeight));
    // Inactive items are still drawn, at 75% alpha.
    g.setColour (isActive ? palette.colour5 : palette.colour5.withAlpha ((juce::uint8) 191));
    g.drawFittedText (itemText (text), area.reduced (metrics.margin),
                      centreText ? juce::Justification::centred : juce::Justification::centredLeft, 1);
}

void StandardComboBoxLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool, int,
                                                             int& idealWidth, int& idealHeight)
{
    idealHeight = ComboBoxLayout::popupItemHeight (compactFont, popupItemFontHeight);
    // The described text is measured, so the menu widens for descriptions, with twice the item
    // height added as padding: 88 px for 44 px items.
    idealWidth = AppFont::textWidth (getPopupMenuFont(), itemText (text)) + 2 * idealHeight;
}

juce::Component* StandardComboBoxLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // A set popupParent overrides whatever parent the options carry.
    return popupParent != nullptr ? popupParent : options.getParentComponent();
}

//==============================================================================
void LabelComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                             juce::ComboBox& box)
{
    // Unlike the standard look, this measures and calls resized on every paint without checking
    // for a change.
    labelTextWidth = AppFont::textWidth (font, box.getText());
    box.resized();

    const int x0 = ComboBoxLayout::labelChevronX (width, labelTextWidth, arrowWidth);
    drawChevron (g, { x0, 0, arrowWidth, height }, box.findColour (juce::ComboBox::arrowColourId), box.isEnabled());
}

juce::Font LabelComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return font;
}

void LabelComboBoxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (box.getLocalBounds());

    // The label fills the box and only its left border moves, so the text starts at the group
    // offset used for the chevron, from the width measured at the last paint.
    const juce::BorderSize<int> border (0, ComboBoxLayout::labelGroupOffset (box.getWidth(), labelTextWidth, arrowWidth), 0, 0);
    if (label.getBorderSize() != border)
        label.setBorderSize (border);

    setJustification (label, juce::Justification::centredLeft);
    label.setFont (font);
}

void LabelComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool,
                                                  bool isHighlighted, bool, bool, const juce::String& text,
                                                  const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    fillPopupItem (g, area, isHighlighted);

    g.setFont (font);
    g.setColour (palette.colour5);
    // Items start 8 px in and ignore the active flag and centreText.
    g.drawFittedText (itemText (text), area.withLeft (8), juce::Justification::centredLeft, 1);
}

juce::PopupMenu::Options LabelComboBoxLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Items are at least 32 px high, or as high as the label when that is taller.
    return StandardComboBoxLookAndFeel::getOptionsForComboBoxPopupMenu (box, label)
        .withStandardItemHeight (juce::jmax (32, label.getHeight()));
}
