// The assignable host parameters and the routing of parameter changes.

#include "LumivaneAudioProcessor.h"

void LumivaneAudioProcessor::parameterChanged (const juce::String&, float)
{
}

void LumivaneAudioProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
}
