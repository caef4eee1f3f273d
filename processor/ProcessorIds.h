#pragma once

// Identifiers that the processor, the editor window and the pages must spell
// the same way: the parameter-state tree's type, the host parameter ids and
// the processor's own names in the saved state. Read-only after start-up.

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace LumivaneIds
{
    constexpr int numAssignableParameters = 32;
    constexpr int numOutputChannels = 4;

    // Type of the parameter-state tree, hence the root tag of the saved state.
    inline const juce::Identifier BVSMorrowset { "BVSMorrowset" };

    inline const juce::String externalPlay { "externalPlay" };

    inline const juce::String midiOutputChannel1 { "midiOutputChannel1" };
    inline const juce::String midiOutputChannel2 { "midiOutputChannel2" };
    inline const juce::String midiOutputChannel3 { "midiOutputChannel3" };
    inline const juce::String midiOutputChannel4 { "midiOutputChannel4" };

    inline const std::array<juce::String, numOutputChannels> midiOutputChannelIds {
        midiOutputChannel1, midiOutputChannel2, midiOutputChannel3, midiOutputChannel4
    };

    inline const juce::String max4LiveToggleTransport { "max4LiveToggleTransport" };

    // "assignableParameterId1" .. "assignableParameterId32": slot n - 1 for id n.
    inline const std::array<juce::String, numAssignableParameters> assignableParameterIds = []
    {
        std::array<juce::String, numAssignableParameters> ids;
        for (int i = 0; i < numAssignableParameters; ++i)
            ids[(size_t) i] = "assignableParameterId" + juce::String (i + 1);
        return ids;
    }();

    // The processor's elements and keys in the saved state.
    inline const juce::String GLOBAL { "GLOBAL" };
    inline const juce::String saveStateCurrentDestination { "saveStateCurrentDestination" };
    inline const juce::String ASSIGNMENT { "ASSIGNMENT" };
}
