/*
 * Builds the Weight panel for a RandomizerMidiModule: per stage a pitch slider, a chance dial and
 * gate and velocity factor knobs, plus a rocker for the shown stage count. The constructor takes
 * the starting count from the stage probabilities. rebuildFromModule rereads all stage data,
 * widens the count to cover any stage with a nonzero chance, and sets which controls show for the
 * current view. poll rebuilds when the module flags a transposition change and marks the stages
 * voices are on. Control moves write to the module, rebuild because one chance can move others,
 * then send the config.
 */
#include "editor/modules/PitchRandomizerSequencerComponent.h"

#include "editor/modules/FactorKnob.h"
#include "editor/modules/StageKnobs.h"
#include "editor/modules/StagePanelRules.h"
#include "engine/PitchSequencerManager.h"
#include "engine/kinds/RandomizerMidiModule.h"

PitchRandomizerSequencerComponent::PitchRandomizerSequencerComponent (PanelLink linkToUse, PitchSequencerManager& manager,
                                                                      RandomizerMidiModule& moduleToEdit, int mode, int id)
    : SequencerComponent (std::move (linkToUse), manager, &moduleToEdit, PitchSequencerManager::Randomizer, id),
      randomizer (moduleToEdit), pageMode (mode)
{
    redrawVisual = true;
    hasStageEditView = true;
    probabilityLook.discUsesColour2 = true;

    const auto data = randomizer.getData();
    std::vector<double> chances;
    for (auto& s : data.stages)
        chances.push_back (s.probability);
    shownStages = StagePanelRules::weightStagesToShow (chances);

    // The constructor uses shiftPitchLimit. rebuildFromModule then switches to weightPitchLimit,
    // which also depends on the module mode and the transpose type.
    const auto limit = StagePanelRules::shiftPitchLimit (pageMode);
    for (int i = 0; i < numStages; ++i)
    {
        const auto& stage = data.stages[i];
        auto& slider = pitchSliders[(size_t) i];
        auto& look = sliderLooks[(size_t) i];
        look.showCentreDot = true;
        look.markerValue = 0.0;
        addStageSlider (slider, look);
        slider.setRange (-limit, limit, 1.0);
        slider.setValue (stage.pitch, juce::dontSendNotification);
        slider.setDoubleClickReturnValue (true, 0.0);

        auto& chance = probabilityKnobs[(size_t) i];
        chance.setLookAndFeel (&probabilityLook);
        chance.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        chance.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        chance.setRange (0.0, 100.0, 1.0);
        // Chances are stored as 0..1 and shown as 0..100 percent; sliderValueChanged divides by
        // 100 again.
        chance.setValue (stage.probability * 100.0, juce::dontSendNotification);
        chance.setDoubleClickReturnValue (true, 0.0);
        chance.setPopupDisplayEnabled (false, false, nullptr, 2000);

        auto& gate = noteLengthKnobs[(size_t) i];
        auto& velocity = velocityKnobs[(size_t) i];
        setUpFactorKnob (gate, stageKnobLook, *this, stage.gateFactor, StagePanelRules::gateLengthText);
        setUpFactorKnob (velocity, stageKnobLook, *this, stage.velocityFactor, StagePanelRules::velocityText);

        // All four controls of a stage share one listener; sliderValueChanged tells them apart by
        // the array they are in.
        for (auto* control : { &slider, &chance, &gate, &velocity })
        {
            control->addListener (this);
            addChildComponent (*control);
        }

        // Only the pitch slider and the chance dial start visible; the factor knobs wait for the
        // stage edit view.
        slider.setVisible (i < shownStages);
        chance.setVisible (i < shownStages);
    }

    stageCountRocker.largeText = true;
    stageCountRocker.getText = [this] { return StagePanelRules::weightStageCountText (shownStages); };
    stageCountRocker.getStepEnablement = [this] { return std::make_pair (shownStages > 1, shownStages < numStages); };
    stageCountRocker.onStep = [this] (int step) { stepStageCount (step); };
    addAndMakeVisible (stageCountRocker);
    stageCountRocker.update();
}

