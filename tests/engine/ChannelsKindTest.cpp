#include "ChannelsMidiModule.h"
#include "PassingNoteFixture.h"
#include "PitchSequencerManager.h"
#include "TestModuleKind.h"

#include <gtest/gtest.h>

namespace
{
    void setOutputs (ChannelsMidiModule& module, std::initializer_list<int> channels)
    {
        int i = 0;
        for (auto c : channels)
            module.setOutputChannel (i++, c, true);
    }

    juce::MemoryBlock int32Image (std::initializer_list<int32_t> values)
    {
        LittleEndianWriter w (4 * values.size());
        size_t offset = 0;
        for (auto v : values)
        {
            w.writeInt32 (offset, v);
            offset += 4;
        }
        return w.release();
    }

    // Every note-on ended by exactly one note-off of the same note and channel.
    void expectPaired (const std::vector<TimedEvent>& events)
    {
        int sounding[16][128] {};
        for (const auto& e : notesOnly (events))
        {
            auto& count = sounding[e.status & 0x0F][e.data1];
            count += (e.status & 0xF0) == 0x90 ? 1 : -1;
            EXPECT_GE (count, 0) << e;
        }
        for (int c = 0; c < 16; ++c)
            for (int n = 0; n < 128; ++n)
                EXPECT_EQ (sounding[c][n], 0) << "channel " << c + 1 << " note " << n;
    }
}

TEST (ChannelsKind, RotateTakesTheActiveOutputsInTurn)
{
    ModuleContext context;
    ChannelsMidiModule channels (&context, nullptr);

    // A new module sends everything to channel 1.
    EXPECT_EQ (runBlocks (channels, { noteOn (3, 4, 60), noteOff (9, 4, 60) }, 64, 64),
               std::vector<TimedEvent> ({ noteOn (3, 1, 60), noteOff (9, 1, 60) }));

    setOutputs (channels, { 1, 0, 3, 0, 5 });
    std::vector<TimedEvent> input;
    std::vector<int> lastOutputs;
    for (int i = 0; i < 5; ++i)
        input.push_back (noteOn (100 + 16 * i, 2, 60 + i, 80 + i));
    for (int i = 4; i >= 0; --i)
        input.push_back (noteOff (200 + 10 * i, 2, 60 + i));

    std::vector<TimedEvent> out;
    for (int64_t t = 64; t < 320; t += 16)
    {
        const auto block = runBlocks (channels, input, t, t + 16, 16);
        out.insert (out.end(), block.begin(), block.end());
        if (! block.empty() && (block[0].status & 0xF0) == 0x90)
            lastOutputs.push_back (channels.lastOutput.load());
    }

    const std::vector<TimedEvent> expected {
        noteOn (100, 1, 60, 80), noteOn (116, 3, 61, 81), noteOn (132, 5, 62, 82), noteOn (148, 1, 63, 83),
        noteOn (164, 3, 64, 84),
        noteOff (200, 1, 60), noteOff (210, 3, 61), noteOff (220, 5, 62), noteOff (230, 1, 63), noteOff (240, 3, 64),
    };
    EXPECT_EQ (out, expected);
    EXPECT_EQ (lastOutputs, std::vector<int> ({ 0, 2, 4, 0, 2 }));
    EXPECT_TRUE (channels.activity.load());

    // A restart begins the turn again at the first active output.
    channels.restart();
    EXPECT_EQ (runBlocks (channels, { noteOn (400, 1, 70) }, 320, 512, 64), std::vector<TimedEvent> ({ noteOn (400, 1, 70) }));
}

TEST (ChannelsKind, RandomDrawsFromTheModulesGenerator)
{
    ModuleContext context;
    ChannelsMidiModule channels (&context, nullptr);
    channels.setDistributionMode ((int) ChannelsMode::Random, true);
    setOutputs (channels, { 2, 0, 4, 6, 0 });

    channels.getRandom().setSeed (4711);
    juce::Random replay (4711);
    const int activeChannels[] = { 2, 4, 6 };

    std::vector<TimedEvent> input, expected;
    for (int i = 0; i < 12; ++i)
    {
        input.push_back (noteOn (10 * i, 1, 50));
        input.push_back (noteOff (10 * i + 5, 1, 50));
        const auto channel = activeChannels[replay.nextInt (3)];
        expected.push_back (noteOn (10 * i, channel, 50));
        expected.push_back (noteOff (10 * i + 5, channel, 50));
    }
    EXPECT_EQ (runBlocks (channels, input, 256, 32), expected);

    // Without an active output every note goes to channel 1; the generator
    // is never asked for a number below 0, yet still moves on once per note.
    setOutputs (channels, { 0, 0, 0, 0, 0 });
    EXPECT_EQ (runBlocks (channels, { noteOn (300, 3, 40), noteOff (310, 3, 40) }, 256, 512, 64),
               std::vector<TimedEvent> ({ noteOn (300, 1, 40), noteOff (310, 1, 40) }));
    replay.nextInt();
    EXPECT_EQ (channels.getRandom().nextInt(), replay.nextInt());
}

