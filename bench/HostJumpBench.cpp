// Cost of the one block that follows a jump of the host's play position,
// against an ordinary block ("jump_qn" 0): a chain of every kind, each
// stepping every 1/64 bar and running free, so that the jump crosses every
// step in between. 512-sample blocks at 48 kHz, 120 BPM. Only the block at
// the far position is timed; a block back at the start comes between.

#include "BenchInput.h"
#include "LumivaneAudioProcessor.h"
#include "TempFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    using Manager = PitchSequencerManager;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double blockQuarterNotes = blockSize / 24000.0;

    class SettablePlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setPpqPosition (ppq);
            info.setIsPlaying (true);
            return info;
        }

        double ppq = 0.0;
    };

    void hostJumpBench (benchmark::State& state)
    {
        const auto jump = (double) state.range (0);

        TempFolder scratch;
        const auto environment = scratchEnvironment (scratch);

        SettablePlayHead playHead;
        LumivaneAudioProcessor processor (environment);
        auto& m = processor.manager;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.selectMidiOutput (false);
        m.setPlaybackSyncing (0, true);

        for (int kind = Manager::TuringMachine; kind <= Manager::Timing; ++kind)
            m.addModule (kind, true);
        m.turnOffReset();
        for (int i = 0; i < m.getNumModules(); ++i)
        {
            auto progression = m.getModule (i)->getProgression();
            progression.type = ProgressionType::TimePeriod;
            progression.synced = true;
            progression.syncedLengthIndex = 0;
            m.getModule (i)->setProgression (progression, true);
        }
        processor.play();

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);

        auto blockAt = [&] (double ppq)
        {
            playHead.ppq = ppq;
            midi.clear();
            processor.processBlock (audio, midi);
        };

        for (int b = 0; b < 50; ++b)
            blockAt (b * blockQuarterNotes);

        int64_t round = 0;
        for (auto _ : state)
        {
            // Off the clock: a block back near the start.
            const auto start = (double) (round++ % 64) * blockQuarterNotes;
            blockAt (start);

            const auto began = std::chrono::steady_clock::now();
            blockAt (start + blockQuarterNotes + jump);
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - began;
            state.SetIterationTime (elapsed.count());
            benchmark::DoNotOptimize (midi.data.data());
        }

        processor.setPlayHead (nullptr);
    }
}

BENCHMARK (hostJumpBench)
    ->ArgName ("jump_qn")
    ->Arg (0)->Arg (1000)->Arg (100000)->Arg (1000000000000)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
