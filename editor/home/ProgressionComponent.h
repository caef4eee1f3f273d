#pragma once

// The progression panel of the selected stage (when its sequence
// advances), in its smallest form: the operations the main page calls.

#include "editor/home/OverlayStub.h"
#include "engine/PitchSequencerManager.h"

#include <functional>

class ProgressionComponent : public OverlayStub
{
public:
    explicit ProgressionComponent (PitchSequencerManager& managerToUse)
        : OverlayStub ("Progression"), manager (managerToUse) {}

    // Opens the panel when the stage names a chain entry; onChange runs
    // after each edit and when the panel closes itself.
    void showForStage (int index, int mode, juce::Rectangle<int> anchor, std::function<void()> changed)
    {
        if (index < 0 || index >= manager.getNumModules())
            return;

        stageIndex = index;
        pageMode = mode;
        anchorBounds = anchor;
        onChange = std::move (changed);
        hasTarget = true;
        refresh();
        open();
    }

    // Re-reads the stage's progression.
    void refresh() {}

    PitchSequencerManager& manager;
    int stageIndex = 0;
    int pageMode = 0;
    juce::Rectangle<int> anchorBounds;
    std::function<void()> onChange;
    bool hasTarget = false;
};
