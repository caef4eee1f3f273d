#pragma once

// Dials: a filled disc with a thin ring that follows the value, and (in the
// subclasses) the value in words in the middle. Set on a rotary
// juce::Slider (StandardKnob) with setLookAndFeel; the owner sets the public
// members after construction and detaches the look before it goes.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/DialText.h"
#include "editor/look/TextFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PitchSequencerManager;

class DialKnobLookAndFeel : public juce::LookAndFeel_V4,
                            public TextFit::Source
{
public:
    DialKnobLookAndFeel() = default;

    // The value text a dial look writes on slider, whose dial is drawn in
    // `dial` (nothing in the base, which writes none).
    virtual std::optional<TextFit::Text> valueText (juce::Slider&, juce::Rectangle<int> dial);
    std::vector<TextFit::Text> textsOf (juce::Component&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    // Palette colour 2 when discUsesColour2, else 3 when discUsesColour3, else 1.
    juce::Colour discColour() const noexcept;

    const AppPalette palette {};
    const AppMetrics metrics {};

    float rangeStart = 0.0f;            // ring fraction at pos 0
    float rangeEnd = 1.0f;              // ring fraction at pos 1
    bool discUsesColour2 = false;
    bool discUsesColour3 = false;       // only when discUsesColour2 is off
    bool dimWhenDisabled = true;        // ring at alpha 128 while disabled

protected:
    // Disc of the dial's radius, the sweep between radius r - 10 and r - 8,
    // in the text colour (halved while dimmed).
    void drawRing (juce::Graphics&, int x, int y, int width, int height, DialRing::Sweep, juce::Colour disc,
                   bool dimmed) const;

    bool ringDimmed (const juce::Slider&) const noexcept;

    // Text centred in area in font F5, fitted on up to maximumLines lines
    // (a minimumHorizontalScale of 0 lets JUCE squeeze it by its default),
    // set smaller where its ink would come near the ring of the dial drawn
    // in `dial`.
    TextFit::Text fittedText (const juce::String& text, juce::Rectangle<int> area, int maximumLines,
                              float minimumHorizontalScale, juce::Rectangle<int> dial) const;

    // Text on up to three lines, wrapped between words and not squeezed,
    // except that a word too wide for the area squeezes the font to fit; set
    // smaller as fittedText is.
    TextFit::Text wrappedText (const juce::String& text, juce::Rectangle<int> area, juce::Rectangle<int> dial) const;

    // Inside the ring's inner edge, where a dial's text belongs (nothing for
    // a dial too small for a ring).
    static std::optional<TextFit::Disc> insideRing (juce::Rectangle<int> dial);

    // The ring, then the value text.
    void drawDial (juce::Graphics&, int x, int y, int width, int height, float sliderPos, juce::Slider&,
                   juce::uint8 alpha = 255);

    // The value text of the dial drawn in `dial`, in the text colour at alpha.
    void drawValueText (juce::Graphics&, juce::Slider&, juce::Rectangle<int> dial, juce::uint8 alpha = 255);

private:
    TextFit::Text inDisc (const juce::Font&, const juce::String& text, juce::Rectangle<int> area, int maximumLines,
                          float minimumHorizontalScale, juce::Rectangle<int> dial) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialKnobLookAndFeel)
};

// "Every 2 loops": a whole number with a prefix and a unit, on up to three
// lines, half transparent while disabled.
class IntDialKnobLookAndFeel : public DialKnobLookAndFeel
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    std::optional<TextFit::Text> valueText (juce::Slider&, juce::Rectangle<int> dial) override;

    void setPrefix (const juce::String& text);
    void setUnitSuffixes (const juce::String& singular, const juce::String& plural);

    juce::String prefix, singularSuffix, pluralSuffix;
    int textYOffset = 0;                // pixels the text moves down
};

class PercentDialKnobLookAndFeel : public DialKnobLookAndFeel
{
public:
    std::optional<TextFit::Text> valueText (juce::Slider&, juce::Rectangle<int> dial) override;

    juce::String suffix;                // after the "%"
};

class SecondsDialKnobLookAndFeel : public DialKnobLookAndFeel
{
public:
    std::optional<TextFit::Text> valueText (juce::Slider&, juce::Rectangle<int> dial) override;

    int decimalPlaces = 1;
};

// A time-division index (0..22) by its short name.
class ClockOptionsDialKnobLookAndFeel : public DialKnobLookAndFeel
{
public:
    std::optional<TextFit::Text> valueText (juce::Slider&, juce::Rectangle<int> dial) override;
};

class MidiChannelDialKnobLookAndFeel : public DialKnobLookAndFeel
{
public:
    std::optional<TextFit::Text> valueText (juce::Slider&, juce::Rectangle<int> dial) override;

    bool zeroMeansAll = true;           // 0 shows "All", else "Off"
};

// A pitch by display mode (DialText::PitchMode). The signed-offset mode draws
// a ring from the top to the value instead of the base ring. The scale comes
// from the source at paint time (only in the modes that use it).
class PitchDialKnobLookAndFeel : public DialKnobLookAndFeel
{
public:
    explicit PitchDialKnobLookAndFeel (PitchScaleSource scaleSource);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    std::optional<TextFit::Text> valueText (juce::Slider&, juce::Rectangle<int> dial) override;

    int displayMode = DialText::signedOffset;

private:
    PitchScale currentScale() const;

    const PitchScaleSource source;
};

// The manager's root, octave and pitch classes, copied under its
// processing lock at each call. The manager must outlive the source.
PitchScaleSource pitchScaleOf (const PitchSequencerManager& manager);

// Scale steps by interval name; 0 shows zeroText.
class ScalarDialKnobLookAndFeel : public DialKnobLookAndFeel
{
public:
    std::optional<TextFit::Text> valueText (juce::Slider&, juce::Rectangle<int> dial) override;

    juce::String zeroText { "Root" };
    bool shortNames = false;
};
