#pragma once

// Hand-made data images for the module kinds' tests: runs of little-endian
// values written one after another.

#include "LittleEndian.h"

#include <initializer_list>

// Each writes `values` from `offset` on and answers the offset after them.
inline size_t writeInt32s (LittleEndianWriter& w, size_t offset, std::initializer_list<int32_t> values)
{
    for (auto v : values)
    {
        w.writeInt32 (offset, v);
        offset += 4;
    }
    return offset;
}

inline size_t writeFloat64s (LittleEndianWriter& w, size_t offset, std::initializer_list<double> values)
{
    for (auto v : values)
    {
        w.writeFloat64 (offset, v);
        offset += 8;
    }
    return offset;
}

// An image of int32 values only.
inline juce::MemoryBlock int32Image (std::initializer_list<int32_t> values)
{
    LittleEndianWriter w (4 * values.size());
    writeInt32s (w, 0, values);
    return w.release();
}
