#pragma once

// The pages the main page owns that are built in editor/pages. The
// assignable-parameters page is still a stand-in with the class name,
// constructor and operations the main page uses; the real page replaces it
// by swapping the stand-in for its own header. A stand-in must never share
// its name with a built page: the program would hold two classes of one name.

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
