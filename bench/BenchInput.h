#pragma once

// The benchmarks' input: note-ons and note-offs in turn, spread evenly over
// a block.

#include <juce_audio_basics/juce_audio_basics.h>

inline juce::MidiBuffer makeAlternatingNotes (int numEvents, int blockSize)
{
    juce::MidiBuffer input;
    for (int i = 0; i < numEvents; ++i)
    {
        const auto position = i * blockSize / juce::jmax (1, numEvents);
        const auto note = 36 + (i / 2) % 48;
        input.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 90)
                                   : juce::MidiMessage::noteOff (1, note),
                        position);
    }
    return input;
}
