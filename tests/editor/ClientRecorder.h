#pragma once

// The processor's client updates over a sequencer, with a link that only
// records: a test says whether a client is linked and reads what the
// updates sent it, as a client would have received it.

#include "processor/ClientUpdates.h"

#include <vector>

struct ClientRecorder
{
    struct ModuleConfig
    {
        int kind = 0;
        ProgressionSettings progression;
        juce::MemoryBlock data;
    };

    explicit ClientRecorder (PitchSequencerManager& manager) : updates (manager, recordingLink()) {}

    bool linked = false;
    std::vector<ModuleConfig> configs;
    std::vector<int> sentKinds;   // the kind of each configuration
    std::vector<juce::Array<int>> scales;
    std::vector<double> glides;
    std::vector<juce::Array<int>> directions;
    std::vector<int> syncings;

    // Declared last: its link writes into the fields above.
    ClientUpdates updates;

private:
    ClientUpdates::Link recordingLink()
    {
        return { [this] { return linked; },
                 [this] (int kind, const ProgressionSettings& progression, const void* data, size_t size)
                 {
                     configs.push_back ({ kind, progression, juce::MemoryBlock (data, size) });
                     sentKinds.push_back (kind);
                 },
                 [this] (const juce::Array<int>& classes) { scales.push_back (classes); },
                 [this] (double seconds) { glides.push_back (seconds); },
                 [this] (const int* d, int count) { directions.push_back (juce::Array<int> (d, count)); },
                 [this] (int syncing) { syncings.push_back (syncing); } };
    }
};
