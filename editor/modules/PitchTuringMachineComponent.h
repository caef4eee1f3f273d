#pragma once

// The Morph panel: one pitch slider per playing stage; the detail layout
// adds a lock button per stage, the stage on/off buttons (MIDI chain), the
// sequence-length rocker, the split pitch-range dial, the rate-of-change
// knobs and, for a linked client, the loopers' start positions. The stage
// edit view shows per-stage note length and velocity instead of pitches.
// Touching a pitch slider locks its stage.

#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/look/NestledButtonLookAndFeel.h"
#include "editor/look/SimpleKnobLookAndFeels.h"
#include "editor/modules/SequencerComponent.h"
#include "editor/widgets/StandardButton.h"
#include "editor/widgets/StandardRockerControl.h"

#include <array>

class LumivaneAudioProcessor;
class TuringMachineMidiModule;

class PitchTuringMachineComponent : public SequencerComponent,
                                    private juce::Slider::Listener
{
public:
    // processor may be null (no playback to stop before looper starts move).
    PitchTuringMachineComponent (LumivaneAudioProcessor* processor, PanelLink link, PitchSequencerManager& manager,
                                 TuringMachineMidiModule& module, int pageMode, int entryId = -1);
    ~PitchTuringMachineComponent() override;

    void rebuildFromModule() override;
    void poll() override;
    void collapse() override;
    int getNumVisualStages() const override { return numVisualStages; }
    void setStageEditView (bool on) override;

    void resized() override;

    bool isStageEditView() const noexcept { return stageEditView; }
    bool isLooperPositionMode() const noexcept { return looperPositionMode; }
    int getSelectedLooper() const noexcept { return selectedLooper; }

    static constexpr int numStages = 16;
    std::array<StandardKnob, numStages> pitchSliders, noteLengthKnobs, velocityKnobs;
    std::array<StandardButton, numStages> onOffButtons, looperButtons, lockButtons;
    StandardRockerControl lengthRocker;
    StandardKnob changesKnob, frequencyKnob, rangeBottomKnob, rangeTopKnob;
    juce::Label rateLabel, rangeLabel;
    StandardButton changePositionsButton, backButton;
    StandardRockerControl looperRocker;

private:
    void sliderValueChanged (juce::Slider*) override;
    // A press on a stage's slider, before the slider moves to it.
    void sliderDragStarted (juce::Slider*) override;
    void refreshStages();
    void applyRangeLooks (int moduleMode, int transposeType);
    void rangeBottomMoved (double value);
    void rangeTopMoved (double value);
    void toggleLock (int stage);
    void toggleOn (int stage);
    void moveLooperStart (int stage);
    void setLooperPositionMode (bool on);
    int sequenceLength() const;

    LumivaneAudioProcessor* const processor;
    TuringMachineMidiModule& morph;
    const int pageMode;
    bool stageEditView = false;
    bool looperPositionMode = false;
    int selectedLooper = 0;
    int shownLooperCount = 5;
    int numVisualStages = 8;

    NestledButtonLookAndFeel lowerStageButtonLook { 6.0f, false, false, true, true };
    NestledButtonLookAndFeel lockButtonLook { 6.0f, true, true, false, false };
    NestledButtonLookAndFeel modeButtonLook { 12.0f, true, true, false, false };
    std::array<SimpleSliderLookAndFeel, numStages> sliderLooks;
    IntDialKnobLookAndFeel changesLook, frequencyLook;
    IntDialKnobLookAndFeel bottomIntLook, topIntLook;
    ScalarDialKnobLookAndFeel bottomScalarLook, topScalarLook;
    PitchDialKnobLookAndFeel bottomPitchLook, topPitchLook;
    SimpleRotaryKnobLookAndFeel stageKnobLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchTuringMachineComponent)
};