TEST (ChannelsKind, DuplicateSendsEveryNoteToAllOutputs)
{
    ModuleContext context;
    ChannelsMidiModule channels (&context, nullptr);
    channels.setDistributionMode ((int) ChannelsMode::Duplicate, true);
    setOutputs (channels, { 0, 7, 0, 2, 9 });

    const auto out = runBlocks (channels, { noteOn (10, 1, 64), noteOn (12, 1, 64), aftertouch (20, 1, 64, 33),
                                            noteOff (30, 1, 64), noteOff (40, 1, 64) }, 64, 64);
    const std::vector<TimedEvent> expected {
        noteOn (10, 7, 64), noteOn (10, 2, 64), noteOn (10, 9, 64),
        noteOn (12, 7, 64), noteOn (12, 2, 64), noteOn (12, 9, 64),
        aftertouch (20, 7, 64, 33), aftertouch (20, 7, 64, 33), aftertouch (20, 2, 64, 33),
        aftertouch (20, 2, 64, 33), aftertouch (20, 9, 64, 33), aftertouch (20, 9, 64, 33),
        noteOff (30, 7, 64), noteOff (30, 2, 64), noteOff (30, 9, 64),
        noteOff (40, 7, 64), noteOff (40, 2, 64), noteOff (40, 9, 64),
    };
    EXPECT_EQ (out, expected);

    setOutputs (channels, { 0, 0, 0, 0, 0 });
    EXPECT_TRUE (runBlocks (channels, { noteOn (70, 1, 64), noteOff (80, 1, 64) }, 64, 128, 64).empty());
}

TEST (ChannelsKind, ShiftRegisterWalk)
{
    ModuleContext context;
    ChannelsMidiModule channels (&context, nullptr);
    channels.setDistributionMode ((int) ChannelsMode::ShiftRegister, true);
    setOutputs (channels, { 1, 0, 2, 3, 0 });

    // A, B, C, D with no note-off between them; B arrives 8 samples into a
    // block, so A stops at that block's start, not before it. Then a
    // note-off of a note never played ends them all, and E sounds them
    // again, shifted.
    const int a = 40, b = 41, c = 42, d = 43, e = 44;
    const auto out = runBlocks (channels, { noteOn (100, 1, a), noteOn (520, 1, b), aftertouch (530, 1, b, 9),
                                            noteOn (700, 1, c), noteOn (900, 1, d), noteOff (1100, 5, 99),
                                            noteOff (1110, 1, a), noteOn (1300, 1, e) }, 1536, 512);

    const std::vector<TimedEvent> expected {
        noteOn (100, 1, a),
        noteOff (512, 1, a), noteOn (520, 2, a), noteOn (520, 1, b),
        aftertouch (530, 1, b, 9),
        noteOff (684, 1, b), noteOff (684, 2, a), noteOn (700, 3, a), noteOn (700, 2, b), noteOn (700, 1, c),
        noteOff (884, 1, c), noteOff (884, 2, b), noteOff (884, 3, a), noteOn (900, 3, b), noteOn (900, 2, c), noteOn (900, 1, d),
        noteOff (1100, 1, d), noteOff (1100, 2, c), noteOff (1100, 3, b),
        noteOn (1300, 3, c), noteOn (1300, 2, d), noteOn (1300, 1, e),
    };
    EXPECT_EQ (out, expected);

    // A pause ends the register at the span start; a note played in that
    // span still enters the register and is ended by its note-off.
    channels.requestPause();
    const auto paused = runBlocks (channels, { noteOn (1600, 1, 50), noteOff (1700, 1, 50) }, 1536, 2048, 512);
    const std::vector<TimedEvent> expectedPaused {
        noteOff (1536, 1, e), noteOff (1536, 2, d), noteOff (1536, 3, c),
        noteOn (1600, 1, 50), noteOff (1700, 1, 50),
    };
    EXPECT_EQ (paused, expectedPaused);
    EXPECT_EQ (channels.getRunState(), ModuleRunState::Stopped);
}

TEST (ChannelsKind, ShiftRegisterNeverEndsANoteBeforeItStarts)
{
    ModuleContext context;
    ChannelsMidiModule channels (&context, nullptr);
    channels.setDistributionMode ((int) ChannelsMode::ShiftRegister, true);
    setOutputs (channels, { 1, 2, 0, 0, 0 });

    // Two note-ons 8 samples apart: 16 samples early would be before the first.
    const auto out = runBlocks (channels, { noteOn (100, 1, 40), noteOn (108, 1, 41) }, 128, 128);
    const std::vector<TimedEvent> expected {
        noteOn (100, 1, 40), noteOff (100, 1, 40), noteOn (108, 2, 40), noteOn (108, 1, 41),
    };
    EXPECT_EQ (out, expected);
}

