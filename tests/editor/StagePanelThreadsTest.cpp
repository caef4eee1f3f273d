// The home page and its selected panel while other threads replace the
// chain under them: an audio thread processing blocks (which applies queued
// kind changes and presets) and a host thread loading saved states, while
// the message thread refreshes the page, polls, edits and paints the
// selected panel. Meant for the sanitizer builds: no panel may read or write
// a freed module, and the page ends in step with the chain.

#include "EditorFixture.h"

#include "tests/processor/ProcessorFixture.h"

#include "editor/home/HomePage.h"
#include "editor/modules/PitchStepSequencerComponent.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    using Kind = PitchSequencerManager::SequencerType;
    // One block size serves both prepareToPlay and the audio buffer, so every processed block has
    // the size the processor was prepared for.
    constexpr int blockSize = 256;

    // Repeats a step on its own thread until destroyed.
    struct Repeater
    {
        // The thread starts in the initializer list. It is declared last so that step, pause, quit
        // and runs exist before its lambda first runs.
        Repeater (std::function<void()> stepToRun, std::chrono::microseconds pauseBetween)
            : step (std::move (stepToRun)), pause (pauseBetween), thread ([this]
              {
                  // quit is checked before each step, so stopping waits for at most one step and
                  // one pause.
                  while (! quit.load())
                  {
                      step();
                      ++runs;
                      std::this_thread::sleep_for (pause);
                  }
              })
        {
        }

        // Setting quit and joining means no step runs after destruction. Locals declared later in
        // a test are destroyed first, so these threads stop before the test's page and processor
        // go.
        ~Repeater()
        {
            quit = true;
            thread.join();
        }

        std::function<void()> step;
        std::chrono::microseconds pause;
        std::atomic<bool> quit { false };
        // Counts completed steps, so a test can check that the thread really ran.
        std::atomic<int> runs { 0 };
        std::thread thread;
    };

    // Resets the chain to the MIDI-output start, appends each kind, and serialises the result. The
    // processor is left holding that chain, so each call replaces what the previous one built.
    juce::MemoryBlock stateOf (LumivaneAudioProcessor& processor, std::initializer_list<int> kinds)
    {
        processor.manager.resetForMidiOutput();
        for (auto kind : kinds)
            processor.manager.addModule (kind, true);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }
}

class HomePageThreads : public EditorTest
{
protected:
    // The page holds references into the processor, so it is destroyed first. The never-true
    // condition makes the pump run for its whole limit, letting deferred messages run before the
    // base teardown.
    void TearDown() override
    {
        page.reset();
        processor.reset();
        pumpMessagesUntil ([] { return false; }, 20);
        EditorTest::TearDown();
    }

    TempFolder folder;
    std::unique_ptr<LumivaneAudioProcessor> processor;
    std::unique_ptr<HomePage> page;
};

