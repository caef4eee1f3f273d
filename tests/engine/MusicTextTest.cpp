/*
 * Checks the text helpers for note numbers, intervals and time divisions against fixed expected
 * strings, including inputs outside their ranges and at the limits of int.
 */
#include "MusicText.h"

#include <gtest/gtest.h>

#include <limits>

TEST (MusicText, NoteNames)
{
    const std::pair<int, const char*> cases[] = {
        { 60, "C3" }, { 24, "C0" }, { 12, "C-1" }, { 0, "C-1" }, { 11, "B-1" }, { 23, "B-1" },
        { 127, "G8" }, { -1, "B-2" }, { -12, "C-2" }, { 63, "D#3" },
    };
    // The streamed note number names the case that failed.
    for (auto& [note, name] : cases)
        EXPECT_EQ (noteNumberToName (note), name) << note;
}

TEST (MusicText, IntervalNames)
{
    // The second argument picks the short form, so "Octave" becomes "Oct" and "Octaves" becomes
    // "Oct".
    EXPECT_EQ (intervalName (-7, false), "-Octave");
    EXPECT_EQ (intervalName (7, true), "+Oct");
    EXPECT_EQ (intervalName (0, true), "Root");
    EXPECT_EQ (intervalName (14, false), "+15th");
    EXPECT_EQ (intervalName (15, false), "+2 Octaves");
    EXPECT_EQ (intervalName (-15, true), "-2 Oct");
    EXPECT_EQ (intervalName (2, false), "+3rd");
    // Sixteen steps up or down is past what the names cover, so both directions give the same "Out
    // of range" text.
    EXPECT_EQ (intervalName (16, false), "Out of range");
    EXPECT_EQ (intervalName (-16, true), "Out of range");
}

TEST (MusicText, TimeDivisions)
{
    // Divisions are indexed from 0 (64th) to 22 (16 bars); any other index gives "--" in both the
    // long and the short form.
    EXPECT_EQ (timeDivisionLongName (9), "Quarter note (1/4 bar)");
    EXPECT_EQ (timeDivisionLongName (15), "Dotted whole note (3/2 bars)");
    EXPECT_EQ (timeDivisionShortName (0), "64th");
    EXPECT_EQ (timeDivisionShortName (22), "16 bars");
    EXPECT_EQ (timeDivisionShortName (23), "--");
    EXPECT_EQ (timeDivisionShortName (-1), "--");
    EXPECT_EQ (timeDivisionLongName (23), "--");
}

TEST (MusicText, NoteNamesAtTheIntegerLimits)
{
    // Even the extreme ints still produce a note name with an octave number rather than an error
    // text.
    EXPECT_EQ (noteNumberToName (std::numeric_limits<int>::max()), "G178956968");
    EXPECT_EQ (noteNumberToName (std::numeric_limits<int>::min()), "E-178956972");
}

TEST (MusicText, EveryTimeDivisionText)
{
    // Rows follow index order, each pairing the long name with the short one.
    const char* const texts[][2] = {
        { "Sixty-fourth note (1/64 bar)", "64th" },       { "Thirty-second note (1/32 bar)", "32nd" },
        { "Triplet sixteenth note (1/24 bar)", "16th T" }, { "Sixteenth note (1/16 bar)", "16th" },
        { "Dotted sixteenth note (3/32 bar)", "16th D" },  { "Triplet eighth note (1/12 bar)", "8th T" },
        { "Eighth note (1/8 bar)", "8th" },                { "Dotted eighth note (3/16 bar)", "8th D" },
        { "Triplet quarter note (1/6 bar)", "Quarter T" }, { "Quarter note (1/4 bar)", "Quarter" },
        { "Dotted quarter note (3/8 bar)", "Quarter D" },  { "Triplet half note (1/3 bar)", "Half T" },
        { "Half note (1/2 bar)", "Half" },                 { "Dotted half note (3/4 bar)", "Half D" },
        { "Whole note (1 bar)", "Whole" },                 { "Dotted whole note (3/2 bars)", "Whole D" },
        { "2 whole notes (2 bars)", "2 bars" },            { "3 whole notes (3 bars)", "3 bars" },
        { "4 whole notes (4 bars)", "4 bars" },            { "6 whole notes (6 bars)", "6 bars" },
        { "8 whole notes (8 bars)", "8 bars" },            { "12 whole notes (12 bars)", "12 bars" },
        { "16 whole notes (16 bars)", "16 bars" },
    };
    // All 23 valid indices, from 0 to 22, are checked in both forms.
    for (int i = 0; i < 23; ++i)
    {
        EXPECT_EQ (timeDivisionLongName (i), texts[i][0]) << i;
        EXPECT_EQ (timeDivisionShortName (i), texts[i][1]) << i;
    }
    // Indices just outside the range and far outside it, on both sides, all fall back to "--".
    for (int i : { -1, 23, -1000, 1000 })
    {
        EXPECT_EQ (timeDivisionLongName (i), "--") << i;
        EXPECT_EQ (timeDivisionShortName (i), "--") << i;
    }
}
