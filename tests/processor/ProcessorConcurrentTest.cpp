// The processor under load from several threads at once, as a host and the
// editor use it: an audio thread processing blocks (with automation of an
// assigned parameter), the message thread editing the chain, undoing and
// redoing, assigning parameters, loading saved states and queueing presets,
// and a host thread saving state. Meant for the sanitizer builds; in every
// build it must end without a crash, with the undo trees matching the chain
// and with no note left hanging.

#include "ProcessorFixture.h"
#include "StressThreads.h"

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    using Manager = PitchSequencerManager;

    constexpr int blockSize = 512;

    // Processes a block as a host's audio thread does: automation of an
    // assigned parameter first, then held input notes; counts what the
    // output leaves open.
    struct HostAudioSide
    {
        explicit HostAudioSide (LumivaneAudioProcessor& p) : processor (p) { midi.ensureSize (1 << 14); }

        void block()
        {
            if (input.random.nextInt (16) == 0)
                if (auto* parameter = processor.getAssignableParameter (0))
                    parameter->setValueNotifyingHost (input.random.nextFloat());

            audio.clear();
            midi.clear();
            input.addTo (midi, blockSize);
            processor.processBlock (audio, midi);
            output.add (midi);
        }

        LumivaneAudioProcessor& processor;
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi;
        HeldInputNote input { 11 };
        OpenNoteCounter output;
    };

    // A preset's state text: a chain of every kind that can share one.
    juce::String presetText()
    {
        std::vector<int> kinds;
        for (int kind = Manager::TuringMachine; kind <= Manager::Timing; ++kind)
            kinds.push_back (kind);
        return chainPresetText (kinds);
    }
}

class ProcessorConcurrent : public ProcessorTest
{
protected:
    // The processor plays `kinds` into its MIDI output, restarting each loop.
    void playChain (std::initializer_list<int> kinds)
    {
        processor->prepareToPlay (48000.0, blockSize);
        processor->selectMidiOutput (false);
        processor->manager.turnOnReset (1);
        for (int kind : kinds)
            processor->manager.addModule (kind, false);
        processor->play();
    }
};

TEST_F (ProcessorConcurrent, EditsStatePresetsAndAutomationWhileBlocksRun)
{
    auto& p = *processor;
    auto& m = p.manager;

    playChain ({ Manager::Brownian, Manager::Rhythm, Manager::Timing });

    const auto preset = presetText();
    auto saved = saveState();

    HostAudioSide audioSide (p);
    std::atomic<int> saves { 0 };

    LoopThread audio ([&] { audioSide.block(); }, std::chrono::microseconds (200));
    LoopThread saver ([&]
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        if (block.getSize() > 0)
            ++saves;
    }, std::chrono::milliseconds (2));
    ASSERT_TRUE (audio.waitFor (4));

    juce::Random random (20240612);

    auto anyIndex = [&] { return random.nextInt (juce::jmax (1, m.getNumModules())); };

    ASSERT_TRUE (repeatWhileBlocksRun (audio, 400, [&]
    {
        const auto choice = random.nextInt (15);
        if (! sharedStressEdit (m, random, choice))
        {
            switch (choice)
            {
                case 5:  undo(); break;
                case 6:  redo(); break;
                case 7:  saved = saveState(); break;
                case 8:  loadState (saved); break;
                case 9:  p.queuePresetLoad ("stress", preset, std::nullopt); break;
                case 10:
                {
                    // Bind the automated slot to some parameter of some stage.
                    const auto index = anyIndex();
                    juce::Array<ModuleParameter> names;
                    {
                        const juce::ScopedLock cl (m.chainLock);
                        if (auto* module = m.getModule (index))
                            names = module->getParameterNames (true);
                    }
                    if (! names.isEmpty())
                    {
                        const auto& chosen = names.getReference (random.nextInt (names.size()));
                        p.assignParameter (0, index, chosen.index, chosen.name);
                    }
                    break;
                }
                case 13:
                    p.unassignParameter (0);
                    break;
                default:
                    switch (random.nextInt (3))
                    {
                        case 0:  p.play(); break;
                        case 1:  p.pause(); break;
                        default: p.stopAndReset(); break;
                    }
                    break;
            }
        }

        juce::dispatchNextMessageOnSystemQueue (true);
    }));

    saver.stop();
    EXPECT_GT (saves.load(), 0);
    EXPECT_GT (audioSide.output.noteOnsSeen(), 0);

    // Input notes end, queued edits and presets land, playback stops, and the
    // modules end their notes.
    ASSERT_TRUE (settleAfterStress (audio, audioSide.input, m, [&] { p.stopAndReset(); }));

    EXPECT_EQ (chainEntryIds (m), treeEntryIds (m));
    EXPECT_TRUE (audioSide.output.openNotes().empty()) << ::testing::PrintToString (audioSide.output.openNotes());
}

