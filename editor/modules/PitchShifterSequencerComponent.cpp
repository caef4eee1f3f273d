/*
 * Builds the Shift panel: one rotary pitch knob per voice, shown up to the active looper count.
 * rebuildFromModule resets visibility and loads each knob with the module's output pitch for the
 * manager's context. poll redoes visibility and layout only when the looper count changes, then
 * follows outside changes. A knob move writes the rounded pitch for that voice to the module and
 * sends the config.
 */
#include "editor/modules/PitchShifterSequencerComponent.h"

#include "editor/modules/StagePanelRules.h"
#include "engine/PitchSequencerManager.h"
#include "engine/kinds/PitchShifterMidiModule.h"

PitchShifterSequencerComponent::PitchShifterSequencerComponent (PanelLink linkToUse, PitchSequencerManager& manager,
                                                                PitchShifterMidiModule& moduleToEdit, int mode, int id)
    : SequencerComponent (std::move (linkToUse), manager, &moduleToEdit, PitchSequencerManager::PitchShifter, id),
      shifter (moduleToEdit), pageMode (mode), pitchLook (pitchScaleOf (manager))
{
    pitchLook.displayMode = DialText::quantisedOffset;
    // shownCount is set before the loop so that knobs above it start hidden.
    shownCount = activeLooperCount();

    // The constructor sets no knob values; they stay at the slider default until a rebuild loads
    // them.
    const auto limit = StagePanelRules::shiftPitchLimit (pageMode);
    for (int i = 0; i < numKnobs; ++i)
    {
        auto& knob = pitchKnobs[(size_t) i];
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (-limit, limit, 1.0);
        knob.setDoubleClickReturnValue (true, 0.0);
        knob.setPopupDisplayEnabled (false, false, nullptr, 2000);
        knob.setLookAndFeel (&pitchLook);
        knob.addListener (this);
        addChildComponent (knob);
        knob.setVisible (i < shownCount);
    }
}

PitchShifterSequencerComponent::~PitchShifterSequencerComponent()
{
    // pitchLook is declared after the knobs and so is destroyed first; the pointers are cleared
    // before that happens.
    for (auto& knob : pitchKnobs)
    {
        knob.removeListener (this);
        knob.setLookAndFeel (nullptr);
    }
}

// A knob per looper the base may count.
static_assert (PitchShifterSequencerComponent::numKnobs == MidiModule::numVoices);

void PitchShifterSequencerComponent::rebuildFromModule()
{
    shownCount = activeLooperCount();
    const auto settings = sequencerManager.getContextSnapshot();

    for (int i = 0; i < numKnobs; ++i)
    {
        auto& knob = pitchKnobs[(size_t) i];
        knob.setVisible (i < shownCount);
        // The knob shows getOutputPitch for the context, set without notification so nothing is
        // written back.
        knob.setValue (shifter.getOutputPitch (i, settings), juce::dontSendNotification);
    }

    resized();
    repaint();
}

void PitchShifterSequencerComponent::poll()
{
    // Values are left alone here; only visibility and layout follow a changed count.
    if (looperCountChanged (shownCount))
    {
        for (int i = 0; i < numKnobs; ++i)
            pitchKnobs[(size_t) i].setVisible (i < shownCount);
        resized();
    }

    followOutsideChange (false);
}

void PitchShifterSequencerComponent::sliderValueChanged (juce::Slider* slider)
{
    for (int i = 0; i < numKnobs; ++i)
        if (slider == &pitchKnobs[(size_t) i])
            shifter.setPitch (i, (int) std::lround (slider->getValue()), false);

    // The config is sent for any slider, even one that matched no knob.
    sendModuleConfigToClient();
}

void PitchShifterSequencerComponent::resized()
{
    // Hidden knobs get their place on the grid too.
    const auto count = juce::jmax (1, shownCount);
    for (int i = 0; i < numKnobs; ++i)
        pitchKnobs[(size_t) i].setBounds (StagePanelRules::shiftKnobBounds (i, count, getWidth(), getHeight()));
}
