#pragma once

// Small helpers shared by the sequencer manager's source files.

#include "ApproximatelyEqual.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace manager_internal
{
    // Remainder that is never negative (m > 0).
    inline int floorMod (int64_t value, int m) noexcept
    {
        const auto r = value % m;
        return (int) (r < 0 ? r + m : r);
    }

    inline int64_t floorMod64 (int64_t value, int64_t m) noexcept
    {
        const auto r = value % m;
        return r < 0 ? r + m : r;
    }

    inline juce::var toVar (const juce::Array<int>& values)
    {
        juce::Array<juce::var> items;
        items.ensureStorageAllocated (values.size());
        for (auto v : values)
            items.add (v);
        return juce::var (items);
    }

    // A whole number held by a tree value (int, int64, bool, or a double
    // without fraction) that fits an int; nothing for anything else.
    inline std::optional<int> intFromVar (const juce::var& value)
    {
        if (value.isInt() || value.isBool())
            return (int) value;

        if (value.isInt64())
        {
            const auto v = (juce::int64) value;
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
                return std::nullopt;
            return (int) v;
        }

        if (value.isDouble())
        {
            const auto d = (double) value;
            if (! std::isfinite (d) || std::floor (d) != d
                || d < (double) std::numeric_limits<int>::min() || d > (double) std::numeric_limits<int>::max())
                return std::nullopt;
            return (int) d;
        }

        return std::nullopt;
    }

    inline std::optional<double> doubleFromVar (const juce::var& value)
    {
        if (! (value.isDouble() || value.isInt() || value.isInt64()))
            return std::nullopt;

        const auto d = (double) value;
        if (! std::isfinite (d))
            return std::nullopt;
        return d;
    }

    using ::approximatelyEqual;

    // Enters a lock only when told to.
    class OptionalLock
    {
    public:
        OptionalLock (const juce::CriticalSection& l, bool take) noexcept : lock (take ? &l : nullptr)
        {
            if (lock != nullptr)
                lock->enter();
        }

        ~OptionalLock()
        {
            if (lock != nullptr)
                lock->exit();
        }

    private:
        const juce::CriticalSection* lock;
        JUCE_DECLARE_NON_COPYABLE (OptionalLock)
    };
}
