/*
 * Builds screenshot views of control looks: two galleries of sliders in titled rows, a gallery of
 * closed combo boxes and a view with a combo pop-up held open, each registered with the shot
 * registry under a name. ControlGallery lays out a gallery: beginRow fixes a row's top and height,
 * each add places a slider right of the previous one and records its caption, and finish sizes the
 * component from the last row, so beginRow must come before any add and finish after the last one.
 * paint draws only the recorded row titles and captions; the sliders paint themselves. Looks are
 * kept alive by own and detached from every control before the view is destroyed.
 */
#include "ControlLookViews.h"

#include "ShotRegistry.h"

namespace
{
    // titleWidth is the column left of the first control kept for row titles; gap separates
    // controls and widens each caption; captionHeight is the band under a row's controls; rowGap
    // separates that band from the next row.
    constexpr int titleWidth = 132, gap = 16, captionHeight = 20, rowGap = 14;
}

void ensureDisplayForPopups()
{
    // The desktop's own list, filled from the X server when there is one.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    // Real displays are left alone; the virtual one is added only when the list is empty.
    if (! displays.displays.isEmpty())
        return;

    // One main display at scale 1 and 96 dpi, whose usable area is its whole area, so a pop-up can
    // be placed anywhere inside it.
    juce::Displays::Display display;
    display.isMain = true;
    display.totalArea = display.userArea = { 0, 0, 3840, 2160 };
    display.topLeftPhysical = {};
    display.scale = 1.0;
    display.dpi = 96.0;
    displays.displays.add (display);
}

//==============================================================================
ControlGallery::~ControlGallery()
{
    // Clears each slider's look while both the sliders and the owned looks still exist.
    for (auto& slider : sliders)
        slider->setLookAndFeel (nullptr);
}

void ControlGallery::beginRow (const juce::String& title, int height)
{
    // The first row starts at the margin; each later row starts below the previous row, its
    // caption band and the row gap. With a margin m and rows 80 high, the second row starts at m +
    // 80 + 20 + 14 = m + 114.
    rowTop = rows.empty() ? metrics.margin : rowTop + rowHeight + captionHeight + rowGap;
    rowHeight = height;
    // Every row starts its controls right of the title column.
    nextX = metrics.margin + titleWidth;
    // The title box is at least 24 px high even for lower rows, so a one-line title still fits.
    rows.push_back ({ title, rowTop, juce::jmax (height, 24) });
}

juce::Slider& ControlGallery::add (juce::LookAndFeel& look, juce::Slider::SliderStyle style, int width, int height,
                                   double minimum, double maximum, double value, const juce::String& caption,
                                   bool enabled)
{
    auto slider = std::make_unique<juce::Slider> (style, juce::Slider::NoTextBox);
    // The range is set before the value, so setValue clamps against this range and not the
    // slider's default one.
    slider->setRange (minimum, maximum);
    slider->setValue (value, juce::dontSendNotification);
    slider->setLookAndFeel (&look);
    slider->setEnabled (enabled);
    // Centres the control vertically in the row: a 64 px dial in a 112 px row sits 24 px below the
    // row top.
    slider->setBounds (nextX, rowTop + (rowHeight - height) / 2, width, height);
    addAndMakeVisible (*slider);

    // The caption spans the control plus one gap, starting half a gap to its left so the text
    // centres under the control; it begins 2 px below the row and leaves 2 px of the band unused.
    captions.push_back ({ caption, { nextX - gap / 2, rowTop + rowHeight + 2, width + gap, captionHeight - 2 } });
    nextX += width + gap;
    sliders.push_back (std::move (slider));
    // The slider is held by unique_ptr, so the returned reference stays valid when the vector
    // grows.
    return *sliders.back();
}

void ControlGallery::finish()
{
    // Height is the last row's top and height, its caption band and the bottom margin; rows added
    // after this call would fall outside the component.
    setSize (metrics.designWidth, rowTop + rowHeight + captionHeight + metrics.margin);
}

