#pragma once

// Looks for sliders that are not dials: the value roller of the settings
// menu, the thin vertical fader of the stage sliders and the plain rotary
// knob of the note-length and velocity knobs. Each is set on a juce::Slider
// (StandardKnob, or the menu's roller slider) with setLookAndFeel: the
// roller and the rotary knob on a rotary style, the fader on
// LinearVertical. The owner sets the public members after construction.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/TextFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A rounded value box with up and down chevrons at its right.
class RollerKnobLookAndFeel : public juce::LookAndFeel_V4,
                              public TextFit::Source
{
public:
    RollerKnobLookAndFeel() = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    // The value centred in the box, left of the chevrons.
    virtual void drawValueText (juce::Graphics&, int x, int y, int width, int height, float value);
    // What the box shows for value; derived looks replace it to show other
    // texts.
    virtual juce::String valueText (float value) const;
    TextFit::Text textFor (juce::Rectangle<int> box, float value) const;
    std::vector<TextFit::Text> textsOf (juce::Component&) override;

    bool showPercent = false;           // "%" after the value
    const AppPalette palette {};
    const AppMetrics metrics {};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RollerKnobLookAndFeel)
};

// A vertical fader: a round thumb with stems and caps to both ends of the
// track, and a short tick at a marked value.
class SimpleSliderLookAndFeel : public juce::LookAndFeel_V4,
                                public TextFit::Source
{
public:
    SimpleSliderLookAndFeel() = default;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    std::vector<TextFit::Text> textsOf (juce::Component&) override { return {}; }    // no text

    const AppPalette palette {};
    const AppMetrics metrics {};

    bool showCentreDot = false;         // a 4 px dot in the thumb
    double markerValue = 0.0;           // the value the tick marks
    bool showMarker = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleSliderLookAndFeel)
};

// A fixed 3π/2 track and a pointer; no value text.
class SimpleRotaryKnobLookAndFeel : public juce::LookAndFeel_V4,
                                    public TextFit::Source
{
public:
    SimpleRotaryKnobLookAndFeel() = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    std::vector<TextFit::Text> textsOf (juce::Component&) override { return {}; }

    const AppPalette palette {};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleRotaryKnobLookAndFeel)
};
