// The main page inside the editor's root: the MIDI chain with one stage,
// with three stages, an open stage, the two client modes with their looper
// directions and glide time, and the module catalogue in its three uses.

#include "RootViews.h"
#include "ShotRegistry.h"

#include "editor/modules/PitchStepSequencerComponent.h"

namespace
{
    // The chain's output destination, given to every root view these shots build.
    constexpr int chainOutput = LumivaneAudioProcessor::midiOutputDestination;

    using Kind = PitchSequencerManager::SequencerType;

    // Builds a root view, lets the caller change its processor and home page, then runs the root's
    // timer three times before returning the view.
    std::unique_ptr<juce::Component> homeView (const std::function<void (RootView&, HomePage&)>& setUp)
    {
        auto view = std::make_unique<RootView> (RootView::Setup { chainOutput, 120, 7 });
        auto& page = view->getRoot().getHomePage();
        setUp (*view, page);
        // The page follows what the set-up changed, as on the next ticks.
        for (int i = 0; i < 3; ++i)
            view->getRoot().timerCallback();
        return view;
    }

    void showClient (RootView& view, HomePage& page, bool glasstide)
    {
        // Processor state is set before the page switches to the client mode, so the stages
        // rebuilt afterwards read it.
        auto& manager = view.getProcessor().manager;
        manager.resetForClient();
        manager.slideTimeSeconds = glasstide ? 0.25 : 1.5;
        // Sets the directions of loopers 0 and 1 and the active count, 4 for a Glass Tide client
        // or 7 otherwise.
        manager.setLooperDirection (0, 2, true);
        manager.setLooperDirection (1, 1, true);
        manager.setActiveLooperOrOutputCount (glasstide ? 4 : 7);

        if (glasstide)
            page.showGlasstideClient();
        else
            page.showFernhollowClient();
        page.rebuildAllStages();
    }

    // A MIDI chain whose selected stage is of `kind`, its visual drawn.
    void showVisual (RootView& view, HomePage& page, int kind)
    {
        auto& manager = view.getProcessor().manager;
        // The type change is queued, then applied at once, so the page refresh sees the new kind
        // before stage 0 is selected.
        manager.requestModuleTypeChange (0, kind, false);
        manager.applyQueuedEdits();
        page.refresh();
        page.selectStage (0);
    }

