// Block processing must not allocate once a module has warmed up.

#include "kinds/BrownianMidiModule.h"
#include "kinds/ChannelsMidiModule.h"
#include "kinds/ChordMidiModule.h"
#include "CountAllocations.h"
#include "kinds/LimiterMidiModule.h"
#include "ManagerRunner.h"
#include "MessagePump.h"
#include "kinds/ProbabilityMidiModule.h"
#include "kinds/RandomizerMidiModule.h"
#include "kinds/RhythmMidiModule.h"
#include "kinds/SquaresMidiModule.h"
#include "kinds/StepSequencerMidiModule.h"
#include "kinds/TimingMidiModule.h"
#include "kinds/TuringMachineMidiModule.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // Feeds a module blocks `from`..`to` - 1 of 512 samples, each processed
    // as spans of 200 and 312 samples, and answers what the processing
    // allocated. `fill` puts a block's events into the buffer; with
    // `loopBlocks` the loop ends with every loopBlocks-th block.
    int feedBlocks (MidiModule& module, juce::MidiBuffer& buffer, int64_t& total, int from, int to,
                    const std::function<void (juce::MidiBuffer&, int block)>& fill, int loopBlocks)
    {
        int allocated = 0;

        for (int b = from; b < to; ++b)
        {
            buffer.clear();
            fill (buffer, b);

            const bool loopEnds = loopBlocks > 0 && b % loopBlocks == loopBlocks - 1;
            const CountAllocations scope;
            module.processBlock (buffer, 200, total, 0, false);
            module.processBlock (buffer, 312, total, 200, loopEnds);
            allocated += scope.count();
            total += 512;
        }

        return allocated;
    }

    // Steps at the shortest synced length, 1,500 samples at 120 BPM.
    void useShortestSteps (MidiModule& module)
    {
        auto p = module.getProgression();
        p.syncedLengthIndex = 0;
        module.setProgression (p, true);
    }

    // A note-on and a note-off on each of four channels.
    void fillNotes (juce::MidiBuffer& buffer, int)
    {
        for (int channel = 1; channel <= 4; ++channel)
        {
            buffer.addEvent (juce::MidiMessage::noteOn (channel, 60 + channel, (juce::uint8) 100), 10 * channel);
            buffer.addEvent (juce::MidiMessage::noteOff (channel, 60 + channel, (juce::uint8) 0), 300 + channel);
        }
    }

    struct Audio
    {
        Audio()
        {
            context.tempo = 120.0;
            context.quantizedPitches = { 0, 2, 4, 5, 7, 9, 11 };
            context.octave = 4;
            context.outputChannelParameters[0] = &channel;
            step.getRandom().setSeed (7);
            step.requestRun();
            buffer.ensureSize (1 << 14);
        }

        // Blocks of 512 with a note-on and a note-off on four channels each,
        // processed as two spans; a short period so steps fall often.
        int runBlocks (int count)
        {
            return feedBlocks (step, buffer, total, 0, count, fillNotes, 16);
        }

        std::atomic<float> channel { 1.0f };
        ModuleContext context;
        StepSequencerMidiModule step { &context, nullptr };
        juce::MidiBuffer buffer;
        int64_t total = 0;
    };
}

TEST (ModuleAudioThread, GenerateAndTransposeDoNotAllocate)
{
    {
        // The counter sees what the module would allocate.
        const CountAllocations scope;
        juce::MidiBuffer grown;
        grown.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        ASSERT_GT (scope.count(), 0);
    }

    for (int mode : { 1, 2 })
    {
        Audio a;
        a.step.setMode (mode, 0, true);
        useShortestSteps (a.step);

        a.runBlocks (8);
        EXPECT_EQ (a.runBlocks (200), 0) << "mode " << mode;
    }
}

