// Long jobs off the audio thread (MIDI export, state save, preset parse)
// never make a block wait: each is paused half-way by its test seam while a
// block runs on another thread, and that block must finish before the job
// goes on. The wait is bounded only so that a block stuck behind the job
// fails the test instead of hanging it.

#include "ProcessorFixture.h"

#include <atomic>
#include <thread>

namespace
{
    using Manager = PitchSequencerManager;

    constexpr int blockSize = 512;
    constexpr int boundMs = 20000;

    // One host block, started on a thread of its own and waited for.
    class BlockOnAnotherThread
    {
    public:
        explicit BlockOnAnotherThread (LumivaneAudioProcessor& p) : processor (p) {}
        ~BlockOnAnotherThread() { join(); }

        // Runs one block and answers whether it finished while the caller
        // (paused in the middle of its job) waited.
        bool runWhilePaused()
        {
            if (thread.joinable())
                return false;

            thread = std::thread ([this]
            {
                juce::AudioBuffer<float> audio (2, blockSize);
                audio.clear();
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                processor.processBlock (audio, midi);
                finished.signal();
            });

            return finished.wait (boundMs);
        }

        void join()
        {
            if (thread.joinable())
                thread.join();
        }

    private:
        LumivaneAudioProcessor& processor;
        juce::WaitableEvent finished;
        std::thread thread;
    };
}

class ProcessorLongJobs : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor->prepareToPlay (48000.0, blockSize);
        processor->selectMidiOutput (false);
        for (int kind : { Manager::TuringMachine, Manager::Randomizer, Manager::Brownian, Manager::Chord,
                          Manager::Rhythm, Manager::Timing })
            processor->manager.addModule (kind, true);
        runBlocks (2);
    }
};

TEST_F (ProcessorLongJobs, ABlockRunsWhileAnExportIsHalfWay)
{
    auto& m = processor->manager;
    BlockOnAnotherThread block (*processor);
    bool blockRan = false, paused = false;

    m.renderBlockDoneForTesting = [&] (int rendered, int total)
    {
        if (! paused && rendered >= total / 2)
        {
            paused = true;
            blockRan = block.runWhilePaused();
        }
    };

    const auto path = m.renderMidiFile (32, folder.get());
    m.renderBlockDoneForTesting = nullptr;
    block.join();

    EXPECT_TRUE (paused);
    EXPECT_TRUE (blockRan);
    EXPECT_TRUE (juce::File (path).existsAsFile());
}

TEST_F (ProcessorLongJobs, ABlockRunsWhileAStateSaveIsHalfWay)
{
    auto& m = processor->manager;
    BlockOnAnotherThread block (*processor);
    bool blockRan = false;

    m.stateCopiedForTesting = [&] { blockRan = block.runWhilePaused(); };
    const auto saved = saveState();
    m.stateCopiedForTesting = nullptr;
    block.join();

    EXPECT_TRUE (blockRan);

    // The document is whole: it names all seven stages.
    const auto document = documentOf (saved);
    ASSERT_NE (document, nullptr);
    int modules = 0;
    for (auto* e : document->getChildWithTagNameIterator ("MODULE"))
        modules += e->getStringAttribute ("id") == "saveStateModuleType" ? 1 : 0;
    EXPECT_EQ (modules, 7);
}

TEST_F (ProcessorLongJobs, ABlockRunsWhileAPresetIsParsed)
{
    auto& m = processor->manager;

    // A preset of three stages, from another instance.
    juce::String presetText;
    {
        juce::CriticalSection lock;
        Manager other (lock);
        other.resetForMidiOutput();
        other.addModule (Manager::Chord, true);
        other.addModule (Manager::Limiter, true);
        juce::XmlElement root ("Data");
        other.writeState (&root);
        presetText = root.toString();
    }

    BlockOnAnotherThread block (*processor);
    bool blockRan = false;
    processor->presetParsedForTesting = [&] { blockRan = block.runWhilePaused(); };
    processor->queuePresetLoad ("three", presetText, std::nullopt);
    processor->presetParsedForTesting = nullptr;
    block.join();
    EXPECT_TRUE (blockRan);

    // The next block applies it as one step.
    runBlocks (1);
    ASSERT_EQ (m.getNumModules(), 3);
    EXPECT_EQ (m.getModuleKind (1), Manager::Chord);
    EXPECT_EQ (m.getModuleKind (2), Manager::Limiter);
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "preset load");
}
