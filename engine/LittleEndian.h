#pragma once

// Field-by-field access to fixed-layout little-endian images (module data
// blocks and the like). Layouts are written with explicit offsets, never by
// copying a C++ struct, so padding and byte order never depend on the
// compiler. Reads past the end of an image give zero bytes; writes past the
// end are dropped.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>

class LittleEndianWriter
{
public:
    // A zero-filled image of the given size: padding is written as zero.
    explicit LittleEndianWriter (size_t numBytes)
        : block (numBytes, true), data (static_cast<uint8_t*> (block.getData())), size (numBytes)
    {
    }

    // Into storage of the caller's, zero-filled first; nothing is allocated.
    LittleEndianWriter (void* destination, size_t numBytes) noexcept
        : data (static_cast<uint8_t*> (destination)), size (destination != nullptr ? numBytes : 0)
    {
        if (size > 0)
            std::memset (data, 0, size);
    }

    void writeUInt8 (size_t offset, uint8_t value) noexcept
    {
        if (offset < size)
            data[offset] = value;
    }

    void writeBool (size_t offset, bool value) noexcept { writeUInt8 (offset, value ? 1 : 0); }

    void writeUInt32 (size_t offset, uint32_t value) noexcept
    {
        for (size_t i = 0; i < 4; ++i)
            writeUInt8 (offset + i, (uint8_t) (value >> (8 * i)));
    }

    void writeInt32 (size_t offset, int32_t value) noexcept { writeUInt32 (offset, (uint32_t) value); }

    void writeUInt64 (size_t offset, uint64_t value) noexcept
    {
        for (size_t i = 0; i < 8; ++i)
            writeUInt8 (offset + i, (uint8_t) (value >> (8 * i)));
    }

    void writeFloat64 (size_t offset, double value) noexcept
    {
        uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        writeUInt64 (offset, bits);
    }

    void write (size_t offset, bool value) noexcept { writeBool (offset, value); }
    void write (size_t offset, int32_t value) noexcept { writeInt32 (offset, value); }
    void write (size_t offset, double value) noexcept { writeFloat64 (offset, value); }

    // The image made by the first constructor.
    const juce::MemoryBlock& getBlock() const noexcept { return block; }
    // The same, taken; the writer is done with it.
    juce::MemoryBlock release() noexcept
    {
        size = 0;
        return std::move (block);
    }

private:
    juce::MemoryBlock block;
    uint8_t* data;
    size_t size;
};

class LittleEndianReader
{
public:
    // The block must outlive the reader.
    explicit LittleEndianReader (const juce::MemoryBlock& block) noexcept
        : data (static_cast<const uint8_t*> (block.getData())), size (block.getSize())
    {
    }

    LittleEndianReader (const void* source, size_t numBytes) noexcept
        : data (static_cast<const uint8_t*> (source)), size (numBytes)
    {
    }

    size_t getSize() const noexcept { return size; }

    uint8_t readUInt8 (size_t offset) const noexcept { return offset < size ? data[offset] : 0; }

    bool readBool (size_t offset) const noexcept { return readUInt8 (offset) != 0; }

    uint32_t readUInt32 (size_t offset) const noexcept
    {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value |= (uint32_t) readUInt8 (offset + i) << (8 * i);
        return value;
    }

    int32_t readInt32 (size_t offset) const noexcept { return (int32_t) readUInt32 (offset); }

    uint64_t readUInt64 (size_t offset) const noexcept
    {
        uint64_t value = 0;
        for (size_t i = 0; i < 8; ++i)
            value |= (uint64_t) readUInt8 (offset + i) << (8 * i);
        return value;
    }

    double readFloat64 (size_t offset) const noexcept
    {
        const auto bits = readUInt64 (offset);
        double value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    void read (size_t offset, bool& value) const noexcept { value = readBool (offset); }
    void read (size_t offset, int32_t& value) const noexcept { value = readInt32 (offset); }
    void read (size_t offset, double& value) const noexcept { value = readFloat64 (offset); }

private:
    const uint8_t* data;
    size_t size;
};

//==============================================================================
// A layout written once for both directions. `fields (value, at)` calls
// at (offset, member) for each member the image holds; writeFields and
// readFields walk it, so the two directions cannot disagree.
template <typename Value, typename Fields>
void writeFields (LittleEndianWriter& w, const Value& value, Fields&& fields)
{
    fields (value, [&w] (size_t offset, const auto& member) { w.write (offset, member); });
}

template <typename Value, typename Fields>
void readFields (const LittleEndianReader& r, Value& value, Fields&& fields)
{
    fields (value, [&r] (size_t offset, auto& member) { r.read (offset, member); });
}

// The whole image of a record that has `imageSize` and writes itself with
// `writeImage (LittleEndianWriter&)`.
template <typename Data>
juce::MemoryBlock imageOf (const Data& data)
{
    LittleEndianWriter w (Data::imageSize);
    data.writeImage (w);
    return w.release();
}

// A record read back from a layout.
template <typename Data, typename Fields>
Data dataFromFields (const juce::MemoryBlock& block, Fields&& fields)
{
    Data data;
    readFields (LittleEndianReader (block), data, fields);
    return data;
}

// Within a layout: records `stride` bytes apart from `start`, each laid
// out by `recordFields` from its own start.
template <typename Record, size_t n, typename RecordFields, typename At>
void eachRecord (Record (&records)[n], size_t start, size_t stride, RecordFields&& recordFields, At&& at)
{
    for (size_t i = 0; i < n; ++i)
        recordFields (records[i], [&at, base = start + stride * i] (size_t offset, auto& member) { at (base + offset, member); });
}
