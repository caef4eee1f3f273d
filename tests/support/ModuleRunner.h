#pragma once

// Drives one MidiModule span by span the way the sequencer manager drives
// its chain, from input events at absolute sample times, and collects the
// output at absolute sample times.
//
// Per block: the events of the block go into a block buffer; the block is cut
// into spans (at `splitAt` and, with a loop, at the loop end); for each span
// the events in it are handed to the module in a chain buffer together with
// the block's running sample total, and the span of the block buffer is then
// replaced by what the module left inside the span. Whatever the module wrote
// outside its span is dropped, as the manager drops it, and recorded in
// `lost`, which a correct module leaves empty. At each loop end the module
// is restarted, as the manager restarts every module.
//
//   ModuleHarness<StepSequencerMidiModule> h;   // 120 BPM, 48 kHz, C major, octave 4, channel 1
//   auto out = h.runner.run (48000, { noteOnAt (1000, 60) });
//   EXPECT_EQ (describe (notesOnly (out)), "on 1:72 v101 @0, ...");
//   EXPECT_TRUE (h.runner.lost.empty());

#include "MidiModule.h"
#include "TimedMidi.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <vector>

class ModuleRunner
{
public:
    explicit ModuleRunner (MidiModule& m) : module (m)
    {
        blockBuffer.ensureSize (1 << 16);
        chainBuffer.ensureSize (1 << 16);
    }

    int blockSize = 512;

    // Loop length in samples; 0 runs free. As in the manager, the loop only
    // counts while the play position is past 0, a span that reaches the
    // loop end is cut there, and a span that ends on it ends the loop.
    int64_t loopLength = 0;

    // Block-relative positions where every block is cut into spans, in any
    // order; repeats give spans of no samples, 0 an empty first span.
    std::vector<int> splitAt;

    // Called before each block with the block's first sample time; edits and
    // run-state requests made here land on a block boundary.
    std::function<void (int64_t blockStart)> beforeBlock;

    // Events written outside the span that was being processed.
    std::vector<TimedMidi> lost;

    // Processes the next `numSamples` samples. Each input event goes into
    // the block that contains its time; events before the current time go at
    // the start of the first block.
    std::vector<TimedMidi> run (int64_t numSamples, const std::vector<TimedMidi>& input = {})
    {
        return runInBlocks (time, numSamples, blockSize, beforeBlock, input, blockBuffer, [this] (int n) { runBlock (n); });
    }

    int64_t now() const noexcept { return time; }

    // Moves the clock (the running sample total) without processing, e.g. to
    // run far into a long session. The play position follows it.
    void setTime (int64_t newTime) noexcept
    {
        playPosition += newTime - time;
        time = newTime;
    }

    int64_t getPlayPosition() const noexcept { return playPosition; }

private:
    void runBlock (int n)
    {
        std::vector<int> cuts;
        for (auto c : splitAt)
            if (c >= 0 && c <= n)
                cuts.push_back (c);
        std::sort (cuts.begin(), cuts.end());
        cuts.push_back (n);

        int start = 0;
        for (auto cut : cuts)
        {
            runSpan (cut - start, start);
            start = cut;
        }
    }

    // One span through the loop logic of the manager.
    void runSpan (int n, int start)
    {
        if (loopLength <= 0)
        {
            call (n, start, false);
        }
        else if (playPosition > 0 && playPosition % loopLength + n >= loopLength)
        {
            const auto l = (int) (loopLength - playPosition % loopLength);
            call (l, start, true);
            module.restart();
            if (n - l > 0)
                call (n - l, start + l, false);
        }
        else
        {
            const bool ends = (playPosition + n) % loopLength == 0;
            call (n, start, ends);
            if (ends)
                module.restart();
        }

        playPosition += n;
    }

    void call (int n, int start, bool loopEndsHere)
    {
        chainBuffer.clear();
        for (auto it = blockBuffer.findNextSamplePosition (start); it != blockBuffer.cend(); ++it)
        {
            const auto m = *it;
            if (m.samplePosition >= start + n)
                break;
            chainBuffer.addEvent (m.data, m.numBytes, m.samplePosition);
        }

        module.processBlock (chainBuffer, n, time, start, loopEndsHere);

        blockBuffer.clear (start, n);
        for (const auto m : chainBuffer)
        {
            if (m.samplePosition >= start && m.samplePosition < start + n)
                blockBuffer.addEvent (m.data, m.numBytes, m.samplePosition);
            else
                lost.push_back ({ time + m.samplePosition, m.getMessage() });
        }
    }

    MidiModule& module;
    int64_t time = 0;
    int64_t playPosition = 0;
    juce::MidiBuffer blockBuffer, chainBuffer;
};

// One module of kind `Kind` (constructed from the context and no change
// callback) on its own context: C major, octave 4, output channel 1 on, the
// other three outputs off, running.
template <typename Kind>
struct ModuleHarness
{
    explicit ModuleHarness (double tempo = 120.0, double sampleRate = 48000.0)
    {
        context.tempo = tempo;
        context.sampleRate = sampleRate;
        context.rootNote = 0;
        context.octave = 4;
        context.scaleOption = (int) ScaleOption::Major;
        context.scaleHasBeenSet = true;
        context.quantizedPitches = { 0, 2, 4, 5, 7, 9, 11 };
        for (size_t i = 0; i < channels.size(); ++i)
            context.outputChannelParameters[i] = &channels[i];

        module.getRandom().setSeed (1234);
        module.requestRun();
    }

    // Raw parameter values: channel 1..16, 0 off.
    void setOutputChannel (int output, float channel) { channels[(size_t) output] = channel; }

    std::array<std::atomic<float>, 4> channels { { 1.0f, 0.0f, 0.0f, 0.0f } };
    ModuleContext context;
    Kind module { &context, nullptr };
    ModuleRunner runner { module };
};
