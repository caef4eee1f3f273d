#include "MidiModule.h"

// Per-span processing of the module base.

void MidiModule::processBlock (juce::MidiBuffer&, int, int64_t, int, bool)
{
    // The generic Generate / Transpose / Branch processing goes here; until it
    // does, a span passes through unchanged.
}

std::array<bool, MidiModule::numVoices> MidiModule::handleTriggerNote (const juce::MidiMessage& message)
{
    std::array<bool, numVoices> selected {};

    const juce::ScopedLock sl (lock);

    if (progression.type != ProgressionType::NoteReceived || ! message.isNoteOn())
        return selected;

    const int channel = message.getChannel();
    bool heldBack = false;

    for (int v = 0; v < numVoices; ++v)
    {
        const auto filter = progression.channelFilter[v];
        if (filter != 0 && filter != channel)
            continue;

        // The first trigger after a restart plays the current stages.
        if (firstStep)
            heldBack = true;
        else
            advanceVoice (v);

        selected[(size_t) v] = true;
    }

    if (heldBack)
        firstStep = false;

    return selected;
}
