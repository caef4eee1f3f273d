/*
 * Checks the combo box looks and the pure layout helpers behind them. The ComboBoxLayout functions
 * are tried first on tables of widths and texts. Real boxes are then drawn with the standard and
 * label looks, and their label bounds, fonts and pixels are compared against those same helpers.
 * Box attaches a look to a one-item box and detaches it when destroyed, while maxAlpha and
 * maxGreen reduce a rendered area to one number for the fading checks. The pop-up tests draw menu
 * items straight into blank images, and the last test opens a real pop-up inside a parent
 * component.
 */
#include "EditorFixture.h"

#include "editor/look/ComboBoxLayout.h"
#include "editor/look/ComboBoxLookAndFeels.h"
#include "tools/shots/ControlLookViews.h"

namespace
{
    // A box with the look, holding one selected item.
    struct Box
    {
        // The look passed in must outlive the Box; it is attached before the item and size are
        // set, so the resize at the end lays the box out through it.
        Box (juce::LookAndFeel& comboLook, const juce::String& text, int width = 300, int height = 40)
        {
            box.setLookAndFeel (&comboLook);
            box.addItem (text, 1);
            box.setSelectedId (1, juce::dontSendNotification);
            box.setSize (width, height);
        }
        // Detaching here means the look no longer counts this box as a user when either one is
        // destroyed.
        ~Box() { box.setLookAndFeel (nullptr); }

        // The box's first child is taken as its text label; the tests read its bounds, font,
        // border and justification, and hide it to measure the look's own drawing.
        juce::Label& label() { return *dynamic_cast<juce::Label*> (box.getChildComponent (0)); }

        juce::ComboBox box;
    };

    // Scans the half-open area row by row; an empty area returns 0.
    int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
    {
        int best = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());
        return best;
    }

    // Serves as a contrast measure: on a dark background, the brightest green marks the text.
    int maxGreen (const juce::Image& image, juce::Rectangle<int> area)
    {
        int best = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getGreen());
        return best;
    }
}

//==============================================================================
TEST (ComboBoxLayout, ChevronAndTextMoveInForNarrowTexts)
{
    // The cases are for a 200 x 40 box. Texts measured at 109 or 0 put the arrow zone at x 172
    // and, when left-aligned, move the label in to x 8. At 110 or 250 the zone is the right-most
    // 20 px at x 180. Centred labels start at 0 and end at the arrow's x.
    struct Case { int measured; bool centred; juce::Rectangle<int> arrow, label; };
    const Case cases[] = {
        { 109, false, { 172, 0, 20, 40 }, { 8, 0, 200, 40 } },
        { 110, false, { 180, 0, 20, 40 }, { 0, 0, 200, 40 } },
        { 0, false, { 172, 0, 20, 40 }, { 8, 0, 200, 40 } },
        { 109, true, { 172, 0, 20, 40 }, { 0, 0, 172, 40 } },
        { 250, true, { 180, 0, 20, 40 }, { 0, 0, 180, 40 } },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (ComboBoxLayout::arrowZone (200, 40, c.measured), c.arrow) << c.measured;
        EXPECT_EQ (ComboBoxLayout::labelBounds (200, 40, c.measured, c.centred), c.label) << c.measured;
        // labelTextRightInset depends on the measured width, which keeps the gap to the chevron
        // the same in the shifted and unshifted layouts.
        if (! c.centred)
        {
            // The left-aligned text stops short of the chevron, shifted or not.
            const int textRight = c.label.getRight() - ComboBoxLayout::labelTextRightInset (c.measured);
            EXPECT_EQ (textRight, c.arrow.getX() - ComboBoxLayout::chevronGap) << c.measured;
        }
    }
}

