#include "LumivaneAudioProcessor.h"

LumivaneAudioProcessor::LumivaneAudioProcessor()
    : AudioProcessor (createBusesProperties())
{
}

LumivaneAudioProcessor::~LumivaneAudioProcessor() = default;

juce::AudioProcessor::BusesProperties LumivaneAudioProcessor::createBusesProperties()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

bool LumivaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void LumivaneAudioProcessor::prepareToPlay (double, int) {}

void LumivaneAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Audio and MIDI pass through untouched until the sequencer is wired in.
}

void LumivaneAudioProcessor::getStateInformation (juce::MemoryBlock&) {}

void LumivaneAudioProcessor::setStateInformation (const void*, int) {}
