#pragma once

// The panel of the Step module: one vertical pitch slider per playing
// stage (they feed the sequence visual). The open stage adds the stage
// on/off buttons (MIDI chain), the sequence-length rocker and, for a linked
// client, the editing of the loopers' start positions; its stage edit view
// shows a note-length and a velocity knob per stage in place of the
// sliders. The only panel that offers step recording.

#include "editor/look/NestledButtonLookAndFeel.h"
#include "editor/look/SimpleKnobLookAndFeels.h"
#include "editor/modules/SequencerComponent.h"
#include "editor/modules/StepPanelRules.h"
#include "editor/widgets/StandardButton.h"
#include "editor/widgets/StandardKnob.h"
#include "editor/widgets/StandardRockerControl.h"

#include <array>
#include <memory>

class LumivaneAudioProcessor;
class StepSequencerMidiModule;

class PitchStepSequencerComponent : public SequencerComponent, private juce::Slider::Listener
{
public:
    static constexpr int kind = 3;
    static constexpr int numStages = StepPanelRules::maxStages;
    static constexpr int numVoices = 7;
    static constexpr int stageAreaHeight = 314;
    // Polls the panel keeps following recorded pitches after recording
    // ends (half a second at 24 Hz).
    static constexpr int recordingFollowPolls = 12;

    // processor may be null (no transport to stop).
    PitchStepSequencerComponent (LumivaneAudioProcessor* processor, PanelLink link, PitchSequencerManager& manager,
                                 StepSequencerMidiModule& module, int entryId, int pageMode);
    ~PitchStepSequencerComponent() override;

    void rebuildFromModule() override;
    void poll() override;
    void collapse() override;
    void convertStagePitches() override;
    int getNumVisualStages() const override { return numVisualStages; }
    void setStageEditView (bool on) override;

    void resized() override;

    bool isEditView() const noexcept { return stageEditView; }
    bool isLooperPositionMode() const noexcept { return looperPositionMode; }
    int getSelectedLooper() const noexcept { return selectedLooper; }
    const SimpleSliderLookAndFeel& sliderLook (int stage) const { return sliderLooks[(size_t) stage]; }

    // The clicks, as the buttons make them.
    void stageButtonClicked (int stage);
    void looperPositionClicked (int stage);
    void changeLooperPositionsClicked();
    void backClicked();

    std::array<StandardKnob, numStages> pitchSliders;
    std::array<StandardKnob, numStages> noteLengthKnobs;
    std::array<StandardKnob, numStages> velocityKnobs;
    std::array<StandardButton, numStages> stageButtons;
    std::array<StandardButton, numStages> looperButtons;
    StandardButton changeLooperPositionsButton;
    StandardButton backButton;
    StandardRockerControl looperRocker;
    StandardRockerControl lengthRocker;

private:
    void sliderValueChanged (juce::Slider*) override;
    int sequenceLength() const;
    // The stage the selected looper stands on now.
    int selectedLooperStage() const;

    LumivaneAudioProcessor* const processor;
    StepSequencerMidiModule& stepModule;
    const int pageMode;

    bool looperPositionMode = false;
    int selectedLooper = 0;
    int numVisualStages = 8;
    bool stageEditView = false;
    int shownLooperCount = 5;
    int rebuildCountdown = 0;

    // Looks outlive the controls that use them only through the
    // destructor, which detaches every control first.
    NestledButtonLookAndFeel stageButtonLook { 6.0f, false, false, true, true };
    NestledButtonLookAndFeel changeLooksLook { 12.0f, true, true, false, false };
    NestledButtonLookAndFeel backLook { 12.0f, false, true, false, true };
    std::array<SimpleSliderLookAndFeel, numStages> sliderLooks;
    SimpleRotaryKnobLookAndFeel factorLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchStepSequencerComponent)
};
