#include "MusicText.h"

#include <gtest/gtest.h>

#include <limits>

TEST (MusicText, NoteNames)
{
    const std::pair<int, const char*> cases[] = {
        { 60, "C3" }, { 24, "C0" }, { 12, "C-1" }, { 0, "C-1" }, { 11, "B-1" }, { 23, "B-1" },
        { 127, "G8" }, { -1, "B-2" }, { -12, "C-2" }, { 63, "D#3" },
    };
    for (auto& [note, name] : cases)
        EXPECT_EQ (noteNumberToName (note), name) << note;
}

TEST (MusicText, IntervalNames)
{
    EXPECT_EQ (intervalName (-7, false), "-Octave");
    EXPECT_EQ (intervalName (7, true), "+Oct");
    EXPECT_EQ (intervalName (0, true), "Root");
    EXPECT_EQ (intervalName (14, false), "+15th");
    EXPECT_EQ (intervalName (15, false), "+2 Octaves");
    EXPECT_EQ (intervalName (-15, true), "-2 Oct");
    EXPECT_EQ (intervalName (2, false), "+3rd");
    EXPECT_EQ (intervalName (16, false), "Out of range");
    EXPECT_EQ (intervalName (-16, true), "Out of range");
}

TEST (MusicText, TimeDivisions)
{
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
    EXPECT_EQ (noteNumberToName (std::numeric_limits<int>::max()), "G178956968");
    EXPECT_EQ (noteNumberToName (std::numeric_limits<int>::min()), "E-178956972");
}
