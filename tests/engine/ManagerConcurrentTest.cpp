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

    // The manager plays `kinds` in blocks of `blockSize`, restarting each loop.
    void playChain (ManagerHarness& h, std::initializer_list<int> kinds)
    {
        auto& m = h.manager;
        {
            const juce::ScopedLock sl (m.processingLock);
            m.context.blockSize = blockSize;
        }

        m.resetForMidiOutput();
        m.turnOnReset (1);
        for (int kind : kinds)
            m.addModule (kind, false);
        m.play (false);
    }

    // A preset: a chain of every kind that can share one, saved from a
    // second manager.
    juce::XmlElement everyKindPreset()
    {
        juce::XmlElement preset ("PRESET");
        ManagerHarness other;
        other.manager.resetForMidiOutput();
        for (int kind = Manager::TuringMachine; kind <= Manager::Timing; ++kind)
            other.manager.addModule (kind, true);
        other.manager.writeState (&preset);
        return preset;
    }

    // A preset load, the way the processor makes it one undo step.
    void loadPreset (ManagerHarness& h, const juce::XmlElement& preset)
    {
        const juce::ScopedLock ml (h.mainLock);
        h.undoManager.beginNewTransaction ("preset load");
        h.manager.stopAndReset (false);
        h.manager.readState (&preset, true);
        h.manager.play (false);
    }
}

TEST (ManagerConcurrent, EditsUndoStateAndPresetLoadsWhileBlocksRun)
{
    ManagerHarness h;
    auto& m = h.manager;
    playChain (h, { Manager::Brownian, Manager::Rhythm, Manager::Timing });
    const auto preset = everyKindPreset();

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

    auto anyIndex = [&] { return random.nextInt (juce::jmax (1, m.getNumModules())); };

    // A few seconds, and enough operations to matter however slow the build.
    ASSERT_TRUE (repeatWhileBlocksRun (audio, 400, [&]
    {
        const auto choice = random.nextInt (15);
        if (! sharedStressEdit (m, random, choice))
        {
            switch (choice)
            {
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
                case 9:  loadPreset (h, preset); break;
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
        }

        // Deferred steps, module reports and deletions run on this thread.
        juce::dispatchNextMessageOnSystemQueue (true);
    }));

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
    playChain (h, { Manager::Brownian, Manager::Limiter, Manager::Channels });
    const auto preset = everyKindPreset();

    juce::XmlElement saved ("STATE");
    m.writeState (&saved);

    const Manager::ScopedEditorAttachment attachment (m);
    PanelSide editor (m);
    AudioSide audioSide (m);

    // The host's audio thread runs blocks, which apply the editor's kind
    // changes and queued presets; now and then the host restores a state.
    // While the test settles, only blocks run: a preset load plays again,
    // and could do so between the settled checks.
    juce::Random loaderRandom (20250107);
    std::atomic<bool> settling { false };
    LoopThread audio ([&]
    {
        switch (settling.load() ? -1 : loaderRandom.nextInt (8))
        {
            case 0:
                loadPreset (h, preset);
                break;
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

    ASSERT_TRUE (repeatWhileBlocksRun (audio, 400, [&]
    {
        const auto n = juce::jmax (1, m.getNumModules());
        if (random.nextInt (3) == 0)
            m.requestModuleTypeChange (random.nextInt (n),
                                       Manager::StepSequencer + random.nextInt (Manager::Timing - Manager::StepSequencer + 1),
                                       false);
        else if (random.nextInt (50) == 0)
            m.resetForMidiOutput();

        editor.turn (random);
    }));

    settling = true;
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
