#pragma once

// The progression panel of the selected stage: when its sequence advances
// ("a time period ends", "a loop finishes", "a note is received") with the
// period (free seconds or a synced note value) or the MIDI-channel filter
// that goes with the choice. It covers the main page, veils it and shows a
// one-row card just above the "Change progression" button.
//
// The panel writes the module's progression directly and re-reads it in
// refresh. Message thread only; refresh may run under the manager's chain
// lock (the page's tick), the module setters take only the module's lock.

#include "editor/home/StageOptionCard.h"
#include "editor/home/StageOptionRules.h"
#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/ComboBoxLookAndFeels.h"
#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/widgets/StandardButton.h"
#include "editor/widgets/StandardComboBox.h"
#include "editor/widgets/StandardKnob.h"
#include "engine/EngineRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class ProgressionComponent : public StageOptionCard,
                             private juce::Slider::Listener
{
public:
    explicit ProgressionComponent (PitchSequencerManager& managerToUse);
    ~ProgressionComponent() override;

    // Opens the panel when the stage names a chain entry with a module;
    // onChange runs after each edit and when the panel closes itself.
    void showForStage (int index, int mode, juce::Rectangle<int> anchor, std::function<void()> changed);

    // Re-reads the stage's progression.
    void refresh() override;

    // The edits the selector and the button make.
    void applyAdvanceType();
    void toggleFreeTiming();

    int getCardWidth() const;
    juce::Rectangle<int> getCardBounds() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    int pageMode = ProductTypes::PageMode::none;

    juce::Label advanceLabel;
    StandardComboBox advanceSelector;
    StandardKnob secondsKnob, musicalKnob;
    StandardButton freeTimingButton;
    std::array<StandardKnob, ProgressionSettings::numChannelFilters> channelKnobs;
    juce::Label channelLabel;

private:
    void sliderValueChanged (juce::Slider*) override;

    juce::Rectangle<int> keptOpenArea() const override { return getCardBounds(); }
    // Also drops the stage, so the card takes its stage-less width.
    void closeOnPress() override;

    void fillAdvanceChoices (MidiModule&, int selectedType);
    void setFreeTimingAppearance (bool notSynced);
    void layOut();

    const AppPalette palette {};
    const AppMetrics metrics {};

    MidiChannelDialKnobLookAndFeel channelLook;
    SecondsDialKnobLookAndFeel secondsLook;
    ClockOptionsDialKnobLookAndFeel musicalLook;
    StandardComboBoxLookAndFeel selectorLook;

    int shownType = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressionComponent)
};
