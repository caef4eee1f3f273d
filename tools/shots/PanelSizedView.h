#pragma once

// One stage panel at the size the home page gives it (720 wide, 314 high in
// the overview, 436 with its stage open), on the editor's background, with
// a model of its own.

#include "editor/look/AppPalette.h"
#include "editor/modules/SequencerComponent.h"
#include "engine/PitchSequencerManager.h"

#include <functional>
#include <memory>

class PanelSizedView : public juce::Component
{
public:
    // Adds the panel's module to the chain and builds its panel.
    using Build = std::function<std::unique_ptr<SequencerComponent> (PitchSequencerManager&)>;

    static constexpr int panelWidth = 720, overviewHeight = 314, openHeight = 436;

    PanelSizedView (bool clientMode, bool open, const Build& build)
    {
        if (clientMode)
            manager.resetForClient();
        else
            manager.resetForMidiOutput();

        panel = build (manager);
        setSize (panelWidth, open ? openHeight : overviewHeight);
        addAndMakeVisible (*panel);
        panel->setBounds (getLocalBounds());
        if (open)
            panel->expand();
        else
            panel->collapse();
    }

    SequencerComponent& getPanel() { return *panel; }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (palette.colour1);
    }

private:
    const AppPalette palette {};
    juce::CriticalSection mainLock;
    juce::UndoManager undoManager;
    PitchSequencerManager manager { mainLock, &undoManager };
    std::unique_ptr<SequencerComponent> panel;
};
