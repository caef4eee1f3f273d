/*
 * Tests the simple knob and slider looks in two layers: the pure geometry in SimpleKnobGeometry
 * (insets, rotary placement, pointer endpoints, which slider parts are drawn), then the
 * look-and-feel classes rendered onto a real juce::Slider and probed pixel by pixel. The Knob
 * helper attaches a look to a slider and detaches it on destruction. inkColumns finds the
 * horizontal span of drawn text so that centring can be checked. For the slider looks, pixel
 * probes are small rectangles around an expected feature, tested against transparent black.
 */
#include "EditorFixture.h"

#include "editor/look/SimpleKnobGeometry.h"
#include "editor/look/SimpleKnobLookAndFeels.h"

#include <cmath>

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    struct Knob
    {
        // The range is 0 to 10 with no text box, so no text box takes space from the track and
        // values map straight onto positions along it.
        Knob (juce::LookAndFeel& knobLook, juce::Slider::SliderStyle style, int width, int height)
        {
            slider.setSliderStyle (style);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider.setRange (0.0, 10.0);
            slider.setLookAndFeel (&knobLook);
            slider.setSize (width, height);
        }
        // Detaches the look before the slider goes, so the slider keeps no reference to it.
        ~Knob() { slider.setLookAndFeel (nullptr); }

        juce::Slider slider;
    };

    // Columns holding any ink.
    juce::Range<int> inkColumns (const juce::Image& image, juce::Colour background)
    {
        // Starts empty; the first inked column x sets the range to [x, x + 1) and later ones
        // extend it with getUnionWith, so gaps between characters are included. With no ink the
        // range stays empty.
        juce::Range<int> columns;
        for (int x = 0; x < image.getWidth(); ++x)
            if (hasInk (image, { x, 0, 1, image.getHeight() }, background))
                columns = columns.isEmpty() ? juce::Range<int> (x, x + 1) : columns.getUnionWith (x);
        return columns;
    }
}

//==============================================================================
TEST (SimpleKnobGeometry, RotaryInsetAndPlacement)
{
    struct Case { int width, inset; };
    // Rows of width and expected inset: the inset steps from 8 to 6 between widths 90 and 89, and
    // from 6 to 4 between 60 and 59.
    const Case cases[] = { { 90, 8 }, { 89, 6 }, { 60, 6 }, { 59, 4 }, { 20, 4 } };
    for (auto& c : cases)
        EXPECT_EQ (SimpleKnobGeometry::rotaryInset (c.width), c.inset) << c.width;

    const auto knob = SimpleKnobGeometry::rotary (10, 20, 90, 71);
    EXPECT_FLOAT_EQ (knob.centreX, 55.0f);
    EXPECT_FLOAT_EQ (knob.radius, 35.0f - 8.0f);             // min (35, 45) - 8
    // The expected centreY adds 27 / 6 = 4.5, a sixth of the 27-pixel radius, to y + 35.
    EXPECT_FLOAT_EQ (knob.centreY, 20.0f + 35.0f + 27.0f / 6.0f);
}

TEST (SimpleKnobGeometry, PointerFromTheTrackInwards)
{
    const SimpleKnobGeometry::Rotary knob { 50.0f, 50.0f, 30.0f };
    struct Case { float pos, angle; juce::Point<float> start, end; };
    // d and e are the x and y offsets of points 30 and 14 px from the centre along a diagonal: the
    // pointer starts on the track at the full 30 px radius and ends 16 px further in. Straight up,
    // this gives y 20 and 36.
    const float d = 30.0f / std::sqrt (2.0f), e = 14.0f / std::sqrt (2.0f);
    const Case cases[] = {
        { 0.0f, 1.25f * pi, { 50.0f - d, 50.0f + d }, { 50.0f - e, 50.0f + e } },     // down-left
        { 0.5f, 2.0f * pi, { 50.0f, 20.0f }, { 50.0f, 36.0f } },                      // straight up
        { 1.0f, 2.75f * pi, { 50.0f + d, 50.0f + d }, { 50.0f + e, 50.0f + e } },     // down-right
    };
    for (auto& c : cases)
    {
        // The three cases fit angle = 1.25π + 1.5π · pos, a sweep centred on 2π, which is straight
        // up at pos 0.5.
        EXPECT_FLOAT_EQ (SimpleKnobGeometry::pointerAngle (c.pos), c.angle);
        const auto line = SimpleKnobGeometry::pointer (knob, c.pos);
        EXPECT_NEAR (line.getStartX(), c.start.x, 1.0e-3f) << c.pos;
        EXPECT_NEAR (line.getStartY(), c.start.y, 1.0e-3f) << c.pos;
        EXPECT_NEAR (line.getEndX(), c.end.x, 1.0e-3f) << c.pos;
        EXPECT_NEAR (line.getEndY(), c.end.y, 1.0e-3f) << c.pos;
    }
}