    // A synthetic mouse event at p on c: c is both the event and the originating component, the
    // press point is p too, no modifiers, one click, not yet dragged.
    juce::MouseEvent mouseOn (juce::Component& c, juce::Point<float> p)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1, false };
    }

    // A client whose sequencer is a Step module, overview or open.
    void showClientStep (RootView& view, HomePage& page, bool open)
    {
        // The client mode is set up first, then its stage 0 is changed to a Step module and the
        // page refreshed.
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
                      // Two stages after the first, so the chain holds three and index 1 is the
                      // middle one.
                      view.getProcessor().manager.addModule (Kind::Randomizer, false);
                      view.getProcessor().manager.addModule (Kind::Rhythm, false);
                      page.refresh();
                      page.selectStage (1);
                  }); });
    registry.add ("home.chain-full", "Main page, MIDI chain holding the most stages it may: no \"+\"",
                  [] { return homeView ([] (RootView& view, HomePage& page)
                  {
                      auto& manager = view.getProcessor().manager;
                      // Keeps adding Randomizer and Chord stages in turn until addModule reports
                      // failure, so the chain ends full; the loop body is empty.
                      for (int i = 0; manager.addModule (i % 2 == 0 ? Kind::Randomizer : Kind::Chord, false); ++i) {}
                      page.refresh();
                      page.selectStage (5);
                  }); });
    registry.add ("home.chain-open", "Main page, MIDI chain, the stage open",
                  [] { return homeView ([] (RootView&, HomePage& page) { page.openStage (0); }); });
    registry.add ("home.chain-step-edit", "Main page, MIDI chain, the Step stage open with a stage off and its edit view",
                  [] { return homeView ([] (RootView&, HomePage& page)
                  {
                      page.openStage (0);
                      // If the open panel is not a Step panel, the step edits are skipped but the
                      // edit-stages handler still runs.
                      if (auto* step = dynamic_cast<PitchStepSequencerComponent*> (page.getSelectedPanel()))
                      {
                          // Notifies synchronously, so listeners run before the stage button is
                          // pressed.
                          step->pitchSliders[1].setValue (7.0, juce::sendNotificationSync);
                          step->stageButtonClicked (2);
                      }
                      // Calls the button's handler directly, as a click would.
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
    // The append handler opens the module catalogue for a new stage.
    registry.add ("home.catalogue-add", "Module catalogue of the MIDI chain, adding a stage (Cancel)",
                  [] { return homeView ([] (RootView&, HomePage& page) { page.appendButton.onClick(); }); });
    registry.add ("home.catalogue-delete", "Module catalogue of the MIDI chain, changing the kind of stage 2 of 3 (delete button)",
                  [] { return homeView ([] (RootView& view, HomePage& page)
                  {
                      view.getProcessor().manager.addModule (Kind::Randomizer, false);
                      view.getProcessor().manager.addModule (Kind::Rhythm, false);
                      page.refresh();
                      page.selectStage (1);
                      page.chainChangeButton.onClick();
                  }); });
    registry.add ("home.catalogue-client", "Module catalogue of a Glass Tide client, changing the kind of its one stage",
                  [] { return homeView ([] (RootView& view, HomePage& page)
                  {
                      showClient (view, page, true);
                      page.chainChangeButton.onClick();
                  }); });
    registry.add ("home.catalogue-scrolled", "Module catalogue of the MIDI chain scrolled to its utilities, hovering Timing",
                  [] { return homeView ([] (RootView&, HomePage& page)
                  {
                      page.appendButton.onClick();
                      // Scrolls the catalogue 500 px down, then marks one entry hovered directly
                      // instead of moving a mouse over it.
                      page.catalogue.viewport.setViewPosition (0, 500);
                      page.catalogue.list.entryFor (Kind::Timing)->isHovered = true;
                  }); });
    registry.add ("home.visual-morph", "Main page, the sequence visual behind a Morph stage",
                  [] { return homeView ([] (RootView& view, HomePage& page) { showVisual (view, page, Kind::TuringMachine); }); });
    registry.add ("home.visual-weight", "Main page, the sequence visual behind a Weight stage",
                  [] { return homeView ([] (RootView& view, HomePage& page) { showVisual (view, page, Kind::Randomizer); }); });
    registry.add ("home.visual-sum", "Main page, the sequence visual behind a Sum stage",
                  [] { return homeView ([] (RootView& view, HomePage& page) { showVisual (view, page, Kind::Squares); }); });
    registry.add ("home.rearrange-drag", "Main page, the rearrange list with row 1 dragged onto row 3",
                  [] { return homeView ([] (RootView& view, HomePage& page)
                  {
                      auto& manager = view.getProcessor().manager;
                      // Three stages after the first; the enum values are cast to int to fill one
                      // list.
                      for (int kind : { (int) Kind::TuringMachine, (int) Kind::Chord, (int) Kind::Rhythm })
                          manager.addModule (kind, false);
                      page.refresh();
                      page.rearrangeList.open();
                      auto& list = page.rearrangeList.list;
                      // items[0] is the first row, the one that gets dragged.
                      auto& row = *list.items[0];
                      // Press and drag are both in the row's coordinates: pressed at y 20, dragged
                      // to y 126, with the row marked hovered in between.
                      list.mouseDown (mouseOn (row, { 40, 20 }));
                      row.isHovered = true;
                      list.mouseDrag (mouseOn (row, { 40, 96 + 30 }));
                  }); });
    registry.add ("home.directions", "Main page for a Fernhollow client, the looper directions open (7 rows)",
                  [] { return homeView ([] (RootView& view, HomePage& page)
                  {
                      showClient (view, page, false);
                      // The panel opens anchored to the looper settings title's bounds.
                      page.directionPanel.showForAnchor (page.looperSettingsTitle.getBounds());
                  }); });
    registry.add ("home.directions-five", "Main page for a client with 5 loopers, the looper directions open",
                  [] { return homeView ([] (RootView& view, HomePage& page)
                  {
                      showClient (view, page, true);
                      // The looper count is changed after the client is shown; the timer ticks in
                      // homeView bring the page up to date.
                      view.getProcessor().manager.setActiveLooperOrOutputCount (5);
                      page.directionPanel.showForAnchor (page.looperSettingsTitle.getBounds());
                  }); });
    registry.add ("home.glide", "Main page for a Glass Tide client, the glide panel open",
                  [] { return homeView ([] (RootView& view, HomePage& page)
                  {
                      showClient (view, page, true);
                      page.glidePanel.showForAnchor (page.looperSettingsTitle.getBounds());
                  }); });
}
