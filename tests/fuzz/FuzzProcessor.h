#pragma once

// One plug-in instance for a fuzz target, with its files, link sockets and
// version service in a private temporary folder, prepared for playing.
// Before each input it goes back to the same saved state, so an input's
// outcome does not depend on the inputs before it. A fixed earlier chain,
// played before an input is loaded, stands for what a host played before.

#include "LumivaneAudioProcessor.h"
#include "SteadyPlayHead.h"
#include "engine/kinds/RhythmMidiModule.h"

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
        makerEnvironment = environment;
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

    // Blocks at the steady transport, with a note held through them (and
    // left held when `release` is false).
    void play (int blocks, bool release = true)
    {
        for (int b = 0; b < blocks; ++b)
        {
            audio.clear();
            midi.clear();
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            if (b == blocks - 1 && release)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), blockSize - 1);
            processor->processBlock (audio, midi);
            playHead.samples += blockSize;
        }

        // What the instance posted to the message thread runs too.
        for (int i = 0; i < 256 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
    }

    // Loads the earlier chain and plays it, its note left held: its Beat
    // modules have stepped, and notes are held and waiting.
    void playEarlierChain()
    {
        if (earlierChain.isEmpty())
            earlierChain = makeEarlierChain (makerEnvironment);
        processor->setStateInformation (earlierChain.getData(), (int) earlierChain.getSize());
        play (12, false);
    }

    // The chain's modules, to tell whether a load brought a chain of its own.
    std::vector<const MidiModule*> chainModules() const
    {
        std::vector<const MidiModule*> modules;
        const juce::ScopedLock cl (processor->manager.chainLock);
        for (int i = 0; i < processor->manager.getNumModules(); ++i)
            modules.push_back (processor->manager.getModule (i));
        return modules;
    }

    LumivaneAudioProcessor& get() { return *processor; }
    const juce::File& getFolder() const { return folder; }

private:
    // A fast Beat first, then every kind that can share a chain (a second
    // Beat holding its notes back), with a binding on the first module;
    // made by an instance of its own.
    static juce::MemoryBlock makeEarlierChain (LumivaneAudioProcessor::Environment environment)
    {
        environment.roamingFolder = environment.roamingFolder.getSiblingFile ("earlier");
        LumivaneAudioProcessor maker (environment);
        auto& manager = maker.manager;
        maker.selectMidiOutput (false);
        manager.clearChain();
        manager.addModule (PitchSequencerManager::Rhythm, true);
        for (int kind = PitchSequencerManager::StepSequencer; kind <= PitchSequencerManager::lastKind; ++kind)
            manager.addModule (kind, true);

        {
            const juce::ScopedLock cl (manager.chainLock);
            auto* first = manager.getModule (0);
            auto progression = first->getProgression();
            progression.synced = false;
            progression.seconds = 0.02;
            first->setProgression (progression, true);

            for (int i = 1; i < manager.getNumModules(); ++i)
                if (auto* beat = manager.getRhythmModule (i))
                    beat->setRearrangeMode ((int) RearrangeMode::HoldAll);
        }
        maker.assignParameter (0, 0, 36, "Euclid steps");

        juce::MemoryBlock state;
        maker.getStateInformation (state);
        return state;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::File folder;
    SteadyPlayHead playHead { sampleRate };
    std::unique_ptr<LumivaneAudioProcessor> processor;
    juce::MemoryBlock baseline, earlierChain;
    LumivaneAudioProcessor::Environment makerEnvironment;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};
