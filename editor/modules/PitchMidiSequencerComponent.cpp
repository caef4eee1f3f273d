/*
 * Builds the MIDI-controlled module's panel and keeps it current. The constructor creates, per
 * voice, a display-only pitch dial and an editable channel dial, plus a root-note rocker and a
 * hidden last-note button. Each poll checks the manager's noteOnReceived flag, restarting the
 * flash and showing the button when it is set. It then counts the button's fade down and calls
 * rebuildFromModule, which rereads the active count, the pitches and the channel filters. Channel
 * dial moves write the module's progression and send the config; paintOverChildren draws flash
 * dots over pitch dials whose filter matches the last note's channel.
 */
#include "editor/modules/PitchMidiSequencerComponent.h"

#include "engine/music/MusicText.h"
#include "editor/look/AppFont.h"
#include "editor/widgets/TextLabel.h"
#include "engine/kinds/MidiControllerMidiModule.h"
#include "engine/PitchSequencerManager.h"

namespace
{
    // Gives a whole-number rotary dial with no text box; the pitch row and the channel row both
    // use it.
    void setUpDial (StandardKnob& knob, double minimum, double maximum)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.setRange (minimum, maximum, 1.0);
    }
}

PitchMidiSequencerComponent::PitchMidiSequencerComponent (PanelLink linkToUse, PitchSequencerManager& manager,
                                                          MidiControllerMidiModule& moduleToEdit, int id, int mode)
    : SequencerComponent (std::move (linkToUse), manager, &moduleToEdit, kind, id),
      midiModule (moduleToEdit),
      pageMode (mode),
      pitchLook (pitchScaleOf (manager))
{
    // The count is read before the loop because each dial pair's visibility depends on it.
    activeCount = readActiveCount();
    showsProgression = false;

    pitchLook.displayMode = DialText::signedOffset;
    pitchLook.dimWhenDisabled = false;
    // Channel value 0 shows as all channels, which matches channelFilter 0; paintOverChildren also
    // treats 0 as matching any channel.
    channelLook.zeroMeansAll = true;

    const auto context = manager.getContextSnapshot();
    const auto progression = midiModule.getProgression();
    // The pitch dials span plus and minus the page mode's pitch range. They are disabled, so they
    // only display getOutputPitch.
    const auto pitchSpan = (double) ProductTypes::pitchRange (ProductTypes::forPageMode (pageMode));

    for (int i = 0; i < numVoices; ++i)
    {
        auto& pitch = pitchKnobs[(size_t) i];
        setUpDial (pitch, -pitchSpan, pitchSpan);
        pitch.setValue (midiModule.getOutputPitch (i, context), juce::dontSendNotification);
        pitch.setLookAndFeel (&pitchLook);
        pitch.setEnabled (false);
        addChildComponent (pitch);
        // Voices at or above activeCount stay hidden until a rebuild raises the count.
        pitch.setVisible (i < activeCount);

        auto& channel = channelKnobs[(size_t) i];
        setUpDial (channel, 0.0, 16.0);
        channel.setValue (progression.channelFilter[i], juce::dontSendNotification);
        // A double-click resets the filter to 0, meaning all channels.
        channel.setDoubleClickReturnValue (true, 0.0);
        channel.setLookAndFeel (&channelLook);
        // Only the channel dials get the listener, so the pitch dials never write back to the
        // module.
        channel.addListener (this);
        addChildComponent (channel);
        channel.setVisible (i < activeCount);
    }

    for (auto* label : { &pitchLabel, &channelLabel })
    {
        TextLabel::style (*label, metrics.font4, juce::Justification::centred);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }
    pitchLabel.setText ("Looper pitches", juce::dontSendNotification);
    channelLabel.setText ("MIDI Channels", juce::dontSendNotification);

    rootRocker.getText = [this] { return "Root note: " + noteNumberToName (midiModule.getRootNote()); };
    // The step buttons are disabled at the ends of 0..127 and onStep clamps too, so the root never
    // leaves the MIDI note range.
    rootRocker.getStepEnablement = [this]
    {
        const auto root = midiModule.getRootNote();
        return std::make_pair (root > 0, root < 127);
    };
    rootRocker.onStep = [this] (int step)
    {
        midiModule.setRootNote (juce::jlimit (0, 127, midiModule.getRootNote() + step));
        sendModuleConfigToClient();
    };
    rootRocker.update();
    addAndMakeVisible (rootRocker);

    lastNoteButton.setLookAndFeel (&buttonLook);
    // lastNote starts as the header's default note-on, so the button has text before any note
    // arrives.
    lastNoteButton.setButtonText (lastNoteButtonText (lastNote.getNoteNumber()));
    lastNoteButton.onClick = [this]
    {
        // Takes the stored note as the root, then updates the rocker so its text follows.
        midiModule.setRootNote (lastNote.getNoteNumber());
        sendModuleConfigToClient();
        rootRocker.update();
    };
    addChildComponent (lastNoteButton);
}

