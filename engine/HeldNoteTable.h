#pragma once

// A fixed table of held notes, as the kinds that work on passing notes keep
// them: 25 places, each empty or holding one note (number and channel) with
// the kind's own record. Allocation-free, so the audio thread can use it.
// Notes are matched on number and channel: two equal notes on two channels
// are two notes. The table counts its used places, so that an empty table
// costs nothing to search; places change only through add, remove and clear.

#include <array>
#include <cstddef>

template <typename Payload, int Capacity = 25>
class HeldNoteTable
{
public:
    static constexpr int capacity = Capacity;

    struct Slot
    {
        bool used = false;
        int note = 0;
        int channel = 0;
        Payload value {};
    };

    // First place holding this note on this channel, or -1.
    int findFirst (int note, int channel) const noexcept
    {
        if (used == 0)
            return -1;

        for (int i = 0; i < Capacity; ++i)
            if (slots[(std::size_t) i].used && slots[(std::size_t) i].note == note && slots[(std::size_t) i].channel == channel)
                return i;
        return -1;
    }

    int findFirstFree() const noexcept
    {
        if (used >= Capacity)
            return -1;

        for (int i = 0; i < Capacity; ++i)
            if (! slots[(std::size_t) i].used)
                return i;
        return -1;
    }

    // Stores the note in the first free place; -1 when the table is full, in
    // which case the caller must not leave the note sounding untracked.
    int add (int note, int channel, const Payload& value) noexcept
    {
        const int i = findFirstFree();
        if (i >= 0)
        {
            slots[(std::size_t) i] = Slot { true, note, channel, value };
            ++used;
        }
        return i;
    }

    void remove (int index) noexcept
    {
        if (index >= 0 && index < Capacity && slots[(std::size_t) index].used)
        {
            slots[(std::size_t) index] = Slot {};
            --used;
        }
    }

    void clear() noexcept
    {
        slots.fill (Slot {});
        used = 0;
    }

    int count() const noexcept { return used; }
    bool isEmpty() const noexcept { return used == 0; }
    bool isFull() const noexcept { return used >= Capacity; }

    Slot& operator[] (int index) noexcept { return slots[(std::size_t) index]; }
    const Slot& operator[] (int index) const noexcept { return slots[(std::size_t) index]; }

    // Calls fn (index, slot) for every used place, in place order.
    template <typename Fn>
    void forEachUsed (Fn&& fn)
    {
        for (int i = 0; i < Capacity && used > 0; ++i)
            if (slots[(std::size_t) i].used)
                fn (i, slots[(std::size_t) i]);
    }

private:
    std::array<Slot, (std::size_t) Capacity> slots {};
    int used = 0;
};
