/*
 * Builds frames and converts them to and from the byte layout given in IpcFrame.h, writing and
 * reading each field with the wire helpers.
 */
#include "IpcFrame.h"

#include "WireIO.h"

IpcFrame IpcFrame::make (Kind kind, juce::MemoryBlock payloadBytes)
{
    IpcFrame f;
    f.frameKind = kind;
    f.payload = std::move (payloadBytes);
    return f;
}

void IpcFrame::writeTo (juce::OutputStream& out) const
{
    wire::writeInt32 (out, frameKind);
    wire::writeInt32 (out, peerId);
    wire::writeInt32 (out, senderCode);
    wire::writeInt32 (out, sequence);
    wire::writeBlock (out, payload);
}

juce::MemoryBlock IpcFrame::write() const
{
    // Sized up front for the 20 header bytes plus the payload, so the stream need not grow while
    // the frame is written.
    juce::MemoryOutputStream out (headerSize + payload.getSize());
    writeTo (out);
    return out.getMemoryBlock();
}

std::optional<IpcFrame> IpcFrame::read (const void* data, size_t size)
{
    wire::Reader in (data, size);
    IpcFrame f;

    f.frameKind = in.readInt32();
    if (! isValidKind (f.frameKind))
        return std::nullopt;

    f.peerId = in.readInt32();

    const auto code = in.readInt32();
    // The frame is still returned here, so the receiver still dispatches it by kind.
    if (! isValidSenderCode (code))
        return f;
    f.senderCode = code;

    f.sequence = in.readInt32();

    // The payload never outgrows the message it came in.
    const auto payloadSize = in.readInt32();
    // A size of zero or below leaves the payload empty.
    if (payloadSize > 0)
    {
        if (! in.canRead (payloadSize))
            return std::nullopt;
        in.readInto (f.payload, (size_t) payloadSize);
    }
    return f;
}
