#pragma once

// Small helpers for the kinds that work on passing notes: the three-byte
// messages they (and the module base) write, with the channel kept within
// 1..16 and the data within 0..127; the rebuilding of a span; and
// stream-style reads of data images, where a value the block no longer holds
// in full reads as zero.

#include "LittleEndian.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace PassingNotes
{
    inline void addShortMessage (juce::MidiBuffer& out, int status, int channel, int data1, int data2, int position)
    {
        const juce::uint8 bytes[3] = { (juce::uint8) (status | (juce::jlimit (1, 16, channel) - 1)),
                                       (juce::uint8) juce::jlimit (0, 127, data1),
                                       (juce::uint8) juce::jlimit (0, 127, data2) };
        out.addEvent (bytes, 3, position);
    }

    inline void addNoteOn (juce::MidiBuffer& out, int channel, int note, int velocity, int position)
    {
        addShortMessage (out, 0x90, channel, note, velocity, position);
    }

    inline void addNoteOff (juce::MidiBuffer& out, int channel, int note, int velocity, int position)
    {
        addShortMessage (out, 0x80, channel, note, velocity, position);
    }

    inline void addAftertouch (juce::MidiBuffer& out, int channel, int note, int pressure, int position)
    {
        addShortMessage (out, 0xA0, channel, note, pressure, position);
    }

    // Replaces the span [start, start + numSamples) of `buffer` by the events
    // of `output` within it. The buffer is rebuilt through `scratch`: removing
    // a range from a MidiBuffer shrinks its storage, which would then
    // allocate again on the audio thread.
    inline void replaceSpan (juce::MidiBuffer& buffer, juce::MidiBuffer& scratch, const juce::MidiBuffer& output,
                             int start, int numSamples)
    {
        scratch.clear();

        for (const auto metadata : buffer)
            if (metadata.samplePosition < start || metadata.samplePosition >= start + numSamples)
                scratch.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

        for (const auto metadata : output)
            if (metadata.samplePosition >= start && metadata.samplePosition < start + numSamples)
                scratch.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

        buffer.clear();
        buffer.addEvents (scratch, 0, -1, 0);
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
