#pragma once

// The outer frame of every message on a client link: five little-endian
// int32 fields (kind, peer id, sender code, sequence, payload size) and the
// payload bytes. The transport adds its own magic and length in front.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

struct IpcFrame
{
    enum Kind : int32_t
    {
        Hello = 0,
        Ack = 1,
        Goodbye = 2,
        Presence = 3,
        Ping = 4,
        PingReply = 5,
        Data = 6
    };

    // Magic number of the transport's message header (not part of the frame).
    static constexpr uint32_t transportMagic = 0xf2b49e2cu;
    static constexpr size_t headerSize = 20;

    int32_t frameKind = Hello;
    int32_t peerId = 0;
    int32_t senderCode = 0;
    int32_t sequence = 0;
    juce::MemoryBlock payload;

    static bool isValidKind (int32_t kind) noexcept { return kind >= Hello && kind <= Data; }
    static bool isValidSenderCode (int32_t code) noexcept { return code >= 0 && code <= 3; }

    static IpcFrame make (Kind kind, juce::MemoryBlock payload = {});

    void writeTo (juce::OutputStream& out) const;
    juce::MemoryBlock write() const;

    // Reads one received message. Nothing comes back for a kind outside 0..6
    // or for a payload size larger than the bytes that follow it; a sender
    // code outside 0..3 keeps kind and peer id and leaves the rest empty.
    static std::optional<IpcFrame> read (const void* data, size_t size);
    static std::optional<IpcFrame> read (const juce::MemoryBlock& message) { return read (message.getData(), message.getSize()); }
};