PitchRandomizerSequencerComponent::~PitchRandomizerSequencerComponent()
{
    // The looks are declared after the control arrays, so they are destroyed first; clearing each
    // control's pointer here stops it from pointing at a destroyed look.
    for (int i = 0; i < numStages; ++i)
        for (auto* control : { &pitchSliders[(size_t) i], &probabilityKnobs[(size_t) i],
                               &noteLengthKnobs[(size_t) i], &velocityKnobs[(size_t) i] })
        {
            control->removeListener (this);
            control->setLookAndFeel (nullptr);
        }
}

void PitchRandomizerSequencerComponent::rebuildFromModule()
{
    const auto data = randomizer.getData();
    const auto moduleMode = (int) randomizer.getMode();
    const auto transposeType = randomizer.getTransposeType();
    const auto limit = StagePanelRules::weightPitchLimit (pageMode, moduleMode, transposeType);
    const auto scaleSource = pitchScaleOf (sequencerManager);
    const auto chainPage = pageMode;

    for (int i = 0; i < numStages; ++i)
    {
        const auto& stage = data.stages[i];
        auto& slider = pitchSliders[(size_t) i];
        slider.setRange (-limit, limit, 1.0);
        slider.setValue (stage.pitch, juce::dontSendNotification);
        // The lambda captures the mode and transpose type by value as they are at rebuild time,
        // and calls scaleSource each time a text is asked for.
        slider.textFromValueFunction = [scaleSource, chainPage, moduleMode, transposeType] (double v)
        {
            return StagePanelRules::stagePitchText ((int) std::lround (v), chainPage, moduleMode, transposeType, scaleSource());
        };

        const auto p = stage.probability * 100.0;
        // A hidden stage with a nonzero chance extends the shown count. With 3 shown and stage 5
        // at 20 percent, shownStages becomes 6. The count only ever grows here.
        if (! StagePanelRules::isAboutZero (p) && i >= shownStages)
            shownStages = i + 1;

        auto& chance = probabilityKnobs[(size_t) i];
        chance.setValue (p, juce::dontSendNotification);
        // A stage holding about 100 percent has its chance dial locked.
        chance.setEnabled (! StagePanelRules::isAboutHundred (p));

        noteLengthKnobs[(size_t) i].setValue (stage.gateFactor, juce::dontSendNotification);
        velocityKnobs[(size_t) i].setValue (stage.velocityFactor, juce::dontSendNotification);
    }

    for (int j = 0; j < numStages; ++j)
    {
        const auto shown = j < shownStages;
        pitchSliders[(size_t) j].setVisible (! stageEditView && shown);
        // Chance dials show only while the panel is expanded, and the whole pitch row hides in the
        // edit view.
        probabilityKnobs[(size_t) j].setVisible (! stageEditView && shown && isExpanded != 0);
        noteLengthKnobs[(size_t) j].setVisible (stageEditView && shown);
        velocityKnobs[(size_t) j].setVisible (stageEditView && shown);
    }

    stageCountRocker.update();
    // The layout runs on every rebuild because the column positions depend on shownStages.
    resized();
    repaint();
}

void PitchRandomizerSequencerComponent::poll()
{
    // The module converted its pitches as its transposition changed.
    if (randomizer.transpositionChanged.exchange (false))
        rebuildFromModule();

    followOutsideChange();

    const auto data = randomizer.getData();
    const auto chain = ProductTypes::isChainPage (pageMode);
    // On a chain page only voice 0 is checked; otherwise voices up to the active count, clamped to
    // WeightData::numVoices.
    const auto voices = chain ? 1 : juce::jlimit (0, WeightData::numVoices,
                                                 sequencerManager.getContextSnapshot().activeLooperOrOutputCount);
    for (int i = 0; i < numStages; ++i)
    {
        // A shown stage is marked 2 when any checked voice is on it, otherwise 0; hidden stages
        // are always 0.
        auto state = 0;
        if (i < shownStages)
            for (int v = 0; v < voices; ++v)
                if (data.currentStages[v] == i)
                    state = 2;
        stageStates.set (i, state);
    }
}

