/*
 * Checks the wire encoding of every message type against hand-built payloads, then the reader's
 * rules for odd input. Each payload starts with a 32-bit type number and then that type's fields,
 * all assembled with Bytes as little-endian pieces. Each golden case fixes both the output of
 * write() and what read() makes of the same bytes. The read rules cover out-of-range values that
 * fall back to a default, short fields that read as zero, and counts or lengths that claim more
 * bytes than the payload holds, which make read() return no message. The module-config cases also
 * pin that a refused progression block is still skipped by its fixed size.
 */
#include "QuillonMessage.h"
#include "WireTestUtil.h"

#include <gtest/gtest.h>

namespace
{
    // The bytes a default progression block encodes to: 4 + 1 + 4 + 8 + 7 × 4 + 2 = 47 bytes,
    // which with the 16-byte header and the 4-byte data length makes the 67 checked at the end of
    // GoldenBytes.
    Bytes defaultProgressionBytes()
    {
        return Bytes().i32 (2).u8 ({ 1 }).i32 (9).f64 (0.5).i32 (0).i32 (0).i32 (0).i32 (0).i32 (0).i32 (0).i32 (0).u8 ({ 1, 1 });
    }

    // Messages start from the type-only constructor, so every field a case does not set keeps its
    // default and still takes part in the equality check after reading.
    QuillonMessage make (QuillonMessage::Type type) { return QuillonMessage (type); }
}

