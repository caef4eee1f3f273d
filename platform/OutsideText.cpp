/*
 * Checks bytes from outside the process for well-formed UTF-8 before they become a string.
 * isValidUtf8 walks the bytes once, taking each lead byte's sequence length and the allowed range
 * of its first continuation byte; stringFromUtf8 adds size limits and builds the string only after
 * that check passes.
 */
#include "OutsideText.h"

#include <climits>
#include <cstdint>

namespace platform
{
    bool isValidUtf8 (const void* data, size_t size) noexcept
    {
        // A null pointer with size 0 passes: an empty range is valid.
        if (size > 0 && data == nullptr)
            return false;

        const auto* p = static_cast<const uint8_t*> (data);
        const auto* const end = p + size;

        while (p < end)
        {
            const auto c = *p;

            if (c < 0x80)
            {
                if (c == 0)
                    return false;
                ++p;
                continue;
            }

            // The first continuation byte's range excludes overlong forms,
            // surrogates and values above U+10FFFF.
            int length = 0;
            // E0 9F BF fails because after E0 the next byte must be at least A0 (lower is
            // overlong); ED A0 80 fails the 9F cap (a surrogate); F4 90 80 80 fails the 8F cap
            // (past U+10FFFF). C0, C1, F5 to FF and stray 80 to BF reach the final else.
            uint8_t low = 0x80, high = 0xbf;

            if (c >= 0xc2 && c <= 0xdf)      { length = 2; }
            else if (c == 0xe0)              { length = 3; low = 0xa0; }
            else if (c == 0xed)              { length = 3; high = 0x9f; }
            else if (c >= 0xe1 && c <= 0xef) { length = 3; }
            else if (c == 0xf0)              { length = 4; low = 0x90; }
            else if (c >= 0xf1 && c <= 0xf3) { length = 4; }
            else if (c == 0xf4)              { length = 4; high = 0x8f; }
            else                             { return false; }

            // A sequence cut off by the end is rejected before its bytes are read.
            if (end - p < length)
                return false;

            if (p[1] < low || p[1] > high)
                return false;

            for (int i = 2; i < length; ++i)
                if ((p[i] & 0xc0) != 0x80)
                    return false;

            p += length;
        }

        return true;
    }

    std::optional<juce::String> stringFromUtf8 (const void* data, size_t size, size_t maxBytes)
    {
        // The INT_MAX check is needed because fromUTF8 takes its length as int.
        if (size > maxBytes || size > (size_t) INT_MAX || ! isValidUtf8 (data, size))
            return std::nullopt;

        // An empty range gives an empty string without touching data, which may be null.
        if (size == 0)
            return juce::String();

        return juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
    }
}
