/*
 * Tests the dial looks' value texts, ring geometry and painting. Pure helpers in DialText and
 * DialRing are checked against tables of expected results. Painted behaviour is checked by
 * rendering a Dial through the fixture and probing single pixels against the disc colour. The
 * helpers in the anonymous namespace turn an angle, measured clockwise from 12 o'clock, into a
 * pixel on a 100 px dial and test it for ink. Each Dial borrows a look that the caller owns, so
 * the look must be declared before the Dial that uses it.
 */
#include "EditorFixture.h"

#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/look/SimpleKnobLookAndFeels.h"
#include "engine/PitchSequencerManager.h"

#include <cmath>
#include <limits>

namespace
{
    // Angles are in radians; the ring's sweep starts at 5π/4 and covers 3π/2 in the tests below.
    constexpr float pi = juce::MathConstants<float>::pi;
    // A one-character string built from a code point; the expected texts put it before "0" when a
    // signed offset rounds to zero.
    const juce::String plusMinus = juce::String::charToString (0x00b1);

    // Fills only the three fields the pitch texts read, moving the classes in; any other
    // PitchScale fields keep their defaults.
    PitchScale scaleOf (int root, int octave, juce::Array<int> classes)
    {
        PitchScale scale;
        scale.rootNote = root;
        scale.octave = octave;
        scale.pitchClasses = std::move (classes);
        return scale;
    }

    // Pitch classes in semitones above C, in ascending order; the tests pair them with different
    // roots and octaves.
    const juce::Array<int> cMajor { 0, 2, 4, 5, 7, 9, 11 };

    // A rotary slider of the dial size the pages use most, with no text box.
    struct Dial
    {
        // The default range of 0 to 100 makes a value equal its percentage of the span, and size
        // sets both sides, so the dial's centre is at size / 2.
        explicit Dial (juce::LookAndFeel& dialLook, double minimum = 0.0, double maximum = 100.0, int size = 100)
        {
            slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider.setRange (minimum, maximum);
            slider.setLookAndFeel (&dialLook);
            slider.setSize (size, size);
        }
        // Detaches the borrowed look before the slider is destroyed, so the look only has to
        // outlive this Dial.
        ~Dial() { slider.setLookAndFeel (nullptr); }

        juce::Slider slider;
    };

    // The point at radius from the middle of a 100 px dial, at angle
    // clockwise from 12 o'clock. The ring lies between radius 40 and 42.
    juce::Rectangle<int> onRing (float angle, float radius = 41.0f)
    {
        // Screen y grows downward, so the cosine is subtracted: angle 0 gives (50, 50 - radius) at
        // the top, and π/2 gives (50 + radius, 50) on the right.
        const auto x = 50.0f + radius * std::sin (angle), y = 50.0f - radius * std::cos (angle);
        // Shifting by half a pixel before rounding picks the pixel whose area holds the point,
        // apart from rounding at exact halves; the result is a 1 x 1 area for hasInk.
        return juce::Rectangle<int> (1, 1).withPosition (juce::roundToInt (x - 0.5f), juce::roundToInt (y - 0.5f));
    }

    bool ringInk (const juce::Image& image, float angle, juce::Colour disc)
    {
        // Samples one pixel in the middle of the ring with a tolerance of 60 per channel, so only
        // pixels clearly unlike the disc count as ink.
        return hasInk (image, onRing (angle), disc, 60);
    }

    // The brightest pixel of area: a glyph's fully covered pixel.
    juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Colour best;
        // Starting at -1 lets even a black first pixel become the best. Ties keep the earlier
        // pixel in row order, and an empty area returns a default Colour.
        int bestSum = -1;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const int sum = c.getRed() + c.getGreen() + c.getBlue();
                if (sum > bestSum)
                {
                    bestSum = sum;
                    best = c;
                }
            }
        return best;
    }
}

