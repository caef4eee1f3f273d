/*
 * Checks the frame codec. write lays out frame kind, peer id, sender code, sequence and payload
 * size as five int32 fields, then the payload bytes, and read parses them back. The first test
 * pins the exact bytes for each kind and round-trips every case. The second feeds short, malformed
 * or inconsistent input to read and checks whether a frame comes back and which fields survive.
 * Expected bytes are built with the Bytes helper's chained i32 and u8 calls.
 */
#include "IpcFrame.h"
#include "WireTestUtil.h"

#include <gtest/gtest.h>

TEST (IpcFrame, GoldenBytesPerKind)
{
    // Sets only the payload; write derives the size field from it, giving 3 for the three-byte
    // case.
    auto withPayload = [] (IpcFrame f, juce::MemoryBlock p) { f.payload = std::move (p); return f; };
    // Builds a frame with its four header fields set by hand and no payload.
    auto fields = [] (int32_t kind, int32_t peer, int32_t code, int32_t seq)
    {
        IpcFrame f;
        f.frameKind = kind;
        f.peerId = peer;
        f.senderCode = code;
        f.sequence = seq;
        return f;
    };

    const struct
    {
        const char* name;
        IpcFrame frame;
        Bytes expected;
    } cases[] = {
        { "hello", IpcFrame::make (IpcFrame::Hello), Bytes().i32 (0).i32 (0).i32 (0).i32 (0).i32 (0) },
        { "ack", fields (IpcFrame::Ack, 42, 3, 0), Bytes().i32 (1).i32 (42).i32 (3).i32 (0).i32 (0) },
        { "goodbye", IpcFrame::make (IpcFrame::Goodbye), Bytes().i32 (2).i32 (0).i32 (0).i32 (0).i32 (0) },
        { "presence", IpcFrame::make (IpcFrame::Presence), Bytes().i32 (3).i32 (0).i32 (0).i32 (0).i32 (0) },
        { "ping", fields (IpcFrame::Ping, 5, 1, 77), Bytes().i32 (4).i32 (5).i32 (1).i32 (77).i32 (0) },
        { "ping reply", fields (IpcFrame::PingReply, -1, 2, 77), Bytes().i32 (5).i32 (-1).i32 (2).i32 (77).i32 (0) },
        { "data", IpcFrame::make (IpcFrame::Data, Bytes().i32 (1).block()),
          Bytes().i32 (6).i32 (0).i32 (0).i32 (0).i32 (4).i32 (1) },
        { "data, 3 bytes", withPayload (fields (IpcFrame::Data, 0, 0, 0), Bytes().u8 ({ 0xaa, 0, 0xff }).block()),
          Bytes().i32 (6).i32 (0).i32 (0).i32 (0).i32 (3).u8 ({ 0xaa, 0, 0xff }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each frame is written, compared byte for byte, then read back, so write and read are
        // checked against each other.
        const auto written = c.frame.write();
        EXPECT_EQ (toVector (written), c.expected.v);

        const auto back = IpcFrame::read (written);
        ASSERT_TRUE (back.has_value());
        EXPECT_EQ (back->frameKind, c.frame.frameKind);
        EXPECT_EQ (back->peerId, c.frame.peerId);
        EXPECT_EQ (back->senderCode, c.frame.senderCode);
        EXPECT_EQ (back->sequence, c.frame.sequence);
        EXPECT_EQ (back->payload, c.frame.payload);
    }

    // A frame without payload writes exactly the header: five int32 fields, 20 bytes.
    EXPECT_EQ (IpcFrame::make (IpcFrame::Hello).write().getSize(), IpcFrame::headerSize);
}

// The cases show how read behaves. Input under four bytes reads as a hello with zero fields. Kinds
// 7 and -1 are rejected. A field cut short reads as zero. A sender code out of range zeroes it and
// everything after it, but the frame is kept. A negative size gives an empty payload. A size that
// runs past the message drops the frame.
TEST (IpcFrame, ReadRules)
{
    struct Expect
    {
        // accepted says whether read should return a frame; the other fields default to zero and
        // an empty payload.
        bool accepted;
        int32_t kind = 0, peer = 0, code = 0, seq = 0;
        std::vector<uint8_t> payload {};
    };

    const struct
    {
        const char* name;
        Bytes input;
        Expect expected;
    } cases[] = {
        { "empty message is a bare hello", Bytes(), { true } },
        { "under four bytes is a bare hello", Bytes().u8 ({ 1, 0 }), { true } },
        { "kind 7 is ignored", Bytes().i32 (7).i32 (0).i32 (0).i32 (0).i32 (0), { false } },
        { "negative kind is ignored", Bytes().i32 (-1).i32 (0).i32 (0).i32 (0).i32 (0), { false } },
        { "a field cut short reads as zero", Bytes().i32 (3).i32 (9).u8 ({ 2 }), { true, 3, 9, 0, 0 } },
        { "sender code out of range ends reading",
          Bytes().i32 (6).i32 (4).i32 (9).i32 (5).i32 (4).i32 (1), { true, 6, 4, 0, 0 } },
        { "negative sender code ends reading", Bytes().i32 (1).i32 (4).i32 (-1).i32 (5).i32 (0), { true, 1, 4, 0, 0 } },
        { "negative payload size gives no payload",
          Bytes().i32 (6).i32 (0).i32 (0).i32 (0).i32 (-4).i32 (1), { true, 6 } },
        { "bytes after the payload are ignored",
          Bytes().i32 (6).i32 (0).i32 (3).i32 (8).i32 (2).u8 ({ 7, 8, 9 }), { true, 6, 0, 3, 8, { 7, 8 } } },
        { "payload size beyond the message drops it", Bytes().i32 (6).i32 (0).i32 (0).i32 (0).i32 (5).u8 ({ 1, 2 }),
          { false } },
        { "huge payload size drops it", Bytes().i32 (6).i32 (0).i32 (0).i32 (0).i32 (0x7fffffff), { false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = IpcFrame::read (c.input.block());
        // ASSERT ends this case on a mismatch, so the field checks never touch a missing frame.
        ASSERT_EQ (f.has_value(), c.expected.accepted);
        if (! f)
            continue;
        EXPECT_EQ (f->frameKind, c.expected.kind);
        EXPECT_EQ (f->peerId, c.expected.peer);
        EXPECT_EQ (f->senderCode, c.expected.code);
        EXPECT_EQ (f->sequence, c.expected.seq);
        // toVector turns the payload into bytes, so an empty expectation matches a frame with no
        // payload.
        EXPECT_EQ (toVector (f->payload), c.expected.payload);
    }
}
