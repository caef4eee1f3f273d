#include "kinds/ChannelsMidiModule.h"
#include "ModuleRunner.h"
#include "PitchSequencerManager.h"
#include "DataImages.h"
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

    // A module in `mode` on `outputs`, with a runner.
    struct Routing
    {
        Routing (ChannelsMode mode, std::initializer_list<int> outputs)
        {
            channels.setDistributionMode ((int) mode, true);
            setOutputs (channels, outputs);
        }

        ModuleContext context;
        ChannelsMidiModule channels { &context, nullptr };
        ModuleRunner runner { channels };
    };

    // Every note-on ended by exactly one note-off of its note and channel,
    // and no note-off without a note-on before it.
    void expectPaired (const std::vector<TimedMidi>& events)
    {
        int sounding[17][128] {};
        for (const auto& e : notesOnly (events))
        {
            auto& count = sounding[e.message.getChannel()][e.message.getNoteNumber()];
            count += e.message.isNoteOn() ? 1 : -1;
            EXPECT_GE (count, 0) << describe ({ e });
        }
        EXPECT_TRUE (hangingNotes (events).empty());
    }
}

TEST (ChannelsKind, RotateTakesTheActiveOutputsInTurn)
{
    ModuleContext context;
    ChannelsMidiModule channels (&context, nullptr);

    ModuleRunner runner (channels);
    runner.blockSize = 16;

    // A new module sends everything to channel 1.
    EXPECT_EQ (describe (runner.run (64, { noteOnAt (3, 60, 100, 4), noteOffAt (9, 60, 4) })),
               "on 1:60 v100 @3, off 1:60 @9");

    setOutputs (channels, { 1, 0, 3, 0, 5 });
    std::vector<TimedMidi> input;
    std::vector<int> lastOutputs;
    for (int i = 0; i < 5; ++i)
        input.push_back (noteOnAt (100 + 16 * i, 60 + i, 80 + i, 2));
    for (int i = 4; i >= 0; --i)
        input.push_back (noteOffAt (200 + 10 * i, 60 + i, 2));

    runner.beforeBlock = [&] (int64_t t)
    {
        if (t > 100 && t <= 176)
            lastOutputs.push_back (channels.lastOutput.load());   // after each note-on's block
    };
    const auto out = runner.run (256, input);
    runner.beforeBlock = nullptr;

    EXPECT_EQ (describe (out),
               "on 1:60 v80 @100, on 3:61 v81 @116, on 5:62 v82 @132, on 1:63 v83 @148, on 3:64 v84 @164, "
               "off 1:60 @200, off 3:61 @210, off 5:62 @220, off 1:63 @230, off 3:64 @240");
    EXPECT_EQ (lastOutputs, std::vector<int> ({ 0, 2, 4, 0, 2 }));
    EXPECT_TRUE (channels.activity.load());

    // A restart begins the turn again at the first active output.
    channels.restart();
    EXPECT_EQ (describe (runner.run (192, { noteOnAt (400, 70) })), "on 1:70 v100 @400");
}

TEST (ChannelsKind, RandomDrawsFromTheModulesGenerator)
{
    Routing r (ChannelsMode::Random, { 2, 0, 4, 6, 0 });
    auto& channels = r.channels;
    auto& runner = r.runner;

    channels.getRandom().setSeed (4711);
    juce::Random replay (4711);
    const int activeChannels[] = { 2, 4, 6 };

    std::vector<TimedMidi> input, expected;
    for (int i = 0; i < 12; ++i)
    {
        input.push_back (noteOnAt (10 * i, 50));
        input.push_back (noteOffAt (10 * i + 5, 50));
        const auto channel = activeChannels[replay.nextInt (3)];
        expected.push_back (noteOnAt (10 * i, 50, 100, channel));
        expected.push_back (noteOffAt (10 * i + 5, 50, channel));
    }
    runner.blockSize = 32;
    EXPECT_EQ (describe (runner.run (256, input)), describe (expected));

    // Without an active output every note goes to channel 1; the generator
    // is never asked for a number below 1, yet still moves on once per note.
    setOutputs (channels, { 0, 0, 0, 0, 0 });
    EXPECT_EQ (describe (runner.run (256, { noteOnAt (300, 40, 100, 3), noteOffAt (310, 40, 3) })),
               "on 1:40 v100 @300, off 1:40 @310");
    replay.nextInt();
    EXPECT_EQ (channels.getRandom().nextInt(), replay.nextInt());
}