void ControlGallery::paint (juce::Graphics& g)
{
    g.fillAll (palette.colour3);

    g.setColour (palette.colour5);
    g.setFont (metrics.font4);
    // Titles are drawn in the left column, up to three lines each, which the titles with a newline
    // use.
    for (auto& row : rows)
        g.drawFittedText (row.title, { metrics.margin, row.y, titleWidth - 8, row.height }, juce::Justification::centredLeft, 3);

    // Captions are drawn lighter than the titles and on one line, centred at the top of their
    // areas.
    g.setColour (palette.colour5.withAlpha (0.7f));
    g.setFont (metrics.font6);
    for (auto& caption : captions)
        g.drawFittedText (caption.text, caption.area, juce::Justification::centredTop, 1);
}

//==============================================================================
DialGallery::DialGallery()
{
    constexpr int size = 80;
    const auto rotary = juce::Slider::RotaryHorizontalVerticalDrag;

    // own returns a reference to the look it keeps, which stays valid because the gallery holds it
    // by unique_ptr.
    auto& loops = own (std::make_unique<IntDialKnobLookAndFeel>());
    loops.setPrefix ("Every ");
    loops.setUnitSuffixes (" loop", " loops");
    // A second whole-number look carries the two-line unit suffixes and a text offset of -4,
    // captioned as raised by 4.
    auto& changes = own (std::make_unique<IntDialKnobLookAndFeel>());
    changes.setUnitSuffixes ("\nchange", "\nchanges");
    changes.textYOffset = -4;
    beginRow ("Whole number", size);
    add (loops, rotary, size, size, 1, 8, 1, "1");
    // A fractional value on a whole-number look, beside the range ends 1 and 8.
    add (loops, rotary, size, size, 1, 8, 1.9, "1.9");
    add (loops, rotary, size, size, 1, 8, 8, "8");
    add (changes, rotary, size, size, 0, 16, 1, "1, raised 4");
    add (changes, rotary, size, size, 0, 16, 3, "3, raised 4");
    // Disabled dials reuse the look of their row, so only the enabled state differs from the dials
    // beside them.
    add (loops, rotary, size, size, 1, 8, 4, "disabled", false);

    auto& percent = own (std::make_unique<PercentDialKnobLookAndFeel>());
    percent.discUsesColour2 = true;
    beginRow ("Percent\n(disc 2)", size);
    for (double v : { 0.0, 0.5, 0.9995, 50.7, 100.0 })
        add (percent, rotary, size, size, 0, 100, v, juce::String (v));
    add (percent, rotary, size, size, 0, 100, 25, "disabled", false);

    // Two seconds looks, the second with two decimal places, so one dial compares against the
    // default.
    auto& seconds = own (std::make_unique<SecondsDialKnobLookAndFeel>());
    auto& seconds2 = own (std::make_unique<SecondsDialKnobLookAndFeel>());
    seconds2.decimalPlaces = 2;
    beginRow ("Seconds", size);
    for (double v : { 0.0, 0.25, 1.0, 2.5, 10.0 })
        add (seconds, rotary, size, size, 0, 10, v, juce::String (v));
    add (seconds2, rotary, size, size, 0, 10, 1.25, "2 places");

    auto& clock = own (std::make_unique<ClockOptionsDialKnobLookAndFeel>());
    beginRow ("Note value", size);
    for (int v : { 0, 4, 9, 15, 22 })
        add (clock, rotary, size, size, 0, 22, v, juce::String (v));
    // This dial's range runs to 30, past the 0 to 22 of the others, and is set to its top.
    add (clock, rotary, size, size, 0, 30, 30, "30 (out)");

    auto& channel = own (std::make_unique<MidiChannelDialKnobLookAndFeel>());
    auto& channelOff = own (std::make_unique<MidiChannelDialKnobLookAndFeel>());
    // The second channel look turns off both zeroMeansAll and dimWhenDisabled, so its last dial
    // shows a disabled dial that is not dimmed.
    channelOff.zeroMeansAll = false;
    channelOff.dimWhenDisabled = false;
    beginRow ("MIDI channel", size);
    add (channel, rotary, size, size, 0, 16, 0, "0");
    add (channelOff, rotary, size, size, 0, 16, 0, "0, zero is off");
    add (channel, rotary, size, size, 0, 16, 1, "1");
    add (channel, rotary, size, size, 0, 16, 16, "16");
    add (channel, rotary, size, size, 0, 16, 5, "disabled", false);
    add (channelOff, rotary, size, size, 0, 16, 5, "not dimmed", false);

    // C major, root C, octave 3: offset 0 is C3.
    const PitchScaleSource cMajor = []
    {
        // The source builds a fresh scale each time it is called; every pitch look here is given
        // the same one.
        PitchScale scale;
        scale.rootNote = 0;
        scale.octave = 3;
        scale.pitchClasses = { 0, 2, 4, 5, 7, 9, 11 };
        return scale;
    };
    auto& pitch = own (std::make_unique<PitchDialKnobLookAndFeel> (cMajor));
    beginRow ("Pitch offset", size);
    for (int v : { -12, -5, 0, 7, 12 })
        add (pitch, rotary, size, size, -12, 12, v, juce::String (v));
    add (pitch, rotary, size, size, -12, 12, 3, "disabled", false);

    auto& quantised = own (std::make_unique<PitchDialKnobLookAndFeel> (cMajor));
    quantised.displayMode = DialText::quantisedOffset;
    auto& names = own (std::make_unique<PitchDialKnobLookAndFeel> (cMajor));
    names.displayMode = DialText::noteName;
    auto& bottom = own (std::make_unique<PitchDialKnobLookAndFeel> (cMajor));
    auto& top = own (std::make_unique<PitchDialKnobLookAndFeel> (cMajor));
    // Both halves of the split pair get the same display mode and disc colour in one loop.
    for (auto* split : { &bottom, &top })
    {
        split->displayMode = DialText::scaleNoteName;
        split->discUsesColour2 = true;
    }
    // The low look ends at 0.5 and the high look starts there; their dials use the ranges -24 to
    // 12 and -12 to 24.
    bottom.rangeEnd = 0.5f;
    top.rangeStart = 0.5f;
    beginRow ("Pitch in scale\n(modes 1, 2, 4)", size);
    add (quantised, rotary, size, size, -12, 12, 6, "6, mode 1");
    add (quantised, rotary, size, size, -12, 12, -1, "-1, mode 1");
    add (names, rotary, size, size, 0, 127, 60, "60, mode 2");
    add (names, rotary, size, size, 0, 127, 61, "61, mode 2");
    add (bottom, rotary, size, size, -24, 12, -12, "-12, low half");
    add (top, rotary, size, size, -12, 24, 12, "12, high half");

    auto& scalar = own (std::make_unique<ScalarDialKnobLookAndFeel>());
    auto& scalarShort = own (std::make_unique<ScalarDialKnobLookAndFeel>());
    scalarShort.shortNames = true;
    auto& scalarOff = own (std::make_unique<ScalarDialKnobLookAndFeel>());
    // Only this look sets zeroText, so it is the one whose zero reads otherwise.
    scalarOff.zeroText = "Off";
    beginRow ("Scale steps", size);
    add (scalar, rotary, size, size, -15, 15, 0, "0");
    add (scalar, rotary, size, size, -15, 15, 7, "7");
    add (scalar, rotary, size, size, -15, 15, -2, "-2");
    add (scalarShort, rotary, size, size, -15, 15, 7, "7, short");
    add (scalarShort, rotary, size, size, -15, 15, -14, "-14, short");
    add (scalarOff, rotary, size, size, -15, 15, 0, "0, zero is off");

    auto& large = own (std::make_unique<IntDialKnobLookAndFeel>());
    large.setPrefix ("Every ");
    large.setUnitSuffixes (" loop", " loops");
    // The row is 112 px high so the largest dials fit; the 64 px dials are centred 24 px down.
    beginRow ("Sizes 64, 112", 112);
    // Looks from earlier rows are reused at other sizes, so a look's drawing is compared across
    // sizes.
    add (percent, rotary, 64, 64, 0, 100, 75, "64 px");
    add (large, rotary, 112, 112, 1, 8, 2, "112 px");
    add (pitch, rotary, 64, 64, -12, 12, -7, "64 px");
    add (clock, rotary, 112, 112, 0, 22, 9, "112 px");
    finish();
}

