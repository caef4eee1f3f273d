#pragma once

// Drives a PitchSequencerManager block by block, the way the processor does,
// from input events at absolute sample times, and collects its output at
// absolute sample times. The result does not depend on the block size unless
// the engine gets something wrong.
//
//   ManagerHarness h;                       // 120 BPM, 48 kHz, output channel 1
//   h.manager.resetForMidiOutput();
//   h.manager.play (false);
//   auto out = h.runner.run (96000, { noteAt (1000, 60) });
//   EXPECT_EQ (describe (notesOnly (out)), "on 1:72 v101 @0, ...");

#include "PitchSequencerManager.h"
#include "TimedMidi.h"

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

class ManagerRunner
{
public:
    explicit ManagerRunner (PitchSequencerManager& m) : manager (m) {}

    int blockSize = 512;

    // Called before each block with the block's first sample time; edits made
    // here land on a block boundary.
    std::function<void (int64_t blockStart)> beforeBlock;

    // Processes the next `numSamples` samples. Each input event goes into the
    // block that contains its time; events before the current time are sent
    // at the start of the first block.
    std::vector<TimedMidi> run (int64_t numSamples, const std::vector<TimedMidi>& input = {})
    {
        return runInBlocks (time, numSamples, blockSize, beforeBlock, input, buffer,
                            [this] (int n) { manager.processBlock (buffer, n, true); });
    }

    int64_t now() const noexcept { return time; }

private:
    PitchSequencerManager& manager;
    int64_t time = 0;
    juce::MidiBuffer buffer;
};

// A manager with its own main lock and undo manager, output channel 1 on,
// the plug-in's MIDI output selected, at the given tempo and rate.
struct ManagerHarness
{
    explicit ManagerHarness (double tempo = 120.0, double sampleRate = 48000.0)
    {
        const juce::ScopedLock sl (manager.processingLock);
        manager.context.tempo = tempo;
        manager.context.sampleRate = sampleRate;
        for (size_t i = 0; i < channels.size(); ++i)
            manager.context.outputChannelParameters[i] = &channels[i];
        manager.outputReady = true;
    }

    juce::CriticalSection mainLock;
    juce::UndoManager undoManager;
    std::array<std::atomic<float>, 4> channels { { 1.0f, 0.0f, 0.0f, 0.0f } };
    PitchSequencerManager manager { mainLock, &undoManager };
    ManagerRunner runner { manager };

    // Undo and redo as the editor does them: under the main lock.
    bool undo()
    {
        const juce::ScopedLock sl (mainLock);
        return undoManager.undo();
    }

    bool redo()
    {
        const juce::ScopedLock sl (mainLock);
        return undoManager.redo();
    }

    juce::StringArray undoNames() const { return undoManager.getUndoDescriptions(); }
};
