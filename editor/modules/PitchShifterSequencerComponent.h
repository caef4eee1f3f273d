#pragma once

// The Shift panel: one pitch knob per active looper or output, each the
// fixed offset of one voice. Compact: everything shows in the overview.

#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/modules/SequencerComponent.h"

#include <array>

class PitchShifterMidiModule;

class PitchShifterSequencerComponent : public SequencerComponent,
                                       private juce::Slider::Listener
{
public:
    PitchShifterSequencerComponent (PanelLink link, PitchSequencerManager& manager, PitchShifterMidiModule& module,
                                    int pageMode, int entryId = -1);
    ~PitchShifterSequencerComponent() override;

    void rebuildFromModule() override;
    void poll() override;
    bool isCompact() const override { return true; }

    void resized() override;

    int getShownCount() const noexcept { return shownCount; }

    static constexpr int numKnobs = 7;
    std::array<StandardKnob, numKnobs> pitchKnobs;

private:
    void sliderValueChanged (juce::Slider*) override;

    PitchShifterMidiModule& shifter;
    const int pageMode;
    int shownCount = 5;
    PitchDialKnobLookAndFeel pitchLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShifterSequencerComponent)
};