//==============================================================================
KnobGallery::KnobGallery()
{
    const auto rotary = juce::Slider::RotaryHorizontalVerticalDrag;

    // A second roller look turns on showPercent and is shown on a 0 to 100 range.
    auto& roller = own (std::make_unique<RollerKnobLookAndFeel>());
    auto& percentRoller = own (std::make_unique<RollerKnobLookAndFeel>());
    percentRoller.showPercent = true;
    beginRow ("Roller", 32);
    // Rollers are wide and low, 96 by 32, in a row 32 px high.
    add (roller, rotary, 96, 32, 1, 16, 4, "4");
    add (roller, rotary, 96, 32, 1, 16, 16, "16");
    add (roller, rotary, 96, 32, 0, 10, 2.5, "2.5");
    add (percentRoller, rotary, 96, 32, 0, 100, 4, "4, percent");
    add (percentRoller, rotary, 96, 32, 0, 100, 100, "100, percent");

    auto& fader = own (std::make_unique<SimpleSliderLookAndFeel>());
    auto& dotted = own (std::make_unique<SimpleSliderLookAndFeel>());
    dotted.showCentreDot = true;
    auto& unmarked = own (std::make_unique<SimpleSliderLookAndFeel>());
    unmarked.showMarker = false;
    const auto vertical = juce::Slider::LinearVertical;
    // Faders fill the 180 px row, with values running from the top of the range to the bottom.
    beginRow ("Fader\n(marker at 0)", 180);
    for (int v : { 12, 5, 0, -7, -12 })
        add (fader, vertical, 48, 180, -12, 12, v, juce::String (v));
    add (dotted, vertical, 48, 180, -12, 12, 3, "3, dot");
    add (dotted, vertical, 48, 180, -12, 12, 0, "0, dot");
    add (unmarked, vertical, 48, 180, -12, 12, 7, "no mark");

    auto& knob = own (std::make_unique<SimpleRotaryKnobLookAndFeel>());
    beginRow ("Rotary knob", 90);
    // Near sizes 59 and 60 px side by side, then two dials at 90 px.
    add (knob, rotary, 59, 59, 0, 1, 0.0, "59 px, 0");
    add (knob, rotary, 60, 60, 0, 1, 0.5, "60 px, 0.5");
    add (knob, rotary, 90, 90, 0, 1, 1.0, "90 px, 1");
    add (knob, rotary, 90, 90, 0, 1, 0.25, "90 px, 0.25");
    add (knob, rotary, 60, 60, 0, 1, 0.75, "disabled", false);
    finish();
}