TEST (QuillonMessage, GoldenBytes)
{
    auto glide = make (QuillonMessage::GlideTime);
    glide.glideTimeSet = true;
    glide.glideTimeSeconds = 0.5;

    auto pitches = make (QuillonMessage::QuantizedPitches);
    pitches.pitchesSet = true;
    pitches.quantizedPitches = { 0, 4, 7 };

    // The MIDI payload is the MidiBuffer's raw storage: a four-byte sample position, a two-byte
    // event size and the three note-on bytes. That is nine values, each written as its own int32.
    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    auto midi = make (QuillonMessage::MidiEvents);
    midi.setMidiData (noteOn);

    auto config = make (QuillonMessage::ModuleConfig);
    // Module data is written as an int32 length followed by the bytes, here 2 and then the two
    // data bytes.
    config.moduleKind = 3;
    config.moduleData = Bytes().u8 ({ 0xde, 0xad }).block();

    auto directions = make (QuillonMessage::LooperDirections);
    // Looper directions are seven int32 values with no count in front.
    directions.looperDirections = { 1, 2, 0, 0, 0, 0, 1 };

    auto transport = make (QuillonMessage::TransportCommand);
    transport.transportCommand = 2;
    auto syncing = make (QuillonMessage::SyncingMode);
    syncing.playbackSyncing = 1;

    auto clientState = make (QuillonMessage::ClientState);
    clientState.clientState = juce::String::fromUTF8 ("a\xc3\xa9");

    auto preset = make (QuillonMessage::PresetLoad);
    preset.presetClientState = "x";

    auto response = make (QuillonMessage::StateResponse);
    // The unset entries show up in the golden bytes as zeros between the first entry's two data
    // bytes and the final value 4.
    response.stateResponse.entries[0] = { 7, Bytes().u8 ({ 1, 2 }).block() };
    response.stateResponse.finalValue = 4;

    // Type numbers run from 0 (ModuleConfig) to 11 (PresetLoad); the two request types carry no
    // fields, so their payload is the type alone. Flags take one byte, strings are zero-terminated
    // UTF-8 (an empty preset name is a single 0 byte), and counts and lengths come as an int32
    // before their items.
    const struct
    {
        const char* name;
        QuillonMessage message;
        Bytes expected;
    } cases[] = {
        { "state request", make (QuillonMessage::StateRequest), Bytes().u8 ({ 1, 0, 0, 0 }) },
        { "client state request", make (QuillonMessage::ClientStateRequest), Bytes().u8 ({ 9, 0, 0, 0 }) },
        { "glide 0.5 s", glide, Bytes().i32 (5).u8 ({ 1 }).u8 ({ 0, 0, 0, 0, 0, 0, 0xe0, 0x3f }) },
        { "pitches", pitches, Bytes().i32 (6).u8 ({ 1 }).i32 (3).i32 (0).i32 (4).i32 (7) },
        { "midi note-on", midi, Bytes().i32 (3).i32 (9).i32 (0).i32 (0).i32 (0).i32 (0).i32 (3).i32 (0)
                                    .i32 (0x90).i32 (60).i32 (100) },
        { "module config", config, Bytes().i32 (0).i32 (0).i32 (0).i32 (3).append (defaultProgressionBytes().block())
                                       .i32 (2).u8 ({ 0xde, 0xad }) },
        { "looper directions", directions, Bytes().i32 (4).i32 (1).i32 (2).i32 (0).i32 (0).i32 (0).i32 (0).i32 (1) },
        { "transport", transport, Bytes().i32 (7).i32 (2) },
        { "syncing", syncing, Bytes().i32 (8).i32 (1) },
        { "client state", clientState, Bytes().i32 (10).u8 ({ 'a', 0xc3, 0xa9, 0 }) },
        { "preset with empty name", preset, Bytes().i32 (11).u8 ({ 0 }).str ("x") },
        { "state response", response, Bytes().i32 (2).i32 (7).i32 (2).u8 ({ 1, 2 }).i32 (0).i32 (0).i32 (0).i32 (0)
                                          .i32 (0).i32 (0).i32 (0).i32 (0).i32 (4) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (toVector (c.message.write()), c.expected.v);
        // The expected bytes are read, not write()'s own output, so the read check does not depend
        // on the writer being right.
        const auto back = QuillonMessage::read (c.expected.block());
        ASSERT_TRUE (back.has_value());
        EXPECT_EQ (*back, c.message);
    }

    // 67 is the type, three header ints, the 47-byte progression block and the data length, plus 2
    // data bytes. The MIDI message is the type and count plus nine int32 values: 8 + 36 = 44.
    EXPECT_EQ (config.write().getSize(), 67u + 2u);
    EXPECT_EQ (midi.write().getSize(), 8u + 4u * 9u);
}

TEST (QuillonMessage, RoundTripOfEveryTypeWithNonDefaultFields)
{
    std::vector<QuillonMessage> messages;

    // Every field gets a non-default value, so a field dropped by either write() or read() breaks
    // the equality check.
    auto config = make (QuillonMessage::ModuleConfig);
    config.targetIndex = 4;
    config.targetValue = -12;
    config.moduleKind = 13;
    config.progression.type = ProgressionType::NoteReceived;
    config.progression.seconds = 12.25;
    config.progression.syncedLengthIndex = 22;
    config.progression.synced = false;
    // The channel filters get 16, 15, 14 and so on, so a shifted or reversed array would not
    // compare equal.
    for (int i = 0; i < ProgressionSettings::numChannelFilters; ++i)
        config.progression.channelFilter[i] = 16 - i;
    config.progression.reservedFlag1 = false;
    config.moduleData = Bytes().i32 (123456).u8 ({ 0, 0, 9 }).block();
    messages.push_back (config);

    messages.push_back (make (QuillonMessage::StateRequest));

    auto response = make (QuillonMessage::StateResponse);
    for (int i = 0; i < QuillonMessage::numStateEntries; ++i)
        response.stateResponse.entries[(size_t) i] = { i * 3 - 5, Bytes().i32 (i).block() };
    // One entry has its data block emptied between filled ones, so the entries after it must still
    // line up when read back.
    response.stateResponse.entries[2].entryData.reset();
    response.stateResponse.finalValue = 6;
    messages.push_back (response);

    juce::MidiBuffer buffer;
    // Two events share sample position 511, and the channel and controller values sit at their
    // upper limits.
    buffer.addEvent (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 1), 17);
    buffer.addEvent (juce::MidiMessage::controllerEvent (16, 7, 127), 511);
    buffer.addEvent (juce::MidiMessage::noteOff (3, 64), 511);
    auto midi = make (QuillonMessage::MidiEvents);
    midi.setMidiData (buffer);
    messages.push_back (midi);

    auto directions = make (QuillonMessage::LooperDirections);
    directions.looperDirections = { 2, 2, 1, 0, 1, 2, 1 };
    messages.push_back (directions);

    auto glide = make (QuillonMessage::GlideTime);
    glide.glideTimeSet = true;
    glide.glideTimeSeconds = 3.75;
    messages.push_back (glide);

    auto pitches = make (QuillonMessage::QuantizedPitches);
    pitches.pitchesSet = true;
    pitches.quantizedPitches = { 0, 2, 3, 5, 7, 8, 10, 11 };
    messages.push_back (pitches);

    auto transport = make (QuillonMessage::TransportCommand);
    transport.transportCommand = 1;
    messages.push_back (transport);

    auto syncing = make (QuillonMessage::SyncingMode);
    syncing.playbackSyncing = 0;
    messages.push_back (syncing);

    messages.push_back (make (QuillonMessage::ClientStateRequest));

    auto state = make (QuillonMessage::ClientState);
    state.clientState = "<state loops=\"7\"/>";
    messages.push_back (state);

    auto preset = make (QuillonMessage::PresetLoad);
    preset.presetName = "Night Bells";
    // 6000 characters of client state check that a long string is read up to its terminator.
    preset.presetClientState = juce::String::repeatedString ("abc", 2000);
    messages.push_back (preset);

    // Twelve messages, one for each type number from 0 to 11.
    ASSERT_EQ (messages.size(), 12u);
    for (const auto& m : messages)
    {
        SCOPED_TRACE (m.type);
        const auto back = QuillonMessage::read (m.write());
        ASSERT_TRUE (back.has_value());
        EXPECT_EQ (*back, m);
    }

    // The MIDI bytes come back as the same events.
    juce::MidiBuffer rebuilt;
    // The bytes are loaded straight into a MidiBuffer's storage, so they must still parse as
    // events, not just compare equal: three events, the last at sample 511.
    rebuilt.data.addArray (static_cast<const juce::uint8*> (midi.midiData.getData()), (int) midi.midiData.getSize());
    EXPECT_EQ (rebuilt.getNumEvents(), 3);
    EXPECT_EQ (rebuilt.getLastEventTime(), 511);
}

