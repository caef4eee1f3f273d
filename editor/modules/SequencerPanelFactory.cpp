#include "editor/modules/SequencerPanelFactory.h"

#include "editor/modules/BrownianSequencerComponent.h"
#include "editor/modules/ChannelsSequencerComponent.h"
#include "editor/modules/ChordSequencerComponent.h"
#include "editor/modules/LimiterSequencerComponent.h"
#include "editor/modules/PitchMidiSequencerComponent.h"
#include "editor/modules/PitchSquareSumsComponent.h"
#include "editor/modules/PitchRandomizerSequencerComponent.h"
#include "editor/modules/PitchShifterSequencerComponent.h"
#include "editor/modules/PitchTuringMachineComponent.h"
#include "editor/modules/PitchStepSequencerComponent.h"
#include "editor/modules/PlaceholderSequencerComponent.h"
#include "editor/modules/RhythmSequencerComponent.h"
#include "editor/modules/TimingSequencerComponent.h"
#include "editor/modules/ProbabilitySequencerComponent.h"
#include "engine/PitchSequencerManager.h"
#include "engine/PitchShifterMidiModule.h"
#include "engine/RandomizerMidiModule.h"
#include "engine/TuringMachineMidiModule.h"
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

        auto& m = *setup.manager;
        switch (setup.kind)
        {
            case PitchSequencerManager::MidiController: return PitchMidiSequencerComponent::create (setup);
            case PitchSequencerManager::Squares: return PitchSquareSumsComponent::create (setup);
            case PitchSequencerManager::Chord: return ChordSequencerComponent::create (setup);
            case PitchSequencerManager::Channels: return ChannelsSequencerComponent::create (setup);
            case PitchSequencerManager::PitchShifter:
                if (auto* module = dynamic_cast<PitchShifterMidiModule*> (setup.module))
                    return std::make_unique<PitchShifterSequencerComponent> (setup.link, m, *module, setup.pageMode, setup.entryId);
                return nullptr;
            case PitchSequencerManager::TuringMachine:
                if (auto* module = dynamic_cast<TuringMachineMidiModule*> (setup.module))
                    return std::make_unique<PitchTuringMachineComponent> (setup.processor, setup.link, m, *module,
                                                                          setup.pageMode, setup.entryId);
                return nullptr;
            case PitchSequencerManager::Randomizer:
                if (auto* module = dynamic_cast<RandomizerMidiModule*> (setup.module))
                    return std::make_unique<PitchRandomizerSequencerComponent> (setup.link, m, *module, setup.pageMode, setup.entryId);
                return nullptr;
            case PitchSequencerManager::Rhythm:
                if (auto* rhythm = dynamic_cast<RhythmMidiModule*> (setup.module))
                    return std::make_unique<RhythmSequencerComponent> (setup.link, m, rhythm, setup.pageMode, setup.entryId);
                return nullptr;
            case PitchSequencerManager::Timing:
                if (auto* timing = dynamic_cast<TimingMidiModule*> (setup.module))
                    return std::make_unique<TimingSequencerComponent> (setup.link, m, timing, setup.entryId);
                return nullptr;
            case PitchSequencerManager::Brownian: return BrownianSequencerComponent::create (setup);
            case PitchSequencerManager::Probability: return ProbabilitySequencerComponent::create (setup);
            case PitchSequencerManager::Limiter: return LimiterSequencerComponent::create (setup);
            case PitchSequencerManager::StepSequencer: return PitchStepSequencerComponent::create (setup);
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