//==============================================================================
TEST (DialText, ValueTexts)
{
    // Each case holds the formatted text next to its expected text, so every call runs while the
    // table is built and a failure prints both strings.
    struct Case { juce::String got, expected; };
    const Case cases[] = {
        // Whole numbers with a prefix and a unit; truncated, not rounded.
        { DialText::intText (1.0, "Every ", " loop", " loops"), "Every 1 loop" },
        { DialText::intText (1.9, "Every ", " loop", " loops"), "Every 1 loop" },
        { DialText::intText (2.0, "Every ", " loop", " loops"), "Every 2 loops" },
        { DialText::intText (0.0, "Every ", " loop", " loops"), "Every 0 loops" },
        { DialText::intText (-1.0, "", "\nchange", "\nchanges"), "-1\nchanges" },
        { DialText::intText (7.0, "", "", ""), "7" },
        // Percentages: one decimal only for fractions of a percent.
        { DialText::percentText (0.0, ""), "0%" },
        { DialText::percentText (0.5, ""), "0.5%" },
        { DialText::percentText (0.9995, ""), "0%" },
        { DialText::percentText (50.7, ""), "50%" },
        { DialText::percentText (100.0, " chance"), "100% chance" },
        // Seconds, milliseconds below one second.
        { DialText::secondsText (2.5, 1), "2.5s" },
        { DialText::secondsText (1.0, 1), "1.0s" },
        { DialText::secondsText (1.5, 2), "1.50s" },
        { DialText::secondsText (0.25, 1), "250ms" },
        { DialText::secondsText (0.0, 1), "0ms" },
        { DialText::secondsText (0.0125, 1), "12.5ms" },
        // Time divisions by their short names.
        { DialText::clockText (9.0), "Quarter" },
        { DialText::clockText (22.0), "16 bars" },
        { DialText::clockText (23.0), "--" },
        { DialText::clockText (-1.0), "--" },
        // MIDI channels.
        { DialText::midiChannelText (0.0, true), "All" },
        { DialText::midiChannelText (0.0, false), "Off" },
        { DialText::midiChannelText (16.0, true), "16" },
        { DialText::midiChannelText (1.5, false), "1" },
        // Scale steps.
        { DialText::scalarText (0.0, "Root", false), "Root" },
        { DialText::scalarText (0.0, "Off", false), "Off" },
        { DialText::scalarText (7.0, "Root", false), "+Octave" },
        { DialText::scalarText (7.0, "Root", true), "+Oct" },
        { DialText::scalarText (-2.0, "Root", false), "-3rd" },
        // Rollers: JUCE's default number text.
        { DialText::rollerText (4.0f, false), "4" },
        { DialText::rollerText (4.0f, true), "4%" },
        { DialText::rollerText (2.5f, false), "2.5" },
    };
    // EXPECT_EQ does not stop the loop, so every case is reported even after one fails.
    for (auto& c : cases)
        EXPECT_EQ (c.got, c.expected);
}

TEST (DialText, PitchByDisplayMode)
{
    // A default PitchScale, used where the mode does not read the scale (see the read-count test
    // below).
    const auto chromatic = PitchScale {};
    const auto cMajorAt1 = scaleOf (0, 1, cMajor);
    // D major after the root moved to D: the classes keep their order.
    const auto dMajorAt3 = scaleOf (2, 3, { 2, 4, 6, 7, 9, 11, 1 });

    // Because the cases carry no names, the value and mode are streamed into each failure message
    // instead.
    struct Case { double value; int mode; PitchScale scale; juce::String expected; };
    // Worked examples from the table. Quantised 6 lies between classes 5 and 7 and gives +5, and 1
    // lies between 0 and 2 and gives a signed zero. C major at octave 1 puts offset 7 at 0 + 12 x
    // 3 + 7 = 43, G1. D major at octave 3 puts offset 0 at 2 + 12 x 5 = 62, D3, and offset -1 at
    // 61, C#3.
    const Case cases[] = {
        { 7.0, DialText::signedOffset, chromatic, "+7" },
        { 0.0, DialText::signedOffset, chromatic, plusMinus + "0" },
        { -5.0, DialText::signedOffset, chromatic, "-5" },
        { -0.9, DialText::signedOffset, chromatic, plusMinus + "0" },
        // Snapped to the scale in the offset's own octave; ties go to the first class.
        { 6.0, DialText::quantisedOffset, cMajorAt1, "+5" },
        { 1.0, DialText::quantisedOffset, cMajorAt1, plusMinus + "0" },
        { -1.0, DialText::quantisedOffset, cMajorAt1, "-1" },
        { -13.0, DialText::quantisedOffset, cMajorAt1, "-13" },
        { 60.0, DialText::noteName, chromatic, "C3" },
        { 0.0, DialText::noteName, chromatic, "C-1" },
        // The offset placed at the root in the octave (root + 12 x (octave + 2)), then snapped.
        { 7.0, DialText::scaleNoteName, cMajorAt1, "G1" },
        { 6.0, DialText::scaleNoteName, cMajorAt1, "F1" },
        { 0.0, DialText::scaleNoteName, dMajorAt3, "D3" },
        { 5.0, DialText::scaleNoteName, dMajorAt3, "G3" },
        { -1.0, DialText::scaleNoteName, dMajorAt3, "C#3" },
        { 12.0, DialText::scaleNoteName, dMajorAt3, "D4" },
        { 0.0, DialText::scaleNoteName, scaleOf (0, -1, cMajor), "C-1" },
        // Modes without a meaning of their own show the signed offset.
        { 3.0, 3, cMajorAt1, "+3" },
    };
    for (auto& c : cases)
        EXPECT_EQ (DialText::pitchText (c.value, c.mode, c.scale), c.expected) << c.value << " in mode " << c.mode;
}

