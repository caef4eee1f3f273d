#pragma once

// Views of the presets page and the overflow menu over a stand-in main
// page. Each view owns a processor of its own whose files live in a private
// temporary folder, removed with the view.

#include "editor/look/AppPalette.h"
#include "editor/pages/OverflowMenu.h"
#include "editor/pages/ParametersComponent.h"
#include "editor/pages/PresetsComponent.h"
#include "processor/LumivaneAudioProcessor.h"

#include <memory>

// A processor with its settings, presets and link sockets in a fresh
// private folder (removed at the end), and no version check.
class SandboxProcessor
{
public:
    SandboxProcessor();
    ~SandboxProcessor();

    LumivaneAudioProcessor& get() noexcept { return *processor; }
    const juce::File& getFolder() const noexcept { return folder; }

    // Saves the current state as a user preset for the products; with a
    // client state the file carries it as a preset saved with one does.
    void addUserPreset (const juce::String& name, const juce::Array<int>& products,
                        const juce::String& clientState = {});

private:
    juce::File folder;
    std::unique_ptr<LumivaneAudioProcessor> processor;

    JUCE_DECLARE_NON_COPYABLE (SandboxProcessor)
};

// The main page's area with a stand-in for its content, under the presets
// page and the overflow menu, as the main page holds them.
class PagesView : public juce::Component
{
public:
    PagesView();
    ~PagesView() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    SandboxProcessor sandbox;
    PresetsComponent presets { &sandbox.get() };
    ParametersComponent parameters { sandbox.get(), sandbox.get().manager };
    OverflowMenu menu { sandbox.get(), sandbox.get().manager, sandbox.get().clientUpdates,
                        sandbox.get().parameterState, sandbox.get().undoManager, presets, &parameters };

private:
    const AppPalette palette {};
};
