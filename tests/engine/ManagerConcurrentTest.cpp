// The manager under load from several threads at once: an audio thread
// processing blocks, the message thread editing the chain, undoing and
// redoing, saving and loading state and loading presets, and a host thread
// saving state. Meant for the sanitizer builds, where a race or a stale
// pointer shows up as a report; in every build it must end without a crash,
// with the undo trees matching the chain and with no note left hanging.

#include "ManagerRunner.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    using Manager = PitchSequencerManager;

    constexpr int blockSize = 512;

    // Processes blocks until told to stop, feeding paired input notes and
    // counting the notes its output leaves open per channel and key.
    class AudioThread
    {
    public:
        explicit AudioThread (Manager& m) : manager (m), thread ([this] { run(); }) {}

        ~AudioThread() { stop(); }

        void stop()
        {
            quit = true;
            if (thread.joinable())
                thread.join();
        }

        // Blocks processed so far.
        uint64_t blocks() const noexcept { return blockCount.load(); }

        // Input notes end and no new ones start.
        std::atomic<bool> inputQuiet { false };

        // Output notes still open once the thread has stopped, as
        // "channel:note" with the count of open note-ons.
        std::vector<std::string> openNotes() const
        {
            std::vector<std::string> result;
            for (int c = 0; c < 16; ++c)
                for (int n = 0; n < 128; ++n)
                    if (open[(size_t) c][(size_t) n] > 0)
                        result.push_back (std::to_string (c + 1) + ":" + std::to_string (n) + " x"
                                          + std::to_string (open[(size_t) c][(size_t) n]));
            return result;
        }

        int64_t noteOnsSeen() const noexcept { return noteOns.load(); }

    private:
        void run()
        {
            juce::MidiBuffer buffer;
            juce::Random random (7);
            int heldInput = -1;

            while (! quit.load())
            {
                buffer.clear();

                // One input note at a time, held for a few blocks.
                if (heldInput >= 0 && (inputQuiet.load() || random.nextInt (6) == 0))
                {
                    buffer.addEvent (juce::MidiMessage::noteOff (1, heldInput, (juce::uint8) 0), random.nextInt (blockSize));
                    heldInput = -1;
                }
                else if (heldInput < 0 && ! inputQuiet.load() && random.nextInt (4) == 0)
                {
                    heldInput = 48 + random.nextInt (24);
                    buffer.addEvent (juce::MidiMessage::noteOn (1, heldInput, (juce::uint8) 100), random.nextInt (blockSize));
                }

                manager.processBlock (buffer, blockSize, true);

                for (const auto m : buffer)
                {
                    const auto message = m.getMessage();
                    if (! message.isNoteOnOrOff())
                        continue;

                    auto& count = open[(size_t) message.getChannel() - 1][(size_t) message.getNoteNumber()];
                    if (message.isNoteOn())
                    {
                        ++count;
                        ++noteOns;
                    }
                    else if (count > 0)
                    {
                        --count;
                    }
                }

                ++blockCount;

                // A host calls far less often; leave the other threads room.
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        }

        Manager& manager;
        std::atomic<bool> quit { false };
        std::atomic<uint64_t> blockCount { 0 };
        std::array<std::array<int, 128>, 16> open {};
        std::atomic<int64_t> noteOns { 0 };
        std::thread thread;
    };

    // Saves the state over and over, as a host may from a thread of its own.
    class StateSaverThread
    {
    public:
        explicit StateSaverThread (Manager& m) : manager (m), thread ([this] { run(); }) {}
        ~StateSaverThread() { stop(); }

        void stop()
        {
            quit = true;
            if (thread.joinable())
                thread.join();
        }

        int saves() const noexcept { return count.load(); }

    private:
        void run()
        {
            while (! quit.load())
            {
                juce::XmlElement state ("STATE");
                manager.writeState (&state);
                if (state.getNumChildElements() > 0)
                    ++count;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        }

        Manager& manager;
        std::atomic<bool> quit { false };
        std::atomic<int> count { 0 };
        std::thread thread;
    };

    bool waitForBlocks (const AudioThread& audio, uint64_t count)
    {
        const auto target = audio.blocks() + count;
        return pumpMessagesUntil ([&] { return audio.blocks() >= target; }, 60000);
    }

    std::vector<int> chainIds (const Manager& m)
    {
        std::vector<int> ids;
        for (int i = 0; i < m.getNumModules(); ++i)
            ids.push_back (m.getModuleEntryId (i));
        return ids;
    }

    std::vector<int> treeIds (const Manager& m)
    {
        std::vector<int> ids;
        for (const auto& child : m.getModulesTree())
            ids.push_back ((int) child[SequencerTreeIds::moduleId]);
        return ids;
    }
}

TEST (ManagerConcurrent, EditsUndoStateAndPresetLoadsWhileBlocksRun)
{
    ManagerHarness h;
    auto& m = h.manager;
    {
        const juce::ScopedLock sl (m.processingLock);
        m.context.blockSize = blockSize;
    }

    m.resetForMidiOutput();
    m.turnOnReset (1);
    m.addModule (Manager::Brownian, false);
    m.addModule (Manager::Rhythm, false);
    m.addModule (Manager::Timing, false);
    m.play (false);

    // A preset: a chain of every kind that can share one, saved from a
    // second manager.
    juce::XmlElement preset ("PRESET");
    {
        ManagerHarness other;
        other.manager.resetForMidiOutput();
        for (int kind = Manager::TuringMachine; kind <= Manager::Timing; ++kind)
            other.manager.addModule (kind, true);
        other.manager.writeState (&preset);
    }

    juce::XmlElement saved ("STATE");
    m.writeState (&saved);

    AudioThread audio (m);
    StateSaverThread saver (m);
    ASSERT_TRUE (waitForBlocks (audio, 4));

    juce::Random random (20240611);
    const auto start = std::chrono::steady_clock::now();
    int operations = 0;
    auto lastBlocks = audio.blocks();

    auto anyKind = [&] { return Manager::StepSequencer + random.nextInt (Manager::Timing - Manager::StepSequencer + 1); };
    auto anyIndex = [&] { return random.nextInt (juce::jmax (1, m.getNumModules())); };

    // A few seconds, and enough operations to matter however slow the build.
    while (operations < 400 || std::chrono::steady_clock::now() - start < std::chrono::seconds (3))
    {
        switch (random.nextInt (15))
        {
            case 0:
                if (m.getNumModules() < 8)
                    m.addModule (anyKind(), false);
                break;
            case 1:
                if (m.getNumModules() > 1)
                    m.deleteModule (anyIndex(), false);
                break;
            case 2:  m.requestModuleTypeChange (anyIndex(), anyKind(), false); break;
            case 3:  m.requestInsertModule (anyIndex(), anyKind(), std::nullopt, std::nullopt, false); break;
            case 4:  m.requestMoveModule (anyIndex(), anyIndex(), false); break;
            case 5:  h.undo(); break;
            case 6:  h.redo(); break;
            case 7:
                saved.deleteAllChildElements();
                m.writeState (&saved);
                break;
            case 8:
            {
                // A host restoring its saved state: not an undo step.
                m.readState (&saved, false);
                const juce::ScopedLock ml (h.mainLock);
                h.undoManager.clearUndoHistory();
                break;
            }
            case 9:
            {
                // A preset load, the way the processor makes it one step.
                const juce::ScopedLock ml (h.mainLock);
                h.undoManager.beginNewTransaction ("preset load");
                m.stopAndReset (false);
                m.readState (&preset, true);
                m.play (false);
                break;
            }
            case 10:
            {
                // A host parameter on one module, routed as the processor
                // does it: a kind may report at once, which records a step.
                const juce::ScopedLock ml (h.mainLock);
                const juce::ScopedLock cl (m.chainLock);
                if (auto* module = m.getModule (anyIndex()))
                {
                    const auto names = module->getParameterNames (true);
                    if (! names.isEmpty())
                        module->setParameter (random.nextInt (names.size()), random.nextFloat(), 0);
                    module->commitChangeDeferred ("parameter");
                }
                break;
            }
            case 11:
                m.setScale ({ 0, 2, 4, 7, 9 }, random.nextBool() ? 6 : 8);
                m.setRootNote (random.nextInt (12));
                break;
            case 12:
                m.setOctaveDeferred (random.nextInt (Manager::maxOctave + 1));
                m.setSlideTimeDeferred (random.nextDouble());
                break;
            case 13:
                if (random.nextBool())
                    m.turnOnReset (1 + random.nextInt (4));
                else
                    m.turnOffReset();
                break;
            default:
                switch (random.nextInt (3))
                {
                    case 0:  m.play (false); break;
                    case 1:  m.pause (false); break;
                    default: m.stopAndReset (false); break;
                }
                break;
        }

        ++operations;

        // Deferred steps, module reports and deletions run on this thread.
        juce::dispatchNextMessageOnSystemQueue (true);

        // Keep edits and blocks interleaved in slow builds too.
        if (operations % 8 == 0)
        {
            if (audio.blocks() == lastBlocks)
            {
                ASSERT_TRUE (waitForBlocks (audio, 1));
            }
            lastBlocks = audio.blocks();
        }
    }

    saver.stop();
    EXPECT_GT (saver.saves(), 0);
    EXPECT_GT (audio.noteOnsSeen(), 0);

    // Let the input notes end and every queued edit land, then stop and let
    // the modules end their notes.
    audio.inputQuiet = true;
    for (int round = 0; round < 100 && (m.hasQueuedEdits() || m.isPlaying()); ++round)
    {
        m.stopAndReset (false);
        ASSERT_TRUE (waitForBlocks (audio, 2));
    }
    ASSERT_FALSE (m.hasQueuedEdits());
    ASSERT_FALSE (m.isPlaying());
    ASSERT_TRUE (waitForBlocks (audio, 200));
    audio.stop();

    // Deferred steps and deletions still waiting.
    pumpMessagesUntil ([] { return false; }, 400);

    EXPECT_EQ (chainIds (m), treeIds (m));
    EXPECT_TRUE (audio.openNotes().empty()) << ::testing::PrintToString (audio.openNotes());
}
