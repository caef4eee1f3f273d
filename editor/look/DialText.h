#pragma once

// What the dial looks write in the middle of a dial, and how far their value
// ring reaches, as plain rules: the looks only draw what these return.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

// The sequencer-wide scale a pitch dial shows its values in: root note
// (0..11), octave (-1 for none, else 0..8) and the allowed pitch classes.
struct PitchScale
{
    int rootNote = 0;
    int octave = -1;
    juce::Array<int> pitchClasses { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
};

// Called at paint time, on the message thread; returns a consistent copy.
using PitchScaleSource = std::function<PitchScale()>;

namespace DialText
{
    // The value truncated toward zero; values beyond int's range are
    // clamped and NaN gives 0.
    int wholeValue (double value) noexcept;

    // "+7", "±0", "-5".
    juce::String signedNumber (int n);

    // prefix + n + singular (n = 1) or plural (any other n).
    juce::String intText (double value, const juce::String& prefix,
                          const juce::String& singularSuffix, const juce::String& pluralSuffix);

    // "50%": the truncated value, except one decimal for values below 0.999
    // that are not zero ("0.5%"); then "%" and the suffix.
    juce::String percentText (double value, const juce::String& suffix);

    // "2.5s" with the given decimals; below 1 second "250ms".
    juce::String secondsText (double value, int decimalPlaces);

    // The short name of time division n ("--" outside 0..22).
    juce::String clockText (double value);

    // "16"; 0 is "All" when zero means every channel, else "Off".
    juce::String midiChannelText (double value, bool zeroMeansAll);

    // Pitch dial display modes.
    enum PitchMode
    {
        signedOffset = 0,       // "+7"
        quantisedOffset = 1,    // the offset snapped to the scale's pitch classes, signed
        noteName = 2,           // "C3" for 60
        scaleNoteName = 4       // the note name of the offset placed at the root and octave and snapped
    };

    // Any other mode shows the signed offset.
    juce::String pitchText (double value, int displayMode, const PitchScale& scale);

    // The interval name of n (short form on request); 0 shows zeroText.
    juce::String scalarText (double value, const juce::String& zeroText, bool shortNames);

    // Multi-line dial texts wrap between words and are not squeezed, but a
    // word wider than the text area would be broken inside: such a word
    // squeezes the font just enough to fit, down to the narrowest squeeze
    // (TextFit); the look sets it smaller for the rest.
    float wordSqueeze (float widestWordWidth, float availableWidth) noexcept;

    // Whether every corner of every ink box lies at most `radius` from
    // `centre`: a dial's text must stay clear of its ring.
    bool inkInsideDisc (const juce::Array<juce::Rectangle<float>>& inkBoxes, juce::Point<float> centre,
                        float radius) noexcept;

    // The smallest font (as a fraction of the usual size) a dial's text
    // shrinks to so that its ink keeps clear of the ring (TextFit::clearance).
    constexpr float smallestTextScale = 0.75f;

    // The roller's text: JUCE's default number text, "%" after it on request.
    juce::String rollerText (float value, bool showPercent);
}

// The value ring of a dial: a pie segment from `from` to `to`, in radians
// clockwise from 12 o'clock.
namespace DialRing
{
    struct Sweep
    {
        float from = 0.0f;
        float to = 0.0f;
    };

    constexpr float startAngle = juce::MathConstants<float>::pi * 1.25f;
    constexpr float span = juce::MathConstants<float>::pi * 1.5f;

    // The part of the span the ring covers at pos: rangeStart at pos 0 up to
    // rangeEnd at pos 1, never less than 5 % of the way.
    float fraction (float rangeStart, float rangeEnd, float pos) noexcept;

    // From 5π/4 over fraction × 3π/2.
    Sweep valueSweep (float rangeStart, float rangeEnd, float pos) noexcept;

    // From the top to the value, either way; a short mark at the top when
    // the value n is 0.
    Sweep bipolarSweep (int n, float pos) noexcept;

    // Whether a pitch dial in this display mode draws the bipolar ring.
    bool pitchModeIsBipolar (int displayMode) noexcept;
}
