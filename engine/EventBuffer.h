#pragma once

// Event buffers the audio thread fills in time order.
//
// juce::MidiBuffer::addEvent looks for its place from the start of the
// buffer, so filling a buffer event by event costs the square of the events.
// Nearly every event the engine writes goes at or after the last one, so it
// can simply go at the end: `MidiAppender` does that on any MidiBuffer and
// falls back to addEvent for the rare event that goes earlier. Either way an
// event goes after the events already at its position, exactly as addEvent
// puts it. `EventBuffer` is a MidiBuffer with its appender built in.
//
// Appending writes the MidiBuffer's own storage layout (a 32-bit sample
// position, a 16-bit size, the bytes), which the tests check against
// addEvent. Nothing here allocates while the storage has room.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace EventStorage
{
    constexpr int headerBytes = (int) (sizeof (int32_t) + sizeof (uint16_t));

    // Bytes per three-byte message, and what a buffer reserves for a span's
    // events: room for every note of a 512-event block with four harmonies
    // each and the notes the modules add.
    constexpr int shortEventBytes = headerBytes + 3;
    constexpr int reservedEvents = 4096;
    constexpr size_t reservedBytes = (size_t) reservedEvents * (size_t) shortEventBytes;

    // The most note-ons and aftertouch one span of the chain carries, from
    // the host or from any module: one per sample of a 512-sample block,
    // thousands a second even in blocks of 4096. Modules that multiply notes
    // (a chord of chords) would otherwise make a block's cost grow with
    // every module, and more than the chain's buffers hold. Note-offs of
    // sounding notes always pass.
    constexpr int maxSpanEvents = 512;
    static_assert (maxSpanEvents * 4 <= reservedEvents, "room for a module's output beside its input");

    // How many bytes addEvent keeps of a message (0: none).
    inline int actualLength (const juce::uint8* data, int maxBytes) noexcept
    {
        if (data == nullptr || maxBytes <= 0)
            return 0;

        const auto byte = (unsigned int) *data;

        if (byte == 0xf0 || byte == 0xf7)
        {
            int i = 1;
            while (i < maxBytes)
                if (data[i++] == 0xf7)
                    break;
            return i;
        }

        if (byte == 0xff)
        {
            if (maxBytes == 1)
                return 1;

            const auto var = juce::MidiMessage::readVariableLengthValue (data + 1, maxBytes - 1);
            return juce::jmin (maxBytes, var.value + 2 + var.bytesUsed);
        }

        // Channel messages: two bytes for program change and channel
        // pressure, three for the others.
        if (byte >= 0x80 && byte < 0xf0)
            return juce::jmin (maxBytes, (byte & 0xe0) == 0xc0 ? 2 : 3);

        if (byte >= 0x80)
            return juce::jmin (maxBytes, juce::MidiMessage::getMessageLengthFromFirstByte ((juce::uint8) byte));

        return 0;
    }

    // Puts a three-byte message at the end: the storage grows by one record,
    // which is then written in place.
    inline void appendShort (juce::MidiBuffer& buffer, juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int position)
    {
        auto& bytes = buffer.data;
        const auto offset = bytes.size();
        bytes.resize (offset + shortEventBytes);

        auto* d = bytes.getRawDataPointer() + offset;
        juce::writeUnaligned<int32_t> (d, (int32_t) position);
        juce::writeUnaligned<uint16_t> (d + sizeof (int32_t), (uint16_t) 3);
        d[headerBytes] = status;
        d[headerBytes + 1] = data1;
        d[headerBytes + 2] = data2;
    }

    // Puts an event of numBytes (already its actual length) at the end.
    inline void appendAtEnd (juce::MidiBuffer& buffer, const juce::uint8* data, int numBytes, int position)
    {
        if (numBytes == 3)
        {
            appendShort (buffer, data[0], data[1], data[2], position);
            return;
        }

        auto& bytes = buffer.data;
        const auto offset = bytes.size();
        bytes.insertMultiple (offset, 0, headerBytes + numBytes);

        auto* d = bytes.begin() + offset;
        juce::writeUnaligned<int32_t> (d, (int32_t) position);
        juce::writeUnaligned<uint16_t> (d + sizeof (int32_t), (uint16_t) numBytes);
        std::memcpy (d + headerBytes, data, (size_t) numBytes);
    }

    constexpr int beforeAny = std::numeric_limits<int>::min();

    // Position of the last event, or beforeAny for an empty buffer.
    inline int lastPosition (const juce::MidiBuffer& buffer) noexcept
    {
        const auto* d = buffer.data.begin();
        const auto* end = buffer.data.end();
        int position = beforeAny;

        while (d < end)
        {
            position = (int) juce::readUnaligned<int32_t> (d);
            d += headerBytes + juce::readUnaligned<uint16_t> (d + sizeof (int32_t));
        }

        return position;
    }

    // Whether every event lies in [start, end).
    inline bool allWithin (const juce::MidiBuffer& buffer, int start, int end) noexcept
    {
        return buffer.isEmpty() || (buffer.getFirstEventTime() >= start && lastPosition (buffer) < end);
    }

    // Makes `to` hold the events of `from`, keeping its own storage.
    inline void copy (const juce::MidiBuffer& from, juce::MidiBuffer& to)
    {
        to.data.clearQuick();
        to.data.addArray (from.data.begin(), from.data.size());
    }

    // Adds an event of its actual length after those already at `position`,
    // as addEvent does; `last` is the buffer's last position and follows
    // the addition.
    inline void addExact (juce::MidiBuffer& buffer, int& last, const juce::uint8* data, int numBytes, int position)
    {
        if (position >= last)
        {
            appendAtEnd (buffer, data, numBytes, position);
            last = position;
        }
        else
        {
            buffer.addEvent (data, numBytes, position);
        }
    }

    // A three-byte channel message (status 0x80 to 0xbf or 0xe0 to 0xef,
    // whose actual length is three).
    inline void addShort (juce::MidiBuffer& buffer, int& last, juce::uint8 status, juce::uint8 data1, juce::uint8 data2,
                          int position)
    {
        if (position >= last)
        {
            appendShort (buffer, status, data1, data2, position);
            last = position;
        }
        else
        {
            const juce::uint8 bytes[] = { status, data1, data2 };
            buffer.addEvent (bytes, 3, position);
        }
    }

    // The same for any message: as much of it as addEvent would keep.
    inline void add (juce::MidiBuffer& buffer, int& last, const void* data, int maxBytes, int position)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);
        const auto numBytes = actualLength (bytes, maxBytes);
        if (numBytes > 0 && numBytes <= (int) std::numeric_limits<uint16_t>::max())
            addExact (buffer, last, bytes, numBytes, position);
    }

    //==============================================================================
    // An event read in place. The questions are answered as juce::MidiMessage
    // answers them, without making one.
    struct View
    {
        const juce::uint8* data = nullptr;
        int numBytes = 0;
        int position = 0;

        int status() const noexcept { return data[0] & 0xf0; }
        bool isNoteOn() const noexcept { return numBytes >= 3 && status() == 0x90 && data[2] != 0; }
        bool isNoteOff() const noexcept { return status() == 0x80 || (numBytes == 3 && status() == 0x90 && data[2] == 0); }
        bool isAftertouch() const noexcept { return numBytes >= 3 && status() == 0xa0; }
        int getChannel() const noexcept { return status() != 0xf0 ? (data[0] & 0x0f) + 1 : 0; }
        int getNoteNumber() const noexcept { return numBytes > 1 ? data[1] : 0; }
        int getVelocity() const noexcept { return (status() == 0x90 || status() == 0x80) && numBytes > 2 ? data[2] : 0; }
        int getAfterTouchValue() const noexcept { return numBytes > 2 ? data[2] : 0; }
        juce::MidiMessage toMessage() const { return juce::MidiMessage (data, numBytes, position); }
    };

    //==============================================================================
    // Reads a MidiBuffer's events in order, without the calls its iterator
    // makes per event. position() is INT_MAX past the last event, so loops
    // bounded by a position need no test of their own for the end.
    class Reader
    {
    public:
        explicit Reader (const juce::MidiBuffer& buffer) noexcept
            : next (buffer.data.begin()), end (buffer.data.end())
        {
        }

        // Starts at the first event at or after `position`.
        Reader (const juce::MidiBuffer& buffer, int position) noexcept : Reader (buffer)
        {
            while (this->position() < position)
                advance();
        }

        bool atEnd() const noexcept { return next >= end; }

        int position() const noexcept
        {
            return atEnd() ? std::numeric_limits<int>::max() : (int) juce::readUnaligned<int32_t> (next);
        }

        int numBytes() const noexcept { return (int) juce::readUnaligned<uint16_t> (next + sizeof (int32_t)); }
        const juce::uint8* data() const noexcept { return next + headerBytes; }

        juce::MidiMessageMetadata get() const noexcept { return { data(), numBytes(), position() }; }
        View view() const noexcept { return { data(), numBytes(), position() }; }

        void advance() noexcept { next += headerBytes + numBytes(); }

    private:
        const juce::uint8* next;
        const juce::uint8* end;
    };
}

