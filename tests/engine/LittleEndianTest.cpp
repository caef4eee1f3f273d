#include "LittleEndian.h"

#include <gtest/gtest.h>

TEST (LittleEndian, FieldsAtExplicitOffsets)
{
    LittleEndianWriter w (20);
    w.writeInt32 (1, -2);
    w.writeBool (5, true);
    w.writeFloat64 (8, 0.5);
    w.writeInt32 (18, 0x11223344);   // runs past the end: the tail is dropped

    const auto block = w.release();
    ASSERT_EQ (block.getSize(), 20u);

    const uint8_t expected[20] = { 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0,
                                   0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0, 0, 0x44, 0x33 };
    EXPECT_EQ (std::memcmp (block.getData(), expected, 20), 0);

    LittleEndianReader r (block);
    EXPECT_EQ (r.readInt32 (1), -2);
    EXPECT_TRUE (r.readBool (5));
    EXPECT_EQ (r.readFloat64 (8), 0.5);
    EXPECT_EQ (r.readInt32 (18), 0x3344);   // bytes past the end read as zero
    EXPECT_EQ (r.readUInt8 (100), 0);
}
