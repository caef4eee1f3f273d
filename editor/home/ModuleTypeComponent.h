#pragma once

// The mode panel of the selected stage (mode, octave, note length,
// velocity, Beat and Branch options), in its smallest form: the operations
// the main page calls.

#include "editor/home/OverlayStub.h"

#include <functional>

class PitchSequencerManager;
class SequencerComponent;

class ModuleTypeComponent : public OverlayStub
{
public:
    explicit ModuleTypeComponent (PitchSequencerManager& managerToUse)
        : OverlayStub ("Mode"), manager (managerToUse) {}

    // Opens the panel for the stage whose panel and button are given;
    // onChange runs after each edit the panel makes.
    void showForStage (SequencerComponent* panel, int index, juce::Rectangle<int> anchor, std::function<void()> changed)
    {
        stagePanel = panel;
        stageIndex = index;
        anchorBounds = anchor;
        onChange = std::move (changed);
        hasTarget = true;
        refresh();
        open();
    }

    // Re-reads the stage's module.
    void refresh() {}

    // Raised when the panel changed the module's mode; the page answers
    // and clears it.
    bool modeChanged = false;

    PitchSequencerManager& manager;
    SequencerComponent* stagePanel = nullptr;
    int stageIndex = 0;
    juce::Rectangle<int> anchorBounds;
    std::function<void()> onChange;
    bool hasTarget = false;
};
