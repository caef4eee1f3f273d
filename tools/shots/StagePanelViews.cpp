// The Morph, Weight and Shift panels on the editor's background, in the
// chain overview and with their stage open, in the MIDI chain and for a
// client where both apply.

#include "PanelSizedView.h"
#include "ShotRegistry.h"

#include "editor/modules/PitchRandomizerSequencerComponent.h"
#include "editor/modules/PitchShifterSequencerComponent.h"
#include "editor/modules/PitchTuringMachineComponent.h"
#include "engine/PitchSequencerManager.h"
#include "engine/kinds/PitchShifterMidiModule.h"
#include "engine/kinds/RandomizerMidiModule.h"
#include "engine/kinds/TuringMachineMidiModule.h"

namespace
{
    constexpr int chain = ProductTypes::PageMode::midiChain;
    constexpr int glasstide = ProductTypes::PageMode::glasstide;
    constexpr int fernhollow = ProductTypes::PageMode::fernhollow;

    // Wraps build so each panel's manager has its looper or output count set before the panel is
    // built; clientChain and open go straight to PanelSizedView.
    std::unique_ptr<PanelSizedView> stagePanelView (bool clientChain, int looperCount, bool open,
                                                    const PanelSizedView::Build& build)
    {
        return std::make_unique<PanelSizedView> (clientChain, open, [&] (PitchSequencerManager& m)
        {
            m.setActiveLooperOrOutputCount (looperCount);
            return build (m);
        });
    }

    // Appends a module of kind, casts the last module to Module and sets its mode; the cast is
    // dereferenced unchecked, so kind must create a Module.
    template <typename Module>
    Module& added (PitchSequencerManager& m, int kind, int mode)
    {
        m.addModule (kind, true);
        auto& module = *dynamic_cast<Module*> (m.getModule (m.getNumModules() - 1));
        module.setMode (mode, 0, true);
        return module;
    }

    // Adds a Morph stage in the given mode with length stages, every third one locked and stage 1
    // off; for length 8 the locks fall on stages 0, 3 and 6. then, when given, runs on the built
    // panel.
    std::unique_ptr<juce::Component> morphView (int pageMode, int length, bool open, int mode = 1,
                                                std::function<void (PitchTuringMachineComponent&)> then = {})
    {
        auto view = stagePanelView (false, 4, open, [=] (PitchSequencerManager& m)
        {
            auto& morph = added<TuringMachineMidiModule> (m, PitchSequencerManager::TuringMachine, mode);
            morph.setSequenceLength (length);
            for (int i = 0; i < length; i += 3)
                morph.setStageLocked (i, true);
            morph.setStageOn (1, false);
            morph.setNumberOfChanges (2, true);
            morph.setChangeFrequency (3, true);
            return std::make_unique<PitchTuringMachineComponent> (nullptr, PanelLink::none(), m, morph, pageMode);
        });
        // The cast reaches the concrete panel type because build returned a
        // PitchTuringMachineComponent.
        if (then)
            then (dynamic_cast<PitchTuringMachineComponent&> (view->getPanel()));
        return view;
    }

    // Every stage's chance is zeroed, then the first chances.size() stages are filled in order, so
    // chances may not outnumber data.stages. Pitches come from (i * 5) % 17 - 6, which for stages
    // 0 to 7 gives -6, -1, 4, 9, -3, 2, 7, -5.
    std::unique_ptr<juce::Component> weightView (int pageMode, bool open, std::initializer_list<double> chances,
                                                 bool editStages = false)
    {
        auto view = stagePanelView (false, 4, open, [=] (PitchSequencerManager& m)
        {
            auto& weight = added<RandomizerMidiModule> (m, PitchSequencerManager::Randomizer, 1);
            WeightData data;
            int i = 0;
            for (auto& s : data.stages)
                s.probability = 0.0;
            for (auto p : chances)
            {
                data.stages[i].probability = p;
                data.stages[i].pitch = (i * 5) % 17 - 6;
                ++i;
            }
            weight.setModuleData (data.toImage());
            return std::make_unique<PitchRandomizerSequencerComponent> (PanelLink::none(), m, weight, pageMode);
        });
        // The panel is rebuilt from its module after switching to the edit view, so its contents
        // follow the new view.
        if (editStages)
        {
            view->getPanel().setStageEditView (true);
            view->getPanel().rebuildFromModule();
        }
        return view;
    }

