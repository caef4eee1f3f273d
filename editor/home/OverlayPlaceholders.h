#pragma once

// Stand-ins for pages the main page owns that are built elsewhere: the
// presets page, the overflow menu and the assignable-parameters page
// (editor/pages). Each has the class name, constructor and operations the
// main page uses, so the real page replaces it by swapping this include
// for its own header.

#include "editor/home/OverlayStub.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class IpcManager;
class LumivaneAudioProcessor;
class PitchSequencerManager;

class PresetsComponent : public OverlayStub
{
public:
    explicit PresetsComponent (LumivaneAudioProcessor* processorToUse)
        : OverlayStub ("Presets"), processor (processorToUse) {}

    void showPresets (int mode)
    {
        pageMode = mode;
        open();
    }

    LumivaneAudioProcessor* processor;
    int pageMode = 0;
};

class OverflowMenu : public OverlayStub
{
public:
    OverflowMenu (LumivaneAudioProcessor& processorToUse, PitchSequencerManager& managerToUse, IpcManager& ipc,
                  juce::AudioProcessorValueTreeState& state, juce::UndoManager& undo, PresetsComponent& presets)
        : OverlayStub ("Additional Controls"), processor (processorToUse), manager (managerToUse), ipcManager (ipc),
          parameterState (state), undoManager (undo), presetsPage (presets) {}

    // Opens the menu for the page mode and the selected stage; onDisconnect
    // ends a client link from the menu.
    void configure (int mode, int stageIndex, std::function<void()> disconnect)
    {
        pageMode = mode;
        selectedStageIndex = stageIndex;
        onDisconnect = std::move (disconnect);
        open();
    }

    // The list's hook for its "Assignable Parameters" entry, set by the page.
    struct SettingsList
    {
        std::function<void (int stageIndex, bool withModeEntries)> onAssignableParameters;
    };
    SettingsList settingsList;

    LumivaneAudioProcessor& processor;
    PitchSequencerManager& manager;
    IpcManager& ipcManager;
    juce::AudioProcessorValueTreeState& parameterState;
    juce::UndoManager& undoManager;
    PresetsComponent& presetsPage;
    int pageMode = 0;
    int selectedStageIndex = -1;
    std::function<void()> onDisconnect;
};

class ParametersComponent : public OverlayStub
{
public:
    ParametersComponent (LumivaneAudioProcessor& processorToUse, PitchSequencerManager& managerToUse)
        : OverlayStub ("Assignable Parameters"), processor (processorToUse), manager (managerToUse) {}

    // Rebuilds the list for the stage's module and opens the page.
    void openForStage (int index, bool withModeEntries)
    {
        moduleIndex = index;
        showsModeEntries = withModeEntries;
        open();
    }

    LumivaneAudioProcessor& processor;
    PitchSequencerManager& manager;
    int moduleIndex = 0;
    bool showsModeEntries = false;
};
