// Cost of a long chain per block, against a naive chain measured in the
// same run. The chain holds one module of each kind that can share a chain
// (kinds 3 to 13) plus a second Step and a second Morph, each as the chain
// makes it, on the plug-in's own MIDI output with the host playing at
// 120 BPM; 512-sample blocks at 48 kHz carry note-ons and note-offs in turn,
// spread over the block. The naive chain is 13 stages that each copy every
// event of the block into a fresh juce::MidiBuffer.
//
// The two run block by block in turn, each block timed on its own, so that
// both see the same machine load; the report gives the median block of each
// and their ratio ("Time" is the chain's mean block).
//
// "unreleased" adds a note-on without its note-off to every block, as a
// controller that drops note-offs would, after a minute of such playing;
// it reports its median block beside the median block of the same playing
// with that note released at the block's end, and the 99th percentile of
// each.

#include "BenchInput.h"
#include "ChainBench.h"

#include "LumivaneAudioProcessor.h"
#include "SteadyPlayHead.h"
#include "TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numStages = 13;
    constexpr int blocksPerMinute = (int) (60.0 * sampleRate / blockSize);

    using Clock = std::chrono::steady_clock;

    double microsecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
    }

    // The value below which `fraction` of the values lie.
    double percentile (std::vector<double> values, double fraction)
    {
        if (values.empty())
            return 0.0;
        const auto at = values.begin() + (std::ptrdiff_t) ((double) (values.size() - 1) * fraction);
        std::nth_element (values.begin(), at, values.end());
        return *at;
    }

    double median (const std::vector<double>& values) { return percentile (values, 0.5); }

    juce::MidiBuffer makeInput (int numEvents) { return makeAlternatingNotes (numEvents, blockSize); }

    // The processor with the 13-module chain, played block by block.
    struct ChainPlayer
    {
        explicit ChainPlayer (const juce::MidiBuffer& blockInput)
            : input (blockInput)
        {
            processor = std::make_unique<LumivaneAudioProcessor> (environment);
            processor->setPlayHead (&playHead);
            processor->prepareToPlay (sampleRate, blockSize);
            processor->selectMidiOutput (false);

            // The fresh chain is one Step module; kinds 4 to 13 follow, then
            // the second Step and Morph.
            for (int kind = PitchSequencerManager::TuringMachine; kind <= PitchSequencerManager::Timing; ++kind)
                processor->manager.addModule (kind, true);
            processor->manager.addModule (PitchSequencerManager::StepSequencer, true);
            processor->manager.addModule (PitchSequencerManager::TuringMachine, true);

            midi.ensureSize (1 << 16);
        }

        ~ChainPlayer() { processor->setPlayHead (nullptr); }

        bool isComplete() const { return processor->manager.getNumModules() == numStages; }

        // One block. With `extraNote`, a further note-on mid-block, on a key
        // that moves on with every block, which never gets its note-off when
        // `unreleased`, and otherwise gets it at the block's end.
        void playBlock (bool extraNote = false, bool unreleased = false)
        {
            // What the host hands over, copied whole as a host fills it.
            midi.data.clearQuick();
            midi.data.addArray (input.data.begin(), input.data.size());

            if (extraNote)
            {
                const auto note = 30 + (int) (blocks * 7 % 90);
                midi.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 80), blockSize / 2);
                if (! unreleased)
                    midi.addEvent (juce::MidiMessage::noteOff (2, note), blockSize - 1);
            }

            processor->processBlock (audio, midi);
            playHead.samples += blockSize;
            ++blocks;
        }

        TempFolder scratch;
        LumivaneAudioProcessor::Environment environment = scratchEnvironment (scratch);
        SteadyPlayHead playHead { sampleRate };
        std::unique_ptr<LumivaneAudioProcessor> processor;
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer input, midi;
        int64_t blocks = 0;
    };

    // 13 stages, each copying every event into a fresh buffer.
    void playNaiveBlock (const juce::MidiBuffer& input)
    {
        juce::MidiBuffer current;
        current.data.addArray (input.data.begin(), input.data.size());

        for (int stage = 0; stage < numStages; ++stage)
        {
            juce::MidiBuffer next;
            for (const auto m : current)
                next.addEvent (m.data, m.numBytes, m.samplePosition);
            current.swapWith (next);
        }

        benchmark::DoNotOptimize (current.data.data());
    }

    void chainAgainstNaive (benchmark::State& state)
    {
        const auto input = makeInput ((int) state.range (0));
        ChainPlayer chain (input);

        if (! chain.isComplete())
        {
            state.SkipWithError ("the chain is not complete");
            return;
        }

        // Past the first steps.
        for (int b = 0; b < 200; ++b)
            chain.playBlock();

        std::vector<double> chainTimes, naiveTimes;
        chainTimes.reserve (1 << 20);
        naiveTimes.reserve (1 << 20);

        for (auto _ : state)
        {
            auto start = Clock::now();
            chain.playBlock();
            const auto chainTime = microsecondsSince (start);

            start = Clock::now();
            playNaiveBlock (input);
            const auto naiveTime = microsecondsSince (start);

            state.SetIterationTime (chainTime * 1.0e-6);
            if (chainTimes.size() < chainTimes.capacity())
            {
                chainTimes.push_back (chainTime);
                naiveTimes.push_back (naiveTime);
            }
        }

        const auto chainMedian = median (chainTimes);
        const auto naiveMedian = median (naiveTimes);
        state.counters["chain_us"] = chainMedian;
        state.counters["naive_us"] = naiveMedian;
        state.counters["ratio"] = naiveMedian > 0.0 ? chainMedian / naiveMedian : 0.0;
        state.counters["events_out"] = (double) chain.midi.getNumEvents();
    }

    void unreleasedNotes (benchmark::State& state)
    {
        const auto input = makeInput ((int) state.range (0));
        ChainPlayer released (input), unreleased (input);

        if (! released.isComplete() || ! unreleased.isComplete())
        {
            state.SkipWithError ("the chain is not complete");
            return;
        }

        for (int b = 0; b < blocksPerMinute; ++b)
        {
            released.playBlock (true, false);
            unreleased.playBlock (true, true);
        }

        std::vector<double> releasedTimes, unreleasedTimes;
        releasedTimes.reserve (1 << 20);
        unreleasedTimes.reserve (1 << 20);

        for (auto _ : state)
        {
            auto start = Clock::now();
            unreleased.playBlock (true, true);
            const auto unreleasedTime = microsecondsSince (start);

            start = Clock::now();
            released.playBlock (true, false);
            const auto releasedTime = microsecondsSince (start);

            state.SetIterationTime (unreleasedTime * 1.0e-6);
            if (releasedTimes.size() < releasedTimes.capacity())
            {
                releasedTimes.push_back (releasedTime);
                unreleasedTimes.push_back (unreleasedTime);
            }
        }

        state.counters["unreleased_us"] = median (unreleasedTimes);
        state.counters["released_us"] = median (releasedTimes);
        // Nearly the slowest block: the very slowest on a shared machine is
        // the one the scheduler interrupted.
        state.counters["unreleased_p99_us"] = percentile (unreleasedTimes, 0.99);
        state.counters["released_p99_us"] = percentile (releasedTimes, 0.99);
        state.counters["events_out"] = (double) unreleased.midi.getNumEvents();
    }
}

void registerChainBenchmarks()
{
    for (const int events : { 4, 32, 128, 512 })
        benchmark::RegisterBenchmark ("chain13_vs_naive", chainAgainstNaive)
            ->Arg (events)
            ->UseManualTime()
            ->Unit (benchmark::kMicrosecond);

    for (const int events : { 32, 512 })
        benchmark::RegisterBenchmark ("chain13_unreleased", unreleasedNotes)
            ->Arg (events)
            ->UseManualTime()
            ->Unit (benchmark::kMicrosecond);
}