TEST (ModuleAudioThread, BeatKindDoesNotAllocate)
{
    // Generate (plain and following the played pitch) and the three ways of
    // gating in Transpose, with steps every 1,500 samples.
    struct Setup { int mode, rearrange; bool follow; };
    for (const auto setup : { Setup { 1, 1, false }, Setup { 1, 1, true }, Setup { 2, 1, false },
                              Setup { 2, 2, false }, Setup { 2, 3, false } })
    {
        std::atomic<float> channel { 1.0f };
        ModuleContext context;
        context.tempo = 120.0;
        context.octave = 4;
        context.outputChannelParameters[0] = &channel;

        RhythmMidiModule beat (&context, nullptr);
        beat.setMode (setup.mode, 0, true);
        beat.setRearrangeMode (setup.rearrange);
        if (setup.follow)
            beat.toggleFollowPitch();
        useShortestSteps (beat);
        beat.requestRun();

        juce::MidiBuffer buffer;
        buffer.ensureSize (1 << 14);
        int64_t total = 0;

        feedBlocks (beat, buffer, total, 0, 8, fillNotes, 16);
        EXPECT_EQ (feedBlocks (beat, buffer, total, 0, 200, fillNotes, 16), 0) << "mode " << setup.mode << "/" << setup.rearrange;
    }
}

namespace
{
    // The kinds that work on passing notes: blocks of 512 with notes on four
    // channels (some held across blocks) and aftertouch, in two spans.
    template <typename Kind>
    struct PassingNotes
    {
        PassingNotes()
        {
            context.tempo = 120.0;
            context.quantizedPitches = { 0, 2, 4, 5, 7, 9, 11 };
            context.outputChannelParameters[0] = &channel;
            module.getRandom().setSeed (7);
            module.requestRun();
            buffer.ensureSize (1 << 14);
        }

        int runBlocks (int count)
        {
            return feedBlocks (module, buffer, total, 0, count, [] (juce::MidiBuffer& events, int block)
            {
                for (int c = 1; c <= 4; ++c)
                {
                    const auto note = 20 + 10 * c + (block % 3);
                    events.addEvent (juce::MidiMessage::noteOn (c, note, (juce::uint8) 100), 10 * c);
                    events.addEvent (juce::MidiMessage::aftertouchChange (c, note, 50), 100 + c);
                    events.addEvent (juce::MidiMessage::noteOff (c, note, (juce::uint8) 0), block % 2 == 0 ? 300 + c : 20 * c);
                }
            }, 0);
        }

        std::atomic<float> channel { 1.0f };
        ModuleContext context;
        Kind module { &context, nullptr };
        juce::MidiBuffer buffer;
        int64_t total = 0;
    };

    template <typename Kind>
    int steadyAllocations (std::function<void (Kind&)> setup)
    {
        PassingNotes<Kind> a;
        setup (a.module);
        a.runBlocks (8);
        return a.runBlocks (200);
    }
}

TEST (ModuleAudioThread, PassingNoteKindsDoNotAllocate)
{
    EXPECT_EQ (steadyAllocations<ChordMidiModule> ([] (auto&) {}), 0);
    EXPECT_EQ (steadyAllocations<LimiterMidiModule> ([] (auto& m) { m.setRange (40, 50, true); }), 0);

    for (int mode : { 1, 2, 3, 4 })
        EXPECT_EQ (steadyAllocations<ChannelsMidiModule> ([mode] (auto& m)
        {
            m.setDistributionMode (mode, true);
            for (int i = 0; i < 5; ++i)
                m.setOutputChannel (i, i + 1, true);
        }), 0) << "channels mode " << mode;

    EXPECT_EQ (steadyAllocations<TimingMidiModule> ([] (auto& m)
    {
        m.setTimingMode (3);
        m.setStepDelay (0, 5, true);    // within the block
        m.setStepDelay (1, 30, true);   // across blocks
        m.setCustomLength (2, true);
    }), 0);
    EXPECT_EQ (steadyAllocations<TimingMidiModule> ([] (auto& m)
    {
        m.setTimingMode (2);
        m.setRandomRange (20, true);
    }), 0);
}

