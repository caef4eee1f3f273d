#pragma once

// What every module reads from the sequencer manager. The manager embeds one
// context and hands each module a pointer to it; modules only read it.

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

enum class ScaleOption : int
{
    None = 1,
    Octaves = 2,
    OctavesAndFifths = 3,
    Major = 4,
    Minor = 5,
    MajorPentatonic = 6,
    MinorPentatonic = 7,
    Custom = 8
};

enum class SequenceLengthType : int
{
    FreeRunning = 1,
    RestartEveryLoop = 2
};

struct ModuleContext
{
    static constexpr int numOutputChannelParameters = 4;

    int rootNote = 0;                      // 0..11
    int octave = -1;                       // -1: no octave, else 0..8
    int activeLooperOrOutputCount = 4;
    double tempo = 70.0;                   // beats per minute
    double sampleRate = 48000.0;
    int blockSize = 512;
    double barRatio = 1.0;                 // numerator / denominator
    int numerator = 4;
    int denominator = 4;
    int scaleOption = (int) ScaleOption::Custom;
    bool scaleHasBeenSet = false;
    juce::Array<int> quantizedPitches { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    int sequenceLengthBars = 4;
    int sequenceLengthType = (int) SequenceLengthType::RestartEveryLoop;

    // The host parameters "MIDI Channel - Output 1" to "... 4", holding their
    // raw value 1..16 (0 turns the output off). Null until the processor
    // selects its own MIDI output.
    std::array<const std::atomic<float>*, numOutputChannelParameters> outputChannelParameters {};

    // Channel of output `index` (0..3), rounded to the nearest integer and
    // kept within 0..16; 0 when the output is off, missing or out of range.
    int getOutputChannel (int index) const noexcept
    {
        if (index < 0 || index >= numOutputChannelParameters)
            return 0;

        const auto* parameter = outputChannelParameters[(size_t) index];
        if (parameter == nullptr)
            return 0;

        const auto value = parameter->load (std::memory_order_relaxed);
        if (! (value > 0.0f))   // also catches NaN
            return 0;

        return juce::jmin (16, juce::roundToInt (juce::jmin (value, 16.0f)));
    }
};
