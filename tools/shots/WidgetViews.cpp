/*
 * Builds two screenshot views of the app's widgets and registers them as shots. ButtonLookGallery
 * grows row by row: addRow reserves vertical space by advancing nextTop, and each addCell places
 * one StandardButton with its own look into the row added last, so cells must follow their row.
 * The gallery owns both the looks and the buttons and detaches every look in its destructor.
 * WidgetControlsGallery creates its rockers, picture buttons, knobs and combo boxes in the
 * constructor, positions them and records their captions in resized, and paints cards and captions
 * behind them.
 */
#include "WidgetViews.h"

#include "ShotRegistry.h"
#include "editor/look/MenuButtonLookAndFeel.h"
#include "editor/look/NestledButtonLookAndFeel.h"
#include "editor/look/PageSwitcherButtonLookAndFeel.h"

namespace
{
    // numColumns is 5; the loops below stop at selectedColumn for looks that have no selected
    // state, leaving that column empty.
    enum Column { normalColumn, overColumn, downColumn, disabledColumn, selectedColumn, numColumns };

    constexpr int titleHeight = 44, headerHeight = 24, sectionHeight = 30, labelLeft = 16, labelWidth = 148;
    // Cells start right of the labels, at 16 + 148 = 164.
    constexpr int gridLeft = labelLeft + labelWidth;

    // A single character given by its code point, followed by " Back".
    juce::String arrowBack() { return juce::String::charToString (0x25c2) + " Back"; }

    // The Selected column passes 1 as selectionState and the other columns pass the row's idle
    // state, which the callers set to 0 or 2.
    std::unique_ptr<juce::LookAndFeel> switcher (int selectionState, bool underlined, bool compact = false, bool large = false)
    {
        auto look = std::make_unique<PageSwitcherButtonLookAndFeel>();
        look->selectionState = selectionState;
        look->selectionUnderlined = underlined;
        look->compact = compact;
        look->largeFont = large;
        return look;
    }

    // Returns the concrete type so the caller can set the accent and inset fields before handing
    // it to addCell as a plain LookAndFeel.
    std::unique_ptr<NestledButtonLookAndFeel> nestled (float radius, bool tl, bool tr, bool bl, bool br)
    {
        return std::make_unique<NestledButtonLookAndFeel> (radius, tl, tr, bl, br);
    }

    std::unique_ptr<juce::LookAndFeel> menu (bool filled, bool shimmer)
    {
        auto look = std::make_unique<MenuButtonLookAndFeel>();
        look->filled = filled;
        look->shimmer = shimmer;
        // Every menu look uses the same shimmer step of 12.
        look->shimmerStep = 12;
        return look;
    }
}

//==============================================================================
juce::StringArray ButtonLookGallery::columnTitles()
{
    return { "Normal", "Over", "Down", "Disabled", "Selected" };
}

