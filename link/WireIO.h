#pragma once

// Little-endian readers and writers over a byte range, for data that comes
// from a peer. The reader never reads past its end: a value cut short reads
// as zero, and callers ask `canRead` before trusting a count or size.

#include "platform/OutsideText.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace wire
{
    class Reader
    {
    public:
        Reader (const void* data, size_t size) noexcept
            : bytes (static_cast<const uint8_t*> (data)), total (data != nullptr ? size : 0) {}

        size_t remaining() const noexcept { return total - pos; }
        bool canRead (int64_t numBytes) const noexcept { return numBytes >= 0 && (uint64_t) numBytes <= remaining(); }

        uint8_t readByte() noexcept { return pos < total ? bytes[pos++] : 0; }

        // A value cut short reads as 0 and consumes what is left, as the
        // framework's streams do.
        int32_t readInt32() noexcept
        {
            if (remaining() < 4)
            {
                skipAll();
                return 0;
            }
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i)
                v |= (uint32_t) readByte() << (8 * i);
            return (int32_t) v;
        }

        bool readBool() noexcept { return readByte() != 0; }

        double readDouble() noexcept
        {
            if (remaining() < 8)
            {
                skipAll();
                return 0.0;
            }
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits |= (uint64_t) readByte() << (8 * i);
            double d;
            std::memcpy (&d, &bits, sizeof (d));
            return d;
        }

        // UTF-8 up to the first zero byte (consumed) or the end; false, with
        // an empty string, when the bytes are not valid UTF-8.
        bool readString (juce::String& out)
        {
            const auto* start = bytes + pos;
            size_t len = 0;
            while (pos + len < total && start[len] != 0)
                ++len;
            pos += len;
            if (pos < total)
                ++pos;

            // Bounded by the frame, which the connection bounds.
            auto text = platform::stringFromUtf8 (start, len, len);
            out = text ? *text : juce::String();
            return text.has_value();
        }

        // Copies exactly numBytes (the caller has checked canRead).
        void readInto (juce::MemoryBlock& dest, size_t numBytes)
        {
            jassert (numBytes <= remaining());
            numBytes = juce::jmin (numBytes, remaining());
            dest.replaceAll (bytes + pos, numBytes);
            pos += numBytes;
        }

        // Up to numBytes into dest; the rest of dest is zero-filled.
        void readPadded (void* dest, size_t numBytes) noexcept
        {
            const auto n = juce::jmin (numBytes, remaining());
            if (n > 0)
                std::memcpy (dest, bytes + pos, n);
            std::memset (static_cast<uint8_t*> (dest) + n, 0, numBytes - n);
            pos += n;
        }

        void skipAll() noexcept { pos = total; }

    private:
        const uint8_t* bytes;
        size_t total;
        size_t pos = 0;
    };

    inline void writeInt32 (juce::OutputStream& out, int32_t v)
    {
        const auto u = (uint32_t) v;
        const uint8_t b[4] = { (uint8_t) u, (uint8_t) (u >> 8), (uint8_t) (u >> 16), (uint8_t) (u >> 24) };
        out.write (b, 4);
    }

    inline void writeBool (juce::OutputStream& out, bool v)
    {
        const uint8_t b = v ? 1 : 0;
        out.write (&b, 1);
    }

    inline void writeDouble (juce::OutputStream& out, double d)
    {
        uint64_t bits;
        std::memcpy (&bits, &d, sizeof (bits));
        uint8_t b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = (uint8_t) (bits >> (8 * i));
        out.write (b, 8);
    }

    inline void writeString (juce::OutputStream& out, const juce::String& s)
    {
        const auto* utf8 = s.toRawUTF8();
        out.write (utf8, std::strlen (utf8) + 1);
    }

    inline void writeBlock (juce::OutputStream& out, const juce::MemoryBlock& block)
    {
        writeInt32 (out, (int32_t) block.getSize());
        if (block.getSize() > 0)
            out.write (block.getData(), block.getSize());
    }
}
