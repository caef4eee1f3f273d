#pragma once

// Small helpers for the kinds that work on passing notes: the three-byte
// messages they (and the module base) write, with the channel kept within
// 1..16 and the data within 0..127; the rebuilding of a span in one pass;
// and stream-style reads of data images, where a value the block no longer
// holds in full reads as zero.

#include "EventBuffer.h"
#include "LittleEndian.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace PassingNotes
{
    // `Buffer` is an EventBuffer or a MidiAppender; status is 0x80, 0x90 or 0xa0.
    template <typename Buffer>
    void addShortMessage (Buffer& out, int status, int channel, int data1, int data2, int position)
    {
        out.addShortEvent ((juce::uint8) (status | (juce::jlimit (1, 16, channel) - 1)),
                           (juce::uint8) juce::jlimit (0, 127, data1),
                           (juce::uint8) juce::jlimit (0, 127, data2),
                           position);
    }

    template <typename Buffer>
    void addNoteOn (Buffer& out, int channel, int note, int velocity, int position)
    {
        addShortMessage (out, 0x90, channel, note, velocity, position);
    }

    template <typename Buffer>
    void addNoteOff (Buffer& out, int channel, int note, int velocity, int position)
    {
        addShortMessage (out, 0x80, channel, note, velocity, position);
    }

    template <typename Buffer>
    void addAftertouch (Buffer& out, int channel, int note, int pressure, int position)
    {
        addShortMessage (out, 0xA0, channel, note, pressure, position);
    }

    // Replaces the span [start, start + numSamples) of `buffer` by the events
    // of `output` within it, in one pass. The result is built in `scratch`,
    // whose storage then changes places with the buffer's: nothing shrinks
    // or grows, so nothing allocates while both have room.
    inline void replaceSpan (juce::MidiBuffer& buffer, juce::MidiBuffer& scratch, EventBuffer& output,
                             int start, int numSamples)
    {
        const auto end = start + numSamples;

        // Nothing outside the span on either side: the output simply takes
        // the buffer's place, and `output` keeps the buffer's storage.
        if (EventStorage::allWithin (buffer, start, end)
            && (output.isEmpty() || (output.firstPosition() >= start && output.lastPosition() < end)))
        {
            output.giveTo (buffer);
            return;
        }

        scratch.clear();
        MidiAppender out (scratch);
        EventStorage::Reader kept (buffer);

        for (; kept.position() < start; kept.advance())
            out.addEvent (kept.get());

        for (EventStorage::Reader own (output.getEvents(), start); own.position() < end; own.advance())
            out.addEvent (own.get());

        while (kept.position() < end)
            kept.advance();

        for (; ! kept.atEnd(); kept.advance())
            out.addEvent (kept.get());

        buffer.swapWith (scratch);
    }

    // Adds the events of `output` within [start, start + numSamples) to
    // `buffer`, each after the buffer's events at its position, in one pass
    // (through `scratch`, as replaceSpan).
    inline void mergeIntoSpan (juce::MidiBuffer& buffer, juce::MidiBuffer& scratch, const EventBuffer& output,
                               int start, int numSamples)
    {
        EventStorage::merge (buffer, scratch, output.getEvents(), start, start + numSamples);
    }

    inline int32_t readStreamInt32 (const LittleEndianReader& r, size_t offset) noexcept
    {
        return offset + 4 <= r.getSize() ? r.readInt32 (offset) : 0;
    }

    inline double readStreamFloat64 (const LittleEndianReader& r, size_t offset) noexcept
    {
        return offset + 8 <= r.getSize() ? r.readFloat64 (offset) : 0.0;
    }

    inline bool readStreamBool (const LittleEndianReader& r, size_t offset) noexcept
    {
        return offset < r.getSize() && r.readBool (offset);
    }

    // Whether a stream read of `bytes` at `offset` finds them all.
    inline bool hasBytes (const LittleEndianReader& r, size_t offset, size_t bytes) noexcept
    {
        return offset + bytes <= r.getSize();
    }
}
