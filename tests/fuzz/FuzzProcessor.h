#pragma once

// One plug-in instance for a fuzz target, with its files, link sockets and
// version service in a private temporary folder, prepared for playing.
// Before each input it goes back to the same saved state, so an input's
// outcome does not depend on the inputs before it.

#include "LumivaneAudioProcessor.h"
#include "SteadyPlayHead.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

class FuzzProcessor
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    FuzzProcessor()
    {
        std::string pattern = "/dev/shm/lumivane-fuzz-XXXXXX";
        std::vector<char> name (pattern.begin(), pattern.end());
        name.push_back (0);
        if (::mkdtemp (name.data()) == nullptr)
            std::abort();
        folder = juce::File (juce::String (name.data()));

        LumivaneAudioProcessor::Environment environment;
        environment.roamingFolder = folder.getChildFile ("roaming");
        environment.linkFolders.linkFolder = folder.getChildFile ("link");
        environment.linkFolders.socketFolder = folder.getChildFile ("sockets");
        environment.versionServiceAddress = "http://127.0.0.1:1";   // refused at once

        processor = std::make_unique<LumivaneAudioProcessor> (environment);
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (sampleRate, blockSize);
        processor->getStateInformation (baseline);
        audio.setSize (2, blockSize);
    }

    ~FuzzProcessor()
    {
        processor->releaseResources();
        processor.reset();
        folder.deleteRecursively();
    }

    void reset()
    {
        processor->setStateInformation (baseline.getData(), (int) baseline.getSize());
        playHead.samples = 0;
    }

    // Blocks at the steady transport, with a note held through them.
    void play (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            audio.clear();
            midi.clear();
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            if (b == blocks - 1)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), blockSize - 1);
            processor->processBlock (audio, midi);
            playHead.samples += blockSize;
        }

        // What the instance posted to the message thread runs too.
        for (int i = 0; i < 256 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
    }

    LumivaneAudioProcessor& get() { return *processor; }
    const juce::File& getFolder() const { return folder; }

private:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::File folder;
    SteadyPlayHead playHead { sampleRate };
    std::unique_ptr<LumivaneAudioProcessor> processor;
    juce::MemoryBlock baseline;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};
