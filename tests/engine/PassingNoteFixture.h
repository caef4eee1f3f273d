#pragma once

// Drives one module block by block from absolute-time input events and
// collects its output at absolute times; enough for the kinds that work on
// passing notes. Events print as "time:status data1 data2" so that failures
// read as MIDI.

#include "MidiModule.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

struct TimedEvent
{
    int64_t time = 0;
    int status = 0;
    int data1 = 0;
    int data2 = 0;

    bool operator== (const TimedEvent& o) const noexcept
    {
        return time == o.time && status == o.status && data1 == o.data1 && data2 == o.data2;
    }
};

inline std::ostream& operator<< (std::ostream& os, const TimedEvent& e)
{
    return os << e.time << ":" << std::hex << e.status << " " << std::dec << e.data1 << " " << e.data2;
}

inline TimedEvent noteOn (int64_t time, int channel, int note, int velocity = 100) { return { time, 0x90 + channel - 1, note, velocity }; }
inline TimedEvent noteOff (int64_t time, int channel, int note, int velocity = 0) { return { time, 0x80 + channel - 1, note, velocity }; }
inline TimedEvent aftertouch (int64_t time, int channel, int note, int pressure) { return { time, 0xA0 + channel - 1, note, pressure }; }
inline TimedEvent controlChange (int64_t time, int channel, int cc, int value) { return { time, 0xB0 + channel - 1, cc, value }; }

// Runs [from, to) in blocks of blockSize; input events outside the range are ignored.
inline std::vector<TimedEvent> runBlocks (MidiModule& module, const std::vector<TimedEvent>& input,
                                          int64_t from, int64_t to, int blockSize)
{
    std::vector<TimedEvent> output;
    juce::MidiBuffer buffer;

    for (auto blockStart = from; blockStart < to; blockStart += blockSize)
    {
        const auto n = (int) std::min<int64_t> (blockSize, to - blockStart);
        buffer.clear();

        for (const auto& e : input)
            if (e.time >= blockStart && e.time < blockStart + n)
            {
                const juce::uint8 bytes[3] = { (juce::uint8) e.status, (juce::uint8) e.data1, (juce::uint8) e.data2 };
                buffer.addEvent (bytes, 3, (int) (e.time - blockStart));
            }

        module.processBlock (buffer, n, blockStart, 0, false);

        for (const auto metadata : buffer)
        {
            const auto* d = metadata.data;
            output.push_back ({ blockStart + metadata.samplePosition, d[0],
                                metadata.numBytes > 1 ? d[1] : 0, metadata.numBytes > 2 ? d[2] : 0 });
        }
    }

    return output;
}

inline std::vector<TimedEvent> runBlocks (MidiModule& module, const std::vector<TimedEvent>& input,
                                          int64_t length, int blockSize)
{
    return runBlocks (module, input, 0, length, blockSize);
}

// Note-ons and note-offs only, each note-off written as status 0x8n.
inline std::vector<TimedEvent> notesOnly (const std::vector<TimedEvent>& events)
{
    std::vector<TimedEvent> notes;
    for (auto e : events)
    {
        const auto kind = e.status & 0xF0;
        if (kind == 0x90 && e.data2 == 0)
            e = { e.time, 0x80 | (e.status & 0x0F), e.data1, 0 };
        if (kind == 0x80 || kind == 0x90)
            notes.push_back (e);
    }
    return notes;
}
