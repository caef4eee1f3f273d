#pragma once

// What each box of the assignable-parameters page offers, without a window:
// its items (ids and texts), what it shows selected, and the text for a
// slot bound to a module of another stage.

#include "engine/EngineRecords.h"
#include "processor/AssignableParameterSlot.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace ParametersRules
{
    constexpr int unassignedId = -1;
    constexpr int moduleIdOffset = 1;      // a module parameter p has id 1 + p
    constexpr int globalIdOffset = 1000;   // a sequence-wide target g has id 1000 + g

    // The stage kind's name in "In use by"; empty for every other kind.
    juce::String kindName (int kind);

    struct Item
    {
        int id = 0;
        juce::String text;
    };

    struct RowChoice
    {
        std::vector<Item> items;      // "Unassigned" first
        int selectedId = 0;           // 0: nothing selected
        juce::String shownText;       // shown when nothing is selected ("In use by ..."), else empty
        bool unassignedEnabled = true;
    };

    // The box of row `row` while the page offers the module at moduleIndex.
    // Targets another slot already has are left out; chainKinds gives the
    // kind of every chain entry, for a slot bound to another stage.
    RowChoice rowChoice (int row, int moduleIndex, const std::vector<AssignableParameterSlot>& slots,
                         const juce::Array<ModuleParameter>& moduleDestinations, const juce::StringArray& destinationNames,
                         const juce::Array<int>& chainKinds);

    // The assignment a chosen id asks for: the module target (sequencerIndex
    // set) or the sequence-wide one and the destination id; nothing for
    // "Unassigned" or no selection.
    struct Target
    {
        std::optional<int> sequencerIndex;
        int destinationId = -1;
    };
    std::optional<Target> targetFor (int id, int moduleIndex);
}
