// The saved plug-in state and the assignment elements shared with presets.

#include "LumivaneAudioProcessor.h"

void LumivaneAudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void LumivaneAudioProcessor::setStateInformation (const void*, int)
{
}

void LumivaneAudioProcessor::saveAssignments (juce::XmlElement* parent) const
{
    if (parent == nullptr)
        return;

    const juce::ScopedLock ml (mainLock);

    for (int i = 0; i < numAssignableParameters; ++i)
    {
        const auto& slot = assignmentSlots[(size_t) i];
        if (! slot.active)
            continue;

        auto* element = parent->createNewChildElement (LumivaneIds::ASSIGNMENT);
        element->setAttribute ("id", i);
        element->setAttribute ("destination", slot.destinationId);
        element->setAttribute ("name", slot.displayName);
        if (slot.sequencerIndex)
            element->setAttribute ("sequencer", *slot.sequencerIndex);
    }
}
