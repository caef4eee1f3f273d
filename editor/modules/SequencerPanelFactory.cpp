#include "editor/modules/SequencerPanelFactory.h"

#include "editor/modules/PlaceholderSequencerComponent.h"
#include "editor/modules/RhythmSequencerComponent.h"
#include "editor/modules/TimingSequencerComponent.h"
#include "engine/PitchSequencerManager.h"
#include "engine/RhythmMidiModule.h"
#include "engine/TimingMidiModule.h"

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
            case PitchSequencerManager::Rhythm:
                if (auto* m = dynamic_cast<RhythmMidiModule*> (setup.module))
                    return std::make_unique<RhythmSequencerComponent> (setup.link, *setup.manager, m, setup.pageMode, setup.entryId);
                return nullptr;
            case PitchSequencerManager::Timing:
                if (auto* m = dynamic_cast<TimingMidiModule*> (setup.module))
                    return std::make_unique<TimingSequencerComponent> (setup.link, *setup.manager, m, setup.entryId);
                return nullptr;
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
