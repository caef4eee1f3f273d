// The manager under load from several threads at once: an audio thread
// processing blocks, the message thread editing the chain, undoing and
// redoing, saving and loading state and loading presets, and a host thread
// saving state, and an editor whose panels hold modules that blocks and loads
// replace. Meant for the sanitizer builds, where a race or a stale pointer
// shows up as a report; in every build it must end without a crash, with the
// undo trees matching the chain and with no note left hanging.

#include "ManagerRunner.h"
#include "ModuleState.h"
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

//==============================================================================
namespace
{
    // The size of the data image in a module state text: each kind has its
    // own, so a report written for the wrong kind shows.
    size_t imageSizeIn (const juce::String& stateText)
    {
        if (auto xml = juce::parseXML (stateText))
            for (auto* child : xml->getChildIterator())
                if (child->getStringAttribute ("id") == ModuleStateKeys::moduleData)
                    return blockFromStateText (child->getStringAttribute ("value")).getSize();
        return 0;
    }
}

TEST (ManagerConcurrent, PanelsNeverTouchAModuleThatBlocksOrLoadsReplaced)
{
    ManagerHarness h;
    auto& m = h.manager;
    {
        const juce::ScopedLock sl (m.processingLock);
        m.context.blockSize = blockSize;
    }

    m.resetForMidiOutput();
    m.turnOnReset (1);
    for (int kind : { Manager::Brownian, Manager::Limiter, Manager::Channels })
        m.addModule (kind, false);
    m.play (false);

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

    const Manager::ScopedEditorAttachment attachment (m);
    PanelSide editor (m);
    AudioSide audioSide (m);

    // The host's audio thread runs blocks, which apply the editor's kind
    // changes and queued presets; now and then the host restores a state.
    juce::Random loaderRandom (20250107);
    LoopThread audio ([&]
    {
        switch (loaderRandom.nextInt (8))
        {
            case 0:
            {
                const juce::ScopedLock ml (h.mainLock);
                h.undoManager.beginNewTransaction ("preset load");
                m.stopAndReset (false);
                m.readState (&preset, true);
                m.play (false);
                break;
            }
            case 1:
                m.readState (&saved, false);
                break;
            default:
                audioSide.block();
                break;
        }
    }, std::chrono::microseconds (200));
    ASSERT_TRUE (audio.waitFor (4));

    juce::Random random (20250108);
    const auto start = std::chrono::steady_clock::now();
    int refreshes = 0;

    while (refreshes < 400 || std::chrono::steady_clock::now() - start < std::chrono::seconds (3))
    {
        const auto n = juce::jmax (1, m.getNumModules());
        if (random.nextInt (3) == 0)
            m.requestModuleTypeChange (random.nextInt (n),
                                       Manager::StepSequencer + random.nextInt (Manager::Timing - Manager::StepSequencer + 1),
                                       false);
        else if (random.nextInt (50) == 0)
            m.resetForMidiOutput();

        // Paints and clicks come between the page's refreshes; deferred
        // reports, the collector and late deletions run among them.
        editor.touchPanels (random);
        juce::dispatchNextMessageOnSystemQueue (true);
        editor.refresh();
        juce::dispatchNextMessageOnSystemQueue (true);
        ++refreshes;

        ASSERT_TRUE (audio.keepPace());
    }

    ASSERT_TRUE (settleAfterStress (audio, audioSide.input, m, [&] { m.stopAndReset (false); }));
    editor.refresh();
    editor.touchPanels (random);

    // The stale panels were used, and everything retired is gone with the
    // editor's last refresh.
    EXPECT_GT (editor.retiredTouched, 0);
    EXPECT_EQ (m.getNumRetiredModules(), 0);

    // No late report of a replaced module reached the tree in place of its
    // successor's state.
    EXPECT_EQ (chainEntryIds (m), treeEntryIds (m));
    for (int i = 0; i < m.getNumModules(); ++i)
    {
        const auto child = m.getModulesTree().getChild (i);
        const auto* data = child[SequencerTreeIds::moduleData].getArray();
        ASSERT_NE (data, nullptr);
        EXPECT_EQ ((int) (*data)[SequencerTreeIds::dataKind], m.getModuleKind (i));

        const juce::ScopedLock cl (m.chainLock);
        EXPECT_EQ (imageSizeIn ((*data)[SequencerTreeIds::dataStateText].toString()),
                   m.getModule (i)->getModuleData().getSize()) << "slot " << i << ", kind " << m.getModuleKind (i);
    }
}
