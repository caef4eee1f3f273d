#pragma once

// The panel of the Brownian module: the last ten positions of voice 0 as
// display-only sliders (oldest left), and in the open stage the fall
// chance, the step sizes, the range and the boundary behaviour. The range
// is limited to +-15 degrees in the MIDI chain and +-7 for a client.

#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/look/NestledButtonLookAndFeel.h"
#include "editor/look/SimpleKnobLookAndFeels.h"
#include "editor/modules/SequencerComponent.h"
#include "editor/widgets/StandardButton.h"
#include "editor/widgets/StandardKnob.h"
#include "editor/widgets/StandardRockerControl.h"
#include "engine/kinds/BrownianMidiModule.h"

#include <array>
#include <memory>

class BrownianSequencerComponent : public SequencerComponent, private juce::Slider::Listener
{
public:
    static constexpr int kind = 7;
    static constexpr int numSlots = BrownianData::historySize;

    // pageMode: the main page's (ProductTypes::PageMode).
    BrownianSequencerComponent (PanelLink link, PitchSequencerManager& manager, BrownianMidiModule& module,
                                int entryId, int pageMode);
    ~BrownianSequencerComponent() override;

    void rebuildFromModule() override;
    void poll() override;
    int getNumVisualStages() const override { return numSlots; }

    void resized() override;

    //==============================================================================
    // Rules the panel shows, callable without a panel.
    // The pitch offset degree d is drawn at: 12 x floor (d / 7) + table[d mod 7].
    static double degreeToPitch (int degree, const double (&table)[BrownianData::numVoices]) noexcept;
    // 0 "Root", 1 "2nd" .. 7 "8va"; anything else as its number.
    static juce::String stepName (int steps);
    // How far the range may reach either side of the centre.
    static int rangeLimit (int pageMode) noexcept { return BrownianData::rangeLimit (ProductTypes::forPageMode (pageMode)); }

    struct TextContext
    {
        bool clientMode = false;
        bool generate = false;   // the module makes notes (MIDI chain)
        bool degrees = false;    // Transpose mode by scale degrees (MIDI chain)
        int rootNote = 0;
        int octave = -1;
        juce::Array<int> pitchClasses;
    };
    // The text of a range end of `degree` degrees.
    static juce::String rangeText (int degree, const double (&table)[BrownianData::numVoices], const TextContext&);
    // The pop-up text of a history slider at pitch offset x.
    static juce::String historyText (double x, const TextContext&);

    // The slot the next history value goes to (also the oldest one's).
    int getRingIndex() const noexcept { return ringIndex; }

    // The percent dial with "chance of falling" under the value.
    class BrownianPercentDialKnobLookAndFeel : public DialKnobLookAndFeel
    {
    public:
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
        std::vector<TextFit::Text> textsOf (juce::Component&) override;

    private:
        std::vector<TextFit::Text> texts (const juce::Slider&, juce::Rectangle<int> dial) const;
    };

    StandardKnob probabilityDial;
    StandardRockerControl minimumRocker, maximumRocker, downStepRocker, upStepRocker;
    juce::Label minimumLabel, maximumLabel, downStepLabel, upStepLabel;
    StandardButton boundaryButton;
    std::array<StandardKnob, numSlots> historySliders;

private:
    void sliderValueChanged (juce::Slider*) override;
    void consumeHistory();
    void afterRockerStep (const juce::String& changeName);
    TextContext textContext() const;
    static void setHistoryRange (juce::Slider&, int bottom, int top, const double (&table)[BrownianData::numVoices]);
    int limit() const noexcept { return rangeLimit (pageMode); }

    BrownianMidiModule& brownianModule;
    const int pageMode;
    int ringIndex = 0;

    NestledButtonLookAndFeel boundaryLook { 6.0f, false, true, false, true };
    std::array<SimpleSliderLookAndFeel, numSlots> sliderLooks;
    BrownianPercentDialKnobLookAndFeel dialLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrownianSequencerComponent)
};