namespace
{
    // The same blocks through a module of another kind.
    template <typename Kind>
    int allocationsOfKind (int mode, int warmUpBlocks = 8)
    {
        std::atomic<float> channel { 1.0f };
        ModuleContext context;
        context.tempo = 120.0;
        context.quantizedPitches = { 0, 2, 4, 5, 7, 9, 11 };
        context.octave = 4;
        context.outputChannelParameters[0] = &channel;

        Kind module { &context, nullptr };
        module.getRandom().setSeed (11);
        module.setMode (mode, 0, true);
        useShortestSteps (module);
        module.requestRun();

        juce::MidiBuffer buffer;
        buffer.ensureSize (1 << 14);
        int64_t total = 0;

        auto fill = [] (juce::MidiBuffer& events, int)
        {
            for (int ch = 1; ch <= 4; ++ch)
            {
                events.addEvent (juce::MidiMessage::noteOn (ch, 60 + ch, (juce::uint8) 100), 10 * ch);
                events.addEvent (juce::MidiMessage::aftertouchChange (ch, 60 + ch, 20), 100 + ch);
                events.addEvent (juce::MidiMessage::noteOff (ch, 60 + ch, (juce::uint8) 0), 300 + ch);
            }
        };

        feedBlocks (module, buffer, total, 0, warmUpBlocks, fill, 16);
        return feedBlocks (module, buffer, total, warmUpBlocks, warmUpBlocks + 200, fill, 16);
    }
}

TEST (ModuleAudioThread, RandomKindsDoNotAllocate)
{
    for (int mode : { 1, 2 })
    {
        EXPECT_EQ (allocationsOfKind<RandomizerMidiModule> (mode), 0) << "Weight, mode " << mode;
        EXPECT_EQ (allocationsOfKind<SquaresMidiModule> (mode), 0) << "Sum, mode " << mode;
        EXPECT_EQ (allocationsOfKind<BrownianMidiModule> (mode), 0) << "Brownian, mode " << mode;
    }

    for (int mode : { 1, 2 })
        EXPECT_EQ (allocationsOfKind<TuringMachineMidiModule> (mode), 0) << "Morph, mode " << mode;
    // Branch mode: warmed up until the overlapping branches have all their clones.
    EXPECT_EQ (allocationsOfKind<TuringMachineMidiModule> (3, 100), 0) << "Morph, mode 3";

    EXPECT_EQ (allocationsOfKind<ProbabilityMidiModule> (2), 0) << "Probability";
}

TEST (ModuleAudioThread, UnreleasedNotesStayBounded)
{
    // A minute of blocks, each with a note-on whose note-off never comes, on
    // a key that moves on with every block, in Generate and Transpose: the
    // held lists stay within their room, so nothing allocates and late
    // blocks send no more than early ones.
    constexpr int minute = 60 * 48000 / 512;

    for (int mode : { 1, 2 })
    {
        Audio a;
        a.step.setMode (mode, 0, true);
        useShortestSteps (a.step);

        auto fill = [] (juce::MidiBuffer& events, int block)
        {
            fillNotes (events, block);
            events.addEvent (juce::MidiMessage::noteOn (1, 30 + block * 7 % 90, (juce::uint8) 80), 240);
        };

        int allocated = 0, mostEarly = 0, mostLate = 0;
        for (int b = 0; b < minute; ++b)
        {
            const auto blockAllocated = feedBlocks (a.step, a.buffer, a.total, b, b + 1, fill, 0);
            if (b >= 8)
                allocated += blockAllocated;

            auto& most = b < 200 ? mostEarly : mostLate;
            most = juce::jmax (most, a.buffer.getNumEvents());
        }

        EXPECT_EQ (allocated, 0) << "mode " << mode;
        EXPECT_LE (a.step.getNumSoundingNotes(), MidiModule::reservedListSize) << "mode " << mode;
        EXPECT_GT (mostEarly, 0) << "mode " << mode;
        EXPECT_LE (mostLate, mostEarly) << "mode " << mode;
    }
}

TEST (ModuleAudioThread, BranchesDoNotAllocateOnceEnoughVoicesExist)
{
    Audio a;
    a.step.setSequenceLength (2);
    a.step.setStagePitch (1, 3, true);
    a.step.setMode (3, 0, true);
    useShortestSteps (a.step);   // branches of two 1,500-sample steps
    auto b = a.step.getBranchSettings();
    b.gated = true;
    a.step.setBranchSettings (b, true);

    a.runBlocks (60);
    const auto voices = a.step.getNumBranchVoices();
    EXPECT_EQ (a.runBlocks (200), 0);
    EXPECT_EQ (a.step.getNumBranchVoices(), voices);
}

