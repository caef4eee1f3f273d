#include "editor/modules/SequencerPanelFactory.h"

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
