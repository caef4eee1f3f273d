/*
 * Turns a follower's pending chain events into one comma-separated string. takeChainEvents keeps
 * calling the manager's takeChainEvent for that follower and formats each event with
 * describeEvent. Each call takes the events it reads, so a second call shows only events that came
 * after the first. The two wrappers choose the processor or the editor follower.
 */
#pragma once

// The chain events a follower has not taken yet, taken and written as one
// line ("removed 1, inserted 0, moved 2>0"), so a test compares them whole.

#include "PitchSequencerManager.h"

#include <string>

inline std::string describeEvent (const ChainEvent& e)
{
    const auto index = std::to_string (e.index);

    switch (e.kind)
    {
        case ChainEvent::settingsReloaded:  return "settings";
        case ChainEvent::chainReloaded:     return "reloaded";
        case ChainEvent::moduleKindChanged: return "kind " + index;
        case ChainEvent::moduleInserted:    return "inserted " + index;
        case ChainEvent::moduleRemoved:     return "removed " + index;
        case ChainEvent::chainReordered:
            // A negative index marks a reorder with no source and prints as "appended". Otherwise
            // index 2 and to 0 print as "moved 2>0".
            return e.index < 0 ? std::string ("appended") : "moved " + index + ">" + std::to_string (e.to);
        default: break;
    }

    // Any kind not listed prints as "?", so an unexpected event still shows up in the compared
    // string.
    return "?";
}

inline std::string takeChainEvents (PitchSequencerManager& m, PitchSequencerManager::Follower follower)
{
    std::string result;
    ChainEvent e;
    while (m.takeChainEvent (follower, e))
        result += (result.empty() ? "" : ", ") + describeEvent (e);
    return result;
}

inline std::string processorEvents (PitchSequencerManager& m)
{
    return takeChainEvents (m, PitchSequencerManager::Follower::processor);
}

inline std::string editorEvents (PitchSequencerManager& m)
{
    return takeChainEvents (m, PitchSequencerManager::Follower::editor);
}
