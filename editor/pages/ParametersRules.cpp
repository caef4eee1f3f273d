/*
 * Works out, without any component, what a parameter row's combo box offers: the Unassigned item,
 * then the module's named parameters and the named sequence-wide targets that no other slot holds,
 * and which of them the row's own slot selects. A row bound to another module gets no matching
 * item but an "In use by" text and a disabled Unassigned. targetFor turns a chosen id back into a
 * module or sequence-wide target, using the same id offsets.
 */
#include "editor/pages/ParametersRules.h"

#include "engine/PitchSequencerManager.h"

namespace ParametersRules
{
    juce::String kindName (int kind)
    {
        // Limiter and Timing stages go unnamed here.
        const auto named = kind >= PitchSequencerManager::StepSequencer && kind <= PitchSequencerManager::Rhythm;
        return named ? PitchSequencerManager::kindName (kind) : juce::String();
    }

    RowChoice rowChoice (int row, int moduleIndex, const std::vector<AssignableParameterSlot>& slots,
                         const juce::Array<ModuleParameter>& moduleDestinations, const juce::StringArray& destinationNames,
                         const juce::Array<int>& chainKinds)
    {
        RowChoice choice;
        choice.items.push_back ({ unassignedId, "Unassigned" });

        const AssignableParameterSlot none;
        // A row with no slot is compared against a default-built slot.
        const auto& own = row >= 0 && (size_t) row < slots.size() ? slots[(size_t) row] : none;

        // An empty sequencerIndex matches only sequence-wide slots, so module parameter 2 and
        // sequence-wide target 2 are never treated as the same.
        const auto takenElsewhere = [&] (std::optional<int> sequencerIndex, int destinationId)
        {
            for (size_t k = 0; k < slots.size(); ++k)
                if ((int) k != row && slots[k].active && slots[k].sequencerIndex == sequencerIndex
                    && slots[k].destinationId == destinationId)
                    return true;
            return false;
        };

        for (const auto& destination : moduleDestinations)
        {
            // Unnamed destinations are never offered.
            if (destination.name.isEmpty() || takenElsewhere (moduleIndex, destination.index))
                continue;

            // Parameter 3 gets id 4.
            const int id = moduleIdOffset + destination.index;
            choice.items.push_back ({ id, destination.name });
            if (own.active && own.sequencerIndex == moduleIndex && own.destinationId == destination.index)
                choice.selectedId = id;
        }

        for (int g = 0; g < destinationNames.size(); ++g)
        {
            if (destinationNames[g].isEmpty() || takenElsewhere (std::nullopt, g))
                continue;

            // Target 2 gets id 1002.
            const int id = globalIdOffset + g;
            choice.items.push_back ({ id, destinationNames[g] });
            if (own.active && ! own.sequencerIndex && own.destinationId == g)
                choice.selectedId = id;
        }

        // Reached only for a slot bound to a stage other than moduleIndex, because any slot on
        // moduleIndex or sequence-wide would have matched an item above.
        if (own.active && choice.selectedId == 0 && own.sequencerIndex)
        {
            const int index = *own.sequencerIndex;
            const int kind = index >= 0 && index < chainKinds.size() ? chainKinds[index] : 0;
            // A slot on chain index 2 reads "In use by <kind> (3)"; an index outside chainKinds
            // uses kind 0.
            choice.shownText = "In use by " + kindName (kind) + " (" + juce::String (index + 1) + ")";
            choice.unassignedEnabled = false;
        }

        return choice;
    }

    std::optional<Target> targetFor (int id, int moduleIndex)
    {
        // 1002 gives sequence-wide target 2, 4 gives module parameter 3, and 0 or -1 (Unassigned)
        // give nothing.
        if (id >= globalIdOffset)
            return Target { std::nullopt, id - globalIdOffset };
        if (id > 0)
            return Target { moduleIndex, id - moduleIdOffset };
        return std::nullopt;
    }
}
