// The per-block routine.

#include "LumivaneAudioProcessor.h"

void LumivaneAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Audio and MIDI pass through untouched until the sequencer is wired in.
}
