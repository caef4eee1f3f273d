/*
 * Builds the Channels panel: a box that picks the distribution method and a row of output-channel
 * dials, both written straight to the module. A dial move or a new method goes to the module, and
 * rebuildFromModule then reads the module back so the controls show what it stored. poll runs
 * repeatedly; it follows outside changes and, when the module raises its activity flag, restarts
 * the flash and keeps a copy of the mode, the output channels and the last output. While the flash
 * lasts, paintOverChildren draws a dot under each output that flashedOutputs picks from that copy.
 */
#include "editor/modules/ChannelsSequencerComponent.h"

#include "editor/look/AppFont.h"
#include "editor/widgets/TextLabel.h"
#include "engine/kinds/ChannelsMidiModule.h"

ChannelsSequencerComponent::ChannelsSequencerComponent (PanelLink linkToUse, PitchSequencerManager& manager,
                                                        ChannelsMidiModule& moduleToEdit, int id)
    : SequencerComponent (std::move (linkToUse), manager, &moduleToEdit, kind, id),
      channelsModule (moduleToEdit)
{
    boxLook.popupParent = this;
    methodBox.setLookAndFeel (&boxLook);
    methodBox.addItem ("Rotate", (int) ChannelsMode::Rotate);
    methodBox.addItem ("Random", (int) ChannelsMode::Random);
    methodBox.addItem ("Shift register", (int) ChannelsMode::ShiftRegister);
    methodBox.addItem ("Duplicate", (int) ChannelsMode::Duplicate);
    // dontSendNotification keeps the initial selection from counting as a user choice, so building
    // the panel sends nothing to the module.
    methodBox.setSelectedId ((int) channelsModule.getData().mode, juce::dontSendNotification);
    methodBox.onChange = [this] { methodChosen(); };
    addAndMakeVisible (methodBox);

    TextLabel::show (methodLabel, "Distribution method:", metrics.font2, juce::Justification::centredRight);
    methodLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (methodLabel);

    dialLook.zeroMeansAll = false;
    for (auto& dial : outputDials)
    {
        dial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        dial.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // 0 is the "Off" position and 1 to 16 are the MIDI channels, in whole steps.
        dial.setRange (0.0, 16.0, 1.0);
        // A double-click sets the dial to 0, which switches that output off.
        dial.setDoubleClickReturnValue (true, 0.0);
        dial.setLookAndFeel (&dialLook);
        dial.addListener (this);
        addAndMakeVisible (dial);
    }

    TextLabel::show (outputsLabel, "MIDI channel outputs", metrics.font4, juce::Justification::centred);
    outputsLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (outputsLabel);

    // Brings the dials and the box in line with the module's current data before the panel is
    // first shown.
    rebuildFromModule();
}

ChannelsSequencerComponent::~ChannelsSequencerComponent()
{
    for (auto& dial : outputDials)
    {
        dial.removeListener (this);
        dial.setLookAndFeel (nullptr);
    }
    methodBox.setLookAndFeel (nullptr);
}

void ChannelsSequencerComponent::methodChosen()
{
    // The module keeps an unchanged method silently; a new one releases
    // the notes the old method holds and is reported at once.
    channelsModule.setDistributionMode (methodBox.getSelectedId());
}

void ChannelsSequencerComponent::rebuildFromModule()
{
    // One copy of the data serves both the dials and the box, so they all show the same state of
    // the module.
    const auto data = channelsModule.getData();
    for (int i = 0; i < numOutputs; ++i)
    {
        auto& dial = outputDials[(size_t) i];
        // A dial is only rewritten when its rounded value differs, which leaves a dial alone while
        // its value still matches; dontSendNotification keeps this from calling sliderValueChanged
        // again.
        if (juce::roundToInt (dial.getValue()) != data.outputs[i])
            dial.setValue (data.outputs[i], juce::dontSendNotification);
    }

    if (methodBox.getSelectedId() != (int) data.mode)
        methodBox.setSelectedId ((int) data.mode, juce::dontSendNotification);
}

