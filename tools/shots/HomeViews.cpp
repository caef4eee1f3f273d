// The main page inside the editor's root: the MIDI chain with one stage,
// with three stages, an open stage, the two client modes with their looper
// directions and glide time, and the module catalogue in its three uses.

#include "RootViews.h"
#include "ShotRegistry.h"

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
}

void registerHomeViews (ShotRegistry& registry)
{
    registry.add ("home.chain", "Main page, MIDI chain with one (placeholder) stage",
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
    registry.add ("home.glasstide", "Main page for a Glass Tide client: 4 loopers (reverse, forward, auto), 250ms glide",
                  [] { return homeView ([] (RootView& view, HomePage& page) { showClient (view, page, true); }); });
    registry.add ("home.fernhollow", "Main page for a Fernhollow client: 7 loopers, 1.5s glide",
                  [] { return homeView ([] (RootView& view, HomePage& page) { showClient (view, page, false); }); });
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
                      page.catalogue.viewport.setViewPosition (0, 500);
                      page.catalogue.list.entryFor (Kind::Timing)->isHovered = true;
                  }); });
}
