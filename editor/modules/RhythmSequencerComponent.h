#pragma once

// The Beat panel: the rhythm's steps as a grid of round pads joined by short
// bars, the current step marked. The open stage adds the length rocker, the
// rhythm type box and the type's knobs (pulses and offset, or the morph
// rate with a hint about locking). Secondary views lay per-step note-length
// or velocity knobs over the pads. In the Morph type a long press on a pad
// locks or unlocks its step.

#include "editor/look/ComboBoxLookAndFeels.h"
#include "editor/look/TextFit.h"
#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/look/SimpleKnobLookAndFeels.h"
#include "editor/modules/BeatPanelRules.h"
#include "editor/modules/SequencerComponent.h"
#include "editor/widgets/StandardButton.h"
#include "editor/widgets/StandardComboBox.h"
#include "editor/widgets/StandardKnob.h"
#include "editor/widgets/StandardRockerControl.h"

#include <array>
#include <functional>

class RhythmMidiModule;

class RhythmSequencerComponent : public SequencerComponent,
                                 private juce::Slider::Listener,
                                 private juce::AsyncUpdater
{
public:
    RhythmSequencerComponent (PanelLink link, PitchSequencerManager& manager, RhythmMidiModule* module, int pageMode,
                              int entryId);
    ~RhythmSequencerComponent() override;

    void rebuildFromModule() override;
    void poll() override;
    void collapse() override;
    juce::String getViewToggleText() const override;
    std::optional<std::pair<juce::String, juce::String>> nextSecondaryView() override;
    void resetSecondaryView() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Draws a pad: a disc, a dot in it on the current step, a small dot at
    // the top of a locked step.
    class BeatButtonLookAndFeel : public juce::LookAndFeel_V4,
                                  public TextFit::Source
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                                   bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
        std::vector<TextFit::Text> textsOf (juce::Component&) override { return {}; }

        // The pad's fill and its current-step mark.
        std::pair<juce::Colour, juce::Colour> colours (bool highlighted, bool down) const;

        const AppPalette palette {};
        const AppMetrics metrics {};
        bool isOn = false, isLocked = false, isCurrent = false, isDimmed = false;
    };

    // The clock of the long press (tests drive it).
    std::function<juce::uint32()> clock { [] { return juce::Time::getMillisecondCounter(); } };

    // The lock a long press toggles is reported from the message loop just
    // after the poll: the poll runs under the manager's chain lock, and a
    // report takes the processor's main lock, which comes first. Tests
    // deliver it at once with this.
    using juce::AsyncUpdater::handleUpdateNowIfNeeded;

    BeatPanelRules::View getView() const noexcept { return view; }
    int getPaintedStepCount() const noexcept { return paintedStepCount; }
    int getPressedStep() const noexcept { return press.getPressedStep(); }

    // Children, public for tests and screenshots.
    std::array<StandardButton, BeatPanelRules::maxSteps> stepButtons;
    std::array<BeatButtonLookAndFeel, BeatPanelRules::maxSteps> stepLooks;
    std::array<StandardKnob, BeatPanelRules::maxSteps> noteLengthKnobs;
    std::array<StandardKnob, BeatPanelRules::maxSteps> velocityKnobs;
    StandardRockerControl lengthRocker;
    StandardComboBox typeBox;
    StandardKnob pulsesKnob, offsetKnob, changesKnob, frequencyKnob;
    juce::Label hintLabel;

private:
    void sliderValueChanged (juce::Slider*) override;
    void handleAsyncUpdate() override;

    void stepClicked (int step);
    void stepStateChanged (int step);
    void typeChosen();
    void applyViewToKnobs();
    bool isMorphing() const;

    RhythmMidiModule* const rhythm;
    const int pageMode;

    BeatPanelRules::View view = BeatPanelRules::View::steps;
    int paintedStepCount = 8;
    BeatPanelRules::PadPress press;
    juce::uint32 pendingLockToggles = 0;   // one bit per step
    std::array<juce::Button::ButtonState, BeatPanelRules::maxSteps> lastButtonStates {};

    IntDialKnobLookAndFeel changesLook, frequencyLook, pulsesLook, offsetLook;
    StandardComboBoxLookAndFeel typeBoxLook;
    SimpleRotaryKnobLookAndFeel stepKnobLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RhythmSequencerComponent)
};
