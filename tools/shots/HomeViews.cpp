// The main page inside the editor's root: the MIDI chain with one stage,
// with three stages, an open stage, and the two client modes with their
// looper directions and glide time; the Step stage in both.

#include "RootViews.h"
#include "ShotRegistry.h"

#include "editor/modules/PitchStepSequencerComponent.h"

namespace
{
    using Kind = PitchSequencerManager::SequencerType;

    std::unique_ptr<juce::Component> homeView (const std::function<void (RootView&, HomePage&)>& setUp)
    {
        auto view = std::make_unique<RootView> (RootView::Setup { 1, 120, 7 });
        auto& page = view->getRoot().getHomePage();
        setUp (*view, page);
        // The page follows what the set-up changed, as on the next ticks.
        for (int i = 0; i < 3; ++i)
            view->getRoot().timerCallback();
        return view;
    }

    void showClient (RootView& view, HomePage& page, bool glasstide)
    {
        auto& manager = view.getProcessor().manager;
        manager.resetForClient();
        manager.slideTimeSeconds = glasstide ? 0.25 : 1.5;
        manager.setLooperDirection (0, 2, true);
        manager.setLooperDirection (1, 1, true);
        manager.setActiveLooperOrOutputCount (glasstide ? 4 : 7);

        if (glasstide)
            page.showGlasstideClient();
        else
            page.showFernhollowClient();
        page.rebuildAllStages();
    }

    // A client whose sequencer is a Step module, overview or open.
    void showClientStep (RootView& view, HomePage& page, bool open)
    {
        showClient (view, page, true);
        auto& manager = view.getProcessor().manager;
        manager.requestModuleTypeChange (0, Kind::StepSequencer, false);
        manager.applyQueuedEdits();
        page.refresh();
        if (open)
            page.openStage (0);
    }
}

void registerHomeViews (ShotRegistry& registry)
{
    registry.add ("home.chain", "Main page, MIDI chain with its one Step stage",
                  [] { return homeView ([] (RootView&, HomePage&) {}); });
    registry.add ("home.chain-three", "Main page, MIDI chain with three stages, the middle one selected",
                  [] { return homeView ([] (RootView& view, HomePage& page)
                  {
                      view.getProcessor().manager.addModule (Kind::Randomizer, false);
                      view.getProcessor().manager.addModule (Kind::Rhythm, false);
                      page.refresh();
                      page.selectStage (1);
                  }); });
    registry.add ("home.chain-open", "Main page, MIDI chain, the stage open",
                  [] { return homeView ([] (RootView&, HomePage& page) { page.openStage (0); }); });
    registry.add ("home.chain-step-edit", "Main page, MIDI chain, the Step stage open with a stage off and its edit view",
                  [] { return homeView ([] (RootView&, HomePage& page)
                  {
                      page.openStage (0);
                      if (auto* step = dynamic_cast<PitchStepSequencerComponent*> (page.getSelectedPanel()))
                      {
                          step->pitchSliders[1].setValue (7.0, juce::sendNotificationSync);
                          step->stageButtonClicked (2);
                      }
                      page.editStagesButton.onClick();
                  }); });
    registry.add ("home.chain-step-long", "Main page, MIDI chain, the Step stage open with 16 steps",
                  [] { return homeView ([] (RootView&, HomePage& page)
                  {
                      page.openStage (0);
                      if (auto* step = dynamic_cast<PitchStepSequencerComponent*> (page.getSelectedPanel()))
                          for (int i = 0; i < 8; ++i)
                              step->lengthRocker.plusButton.onClick();
                  }); });
    registry.add ("home.glasstide-step", "Main page for a Glass Tide client whose sequencer is a Step module",
                  [] { return homeView ([] (RootView& view, HomePage& page) { showClientStep (view, page, false); }); });
    registry.add ("home.glasstide-step-open", "Glass Tide client, the Step stage open",
                  [] { return homeView ([] (RootView& view, HomePage& page) { showClientStep (view, page, true); }); });
    registry.add ("home.glasstide-step-loopers", "Glass Tide client, the Step stage placing looper 1's start",
                  [] { return homeView ([] (RootView& view, HomePage& page)
                  {
                      showClientStep (view, page, true);
                      if (auto* step = dynamic_cast<PitchStepSequencerComponent*> (page.getSelectedPanel()))
                          step->changeLooperPositionsClicked();
                  }); });
    registry.add ("home.glasstide", "Main page for a Glass Tide client: 4 loopers (reverse, forward, auto), 250ms glide",
                  [] { return homeView ([] (RootView& view, HomePage& page) { showClient (view, page, true); }); });
    registry.add ("home.fernhollow", "Main page for a Fernhollow client: 7 loopers, 1.5s glide",
                  [] { return homeView ([] (RootView& view, HomePage& page) { showClient (view, page, false); }); });
}
