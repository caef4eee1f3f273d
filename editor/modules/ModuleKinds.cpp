/*
 * Answers the editor's questions about a module kind number. Validity and the title name come
 * straight from PitchSequencerManager, the stage button name is built from the title with two
 * special cases, and the compact set is a fixed switch.
 */
#include "editor/modules/ModuleKinds.h"

#include "engine/PitchSequencerManager.h"

namespace ModuleKinds
{
    bool isValidKind (int kind) noexcept
    {
        return PitchSequencerManager::isKnownKind (kind);
    }

    juce::String titleName (int kind)
    {
        return PitchSequencerManager::kindName (kind);
    }

    juce::String stageButtonName (int kind)
    {
        // Single-only kinds are checked first, so such a kind gets an empty name even if it is
        // Channels.
        if (PitchSequencerManager::isSingleOnlyKind (kind))
            return {};
        if (kind == PitchSequencerManager::Channels)
            return "Channels";
        return titleName (kind);
    }

    bool isCompactKind (int kind) noexcept
    {
        switch (kind)
        {
            case PitchSequencerManager::PitchShifter:
            case PitchSequencerManager::MidiController:
            case PitchSequencerManager::Chord:
            case PitchSequencerManager::Channels:
            case PitchSequencerManager::Limiter:
                return true;
            default:
                return false;
        }
    }
}