ButtonLookGallery::ButtonLookGallery()
{
    setSize (metrics.designWidth, 100);    // widened below, height follows the rows
    // The first section band starts below the title and the column headers, at 44 + 24 = 68.
    nextTop = titleHeight + headerHeight;

    // Page switchers: plain, then selected (a switcher is filled, a tab
    // underlined). Owners dim a disabled one through its alpha.
    const auto switcherRow = [this] (const juce::String& title, const juce::String& text, int width, int height,
                                     int idleState, bool underlined, bool compact, bool large)
    {
        // Rows are 8 px taller than their buttons; addCell takes the 8 back, so a 48 px switcher
        // sits in a 56 px row.
        addRow ("Page switcher", title, height + 8);
        // The Tab row passes idle state 2, so its first four columns use state 2 and its Selected
        // column uses state 1.
        for (int c = 0; c < numColumns; ++c)
            addCell (c, switcher (c == selectedColumn ? 1 : idleState, underlined, compact, large), text, width);
    };
    switcherRow ("Switcher", "Chain", 110, 48, 0, false, false, false);
    switcherRow ("Tab (unselected)", "Stock", 110, 48, 2, true, false, false);
    switcherRow ("Compact", "Delete", 110, 36, 0, false, true, false);
    switcherRow ("Large (rocker)", "+", 44, 44, 0, false, false, true);

    // Nestled buttons: no selected state of their own.
    struct NestledRow { const char* title; juce::String text; int width, height; float radius; bool tl, tr, bl, br;
                        bool accent, inset; int topInset, textOffset; };
    // Each entry is one row: label, button text, button width and height, corner radius, the four
    // corner flags, then accent, half-pixel inset, top inset and text offset.
    const NestledRow nestledRows[] = {
        { "Plain", "Locked", 110, 36, 6.0f, true, true, false, false, false, false, 0, 0 },
        { "Off, narrow", "Off", 110, 36, 6.0f, false, false, true, true, false, true, 0, 0 },
        { "Random", "Random", 110, 36, 6.0f, false, false, true, true, false, false, 0, 0 },
        { "R, under 48 px", "R", 36, 36, 6.0f, false, false, true, true, false, false, 0, 0 },
        { "Looper here", "LOOPER HERE", 40, 36, 6.0f, false, false, true, true, false, false, 0, 0 },
        { "Looper not here", "LOOPER NOT HERE", 40, 36, 6.0f, false, false, true, true, false, false, 0, 0 },
        { "Accent", arrowBack(), 110, 36, 6.0f, false, true, false, false, true, false, 0, 0 },
        { "Top inset 12", "Stage 1", 110, 48, 12.0f, false, false, true, true, false, false, 12, 2 },
    };
    for (auto& r : nestledRows)
    {
        addRow ("Nestled", r.title, r.height + 8);
        // Only the first four columns; paint puts a dash in the Selected column for this section.
        for (int c = 0; c < selectedColumn; ++c)
        {
            // Every cell gets a fresh look, because each button keeps a pointer to its own look
            // and the looks vector owns them all.
            auto look = nestled (r.radius, r.tl, r.tr, r.bl, r.br);
            look->accent = r.accent;
            look->halfPixelInset = r.inset;
            look->topInset = r.topInset;
            look->textYOffset = r.textOffset;
            addCell (c, std::move (look), r.text, r.width);
        }
    }

    // Menu rows: no selected state either; disabled ones fade themselves.
    // A filled one is drawn in the page colour, so it is shown on a shade.
    const auto menuRow = [this] (const juce::String& title, bool filled, bool shimmer)
    {
        // A filled menu gets a colour4 backdrop; the default juce::Colour() is transparent, and
        // paint skips transparent backdrops.
        addRow ("Menu", title, 48, filled ? palette.colour4 : juce::Colour());
        for (int c = 0; c < selectedColumn; ++c)
            addCell (c, menu (filled, shimmer), "Load", 113);
    };
    menuRow ("Menu", false, false);
    menuRow ("Filled", true, false);
    menuRow ("Shimmer", false, true);
    menuRow ("Shimmer, filled", true, true);

    // The final height follows the last row, plus the bottom margin.
    setSize (metrics.designWidth, nextTop + metrics.margin);
}

ButtonLookGallery::~ButtonLookGallery()
{
    // Clears every button's pointer to its look before the looks vector releases them.
    for (auto& button : buttons)
        button->setLookAndFeel (nullptr);
}

void ButtonLookGallery::addRow (const juce::String& section, const juce::String& title, int height, juce::Colour backdrop)
{
    // A section band of 30 px is reserved above the first row of each section, including the very
    // first, so the first row's top is 68 + 30 = 98.
    if (rows.empty() || rows.back().section != section)
        nextTop += sectionHeight;
    rows.push_back ({ section, title, nextTop, height, backdrop });
    nextTop += height;
}

juce::Rectangle<int> ButtonLookGallery::cellArea (int row, int column) const
{
    // Integer division spreads the width after the label column and margin over five columns; any
    // remainder is left empty at the right.
    const int columnWidth = (metrics.designWidth - gridLeft - metrics.margin) / numColumns;
    const auto& r = rows[(size_t) row];
    return { gridLeft + column * columnWidth, r.top, columnWidth, r.height };
}

