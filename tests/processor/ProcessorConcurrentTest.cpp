// The processor under load from several threads at once, as a host and the
// editor use it: an audio thread processing blocks (with automation of an
// assigned parameter), the message thread editing the chain, undoing and
// redoing, assigning parameters, loading saved states and queueing presets,
// and a host thread saving state. Meant for the sanitizer builds; in every
// build it must end without a crash, with the undo trees matching the chain
// and with no note left hanging.

#include "ProcessorFixture.h"

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    using Manager = PitchSequencerManager;

    constexpr int blockSize = 512;

    class HostAudioThread
    {
    public:
        explicit HostAudioThread (LumivaneAudioProcessor& p) : processor (p), thread ([this] { run(); }) {}
        ~HostAudioThread() { stop(); }

        void stop()
        {
            quit = true;
            if (thread.joinable())
                thread.join();
        }

        uint64_t blocks() const noexcept { return blockCount.load(); }

        std::atomic<bool> inputQuiet { false };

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
            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (11);
            int heldInput = -1;

            while (! quit.load())
            {
                // Host automation arrives before the block.
                if (random.nextInt (16) == 0)
                    if (auto* parameter = processor.getAssignableParameter (0))
                        parameter->setValueNotifyingHost (random.nextFloat());

                audio.clear();
                midi.clear();

                if (heldInput >= 0 && (inputQuiet.load() || random.nextInt (6) == 0))
                {
                    midi.addEvent (juce::MidiMessage::noteOff (1, heldInput, (juce::uint8) 0), random.nextInt (blockSize));
                    heldInput = -1;
                }
                else if (heldInput < 0 && ! inputQuiet.load() && random.nextInt (4) == 0)
                {
                    heldInput = 48 + random.nextInt (24);
                    midi.addEvent (juce::MidiMessage::noteOn (1, heldInput, (juce::uint8) 100), random.nextInt (blockSize));
                }

                processor.processBlock (audio, midi);

                for (const auto m : midi)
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
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        }

        LumivaneAudioProcessor& processor;
        std::atomic<bool> quit { false };
        std::atomic<uint64_t> blockCount { 0 };
        std::array<std::array<int, 128>, 16> open {};
        std::atomic<int64_t> noteOns { 0 };
        std::thread thread;
    };

    class HostStateThread
    {
    public:
        explicit HostStateThread (LumivaneAudioProcessor& p) : processor (p), thread ([this] { run(); }) {}
        ~HostStateThread() { stop(); }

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
                juce::MemoryBlock block;
                processor.getStateInformation (block);
                if (block.getSize() > 0)
                    ++count;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        }

        LumivaneAudioProcessor& processor;
        std::atomic<bool> quit { false };
        std::atomic<int> count { 0 };
        std::thread thread;
    };

    bool waitForBlocks (const HostAudioThread& audio, uint64_t count)
    {
        const auto target = audio.blocks() + count;
        return pumpMessagesUntil ([&] { return audio.blocks() >= target; }, 60000);
    }

    // A preset's state text: a chain of every kind that can share one.
    juce::String presetText()
    {
        juce::CriticalSection lock;
        Manager other (lock);
        other.resetForMidiOutput();
        for (int kind = Manager::TuringMachine; kind <= Manager::Timing; ++kind)
            other.addModule (kind, true);

        juce::XmlElement root ("Data");
        other.writeState (&root);
        return root.toString();
    }
}

class ProcessorConcurrent : public ProcessorTest {};

TEST_F (ProcessorConcurrent, EditsStatePresetsAndAutomationWhileBlocksRun)
{
    auto& p = *processor;
    auto& m = p.manager;

    p.prepareToPlay (48000.0, blockSize);
    p.selectMidiOutput (false);
    m.turnOnReset (1);
    m.addModule (Manager::Brownian, false);
    m.addModule (Manager::Rhythm, false);
    m.addModule (Manager::Timing, false);
    p.play();

    const auto preset = presetText();
    auto saved = saveState();

    HostAudioThread audio (p);
    HostStateThread saver (p);
    ASSERT_TRUE (waitForBlocks (audio, 4));

    juce::Random random (20240612);
    const auto start = std::chrono::steady_clock::now();
    int operations = 0;
    auto lastBlocks = audio.blocks();

    auto anyKind = [&] { return Manager::StepSequencer + random.nextInt (Manager::Timing - Manager::StepSequencer + 1); };
    auto anyIndex = [&] { return random.nextInt (juce::jmax (1, m.getNumModules())); };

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
            case 11:
                m.setScale ({ 0, 2, 4, 7, 9 }, random.nextBool() ? 6 : 8);
                m.setRootNote (random.nextInt (12));
                break;
            case 12:
                m.setOctaveDeferred (random.nextInt (Manager::maxOctave + 1));
                m.setSlideTimeDeferred (random.nextDouble());
                break;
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

        ++operations;
        juce::dispatchNextMessageOnSystemQueue (true);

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

    // Input notes end, queued edits and presets land, playback stops, and the
    // modules end their notes.
    audio.inputQuiet = true;
    for (int round = 0; round < 100 && (m.hasQueuedEdits() || m.isPlaying() || round < 2); ++round)
    {
        p.stopAndReset();
        ASSERT_TRUE (waitForBlocks (audio, 2));
    }
    ASSERT_FALSE (m.hasQueuedEdits());
    ASSERT_FALSE (m.isPlaying());
    ASSERT_TRUE (waitForBlocks (audio, 200));
    audio.stop();

    pumpMessagesUntil ([] { return false; }, 400);

    std::vector<int> chainIds, treeIds;
    for (int i = 0; i < m.getNumModules(); ++i)
        chainIds.push_back (m.getModuleEntryId (i));
    for (const auto& child : m.getModulesTree())
        treeIds.push_back ((int) child[SequencerTreeIds::moduleId]);

    EXPECT_EQ (chainIds, treeIds);
    EXPECT_TRUE (audio.openNotes().empty()) << ::testing::PrintToString (audio.openNotes());
}
