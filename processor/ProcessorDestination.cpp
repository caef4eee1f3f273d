// Destination, transport and the updates sent to a linked client.

#include "LumivaneAudioProcessor.h"

void LumivaneAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster*)
{
}

void LumivaneAudioProcessor::timerCallback()
{
    stopTimer();
}
