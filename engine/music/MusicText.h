#pragma once

// Texts the editor shows and change reports carry for engine numbers.
// Pure functions: callable from any thread.

#include <juce_core/juce_core.h>

// "C", "C#" ... "B" for the argument's remainder by 12; "C" for a negative
// remainder.
juce::String pitchClassName (int pitchClass);
juce::String noteNumberToName (int note);
// The widest interval intervalName names, in scale degrees either way.
constexpr int maxIntervalSteps = 15;

juce::String intervalName (int steps, bool shortForm);
juce::String timeDivisionLongName (int index);
juce::String timeDivisionShortName (int index);
