#include "LumivaneAudioProcessor.h"

// The framework's hook: each plug-in instance is one processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LumivaneAudioProcessor();
}
