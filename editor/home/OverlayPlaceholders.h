#pragma once

// The pages the main page owns that are built elsewhere (editor/pages):
// the presets page and the overflow menu, and a stand-in for the
// assignable-parameters page with the class name, constructor and
// operations the main page uses, until the real page replaces it.

#include "editor/home/OverlayStub.h"
#include "editor/pages/OverflowMenu.h"
#include "editor/pages/PresetsComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class IpcManager;
class LumivaneAudioProcessor;
class PitchSequencerManager;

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