TEST_F (HomePageThreads, PanelsSurviveStateAndPresetLoadsWhileEditing)
{
    processor = std::make_unique<LumivaneAudioProcessor> (testEnvironment (folder));
    auto& p = *processor;
    p.prepareToPlay (48000.0, blockSize);
    p.selectMidiOutput (false);

    // After these three calls the processor holds the third state's chain.
    const juce::MemoryBlock states[] = {
        stateOf (p, { Kind::Randomizer, Kind::Squares }),
        stateOf (p, {}),
        stateOf (p, { Kind::StepSequencer, Kind::Brownian, Kind::Chord, Kind::StepSequencer }),
    };
    const juce::String presets[] = { chainPresetText ({ Kind::StepSequencer, Kind::StepSequencer }),
                                     chainPresetText ({ Kind::Squares, Kind::Channels }) };
    // One more step module is added after the third state's chain, so the page starts with a step
    // panel that can be selected.
    p.manager.addModule (Kind::StepSequencer, true);
    p.play();

    page = std::make_unique<HomePage> (p, p.parameterState, p.undoManager, p.clientLink, p.manager);
    page->setBounds (0, 0, 784, 508);
    page->showMidiChain();
    page->rebuildAllStages();
    page->setVisible (true);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    Repeater audioThread ([&]
    {
        audio.clear();
        midi.clear();
        p.processBlock (audio, midi);
    }, std::chrono::microseconds (300));

    std::atomic<int> stateIndex { 0 };
    // Each run takes the next state, using stateIndex++ % 3 to cycle through 0, 1, 2, 0 and so on,
    // and loads it every 7 ms.
    Repeater hostThread ([&]
    {
        const auto& state = states[(size_t) (stateIndex++ % 3)];
        p.setStateInformation (state.getData(), (int) state.getSize());
    }, std::chrono::milliseconds (7));

    juce::Random random (4811);
    int stepEdits = 0;
    const auto start = std::chrono::steady_clock::now();
    // The loop runs for at least 300 ticks and at least two seconds, whichever ends later.
    for (int tick = 0; tick < 300 || std::chrono::steady_clock::now() - start < std::chrono::seconds (2); ++tick)
    {
        page->refresh();

        const int count = page->getNumStagePanels();
        if (count > 0)
        {
            // Cases 0 to 4 act and 5 to 7 fall through to default, so about three ticks in eight
            // only refresh, edit and pump.
            switch (random.nextInt (8))
            {
                case 0: page->selectStage (random.nextInt (count)); break;
                case 1: page->openStage (page->getSelectedStage()); break;
                case 2: page->closeStage(); break;
                case 3: p.queuePresetLoad ("threads", presets[random.nextInt (2)], std::nullopt); break;
                case 4:
                    p.manager.requestModuleTypeChange (random.nextInt (count),
                                                       random.nextBool() ? Kind::StepSequencer : Kind::Randomizer,
                                                       false);
                    break;
                default: break;
            }
        }

        // The selected panel edits its module through its own controls.
        if (auto* step = dynamic_cast<PitchStepSequencerComponent*> (page->getSelectedPanel()))
        {
            // Each edit uses a stage from 0 to 3, a pitch from -12 to 12 and a note length from
            // 0.5 to 1.5.
            const auto stage = random.nextInt (4);
            step->pitchSliders[(size_t) stage].setValue (random.nextInt (25) - 12, juce::sendNotificationSync);
            step->noteLengthKnobs[(size_t) stage].setValue (0.5 + random.nextDouble(), juce::sendNotificationSync);
            if (random.nextInt (4) == 0)
                step->stageButtonClicked (stage);
            if (random.nextInt (8) == 0)
                step->lengthRocker.plusButton.onClick();
            ++stepEdits;
        }

        if (tick % 16 == 0)
            render (*page);

        // Deferred reports and module timers run here.
        pumpMessagesUntil ([] { return false; }, 1);
    }

    // Both threads are asked to stop now; they are joined when the Repeaters go out of scope at
    // the end of the test.
    hostThread.quit = true;
    audioThread.quit = true;
    // More than ten runs on each side shows the threads really overlapped with the editing loop.
    EXPECT_GT (hostThread.runs.load(), 10);
    EXPECT_GT (audioThread.runs.load(), 10);
    EXPECT_GT (stepEdits, 10);
}

TEST_F (HomePageThreads, PageEndsInStepWithTheChain)
{
    processor = std::make_unique<LumivaneAudioProcessor> (testEnvironment (folder));
    auto& p = *processor;
    p.prepareToPlay (48000.0, blockSize);
    p.selectMidiOutput (false);
    // The chain is reset after the state is taken, so each load really changes it.
    const auto state = stateOf (p, { Kind::Randomizer, Kind::Chord });
    p.manager.resetForMidiOutput();

    page = std::make_unique<HomePage> (p, p.parameterState, p.undoManager, p.clientLink, p.manager);
    page->setBounds (0, 0, 784, 508);
    page->showMidiChain();
    page->rebuildAllStages();
    page->setVisible (true);

    {
        Repeater hostThread ([&] { p.setStateInformation (state.getData(), (int) state.getSize()); },
                             std::chrono::milliseconds (2));
        for (int tick = 0; tick < 100; ++tick)
            page->refresh();
    }
    page->refresh();

    // The chain lock is held while the page and the chain are compared, so the chain cannot move
    // during the check.
    const juce::ScopedLock cl (p.manager.chainLock);
    ASSERT_EQ (page->getNumStagePanels(), p.manager.getNumModules());
    for (int i = 0; i < page->getNumStagePanels(); ++i)
        EXPECT_EQ (page->getStagePanel (i)->getModule(), p.manager.getModule (i)) << i;
    EXPECT_EQ (p.manager.getNumRetiredModules(), 0);
}