namespace EventStorage
{
    // Whether the buffer is too small to hold more than maxEvents events
    // (each takes its header and at least one byte): no count is needed.
    inline bool surelyHoldsAtMost (const juce::MidiBuffer& buffer, int maxEvents) noexcept
    {
        return (size_t) buffer.data.size() <= (size_t) maxEvents * (size_t) (headerBytes + 1);
    }

    // Events in [start, end).
    inline int countSpan (const juce::MidiBuffer& buffer, int start, int end) noexcept
    {
        int count = 0;
        for (Reader r (buffer, start); r.position() < end; r.advance())
            ++count;
        return count;
    }
}

//==============================================================================
// Appends to a MidiBuffer in time order. Made for a buffer that only it
// writes while it lives; the first append after construction on a buffer
// that already holds events finds its last position once.
class MidiAppender
{
public:
    explicit MidiAppender (juce::MidiBuffer& target) noexcept
        : buffer (target),
          last (EventStorage::lastPosition (target))
    {
    }

    // Adds the event after those already at `position`, as addEvent does.
    void addEvent (const void* data, int maxBytes, int position)
    {
        EventStorage::add (buffer, last, data, maxBytes, position);
    }

    void addEvent (const juce::MidiMessage& message, int position)
    {
        addEvent (message.getRawData(), message.getRawDataSize(), position);
    }