PitchMidiSequencerComponent::~PitchMidiSequencerComponent()
{
    // The look-and-feel members are declared after the knobs, so they are destroyed first;
    // clearing the pointers here stops the knobs from pointing at destroyed looks.
    for (auto& k : pitchKnobs)
        k.setLookAndFeel (nullptr);
    for (auto& k : channelKnobs)
    {
        k.removeListener (this);
        k.setLookAndFeel (nullptr);
    }
    lastNoteButton.setLookAndFeel (nullptr);
}

juce::String PitchMidiSequencerComponent::lastNoteButtonText (int noteNumber)
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x82 Set as last note (")) + noteNumberToName (noteNumber) + ")";
}

int PitchMidiSequencerComponent::channelOf (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    // An empty message or a status byte of 0xf0 or above gives 0. Otherwise the result is the low
    // nibble plus one, so status 0x93 gives channel 4.
    if (message.getRawDataSize() < 1 || data[0] >= 0xf0)
        return 0;
    return (data[0] & 0x0f) + 1;
}

int PitchMidiSequencerComponent::readActiveCount() const
{
    // Clamped to 0..numVoices so the knob arrays are never indexed past 7.
    return juce::jlimit (0, numVoices, sequencerManager.getContextSnapshot().activeLooperOrOutputCount);
}

void PitchMidiSequencerComponent::rebuildFromModule()
{
    const auto count = readActiveCount();
    // The change is noted before activeCount is overwritten, so layout and repaint happen only
    // when the number of shown voices differs.
    const bool countChanged = count != activeCount;
    activeCount = count;

    const auto context = sequencerManager.getContextSnapshot();
    const auto progression = midiModule.getProgression();

    for (int i = 0; i < numVoices; ++i)
    {
        auto& pitch = pitchKnobs[(size_t) i];
        // Values are set without notification, so a rebuild never reaches sliderValueChanged or
        // writes back to the module.
        pitch.setValue (midiModule.getOutputPitch (i, context), juce::dontSendNotification);
        pitch.setVisible (i < activeCount);

        auto& channel = channelKnobs[(size_t) i];
        channel.setValue (progression.channelFilter[i], juce::dontSendNotification);
        channel.setVisible (i < activeCount);
    }

    rootRocker.update();
    lastNoteButton.setButtonText (lastNoteButtonText (lastNote.getNoteNumber()));

    if (countChanged)
    {
        resized();
        repaint();
    }
}

void PitchMidiSequencerComponent::poll()
{
    // The processor stores the note before it raises the flag, so the note
    // read after the exchange is at least as new as the flag.
    if (sequencerManager.noteOnReceived.exchange (false))
    {
        // The flash restarts at NoteFlash::length paints, and the button gets buttonPolls polls.
        flash.restart();
        buttonCounter = buttonPolls;
        lastNote = sequencerManager.getLastNoteOn();
        lastNoteButton.setButtonText (lastNoteButtonText (lastNote.getNoteNumber()));
        // The layout runs before the button is shown because the new text can change the button's
        // width.
        resized();
        lastNoteButton.setAlpha (1.0f);
        lastNoteButton.setVisible (true);
    }

    // The progression is copied on each poll while the flash lasts, so paint filters dots by the
    // current channel filters without reading the module.
    if (flash.isActive())
        flashProgression = midiModule.getProgression();

    if (buttonCounter > 0)
    {
        --buttonCounter;
        // The button stays opaque until only length polls remain, then fades: at buttonCounter 12
        // the alpha is 12 / 24 = 0.5, and at 0 the button is hidden.
        if (buttonCounter <= NoteFlash::length)
            lastNoteButton.setAlpha ((float) buttonCounter / (float) NoteFlash::length);
        if (buttonCounter == 0)
            lastNoteButton.setVisible (false);
    }

    // Rebuilding on every poll also follows outside changes of the module.
    rebuildFromModule();
}

