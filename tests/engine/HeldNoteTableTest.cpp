#include "kinds/HeldNoteTable.h"

#include <gtest/gtest.h>

TEST (HeldNoteTable, MatchesOnNoteAndChannelAndReusesFirstFreePlace)
{
    HeldNoteTable<int> table;
    EXPECT_EQ (table.add (60, 1, 100), 0);
    EXPECT_EQ (table.add (60, 2, 200), 1);   // same note, other channel: another note
    EXPECT_EQ (table.add (60, 1, 300), 2);   // a repeat of the first is kept apart

    EXPECT_EQ (table.findFirst (60, 2), 1);
    EXPECT_EQ (table.findFirst (60, 1), 0);  // the oldest of equal notes first
    EXPECT_EQ (table.findFirst (61, 1), -1);

    table.remove (0);
    EXPECT_EQ (table.findFirst (60, 1), 2);
    EXPECT_EQ (table.add (70, 3, 400), 0);   // first free place is reused
    EXPECT_EQ (table.count(), 3);
}

TEST (HeldNoteTable, FullTableRefusesAndKeepsWhatItHolds)
{
    HeldNoteTable<int> table;
    for (int i = 0; i < HeldNoteTable<int>::capacity; ++i)
        ASSERT_EQ (table.add (i, 1, i), i);

    EXPECT_TRUE (table.isFull());
    EXPECT_EQ (table.add (100, 1, 0), -1);
    EXPECT_EQ (table.findFirst (100, 1), -1);
    EXPECT_EQ (table.findFirst (24, 1), 24);

    int visited = 0;
    table.forEachUsed ([&] (int index, auto& slot) { EXPECT_EQ (slot.value, index); ++visited; });
    EXPECT_EQ (visited, 25);

    table.clear();
    EXPECT_TRUE (table.isEmpty());
    table.remove (-1);   // out-of-range indexes are ignored
    table.remove (25);
}
