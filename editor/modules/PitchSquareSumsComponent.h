#pragma once

// The panel of the Sum module: one vertical pitch slider per stage (they
// feed the sequence visual); in the open stage the period dials, the
// stage-count rocker and the current output; in the stage edit view a
// note-length and a velocity knob per stage in place of the sliders.

#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/look/SimpleKnobLookAndFeels.h"
#include "editor/modules/SequencerComponent.h"
#include "editor/widgets/StandardKnob.h"
#include "editor/widgets/StandardRockerControl.h"

#include <array>
#include <memory>

class SquaresMidiModule;

class PitchSquareSumsComponent : public SequencerComponent, private juce::Slider::Listener
{
public:
    static constexpr int kind = 6;
    static constexpr int numStages = 8;

    PitchSquareSumsComponent (PanelLink link, PitchSequencerManager& manager, SquaresMidiModule& module, int entryId,
                              int pageMode);
    ~PitchSquareSumsComponent() override;

    void collapse() override;
    void rebuildFromModule() override;
    void poll() override;
    int getNumVisualStages() const override { return visualCount; }
    void setStageEditView (bool on) override;

    void resized() override;

    bool isEditView() const noexcept { return editView; }
    // Scale-degree display: MIDI chain, Transpose mode, degree transposition.
    bool showsDegrees() const;

    std::array<StandardKnob, numStages> pitchSliders;
    std::array<StandardKnob, numStages> noteLengthKnobs;
    std::array<StandardKnob, numStages> velocityKnobs;
    std::array<StandardKnob, numStages> periodDials;
    StandardRockerControl stageRocker;
    juce::Label outputLabel;

private:
    void sliderValueChanged (juce::Slider*) override;
    int stageCount() const;

    SquaresMidiModule& sumModule;
    const int pageMode;
    bool editView = false;
    int visualCount = 4;

    std::array<SimpleSliderLookAndFeel, numStages> sliderLooks;
    IntDialKnobLookAndFeel periodLook;
    SimpleRotaryKnobLookAndFeel factorLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchSquareSumsComponent)
};