// describedItem returns the first description that starts with the item, comparing
// case-sensitively, and otherwise returns the item itself, including when the list is empty.
TEST (ComboBoxLayout, DescriptionIsTheFirstThatBeginsWithTheItem)
{
    const juce::StringArray descriptions { "Custom sequence", "Custom sequence, reversed", "Major (Ionian)" };
    struct Case { const char* item; const char* shown; };
    const Case cases[] = {
        { "Custom", "Custom sequence" },                         // first match in list order
        { "Custom sequence, rev", "Custom sequence, reversed" },
        { "Major", "Major (Ionian)" },
        { "major", "major" },                                    // case-sensitive
        { "Minor", "Minor" },                                    // no match: its own text
        { "Custom sequence, reversed!", "Custom sequence, reversed!" },
    };
    for (auto& c : cases)
        EXPECT_EQ (ComboBoxLayout::describedItem (c.item, descriptions), c.shown);
    EXPECT_EQ (ComboBoxLayout::describedItem ("Custom", {}), "Custom");
}

TEST (ComboBoxLayout, PopupItemHeightsAndLabelGroup)
{
    // Compact items are 44 high whatever the font; the others fit the font height plus 32,
    // truncated, so 20.5 gives 52.
    EXPECT_EQ (ComboBoxLayout::popupItemHeight (true, 24.0f), 44);
    EXPECT_EQ (ComboBoxLayout::popupItemHeight (true, 30.0f), 44);
    EXPECT_EQ (ComboBoxLayout::popupItemHeight (false, 24.0f), 56);
    EXPECT_EQ (ComboBoxLayout::popupItemHeight (false, 20.5f), 52);

    // The numbers fit text, a 4 px gap and the arrow centred as one group: (200 - 80) / 2 = 60,
    // and the chevron sits at 60 + 60 + 4 = 124. With 201 the offset rounds down to 60, and a
    // group wider than the 50 px box starts at 0 with its chevron at 64.
    struct Case { int width, text, arrow, offset, chevron; };
    const Case cases[] = {
        { 200, 60, 16, 60, 124 },
        { 201, 60, 16, 60, 124 },     // integer halves
        { 50, 60, 16, 0, 64 },        // wider than the box: from the left edge
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (ComboBoxLayout::labelGroupOffset (c.width, c.text, c.arrow), c.offset);
        EXPECT_EQ (ComboBoxLayout::labelChevronX (c.width, c.text, c.arrow), c.chevron);
    }
}

//==============================================================================
TEST_F (EditorTest, StandardBoxMeasuresItsTextAndPlacesLabelAndChevron)
{
    StandardComboBoxLookAndFeel comboLook;
    for (const juce::String text : { "Off", "Pentatonic" })
    {
        SCOPED_TRACE (text);
        Box b (comboLook, text);
        const auto image = render (b.box);

        // Each text is measured in font F1 and kept in measuredTextWidth; the label then follows
        // labelBounds for that width, and the arrow zone follows arrowZone.
        const int measured = AppFont::textWidth (comboLook.metrics.font1, text);
        EXPECT_EQ (comboLook.measuredTextWidth, measured);
        // Laid out again after the measurement: the label follows it.
        EXPECT_EQ (b.label().getBounds(), ComboBoxLayout::labelBounds (300, 40, measured, false));
        EXPECT_EQ (b.label().getJustificationType(), juce::Justification::centredLeft);
        EXPECT_FLOAT_EQ (b.label().getFont().getHeight(), 28.0f);
        bool clicks = true, childClicks = true;
        b.label().getInterceptsMouseClicks (clicks, childClicks);
        // The label takes no clicks, so presses on the text reach the box.
        EXPECT_FALSE (clicks || childClicks);

        const auto zone = comboLook.getArrowZone (300, 40);
        EXPECT_EQ (zone, ComboBoxLayout::arrowZone (300, 40, measured));
        // Chevron ink lies inside the arrow zone, and nothing is drawn to its right.
        EXPECT_TRUE (hasInk (image, zone, juce::Colours::transparentBlack));
        EXPECT_FALSE (hasInk (image, image.getBounds().withLeft (zone.getRight()), juce::Colours::transparentBlack));
        // No fill, outline or underline.
        EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::transparentBlack);
        // Rows 38 and 39, where an underline would go, carry no ink.
        EXPECT_FALSE (hasInk (image, { 0, 38, 300, 2 }, juce::Colours::transparentBlack));
        EXPECT_EQ (b.box.findColour (juce::ComboBox::textColourId), comboLook.palette.colour5);
    }
}