void ButtonLookGallery::addCell (int column, std::unique_ptr<juce::LookAndFeel> look, const juce::String& text, int width)
{
    // Always targets the row added last, so addRow must come before the cells of that row.
    const auto cell = cellArea (numRows() - 1, column);
    auto button = std::make_unique<StandardButton>();
    button->setLookAndFeel (look.get());
    button->setButtonText (text);
    // The button is centred in its cell at the requested width and 8 px less than the row's
    // height.
    button->setBounds (cell.withSizeKeepingCentre (width, cell.getHeight() - 8));
    addAndMakeVisible (*button);

    // States after the button is shown: showing it resets them.
    if (column == overColumn)
        button->setState (juce::Button::buttonOver);
    else if (column == downColumn)
        button->setState (juce::Button::buttonDown);
    else if (column == disabledColumn)
    {
        button->setEnabled (false);
        // Other looks draw their own disabled state, so only page-switcher looks are faded through
        // alpha 0.5.
        if (dynamic_cast<PageSwitcherButtonLookAndFeel*> (look.get()) != nullptr)
            button->setAlpha (0.5f);
    }

    // The look is kept in looks for as long as the gallery lives, because the button holds only a
    // raw pointer to it.
    looks.push_back (std::move (look));
    buttons.push_back (std::move (button));
}

void ButtonLookGallery::paint (juce::Graphics& g)
{
    g.fillAll (palette.colour1);

    g.setColour (palette.colour5);
    g.setFont (metrics.font2);
    g.drawText ("Button looks", juce::Rectangle<int> (labelLeft, 0, getWidth() - 2 * labelLeft, titleHeight),
                juce::Justification::centredLeft, false);

    g.setFont (metrics.font6);
    const auto titles = columnTitles();
    for (int c = 0; c < numColumns; ++c)
    {
        // Headers take only the x and width of each column, which are the same in every row;
        // reading row 0 needs at least one row.
        const auto cell = cellArea (0, c);
        g.drawText (titles[c], cell.getX(), titleHeight, cell.getWidth(), headerHeight, juce::Justification::centred, false);
    }

    juce::String section;
    for (int r = 0; r < numRows(); ++r)
    {
        const auto& row = rows[(size_t) r];
        // The section title and its faint rule are drawn once, at the first row of each section,
        // in the 30 px band above that row, starting 6 px into the band.
        if (row.section != section)
        {
            section = row.section;
            g.setColour (palette.colour5.withAlpha (0.25f));
            g.fillRect (labelLeft, row.top - sectionHeight + 6, getWidth() - 2 * labelLeft, 1);
            g.setColour (palette.colour5);
            g.setFont (metrics.font4);
            g.drawText (section, labelLeft, row.top - sectionHeight + 6, labelWidth * 2, sectionHeight - 6,
                        juce::Justification::centredLeft, false);
        }

        if (! row.backdrop.isTransparent())
        {
            g.setColour (row.backdrop);
            // The backdrop spans the Normal through Disabled columns, the four that hold buttons
            // in menu rows.
            g.fillRect (cellArea (r, normalColumn).getUnion (cellArea (r, disabledColumn)));
        }

        g.setColour (palette.colour5.withAlpha (0.75f));
        g.setFont (metrics.font6);
        g.drawText (row.title, labelLeft + 8, row.top, labelWidth - 8, row.height, juce::Justification::centredLeft, true);

        // Only page-switcher rows fill the Selected column; every other row gets a faint dash
        // there.
        if (section != "Page switcher")
        {
            g.setColour (palette.colour5.withAlpha (0.3f));
            g.drawText (juce::String::charToString (0x2014), cellArea (r, selectedColumn), juce::Justification::centred, false);
        }
    }
}

//==============================================================================
namespace
{
    constexpr int rockerWidth = 176, rockerHeight = 44, captionHeight = 22, pictureSize = 56;

