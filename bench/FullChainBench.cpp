// Cost of a block through the longest chain the engine holds: one of Chord
// modules with all five harmonies on (each note-on becomes six, the
// costliest kind to follow itself), and one of every kind that can share a
// chain, in turn, until the chain is full. The host plays at 120 BPM;
// 512-sample blocks at 48 kHz carry note-ons and note-offs in turn, spread
// over the block. Each block is timed on its own; the report gives the
// median, the 99th percentile and the slowest block ("Time" is the mean),
// and how many events the last block handed back to the host.

#include "BenchInput.h"
#include "LumivaneAudioProcessor.h"
#include "SteadyPlayHead.h"
#include "TempFolder.h"

#include "engine/kinds/ChordMidiModule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
    using Manager = PitchSequencerManager;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    enum class ChainKind { chords, everyKind };

    void fillChain (Manager& manager, ChainKind what)
    {
        if (what == ChainKind::chords)
        {
            // The fresh chain's Step goes once the Chords stand behind it.
            while (manager.addModule (Manager::Chord, true)) {}
            manager.deleteModule (0, false);
            manager.addModule (Manager::Chord, true);

            const juce::ScopedLock cl (manager.chainLock);
            for (int i = 0; i < manager.getNumModules(); ++i)
                if (auto* chord = dynamic_cast<ChordMidiModule*> (manager.getModule (i)))
                    for (int h = 0; h < ChordMidiModule::numHarmonies; ++h)
                        chord->setHarmony (h, (h + 1) * 2 * (h % 2 == 0 ? 1 : -1), true);
            return;
        }

        // After the fresh Step: Morph to Timing, Step to Timing, ... until full.
        for (int kind = Manager::TuringMachine; manager.addModule (kind, true);)
            kind = kind == Manager::Timing ? Manager::StepSequencer : kind + 1;
    }

    void fullChainBench (benchmark::State& state, ChainKind what)
    {
        TempFolder scratch;
        LumivaneAudioProcessor processor (scratchEnvironment (scratch));
        SteadyPlayHead playHead { sampleRate };
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.selectMidiOutput (false);
        fillChain (processor.manager, what);

        if (processor.manager.getNumModules() != Manager::maxChainLength)
        {
            state.SkipWithError ("the chain is not full");
            processor.setPlayHead (nullptr);
            return;
        }

        const auto input = makeAlternatingNotes ((int) state.range (0), blockSize);
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1 << 16);

        auto playBlock = [&]
        {
            midi.data.clearQuick();
            midi.data.addArray (input.data.begin(), input.data.size());
            processor.processBlock (audio, midi);
            playHead.samples += blockSize;
        };

        // Past the first steps and the first chords.
        for (int b = 0; b < 200; ++b)
            playBlock();

        std::vector<double> times;
        times.reserve (1 << 20);

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            playBlock();
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            state.SetIterationTime (elapsed.count());
            if (times.size() < times.capacity())
                times.push_back (elapsed.count() * 1.0e6);
        }

        processor.setPlayHead (nullptr);

        if (times.empty())
            return;

        std::sort (times.begin(), times.end());
        state.counters["median_us"] = times[times.size() / 2];
        state.counters["p99_us"] = times[(size_t) ((double) (times.size() - 1) * 0.99)];
        state.counters["slowest_us"] = times.back();
        state.counters["events_out"] = (double) midi.getNumEvents();
    }
}

BENCHMARK_CAPTURE (fullChainBench, chords32, ChainKind::chords)
    ->ArgName ("events")
    ->Arg (32)->Arg (64)->Arg (128)->Arg (256)->Arg (512)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_CAPTURE (fullChainBench, everyKind32, ChainKind::everyKind)
    ->ArgName ("events")
    ->Arg (32)->Arg (64)->Arg (128)->Arg (256)->Arg (512)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