TEST (DialText, OnlyAWordTooWideSqueezesTheFont)
{
    // A word no wider than the space keeps full size. A wider word is scaled by space / width, so
    // 56 / 62 ≈ 0.903. The scale never drops below TextFit::narrowestSqueeze, which 56 / 200 =
    // 0.28 falls under, and a zero-width word in zero space counts as fitting.
    EXPECT_FLOAT_EQ (DialText::wordSqueeze (50.0f, 56.0f), 1.0f);
    EXPECT_FLOAT_EQ (DialText::wordSqueeze (56.0f, 56.0f), 1.0f);
    EXPECT_FLOAT_EQ (DialText::wordSqueeze (62.0f, 56.0f), 56.0f / 62.0f);
    EXPECT_FLOAT_EQ (DialText::wordSqueeze (200.0f, 56.0f), TextFit::narrowestSqueeze);
    EXPECT_FLOAT_EQ (DialText::wordSqueeze (0.0f, 0.0f), 1.0f);
}

TEST (DialText, WholeValueTruncatesAndStaysInRange)
{
    // Truncation is toward zero and NaN becomes 0. Out-of-range values clamp to ±INT_MAX, not to
    // the lowest int, and intText shows the same clamped number.
    EXPECT_EQ (DialText::wholeValue (1.9), 1);
    EXPECT_EQ (DialText::wholeValue (-1.9), -1);
    EXPECT_EQ (DialText::wholeValue (std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ (DialText::wholeValue (1.0e20), std::numeric_limits<int>::max());
    EXPECT_EQ (DialText::wholeValue (-std::numeric_limits<double>::infinity()), -std::numeric_limits<int>::max());
    EXPECT_EQ (DialText::intText (1.0e20, "", "", ""), juce::String (std::numeric_limits<int>::max()));
}

TEST (DialRing, FractionOfTheSpan)
{
    // Each case maps pos into [rangeStart, rangeEnd], with pos under 0.05 counted as 0.05. For
    // example, start 0.5, end 1 and pos 0 give 0.5 + 0.5 x 0.05 = 0.525.
    struct Case { float rangeStart, rangeEnd, pos, fraction; };
    const Case cases[] = {
        { 0.0f, 1.0f, 0.0f, 0.05f },     // a 5 % stub at pos 0
        { 0.0f, 1.0f, 0.03f, 0.05f },
        { 0.0f, 1.0f, 0.5f, 0.5f },
        { 0.0f, 1.0f, 1.0f, 1.0f },
        { 0.0f, 0.5f, 1.0f, 0.5f },      // bottom knob of a split pair
        { 0.5f, 1.0f, 0.0f, 0.525f },    // top knob: 0.5 + 0.5 x 0.05
        { 0.5f, 1.0f, 1.0f, 1.0f },
    };
    for (auto& c : cases)
    {
        EXPECT_NEAR (DialRing::fraction (c.rangeStart, c.rangeEnd, c.pos), c.fraction, 1.0e-6f);
        const auto sweep = DialRing::valueSweep (c.rangeStart, c.rangeEnd, c.pos);
        EXPECT_FLOAT_EQ (sweep.from, 1.25f * pi);      // always from 5π/4
        // The end lies 3π/2 x fraction past the start, so a full dial ends at 11π/4 (4:30 on a
        // clock face) and a half dial at 2π, the top.
        EXPECT_NEAR (sweep.to, 1.25f * pi + 1.5f * pi * c.fraction, 1.0e-5f);
    }
}

TEST (DialRing, BipolarFromTheTop)
{
    // A zero offset draws only a short tick of ±0.05 rad around 12 o'clock.
    const auto zero = DialRing::bipolarSweep (0, 0.5f);
    EXPECT_FLOAT_EQ (zero.from, -0.05f);
    EXPECT_FLOAT_EQ (zero.to, 0.05f);

    // An upward offset starts at 2π, the top reached from the start side. It ends where valueSweep
    // would for the same fraction: 0.75 gives 5π/4 + 9π/8 = 19π/8.
    const auto up = DialRing::bipolarSweep (6, 0.75f);
    EXPECT_FLOAT_EQ (up.from, 2.0f * pi);
    EXPECT_FLOAT_EQ (up.to, 1.25f * pi + 1.5f * pi * 0.75f);

    // A downward offset ends at the sweep's start when the fraction is 0.
    const auto down = DialRing::bipolarSweep (-12, 0.0f);
    EXPECT_FLOAT_EQ (down.to, 1.25f * pi);

    // Of the four modes, only the signed offset uses the bipolar ring.
    EXPECT_TRUE (DialRing::pitchModeIsBipolar (DialText::signedOffset));
    EXPECT_FALSE (DialRing::pitchModeIsBipolar (DialText::quantisedOffset));
    EXPECT_FALSE (DialRing::pitchModeIsBipolar (DialText::noteName));
    EXPECT_FALSE (DialRing::pitchModeIsBipolar (DialText::scaleNoteName));
}

//==============================================================================
TEST_F (EditorTest, DialRingFollowsTheValueWithinItsRange)
{
    // A value's ink is expected to run from start to start + span x inkTo.
    const float start = 1.25f * pi, span = 1.5f * pi;
    struct Case { float rangeStart, rangeEnd; double value; float inkTo; const char* what; };
    const Case cases[] = {
        { 0.0f, 1.0f, 0.0, 0.05f, "stub at 0" },
        { 0.0f, 1.0f, 50.0, 0.5f, "half way" },
        { 0.0f, 0.5f, 100.0, 0.5f, "range end 0.5" },
        { 0.5f, 1.0f, 0.0, 0.525f, "range start 0.5" },
        { 0.0f, 1.0f, 100.0, 1.0f, "full" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh look for each case, so one case's range cannot carry into the next.
        DialKnobLookAndFeel dialLook;
        dialLook.rangeStart = c.rangeStart;
        dialLook.rangeEnd = c.rangeEnd;
        Dial dial (dialLook);
        dial.slider.setValue (c.value, juce::dontSendNotification);
        const auto image = render (dial.slider);
        const auto disc = dialLook.palette.colour1;

        // The middle and the rim stay disc; the ring is between them.
        EXPECT_TRUE (closeTo (image.getPixelAt (50, 50), disc, 2));
        // These probes sit at half the ink's sweep and use a tight tolerance of 10. Radius 30 lies
        // inside the ring and radius 46 outside it, on the disc and the rim.
        EXPECT_FALSE (hasInk (image, onRing (start + 0.5f * span * c.inkTo, 30.0f), disc, 10));
        EXPECT_FALSE (hasInk (image, onRing (start + 0.5f * span * c.inkTo, 46.0f), disc, 10));

        // Ink must be present 0.05 rad after the start and 0.06 rad before the end. It must be
        // absent 0.08 rad past the end (unless the ring is full) and 0.08 rad before the start.
        EXPECT_TRUE (ringInk (image, start + 0.05f, disc));
        EXPECT_TRUE (ringInk (image, start + span * c.inkTo - 0.06f, disc));
        if (c.inkTo < 1.0f)
        {
            EXPECT_FALSE (ringInk (image, start + span * c.inkTo + 0.08f, disc));
        }
        EXPECT_FALSE (ringInk (image, start - 0.08f, disc));
    }
}

TEST_F (EditorTest, DialDiscColourAndDimming)
{
    // The tests expect a fresh look's palette to equal this default palette.
    const AppPalette p {};
    // dimmedRing marks cases where the ring should be colour5 mixed toward the disc by 128/255
    // instead of plain colour5.
    struct Case { bool colour2, colour3, dim, enabled; juce::Colour disc; bool dimmedRing; };
    const Case cases[] = {
        { false, false, true, true, p.colour1, false },
        { true, false, true, true, p.colour2, false },
        { false, true, true, true, p.colour3, false },
        { true, true, true, true, p.colour2, false },     // colour 2 wins
        { false, false, true, false, p.colour1, true },
        { false, false, false, false, p.colour1, false },  // dimming switched off
    };
    for (auto& c : cases)
    {
        DialKnobLookAndFeel dialLook;
        dialLook.discUsesColour2 = c.colour2;
        dialLook.discUsesColour3 = c.colour3;
        dialLook.dimWhenDisabled = c.dim;
        Dial dial (dialLook);
        // Value 100 fills the ring, so the pixel at the top (angle 0) is ring ink in every case.
        dial.slider.setValue (100.0, juce::dontSendNotification);
        dial.slider.setEnabled (c.enabled);
        const auto image = render (dial.slider);

        EXPECT_EQ (dialLook.discColour(), c.disc);
        EXPECT_TRUE (closeTo (image.getPixelAt (50, 50), c.disc, 2));
        const auto ring = onRing (0.0f);
        // Only a disabled dial with dimming on mixes the ring colour; an enabled dial, or one with
        // dimming off, keeps plain colour5.
        const auto expected = c.dimmedRing ? c.disc.interpolatedWith (p.colour5, 128.0f / 255.0f) : p.colour5;
        EXPECT_TRUE (closeTo (image.getPixelAt (ring.getX(), ring.getY()), expected, 6))
            << image.getPixelAt (ring.getX(), ring.getY()).toString() << " vs " << expected.toString();
    }
}

TEST_F (EditorTest, PitchDialSignedModeDrawsFromTheTop)
{
    // No scale source is given, because the signed mode paints without one.
    PitchDialKnobLookAndFeel dialLook ({});
    dialLook.rangeStart = 0.5f;           // ignored by the bipolar ring
    dialLook.discUsesColour2 = true;      // likewise
    const auto disc = dialLook.palette.colour1;

    struct Case { int mode; double value; std::vector<float> ink, none; };
    // For ±12 dials: +7 gives fraction 19/24, so the ink ends at 5π/4 + 1.5π x 19/24 - 2π ≈ 1.37
    // rad, past 1.0 but short of 1.5. Likewise -5 gives 7/24 and ends at ≈ -0.98 rad.
    const Case cases[] = {
        { DialText::signedOffset, 0.0, { 0.0f }, { 0.25f, -0.25f } },
        { DialText::signedOffset, 7.0, { 0.3f, 1.0f }, { -0.3f, 1.5f } },
        { DialText::signedOffset, -5.0, { -0.3f, -0.8f }, { 0.3f, -1.2f } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        dialLook.displayMode = c.mode;
        Dial dial (dialLook, -12.0, 12.0);
        dial.slider.setValue (c.value, juce::dontSendNotification);
        const auto image = render (dial.slider);
        // (50, 12) is 38 px above the centre, on the disc just inside the ring. In signed mode it
        // must stay colour1 even though discUsesColour2 is set.
        EXPECT_TRUE (closeTo (image.getPixelAt (50, 12), disc, 2));
        for (auto angle : c.ink)
            EXPECT_TRUE (ringInk (image, angle, disc)) << angle;
        for (auto angle : c.none)
            EXPECT_FALSE (ringInk (image, angle, disc)) << angle;
    }

    // The other modes draw the base ring, with its range and disc colour.
    dialLook.displayMode = DialText::quantisedOffset;
    Dial dial (dialLook, -12.0, 12.0);
    dial.slider.setValue (-12.0, juce::dontSendNotification);
    const auto image = render (dial.slider);
    // Outside the signed mode, the disc follows discUsesColour2.
    EXPECT_TRUE (closeTo (image.getPixelAt (50, 12), dialLook.palette.colour2, 2));
    EXPECT_TRUE (ringInk (image, 1.25f * pi + 0.2f, dialLook.palette.colour2));
    // With rangeStart 0.5 and value -12 (pos 0) the fraction is 0.525, so the ink ends at about
    // 6.40 rad. That is 0.12 rad past 2π, which puts -0.1 rad inside the ink.
    EXPECT_TRUE (ringInk (image, -0.1f, dialLook.palette.colour2));    // 52.5 % of the span reaches past the top
}

TEST_F (EditorTest, OnlyTheDisabledIntDialDimsItsText)
{
    IntDialKnobLookAndFeel intLook;
    intLook.setPrefix ("Every ");
    intLook.setUnitSuffixes (" loop", " loops");
    PercentDialKnobLookAndFeel percentLook;
    SecondsDialKnobLookAndFeel secondsLook;
    ClockOptionsDialKnobLookAndFeel clockLook;
    MidiChannelDialKnobLookAndFeel channelLook;
    PitchDialKnobLookAndFeel pitchLook ({});
    ScalarDialKnobLookAndFeel scalarLook;

    struct Case { DialKnobLookAndFeel& dialLook; const char* name; bool dimsText; };
    const Case cases[] = {
        { intLook, "int", true }, { percentLook, "percent", false }, { secondsLook, "seconds", false },
        { clockLook, "clock", false }, { channelLook, "channel", false }, { pitchLook, "pitch", false },
        { scalarLook, "scalar", false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // How far the text's brightest pixel stands out from the disc; a
        // glyph need not cover any pixel fully, so compare the two states.
        int contrast[2] = {};
        for (bool enabled : { true, false })
        {
            // A 112 px dial, centred at (56, 56), showing 4 on a 0 to 16 range.
            Dial dial (c.dialLook, 0.0, 16.0, 112);
            dial.slider.setValue (4.0, juce::dontSendNotification);
            dial.slider.setEnabled (enabled);
            const auto image = render (dial.slider);

            // The text sits inside the inner disc.
            const auto text = brightest (image, { 26, 36, 60, 40 });
            // Green minus the disc's green measures how far the text stands out; slot 0 holds the
            // enabled render and slot 1 the disabled one.
            contrast[enabled ? 0 : 1] = text.getGreen() - c.dialLook.palette.colour1.getGreen();
        }
        // Without clear contrast when enabled, the ratio below would mean nothing, so an ASSERT
        // ends the test here.
        ASSERT_GT (contrast[0], 100);
        if (c.dimsText)
            EXPECT_NEAR ((double) contrast[1] / contrast[0], 128.0 / 255.0, 0.03);
        else
            EXPECT_EQ (contrast[1], contrast[0]);
    }
}

TEST (DialText, InkInsideDiscChecksEveryCorner)
{
    const juce::Point<float> centre (50.0f, 50.0f);
    struct Case { juce::Rectangle<float> box; bool inside; };
    const Case cases[] = {
        { { 40.0f, 40.0f, 20.0f, 20.0f }, true },     // corners 14.1 from the centre
        { { 30.0f, 45.0f, 40.0f, 10.0f }, false },    // the ends of a wide line: 20.6
        { { 45.0f, 30.0f, 10.0f, 18.0f }, false },    // a line above the middle reaching up
        { { 31.0f, 48.0f, 38.0f, 4.0f }, true },      // 19.1
    };
    // For the third box, the corner (45, 30) is √(5² + 20²) ≈ 20.6 from the centre, outside radius
    // 20, although most of the box is close.
    for (auto& c : cases)
        EXPECT_EQ (DialText::inkInsideDisc (juce::Array<juce::Rectangle<float>> { c.box }, centre, 20.0f), c.inside) << c.box.toString();

    // One box out of reach is enough; no ink is always inside.
    const juce::Array<juce::Rectangle<float>> twoLines { juce::Rectangle<float> (45.0f, 45.0f, 2.0f, 2.0f),
                                                         juce::Rectangle<float> (30.0f, 45.0f, 40.0f, 10.0f) };
    EXPECT_FALSE (DialText::inkInsideDisc (twoLines, centre, 20.0f));
    EXPECT_TRUE (DialText::inkInsideDisc ({}, centre, 0.0f));
}

// Texts too wide for the inside of an 80 px dial (the pages' rate and
// interval dials) are set smaller rather than drawn over the ring: the band
// just inside the ring stays the bare disc.
TEST_F (EditorTest, DialTextsStayClearOfTheRing)
{
    // loopsLook has a prefix and unit words, changesLook only unit words, so the texts grow as
    // wide as "Every 3 loops".
    IntDialKnobLookAndFeel loopsLook, changesLook;
    loopsLook.setPrefix ("Every ");
    loopsLook.setUnitSuffixes (" loop", " loops");
    changesLook.setUnitSuffixes (" change", " changes");
    ScalarDialKnobLookAndFeel scalarLook;
    PercentDialKnobLookAndFeel percentLook;

    struct Case { DialKnobLookAndFeel& dialLook; double value; const char* name; };
    const Case cases[] = {
        { loopsLook, 3.0, "Every 3 loops" }, { changesLook, 2.0, "2 changes" },
        { scalarLook, 7.0, "+Octave" }, { percentLook, 100.0, "100%" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An 80 px dial, so the centre is (40, 40); values of 0 to 100 are shown as given.
        Dial dial (c.dialLook, 0.0, 100.0, 80);
        dial.slider.setValue (c.value, juce::dontSendNotification);
        const auto image = render (dial.slider);
        // discColour() is used because the disc colour depends on the look's flags.
        const auto disc = c.dialLook.discColour();

        // The text is drawn at all.
        ASSERT_TRUE (hasInk (image, { 20, 30, 40, 20 }, disc, 60));

        // The ring's inner edge is at radius 30; nothing within 1.5 px of it.
        int stray = 0;
        // Counts every pixel whose centre lies 28 to 29 px from the centre, 1 to 2 px inside the
        // ring's edge, that differs from the disc.
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
            {
                // Adding 0.5 measures the distance from each pixel's middle rather than its
                // corner.
                const auto d = std::hypot ((float) x + 0.5f - 40.0f, (float) y + 0.5f - 40.0f);
                if (d >= 28.0f && d <= 29.0f && hasInk (image, { x, y, 1, 1 }, disc, 60))
                    ++stray;
            }
        EXPECT_EQ (stray, 0);
    }
}

TEST_F (EditorTest, IntDialTextMovesWithItsOffset)
{
    IntDialKnobLookAndFeel dialLook;
    Dial dial (dialLook, 0.0, 16.0, 112);
    dial.slider.setValue (8.0, juce::dontSendNotification);
    const auto disc = dialLook.palette.colour1;

    // Returns the span of rows 20 to 91 that hold any ink between x 30 and 81, seeded by the first
    // ink row and widened by union.
    const auto inkRows = [&] (const juce::Image& image)
    {
        juce::Range<int> rows;
        for (int y = 20; y < 92; ++y)
            if (hasInk (image, { 30, y, 52, 1 }, disc, 60))
                rows = rows.isEmpty() ? juce::Range<int> (y, y + 1) : rows.getUnionWith (y);
        return rows;
    };

    // Both renders use the same Dial and differ only in textYOffset, so the text's top and bottom
    // must both move down by exactly 6 px.
    const auto centred = inkRows (render (dial.slider));
    dialLook.textYOffset = 6;
    const auto lowered = inkRows (render (dial.slider));
    ASSERT_FALSE (centred.isEmpty());
    EXPECT_EQ (lowered.getStart(), centred.getStart() + 6);
    EXPECT_EQ (lowered.getEnd(), centred.getEnd() + 6);
}

TEST_F (EditorTest, PitchDialReadsTheScaleOnlyInTheModesThatNeedIt)
{
    int reads = 0;
    // The source counts its calls and returns C major at octave 1.
    PitchDialKnobLookAndFeel dialLook ([&reads]
    {
        ++reads;
        return scaleOf (0, 1, cMajor);
    });
    Dial dial (dialLook, -24.0, 24.0);
    dial.slider.setValue (7.0, juce::dontSendNotification);

    for (int mode : { DialText::signedOffset, DialText::noteName })
    {
        dialLook.displayMode = mode;
        render (dial.slider);
    }
    // Painting in the signed and note-name modes must not read the scale at all.
    EXPECT_EQ (reads, 0);

    for (int mode : { DialText::quantisedOffset, DialText::scaleNoteName })
    {
        dialLook.displayMode = mode;
        render (dial.slider);
    }
    // One render in each scale-based mode gives exactly two reads in total.
    EXPECT_EQ (reads, 2);
}

TEST_F (EditorTest, PitchScaleOfTheManagerIsItsRootOctaveAndClasses)
{
    // The manager takes this lock; it is declared first so it outlives the manager.
    juce::CriticalSection mainLock;
    PitchSequencerManager manager (mainLock);
    manager.setScale (cMajor, (int) ScaleOption::Major);
    manager.setRootNote (2);
    // The test expects the deferred octave to reach pitchScaleOf straight away.
    manager.setOctaveDeferred (3);

    // pitchScaleOf returns a callable, and the scale is built each time it is called.
    const auto source = pitchScaleOf (manager);
    const auto scale = source();
    EXPECT_EQ (scale.rootNote, 2);
    EXPECT_EQ (scale.octave, 3);
    EXPECT_EQ (scale.pitchClasses, manager.getQuantizedPitches());
    // Root 2 at octave 3 puts offset 0 at 62, D3, so offset -1 is 61, C#3.
    EXPECT_EQ (DialText::pitchText (-1.0, DialText::scaleNoteName, scale), "C#3");

    // Read at each call: a later change shows.
    manager.setRootNote (0);
    EXPECT_EQ (source().rootNote, 0);
    // Root 0 at octave 3 puts offset 0 at 0 + 12 x 5 = 60, C3.
    EXPECT_EQ (DialText::pitchText (0.0, DialText::scaleNoteName, source()), "C3");
}

TEST_F (EditorTest, ValueBubbleIsTheBackgroundAtFourFifthsWithoutOutline)
{
    DialKnobLookAndFeel dial;
    RollerKnobLookAndFeel roller;
    SimpleSliderLookAndFeel slider;
    SimpleRotaryKnobLookAndFeel rotary;
    // All four looks are held to the same bubble appearance.
    juce::LookAndFeel* looks[] = { &dial, &roller, &slider, &rotary };
    const AppPalette p {};

    for (auto* dialLook : looks)
    {
        // A bubble with a fixed 10 x 10 content size that paints nothing, so only the look's body
        // and arrow appear.
        struct Bubble : juce::BubbleComponent
        {
            void getContentSize (int& w, int& h) override { w = h = 10; }
            void paintContent (juce::Graphics&, int, int) override {}
        } bubble;
        // The image starts fully transparent, so anything painted counts as ink against
        // transparentBlack.
        auto image = blankImage (100, 80);
        {
            juce::Graphics g (image);
            // The body is the 80 x 40 box at (10, 10), and the arrow points at (50, 70) below it.
            dialLook->drawBubble (g, bubble, { 50.0f, 70.0f }, { 10.0f, 10.0f, 80.0f, 40.0f });
        }
        const auto inside = image.getPixelAt (50, 30);
        // 204 is 255 x 0.8, the four-fifths alpha.
        EXPECT_NEAR (inside.getAlpha(), 204, 1);
        EXPECT_TRUE (closeTo (inside.withAlpha ((juce::uint8) 255), p.colour1, 3)) << inside.toString();
        // The edge is the same fill: no outline.
        EXPECT_TRUE (closeTo (image.getPixelAt (12, 30), inside, 3));
        // The arrow reaches down toward the tip; the corners stay clear.
        EXPECT_TRUE (hasInk (image, { 49, 55, 3, 3 }, juce::Colours::transparentBlack));
        // The corner outside the rounded body and the area beside the arrow stay transparent.
        EXPECT_FALSE (hasInk (image, { 0, 0, 9, 9 }, juce::Colours::transparentBlack));
        EXPECT_FALSE (hasInk (image, { 10, 60, 20, 20 }, juce::Colours::transparentBlack));
    }
}
