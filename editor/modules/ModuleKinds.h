#pragma once

// What the editor says about a module kind (1 Shift ... 13 Timing) wherever
// a panel or a stage text needs it. Plain functions, no model access.

#include <juce_core/juce_core.h>

namespace ModuleKinds
{
    bool isValidKind (int kind) noexcept;

    // The short name of stage titles: "Shift", "MIDI", "Step", "Morph",
    // "Weight", "Sum", "Brownian", "Probability", "Chord", "Channel", "Beat",
    // "Limiter", "Timing"; empty for any other number.
    juce::String titleName (int kind);

    // The name on the stage button: as the title, but "Channels" for kind
    // 10, and nothing for the single-module kinds Shift and MIDI.
    juce::String stageButtonName (int kind);

    // Kinds whose panel shows everything in the chain overview, with no
    // detail view of its own: Shift, MIDI, Chord, Channels and Limiter.
    bool isCompactKind (int kind) noexcept;

}
