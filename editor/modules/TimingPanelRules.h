#pragma once

// Rules of the Timing panel that decide something, kept out of the
// component: texts, the swing knob's mapping, the Venn pairs and the layout.

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace TimingPanelRules
{
    constexpr int maxSteps = 16;
    constexpr int flashFrames = 12;

    // The overview title of a timing mode (1 Swing, 2 Humanize, 3 Custom);
    // nothing for another number, which keeps the shown title.
    std::optional<juce::String> titleText (int mode, int swingDivision);

    // "8 Steps" (also "1 Steps").
    juce::String stepsText (int length);

    // The swing knob shows 50..90 for the stored amount 0..0.8.
    double swingKnobValue (double amount);
    double swingAmountFor (double knobValue);
    // The drawn displacement of the Swing pair, 0..1.
    float swingDrawAmount (double amount);

    // Humanize range 0..500 and step delays 0..250 ms, both with 50 ms at
    // mid-travel.
    juce::NormalisableRange<double> delayRange();
    juce::NormalisableRange<double> stepRange();

    // The knob's value text: up to six significant digits, then the suffix.
    juce::String valueText (double value, const juce::String& suffix);

    // One pair of circles over a knob's bounds: the fixed circle shrinks and
    // the moving one slides right as the amount grows; the mark in the
    // moving circle shows while it flashes.
    struct VennPair
    {
        juce::Rectangle<float> fixed, moving, mark;
        juce::uint8 markAlpha = 0;    // 0: no mark
    };
    VennPair vennPair (juce::Rectangle<int> bounds, float amount, float flash, bool big);

    struct Layout
    {
        juce::Rectangle<int> modeCaption, modeBox, swingKnob, delayKnob, divisionBox, divisionCaption, delayCaption,
                             rocker, title;
    };
    Layout layout (int width, int height);

    // Step knob i of a custom sequence of length n in a panel w wide: 8 to a
    // row, centred in the 314 px stage area.
    juce::Rectangle<int> stepKnobBounds (int step, int length, int width);
}
