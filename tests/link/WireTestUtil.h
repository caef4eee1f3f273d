/*
 * Builds expected wire payloads piece by piece. Each method appends to v and returns the builder
 * so calls can chain, and block() and toVector() convert between the vector and a
 * juce::MemoryBlock for comparison.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// Byte vectors written as little-endian pieces, for golden payloads.
struct Bytes
{
    std::vector<uint8_t> v;

    // The cast to uint32_t makes the shifts act on the two's-complement bits, so -1 becomes four
    // 0xff bytes, lowest byte first.
    Bytes& i32 (int32_t x)
    {
        for (int i = 0; i < 4; ++i)
            v.push_back ((uint8_t) ((uint32_t) x >> (8 * i)));
        return *this;
    }

    // Each int keeps only its low eight bits, so 0x1ff would append 0xff.
    Bytes& u8 (std::initializer_list<int> xs)
    {
        for (auto x : xs)
            v.push_back ((uint8_t) x);
        return *this;
    }

    // memcpy copies the double's bit pattern, which is then written lowest byte first, like i32.
    Bytes& f64 (double d)
    {
        uint64_t bits;
        std::memcpy (&bits, &d, sizeof (bits));
        for (int i = 0; i < 8; ++i)
            v.push_back ((uint8_t) (bits >> (8 * i)));
        return *this;
    }

    // A zero byte ends the string, so an empty string appends just the 0.
    Bytes& str (const std::string& s)
    {
        v.insert (v.end(), s.begin(), s.end());
        v.push_back (0);
        return *this;
    }

    Bytes& append (const juce::MemoryBlock& b)
    {
        const auto* p = static_cast<const uint8_t*> (b.getData());
        v.insert (v.end(), p, p + b.getSize());
        return *this;
    }

    juce::MemoryBlock block() const { return { v.data(), v.size() }; }
};

inline std::vector<uint8_t> toVector (const juce::MemoryBlock& b)
{
    const auto* p = static_cast<const uint8_t*> (b.getData());
    return { p, p + b.getSize() };
}