TEST (ChannelsKind, ModeChangesEndTheNotesLeftBehind)
{
    ModuleContext context;
    ChannelsMidiModule channels (&context, nullptr);
    setOutputs (channels, { 1, 2, 0, 0, 0 });

    struct Case { ChannelsMode from, to; };
    const Case cases[] = {
        { ChannelsMode::Rotate, ChannelsMode::Duplicate },
        { ChannelsMode::Duplicate, ChannelsMode::Random },
        { ChannelsMode::Random, ChannelsMode::ShiftRegister },
        { ChannelsMode::ShiftRegister, ChannelsMode::Rotate },
        { ChannelsMode::Duplicate, ChannelsMode::ShiftRegister },
    };

    int64_t t = 0;
    for (const auto& c : cases)
    {
        channels.setDistributionMode ((int) c.from, true);
        std::vector<TimedEvent> all = runBlocks (channels, {}, t, t + 64, 64);   // earlier releases go out
        t += 64;

        auto block = runBlocks (channels, { noteOn (t + 10, 1, 60), noteOn (t + 20, 1, 62) }, t, t + 64, 64);
        all.insert (all.end(), block.begin(), block.end());
        t += 64;

        // The new mode through a stored image, the way undo brings it back.
        auto image = channels.getModuleData();
        LittleEndianWriter w (image.getSize());
        w.writeInt32 (0, (int32_t) c.to);
        for (size_t i = 4; i < image.getSize(); ++i)
            w.writeUInt8 (i, static_cast<const juce::uint8*> (image.getData())[i]);
        channels.setModuleData (w.getBlock());
        EXPECT_EQ (channels.getData().mode, c.to);

        // The old notes end at the next span start, before a new note there;
        // their note-offs, arriving later, find nothing more to end.
        block = runBlocks (channels, { noteOn (t, 1, 60), noteOff (t + 30, 1, 62), noteOff (t + 40, 1, 60),
                                       noteOff (t + 50, 1, 60) }, t, t + 64, 64);
        all.insert (all.end(), block.begin(), block.end());
        t += 64;

        expectPaired (all);
    }
}

TEST (ChannelsKind, AFullOutputLeavesNoNoteUnended)
{
    ModuleContext context;
    ChannelsMidiModule channels (&context, nullptr);

    std::vector<TimedEvent> input;
    for (int i = 0; i < 26; ++i)
        input.push_back (noteOn (i, 1, 40 + i));
    for (int i = 0; i < 26; ++i)
        input.push_back (noteOff (100 + i, 1, 40 + i));

    const auto out = runBlocks (channels, input, 256, 256);
    EXPECT_EQ (out.size(), 50u);   // the 26th note can not be followed, so it is not sent
    expectPaired (out);
}

TEST (ChannelsKind, ImageSettersAndReports)
{
    ModuleContext context;
    ReportLog log;
    ChannelsMidiModule channels (&context, log.callback());

    EXPECT_EQ (channels.getModuleData(), int32Image ({ 2, 1, 0, 0, 0, 0 }));

    channels.setModuleData (int32Image ({ 5, 3, 3, 3, 3, 3 }));   // no such mode: nothing changes
    channels.setModuleData (juce::MemoryBlock (3, true));
    EXPECT_EQ (channels.getModuleData(), int32Image ({ 2, 1, 0, 0, 0, 0 }));

    channels.setModuleData (int32Image ({ 3, 4, 5 }));   // short: the missing outputs read as unused
    EXPECT_EQ (channels.getModuleData(), int32Image ({ 3, 4, 5, 0, 0, 0 }));

    channels.setModuleData (int32Image ({ 1, 99, -3, 16, 0, 1 }));
    EXPECT_EQ (channels.getModuleData(), int32Image ({ 1, 16, 0, 16, 0, 1 }));

    channels.setDistributionMode (1, false);   // unchanged: no report
    channels.setDistributionMode (7, false);
    EXPECT_TRUE (log.reports.empty());
    channels.setDistributionMode (4, false);
    ASSERT_EQ (log.reports.size(), 1u);
    EXPECT_EQ (log.reports[0].name, "Channels mode");

    channels.setOutputChannel (2, 7.9, false);
    channels.setOutputChannel (3, 40.0, true);
    channels.setOutputChannel (4, -2.0, true);
    EXPECT_EQ (channels.getPendingChangeName(), "Channels output");
    EXPECT_EQ (channels.getModuleData(), int32Image ({ 4, 16, 0, 7, 16, 0 }));

    EXPECT_TRUE (channels.getParameterNames (true).isEmpty());
    channels.setParameter (0, 1.0f, 0);
    EXPECT_FALSE (channels.changed.load());
    EXPECT_EQ (channels.getAllowedModes(), juce::Array<int> ({ 2 }));
    for (int type = 0; type <= 3; ++type)
        EXPECT_EQ (channels.isProgressionTypeAllowed (type), type == 0);
    EXPECT_EQ (channels.getVoicePitch (0), 0.0);

    auto copy = channels.clone();
    ASSERT_NE (dynamic_cast<ChannelsMidiModule*> (copy.get()), nullptr);
    EXPECT_EQ (copy->getModuleData(), int32Image ({ 2, 1, 0, 0, 0, 0 }));

    juce::CriticalSection lock;
    PitchSequencerManager manager (lock);
    auto made = manager.createModule (PitchSequencerManager::Channels, 7);
    EXPECT_NE (dynamic_cast<ChannelsMidiModule*> (made.get()), nullptr);
}