    // Events read from a buffer are kept whole: their size is already the
    // one addEvent keeps.
    void addEvent (const juce::MidiMessageMetadata& m)
    {
        EventStorage::addExact (buffer, last, m.data, m.numBytes, m.samplePosition);
    }

    void addShortEvent (juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int position)
    {
        EventStorage::addShort (buffer, last, status, data1, data2, position);
    }

    // The buffer was emptied behind the appender's back.
    void reset() noexcept { last = EventStorage::beforeAny; }

private:
    juce::MidiBuffer& buffer;
    int last;
};

//==============================================================================
// A MidiBuffer that is filled in time order: adding at or after the last
// event costs the same however many events it holds.
class EventBuffer
{
public:
    EventBuffer() = default;
    explicit EventBuffer (size_t bytesToReserve) { events.ensureSize (bytesToReserve); }

    void ensureSize (size_t bytes) { events.ensureSize (bytes); }

    void clear() noexcept
    {
        events.clear();
        last = EventStorage::beforeAny;
    }

    // Adds the event after those already at `position`, as addEvent does.
    void addEvent (const void* data, int maxBytes, int position)
    {
        EventStorage::add (events, last, data, maxBytes, position);
    }

    void addEvent (const juce::MidiMessage& message, int position)
    {
        addEvent (message.getRawData(), message.getRawDataSize(), position);
    }

    void addEvent (const juce::MidiMessageMetadata& m)
    {
        EventStorage::addExact (events, last, m.data, m.numBytes, m.samplePosition);
    }

    // A three-byte channel message (see EventStorage::addShort).
    void addShortEvent (juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int position)
    {
        EventStorage::addShort (events, last, status, data1, data2, position);
    }

    bool isEmpty() const noexcept { return events.isEmpty(); }
    int getNumEvents() const noexcept { return events.getNumEvents(); }

    juce::MidiBufferIterator begin() const noexcept { return events.cbegin(); }
    juce::MidiBufferIterator end() const noexcept { return events.cend(); }
    juce::MidiBufferIterator findNextSamplePosition (int position) const noexcept
    {
        return events.findNextSamplePosition (position);
    }

    const juce::MidiBuffer& getEvents() const noexcept { return events; }

    // Positions of the first and the last event; EventStorage::beforeAny
    // when there is none.
    int firstPosition() const noexcept { return events.isEmpty() ? EventStorage::beforeAny : events.getFirstEventTime(); }
    int lastPosition() const noexcept { return last; }

    // Hands the events to `target`, whose storage this buffer takes, empty.
    void giveTo (juce::MidiBuffer& target) noexcept
    {
        events.swapWith (target);
        clear();
    }

    // Trades storage with `other`, which then holds these events.
    void swapWith (juce::MidiBuffer& other) noexcept
    {
        events.swapWith (other);
        last = EventStorage::lastPosition (events);
    }

    void swapWith (EventBuffer& other) noexcept
    {
        events.swapWith (other.events);
        std::swap (last, other.last);
    }

private:
    juce::MidiBuffer events;
    int last = EventStorage::beforeAny;
};

namespace EventStorage
{
    // Adds the events of `other` within [from, to) to `buffer`, each after
    // the buffer's events at its position (as addEvent puts them), in one
    // pass through `scratch`, whose storage then changes places with the
    // buffer's.
    inline void merge (juce::MidiBuffer& buffer, juce::MidiBuffer& scratch, const juce::MidiBuffer& other,
                       int from = std::numeric_limits<int>::min(), int to = std::numeric_limits<int>::max())
    {
        if (other.isEmpty())
            return;

        scratch.clear();
        MidiAppender out (scratch);
        Reader kept (buffer);

        for (Reader added (other, from); added.position() < to; added.advance())
        {
            for (; kept.position() <= added.position(); kept.advance())
                out.addEvent (kept.get());
            out.addEvent (added.get());
        }
        for (; ! kept.atEnd(); kept.advance())
            out.addEvent (kept.get());

        buffer.swapWith (scratch);
    }
}