TEST (SimpleKnobGeometry, SliderCapsStemsAndMarker)
{
    // Track from 10 to 110; the thumb's radius is 8.
    struct Case { float thumb, marker; bool show; bool top, bottom, marked; const char* what; };
    // The rows pin each boundary. The top cap goes once the thumb's edge (thumb − 8) reaches the
    // track's top at 10, so 18 drops it and 18.5 keeps it. 102 + 8 reaches the bottom at 110. The
    // marker hides while it lies within 8 of the thumb's centre, so 108 hides it and 108.5 shows
    // it. show = false hides it anywhere.
    const Case cases[] = {
        { 60.0f, 100.0f, true, true, true, true, "thumb in the middle" },
        { 18.0f, 100.0f, true, false, true, true, "thumb touches the top" },
        { 10.0f, 100.0f, true, false, true, true, "thumb at the top" },
        { 18.5f, 100.0f, true, true, true, true, "just below the top" },
        { 102.0f, 40.0f, true, true, false, true, "thumb touches the bottom" },
        { 100.0f, 100.0f, true, true, true, false, "thumb covers the marker" },
        { 100.0f, 108.0f, true, true, true, false, "marker at the thumb's edge" },
        { 100.0f, 108.5f, true, true, true, true, "marker just below it" },
        { 60.0f, 100.0f, false, true, true, false, "marker off" },
    };
    for (auto& c : cases)
    {
        // The first two arguments are the track's start and its length: 10 and 100 give the track
        // from 10 to 110.
        const auto parts = SimpleKnobGeometry::sliderParts (10.0f, 100.0f, c.thumb, c.marker, c.show);
        EXPECT_EQ (parts.topCap, c.top) << c.what;
        EXPECT_EQ (parts.bottomCap, c.bottom) << c.what;
        EXPECT_EQ (parts.marker, c.marked) << c.what;
    }
}

//==============================================================================
TEST_F (EditorTest, SimpleSliderLeavesOutTheTopCapWhenTheThumbTouchesTheTop)
{
    SimpleSliderLookAndFeel knobLook;
    Knob knob (knobLook, juce::Slider::LinearVertical, 32, 200);
    const auto layout = knobLook.getSliderLayout (knob.slider);
    // The probes use the layout's slider bounds, so they follow the look's own placement of the
    // track; cx is the centre column of the 32-px-wide slider.
    const int top = layout.sliderBounds.getY(), bottom = layout.sliderBounds.getBottom();
    const int cx = 16;

    struct Case { double value; bool topCap, bottomCap; };
    // Value 10 puts the thumb at the top end and 0 at the bottom; 5 keeps it clear of both caps.
    const Case cases[] = { { 10.0, false, true }, { 5.0, true, true }, { 0.0, true, false } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        knob.slider.setValue (c.value, juce::dontSendNotification);
        const auto image = render (knob.slider);
        // The caps' middles lie inside the thumb's ring when it touches an end.
        EXPECT_EQ (hasInk (image, { cx, top - 1, 1, 2 }, juce::Colours::transparentBlack), c.topCap);
        EXPECT_EQ (hasInk (image, { cx, bottom - 1, 1, 2 }, juce::Colours::transparentBlack), c.bottomCap);
        // The caps are 16 px wide.
        if (c.topCap)
        {
            EXPECT_TRUE (hasInk (image, { cx - 7, top - 1, 1, 2 }, juce::Colours::transparentBlack));
        }
        // Columns 0 to 5 stay clear, left of where a 16-px cap centred on column 16 would begin.
        EXPECT_FALSE (hasInk (image, { 0, 0, cx - 10, 200 }, juce::Colours::transparentBlack));
    }
}