TEST_F (ProcessorConcurrent, AssignmentsStayOnTheirModulesWhileTwoThreadsEdit)
{
    auto& p = *processor;
    auto& m = p.manager;

    p.prepareToPlay (48000.0, blockSize);
    p.selectMidiOutput (false);
    for (int kind = Manager::TuringMachine; kind <= Manager::Rhythm; ++kind)
        m.addModule (kind, true);
    p.play();

    // Slot i on stage i; each slot must stay with that module (its id and
    // kind) or be unbound, whatever the edits do to the chain.
    struct Bound
    {
        int id, kind;
    };
    std::vector<Bound> bound;
    for (int i = 0; i < m.getNumModules(); ++i)
    {
        p.assignParameter (i, i, 0, "p");
        bound.push_back ({ m.getModuleEntryId (i), m.getModuleKind (i) });
    }

    // Under mainLock no edit lands, so slots and chain are seen together.
    // Unbound slots are bound again to some stage now and then.
    auto rebind = [&] (juce::Random& r)
    {
        const juce::ScopedLock ml (p.mainLock);
        for (size_t slot = 0; slot < bound.size(); ++slot)
        {
            if (p.getAssignment ((int) slot).active)
                continue;

            const auto index = r.nextInt (juce::jmax (1, m.getNumModules()));
            p.assignParameter ((int) slot, index, 0, "p");
            bound[slot] = { m.getModuleEntryId (index), m.getModuleKind (index) };
        }
    };

    int boundSeen = 0;
    auto checkSlots = [&]
    {
        const juce::ScopedLock ml (p.mainLock);
        for (size_t slot = 0; slot < bound.size(); ++slot)
        {
            const auto a = p.getAssignment ((int) slot);
            if (! a.active)
                continue;

            ASSERT_TRUE (a.sequencerIndex.has_value());
            const auto index = *a.sequencerIndex;
            ++boundSeen;
            EXPECT_EQ (m.getModuleEntryId (index), bound[slot].id) << "slot " << slot;
            EXPECT_EQ (m.getModuleKind (index), bound[slot].kind) << "slot " << slot;
        }
    };

    HostAudioSide audioSide (p);
    LoopThread audio ([&] { audioSide.block(); }, std::chrono::microseconds (200));

    juce::Random otherRandom (7);
    LoopThread otherEditor ([&]
    {
        // Deletions, kind changes, insertions and moves; no additions, so
        // that the chain shrinks slowly.
        randomChainEdit (m, otherRandom, 1 + otherRandom.nextInt (4));
    }, std::chrono::microseconds (700));
    ASSERT_TRUE (audio.waitFor (4));

    juce::Random random (99);
    for (int operation = 0; operation < 300; ++operation)
    {
        randomChainEdit (m, random, random.nextInt (5));
        if (operation % 10 == 0)
            checkSlots();
        if (operation % 20 == 0)
            rebind (random);

        juce::dispatchNextMessageOnSystemQueue (true);
        ASSERT_TRUE (audio.keepPace());
    }

    otherEditor.stop();
    EXPECT_GT (boundSeen, 20);
    ASSERT_TRUE (settleAfterStress (audio, audioSide.input, m, [&] { p.stopAndReset(); }));

    checkSlots();
    EXPECT_EQ (chainEntryIds (m), treeEntryIds (m));
    EXPECT_EQ (m.pendingChainEvents (Manager::Follower::processor), 0);
}

TEST_F (ProcessorConcurrent, PanelsNeverTouchAModuleThatPresetsStatesOrBlocksReplaced)
{
    auto& p = *processor;
    auto& m = p.manager;

    playChain ({ Manager::Brownian, Manager::Limiter, Manager::Channels });

    const auto preset = presetText();
    const auto saved = saveState();

    // The editor attaches before it builds its panels, as the main page does.
    const Manager::ScopedEditorAttachment attachment (m);
    PanelSide editor (m);
    HostAudioSide audioSide (p);

    // Blocks apply the queued presets and kind changes; the host restores a
    // state from a thread of its own now and then.
    LoopThread audio ([&] { audioSide.block(); }, std::chrono::microseconds (200));
    LoopThread host ([&] { loadState (saved); }, std::chrono::milliseconds (15));
    ASSERT_TRUE (audio.waitFor (4));

    juce::Random random (20250109);

    ASSERT_TRUE (repeatWhileBlocksRun (audio, 300, [&]
    {
        switch (random.nextInt (8))
        {
            case 0: p.queuePresetLoad ("stress", preset, std::nullopt); break;
            case 1: case 2:
                m.requestModuleTypeChange (random.nextInt (juce::jmax (1, m.getNumModules())),
                                           Manager::StepSequencer + random.nextInt (Manager::Timing - Manager::StepSequencer + 1),
                                           false);
                break;
            case 3: p.undo(); break;
            case 4: p.redo(); break;
            default: break;
        }

        editor.turn (random);
    }));

    host.stop();
    ASSERT_TRUE (settleAfterStress (audio, audioSide.input, m, [&] { p.stopAndReset(); }));
    editor.refresh();
    editor.touchPanels (random);

    EXPECT_GT (editor.retiredTouched, 0);
    EXPECT_EQ (m.getNumRetiredModules(), 0);
    EXPECT_EQ (chainEntryIds (m), treeEntryIds (m));
}

TEST_F (ProcessorConcurrent, AutomationDuringAStateLoadNeverReachesTheLoadedChain)
{
    auto& p = *processor;
    p.selectMidiOutput (false);

    // The first state binds slot 0 to the velocity; the second binds
    // nothing and holds a velocity no automation value reaches. The host
    // automates slot 0 all the while, as loads come in.
    p.assignParameter (0, 0, 1, "Velocity");
    const auto bound = saveState();
    p.unassignParameter (0);
    setFirstModuleVelocity (p, 0.8);
    const auto unbound = saveState();

    auto* parameter = p.getAssignableParameter (0);
    ASSERT_NE (parameter, nullptr);
    juce::Random random (5);
    LoopThread automation ([&] { parameter->setValueNotifyingHost (0.5f * random.nextFloat()); },
                           std::chrono::microseconds (0));
    ASSERT_TRUE (automation.waitFor (4));

    int changed = 0;
    for (int i = 0; i < 100; ++i)
    {
        loadState (bound);
        loadState (unbound);
        if (firstModuleVelocity (p) != 0.8)
            ++changed;
        juce::dispatchNextMessageOnSystemQueue (true);
    }
    automation.stop();

    EXPECT_EQ (changed, 0);
}
