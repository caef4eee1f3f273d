// Cost of the one block that applies a chain edit queued on the message
// thread: an insertion, a change of kind, and a 13-stage preset load. Only
// that block is timed; queueing the edit (and, for the preset, parsing it
// and building its modules) happens off the clock, as it does on the
// message thread. 512-sample blocks at 48 kHz on an 8-stage chain.

#include "BenchInput.h"
#include "LumivaneAudioProcessor.h"
#include "MessagePump.h"
#include "SteadyPlayHead.h"
#include "TempFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    using Manager = PitchSequencerManager;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    enum class Edit { insert, retype, preset };

    // A preset of 13 stages: a Step stage, every kind that may share a
    // chain, and a second Step and Morph stage.
    juce::String thirteenStagePreset()
    {
        juce::CriticalSection lock;
        Manager other (lock);
        other.resetForMidiOutput();
        for (int kind = Manager::TuringMachine; kind <= Manager::Timing; ++kind)
            other.addModule (kind, true);
        other.addModule (Manager::StepSequencer, true);
        other.addModule (Manager::TuringMachine, true);

        juce::XmlElement root ("Data");
        other.writeState (&root);
        return root.toString();
    }

    void editBlockBench (benchmark::State& state, Edit edit)
    {
        TempFolder scratch;
        const auto environment = scratchEnvironment (scratch);

        const auto preset = thirteenStagePreset();

        SteadyPlayHead playHead (sampleRate);
        LumivaneAudioProcessor processor (environment);
        auto& m = processor.manager;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.selectMidiOutput (false);

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);

        auto runBlock = [&]
        {
            midi.clear();
            processor.processBlock (audio, midi);
            playHead.samples += blockSize;
        };

        auto eightStages = [&]
        {
            while (m.getNumModules() > 1)
                m.deleteModule (m.getNumModules() - 1, false);
            for (int kind = Manager::TuringMachine; kind <= Manager::Chord + 1; ++kind)
                m.addModule (kind, true);
        };

        eightStages();
        for (int b = 0; b < 50; ++b)
            runBlock();

        int round = 0;
        for (auto _ : state)
        {
            // Off the clock: what the message thread does.
            switch (edit)
            {
                case Edit::insert:
                    m.requestInsertModule (1, Manager::Chord);
                    break;
                case Edit::retype:
                    m.requestModuleTypeChange (2, round % 2 == 0 ? Manager::Limiter : Manager::Chord, false);
                    break;
                case Edit::preset:
                    processor.queuePresetLoad ("thirteen", preset, std::nullopt);
                    break;
            }

            const auto start = std::chrono::steady_clock::now();
            runBlock();
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            state.SetIterationTime (elapsed.count());

            // Back to the same chain, and an undo history that does not grow.
            if (edit == Edit::insert)
                m.deleteModule (1, false);
            else if (edit == Edit::preset)
                eightStages();

            {
                const juce::ScopedLock ml (processor.mainLock);
                processor.undoManager.clearUndoHistory();
            }

            // Modules replaced by an edit go on the message thread.
            if (++round % 64 == 0)
                while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        }

        processor.setPlayHead (nullptr);
    }
}

BENCHMARK_CAPTURE (editBlockBench, insert, Edit::insert)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (editBlockBench, retype, Edit::retype)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (editBlockBench, preset13, Edit::preset)->UseManualTime()->Unit (benchmark::kMicrosecond);
