/*
 * Turns messages into the wire format with the wire helpers and parses received payloads back.
 * writeTo dispatches on the type. Its static writers also serve callers that hold data in place,
 * so both paths produce the same bytes. read checks each count and block size against the bytes
 * left before allocating, and clamps enumerated values. It returns nothing only for a bad type or
 * a payload too short for its claims.
 */
#include "QuillonMessage.h"

#include "WireIO.h"

#include <cmath>

void QuillonMessage::setMidiData (const juce::MidiBuffer& buffer)
{
    // Copies the buffer's raw event store as it is, so the wire carries the store's own layout.
    midiData.replaceAll (buffer.data.begin(), (size_t) buffer.data.size());
}

void QuillonMessage::writeMidiData (juce::OutputStream& out, const void* data, size_t size)
{
    // Each byte travels as an int32.
    wire::writeInt32 (out, (int32_t) size);
    const auto* bytes = static_cast<const uint8_t*> (data);
    // Each value is the byte zero-extended to 0..255, so a 10-byte store takes a 4-byte count and
    // 40 bytes of values after the type.
    for (size_t i = 0; i < size; ++i)
        wire::writeInt32 (out, bytes[i]);
}

void QuillonMessage::writeModuleConfig (juce::OutputStream& out, int32_t targetIndex, int32_t targetValue,
                                        int32_t moduleKind, const ProgressionSettings& progression,
                                        const void* moduleData, size_t moduleDataSize)
{
    wire::writeInt32 (out, targetIndex);
    wire::writeInt32 (out, targetValue);
    wire::writeInt32 (out, moduleKind);
    const auto progressionImage = progression.toImage();
    // The progression goes as its raw image with no length in front. The reader takes exactly
    // progressionBlockSize bytes, so the module data lines up only while the image has that size.
    out.write (progressionImage.data(), progressionImage.size());
    wire::writeInt32 (out, (int32_t) moduleDataSize);
    // A size of 0 writes only the count, which readBlock reads back as an empty block.
    if (moduleDataSize > 0)
        out.write (moduleData, moduleDataSize);
}

void QuillonMessage::writeQuantizedPitches (juce::OutputStream& out, bool pitchesSet, const juce::Array<int>& pitches)
{
    wire::writeBool (out, pitchesSet);
    // This count is what readCount checks against the remaining bytes before the reader reserves
    // storage.
    wire::writeInt32 (out, pitches.size());
    for (auto p : pitches)
        wire::writeInt32 (out, p);
}

void QuillonMessage::writeTo (juce::OutputStream& out) const
{
    wire::writeInt32 (out, type);

    switch (type)
    {
        case ModuleConfig:
            writeModuleConfig (out, targetIndex, targetValue, moduleKind, progression, moduleData.getData(),
                               moduleData.getSize());
            break;

        case StateResponse:
            // StateResponse and LooperDirections have fixed counts (numStateEntries entries,
            // numLooperDirections values) and put no count on the wire; read loops over the same
            // fixed arrays.
            for (const auto& e : stateResponse.entries)
            {
                wire::writeInt32 (out, e.entryValue);
                wire::writeBlock (out, e.entryData);
            }
            wire::writeInt32 (out, stateResponse.finalValue);
            break;

        case MidiEvents:
            writeMidiData (out, midiData.getData(), midiData.getSize());
            break;

        case LooperDirections:
            for (auto d : looperDirections)
                wire::writeInt32 (out, d);
            break;

        case GlideTime:
            wire::writeBool (out, glideTimeSet);
            wire::writeDouble (out, glideTimeSeconds);
            break;

        case QuantizedPitches:
            writeQuantizedPitches (out, pitchesSet, quantizedPitches);
            break;

        case TransportCommand:
            wire::writeInt32 (out, transportCommand);
            break;

        case SyncingMode:
            wire::writeInt32 (out, playbackSyncing);
            break;

        case ClientState:
            wire::writeString (out, clientState);
            break;

        case PresetLoad:
            wire::writeString (out, presetName);
            wire::writeString (out, presetClientState);
            break;

        // These types carry the type alone.
        case StateRequest:
        case ClientStateRequest:
        default:
            break;
    }
}

juce::MemoryBlock QuillonMessage::write() const
{
    // 256 bytes is only the starting capacity; the stream grows for larger payloads.
    juce::MemoryOutputStream out (256);
    writeTo (out);
    return out.getMemoryBlock();
}

namespace
{
    // A block is an int32 size and the bytes; a size beyond the data is a
    // broken message, never an allocation.
    bool readBlock (wire::Reader& in, juce::MemoryBlock& dest)
    {
        const auto n = in.readInt32();
        // A size of zero or less reads as an empty block and leaves dest as it was.
        if (n <= 0)
            return true;
        if (! in.canRead (n))
            return false;
        in.readInto (dest, (size_t) n);
        return true;
    }

