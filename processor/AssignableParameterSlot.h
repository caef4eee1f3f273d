#pragma once

// One of the 32 bindings of an assignable host parameter: a parameter of a
// module in the chain, or a sequence-wide setting.

#include <juce_core/juce_core.h>

#include <optional>

struct AssignableParameterSlot
{
    // Sequence-wide targets, used as the destination id when no module is named.
    enum SequenceTarget : int
    {
        octaveTarget = 0,
        glideTimeTarget = 1,
        firstLooperTarget = 2,   // "Looper 1 Reverse"
        lastLooperTarget = 8     // "Looper 7 Reverse"
    };

    static constexpr int numSequenceTargets = 9;

    bool active = false;
    std::optional<int> sequencerIndex;   // chain index of the targeted module
    int destinationId = -1;              // module parameter index, or a SequenceTarget
    juce::String displayName;

    bool hasSameTarget (const AssignableParameterSlot& other) const noexcept
    {
        return sequencerIndex == other.sequencerIndex && destinationId == other.destinationId;
    }
};