TEST (QuillonMessage, ReadRules)
{
    {
        SCOPED_TRACE ("empty payload: a module config with a zero progression block");
        const auto m = QuillonMessage::read (juce::MemoryBlock());
        ASSERT_TRUE (m.has_value());
        EXPECT_EQ (m->type, QuillonMessage::ModuleConfig);
        EXPECT_EQ (m->targetIndex, 0);
        EXPECT_EQ (m->progression.type, ProgressionType::Never);
        EXPECT_FALSE (m->progression.synced);
        EXPECT_FALSE (m->progression.reservedFlag1);
        EXPECT_EQ (m->moduleData.getSize(), 0u);
    }

    // Type numbers outside 0..11 make read() return nothing; this includes negative values and the
    // int32 maximum.
    for (int t : { 12, -1, 0x7fffffff })
        EXPECT_FALSE (QuillonMessage::read (Bytes().i32 (t).i32 (0).block()).has_value()) << "type " << t;

    // If the read fails, the test records it and falls back to a default message, so the field
    // checks after it still run.
    auto read = [] (const Bytes& b)
    {
        auto m = QuillonMessage::read (b.block());
        EXPECT_TRUE (m.has_value());
        return m.value_or (QuillonMessage());
    };

    // Looper directions stop at the first out-of-range value. 1, 2, 5, 1 reads as 1, 2 and then
    // zeros, so the valid 1 after the 5 is lost too; -1 likewise ends the list after the 2.
    EXPECT_EQ (read (Bytes().i32 (4).i32 (1).i32 (2).i32 (5).i32 (1)).looperDirections,
               (std::array<int32_t, 7> { 1, 2, 0, 0, 0, 0, 0 }));
    EXPECT_EQ (read (Bytes().i32 (4).i32 (2).i32 (-1).i32 (1)).looperDirections,
               (std::array<int32_t, 7> { 2, 0, 0, 0, 0, 0, 0 }));
    // Transport command 3 is out of range and falls back to 0, while the in-range 1 is kept.
    EXPECT_EQ (read (Bytes().i32 (7).i32 (3)).transportCommand, 0);
    EXPECT_EQ (read (Bytes().i32 (7).i32 (1)).transportCommand, 1);
    // Syncing values out of range, -1 or 3, become 2, which is a different fallback from the
    // transport's 0.
    EXPECT_EQ (read (Bytes().i32 (8).i32 (-1)).playbackSyncing, 2);
    EXPECT_EQ (read (Bytes().i32 (8).i32 (3)).playbackSyncing, 2);
    EXPECT_EQ (read (Bytes().i32 (8)).playbackSyncing, 0);   // missing value reads as 0
    EXPECT_TRUE (read (Bytes().i32 (5).u8 ({ 7 })).glideTimeSet);  // any non-zero byte is true
    // The flag takes the first of the eight bytes, leaving only seven for the double, so the flag
    // is set but the value reads as 0.0.
    EXPECT_EQ (read (Bytes().i32 (5).u8 ({ 1, 0, 0, 0, 0, 0, 0xe0, 0x3f })).glideTimeSeconds, 0.0);  // a cut double is 0
    EXPECT_EQ (read (Bytes().i32 (7).u8 ({ 2, 0 })).transportCommand, 0);                             // a cut int is 0

    // MIDI values keep their low eight bits; a count of zero or below is no data.
    EXPECT_EQ (toVector (read (Bytes().i32 (3).i32 (2).i32 (0x1ff).i32 (-2)).midiData),
               (std::vector<uint8_t> { 0xff, 0xfe }));
    EXPECT_EQ (read (Bytes().i32 (3).i32 (-5)).midiData.getSize(), 0u);
    // A negative pitch count gives an empty list instead of failing the read.
    EXPECT_EQ (read (Bytes().i32 (6).u8 ({ 1 }).i32 (-1)).quantizedPitches.size(), 0);
    // The pitch list is read even when the set flag is 0, and negative pitches pass through
    // unchanged.
    EXPECT_EQ (read (Bytes().i32 (6).u8 ({ 0 }).i32 (2).i32 (14).i32 (-3)).quantizedPitches, (juce::Array<int> { 14, -3 }));

    // Strings cut short keep the bytes present; trailing bytes are ignored.
    {
        // The client state has no terminator, so the two bytes up to the end of the payload become
        // the string.
        const auto m = read (Bytes().i32 (11).str ("name").u8 ({ 'a', 'b' }));
        EXPECT_EQ (m.presetName, "name");
        EXPECT_EQ (m.presetClientState, "ab");
        EXPECT_EQ (read (Bytes().i32 (10).str ("x").u8 ({ 1, 2, 3 })).clientState, "x");
    }

    // A module config for a target outside 0..4 keeps every default.
    {
        // Target 5 is refused, and the result equals a default message in every field, module kind
        // 3 included, so nothing after the target is kept.
        auto b = Bytes().i32 (0).i32 (5).i32 (9).i32 (3).u8 ({ 1, 2, 3 });
        const auto m = read (b);
        EXPECT_EQ (m, QuillonMessage());
    }
}

