#pragma once

// The Weight panel: per stage a pitch slider and, in the detail layout, the
// stage's chance below it; the stage edit view shows per-stage note length
// and velocity instead. A rocker sets how many stages are shown.

#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/look/SimpleKnobLookAndFeels.h"
#include "editor/modules/SequencerComponent.h"
#include "editor/widgets/StandardRockerControl.h"

#include <array>

class RandomizerMidiModule;

class PitchRandomizerSequencerComponent : public SequencerComponent,
                                          private juce::Slider::Listener
{
public:
    PitchRandomizerSequencerComponent (PanelLink link, PitchSequencerManager& manager, RandomizerMidiModule& module,
                                       int pageMode, int entryId = -1);
    ~PitchRandomizerSequencerComponent() override;

    void rebuildFromModule() override;
    void poll() override;
    void collapse() override;
    int getNumVisualStages() const override { return shownStages; }
    void setStageEditView (bool on) override;

    void resized() override;

    int getShownStages() const noexcept { return shownStages; }
    bool isStageEditView() const noexcept { return stageEditView; }

    static constexpr int numStages = 8;
    std::array<StandardKnob, numStages> pitchSliders, probabilityKnobs, noteLengthKnobs, velocityKnobs;
    StandardRockerControl stageCountRocker;

private:
    void sliderValueChanged (juce::Slider*) override;
    void stepStageCount (int step);

    RandomizerMidiModule& randomizer;
    const int pageMode;
    int shownStages = 8;
    bool stageEditView = false;

    std::array<SimpleSliderLookAndFeel, numStages> sliderLooks;
    PercentDialKnobLookAndFeel probabilityLook;
    SimpleRotaryKnobLookAndFeel stageKnobLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchRandomizerSequencerComponent)
};
