// Cost of the processor's per-block routine: chains of 1 and 8 Step modules
// on the plug-in's own MIDI output, 512-sample blocks at 48 kHz, with 0, 16
// and 128 incoming events per block. "budget" is the fraction of a block's
// real-time duration that processing it takes.

#include "BenchInput.h"
#include "LumivaneAudioProcessor.h"
#include "SteadyPlayHead.h"
#include "TempFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    void processBlockBench (benchmark::State& state)
    {
        const auto numModules = (int) state.range (0);
        const auto numEvents = (int) state.range (1);

        // The instance's files live in a folder of its own, removed afterwards.
        TempFolder scratch;
        const auto environment = scratchEnvironment (scratch);

        SteadyPlayHead playHead (sampleRate);
        {
            LumivaneAudioProcessor processor (environment);
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (sampleRate, blockSize);
            processor.selectMidiOutput (false);
            for (int i = 1; i < numModules; ++i)
                processor.manager.addModule (PitchSequencerManager::StepSequencer, true);

            juce::AudioBuffer<float> audio (2, blockSize);
            const auto input = makeAlternatingNotes (numEvents, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize ((size_t) input.data.size() + 8192);

            auto runBlock = [&]
            {
                midi.clear();
                midi.addEvents (input, 0, blockSize, 0);
                processor.processBlock (audio, midi);
                playHead.samples += blockSize;
            };

            // Past the first steps and every buffer's growth.
            for (int b = 0; b < 200; ++b)
                runBlock();

            const auto start = std::chrono::steady_clock::now();
            for (auto _ : state)
            {
                runBlock();
                benchmark::DoNotOptimize (midi.data.data());
            }
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

            // Time per block over the block's own duration.
            const auto blockSeconds = blockSize / sampleRate;
            state.counters["budget"] = elapsed.count() / ((double) juce::jmax<benchmark::IterationCount> (1, state.iterations())
                                                          * blockSeconds);
            processor.setPlayHead (nullptr);
        }
    }
}

BENCHMARK (processBlockBench)
    ->ArgNames ({ "modules", "events" })
    ->ArgsProduct ({ { 1, 8 }, { 0, 16, 128 } })
    ->Unit (benchmark::kMicrosecond);