void PitchRandomizerSequencerComponent::collapse()
{
    // The edit view is cleared before the base collapses, so a later rebuild shows the pitch row
    // again.
    stageEditView = false;
    SequencerComponent::collapse();
}

void PitchRandomizerSequencerComponent::setStageEditView (bool on)
{
    stageEditView = on;
    // Only the shown stages are switched; hidden ones keep the visibility the last rebuild gave
    // them.
    for (int i = 0; i < shownStages; ++i)
    {
        pitchSliders[(size_t) i].setVisible (! on);
        probabilityKnobs[(size_t) i].setVisible (! on);
        noteLengthKnobs[(size_t) i].setVisible (on);
        velocityKnobs[(size_t) i].setVisible (on);
    }
}

void PitchRandomizerSequencerComponent::stepStageCount (int step)
{
    // The count is clamped to 1..8.
    shownStages = juce::jlimit (1, numStages, shownStages + step);

    // The stage that left the view gives its weight to the others.
    if (step < 0)
    {
        // After a step down, the index equal to the new count is the stage just hidden: going from
        // 4 to 3 zeroes stage 3.
        randomizer.setStageProbability (shownStages, 0.0, false);
        sendModuleConfigToClient();
    }

    // The rebuild can raise shownStages again if some hidden stage still has a chance.
    rebuildFromModule();
}

void PitchRandomizerSequencerComponent::sliderValueChanged (juce::Slider* control)
{
    // A negative result means the control is not a chance dial.
    if (const int i = StageKnobs::stageOf (control, probabilityKnobs); i >= 0)
    {
        randomizer.setStageProbability (i, control->getValue() / 100.0, false);
        // The on state follows the probability read back from the module after the set, not the
        // dial's value.
        randomizer.setStageOn (i, randomizer.getData().stages[i].probability > 0.0);
    }
    else
    {
        // applyMove handles the pitch, gate and velocity arrays.
        StageKnobs::applyMove (randomizer, control, numStages, pitchSliders, noteLengthKnobs, velocityKnobs);
    }

    // The other chances may have moved with this one.
    rebuildFromModule();
    sendModuleConfigToClient();
}

void PitchRandomizerSequencerComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto d = StagePanelRules::weightColumnWidth (w);
    const auto xs = StagePanelRules::weightColumnXs (w, shownStages);
    constexpr int sliderTop = 24, sliderHeight = 266, stageHeight = 157, knob = 80;

    for (int i = 0; i < numStages; ++i)
    {
        // Stages past the list of column positions are placed at x 0.
        const auto x = i < (int) xs.size() ? xs[(size_t) i] : 0;
        pitchSliders[(size_t) i].setBounds (x, sliderTop, d, sliderHeight);
        noteLengthKnobs[(size_t) i].setBounds (x, 0, d, stageHeight);
        velocityKnobs[(size_t) i].setBounds (x, stageHeight, d, stageHeight);
        probabilityKnobs[(size_t) i].setBounds (x + (d - knob) / 2, sliderTop + sliderHeight, knob, knob);
    }

    const auto rockerWidth = 176 + 2 * metrics.margin, rockerHeight = 44;
    const auto knobsBottom = sliderTop + sliderHeight + knob;
    // The rocker is centred in the space below the chance dials. knobsBottom is 24 + 266 + 80 =
    // 370, so with h 470 its top is 370 + (470 - 370 - 44) / 2 = 398.
    stageCountRocker.setBounds ((w - rockerWidth) / 2, knobsBottom + (h - knobsBottom - rockerHeight) / 2,
                                rockerWidth, rockerHeight);
}
