/*
 * Turns numbers into display text: note names with octaves, signed interval names, and long and
 * short names for 23 time divisions. The divisions run from a sixty-fourth note to sixteen bars,
 * and their index order is fixed by the table. Each function returns fixed text for input outside
 * its range instead of failing.
 */
#include "MusicText.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace
{
    int floorDiv (int a, int b) noexcept
    {
        // Rounds toward negative infinity. For example, floorDiv(-1, 12) gives q = 0 with a
        // nonzero remainder and opposite signs, so the answer is -1.
        const int q = a / b;
        return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
    }

    struct Division
    {
        const char* note;
        const char* fraction;
        const char* shortName;
    };

    // The entries are ordered from shortest to longest, and that order is the index the two name
    // functions take; each fraction starts with a space so it can follow the note name directly.
    constexpr Division divisions[] = {
        { "Sixty-fourth note",      " (1/64 bar)", "64th" },
        { "Thirty-second note",     " (1/32 bar)", "32nd" },
        { "Triplet sixteenth note", " (1/24 bar)", "16th T" },
        { "Sixteenth note",         " (1/16 bar)", "16th" },
        { "Dotted sixteenth note",  " (3/32 bar)", "16th D" },
        { "Triplet eighth note",    " (1/12 bar)", "8th T" },
        { "Eighth note",            " (1/8 bar)",  "8th" },
        { "Dotted eighth note",     " (3/16 bar)", "8th D" },
        { "Triplet quarter note",   " (1/6 bar)",  "Quarter T" },
        { "Quarter note",           " (1/4 bar)",  "Quarter" },
        { "Dotted quarter note",    " (3/8 bar)",  "Quarter D" },
        { "Triplet half note",      " (1/3 bar)",  "Half T" },
        { "Half note",              " (1/2 bar)",  "Half" },
        { "Dotted half note",       " (3/4 bar)",  "Half D" },
        { "Whole note",             " (1 bar)",    "Whole" },
        { "Dotted whole note",      " (3/2 bars)", "Whole D" },
        { "2 whole notes",          " (2 bars)",   "2 bars" },
        { "3 whole notes",          " (3 bars)",   "3 bars" },
        { "4 whole notes",          " (4 bars)",   "4 bars" },
        { "6 whole notes",          " (6 bars)",   "6 bars" },
        { "8 whole notes",          " (8 bars)",   "8 bars" },
        { "12 whole notes",         " (12 bars)",  "12 bars" },
        { "16 whole notes",         " (16 bars)",  "16 bars" },
    };

    constexpr int numDivisions = (int) (sizeof (divisions) / sizeof (divisions[0]));
}

juce::String pitchClassName (int pitchClass)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int remainder = pitchClass % 12;
    // A negative pitch class gives a negative remainder and reads as "C"; noteNumberToName only
    // passes 0..11.
    return remainder < 0 ? "C" : names[remainder];
}

juce::String noteNumberToName (int note)
{
    // Floor division keeps the pitch in 0..11 for negative notes: -1 gives q = -1, pitch 11.
    const int q = floorDiv (note, 12);
    const int pitch = (int) ((int64_t) note - 12 * (int64_t) q);   // 12 * q overflows int near INT_MIN
    // For example, note 60 gives q = 5, octave 3, and so "C3"; note -1 gives "B-2".
    const int octave = q >= 1 ? q - 2 : q - 1;
    return pitchClassName (pitch) + juce::String (octave);
}

juce::String intervalName (int steps, bool shortForm)
{
    static const char* const longNames[] = { "Root", "2nd", "3rd", "4th", "5th", "6th", "7th", "Octave",
                                             "9th", "10th", "11th", "12th", "13th", "14th", "15th", "2 Octaves" };
    static const char* const shortNames[] = { "Root", "2nd", "3rd", "4th", "5th", "6th", "7th", "Oct",
                                              "9th", "10th", "11th", "12th", "13th", "14th", "15th", "2 Oct" };
    static_assert (std::size (longNames) == maxIntervalSteps + 1 && std::size (shortNames) == maxIntervalSteps + 1);

    // Checking the range before std::abs keeps INT_MIN away from it.
    if (steps > maxIntervalSteps || steps < -maxIntervalSteps)
        return "Out of range";

    // For example, -7 gives index 7, "Octave" or "Oct", with a "-" prefix.
    const int index = std::abs (steps);
    const juce::String name (shortForm ? shortNames[index] : longNames[index]);

    if (steps > 0)
        return "+" + name;
    if (steps < 0)
        return "-" + name;
    return name;
}

juce::String timeDivisionLongName (int index)
{
    if (index < 0 || index >= numDivisions)
        return "--";
    // For example, index 3 gives "Sixteenth note (1/16 bar)" and its short name "16th".
    return juce::String (divisions[index].note) + divisions[index].fraction;
}

juce::String timeDivisionShortName (int index)
{
    if (index < 0 || index >= numDivisions)
        return "--";
    return divisions[index].shortName;
}
