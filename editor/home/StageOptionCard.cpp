/*
 * Base of a stage's option card. openForStage stores the stage, the anchor and the change
 * callback, refreshes the card and raises it. A press that OverlayPress judges outside
 * keptOpenArea hides the card and runs the callback. addKnob gives each knob the same setup.
 */
#include "editor/home/StageOptionCard.h"

#include "editor/widgets/OverlayPress.h"
#include "engine/PitchSequencerManager.h"

// Holds noStage as its index and has no target until openForStage.
StageOptionCard::StageOptionCard (PitchSequencerManager& managerToUse, int noStage)
    : manager (managerToUse), stageIndex (noStage)
{
}

void StageOptionCard::openForStage (int index, juce::Rectangle<int> anchor, std::function<void()> changed)
{
    stageIndex = index;
    anchorBounds = anchor;
    onChange = std::move (changed);
    hasTarget = true;
    refresh();
    setVisible (true);
    toFront (false);
}

MidiModule* StageOptionCard::moduleAtStage() const
{
    // Looks the module up on each call rather than keeping a pointer.
    return manager.getModule (stageIndex);
}

void StageOptionCard::mouseDown (const juce::MouseEvent& e)
{
    if (OverlayPress::closesCard (e, *this, keptOpenArea()))
        closeOnPress();
}

// Knobs are added hidden; a double-click or an Alt-click returns one to defaultValue. The caller
// keeps look and listener alive.
void StageOptionCard::addKnob (juce::Slider& knob, juce::LookAndFeel& look, juce::Slider::Listener& listener,
                               double low, double high, double step, double defaultValue,
                               juce::Slider::SliderStyle style)
{
    knob.setSliderStyle (style);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob.setRange (low, high, step);
    knob.setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys::altModifier);
    knob.setLookAndFeel (&look);
    knob.addListener (&listener);
    addChildComponent (knob);
}

void StageOptionCard::closeOnPress()
{
    // Hides first, so the callback sees the card closed.
    setVisible (false);
    if (onChange)
        onChange();
}