    // Built in a client chain with module 0 taken as the Shift stage; the seven offsets go to
    // stages 0 to 6 whatever the looper count.
    std::unique_ptr<juce::Component> shiftView (int pageMode, int loopers)
    {
        return stagePanelView (true, loopers, false, [=] (PitchSequencerManager& m)
        {
            auto& shifter = *dynamic_cast<PitchShifterMidiModule*> (m.getModule (0));
            const int offsets[] = { 0, 7, -5, 12, 3, -12, 5 };
            for (int i = 0; i < 7; ++i)
                shifter.setPitch (i, offsets[i], true);
            return std::make_unique<PitchShifterSequencerComponent> (PanelLink::none(), m, shifter, pageMode);
        });
    }
}

void registerStagePanelViews (ShotRegistry& registry)
{
    // Morph views use mode 1 unless given; mode 3 with 12 stages is the Branch view.
    registry.add ("morph.chain-overview", "Morph panel in the chain overview: 8 pitch sliders",
                  [] { return morphView (chain, 8, false); });
    registry.add ("morph.chain-open", "Morph panel open in the chain: locks, on/off, length rocker, range and rate dials",
                  [] { return morphView (chain, 8, true); });
    registry.add ("morph.chain-open-16", "Morph panel open with 16 stages: one-letter locks",
                  [] { return morphView (chain, 16, true); });
    registry.add ("morph.chain-branch", "Morph panel open in Branch mode: the change-frequency dial disabled",
                  [] { return morphView (chain, 12, true, 3); });
    registry.add ("morph.chain-edit-stages", "Morph panel's stage edit view: note length and velocity knobs",
                  [] { return morphView (chain, 8, true, 1, [] (PitchTuringMachineComponent& p)
                  {
                      p.setStageEditView (true);
                      p.rebuildFromModule();
                  }); });
    registry.add ("morph.client-open", "Morph panel open for a Fernhollow client: the looper positions button",
                  [] { return morphView (fernhollow, 8, true); });
    // The positions button's handler runs after the panel is built, so the view shows looper
    // starts being moved.
    registry.add ("morph.client-looper-positions", "Morph panel for a client while looper starts are moved",
                  [] { return morphView (fernhollow, 6, true, 1, [] (PitchTuringMachineComponent& p)
                  {
                      p.changePositionsButton.onClick();
                  }); });

    // The chances of each weight view sum to 1: five stages here, eight and one below.
    registry.add ("weight.chain-overview", "Weight panel in the chain overview: 5 stages",
                  [] { return weightView (chain, false, { 0.1, 0.2, 0.3, 0.2, 0.2 }); });
    registry.add ("weight.chain-open", "Weight panel open: chances and the stage-count rocker",
                  [] { return weightView (chain, true, { 0.1, 0.2, 0.3, 0.2, 0.2 }); });
    registry.add ("weight.chain-open-8", "Weight panel open with all eight stages",
                  [] { return weightView (chain, true, { 0.05, 0.1, 0.15, 0.2, 0.1, 0.1, 0.15, 0.15 }); });
    registry.add ("weight.chain-one-stage", "Weight panel open with one stage holding all the weight (its dial disabled)",
                  [] { return weightView (chain, true, { 1.0 }); });
    registry.add ("weight.chain-edit-stages", "Weight panel's stage edit view",
                  [] { return weightView (chain, true, { 0.25, 0.25, 0.5 }, true); });
    registry.add ("weight.client-open", "Weight panel open for a Glasstide client",
                  [] { return weightView (glasstide, true, { 0.5, 0.5 }); });

    // Only the page mode and looper count differ between the two Shift views.
    registry.add ("shift.client-5", "Shift panel for a Fernhollow client with 5 loopers: 112-pixel knobs",
                  [] { return shiftView (fernhollow, 5); });
    registry.add ("shift.client-7", "Shift panel for a Glasstide client with 7 loopers: 80-pixel knobs",
                  [] { return shiftView (glasstide, 7); });
}
