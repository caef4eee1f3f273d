#include "IpcFrame.h"
#include "QuillonMessage.h"
#include "WireTestUtil.h"

#include <gtest/gtest.h>

// Random, truncated and mutated payloads through both readers, with a fixed
// seed and a fixed number of rounds. What a reader keeps never outgrows what
// it was given, and what it accepts writes back to an equal message.

namespace
{
    size_t storedBytes (const QuillonMessage& m)
    {
        size_t n = m.moduleData.getSize() + m.midiData.getSize() + (size_t) m.quantizedPitches.size() * 4
                 + m.clientState.getNumBytesAsUTF8() + m.presetName.getNumBytesAsUTF8()
                 + m.presetClientState.getNumBytesAsUTF8();
        for (const auto& e : m.stateResponse.entries)
            n += e.entryData.getSize();
        return n;
    }

    std::vector<juce::MemoryBlock> seedPayloads()
    {
        std::vector<juce::MemoryBlock> seeds;
        for (int t = 0; t <= QuillonMessage::PresetLoad; ++t)
        {
            QuillonMessage m ((QuillonMessage::Type) t);
            m.moduleData = Bytes().i32 (1).i32 (2).block();
            m.stateResponse.entries[1].entryData = Bytes().u8 ({ 1, 2, 3 }).block();
            m.midiData = Bytes().i32 (0).u8 ({ 3, 0, 0x90, 60, 100 }).block();
            m.quantizedPitches = { 0, 3, 7 };
            m.clientState = "state";
            m.presetName = "name";
            m.presetClientState = "client";
            seeds.push_back (m.write());
        }
        return seeds;
    }

    void checkPayload (const juce::MemoryBlock& payload)
    {
        const auto m = QuillonMessage::read (payload);
        if (m)
        {
            ASSERT_LE (storedBytes (*m), payload.getSize());
            const auto again = QuillonMessage::read (m->write());
            ASSERT_TRUE (again.has_value());
            ASSERT_EQ (*again, *m);
        }

        // The same bytes as a frame, and as a data frame's payload.
        if (const auto f = IpcFrame::read (payload))
        {
            ASSERT_LE (f->payload.getSize(), payload.getSize());
        }

        const auto framed = IpcFrame::make (IpcFrame::Data, payload).write();
        const auto back = IpcFrame::read (framed);
        ASSERT_TRUE (back.has_value());
        ASSERT_EQ (back->payload, payload);
    }
}

TEST (LinkWireFuzz, RandomTruncatedAndMutatedPayloads)
{
    juce::Random random (0x51ab1e);
    const auto seeds = seedPayloads();
    const int32_t hugeValues[] = { 0x7fffffff, -0x7fffffff - 1, 0x40000000, 0x10000000, -1, 65536 };

    for (int round = 0; round < 40000; ++round)
    {
        juce::MemoryBlock payload;
        const auto& seed = seeds[(size_t) random.nextInt ((int) seeds.size())];

        switch (round % 4)
        {
            case 0: // noise with a plausible type in front
            {
                Bytes b;
                b.i32 (random.nextInt ({ -2, 14 }));
                const int n = random.nextInt (64);
                for (int i = 0; i < n; ++i)
                    b.v.push_back ((uint8_t) random.nextInt (256));
                payload = b.block();
                break;
            }
            case 1: // a valid message cut short
                payload = seed;
                payload.setSize ((size_t) random.nextInt ((int) seed.getSize() + 1));
                break;
            case 2: // a valid message with a few bytes flipped
            {
                payload = seed;
                auto* p = static_cast<uint8_t*> (payload.getData());
                for (int i = random.nextInt ({ 1, 4 }); --i >= 0;)
                    p[random.nextInt ((int) payload.getSize())] = (uint8_t) random.nextInt (256);
                break;
            }
            default: // a huge count or size planted at an int32 boundary
            {
                payload = seed;
                if (payload.getSize() >= 8)
                {
                    const auto at = (size_t) (4 * random.nextInt ({ 1, (int) payload.getSize() / 4 }));
                    const auto v = hugeValues[(size_t) random.nextInt ((int) std::size (hugeValues))];
                    Bytes b;
                    b.i32 (v);
                    payload.copyFrom (b.v.data(), (int) at, juce::jmin ((size_t) 4, payload.getSize() - at));
                }
                break;
            }
        }

        checkPayload (payload);
        if (::testing::Test::HasFatalFailure())
        {
            ADD_FAILURE() << "round " << round << ": " << juce::String::toHexString (payload.getData(), (int) payload.getSize());
            return;
        }
    }
}
