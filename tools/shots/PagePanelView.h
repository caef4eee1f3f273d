#pragma once

// One stage panel where the home page puts it, alone in a chain of its own
// model, in the overview or with its stage open, on the editor's
// background with the panel area outlined.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/modules/SequencerComponent.h"
#include "engine/PitchSequencerManager.h"

#include <functional>
#include <memory>

class PagePanelView : public juce::Component
{
public:
    using Build = std::function<std::unique_ptr<SequencerComponent> (PitchSequencerManager&, MidiModule&)>;
    using Prepare = std::function<void (PitchSequencerManager&, MidiModule&)>;

    // The home page's panel area, closed and open.
    static inline const juce::Rectangle<int> overviewArea { 32, 36, 720, 314 };
    static inline const juce::Rectangle<int> openArea { 32, 36, 720, 436 };

    PagePanelView (bool clientMode, int kind, bool open, const Prepare& prepare, const Build& build,
                   const std::function<void (SequencerComponent&)>& afterBuild = {})
    {
        if (clientMode)
            manager.resetForClient();
        else
            manager.resetForMidiOutput();
        // The panel's module alone in the chain.
        while (manager.getNumModules() > 0)
            manager.deleteModule (0, true);
        manager.addModule (kind, true);

        MidiModule* module = nullptr;
        {
            const juce::ScopedLock cl (manager.chainLock);
            module = manager.getModule (0);
        }
        jassert (module != nullptr);
        if (prepare)
            prepare (manager, *module);

        setSize (metrics.designWidth, metrics.pageHeight);
        {
            // Built under the chain lock, as the home page builds its panels.
            const juce::ScopedLock cl (manager.chainLock);
            panel = build (manager, *module);
        }
        addAndMakeVisible (*panel);
        panel->setBounds (open ? openArea : overviewArea);
        if (open)
            panel->expand();
        else
            panel->collapse();

        {
            const juce::ScopedLock cl (manager.chainLock);
            panel->poll();
        }
        if (afterBuild)
            afterBuild (*panel);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (palette.colour1);
        g.setColour (palette.colour5.withAlpha (0.15f));
        g.drawRect (panel->getBounds());
    }

private:
    const AppPalette palette {};
    const AppMetrics metrics {};
    juce::CriticalSection mainLock;
    juce::UndoManager undoManager;
    PitchSequencerManager manager { mainLock, &undoManager };
    std::unique_ptr<SequencerComponent> panel;
};
