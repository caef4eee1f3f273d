#pragma once

// The note-length and velocity factor knobs the stage panels share: 0.01
// to 10 with 1 in the middle of the travel, a bubble while dragged.

#include "editor/widgets/StandardKnob.h"

#include <functional>

inline void setUpFactorKnob (StandardKnob& knob, juce::LookAndFeel& look, juce::Component& bubbleParent, double value,
                             std::function<juce::String (double)> text)
{
    knob.setLookAndFeel (&look);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRange (0.01, 10.0, 0.01);
    knob.setSkewFactorFromMidPoint (1.0);
    knob.setDoubleClickReturnValue (true, 1.0);
    knob.setPopupDisplayEnabled (true, true, &bubbleParent, 2000);
    knob.textFromValueFunction = std::move (text);
    knob.setValue (value, juce::dontSendNotification);
}
