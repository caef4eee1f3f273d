/*
 * Turns a dial's value into the words it shows and into the angles its ring covers, as plain
 * functions with no drawing. Each text rule takes the value through wholeValue first, except the
 * percent, seconds and roller texts, which keep fractions. wordSqueeze and inkInsideDisc are the
 * measures the dial look uses while fitting text, and DialRing gives the sweeps drawRing fills.
 */
#include "editor/look/DialText.h"

#include "editor/look/TextFit.h"

#include "engine/music/MusicText.h"
#include "engine/EngineRecords.h"

#include <cmath>
#include <limits>

namespace
{
    // JUCE's approximate equality with 0: within the smallest normal double.
    bool isZero (double value) noexcept
    {
        return std::abs (value) <= std::numeric_limits<double>::min();
    }
}

int DialText::wholeValue (double value) noexcept
{
    // NaN is handled first: converting it to int is undefined behaviour.
    if (std::isnan (value))
        return 0;
    const double limit = (double) std::numeric_limits<int>::max();
    // Truncated before clamping, so -2.7 gives -2; the lower bound is -INT_MAX, not INT_MIN.
    return (int) juce::jlimit (-limit, limit, std::trunc (value));
}

juce::String DialText::signedNumber (int n)
{
    if (n > 0)
        return "+" + juce::String (n);
    if (n == 0)
        return juce::String::charToString (0x00b1) + "0";
    return juce::String (n);
}

juce::String DialText::intText (double value, const juce::String& prefix,
                                const juce::String& singularSuffix, const juce::String& pluralSuffix)
{
    const int n = wholeValue (value);
    // 1.9 truncates to 1 and takes the singular suffix; 0 and 2 take the plural.
    return prefix + juce::String (n) + (n == 1 ? singularSuffix : pluralSuffix);
}

juce::String DialText::percentText (double value, const juce::String& suffix)
{
    // 0.5 shows "0.5%", 50.7 shows "50%".
    const bool fraction = value < 0.999 && ! isZero (value);
    const auto number = fraction ? juce::String (value, 1) : juce::String (wholeValue (value));
    return number + "%" + suffix;
}

juce::String DialText::secondsText (double value, int decimalPlaces)
{
    if (value < 1.0)
        return juce::String (value * 1000.0) + "ms";
    return juce::String (value, decimalPlaces) + "s";
}

juce::String DialText::clockText (double value)
{
    return timeDivisionShortName (wholeValue (value));
}

juce::String DialText::midiChannelText (double value, bool zeroMeansAll)
{
    const int n = wholeValue (value);
    if (n == 0)
        return zeroMeansAll ? "All" : "Off";
    return juce::String (n);
}

juce::String DialText::pitchText (double value, int displayMode, const PitchScale& scale)
{
    const int n = wholeValue (value);
    switch (displayMode)
    {
        // The snapped offset is shown signed, as in the plain offset mode.
        case quantisedOffset: return signedNumber (quantisePitch ((double) n, scale.pitchClasses));
        case noteName:        return noteNumberToName (n);
        case scaleNoteName:   return noteNumberToName (quantiseToScale ((double) n, scale.rootNote, scale.pitchClasses, scale.octave));
        // signedOffset and any unknown mode land here.
        default:              return signedNumber (n);
    }
}

juce::String DialText::scalarText (double value, const juce::String& zeroText, bool shortNames)
{
    const int n = wholeValue (value);
    return n == 0 ? zeroText : intervalName (n, shortNames);
}

float DialText::wordSqueeze (float widestWordWidth, float availableWidth) noexcept
{
    // No squeeze when the word fits or has no width, which also avoids dividing by zero. A 120 px
    // word in 100 px gives about 0.83, or the narrowest squeeze if that is larger.
    if (widestWordWidth <= availableWidth || widestWordWidth <= 0.0f)
        return 1.0f;
    return juce::jlimit (TextFit::narrowestSqueeze, 1.0f, availableWidth / widestWordWidth);
}

bool DialText::inkInsideDisc (const juce::Array<juce::Rectangle<float>>& inkBoxes, juce::Point<float> centre,
                              float radius) noexcept
{
    // A box lies inside the disc exactly when its four corners do, since a disc is convex.
    for (const auto& box : inkBoxes)
        for (const auto corner : { box.getTopLeft(), box.getTopRight(), box.getBottomLeft(), box.getBottomRight() })
            if (corner.getDistanceFrom (centre) > radius)
                return false;
    return true;
}

juce::String DialText::rollerText (float value, bool showPercent)
{
    return juce::String (value) + (showPercent ? "%" : "");
}

//==============================================================================
float DialRing::fraction (float rangeStart, float rangeEnd, float pos) noexcept
{
    // pos is raised to at least 0.05: with range 0..1 a dial at pos 0 still shows 5 %, and with
    // range 0.2..0.8 pos 0.5 gives 0.5.
    return rangeStart + (rangeEnd - rangeStart) * juce::jmax (0.05f, pos);
}

DialRing::Sweep DialRing::valueSweep (float rangeStart, float rangeEnd, float pos) noexcept
{
    // Fraction 1 ends at 11π/4, i.e. 3π/4 past a full turn.
    return { startAngle, startAngle + span * fraction (rangeStart, rangeEnd, pos) };
}

DialRing::Sweep DialRing::bipolarSweep (int n, float pos) noexcept
{
    // A mark 0.05 rad either side of 12 o'clock.
    if (n == 0)
        return { -0.05f, 0.05f };
    // Starts at 2π (the top). Pos 0.5 ends exactly at 2π, giving no sweep; below 0.5 the end lies
    // before the start, so the ring runs anticlockwise.
    return { juce::MathConstants<float>::twoPi, startAngle + span * pos };
}

bool DialRing::pitchModeIsBipolar (int displayMode) noexcept
{
    // Every mode other than 1, 2 and 4 counts as bipolar, matching pitchText's default of the
    // signed offset.
    return displayMode != DialText::quantisedOffset && displayMode != DialText::noteName
        && displayMode != DialText::scaleNoteName;
}
