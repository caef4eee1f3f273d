#pragma once

// Views of the editor's root: the backdrop, bottom bar, title and logo
// behind the start page or the main page, after a number of timer ticks.
// Each view owns a processor whose files live in a scratch folder of its
// own, so rendering never touches the user's settings.

#include "LumivaneAudioProcessor.h"
#include "editor/root/ResizableComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class RootView : public juce::Component
{
public:
    struct Setup
    {
        // midiOutputDestination: the MIDI output is chosen before the root is built.
        int destination = LumivaneAudioProcessor::noDestination;
        int ticks = 0;              // timer ticks run after the processor is prepared
        juce::int64 seed = 1;       // the backdrop's random numbers
    };

    explicit RootView (const Setup&);
    ~RootView() override;

    ResizableComponent& getRoot() noexcept { return *root; }
    LumivaneAudioProcessor& getProcessor() noexcept { return *processor; }

private:
    juce::File folder;
    std::unique_ptr<LumivaneAudioProcessor> processor;
    std::unique_ptr<ResizableComponent> root;
};
