#pragma once

// A fixed table of held notes, as the kinds that work on passing notes keep
// them: 25 places, each empty or holding one note (number and channel) with
// the kind's own record. Allocation-free, so the audio thread can use it.
// Notes are matched on number and channel: two equal notes on two channels
// are two notes. Searches read a compact list of the used places' notes,
// up to the last used place; places change only through add, remove and
// clear.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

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

        const auto key = keyOf (note, channel);
        for (int i = 0; i < extent; ++i)
            if (keys[(std::size_t) i] == key && slots[(std::size_t) i].used)
                return i;
        return -1;
    }

    // Whether place `index` holds this note on this channel.
    bool holds (int index, int note, int channel) const noexcept
    {
        return keys[(std::size_t) index] == keyOf (note, channel) && slots[(std::size_t) index].used;
    }

    int findFirstFree() const noexcept
    {
        if (used >= Capacity)
            return -1;

        for (int i = 0; i < extent; ++i)
            if (keys[(std::size_t) i] == freeKey && ! slots[(std::size_t) i].used)
                return i;
        return extent;
    }

    // Stores the note in the first free place; -1 when the table is full, in
    // which case the caller must not leave the note sounding untracked.
    int add (int note, int channel, const Payload& value) noexcept
    {
        const int i = findFirstFree();
        if (i >= 0)
        {
            auto& slot = slots[(std::size_t) i];
            slot.used = true;
            slot.note = note;
            slot.channel = channel;
            slot.value = value;
            keys[(std::size_t) i] = keyOf (note, channel);
            ++used;
            extent = std::max (extent, i + 1);
        }
        return i;
    }

    void remove (int index) noexcept
    {
        if (index >= 0 && index < Capacity && slots[(std::size_t) index].used)
        {
            slots[(std::size_t) index] = emptySlot();
            keys[(std::size_t) index] = freeKey;
            --used;

            while (extent > 0 && ! slots[(std::size_t) extent - 1].used)
                --extent;
        }
    }

    void clear() noexcept
    {
        slots.fill (emptySlot());
        keys.fill (freeKey);
        used = 0;
        extent = 0;
    }

    int count() const noexcept { return used; }
    bool isEmpty() const noexcept { return used == 0; }
    bool isFull() const noexcept { return used >= Capacity; }

    // Every used place lies below this index.
    int getExtent() const noexcept { return extent; }

    Slot& operator[] (int index) noexcept { return slots[(std::size_t) index]; }
    const Slot& operator[] (int index) const noexcept { return slots[(std::size_t) index]; }

    // Calls fn (index, slot) for every used place, in place order.
    template <typename Fn>
    void forEachUsed (Fn&& fn)
    {
        for (int i = 0; i < extent; ++i)
            if (slots[(std::size_t) i].used)
                fn (i, slots[(std::size_t) i]);
    }

private:
    // An empty place, made once: a payload's default may cost something
    // (a generated note draws its id).
    static const Slot& emptySlot() noexcept
    {
        static const Slot empty {};
        return empty;
    }

    // A used place's note and channel in one value; free places hold freeKey
    // (which a used place's value may equal: `used` settles it).
    static constexpr int64_t freeKey = std::numeric_limits<int64_t>::min();

    static int64_t keyOf (int note, int channel) noexcept
    {
        return (int64_t) ((uint64_t) (uint32_t) channel << 32 | (uint32_t) note);
    }

    static std::array<int64_t, (std::size_t) Capacity> makeFreeKeys() noexcept
    {
        std::array<int64_t, (std::size_t) Capacity> k {};
        k.fill (freeKey);
        return k;
    }

    std::array<Slot, (std::size_t) Capacity> slots {};
    std::array<int64_t, (std::size_t) Capacity> keys = makeFreeKeys();
    int used = 0;
    int extent = 0;
};