TEST_F (EditorTest, SimpleSliderMarksItsValueUnlessTheThumbCoversIt)
{
    SimpleSliderLookAndFeel knobLook;
    knobLook.markerValue = 2.0;
    Knob knob (knobLook, juce::Slider::LinearVertical, 32, 200);
    // markerY is the row of the marker value 2.0 set on the look just above.
    const auto markerY = juce::roundToInt (knob.slider.getPositionOfValue (2.0));

    // The tick reaches 6 px left of the centre line; the stem does not.
    const auto tickAt = [&] (double value, bool show)
    {
        knobLook.showMarker = show;
        knob.slider.setValue (value, juce::dontSendNotification);
        // The probe covers columns 11 and 12 at the marker's row, within the tick's reach but away
        // from the centre-line stem.
        return hasInk (render (knob.slider), { 16 - 5, markerY - 1, 2, 2 }, juce::Colours::transparentBlack);
    };
    EXPECT_TRUE (tickAt (8.0, true));
    EXPECT_FALSE (tickAt (8.0, false));
    EXPECT_FALSE (tickAt (2.0, true));      // under the thumb: the ring's inside is empty there

    // The centre dot.
    knob.slider.setValue (5.0, juce::dontSendNotification);
    const int thumbY = juce::roundToInt (knob.slider.getPositionOfValue (5.0));
    EXPECT_FALSE (hasInk (render (knob.slider), { 15, thumbY - 1, 2, 2 }, juce::Colours::transparentBlack));
    knobLook.showCentreDot = true;
    // Without showCentreDot the ring's middle is empty at the thumb's row; turning it on fills
    // that 2×2 probe.
    EXPECT_TRUE (hasInk (render (knob.slider), { 15, thumbY - 1, 2, 2 }, juce::Colours::transparentBlack));
}

TEST_F (EditorTest, SimpleSliderPopupFontAndTextBox)
{
    SimpleSliderLookAndFeel knobLook;
    juce::LookAndFeel_V4 plain;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow);
    slider.setSize (80, 200);

    EXPECT_FLOAT_EQ (knobLook.getSliderPopupFont (slider).getHeight(), 24.0f);
    const auto moved = knobLook.getSliderLayout (slider), standard = plain.getSliderLayout (slider);
    // Compared with plain LookAndFeel_V4, the look keeps the track bounds and moves only the text
    // box, 40 px to the left.
    EXPECT_EQ (moved.textBoxBounds, standard.textBoxBounds.translated (-40, 0));
    EXPECT_EQ (moved.sliderBounds, standard.sliderBounds);
}

