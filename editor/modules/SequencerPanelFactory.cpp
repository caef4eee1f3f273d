/*
 * Builds the editor panel for a chain slot from its kind. createOwnPanel switches on the kind.
 * panelFor then checks that the slot's module really is that kind's class before constructing the
 * matching panel. A null module, an unknown kind, a class mismatch or an exception thrown while
 * building all lead to a PlaceholderSequencerComponent, so createSequencerPanel never returns
 * null. The panel constructors do not share one argument order, and Rhythm and Timing take a
 * pointer rather than a reference, so each case passes its arguments in its own order.
 */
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
#include "engine/kinds/BrownianMidiModule.h"
#include "engine/kinds/ChannelsMidiModule.h"
#include "engine/kinds/ChordMidiModule.h"
#include "engine/kinds/LimiterMidiModule.h"
#include "engine/kinds/MidiControllerMidiModule.h"
#include "engine/PitchSequencerManager.h"
#include "engine/kinds/PitchShifterMidiModule.h"
#include "engine/kinds/ProbabilityMidiModule.h"
#include "engine/kinds/RandomizerMidiModule.h"
#include "engine/kinds/TuringMachineMidiModule.h"
#include "engine/kinds/RhythmMidiModule.h"
#include "engine/kinds/SquaresMidiModule.h"
#include "engine/kinds/StepSequencerMidiModule.h"
#include "engine/kinds/TimingMidiModule.h"

namespace
{
    // The panel that build makes, when the slot holds a module of the
    // kind's class.
    template <typename Module, typename Build>
    std::unique_ptr<SequencerComponent> panelFor (const PanelSetup& setup, Build&& build)
    {
        // dynamic_cast to a pointer yields null on a mismatch. A module whose class does not fit
        // the kind therefore gets no own panel, and the caller falls back to the placeholder.
        if (auto* module = dynamic_cast<Module*> (setup.module))
            return build (*module);
        return nullptr;
    }

    // The kind's own panel, or null when the kind has none (yet) or the slot
    // holds no module of the kind's class.
    std::unique_ptr<SequencerComponent> createOwnPanel (const PanelSetup& setup)
    {
        // A slot without a module always ends in the placeholder.
        if (setup.module == nullptr)
            return nullptr;

        // setup.manager is dereferenced without a check; the jassert in createSequencerPanel
        // states that it must not be null.
        auto& m = *setup.manager;
        const auto& link = setup.link;
        // Some constructors take (id, mode) and others take (mode, id), so check the order when
        // adding a case.
        const auto id = setup.entryId, mode = setup.pageMode;
        switch (setup.kind)
        {
            case PitchSequencerManager::MidiController:
                return panelFor<MidiControllerMidiModule> (setup, [&] (auto& module)
                    { return std::make_unique<PitchMidiSequencerComponent> (link, m, module, id, mode); });
            case PitchSequencerManager::Squares:
                return panelFor<SquaresMidiModule> (setup, [&] (auto& module)
                    { return std::make_unique<PitchSquareSumsComponent> (link, m, module, id, mode); });
            case PitchSequencerManager::Chord:
                return panelFor<ChordMidiModule> (setup, [&] (auto& module)
                    { return std::make_unique<ChordSequencerComponent> (link, m, module, id); });
            case PitchSequencerManager::Channels:
                return panelFor<ChannelsMidiModule> (setup, [&] (auto& module)
                    { return std::make_unique<ChannelsSequencerComponent> (link, m, module, id); });
            case PitchSequencerManager::PitchShifter:
                return panelFor<PitchShifterMidiModule> (setup, [&] (auto& module)
                    { return std::make_unique<PitchShifterSequencerComponent> (link, m, module, mode, id); });
            case PitchSequencerManager::TuringMachine:
                // TuringMachine and StepSequencer panels also receive setup.processor as their
                // first argument.
                return panelFor<TuringMachineMidiModule> (setup, [&] (auto& module)
                    { return std::make_unique<PitchTuringMachineComponent> (setup.processor, link, m, module, mode, id); });
            case PitchSequencerManager::Randomizer:
                return panelFor<RandomizerMidiModule> (setup, [&] (auto& module)
                    { return std::make_unique<PitchRandomizerSequencerComponent> (link, m, module, mode, id); });
            case PitchSequencerManager::Rhythm:
                // RhythmSequencerComponent takes the module as a pointer, matching its
                // constructor.
                return panelFor<RhythmMidiModule> (setup, [&] (auto& module)
                    { return std::make_unique<RhythmSequencerComponent> (link, m, &module, mode, id); });
            case PitchSequencerManager::Timing:
                return panelFor<TimingMidiModule> (setup, [&] (auto& module)
                    { return std::make_unique<TimingSequencerComponent> (link, m, &module, id); });
            case PitchSequencerManager::Brownian:
                return panelFor<BrownianMidiModule> (setup, [&] (auto& module)
                    { return std::make_unique<BrownianSequencerComponent> (link, m, module, id, mode); });
            case PitchSequencerManager::Probability:
                return panelFor<ProbabilityMidiModule> (setup, [&] (auto& module)
                    { return std::make_unique<ProbabilitySequencerComponent> (link, m, module, id); });
            case PitchSequencerManager::Limiter:
                return panelFor<LimiterMidiModule> (setup, [&] (auto& module)
                    { return std::make_unique<LimiterSequencerComponent> (link, m, module, id); });
            case PitchSequencerManager::StepSequencer:
                return panelFor<StepSequencerMidiModule> (setup, [&] (auto& module)
                    { return std::make_unique<PitchStepSequencerComponent> (setup.processor, link, m, module, id, mode); });
            default:
                // Kinds without their own panel return null here and get the placeholder.
                return nullptr;
        }
    }
}

std::unique_ptr<SequencerComponent> createSequencerPanel (const PanelSetup& setup)
{
    // Checked only in debug builds; the placeholder construction below also dereferences the
    // manager.
    jassert (setup.manager != nullptr);

    std::unique_ptr<SequencerComponent> panel;
    try
    {
        // If a constructor throws, panel is never assigned. The catch below still resets it so the
        // fallback check sees null.
        panel = createOwnPanel (setup);
    }
    catch (...)
    {
        // Nothing thrown may leave the page's timer: the slot gets the
        // placeholder instead.
        panel.reset();
    }

    // The placeholder receives the same module, kind and entry id, which may include a null module
    // or a module of the wrong class.
    if (panel == nullptr)
        panel = std::make_unique<PlaceholderSequencerComponent> (setup.link, *setup.manager, setup.module, setup.kind,
                                                                 setup.entryId);
    return panel;
}
