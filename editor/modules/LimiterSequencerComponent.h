#pragma once

// The panel of the Limiter module: the method box, the lowest and highest
// permitted note as two knobs, and a fixed picture of fifteen example dials
// that draw the permitted range on the knobs' pitch scale. Compact; sends
// nothing to a client.

#include "editor/look/ComboBoxLookAndFeels.h"
#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/look/TextFit.h"
#include "editor/modules/SequencerComponent.h"
#include "editor/widgets/StandardComboBox.h"

#include <memory>

class LimiterMidiModule;

class LimiterSequencerComponent : public SequencerComponent,
                                  public TextFit::Source,
                                  private juce::Slider::Listener
{
public:
    static constexpr int kind = 12;
    static constexpr int minNote = 12;   // the lowest note either knob reaches
    static constexpr int maxNote = 96;   // the highest

    LimiterSequencerComponent (PanelLink link, PitchSequencerManager& manager, LimiterMidiModule& module, int entryId);
    ~LimiterSequencerComponent() override;

    void rebuildFromModule() override;
    void poll() override;
    bool isCompact() const override { return true; }

    void paint (juce::Graphics&) override;
    // The examples' note names.
    std::vector<TextFit::Text> textsOf (juce::Component&) override;
    void resized() override;

    // The example dials' scale: radians clockwise from twelve o'clock, from
    // 5π/4 at minNote round to 5π/4 + 3π/2 at maxNote.
    static float angleOf (double note) noexcept;
    // How much the example picture shrinks to fit under the controls of a
    // panel h high (1 when it fits).
    static float exampleScale (int h) noexcept;
    // Cell (column, row) of the example grid in a w x h panel.
    static juce::Rectangle<int> exampleCell (int w, int h, int column, int row) noexcept;

    StandardComboBox methodBox;
    juce::Slider lowKnob, highKnob;

private:
    void sliderValueChanged (juce::Slider*) override;
    void methodChosen();
    TextFit::Text exampleText (juce::Rectangle<int> cell, int note) const;
    void drawExample (juce::Graphics&, juce::Rectangle<int> cell, int note, bool marked) const;

    LimiterMidiModule& limiterModule;
    PitchDialKnobLookAndFeel knobLook;
    StandardComboBoxLookAndFeel boxLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterSequencerComponent)
};
