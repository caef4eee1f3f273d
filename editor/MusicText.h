#pragma once

// Texts the editor shows and change reports carry for engine numbers.
// Pure functions: callable from any thread.

#include <juce_core/juce_core.h>

juce::String noteNumberToName (int note);
juce::String intervalName (int steps, bool shortForm);
juce::String timeDivisionLongName (int index);
juce::String timeDivisionShortName (int index);
