#pragma once

// The Timing panel: each delay drawn as a pair of overlapping circles, one
// fixed and one sliding right as the delay grows, with knobs that draw only
// their value and a drag hint so the circles show through. The overview
// names the mode (and shows the swing knob in Swing); the open stage adds
// the mode box and the mode's own controls.

#include "editor/look/ComboBoxLookAndFeels.h"
#include "editor/look/TextFit.h"
#include "editor/modules/SequencerComponent.h"
#include "editor/modules/TimingPanelRules.h"
#include "editor/widgets/StandardComboBox.h"
#include "editor/widgets/StandardKnob.h"
#include "editor/widgets/StandardRockerControl.h"

#include <array>

class TimingMidiModule;

class TimingSequencerComponent : public SequencerComponent,
                                 private juce::Slider::Listener
{
public:
    TimingSequencerComponent (PanelLink link, PitchSequencerManager& manager, TimingMidiModule* module, int entryId);
    ~TimingSequencerComponent() override;

    void rebuildFromModule() override;
    void poll() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Draws only the knob's value with its suffix and an up/down drag hint.
    class VennDiagramKnob : public juce::LookAndFeel_V4,
                            public TextFit::Source
    {
    public:
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
        std::vector<TextFit::Text> textsOf (juce::Component&) override;

        // The value text of a knob drawn in `area`, kept left of its chevrons.
        TextFit::Text valueText (const juce::Slider&, juce::Rectangle<int> area) const;

        juce::String suffix;
        const AppPalette palette {};
        const AppMetrics metrics {};
    };

    int getShownMode() const noexcept { return shownMode; }
    int getFlashCountdown() const noexcept { return flashCountdown; }
    float getStepAmount (int index) const { return stepAmounts[(size_t) index]; }

    // Children, public for tests and screenshots.
    StandardComboBox modeBox;
    juce::Label modeCaption, title;
    StandardComboBox divisionBox;
    juce::Label divisionCaption;
    StandardKnob swingKnob, delayKnob;
    juce::Label delayCaption;
    std::array<StandardKnob, TimingPanelRules::maxSteps> stepKnobs;
    StandardRockerControl lengthRocker;

private:
    void sliderValueChanged (juce::Slider*) override;
    void drawPair (juce::Graphics&, juce::Rectangle<int> bounds, float amount, float flash, bool big) const;

    TimingMidiModule* const timing;

    int shownLength = 8;
    int shownMode = 0;
    std::array<float, TimingPanelRules::maxSteps> stepAmounts {};
    int currentStep = 0;
    int flashCountdown = 0;
    int shownProgressionType = 0;

    const juce::NormalisableRange<double> delayRange = TimingPanelRules::delayRange();
    const juce::NormalisableRange<double> stepRange = TimingPanelRules::stepRange();

    VennDiagramKnob percentLook, millisecondsLook;
    StandardComboBoxLookAndFeel boxLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimingSequencerComponent)
};
