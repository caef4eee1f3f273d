#pragma once

// Decisions of the Sum panel, as plain functions.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace SumPanelRules
{
    // The pitch slider's span: -8..8 in scale degrees, else -12..12.
    int pitchSpan (bool degreeDisplay) noexcept;

    // A pitch slider's pop-up text: the long interval name in scale
    // degrees, else the signed whole number ("+3", "0", "-5").
    juce::String pitchText (int value, bool degreeDisplay);

    // "Gate length: 100%", "Velocity: 50%".
    juce::String factorText (const juce::String& prefix, double factor);

    // Left edges of the n stage columns in a panel w wide: c = w / 8 wide,
    // spread over the width for eight and centred with wider gaps for fewer.
    juce::Array<int> columnLefts (int w, int n);
}
