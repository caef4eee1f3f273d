#pragma once

// The benchmarks' input: note-ons and note-offs in turn, spread evenly over
// a block, and a processor's environment in a scratch folder.

#include "LumivaneAudioProcessor.h"
#include "TempFolder.h"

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

// Every folder of the instance inside `scratch`; the version service
// refuses at once, so no check leaves the machine.
inline LumivaneAudioProcessor::Environment scratchEnvironment (const TempFolder& scratch)
{
    LumivaneAudioProcessor::Environment environment;
    environment.roamingFolder = scratch / "roaming";
    environment.linkFolders.linkFolder = scratch / "link";
    environment.linkFolders.socketFolder = scratch / "sockets";
    environment.versionServiceAddress = "http://127.0.0.1:1";
    return environment;
}