    // Gives the rocker fixed text and a fixed pair of step enablements, minus first then plus.
    void countRocker (StandardRockerControl& rocker, const juce::String& text, bool minusUsable, bool plusUsable)
    {
        rocker.getText = [text] { return text; };
        rocker.getStepEnablement = [minusUsable, plusUsable] { return std::make_pair (minusUsable, plusUsable); };
    }
}

// Draws onto a transparent ARGB image: a ring inset by 8% of the size with a stroke of 6%, and a
// triangle whose half-height is 22% of the ring's width. At 128 px the inset is about 10.2 px, so
// the ring is about 107.5 px wide and the half-height is about 23.7 px.
juce::Image WidgetControlsGallery::samplePicture (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat().reduced ((float) size * 0.08f);
    // A local palette, because the function is static and has no member palette.
    const AppPalette colours {};
    g.setColour (colours.colour5);
    g.drawEllipse (area, (float) size * 0.06f);

    juce::Path play;
    const auto c = area.getCentre();
    const float r = area.getWidth() * 0.22f;
    play.addTriangle (c.x - r * 0.7f, c.y - r, c.x - r * 0.7f, c.y + r, c.x + r, c.y);
    g.fillPath (play);
    return image;
}

WidgetControlsGallery::WidgetControlsGallery()
{
    countRocker (rocker, "4 bars", true, true);
    countRocker (inactiveRocker, "4 bars", true, true);
    // The minus step is off here, matching the "At its start" caption.
    countRocker (limitRocker, "1 bar", false, true);
    countRocker (largeRocker, "16", true, true);
    countRocker (verticalRocker, "C3", true, true);
    largeRocker.largeText = true;
    verticalRocker.vertical = true;
    for (auto* r : { &rocker, &inactiveRocker, &limitRocker, &largeRocker, &verticalRocker })
    {
        // update() runs after the getters are set, so each rocker picks up their text and step
        // enablement.
        r->update();
        addAndMakeVisible (*r);
    }
    inactiveRocker.setActive (false);
    limitRocker.setActive (true);

    // One 128 px picture is shared by all seven buttons, which are shown in 56 px cells.
    const auto picture = samplePicture (128);
    for (int i = 0; i < 7; ++i)
    {
        auto button = std::make_unique<StandardImageButton> (picture);
        addAndMakeVisible (*button);
        pictures.push_back (std::move (button));
    }

    for (auto* knob : { &rotaryKnob, &disabledKnob })
    {
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setRange (0.0, 1.0);
        knob->setValue (0.4, juce::dontSendNotification);
        addAndMakeVisible (*knob);
    }
    disabledKnob.setEnabled (false);
    linearKnob.setSliderStyle (juce::Slider::LinearVertical);
    linearKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    linearKnob.setRange (-12.0, 12.0, 1.0);
    linearKnob.setValue (5.0, juce::dontSendNotification);
    addAndMakeVisible (linearKnob);

    for (auto* box : { &combo, &disabledCombo })
    {
        box->addItemList ({ "Random", "Up", "Down", "Up and down" }, 1);
        box->setSelectedId (1, juce::dontSendNotification);
        addAndMakeVisible (*box);
    }
    disabledCombo.setEnabled (false);

    // setSize triggers resized(), so the buttons are placed before the states below are set.
    setSize (metrics.designWidth, 384);

    // States after layout and showing.
    pictures[1]->setState (juce::Button::buttonOver);
    pictures[2]->setState (juce::Button::buttonDown);
    // Buttons 3 to 5 are dimmed; 4 and 5 also take the over and down states, which gives "Dim
    // over" and "Dim down", while 6 is only disabled.
    for (int i = 3; i < 6; ++i)
        pictures[(size_t) i]->setDimmed();
    pictures[4]->setState (juce::Button::buttonOver);
    pictures[5]->setState (juce::Button::buttonDown);
    pictures[6]->setEnabled (false);
}

