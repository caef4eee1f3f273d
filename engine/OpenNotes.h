#pragma once

// Notes whose note-on has passed one point of the chain and whose note-off
// has not yet, counted per channel and key. The manager keeps one at the
// chain input and one after each slot, so that a chain edit can end the
// notes that the changed slot would otherwise leave without a note-off.
// Nothing here allocates; the audio thread updates it after every span.

#include "EventBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

class OpenNotes
{
public:
    // Follows the note-ons and note-offs of `buffer` in [start, start + numSamples).
    void track (const juce::MidiBuffer& buffer, int start, int numSamples) noexcept
    {
        const auto end = start + numSamples;

        for (EventStorage::Reader it (buffer, start); it.position() < end; it.advance())
        {
            const auto m = it.get();
            if (m.numBytes < 3)
                continue;

            const auto status = m.data[0] & 0xf0;
            if (status != 0x80 && status != 0x90)
                continue;

            if (status == 0x90 && m.data[2] > 0)
                noteOn (m.data);
            else if (auto& count = counts[(size_t) (m.data[0] & 0x0f)][(size_t) (m.data[1] & 0x7f)]; count > 0)
                --count;
        }
    }

    // Adds the notes open in `other`.
    void add (const OpenNotes& other) noexcept
    {
        if (! other.anyOpen)
            return;

        for (size_t c = 0; c < 16; ++c)
            for (size_t n = 0; n < 128; ++n)
                counts[c][n] = (uint8_t) juce::jmin (255, counts[c][n] + other.counts[c][n]);

        anyOpen = true;
    }

    // Adds the notes open in `out` beyond those open in `in`: what a slot
    // started itself, given the notes open at its output and its input.
    void addExcess (const OpenNotes& out, const OpenNotes& in) noexcept
    {
        if (! out.anyOpen)
            return;

        for (size_t c = 0; c < 16; ++c)
        {
            for (size_t n = 0; n < 128; ++n)
            {
                if (out.counts[c][n] > in.counts[c][n])
                {
                    counts[c][n] = (uint8_t) juce::jmin (255, counts[c][n] + out.counts[c][n] - in.counts[c][n]);
                    anyOpen = true;
                }
            }
        }
    }

    // Whether the raw message is a note-off of a note open here; if so the
    // note counts as ended.
    bool takeNoteOff (const juce::uint8* data, int numBytes) noexcept
    {
        if (! anyOpen || numBytes < 3)
            return false;

        const auto status = data[0] & 0xf0;
        if (status != 0x80 && ! (status == 0x90 && data[2] == 0))
            return false;

        auto& count = counts[(size_t) (data[0] & 0x0f)][(size_t) (data[1] & 0x7f)];
        if (count == 0)
            return false;

        --count;
        return true;
    }

    bool isEmpty() const noexcept
    {
        if (anyOpen)
            for (const auto& channel : counts)
                for (auto count : channel)
                    if (count > 0)
                        return false;
        return true;
    }

    int count (int channel, int note) const noexcept
    {
        return counts[(size_t) juce::jlimit (1, 16, channel) - 1][(size_t) juce::jlimit (0, 127, note)];
    }

    void clear() noexcept
    {
        if (anyOpen)
            for (auto& channel : counts)
                channel.fill (0);
        anyOpen = false;
    }

    // One note-off per open note, added to `out` at `position`; then empty.
    void endAll (juce::MidiBuffer& out, int position)
    {
        if (! anyOpen)
            return;

        MidiAppender appender (out);
        for (size_t c = 0; c < 16; ++c)
            for (size_t n = 0; n < 128; ++n)
                for (auto& count = counts[c][n]; count > 0; --count)
                    appender.addShortEvent ((juce::uint8) (0x80 | c), (juce::uint8) n, 0, position);

        anyOpen = false;
    }

    // Counts the note-on of a raw message (status 0x9n, velocity above 0).
    void noteOn (const juce::uint8* data) noexcept
    {
        auto& count = counts[(size_t) (data[0] & 0x0f)][(size_t) (data[1] & 0x7f)];
        if (count < 255)
            ++count;
        anyOpen = true;
    }

private:
    std::array<std::array<uint8_t, 128>, 16> counts {};
    bool anyOpen = false;   // false: every count is 0
};

//==============================================================================
// What stays of a span of the chain that carries more events than it may:
// note-ons and aftertouch (and anything else) while there is room, in time
// order; every note-off of a note sounding at that point, whatever the
// room; and no note-off of a note that is not sounding (what a note-on
// dropped earlier leaves behind). Nothing allocates.
class SpanLimit
{
public:
    SpanLimit (const OpenNotes& soundingBefore, int maxEvents) noexcept
        : sounding (soundingBefore), roomLeft (maxEvents)
    {
    }

    bool admit (const juce::uint8* data, int numBytes) noexcept
    {
        const auto status = numBytes > 0 ? data[0] & 0xf0 : 0;
        const bool noteOn = numBytes >= 3 && status == 0x90 && data[2] > 0;
        const bool noteOff = numBytes >= 3 && (status == 0x80 || status == 0x90);

        if (noteOff && ! noteOn)
            return sounding.takeNoteOff (data, numBytes);

        if (roomLeft <= 0)
            return false;

        --roomLeft;
        if (noteOn)
            sounding.noteOn (data);
        return true;
    }

    // Keeps the span [start, end) of `buffer` within `maxEvents`, given the
    // notes sounding where the buffer goes before the span, in one pass
    // through `scratch`, whose storage then changes places with the
    // buffer's. Only a count, or a look at the buffer's size, when the span
    // is within the limit.
    static void apply (juce::MidiBuffer& buffer, juce::MidiBuffer& scratch, const OpenNotes& soundingBefore,
                       int start, int end, int maxEvents)
    {
        if (EventStorage::surelyHoldsAtMost (buffer, maxEvents)
            || EventStorage::countSpan (buffer, start, end) <= maxEvents)
            return;

        SpanLimit kept (soundingBefore, maxEvents);
        scratch.clear();
        MidiAppender out (scratch);
        EventStorage::Reader r (buffer);

        for (; r.position() < start; r.advance())
            out.addEvent (r.get());
        for (; r.position() < end; r.advance())
            if (kept.admit (r.data(), r.numBytes()))
                out.addEvent (r.get());
        for (; ! r.atEnd(); r.advance())
            out.addEvent (r.get());

        buffer.swapWith (scratch);
    }

private:
    OpenNotes sounding;
    int roomLeft;
};
