#include "editor/modules/SequencerPanelFactory.h"

#include "editor/modules/ChannelsSequencerComponent.h"
#include "editor/modules/ChordSequencerComponent.h"
#include "editor/modules/PitchMidiSequencerComponent.h"
#include "editor/modules/PitchSquareSumsComponent.h"
#include "editor/modules/PitchStepSequencerComponent.h"
#include "editor/modules/PlaceholderSequencerComponent.h"
#include "engine/PitchSequencerManager.h"

namespace
{
    // The kind's own panel, or null when the kind has none (yet) or the slot
    // holds no module of the kind's class.
    std::unique_ptr<SequencerComponent> createOwnPanel (const PanelSetup& setup)
    {
        if (setup.module == nullptr)
            return nullptr;

        switch (setup.kind)
        {
            case 2:  return PitchMidiSequencerComponent::create (setup);
            case 3:  return PitchStepSequencerComponent::create (setup);
            case 6:  return PitchSquareSumsComponent::create (setup);
            case 9:  return ChordSequencerComponent::create (setup);
            case 10: return ChannelsSequencerComponent::create (setup);
            default:
                return nullptr;
        }
    }
}

std::unique_ptr<SequencerComponent> createSequencerPanel (const PanelSetup& setup)
{
    jassert (setup.manager != nullptr);

    std::unique_ptr<SequencerComponent> panel;
    try
    {
        panel = createOwnPanel (setup);
    }
    catch (...)
    {
        // Nothing thrown may leave the page's timer: the slot gets the
        // placeholder instead.
        panel.reset();
    }

    if (panel == nullptr)
        panel = std::make_unique<PlaceholderSequencerComponent> (setup.link, *setup.manager, setup.module, setup.kind,
                                                                 setup.entryId);
    return panel;
}