namespace
{
    // What a block of the chain is fed besides what each test adds:
    // `few` events (a note with aftertouch and a controller), `dense` 512
    // note-ons and note-offs in turn, or `unreleased`: the few events and a
    // note-on that never gets its note-off, on a key that moves on with
    // every block, as from a controller that drops note-offs.
    enum class ChainInput { few, dense, unreleased };

    struct ChainRun
    {
        int allocated = 0;
        int generated = 0;
        int mostOutputEarly = 0;   // most events out of a block soon after warm-up
        int mostOutputLate = 0;    // ... in the run's last thousand blocks
        int leftSounding = 0;      // output notes without a note-off once stopped
    };

    // A manager running a chain of several kinds, fed blocks of 480 samples
    // (so that loop ends split blocks) and, when asked, started and stopped
    // by a controller every few blocks. Counts what the blocks after two
    // loops of warm-up allocate, then stops the chain.
    ChainRun runChain (bool controlByController, ChainInput input = ChainInput::few, int blocks = 400)
    {
        ManagerHarness h;
        auto& m = h.manager;
        m.resetForMidiOutput();

        for (int kind : { PitchSequencerManager::StepSequencer, PitchSequencerManager::Chord,
                          PitchSequencerManager::Limiter, PitchSequencerManager::Channels,
                          PitchSequencerManager::Timing, PitchSequencerManager::Probability,
                          PitchSequencerManager::TuringMachine, PitchSequencerManager::Rhythm,
                          PitchSequencerManager::Brownian, PitchSequencerManager::Randomizer,
                          PitchSequencerManager::Squares })
            m.addModule (kind, true);

        // The random kinds play the same notes on every run: a Morph module
        // starts from random stages, so it is given fixed ones.
        MorphSequenceData fixedStages;
        for (int i = 0; i < MorphSequenceData::maxStages; ++i)
            fixedStages.stages[i].value = (double) ((i * 5) % 16) / 15.0;

        for (int i = 0; i < m.getNumModules(); ++i)
        {
            auto* module = m.getModule (i);
            module->getRandom().setSeed (i + 1);
            if (dynamic_cast<TuringMachineMidiModule*> (module) != nullptr)
                module->setModuleData (fixedStages.toImage());
        }

        // The first module generates a note every 1,500 samples.
        useShortestSteps (*m.getModule (0));

        {
            const juce::ScopedLock sl (m.processingLock);
            m.context.sequenceLengthType = (int) SequenceLengthType::RestartEveryLoop;
            m.context.sequenceLengthBars = 1;   // a loop end every 96,000 samples
            if (controlByController)
                m.noteControl.ccNumber = 20;
        }

        m.play (false);

        juce::MidiBuffer buffer;
        buffer.ensureSize (1 << 16);
        constexpr int blockSize = 480;
        constexpr int warmUpBlocks = 2 * 96000 / blockSize;
        ChainRun run;
        int sounding[16][128] = {};

        auto countOutput = [&]
        {
            int events = 0;
            for (const auto metadata : buffer)
            {
                ++events;
                const auto message = metadata.getMessage();
                auto& count = sounding[message.getChannel() - 1][message.getNoteNumber()];
                if (message.isNoteOn())
                    ++count;
                else if (message.isNoteOff() && count > 0)
                    --count;
            }
            return events;
        };

        for (int b = 0; b < warmUpBlocks + blocks; ++b)
        {
            buffer.clear();

            if (input == ChainInput::dense)
            {
                for (int i = 0; i < 512; ++i)
                {
                    const auto note = 36 + (i / 2 + b) % 48;
                    buffer.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 90)
                                                : juce::MidiMessage::noteOff (1, note),
                                     i * blockSize / 512);
                }
            }
            else
            {
                const auto note = 50 + b % 5;
                buffer.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 10);
                buffer.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), 50);
                buffer.addEvent (juce::MidiMessage::aftertouchChange (1, note, 40), 100);
                buffer.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), 300);
                if (input == ChainInput::unreleased)
                    buffer.addEvent (juce::MidiMessage::noteOn (2, 30 + b * 7 % 90, (juce::uint8) 80), 240);
            }

            if (controlByController && b % 8 == 4)
                buffer.addEvent (juce::MidiMessage::controllerEvent (1, 20, 0), 200);     // stop
            if (controlByController && b % 8 == 0)
                buffer.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 200);   // start

            {
                const CountAllocations scope;
                m.processBlock (buffer, blockSize, true);
                if (b >= warmUpBlocks)
                    run.allocated += scope.count();
            }

            if (input != ChainInput::dense)
                for (const auto metadata : buffer)
                    if (metadata.getMessage().isNoteOn() && metadata.samplePosition != 10)
                        ++run.generated;

            const auto events = countOutput();
            if (b >= warmUpBlocks && b < warmUpBlocks + 1000)
                run.mostOutputEarly = juce::jmax (run.mostOutputEarly, events);
            if (b >= warmUpBlocks + blocks - 1000)
                run.mostOutputLate = juce::jmax (run.mostOutputLate, events);
        }

        // Stopped, every module sends the note-offs it owes.
        m.stopAndReset (false);
        for (int b = 0; b < 4; ++b)
        {
            buffer.clear();
            m.processBlock (buffer, blockSize, true);
            countOutput();
        }

        for (const auto& channel : sounding)
            for (const auto count : channel)
                run.leftSounding += count;

        return run;
    }
}