//==============================================================================
namespace
{
    // comboRowHeight is the vertical step per box; comboCaptionWidth is the caption column left of
    // the boxes.
    constexpr int comboRowHeight = 56, comboCaptionWidth = 260;
}

ComboBoxGallery::ComboBoxGallery()
{
    // Each look is configured once here, before any box is given it.
    switchedLook.drawUnderline = true;
    switchedLook.centreText = true;
    compactLook.compactFont = true;
    disabledLook.drawUnderline = true;

    // Each entry pairs a caption, the look to use, the single item text and whether the box is
    // enabled.
    struct Spec { const char* caption; StandardComboBoxLookAndFeel* look; const char* text; bool enabled; };
    const Spec specs[] = {
        { "Standard, short text", &shortLook, "Off", true },
        { "Standard, long text", &longLook, "Pentatonic", true },
        { "Underlined, centred", &switchedLook, "Major Pentatonic", true },
        { "Compact font", &compactLook, "Euclidean", true },
        { "Disabled, underlined", &disabledLook, "Off", false },
        { "Label look", &headingLook, "Quarter note", true },
    };
    for (auto& spec : specs)
    {
        auto box = std::make_unique<juce::ComboBox>();
        box->setLookAndFeel (spec.look);
        // Each box holds one item with id 1, selected without notification, so its text shows
        // while closed.
        box->addItem (spec.text, 1);
        box->setSelectedId (1, juce::dontSendNotification);
        box->setEnabled (spec.enabled);
        addAndMakeVisible (*box);
        entries.push_back ({ spec.caption, std::move (box) });
    }
    // Six rows of 56 px between the top and bottom margins.
    setSize (metrics.designWidth, metrics.margin * 2 + (int) entries.size() * comboRowHeight);
}

ComboBoxGallery::~ComboBoxGallery()
{
    // Clears each box's look before the look members are destroyed.
    for (auto& entry : entries)
        entry.box->setLookAndFeel (nullptr);
}

