// The manager under load from several threads at once: an audio thread
// processing blocks, the message thread editing the chain, undoing and
// redoing, saving and loading state and loading presets, and a host thread
// saving state. Meant for the sanitizer builds, where a race or a stale
// pointer shows up as a report; in every build it must end without a crash,
// with the undo trees matching the chain and with no note left hanging.

#include "ManagerRunner.h"
#include "StressThreads.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    using Manager = PitchSequencerManager;

    constexpr int blockSize = 512;

    // Processes a block as an audio thread does, with held input notes,
    // counting what the output leaves open.
    struct AudioSide
    {
        explicit AudioSide (Manager& m) : manager (m) { buffer.ensureSize (1 << 14); }

        void block()
        {
            buffer.clear();
            input.addTo (buffer, blockSize);
            manager.processBlock (buffer, blockSize, true);
            output.add (buffer);
        }

        Manager& manager;
        juce::MidiBuffer buffer;
        HeldInputNote input { 7 };
        OpenNoteCounter output;
    };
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

    AudioSide audioSide (m);
    std::atomic<int> saves { 0 };

    // A host calls far less often than this; the pauses leave the other
    // threads room. The saver saves as a host may from a thread of its own.
    LoopThread audio ([&] { audioSide.block(); }, std::chrono::microseconds (200));
    LoopThread saver ([&]
    {
        juce::XmlElement state ("STATE");
        m.writeState (&state);
        if (state.getNumChildElements() > 0)
            ++saves;
    }, std::chrono::milliseconds (2));
    ASSERT_TRUE (audio.waitFor (4));

    juce::Random random (20240611);
    const auto start = std::chrono::steady_clock::now();
    int operations = 0;

    auto anyIndex = [&] { return random.nextInt (juce::jmax (1, m.getNumModules())); };

    // A few seconds, and enough operations to matter however slow the build.
    while (operations < 400 || std::chrono::steady_clock::now() - start < std::chrono::seconds (3))
    {
        const auto choice = random.nextInt (15);
        switch (choice)
        {
            case 0: case 1: case 2: case 3: case 4:
                randomChainEdit (m, random, choice);
                break;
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

        ASSERT_TRUE (audio.keepPace());
    }

    saver.stop();
    EXPECT_GT (saves.load(), 0);
    EXPECT_GT (audioSide.output.noteOnsSeen(), 0);

    // Let the input notes end and every queued edit land, then stop and let
    // the modules end their notes.
    ASSERT_TRUE (settleAfterStress (audio, audioSide.input, m, [&] { m.stopAndReset (false); }));

    EXPECT_EQ (chainEntryIds (m), treeEntryIds (m));
    EXPECT_TRUE (audioSide.output.openNotes().empty()) << ::testing::PrintToString (audioSide.output.openNotes());
}
