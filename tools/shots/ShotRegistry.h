#pragma once

// Named views for screenshots. Each page family registers its views (one
// per page and state worth looking at) in a file of its own, through a
// register function listed in AllViews.cpp.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

struct ShotView
{
    juce::String name;           // "family.view", e.g. "look.palette"
    juce::String description;
    // Builds the view at its design size. A view that needs a model (a
    // processor, a manager) returns a holder component that owns it and
    // shows the page as its child.
    std::function<std::unique_ptr<juce::Component>()> create;
};

class ShotRegistry
{
public:
    void add (const juce::String& name, const juce::String& description,
              std::function<std::unique_ptr<juce::Component>()> create);

    const std::vector<ShotView>& views() const noexcept { return all; }
    const ShotView* find (const juce::String& name) const;

private:
    std::vector<ShotView> all;
};

// Every view of the editor, in registration order.
const ShotRegistry& allShotViews();

// One per page family; each lives in that family's views file.
void registerLookViews (ShotRegistry&);
void registerWidgetViews (ShotRegistry&);
void registerControlLookViews (ShotRegistry&);
void registerRootViews (ShotRegistry&);
void registerScaleViews (ShotRegistry&);
void registerPresetsViews (ShotRegistry&);
void registerSplashViews (ShotRegistry&);
void registerHomeViews (ShotRegistry&);
void registerNoteModulePanelViews (ShotRegistry&);
void registerStagePanelViews (ShotRegistry&);
void registerBeatTimingViews (ShotRegistry&);
void registerValueHistoryPanelViews (ShotRegistry&);
void registerStageOptionViews (ShotRegistry&);