void ComboBoxGallery::resized()
{
    int y = metrics.margin;
    for (auto& entry : entries)
    {
        // Every box sits right of the caption column, 8 px into its 56 px row, at a fixed 300 by
        // 40.
        entry.box->setBounds (metrics.margin + comboCaptionWidth, y + 8, 300, 40);
        y += comboRowHeight;
    }
}

void ComboBoxGallery::paint (juce::Graphics& g)
{
    g.fillAll (palette.colour1);
    g.setFont (metrics.font4);
    for (auto& entry : entries)
    {
        // Paint reads the boxes' bounds, so cards and captions follow the layout made in resized.
        const auto area = entry.box->getBounds();
        // The card the box sits on, as in the option panels.
        g.setColour (palette.colour3);
        // The card is 4 px larger than the box on each side, with 6 px corners.
        g.fillRoundedRectangle (area.expanded (4).toFloat(), 6.0f);
        g.setColour (palette.colour5);
        // The caption takes the box's vertical extent, so it is centred on the box's line.
        g.drawText (entry.caption, metrics.margin, area.getY(), comboCaptionWidth - 8, area.getHeight(),
                    juce::Justification::centredLeft, true);
    }
}

//==============================================================================
ComboBoxPopupView::ComboBoxPopupView (bool labelLook)
{
    // The label look gets no descriptions or underline; the standard look gets one description and
    // the underline.
    if (labelLook)
        look = std::make_unique<LabelComboBoxLookAndFeel>();
    else
    {
        look = std::make_unique<StandardComboBoxLookAndFeel>();
        look->setItemDescriptions ({ "Custom sequence" });
        look->drawUnderline = true;
    }
    // popupParent tells the look to open the pop-up inside this view rather than as a window on
    // the desktop.
    look->popupParent = this;

    box.setLookAndFeel (look.get());
    box.addItem ("Major", 1);
    box.addItem ("Minor", 2);
    box.addItem ("Custom", 3);          // shows its description
    box.addItem ("Locked", 4);
    // Item 4 stays listed but disabled.
    box.setItemEnabled (4, false);      // inactive
    box.addItem ("Dorian", 5);
    // Minor is selected, so the open list shows a ticked item.
    box.setSelectedId (2, juce::dontSendNotification);
    // The box is narrower with the label look.
    box.setBounds (40, 24, labelLook ? 200 : 300, 40);
    addAndMakeVisible (box);
    // The view is sized before the pop-up opens, giving it room below the box.
    setSize (520, 400);

    // The virtual display has to exist before showPopup, since the pop-up looks one up to lay
    // itself out.
    ensureDisplayForPopups();
    box.showPopup();
}

ComboBoxPopupView::~ComboBoxPopupView()
{
    // The pop-up is hidden and all menus dismissed so none outlives the box it belongs to.
    box.hidePopup();
    juce::PopupMenu::dismissAllActiveMenus();
    // The look member is declared after the box and so destroyed before it; clearing the box's
    // look here means the box never refers to a destroyed look.
    box.setLookAndFeel (nullptr);
}

void ComboBoxPopupView::paint (juce::Graphics& g)
{
    g.fillAll (palette.colour3);
}

//==============================================================================
void registerControlLookViews (ShotRegistry& registry)
{
    // Each factory makes a fresh view whenever the registry calls it.
    registry.add ("controls.dials", "Every dial look at a few values, disabled dials and a split pitch pair",
                  [] { return std::make_unique<DialGallery>(); });
    registry.add ("controls.knobs", "Rollers, faders with their marker and plain rotary knobs at three sizes",
                  [] { return std::make_unique<KnobGallery>(); });
    registry.add ("controls.combos", "Combo boxes: short and long texts, underline, centring, compact font, disabled, label look",
                  [] { return std::make_unique<ComboBoxGallery>(); });
    registry.add ("controls.combo-popup", "An open pop-up of the standard combo look: a description, an inactive item",
                  [] { return std::make_unique<ComboBoxPopupView> (false); });
    registry.add ("controls.label-combo-popup", "An open pop-up of the label combo look",
                  [] { return std::make_unique<ComboBoxPopupView> (true); });
}
