#pragma once

// What the mode and progression panels share: each opens over the main page
// for one stage of the chain, hangs a card by the button that opened it and
// closes on a press outside the part that stays open, telling the page
// through onChange. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MidiModule;
class PitchSequencerManager;

class StageOptionCard : public juce::Component
{
public:
    // stageIndex starts at noStage.
    StageOptionCard (PitchSequencerManager& managerToUse, int noStage);

    // Re-reads the stage's module.
    virtual void refresh() = 0;

    void mouseDown (const juce::MouseEvent&) override;

    PitchSequencerManager& manager;
    int stageIndex;
    juce::Rectangle<int> anchorBounds;
    std::function<void()> onChange;
    bool hasTarget = false;

protected:
    // Targets the stage, re-reads it and shows the panel in front.
    void openForStage (int index, juce::Rectangle<int> anchor, std::function<void()> changed);

    // The module of stageIndex, looked up under the chain lock, or null; the
    // page keeps it alive while it is attached (see SequencerComponent).
    MidiModule* moduleAtStage() const;

    // Where a press leaves the panel open, in its own coordinates.
    virtual juce::Rectangle<int> keptOpenArea() const = 0;

    // A press elsewhere: hides the panel and tells the page.
    virtual void closeOnPress();

    // A knob without a text box, Alt-click back to defaultValue, added
    // hidden (the panel shows the ones its stage has).
    void addKnob (juce::Slider&, juce::LookAndFeel&, juce::Slider::Listener&, double low, double high, double step,
                  double defaultValue, juce::Slider::SliderStyle = juce::Slider::RotaryHorizontalVerticalDrag);

    JUCE_DECLARE_NON_COPYABLE (StageOptionCard)
};