    // Count of int32 values that follow; false when they are not all there.
    bool readCount (wire::Reader& in, int32_t& n)
    {
        n = in.readInt32();
        // The product is taken in 64 bits, so it cannot wrap: a count of 0x40000000 claims
        // 4294967296 bytes and fails canRead instead of wrapping to 0 in 32 bits.
        return n <= 0 || in.canRead ((int64_t) n * 4);
    }

    ProgressionSettings readProgressionBlock (wire::Reader& in)
    {
        // The whole block is consumed whatever its fields say, so the module
        // data after it stays aligned.
        uint8_t bytes[QuillonMessage::progressionBlockSize];
        in.readPadded (bytes, sizeof (bytes));
        return ProgressionSettings::fromBytes (bytes, sizeof (bytes));
    }
}

std::optional<QuillonMessage> QuillonMessage::read (const void* data, size_t size)
{
    wire::Reader in (data, size);
    QuillonMessage m;

    m.type = in.readInt32();
    // Anything outside ModuleConfig..PresetLoad is refused before any field is read.
    if (! isValidType (m.type))
        return std::nullopt;

    switch (m.type)
    {
        case ModuleConfig:
        {
            const auto index = in.readInt32();
            // An index outside 0..4 stops the read here: the message comes back with its type and
            // every ModuleConfig field at its default, and the rest of the payload is ignored.
            if (index < 0 || index > 4)
                break;
            m.targetIndex = index;
            m.targetValue = in.readInt32();
            m.moduleKind = in.readInt32();
            m.progression = readProgressionBlock (in);
            if (! readBlock (in, m.moduleData))
                return std::nullopt;
            break;
        }

        case StateResponse:
            for (auto& e : m.stateResponse.entries)
            {
                e.entryValue = in.readInt32();
                if (! readBlock (in, e.entryData))
                    return std::nullopt;
            }
            m.stateResponse.finalValue = in.readInt32();
            break;

        case MidiEvents:
        {
            int32_t n = 0;
            if (! readCount (in, n))
                return std::nullopt;
            if (n > 0)
            {
                // The count was checked against the payload, so this allocation is at most a
                // quarter of the bytes left. Each int32 keeps only its low byte, so 0x1FF arrives
                // as 0xFF.
                m.midiData.setSize ((size_t) n);
                auto* bytes = static_cast<uint8_t*> (m.midiData.getData());
                for (int32_t i = 0; i < n; ++i)
                    bytes[i] = (uint8_t) (in.readInt32() & 0xff);
            }
            break;
        }

        case LooperDirections:
            for (auto& d : m.looperDirections)
            {
                const auto v = in.readInt32();
                // A value outside 0..2 ends the loop, not the switch. That direction and every
                // later one stay 0, and the message is still returned.
                if (v < 0 || v > 2)
                    break;
                d = v;
            }
            break;

        case GlideTime:
            m.glideTimeSet = in.readBool();
            m.glideTimeSeconds = in.readDouble();
            break;

        case QuantizedPitches:
        {
            m.pitchesSet = in.readBool();
            int32_t n = 0;
            if (! readCount (in, n))
                return std::nullopt;
            if (n > 0)
            {
                // Reserving only after readCount keeps the storage bounded by the payload's size.
                m.quantizedPitches.ensureStorageAllocated (n);
                for (int32_t i = 0; i < n; ++i)
                    m.quantizedPitches.add (in.readInt32());
            }
            break;
        }

        case TransportCommand:
        {
            const auto v = in.readInt32();
            // An out-of-range command becomes 0, play.
            m.transportCommand = (v >= 0 && v <= 2) ? v : 0;
            break;
        }

        case SyncingMode:
        {
            const auto v = in.readInt32();
            // An out-of-range syncing value becomes 2, the field's default.
            m.playbackSyncing = (v >= 0 && v <= 2) ? v : 2;
            break;
        }

        case ClientState:
            if (! in.readString (m.clientState))
                return std::nullopt;
            break;

        case PresetLoad:
            if (! in.readString (m.presetName) || ! in.readString (m.presetClientState))
                return std::nullopt;
            break;

        case StateRequest:
        case ClientStateRequest:
        default:
            break;
    }

    return m;
}

bool QuillonMessage::operator== (const QuillonMessage& o) const
{
    // Glide times that are both NaN count as equal, so two messages both holding NaN compare
    // equal, which plain == on doubles would deny.
    return type == o.type && targetIndex == o.targetIndex && targetValue == o.targetValue
        && moduleKind == o.moduleKind && progression == o.progression && moduleData == o.moduleData
        && stateResponse == o.stateResponse && midiData == o.midiData && looperDirections == o.looperDirections
        && glideTimeSet == o.glideTimeSet
        && (glideTimeSeconds == o.glideTimeSeconds || (std::isnan (glideTimeSeconds) && std::isnan (o.glideTimeSeconds)))
        && pitchesSet == o.pitchesSet && quantizedPitches == o.quantizedPitches
        && transportCommand == o.transportCommand && playbackSyncing == o.playbackSyncing
        && clientState == o.clientState && presetName == o.presetName && presetClientState == o.presetClientState;
}