TEST (ManagerAudioThread, ChainOfKindsDoesNotAllocate)
{
    for (const auto control : { false, true })
    {
        const auto run = runChain (control);
        EXPECT_EQ (run.allocated, 0) << (control ? "started and stopped by a controller" : "plain blocks");
        // The chain ran: the first module's notes came through it.
        EXPECT_GT (run.generated, 100);
    }

    // 512 events in every block.
    EXPECT_EQ (runChain (false, ChainInput::dense).allocated, 0) << "512 events per block";
}

TEST (ManagerAudioThread, UnreleasedNotesStayBounded)
{
    // A minute of blocks, each with a note-on that never gets its note-off:
    // held notes are replaced or let go rather than piling up, so nothing
    // allocates, late blocks send no more than early ones, and once stopped
    // nothing is left sounding.
    constexpr int minute = 60 * 48000 / 480;

    for (const auto control : { false, true })
    {
        const auto run = runChain (control, ChainInput::unreleased, minute);
        SCOPED_TRACE (control ? "started and stopped by a controller" : "plain blocks");
        EXPECT_EQ (run.allocated, 0);
        EXPECT_GT (run.generated, 100);
        EXPECT_LE (run.mostOutputLate, run.mostOutputEarly);
        EXPECT_EQ (run.leftSounding, 0);
    }
}

TEST (ManagerAudioThread, StepRecordingDoesNotAllocateAndIsRecordedLater)
{
    ManagerHarness h;
    auto& m = h.manager;
    m.resetForMidiOutput();   // one Step module
    m.armStepRecording (0);

    juce::MidiBuffer buffer;
    buffer.ensureSize (1 << 12);
    auto block = [&] (int firstNote)
    {
        buffer.clear();
        for (int i = 0; i < 3 && firstNote > 0; ++i)
            buffer.addEvent (juce::MidiMessage::noteOn (1, firstNote + i, (juce::uint8) 100), 100 + 50 * i);
        m.processBlock (buffer, 512, true);
    };

    block (0);   // recording starts after this span
    ASSERT_TRUE (m.isRecording());

    int allocated = 0;
    {
        const CountAllocations scope;
        block (60);   // stages 1..3
        block (64);   // stages 4..6
        allocated = scope.count();
    }
    EXPECT_EQ (allocated, 0);
    EXPECT_EQ (h.undoNames().size(), 0);

    // The message thread records the written pitches as one step.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return h.undoNames().size() == 1; }));
    EXPECT_EQ (h.undoNames()[0], "Step pitch #6");
    ASSERT_TRUE (h.undo());
    EXPECT_EQ (dynamic_cast<StepSequencerMidiModule*> (m.getModule (0))->getData().stages[5].pitch, 0);
    ASSERT_TRUE (h.redo());
    EXPECT_EQ (dynamic_cast<StepSequencerMidiModule*> (m.getModule (0))->getData().stages[5].pitch, 66 - 72);

    // Once recording ends the timer stops.
    m.cancelStepRecording();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! m.isTimerRunning(); }));
}