WidgetControlsGallery::~WidgetControlsGallery() = default;

void WidgetControlsGallery::resized()
{
    // resized can run more than once, so the captions are rebuilt from an empty list each time.
    captions.clear();
    const int m = metrics.margin;
    const auto place = [this] (juce::Component& c, juce::Rectangle<int> area, const juce::String& caption)
    {
        c.setBounds (area);
        // Each caption sits in a 22 px band just above its control and is 20 px wider on each
        // side, so the text can overhang narrow controls.
        captions.push_back ({ caption, { area.getX() - 20, area.getY() - captionHeight, area.getWidth() + 40, captionHeight } });
    };

    // Row of rockers.
    int top = titleHeight + captionHeight;
    int x = m;
    for (auto [r, caption] : { std::pair<StandardRockerControl*, const char*> { &rocker, "Active" },
                               { &inactiveRocker, "Inactive" }, { &limitRocker, "At its start" },
                               { &largeRocker, "Large text" } })
    {
        place (*r, { x, top, rockerWidth, rockerHeight }, caption);
        // The width left after four 176 px rockers and the two margins is split into three gaps,
        // so the fourth rocker ends at the right margin.
        x += rockerWidth + (getWidth() - 2 * m - 4 * rockerWidth) / 3;
    }

    // A vertical rocker, then the picture buttons.
    top += rockerHeight + 24 + captionHeight;
    place (verticalRocker, { m, top, 80, 180 }, "Vertical");

    const char* pictureCaptions[] = { "Normal", "Over", "Down", "Dimmed", "Dim over", "Dim down", "Disabled" };
    // The picture buttons start 32 px right of the 80 px vertical rocker and sit 90 px apart; the
    // seven captions match the seven buttons made in the constructor.
    x = m + 80 + 32;
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        place (*pictures[i], { x, top, pictureSize, pictureSize }, pictureCaptions[i]);
        x += pictureSize + 34;
    }

    // Knobs and boxes below the pictures, beside the vertical rocker.
    const int lower = top + pictureSize + 24 + captionHeight;
    x = m + 80 + 32;
    place (rotaryKnob, { x, lower, 80, 80 }, "Knob");
    place (disabledKnob, { x + 104, lower, 80, 80 }, "Disabled");
    // The slider starts 8 px higher and is taller than the knobs beside it.
    place (linearKnob, { x + 208, lower - 8, 40, 112 }, "Slider");
    place (combo, { x + 280, lower, 180, 32 }, "Combo box");
    place (disabledCombo, { x + 280, lower + 72, 180, 32 }, "Disabled");
}

void WidgetControlsGallery::paint (juce::Graphics& g)
{
    g.fillAll (palette.colour1);

    g.setColour (palette.colour5);
    g.setFont (metrics.font2);
    g.drawText ("Standard widgets", juce::Rectangle<int> (labelLeft, 0, getWidth() - 2 * labelLeft, titleHeight),
                juce::Justification::centredLeft, false);

    // The rockers' cards, as on a panel.
    g.setColour (palette.colour3);
    // The cards are painted in the component's own paint, which runs before its children draw, so
    // they sit behind the rockers.
    for (auto* r : { &rocker, &inactiveRocker, &limitRocker, &largeRocker, &verticalRocker })
        g.fillRoundedRectangle (r->getBounds().toFloat(), 6.0f);

    g.setColour (palette.colour5.withAlpha (0.75f));
    g.setFont (metrics.font6);
    for (auto& caption : captions)
        g.drawText (caption.text, caption.area, juce::Justification::centred, false);
}

//==============================================================================
void registerWidgetViews (ShotRegistry& registry)
{
    registry.add ("widgets.gallery", "Page switcher, nestled and menu button looks in every state",
                  [] { return std::make_unique<ButtonLookGallery>(); });
    registry.add ("widgets.controls", "Rockers, picture buttons, knobs and combo boxes in their states",
                  [] { return std::make_unique<WidgetControlsGallery>(); });
}