TEST_F (EditorTest, StandardBoxSwitches)
{
    StandardComboBoxLookAndFeel comboLook;
    // centreText stretches the label from 0 to the arrow zone and centres it, and compactFont
    // drops its height from 28 to 24.
    comboLook.centreText = true;
    comboLook.compactFont = true;
    comboLook.drawUnderline = true;
    Box b (comboLook, "Minor");
    const auto image = render (b.box);

    const auto zone = comboLook.getArrowZone (300, 40);
    EXPECT_EQ (b.label().getBounds(), juce::Rectangle<int> (0, 0, zone.getX(), 40));
    EXPECT_EQ (b.label().getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (b.label().getFont().getHeight(), 24.0f);
    // The measurement stays in font F1 whatever the box font.
    EXPECT_EQ (comboLook.measuredTextWidth, AppFont::textWidth (comboLook.metrics.font1, "Minor"));

    // The underline runs from x 4 to W - 4 at the bottom.
    EXPECT_TRUE (hasInk (image, { 6, 38, 1, 2 }, juce::Colours::transparentBlack));
    EXPECT_TRUE (hasInk (image, { 293, 38, 1, 2 }, juce::Colours::transparentBlack));
    // Columns 0 to 2 and 297 to 299 stay empty, so the line ends inside them; W - 4 is 296 for
    // this 300 px box.
    EXPECT_FALSE (hasInk (image, { 0, 36, 3, 4 }, juce::Colours::transparentBlack));
    EXPECT_FALSE (hasInk (image, { 297, 36, 3, 4 }, juce::Colours::transparentBlack));
}

TEST_F (EditorTest, DisabledBoxDrawsChevronAndUnderlineFaint)
{
    StandardComboBoxLookAndFeel comboLook;
    comboLook.drawUnderline = true;
    for (bool enabled : { true, false })
    {
        Box b (comboLook, "Off");
        b.box.setEnabled (enabled);
        // The label is hidden, so only the look's own drawing is measured.
        b.label().setVisible (false);
        const auto image = render (b.box);
        // Enabled ink peaks near 230 of 255 alpha and disabled ink near 51, a fifth of full. The
        // chevron zone is cut to 30 px high so that the underline rows stay out of it.
        const int expected = enabled ? 230 : 51;
        EXPECT_NEAR (maxAlpha (image, comboLook.getArrowZone (300, 40).withHeight (30)), expected, 3) << enabled;
        // This strip covers rows 37 to 39, the underline.
        EXPECT_NEAR (maxAlpha (image, { 20, 37, 100, 3 }), expected, 3) << enabled;
    }
}

TEST_F (EditorTest, PopupItemsOfTheStandardLook)
{
    StandardComboBoxLookAndFeel comboLook;
    int width = 0, height = 0;
    comboLook.getIdealPopupMenuItemSize ("Major", false, 40, width, height);
    EXPECT_EQ (height, 56);
    // Outside compact mode an item is 56 high and 112 wider than its text in the pop-up font.
    EXPECT_EQ (width, AppFont::textWidth (comboLook.getPopupMenuFont(), "Major") + 112);

    // Setting descriptions also turns showItemDescriptions on, and widths then come from the
    // described text, so "Major" is sized as "Major (Ionian)".
    comboLook.setItemDescriptions ({ "Major (Ionian)" });
    EXPECT_TRUE (comboLook.showItemDescriptions);
    comboLook.getIdealPopupMenuItemSize ("Major", false, 40, width, height);
    EXPECT_EQ (width, AppFont::textWidth (comboLook.getPopupMenuFont(), "Major (Ionian)") + 112);

    comboLook.compactFont = true;
    // With the separator flag set, the compact item is still 44 high.
    comboLook.getIdealPopupMenuItemSize ("Major", true, 40, width, height);     // separators too
    EXPECT_EQ (height, 44);

    // The pop-up's own background colour: colour 2 darkened.
    EXPECT_EQ (comboLook.findColour (juce::PopupMenu::backgroundColourId), comboLook.palette.colour2.darker (0.2f));

    // Parent for the pop-ups: the look's when set, else the options'.
    juce::Component parent, other;
    const auto options = juce::PopupMenu::Options().withParentComponent (&other);
    EXPECT_EQ (comboLook.getParentComponentForMenuOptions (options), &other);
    // Once popupParent is set, it wins over the parent given in the options.
    comboLook.popupParent = &parent;
    EXPECT_EQ (comboLook.getParentComponentForMenuOptions (options), &parent);
}

TEST_F (EditorTest, InactiveItemsFadeOnlyInTheStandardLook)
{
    StandardComboBoxLookAndFeel standard;
    LabelComboBoxLookAndFeel label;
    const AppPalette p {};

    // The label look binds to this StandardComboBoxLookAndFeel reference as well; textShare is the
    // expected fraction of the active text's contrast.
    struct Case { StandardComboBoxLookAndFeel& comboLook; bool active; bool highlighted; double textShare; };
    const Case cases[] = {
        { standard, true, false, 1.0 },
        { standard, false, false, 191.0 / 255.0 },
        { label, true, false, 1.0 },
        { label, false, false, 1.0 },
        { standard, true, true, 1.0 },
    };
    // Slot 0 is for the standard look and slot 1 for the label look. Each slot is filled by its
    // look's active, unhighlighted row, which comes before its inactive row in the table, so the
    // ratio below always has its base.
    int fullContrast[2] = {};
    for (auto& c : cases)
    {
        auto image = blankImage (240, 56);
        {
            juce::Graphics g (image);
            c.comboLook.drawPopupMenuItem (g, image.getBounds(), false, c.active, c.highlighted, false, false,
                                      "Major", {}, nullptr, nullptr);
        }
        const auto background = c.highlighted ? p.colour1.darker (0.2f) : p.colour1;
        EXPECT_EQ (image.getPixelAt (1, 1), background);
        // The contrast is how far the brightest green rises above the background's green.
        const int contrast = maxGreen (image, image.getBounds()) - background.getGreen();
        const int index = &c.comboLook == &standard ? 0 : 1;
        if (c.active && ! c.highlighted)
        {
            fullContrast[index] = contrast;
        }
        else if (! c.highlighted)
        {
            // Inactive standard text keeps about 191 / 255 of the contrast, while the label look
            // keeps all of it; the highlighted row only has its background checked.
            EXPECT_NEAR ((double) contrast / fullContrast[index], c.textShare, 0.03) << index;
        }
    }
}

TEST_F (EditorTest, PopupItemTextPlacement)
{
    // Standard: inside the margin, left or centred. Label look: from x 8.
    StandardComboBoxLookAndFeel standard;
    LabelComboBoxLookAndFeel label;
    const AppPalette p {};

    // Draws an active "Minor" item at 300 x 56 and returns the span of columns that hold ink
    // against the colour 1 background.
    const auto inkColumns = [&] (StandardComboBoxLookAndFeel& comboLook)
    {
        auto image = blankImage (300, 56);
        {
            juce::Graphics g (image);
            comboLook.drawPopupMenuItem (g, image.getBounds(), false, true, false, false, false, "Minor", {}, nullptr, nullptr);
        }
        juce::Range<int> columns;
        for (int x = 0; x < 300; ++x)
            if (hasInk (image, { x, 0, 1, 56 }, p.colour1))
                columns = columns.isEmpty() ? juce::Range<int> (x, x + 1) : columns.getUnionWith (x);
        return columns;
    };

    const auto left = inkColumns (standard);
    EXPECT_GE (left.getStart(), 16);
    EXPECT_LE (left.getStart(), 19);
    standard.centreText = true;
    const auto centred = inkColumns (standard);
    // The midpoint of the ink span lands within 2 of 150, the middle of 300.
    EXPECT_NEAR ((centred.getStart() + centred.getEnd()) / 2, 150, 2);
    const auto labelled = inkColumns (label);
    EXPECT_GE (labelled.getStart(), 8);
    EXPECT_LE (labelled.getStart(), 11);
}

TEST_F (EditorTest, LabelBoxCentresTextAndChevronAsOneGroup)
{
    LabelComboBoxLookAndFeel comboLook;
    Box b (comboLook, "Quarter", 200, 40);
    const auto image = render (b.box);

    // The label look measures the text in its own font and stores the width in labelTextWidth.
    const int textWidth = AppFont::textWidth (comboLook.font, "Quarter");
    EXPECT_EQ (comboLook.labelTextWidth, textWidth);
    const int offset = ComboBoxLayout::labelGroupOffset (200, textWidth, 16);
    EXPECT_EQ (b.label().getBounds(), b.box.getLocalBounds());
    // The label fills the box, and a left border equal to the group offset moves the text to where
    // the group starts.
    EXPECT_EQ (b.label().getBorderSize(), juce::BorderSize<int> (0, offset, 0, 0));
    EXPECT_EQ (b.label().getJustificationType(), juce::Justification::centredLeft);
    EXPECT_FLOAT_EQ (b.label().getFont().getHeight(), 20.0f);

    // The chevron right after the text, and nothing beyond it.
    const int chevronX = ComboBoxLayout::labelChevronX (200, textWidth, 16);
    EXPECT_TRUE (hasInk (image, { chevronX, 0, 16, 40 }, juce::Colours::transparentBlack));
    EXPECT_FALSE (hasInk (image, image.getBounds().withLeft (chevronX + 16), juce::Colours::transparentBlack));
    EXPECT_FALSE (hasInk (image, image.getBounds().withRight (offset), juce::Colours::transparentBlack));

    // The chevron takes the box's arrow colour.
    b.box.setColour (juce::ComboBox::arrowColourId, juce::Colours::red);
    // With the label hidden, only the chevron is drawn, so any strong red in the zone comes from
    // the arrow colour.
    b.label().setVisible (false);
    const auto red = render (b.box);
    const auto zone = juce::Rectangle<int> (chevronX, 0, 16, 40);
    bool sawRed = false;
    for (int y = 0; y < 40; ++y)
        for (int x = zone.getX(); x < zone.getRight(); ++x)
            sawRed = sawRed || (red.getPixelAt (x, y).getAlpha() > 150 && red.getPixelAt (x, y).getGreen() < 30);
    EXPECT_TRUE (sawRed);

    // Pop-up items at least 32 px, else the label's height.
    EXPECT_EQ (comboLook.getOptionsForComboBoxPopupMenu (b.box, b.label()).getStandardItemHeight(), 40);
    b.box.setSize (200, 24);
    EXPECT_EQ (comboLook.getOptionsForComboBoxPopupMenu (b.box, b.label()).getStandardItemHeight(), 32);
    EXPECT_EQ (comboLook.getOptionsForComboBoxPopupMenu (b.box, b.label()).getMinimumWidth(), 200);
}

// The box's pop-up opens as a child of the look's parent component, so a
// snapshot of the parent shows it.
TEST_F (EditorTest, PopupOpensInsideTheParentComponent)
{
    StandardComboBoxLookAndFeel comboLook;
    juce::Component page;
    page.setSize (400, 400);
    comboLook.popupParent = &page;

    juce::ComboBox box;
    box.setLookAndFeel (&comboLook);
    for (int i = 1; i <= 3; ++i)
        box.addItem ("Item " + juce::String (i), i);
    box.setSelectedId (2, juce::dontSendNotification);
    box.setBounds (20, 20, 240, 40);
    page.addAndMakeVisible (box);

    ensureDisplayForPopups();
    box.showPopup();
    // The page then holds two children: the box and the menu.
    ASSERT_EQ (page.getNumChildComponents(), 2);
    auto* menu = page.getChildComponent (1);
    EXPECT_TRUE (menu->isVisible());
    EXPECT_GE (menu->getWidth(), 240);
    // The menu is at least as wide as the box and tall enough for three 56 px items.
    EXPECT_GE (menu->getHeight(), 3 * 56);

    const auto image = render (page);
    const auto inside = menu->getBounds().reduced (4).getTopLeft();
    // A point 4 px inside the menu shows the colour 1 item background.
    EXPECT_TRUE (closeTo (image.getPixelAt (inside.x, inside.y), comboLook.palette.colour1, 2));

    // The menu is closed and the look is detached before the box, page and look are destroyed.
    box.hidePopup();
    juce::PopupMenu::dismissAllActiveMenus();
    box.setLookAndFeel (nullptr);
}
