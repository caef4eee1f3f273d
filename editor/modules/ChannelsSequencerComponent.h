#pragma once

// The panel of the Channels module: the distribution-method box and the
// five output-channel dials ("Off" at 0); dots flash under the outputs the
// last note went to. Compact; sends nothing to a client.

#include "editor/look/ComboBoxLookAndFeels.h"
#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/modules/NoteFlash.h"
#include "editor/modules/SequencerComponent.h"
#include "editor/widgets/StandardComboBox.h"
#include "editor/widgets/StandardKnob.h"

#include <array>
#include <memory>

class ChannelsMidiModule;

class ChannelsSequencerComponent : public SequencerComponent, private juce::Slider::Listener
{
public:
    static constexpr int kind = 10;
    static constexpr int numOutputs = 5;

    ChannelsSequencerComponent (PanelLink link, PitchSequencerManager& manager, ChannelsMidiModule& module,
                                int entryId);
    ~ChannelsSequencerComponent() override;

    void rebuildFromModule() override;
    void poll() override;
    bool isCompact() const override { return true; }

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    // Which outputs the flash marks: every used output when the note went
    // to several (Duplicate, Shift register), else the one that took it.
    static std::array<bool, numOutputs> flashedOutputs (bool multiOutput, const int (&channels)[numOutputs],
                                                        int lastOutput);

    const NoteFlash& getFlash() const noexcept { return flash; }
    std::array<bool, numOutputs> getFlashedOutputs() const;

    StandardComboBox methodBox;
    juce::Label methodLabel;
    std::array<StandardKnob, numOutputs> outputDials;
    juce::Label outputsLabel;

private:
    void sliderValueChanged (juce::Slider*) override;
    void methodChosen();

    ChannelsMidiModule& channelsModule;
    NoteFlash flash;
    bool multiOutput = false;
    int flashChannels[numOutputs] {};
    int lastOutput = -1;

    MidiChannelDialKnobLookAndFeel dialLook;
    StandardComboBoxLookAndFeel boxLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelsSequencerComponent)
};
