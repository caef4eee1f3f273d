#pragma once

// Text that arrives from outside the process (files, a host's state, a
// peer's message, a network reply) becomes a string only through here: the
// framework's string type assumes well-formed UTF-8 and reads past the end
// of a broken sequence.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace platform
{
    // Well-formed UTF-8 (no overlong forms, no surrogates, nothing above
    // U+10FFFF) without a zero byte. A leading byte-order mark is allowed.
    bool isValidUtf8 (const void* data, size_t size) noexcept;

    // The bytes as a string when they are valid UTF-8 and at most maxBytes
    // long; nothing otherwise.
    std::optional<juce::String> stringFromUtf8 (const void* data, size_t size, size_t maxBytes);
}