void ChannelsSequencerComponent::poll()
{
    // Undo, presets and automation show at once, as on the other panels.
    followOutsideChange();

    // The module stores the output before it raises the flag.
    if (channelsModule.activity.exchange (false))
        flash.restart();

    // The copy is only refreshed while the flash is active, and painting reads the copy rather
    // than the module.
    if (flash.isActive())
    {
        const auto data = channelsModule.getData();
        // In these two modes a note goes to several outputs, so every used output lights up, not
        // only the last one.
        multiOutput = data.mode == ChannelsMode::Duplicate || data.mode == ChannelsMode::ShiftRegister;
        std::copy (std::begin (data.outputs), std::end (data.outputs), std::begin (flashChannels));
        lastOutput = channelsModule.lastOutput.load();
    }
}

std::array<bool, ChannelsSequencerComponent::numOutputs>
    ChannelsSequencerComponent::flashedOutputs (bool multi, const int (&channels)[numOutputs], int last)
{
    // Example: multi true, channels {1, 0, 3, 0, 0}, last 4 gives {true, false, true, false,
    // true}. When multi is false and last is -1, nothing lights up.
    std::array<bool, numOutputs> lit {};
    for (int i = 0; i < numOutputs; ++i)
        lit[(size_t) i] = (multi && channels[i] != 0) || last == i;
    return lit;
}

std::array<bool, ChannelsSequencerComponent::numOutputs> ChannelsSequencerComponent::getFlashedOutputs() const
{
    return flashedOutputs (multiOutput, flashChannels, lastOutput);
}

void ChannelsSequencerComponent::paintOverChildren (juce::Graphics& g)
{
    // Outside a flash nothing is drawn over the dials.
    if (! flash.isActive())
        return;

    g.setColour (flash.dotColour (palette.colour5));
    const auto lit = getFlashedOutputs();
    for (int i = 0; i < numOutputs; ++i)
        if (lit[(size_t) i])
            g.fillEllipse (NoteFlash::dotArea (outputDials[(size_t) i].getBounds()));
    flash.paintDone();
}

void ChannelsSequencerComponent::resized()
{
    const int w = getWidth();
    constexpr int size = 112;
    const int gap = metrics.margin;
    // Five 112-pixel dials and four gaps make up the row, which is then centred horizontally.
    const int rowWidth = numOutputs * size + (numOutputs - 1) * gap;
    const int top = (getHeight() - size) / 2;

    int x = (w - rowWidth) / 2;
    for (auto& dial : outputDials)
    {
        dial.setBounds (x, top, size, size);
        x += size + gap;
    }

    outputsLabel.setBounds (0, top + size + 8, w, 20);

    // The label keeps its text unsqueezed (176 at least).
    const int labelWidth = juce::jmax (176, AppFont::textWidth (metrics.font2, methodLabel.getText()) + metrics.layout16);
    // Wide enough for "Shift register" in the box font, unsqueezed.
    constexpr int boxWidth = 176;
    // The method row is 24 high and ends 16 pixels above the dials.
    const int rowY = top - 16 - 24;
    // The label and the box together are centred as a single unit.
    const int left = (w - labelWidth - boxWidth) / 2;
    methodLabel.setBounds (left, rowY, labelWidth, 24);
    methodBox.setBounds (left + labelWidth, rowY, boxWidth, 24);
}

void ChannelsSequencerComponent::sliderValueChanged (juce::Slider* slider)
{
    for (int i = 0; i < numOutputs; ++i)
    {
        if (slider != &outputDials[(size_t) i])
            continue;

        // The module receives the raw slider value; the following rebuild shows whatever the
        // module kept.
        channelsModule.setOutputChannel (i, slider->getValue());
        rebuildFromModule();
        // Only one dial can match, so the loop stops there.
        return;
    }
}
