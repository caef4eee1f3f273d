#pragma once

// The screenshot views in groups (the name before the first '.'): tests that
// go through every view run one group per test, so that each stays well
// inside its time limit under the sanitizers.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <iterator>

namespace ShotViewGroups
{
    inline const char* const all[] = { "beat",  "controls", "home",  "look",  "menu",   "morph",
                                       "panels", "parameters", "presets", "root", "scale", "shift",
                                       "splash", "timing", "weight", "widgets" };

    inline juce::String groupOf (const juce::String& viewName)
    {
        return viewName.upToFirstOccurrenceOf (".", false, false);
    }

    inline bool isListed (const juce::String& viewName)
    {
        return std::find_if (std::begin (all), std::end (all), [&] (const char* g) { return groupOf (viewName) == g; })
            != std::end (all);
    }
}
