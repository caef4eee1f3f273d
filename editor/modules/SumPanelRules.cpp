/*
 * Computes the Sum panel's pitch slider span and text, its percentage labels, and the left edges
 * of its centred stage columns, as plain functions.
 */
#include "editor/modules/SumPanelRules.h"

#include "engine/music/MusicText.h"

namespace SumPanelRules
{
    int pitchSpan (bool degreeDisplay) noexcept
    {
        return degreeDisplay ? 8 : 12;
    }

    juce::String pitchText (int value, bool degreeDisplay)
    {
        if (degreeDisplay)
            return intervalName (value, false);
        return value > 0 ? "+" + juce::String (value) : juce::String (value);
    }

    juce::String factorText (const juce::String& prefix, double factor)
    {
        // The value is rounded to a whole percent, so a factor of 1.234 shows "123%".
        return prefix + juce::String (juce::roundToInt (factor * 100.0)) + "%";
    }

    juce::Array<int> columnLefts (int w, int n)
    {
        juce::Array<int> lefts;
        n = juce::jlimit (1, 8, n);
        const int c = w / 8;
        // g is the gap, which is zero for eight columns. Example: w 800, n 2 gives c 100 and g 50.
        // The first left is (800-200-50)/2 = 275, then 425. Truncating on each step can shift
        // later columns by a pixel.
        const double g = (double) (8 - n) * c / 12.0;
        int x = (int) (((double) w - c * n - (n - 1) * g) / 2.0);
        for (int i = 0; i < n; ++i)
        {
            lefts.add (x);
            x = (int) (x + c + g);
        }
        return lefts;
    }
}
