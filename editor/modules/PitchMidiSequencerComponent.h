#pragma once

// The panel of the MIDI-controlled module: per active voice the pitch it
// plays now (display only) and its input channel filter, the root-note
// rocker, and a button, shown for a few seconds after a note arrives, that
// makes that note the root. Compact; no progression button.

#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/look/NestledButtonLookAndFeel.h"
#include "editor/modules/NoteFlash.h"
#include "editor/modules/SequencerComponent.h"
#include "editor/widgets/StandardButton.h"
#include "editor/widgets/StandardKnob.h"
#include "editor/widgets/StandardRockerControl.h"

#include <array>
#include <memory>

class MidiControllerMidiModule;

class PitchMidiSequencerComponent : public SequencerComponent, private juce::Slider::Listener
{
public:
    static constexpr int kind = 2;
    static constexpr int numVoices = 7;
    // Polls the last-note button stays (five seconds at 24 Hz); it fades
    // over the last `length` of them.
    static constexpr int buttonPolls = 120;

    PitchMidiSequencerComponent (PanelLink link, PitchSequencerManager& manager, MidiControllerMidiModule& module,
                                 int entryId, int pageMode);
    ~PitchMidiSequencerComponent() override;

    void rebuildFromModule() override;
    void poll() override;
    bool isCompact() const override { return true; }

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    // "◂ Set as last note (C3)".
    static juce::String lastNoteButtonText (int noteNumber);
    // The channel a message came on (1..16), 0 for a system message.
    static int channelOf (const juce::MidiMessage&);

    int getActiveCount() const noexcept { return activeCount; }
    const juce::MidiMessage& getLastNote() const noexcept { return lastNote; }
    const NoteFlash& getFlash() const noexcept { return flash; }

    std::array<StandardKnob, numVoices> pitchKnobs;
    juce::Label pitchLabel;
    std::array<StandardKnob, numVoices> channelKnobs;
    juce::Label channelLabel;
    StandardRockerControl rootRocker;
    StandardButton lastNoteButton;

private:
    void sliderValueChanged (juce::Slider*) override;
    int readActiveCount() const;

    MidiControllerMidiModule& midiModule;
    const int pageMode;
    int activeCount = 0;
    juce::MidiMessage lastNote { juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100) };
    NoteFlash flash;
    int buttonCounter = 0;
    ProgressionSettings flashProgression;   // the channel filters the flash follows

    NestledButtonLookAndFeel buttonLook { 6.0f, false, true, false, true };
    PitchDialKnobLookAndFeel pitchLook;
    MidiChannelDialKnobLookAndFeel channelLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchMidiSequencerComponent)
};
