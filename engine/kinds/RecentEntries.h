#pragma once

#include <algorithm>
#include <array>
#include <limits>

// The last N entries a module handled, oldest first, with how many came since
// the editor last took them. The owner keeps it under its lock.
template <typename Entry, int N>
class RecentEntries
{
public:
    using Entries = std::array<Entry, (size_t) N>;

    void add (const Entry& entry) noexcept
    {
        std::move (entries.begin() + 1, entries.end(), entries.begin());
        entries.back() = entry;

        // Counts until the editor reads it, which may be never.
        if (added < std::numeric_limits<int>::max())
            ++added;
    }

    // The entries and the number added since the last call, which starts the
    // count again.
    Entries take (int& numNew) noexcept
    {
        numNew = added;
        added = 0;
        return entries;
    }

    const Entries& get() const noexcept { return entries; }
    int numAdded() const noexcept { return added; }

    void clear() noexcept
    {
        entries = {};
        added = 0;
    }

private:
    Entries entries {};
    int added = 0;
};