TEST (QuillonMessage, RejectedProgressionStillConsumesItsWholeBlock)
{
    // Progression type 7 and length index 40 are refused; the module data
    // after the block must still be found where it is.
    for (auto progression : { Bytes().i32 (7).u8 ({ 1 }).i32 (9), Bytes().i32 (1).u8 ({ 1 }).i32 (40) })
    {
        // The block is padded with 0x55 up to its fixed size, so the reader must step over the
        // whole size and not just as far as it parsed.
        progression.v.resize (ProgressionSettings::binarySize, 0x55);
        // The header is type 0, target 1, a third int 2 and module kind 4; after the block come a
        // length of 3 and three data bytes.
        const auto payload = Bytes().i32 (0).i32 (1).i32 (2).i32 (4).append (progression.block()).i32 (3).u8 ({ 7, 8, 9 });

        const auto m = QuillonMessage::read (payload.block());
        ASSERT_TRUE (m.has_value());
        EXPECT_EQ (m->targetIndex, 1);
        EXPECT_EQ (m->moduleKind, 4);
        // A refused progression leaves every progression field at its default, not partly read.
        EXPECT_EQ (m->progression, ProgressionSettings());
        EXPECT_EQ (toVector (m->moduleData), (std::vector<uint8_t> { 7, 8, 9 }));
    }
}

TEST (QuillonMessage, ClaimsBeyondThePayloadDropTheMessage)
{
    // Each payload has a count or length that reaches past its end, and read() refuses the whole
    // message instead of keeping part of it. 0x40000000 pitch values of four bytes each come to
    // 2^32 bytes, a size that wraps to 0 in 32 bits, and the message is still refused. The
    // module-config cases claim 4 data bytes with 3 present, and 0x7fffffff bytes with none
    // present.
    const Bytes cases[] = {
        Bytes().i32 (3).i32 (3).i32 (1).i32 (2),                         // 3 MIDI values, 2 present
        Bytes().i32 (3).i32 (0x7fffffff),                                // 2 GiB of MIDI values
        Bytes().i32 (6).u8 ({ 1 }).i32 (0x40000000),                     // count whose byte size overflows 32 bits
        Bytes().i32 (6).u8 ({ 1 }).i32 (2).i32 (0),
        Bytes().i32 (0).i32 (0).i32 (0).i32 (3).append (defaultProgressionBytes().block()).i32 (4).u8 ({ 1, 2, 3 }),
        Bytes().i32 (0).i32 (0).i32 (0).i32 (3).append (defaultProgressionBytes().block()).i32 (0x7fffffff),
        Bytes().i32 (2).i32 (0).i32 (0).i32 (0).i32 (0x10000000).u8 ({ 1 }),  // fourth entry's block
    };

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_FALSE (QuillonMessage::read (cases[i].block()).has_value()) << "case " << i;
}
