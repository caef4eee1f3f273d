/*
 * Builds the Sum panel for a SquaresMidiModule: per stage a pitch slider, a period dial and gate
 * and velocity factor knobs, plus a stage-count rocker and an output label that show only when
 * expanded. rebuildFromModule rereads the stage data, sets the pitch range and text for degree or
 * semitone display, and picks which controls show for the edit view and expansion. poll rebuilds
 * on a transposition change, dims inactive stages and writes the output pitch into the label.
 * Control moves write to the module and send the config; the rocker writes the stage count and
 * rebuilds.
 */
#include "editor/modules/PitchSquareSumsComponent.h"

#include "engine/music/MusicText.h"
#include "editor/modules/FactorKnob.h"
#include "editor/modules/StageKnobs.h"
#include "editor/modules/SumPanelRules.h"
#include "editor/widgets/TextLabel.h"
#include "engine/PitchSequencerManager.h"
#include "engine/kinds/SquaresMidiModule.h"

namespace
{
    bool inTransposeMode (const MidiModule& m)
    {
        return m.getMode() == ModuleMode::Transpose;
    }
}

PitchSquareSumsComponent::PitchSquareSumsComponent (PanelLink linkToUse, PitchSequencerManager& manager,
                                                    SquaresMidiModule& moduleToEdit, int id, int mode)
    : SequencerComponent (std::move (linkToUse), manager, &moduleToEdit, kind, id),
      sumModule (moduleToEdit),
      pageMode (mode)
{
    redrawVisual = true;
    hasStageEditView = true;

    periodLook.discUsesColour2 = true;

    const auto data = sumModule.getData();

    for (int i = 0; i < numStages; ++i)
    {
        const auto& stage = data.stages[i];
        // The starting visibility uses the stored stageCount as it is, without the clamp that
        // stageCount() applies.
        const bool shown = i < data.stageCount;

        auto& slider = pitchSliders[(size_t) i];
        auto& look = sliderLooks[(size_t) i];
        look.showCentreDot = true;
        look.showMarker = true;
        look.markerValue = 0.0;
        addStageSlider (slider, look);
        // This plus and minus 12 range is replaced in rebuildFromModule by pitchSpan for the
        // display mode.
        slider.setRange (-12.0, 12.0, 1.0);
        slider.setValue (stage.pitch, juce::dontSendNotification);
        slider.addListener (this);
        addChildComponent (slider);
        slider.setVisible (shown);

        // The prefix is captured by value, so each knob's text function keeps its own label.
        const auto setUpFactor = [this] (StandardKnob& knob, double value, const juce::String& prefix)
        {
            setUpFactorKnob (knob, factorLook, *this, value,
                             [prefix] (double v) { return SumPanelRules::factorText (prefix, v); });
            knob.addListener (this);
            addChildComponent (knob);
        };
        setUpFactor (noteLengthKnobs[(size_t) i], stage.gateFactor, "Gate length: ");
        setUpFactor (velocityKnobs[(size_t) i], stage.velocityFactor, "Velocity: ");

        auto& period = periodDials[(size_t) i];
        period.setLookAndFeel (&periodLook);
        period.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        period.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        period.setRange (1.0, 64.0, 1.0);
        // The skew puts a period of 8 at the middle of the dial's travel, giving the low periods
        // more of it.
        period.setSkewFactorFromMidPoint (8.0);
        period.setValue (stage.period, juce::dontSendNotification);
        period.addListener (this);
        addChildComponent (period);
        period.setVisible (shown);
    }

    TextLabel::show (outputLabel, "Output", metrics.font2, juce::Justification::centred);
    outputLabel.setInterceptsMouseClicks (false, false);
    addChildComponent (outputLabel);

    stageRocker.largeText = true;
    stageRocker.getText = [this] { return juce::String (stageCount()) + " Stages"; };
    stageRocker.getStepEnablement = [this]
    {
        const auto count = stageCount();
        return std::make_pair (count > 1, count < numStages);
    };
    stageRocker.onStep = [this] (int step)
    {
        // The new count is clamped to 1..8 before the module stores it; the rebuild then shows or
        // hides the columns.
        sumModule.setStageCount (juce::jlimit (1, numStages, stageCount() + step), false);
        sendModuleConfigToClient();
        rebuildFromModule();
    };
    stageRocker.update();
    addChildComponent (stageRocker);
}

PitchSquareSumsComponent::~PitchSquareSumsComponent()
{
    for (auto* row : { &pitchSliders, &noteLengthKnobs, &velocityKnobs, &periodDials })
        for (auto& knob : *row)
        {
            knob.removeListener (this);
            knob.setLookAndFeel (nullptr);
        }
}

int PitchSquareSumsComponent::stageCount() const
{
    // A stored count of 0 still gives one column.
    return juce::jlimit (1, numStages, sumModule.getData().stageCount);
}

bool PitchSquareSumsComponent::showsDegrees() const
{
    return ProductTypes::isChainPage (pageMode) && inTransposeMode (sumModule) && sumModule.getTransposeType() == 1;
}

