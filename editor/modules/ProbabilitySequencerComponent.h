#pragma once

// The panel of the Probability module: one percentage dial per step with a
// dot under the current step, and the ten latest notes that met the module
// as display-only sliders (oldest left), dimmed when they were dropped. The
// open stage adds the step-count rocker. Sends nothing to a client.

#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/look/SimpleKnobLookAndFeels.h"
#include "editor/modules/SequencerComponent.h"
#include "editor/widgets/StandardKnob.h"
#include "editor/widgets/StandardRockerControl.h"
#include "engine/kinds/ProbabilityMidiModule.h"

#include <array>
#include <memory>

class ProbabilitySequencerComponent : public SequencerComponent, private juce::Slider::Listener
{
public:
    static constexpr int kind = 8;
    static constexpr int numSteps = ProbabilityMidiModule::numProbabilities;
    static constexpr int numSlots = ProbabilityMidiModule::numDecisions;

    ProbabilitySequencerComponent (PanelLink link, PitchSequencerManager& manager, ProbabilityMidiModule& module,
                                   int entryId);
    ~ProbabilitySequencerComponent() override;

    void rebuildFromModule() override;
    void poll() override;
    int getNumVisualStages() const override { return numSlots; }

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    // "1 Step", "3 Steps".
    static juce::String stepCountText (int count);
    // The step dials' size for a sequence of `length` steps.
    static int dialSizeFor (int length) noexcept;

    int getRingIndex() const noexcept { return ringIndex; }
    int getShownStep() const noexcept { return shownStep; }
    // Whether the note in slot j passed (its stage-on mark).
    bool slotPassed (int j) const noexcept { return sliderLooks[(size_t) j].showCentreDot; }

    std::array<StandardKnob, numSteps> stepDials;
    StandardRockerControl stepRocker;
    std::array<StandardKnob, numSlots> noteSliders;

private:
    void sliderValueChanged (juce::Slider*) override;
    void consumeDecisions();

    ProbabilityMidiModule& probabilityModule;
    int shownLength = 1;
    int shownStep = 0;
    int ringIndex = 0;
    int decisionsListed = 0;   // entries of the module's list that hold real notes

    std::array<SimpleSliderLookAndFeel, numSlots> sliderLooks;
    PercentDialKnobLookAndFeel dialLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProbabilitySequencerComponent)
};
