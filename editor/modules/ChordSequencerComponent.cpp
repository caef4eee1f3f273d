/*
 * Builds the Chord panel: a row of harmony dials, each setting one harmony's interval in scale
 * steps, with 0 meaning off. A dial move goes to the module through setHarmony, and
 * rebuildFromModule reads the intervals back. poll follows outside changes and restarts the flash
 * when the module reports a played chord. While the flash lasts, paintOverChildren draws a dot
 * under each dial whose interval is not zero.
 */
#include "editor/modules/ChordSequencerComponent.h"

#include "engine/kinds/ChordMidiModule.h"

ChordSequencerComponent::ChordSequencerComponent (PanelLink linkToUse, PitchSequencerManager& manager,
                                                  ChordMidiModule& moduleToEdit, int id)
    : SequencerComponent (std::move (linkToUse), manager, &moduleToEdit, kind, id),
      chordModule (moduleToEdit)
{
    // An interval of 0 is shown as "Off" instead of a number.
    dialLook.zeroText = "Off";

    for (auto& dial : harmonyDials)
    {
        dial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        dial.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        dial.setRange (ChordMidiModule::minInterval, ChordMidiModule::maxInterval, 1.0);
        // A double-click returns the dial to 0, which switches that harmony off.
        dial.setDoubleClickReturnValue (true, 0.0);
        dial.setLookAndFeel (&dialLook);
        dial.addListener (this);
        addAndMakeVisible (dial);
    }

    rebuildFromModule();
}

ChordSequencerComponent::~ChordSequencerComponent()
{
    for (auto& dial : harmonyDials)
    {
        dial.removeListener (this);
        dial.setLookAndFeel (nullptr);
    }
}

void ChordSequencerComponent::rebuildFromModule()
{
    for (int i = 0; i < numHarmonies; ++i)
    {
        auto& dial = harmonyDials[(size_t) i];
        const auto interval = chordModule.getHarmony (i).interval;
        // A dial is only rewritten when it differs from the module, and without a notification, so
        // reading back never sends another edit.
        if (juce::roundToInt (dial.getValue()) != interval)
            dial.setValue (interval, juce::dontSendNotification);
    }
}

void ChordSequencerComponent::poll()
{
    followOutsideChange();

    // Raised by the audio thread after the harmonies went out; notes
    // harmonised while another panel was selected flash now.
    if (chordModule.chordPlayed.exchange (false))
        flash.restart();
}

void ChordSequencerComponent::paintOverChildren (juce::Graphics& g)
{
    if (! flash.isActive())
        return;

    g.setColour (flash.dotColour (palette.colour5));
    // The dots follow the dials' current values, so a harmony switched off during the flash loses
    // its dot.
    for (auto& dial : harmonyDials)
        if (juce::roundToInt (dial.getValue()) != 0)
            g.fillEllipse (NoteFlash::dotArea (dial.getBounds()));
    flash.paintDone();
}

void ChordSequencerComponent::resized()
{
    constexpr int size = 112;
    const int gap = metrics.margin;
    // Five 112-pixel dials plus four gaps, centred in both directions.
    const int rowWidth = numHarmonies * size + (numHarmonies - 1) * gap;
    int x = (getWidth() - rowWidth) / 2;
    const int y = (getHeight() - size) / 2;
    for (auto& dial : harmonyDials)
    {
        dial.setBounds (x, y, size, size);
        x += size + gap;
    }
}

void ChordSequencerComponent::sliderValueChanged (juce::Slider* slider)
{
    for (int i = 0; i < numHarmonies; ++i)
    {
        if (slider != &harmonyDials[(size_t) i])
            continue;

        // Interval and switch in one locked step, reported deferred.
        chordModule.setHarmony (i, juce::roundToInt (slider->getValue()), false);
        // Reads the module back so the dial shows the interval it actually stored.
        rebuildFromModule();
        return;
    }
}