void PitchSquareSumsComponent::rebuildFromModule()
{
    // Transpose mode closes the edit view, so the gate and velocity knobs never show in that mode.
    if (inTransposeMode (sumModule))
        editView = false;

    const bool degrees = showsDegrees();
    const auto span = (double) SumPanelRules::pitchSpan (degrees);
    const auto data = sumModule.getData();
    const auto count = juce::jlimit (1, numStages, data.stageCount);
    const bool expanded = isExpanded != 0;

    for (int i = 0; i < numStages; ++i)
    {
        const auto& stage = data.stages[i];
        const bool shown = i < count;

        auto& slider = pitchSliders[(size_t) i];
        slider.setRange (-span, span, 1.0);
        slider.textFromValueFunction = [degrees] (double v)
        {
            return SumPanelRules::pitchText (juce::roundToInt (v), degrees);
        };
        if (juce::roundToInt (slider.getValue()) != stage.pitch)
            slider.setValue (stage.pitch, juce::dontSendNotification);
        slider.setVisible (shown && ! editView);

        auto& period = periodDials[(size_t) i];
        if (juce::roundToInt (period.getValue()) != stage.period)
            period.setValue (stage.period, juce::dontSendNotification);
        // Period dials show only when expanded, and they stay visible in the edit view.
        period.setVisible (shown && expanded);

        noteLengthKnobs[(size_t) i].setValue (stage.gateFactor, juce::dontSendNotification);
        velocityKnobs[(size_t) i].setValue (stage.velocityFactor, juce::dontSendNotification);
        noteLengthKnobs[(size_t) i].setVisible (shown && editView);
        velocityKnobs[(size_t) i].setVisible (shown && editView);
    }

    stageRocker.update();
    stageRocker.setVisible (expanded);
    outputLabel.setVisible (expanded);

    resized();
    repaint();
}

void PitchSquareSumsComponent::poll()
{
    // The module converted its pitches as its transposition changed.
    if (sumModule.transpositionChanged.exchange (false))
        rebuildFromModule();

    followOutsideChange();

    const auto data = sumModule.getData();
    for (int i = 0; i < numStages; ++i)
    {
        const bool onNow = i < data.stageCount && data.stages[i].active;
        // An inactive stage is only slightly dimmed, to 0.9 alpha, and marked 0 instead of 2.
        pitchSliders[(size_t) i].setAlpha (onNow ? 1.0f : 0.9f);
        stageStates.set (i, onNow ? 2 : 0);
    }

    // The label shows voice 0's pitch: chain pages give it as a note name, other pages as a plain
    // number.
    const auto output = sumModule.getOutputPitch (0, sequencerManager.getContextSnapshot());
    outputLabel.setText ("Output: " + (ProductTypes::isChainPage (pageMode) ? noteNumberToName (output) : juce::String (output)),
                         juce::dontSendNotification);

    visualCount = juce::jlimit (1, numStages, data.stageCount);
}

void PitchSquareSumsComponent::setStageEditView (bool on)
{
    editView = on;
    // editView is stored so later rebuilds keep the same rows visible.
    StageKnobs::showEditView (on, stageCount(), pitchSliders, noteLengthKnobs, velocityKnobs);
}

void PitchSquareSumsComponent::collapse()
{
    editView = false;
    SequencerComponent::collapse();
}

void PitchSquareSumsComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const auto count = stageCount();
    // The column width is always w / 8 whatever the count; columnLefts only places the shown
    // columns.
    const int c = w / numStages;
    const auto lefts = SumPanelRules::columnLefts (w, count);

    for (int i = 0; i < numStages; ++i)
    {
        // Stages past the list of lefts reuse the last left and stack under it.
        const int x = i < lefts.size() ? lefts[i] : lefts.getLast();
        pitchSliders[(size_t) i].setBounds (x, 24, c, 266);
        noteLengthKnobs[(size_t) i].setBounds (x, 0, c, 157);
        velocityKnobs[(size_t) i].setBounds (x, 157, c, 157);
        // The 80-pixel period dial is centred in its column, just under the slider's bottom at 24
        // + 266 = 290.
        periodDials[(size_t) i].setBounds (x + (c - 80) / 2, 290, 80, 80);
    }

    // The rocker is centred between y 370, the bottom of the period dials, and the panel bottom:
    // with h 500 its top is (500 - 44 + 370) / 2 = 413.
    stageRocker.setBounds ((w - 208) / 2, (h - 44 + 370) / 2, 208, 44);
    outputLabel.setBounds (0, 4, w, 24);
}

void PitchSquareSumsComponent::sliderValueChanged (juce::Slider* slider)
{
    // Period moves are handled here. applyMove handles the other three arrays and returns false
    // for a control it does not know, in which case no config is sent.
    if (const int i = StageKnobs::stageOf (slider, periodDials); i >= 0)
        sumModule.setStagePeriod (i, juce::roundToInt (slider->getValue()), false);
    else if (! StageKnobs::applyMove (sumModule, slider, numStages, pitchSliders, noteLengthKnobs, velocityKnobs))
        return;

    sendModuleConfigToClient();
}
