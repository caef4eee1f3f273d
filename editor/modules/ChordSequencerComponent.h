#pragma once

// The panel of the Chord module: a row of five harmony dials in scale
// steps ("Off" at 0); a dot flashes under every active harmony when the
// module has just harmonised a note. Compact; sends nothing to a client.

#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/modules/NoteFlash.h"
#include "editor/modules/SequencerComponent.h"
#include "editor/widgets/StandardKnob.h"

#include <array>
#include <memory>

class ChordMidiModule;

class ChordSequencerComponent : public SequencerComponent, private juce::Slider::Listener
{
public:
    static constexpr int kind = 9;
    static constexpr int numHarmonies = 5;

    ChordSequencerComponent (PanelLink link, PitchSequencerManager& manager, ChordMidiModule& module, int entryId);
    ~ChordSequencerComponent() override;

    void rebuildFromModule() override;
    void poll() override;
    bool isCompact() const override { return true; }

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    const NoteFlash& getFlash() const noexcept { return flash; }

    std::array<StandardKnob, numHarmonies> harmonyDials;

private:
    void sliderValueChanged (juce::Slider*) override;

    ChordMidiModule& chordModule;
    NoteFlash flash;
    ScalarDialKnobLookAndFeel dialLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordSequencerComponent)
};