TEST_F (EditorTest, SimpleRotaryPointerAndDimming)
{
    SimpleRotaryKnobLookAndFeel knobLook;
    Knob knob (knobLook, juce::Slider::RotaryHorizontalVerticalDrag, 90, 90);
    // The same geometry as the 90×90 knob, so the probes sit where it puts the pointer and the
    // track.
    const auto geometry = SimpleKnobGeometry::rotary (0, 0, 90, 90);
    // Half way along the pointer when it points straight up.
    const juce::Rectangle<int> upPointer (44, juce::roundToInt (geometry.centreY - geometry.radius + 8.0f) - 1, 2, 2);

    knob.slider.setValue (5.0, juce::dontSendNotification);
    auto image = render (knob.slider);
    EXPECT_TRUE (hasInk (image, upPointer, juce::Colours::transparentBlack));
    // The track's gap at the bottom stays empty.
    EXPECT_FALSE (hasInk (image, { 40, juce::roundToInt (geometry.centreY + geometry.radius) - 3, 10, 6 },
                          juce::Colours::transparentBlack));

    knob.slider.setValue (0.0, juce::dontSendNotification);
    // At value 0 the pointer points down-left, which leaves the upward probe empty.
    EXPECT_FALSE (hasInk (render (knob.slider), upPointer, juce::Colours::transparentBlack));

    // Disabled: track and pointer at alpha 128 (probed at the top of the
    // track, away from the pointer).
    const int trackTop = juce::roundToInt (geometry.centreY - geometry.radius - 0.5f);
    for (bool enabled : { true, false })
    {
        knob.slider.setEnabled (enabled);
        image = render (knob.slider);
        // Enabled gives full alpha there and disabled gives 128, each within 1.
        EXPECT_NEAR (image.getPixelAt (45, trackTop).getAlpha(), enabled ? 255 : 128, 1) << enabled;
    }
}

TEST_F (EditorTest, RollerShowsItsValueCentredInTheBox)
{
    RollerKnobLookAndFeel knobLook;
    Knob knob (knobLook, juce::Slider::RotaryHorizontalVerticalDrag, 100, 32);
    knob.slider.setValue (4.0, juce::dontSendNotification);
    const AppPalette p {};

    auto image = render (knob.slider);
    EXPECT_EQ (image.getPixelAt (10, 16), p.colour1);                            // the box
    EXPECT_TRUE (closeTo (image.getPixelAt (50, 0), juce::Colour (0xff8e989b), 100));   // its outline
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);                           // rounded corner
    EXPECT_TRUE (hasInk (image, { 89, 10, 2, 2 }, p.colour1));                   // up chevron's tip at (90, 10)
    EXPECT_TRUE (hasInk (image, { 89, 21, 2, 2 }, p.colour1));                   // down chevron's tip at (90, 22)

    // The crop from (1, 4), 80×24, leaves out the chevrons near x 90, so only the value text
    // counts as ink against the box colour.
    const auto plain = inkColumns (image.getClippedImage ({ 1, 4, 80, 24 }), p.colour1);
    knobLook.showPercent = true;
    const auto percent = inkColumns (render (knob.slider).getClippedImage ({ 1, 4, 80, 24 }), p.colour1);
    // "4" centred on the box; "4%" wider, still centred.
    EXPECT_NEAR ((plain.getStart() + plain.getEnd()) / 2 + 1, 50, 2);
    // The percent sign must widen the ink by more than 5 px, while the middle stays at 50.
    EXPECT_GT (percent.getLength(), plain.getLength() + 5);
    EXPECT_NEAR ((percent.getStart() + percent.getEnd()) / 2 + 1, 50, 2);
}

TEST_F (EditorTest, DerivedRollerReplacesOnlyTheValueText)
{
    struct BarsRoller : RollerKnobLookAndFeel
    {
        // Records its arguments instead of drawing, while the rest of the roller still draws.
        void drawValueText (juce::Graphics&, int x, int y, int width, int height, float value) override
        {
            area = { x, y, width, height };
            shown = value;
        }
        juce::Rectangle<int> area;
        float shown = -1.0f;
    };

    BarsRoller knobLook;
    Knob knob (knobLook, juce::Slider::RotaryHorizontalVerticalDrag, 100, 32);
    knob.slider.setValue (7.0, juce::dontSendNotification);
    const auto image = render (knob.slider);

    // The override receives the whole 100×32 component as its area and the slider's value as a
    // float.
    EXPECT_EQ (knobLook.area, juce::Rectangle<int> (0, 0, 100, 32));
    EXPECT_FLOAT_EQ (knobLook.shown, 7.0f);
    // No ink in the middle of the box shows that the base class's text is not drawn as well.
    EXPECT_FALSE (hasInk (image, { 20, 8, 50, 16 }, knobLook.palette.colour1));    // no text of the base
}
