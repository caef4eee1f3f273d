#pragma once

// What the manager tells those who follow its chain: one event per applied
// chain edit, in the order the edits were applied. Each follower (the
// processor, which keeps its parameter assignments in step, and the editor,
// which rebuilds its stage panels) reads its own queue, so a second edit
// before the next read never hides the first.

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

struct ChainEvent
{
    enum Kind : uint8_t
    {
        settingsReloaded,    // a state or preset was loaded
        chainReloaded,       // the whole chain was replaced, or undo or redo removed an entry
        moduleKindChanged,   // index: that entry changed kind in place
        moduleInserted,      // index: a queued insertion was applied there
        moduleRemoved,       // index: that entry was deleted, those after it moved down
        chainReordered       // index -> to: a queued move was applied; both -1 when
                             // undo or redo appended an entry
    };

    Kind kind = chainReloaded;
    int index = -1;
    int to = -1;
    // Stamped on the editor's events, in the order they were pushed; modules
    // an event replaced are freed once the editor has taken it (see
    // PitchSequencerManager::releaseRetiredModules). Not part of equality.
    uint64_t serial = 0;

    bool operator== (const ChainEvent& o) const noexcept { return kind == o.kind && index == o.index && to == o.to; }
};

// Where the entry at `index` stands after the one at `from` moved to `to`.
inline int indexAfterMove (int index, int from, int to) noexcept
{
    if (index == from)
        return to;
    if (from > to && index >= to && index < from)
        return index + 1;
    if (from < to && index > from && index <= to)
        return index - 1;
    return index;
}

// A fixed ring of events: pushing and taking never allocate, and each holds
// the lock only for a copy, so the audio thread may do either.
class ChainEventQueue
{
public:
    static constexpr int capacity = 64;

    // False when the queue is full; the event is then not stored.
    bool push (const ChainEvent& event) noexcept
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        if (count == capacity)
            return false;

        events[(size_t) ((head + count) % capacity)] = event;
        ++count;
        return true;
    }

    bool take (ChainEvent& event) noexcept
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        if (count == 0)
            return false;

        event = events[(size_t) head];
        head = (head + 1) % capacity;
        --count;
        return true;
    }

    void clear() noexcept
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        head = count = 0;
    }

    int size() const noexcept
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return count;
    }

private:
    std::array<ChainEvent, capacity> events {};
    int head = 0, count = 0;
    mutable juce::SpinLock lock;
};