TEST (ChannelsKind, DuplicateSendsEveryNoteToAllOutputs)
{
    Routing r (ChannelsMode::Duplicate, { 0, 7, 0, 2, 9 });
    auto& channels = r.channels;
    auto& runner = r.runner;

    runner.blockSize = 64;
    const auto out = runner.run (64, { noteOnAt (10, 64), noteOnAt (12, 64), aftertouchAt (20, 64, 33),
                                       noteOffAt (30, 64), noteOffAt (40, 64) });
    EXPECT_EQ (describe (out),
               "on 7:64 v100 @10, on 2:64 v100 @10, on 9:64 v100 @10, "
               "on 7:64 v100 @12, on 2:64 v100 @12, on 9:64 v100 @12, "
               "raw a6 40 21 @20, raw a6 40 21 @20, raw a1 40 21 @20, "   // aftertouch 33 for both notes on each output
               "raw a1 40 21 @20, raw a8 40 21 @20, raw a8 40 21 @20, "
               "off 7:64 @30, off 2:64 @30, off 9:64 @30, off 7:64 @40, off 2:64 @40, off 9:64 @40");

    setOutputs (channels, { 0, 0, 0, 0, 0 });
    EXPECT_TRUE (runner.run (64, { noteOnAt (70, 64), noteOffAt (80, 64) }).empty());
}

TEST (ChannelsKind, ShiftRegisterWalk)
{
    Routing r (ChannelsMode::ShiftRegister, { 1, 0, 2, 3, 0 });
    auto& channels = r.channels;
    auto& runner = r.runner;

    // A, B, C, D with no note-off between them; B arrives 8 samples into a
    // block, so A stops at that block's start, not before it. Then a
    // note-off of a note never played ends them all, and E sounds them
    // again, shifted.
    const auto out = runner.run (1536, { noteOnAt (100, 40), noteOnAt (520, 41), aftertouchAt (530, 41, 9),
                                         noteOnAt (700, 42), noteOnAt (900, 43), noteOffAt (1100, 99, 5),
                                         noteOffAt (1110, 40), noteOnAt (1300, 44) });

    EXPECT_EQ (describe (out),
               "on 1:40 v100 @100, "
               "off 1:40 @512, on 2:40 v100 @520, on 1:41 v100 @520, "
               "raw a0 29 09 @530, "   // aftertouch passes as it came
               "off 1:41 @684, off 2:40 @684, on 3:40 v100 @700, on 2:41 v100 @700, on 1:42 v100 @700, "
               "off 1:42 @884, off 2:41 @884, off 3:40 @884, on 3:41 v100 @900, on 2:42 v100 @900, on 1:43 v100 @900, "
               "off 1:43 @1100, off 2:42 @1100, off 3:41 @1100, "
               "on 3:42 v100 @1300, on 2:43 v100 @1300, on 1:44 v100 @1300");

    // A pause ends the register at the span start; a note played in that
    // span still enters the register and is ended by its note-off. The
    // request waits out a span of no samples.
    runner.splitAt = { 0 };
    channels.requestPause();
    EXPECT_EQ (describe (runner.run (512, { noteOnAt (1600, 50), noteOffAt (1700, 50) })),
               "off 1:44 @1536, off 2:43 @1536, off 3:42 @1536, on 1:50 v100 @1600, off 1:50 @1700");
    EXPECT_EQ (channels.getRunState(), ModuleRunState::Stopped);
}

TEST (ChannelsKind, ShiftRegisterNeverEndsANoteBeforeItStarts)
{
    Routing r (ChannelsMode::ShiftRegister, { 1, 2, 0, 0, 0 });
    auto& runner = r.runner;

    // Two note-ons 8 samples apart: 16 samples early would be before the first.
    EXPECT_EQ (describe (runner.run (128, { noteOnAt (100, 40), noteOnAt (108, 41) })),
               "on 1:40 v100 @100, off 1:40 @100, on 2:40 v100 @108, on 1:41 v100 @108");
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

    ModuleRunner runner (channels);
    runner.blockSize = 64;

    for (const auto& c : cases)
    {
        channels.setDistributionMode ((int) c.from, true);
        auto all = runner.run (64);   // earlier releases go out

        auto t = runner.now();
        auto block = runner.run (64, { noteOnAt (t + 10, 60), noteOnAt (t + 20, 62) });
        all.insert (all.end(), block.begin(), block.end());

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
        t = runner.now();
        block = runner.run (64, { noteOnAt (t, 60), noteOffAt (t + 30, 62), noteOffAt (t + 40, 60), noteOffAt (t + 50, 60) });
        all.insert (all.end(), block.begin(), block.end());

        expectPaired (all);
    }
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
