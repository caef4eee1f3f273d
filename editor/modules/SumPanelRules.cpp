#include "editor/modules/SumPanelRules.h"

#include "editor/MusicText.h"

namespace SumPanelRules
{
    namespace
    {
        int floorDiv (int a, int b) noexcept
        {
            const int q = a / b;
            return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
        }
    }

    int convertPitch (int p, bool toDegrees) noexcept
    {
        if (toDegrees)
        {
            static constexpr int degreeOf[12] = { 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6 };
            const int octave = floorDiv (p, 12);
            return octave * 7 + degreeOf[p - 12 * octave];
        }

        static constexpr int semitoneOf[7] = { 0, 2, 4, 5, 7, 9, 11 };
        const int octave = floorDiv (p, 7);
        return octave * 12 + semitoneOf[p - 7 * octave];
    }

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
        return prefix + juce::String (juce::roundToInt (factor * 100.0)) + "%";
    }

    juce::Array<int> columnLefts (int w, int n)
    {
        juce::Array<int> lefts;
        n = juce::jlimit (1, 8, n);
        const int c = w / 8;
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