void PitchMidiSequencerComponent::paintOverChildren (juce::Graphics& g)
{
    // With no flash active, nothing is drawn and the counter is not touched.
    if (! flash.isActive())
        return;

    g.setColour (flash.dotColour (palette.colour5));
    const auto channel = channelOf (lastNote);
    for (int i = 0; i < activeCount; ++i)
    {
        const auto filter = flashProgression.channelFilter[i];
        // A filter of 0 takes every channel. A system message gives channel 0, which matches only
        // filter 0.
        if (filter == 0 || filter == channel)
            g.fillEllipse (NoteFlash::dotArea (pitchKnobs[(size_t) i].getBounds()));
    }
    // The count drops after drawing, so the flash lasts length paints rather than length polls.
    flash.paintDone();
}

void PitchMidiSequencerComponent::resized()
{
    const int w = getWidth();
    const int m = metrics.margin;

    // The rocker's text gets 176 between its two buttons, and the last-note
    // button grows to its text where the panel has room.
    const int rockerWidth = 176 + 2 * metrics.layout13;
    rootRocker.setBounds ((w - rockerWidth) / 2, 8, rockerWidth, 44);
    const int textWidth = AppFont::textWidth (metrics.font4, lastNoteButton.getButtonText()) + m;
    // The button starts at the rocker's right edge, sized to its text plus the margin and clamped
    // between 176 and the room left to the panel edge. When that room is under 176, the width
    // stays 176 even if it passes the edge.
    const int buttonWidth = juce::jlimit (176, juce::jmax (176, w - rootRocker.getRight()), textWidth);
    lastNoteButton.setBounds (rootRocker.getRight(), rootRocker.getY() + (44 - 32) / 2, buttonWidth, 32);

    // More than five voices use 80-pixel dials. For example, 3 voices with a margin of 8 make a
    // row 3 * 112 + 2 * 8 = 352 wide, starting at (w - 352) / 2.
    const int s = activeCount > 5 ? 80 : 112;
    const int rowWidth = activeCount * s + juce::jmax (0, activeCount - 1) * m;
    int x = (w - rowWidth) / 2;
    for (int i = 0; i < numVoices; ++i)
    {
        auto& pitch = pitchKnobs[(size_t) i];
        pitch.setBounds (x, 60, s, s);
        channelKnobs[(size_t) i].setBounds (x + (s - 64) / 2, 60 + s + 36, 64, 64);
        // x advances only for shown voices, so the hidden ones all sit at the x after the last
        // shown one.
        if (i < activeCount)
            x += s + m;
    }

    pitchLabel.setBounds (0, 60 + s, w, 20);
    // Each label sits under its row: the channel label sits 4 pixels below the channel dials,
    // which end at 60 + s + 36 + 64.
    channelLabel.setBounds (0, 60 + s + 36 + 64 + 4, w, 20);
}

void PitchMidiSequencerComponent::sliderValueChanged (juce::Slider* slider)
{
    for (int i = 0; i < numVoices; ++i)
    {
        // Anything other than a channel dial falls through and changes nothing.
        if (slider != &channelKnobs[(size_t) i])
            continue;

        auto progression = midiModule.getProgression();
        // The whole progression is read, edited and written back, so the other voices' filters
        // stay as stored.
        progression.channelFilter[i] = (int) slider->getValue();
        // Stores only an allowed type (correcting the gate type), and
        // reports "sequencer progression" deferred either way.
        midiModule.setProgression (progression, false);
        sendModuleConfigToClient();
        return;
    }
}
