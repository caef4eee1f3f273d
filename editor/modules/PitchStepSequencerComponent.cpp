/*
 * Edits a StepSequencerMidiModule through one pitch slider per stage, a gate and a velocity factor
 * knob per stage, per-stage on/off and looper buttons, and the length and looper rockers.
 * rebuildFromModule reads the module's data each time and sets every control's range, value, text
 * and visibility from the module mode, page mode and the panel's expanded, looper-position and
 * edit-view flags, then lays out again. poll runs on a timer: it rebuilds when needed and writes
 * each stage's highlight into stageStates. Each user edit goes straight to the module, followed by
 * sendModuleConfigToClient or commitEdit.
 */
#include "editor/modules/PitchStepSequencerComponent.h"

#include "LumivaneAudioProcessor.h"
#include "editor/look/AppFont.h"
#include "editor/modules/FactorKnob.h"
#include "editor/modules/StageKnobs.h"
#include "editor/modules/SumPanelRules.h"
#include "engine/PitchSequencerManager.h"
#include "engine/kinds/StepSequencerMidiModule.h"

namespace
{
    // Shared by both rockers; resized uses it to centre them in the space below the stage buttons.
    constexpr int rockerHeight = 44;

    bool inMode (const MidiModule& m, ModuleMode mode)
    {
        return m.getMode() == mode;
    }
}

PitchStepSequencerComponent::PitchStepSequencerComponent (LumivaneAudioProcessor* processorToUse, PanelLink linkToUse,
                                                          PitchSequencerManager& manager,
                                                          StepSequencerMidiModule& moduleToEdit, int id, int mode)
    : SequencerComponent (std::move (linkToUse), manager, &moduleToEdit, kind, id),
      processor (processorToUse),
      stepModule (moduleToEdit),
      pageMode (mode)
{
    redrawVisual = true;
    hasStageEditView = true;
    supportsStepRecording = true;

    // The length is clamped to 1..numStages, so a stored length of 0 still shows one slider and an
    // oversized one never indexes past the arrays.
    const auto data = stepModule.getData();
    const int n = juce::jlimit (1, numStages, data.length);
    // Only a starting range; rebuildFromModule replaces it with StepPanelRules::pitchSpan, which
    // also takes the degree display into account.
    const auto span = (double) ProductTypes::pitchRange (ProductTypes::forPageMode (pageMode));

    for (int i = 0; i < numStages; ++i)
    {
        const auto index = (size_t) i;
        const auto& stage = data.stages[i];

        auto& slider = pitchSliders[index];
        addStageSlider (slider, sliderLooks[index]);
        // A symmetric range with step 1, so every slider holds a whole pitch offset around 0.
        slider.setRange (-span, span, 1.0);
        slider.setValue (stage.pitch, juce::dontSendNotification);
        slider.setDoubleClickReturnValue (true, 0.0);

        // The prefix is copied into the text function, so the function still works after this
        // constructor returns.
        const auto setUpFactor = [this] (StandardKnob& knob, double value, const juce::String& prefix)
        {
            setUpFactorKnob (knob, factorLook, *this, value,
                             [prefix] (double v) { return SumPanelRules::factorText (prefix, v); });
        };
        setUpFactor (noteLengthKnobs[index], stage.gateFactor, "Gate length: ");
        setUpFactor (velocityKnobs[index], stage.velocityFactor, "Velocity: ");

        auto& onButton = stageButtons[index];
        onButton.setLookAndFeel (&stageButtonLook);
        onButton.setButtonText (stage.on ? "On" : "Off");
        // i is captured by value, so each button reports its own stage even though all buttons
        // share one handler.
        onButton.onClick = [this, i] { stageButtonClicked (i); };

        auto& looperButton = looperButtons[index];
        looperButton.setLookAndFeel (&stageButtonLook);
        // Every looper button starts unmarked; rebuildFromModule marks the selected looper's stage
        // only while looper-position mode is on.
        looperButton.setButtonText ("LOOPER NOT HERE");
        looperButton.onClick = [this, i] { looperPositionClicked (i); };

        for (auto* knob : { &slider, &noteLengthKnobs[index], &velocityKnobs[index] })
            knob->addListener (this);
        // Everything is added hidden. Only the sliders of playing stages are shown here;
        // rebuildFromModule decides all other visibility.
        for (juce::Component* c : { (juce::Component*) &slider, (juce::Component*) &noteLengthKnobs[index],
                                    (juce::Component*) &velocityKnobs[index], (juce::Component*) &onButton,
                                    (juce::Component*) &looperButton })
            addChildComponent (c);
        slider.setVisible (i < n);
        // The stage buttons overlap the slider's foot and stay clickable.
        slider.toBack();
    }

    lengthRocker.largeText = true;
    lengthRocker.getText = [this] { return StepPanelRules::lengthText (sequenceLength()); };
    lengthRocker.getStepEnablement = [this] { return StepPanelRules::lengthSteps (sequenceLength()); };
    // The new length is clamped, so stepping down at length 1 leaves 1. The change is committed as
    // an undo step before the panel is rebuilt from the module.
    lengthRocker.onStep = [this] (int step)
    {
        stepModule.setSequenceLength (juce::jlimit (1, numStages, sequenceLength() + step));
        commitEdit ("Step sequence length");
        rebuildFromModule();
    };

    looperRocker.getText = [this] { return StepPanelRules::looperText (selectedLooper); };
    looperRocker.getStepEnablement = [this] { return StepPanelRules::looperSteps (selectedLooper, shownLooperCount); };
    // No clamping here. looperSteps disables the steps that would leave the range, and
    // rebuildFromModule resets any out-of-range choice to 0.
    looperRocker.onStep = [this] (int step)
    {
        selectedLooper += step;
        rebuildFromModule();
    };

    changeLooperPositionsButton.setButtonText ("Change looper positions");
    changeLooperPositionsButton.setLookAndFeel (&changeLooksLook);
    changeLooperPositionsButton.onClick = [this] { changeLooperPositionsClicked(); };
    backButton.setButtonText ("Back");
    backButton.setLookAndFeel (&backLook);
    backButton.onClick = [this] { backClicked(); };

    // These controls stay hidden until rebuildFromModule shows them for the expanded panel.
    for (juce::Component* c : { (juce::Component*) &lengthRocker, (juce::Component*) &looperRocker,
                                (juce::Component*) &changeLooperPositionsButton, (juce::Component*) &backButton })
        addChildComponent (c);
}

PitchStepSequencerComponent::~PitchStepSequencerComponent()
{
    // Each pitch, gate and velocity knob was registered as a listener in the constructor, so each
    // is unregistered here. The rockers get no look here, so they need no detaching.
    for (auto* row : { &pitchSliders, &noteLengthKnobs, &velocityKnobs })
        for (auto& knob : *row)
        {
            knob.removeListener (this);
            knob.setLookAndFeel (nullptr);
        }
    for (auto* row : { &stageButtons, &looperButtons })
        for (auto& button : *row)
            button.setLookAndFeel (nullptr);
    changeLooperPositionsButton.setLookAndFeel (nullptr);
    backButton.setLookAndFeel (nullptr);
}

int PitchStepSequencerComponent::sequenceLength() const
{
    // Clamping to at least 1 keeps the column width w / n in resized from dividing by zero.
    return juce::jlimit (1, numStages, stepModule.getNumSteps());
}

// Keeps the panel's voice count equal to the module's, so a selectedLooper below numVoices always
// indexes a real module voice.
static_assert (PitchStepSequencerComponent::numVoices == MidiModule::numVoices);

int PitchStepSequencerComponent::selectedLooperStage() const
{
    // Branch mode answers the branch voice started last whatever the voice.
    if (inMode (stepModule, ModuleMode::Branch))
        return stepModule.getCurrentStage (0);
    // A looper beyond the module's voices falls back to stage 0 instead of querying a voice that
    // does not exist.
    if (selectedLooper > numVoices - 1)
        return 0;
    return stepModule.getCurrentStage (selectedLooper);
}

//==============================================================================
void PitchStepSequencerComponent::rebuildFromModule()
{
    const auto moduleMode = stepModule.getMode();
    const bool transpose = moduleMode == ModuleMode::Transpose;
    // Degree display applies only in Transpose mode with transpose type 1; every other mode shows
    // plain pitch text.
    const bool degrees = transpose && stepModule.getTransposeType() == 1;
    const auto data = stepModule.getData();
    const int n = juce::jlimit (1, numStages, data.length);
    const bool expanded = isExpanded != 0;

    // The selected looper is checked against the playing stage count. Shortening from 5 stages to
    // 3 while looper 4 is selected resets it to looper 0.
    if (selectedLooper < 0 || selectedLooper >= n)
        selectedLooper = 0;

    // The context is read once per rebuild and copied into each slider's text function, so slider
    // text follows the root, octave and scale as they stood at the last rebuild.
    const auto context = sequencerManager.getContextSnapshot();
    StepPanelRules::PitchTextSetting textSetting;
    textSetting.pageMode = pageMode;
    textSetting.moduleMode = (int) moduleMode;
    textSetting.degrees = degrees;
    textSetting.rootNote = context.rootNote;
    textSetting.octave = context.octave;
    textSetting.pitchClasses = context.quantizedPitches;

    const double span = StepPanelRules::pitchSpan (pageMode, degrees);
    // In Generate mode the marker line sits where pitch 0 lands after quantising to the current
    // scale; in other modes it sits at 0.
    const double zeroLine = moduleMode == ModuleMode::Generate
                                ? (double) quantisePitch (0.0, context.quantizedPitches) : 0.0;
    // -1 matches no stage, so outside looper-position mode every looper button keeps its text.
    const int looperStage = looperPositionMode ? selectedLooperStage() : -1;

    for (int j = 0; j < numStages; ++j)
    {
        const auto index = (size_t) j;
        const auto& stage = data.stages[j];
        const bool playing = j < n;

        auto& slider = pitchSliders[index];
        slider.setRange (-span, span, 1.0);
        slider.textFromValueFunction = [textSetting] (double v)
        {
            return StepPanelRules::pitchText (textSetting, juce::roundToInt (v));
        };
        // Values are compared after rounding and set without notification, so a refresh never
        // writes back into the module.
        if (juce::roundToInt (slider.getValue()) != stage.pitch)
            slider.setValue (stage.pitch, juce::dontSendNotification);
        auto& look = sliderLooks[index];
        look.showCentreDot = stage.on || transpose;
        look.markerValue = zeroLine;
        // Off stages are dimmed, except in Transpose mode, where on/off does not change how a
        // stage looks.
        slider.setAlpha (transpose || stage.on ? 1.0f : 0.9f);
        // Sliders and factor knobs exclude each other: the edit view swaps a stage's slider for
        // its two knobs.
        slider.setVisible (playing && ! stageEditView);

        noteLengthKnobs[index].setValue (stage.gateFactor, juce::dontSendNotification);
        velocityKnobs[index].setValue (stage.velocityFactor, juce::dontSendNotification);
        noteLengthKnobs[index].setVisible (playing && stageEditView);
        velocityKnobs[index].setVisible (playing && stageEditView);

        stageButtons[index].setButtonText (stage.on ? "On" : "Off");
        // On/off buttons appear only on the MIDI chain page, outside Transpose mode, and only when
        // the panel is expanded.
        stageButtons[index].setVisible (playing && expanded && ! transpose && ProductTypes::isChainPage (pageMode));

        if (looperPositionMode)
            looperButtons[index].setButtonText (j == looperStage ? "LOOPER HERE" : "LOOPER NOT HERE");
        // Looper buttons are the reverse: never on the chain page, and only while placing looper
        // positions.
        looperButtons[index].setVisible (playing && expanded && ! ProductTypes::isChainPage (pageMode) && looperPositionMode);
    }

    lengthRocker.update();
    // The length rocker with its button, and the looper rocker with the back button, take turns
    // depending on looperPositionMode.
    lengthRocker.setVisible (expanded && ! looperPositionMode);
    changeLooperPositionsButton.setVisible (expanded && ! ProductTypes::isChainPage (pageMode) && ! looperPositionMode);
    looperRocker.update();
    looperRocker.setVisible (expanded && looperPositionMode);
    backButton.setVisible (expanded && ! ProductTypes::isChainPage (pageMode) && looperPositionMode);

    // The length may have changed, and with it every column width.
    resized();
    repaint();
}

void PitchStepSequencerComponent::poll()
{
    // When looperCountChanged reports a change for shownLooperCount, the panel is rebuilt.
    if (looperCountChanged (shownLooperCount))
    {
        rebuildFromModule();
        resized();
    }

    // While recording, the countdown is held at recordingFollowPolls. After recording stops, the
    // panel keeps rebuilding for that many more polls (12) and then stops.
    if (sequencerManager.isRecording())
        rebuildCountdown = recordingFollowPolls;
    if (rebuildCountdown > 0)
    {
        rebuildFromModule();
        --rebuildCountdown;
    }

    followOutsideChange();

    // In looper-position mode the panel rebuilds on every poll, so "LOOPER HERE" follows the
    // selected looper as it moves.
    if (looperPositionMode)
        rebuildFromModule();

    const auto data = stepModule.getData();
    const int n = juce::jlimit (1, numStages, data.length);
    const bool branch = inMode (stepModule, ModuleMode::Branch);

    // On the chain page only voice 0's current stage lights up: state 2 if that stage is on, 1 if
    // it is off. Stages past the length always get 0.
    if (ProductTypes::isChainPage (pageMode))
    {
        const int current = stepModule.getCurrentStage (0);
        for (int i = 0; i < numStages; ++i)
            stageStates.set (i, i < n && i == current ? (data.stages[i].on ? 2 : 1) : 0);
    }
    else
    {
        // In Branch mode every looper shows the branch voice's stage.
        const int branchStage = branch ? stepModule.getCurrentStage (0) : -1;
        // Each stage gets state 2 if any shown looper stands on it. The inner loop stops at the
        // first match.
        for (int i = 0; i < numStages; ++i)
        {
            bool here = false;
            for (int v = 0; v < shownLooperCount && ! here; ++v)
                here = (branch ? branchStage : data.voicePositions[v]) == i;
            stageStates.set (i, i < n && here ? 2 : 0);
        }
    }

    // Read back through getNumVisualStages by the sequence visual.
    numVisualStages = n;
}

void PitchStepSequencerComponent::setStageEditView (bool on)
{
    stageEditView = on;
    // StageKnobs decides which controls show, for the stages up to the clamped length.
    StageKnobs::showEditView (on, sequenceLength(), pitchSliders, noteLengthKnobs, velocityKnobs);
}

void PitchStepSequencerComponent::collapse()
{
    // Leaving both special views before rebuilding means a panel reopened later starts in its
    // plain slider view.
    stageEditView = false;
    looperPositionMode = false;
    rebuildFromModule();
    SequencerComponent::collapse();
}

void PitchStepSequencerComponent::convertStagePitches()
{
    // Only Transpose mode has two pitch units to convert between.
    if (! inMode (stepModule, ModuleMode::Transpose))
        return;

    // The new transpose type picks the target unit. All numStages stages are converted, including
    // those past the playing length.
    const bool toDegrees = stepModule.getTransposeType() == 1;
    const auto data = stepModule.getData();
    // Part of the toggle's own undo step, which it reports after this.
    for (int i = 0; i < numStages; ++i)
        stepModule.setStagePitch (i, convertPitchUnits (data.stages[i].pitch, toDegrees), true);

    rebuildFromModule();
}

//==============================================================================
void PitchStepSequencerComponent::stageButtonClicked (int stage)
{
    // Out-of-range indices are ignored, since the arrays below are indexed without checks.
    if (! juce::isPositiveAndBelow (stage, numStages))
        return;

    // The new state is the module's current state inverted, not the button's text.
    const bool on = ! stepModule.getData().stages[stage].on;
    // Reports "Step stage #n on" or "... off" at once.
    stepModule.setStageOn (stage, on);
    sendModuleConfigToClient();

    // Only this stage's controls are touched; there is no full rebuild.
    const bool transpose = inMode (stepModule, ModuleMode::Transpose);
    stageButtons[(size_t) stage].setButtonText (on ? "On" : "Off");
    pitchSliders[(size_t) stage].setAlpha (transpose || on ? 1.0f : 0.9f);
    sliderLooks[(size_t) stage].showCentreDot = on || transpose;
    pitchSliders[(size_t) stage].repaint();
}

void PitchStepSequencerComponent::looperPositionClicked (int stage)
{
    const int k = selectedLooper;
    if (k >= 0 && k < numVoices)
    {
        const auto data = stepModule.getData();
        // offsetForTarget works out the voice offset that puts the looper on the clicked stage,
        // from the old offset, the voice's current stage and the length.
        const int current = stepModule.getCurrentStage (k);
        // The module moves the voice's position along with its start.
        stepModule.setVoiceOffset (k, StepPanelRules::offsetForTarget (data.voiceOffsets[k], stage, current,
                                                                       data.length));
    }

    // The edit is committed even when no looper was selected.
    commitEdit ("Step looper position");
}

void PitchStepSequencerComponent::changeLooperPositionsClicked()
{
    // The chain has no loopers to place.
    if (ProductTypes::isChainPage (pageMode))
        return;

    // The transport is stopped and reset before the loopers can be moved, whenever a processor was
    // given.
    if (processor != nullptr)
        processor->stopAndReset();
    looperPositionMode = true;
    rebuildFromModule();
}

void PitchStepSequencerComponent::backClicked()
{
    looperPositionMode = false;
    rebuildFromModule();
}

void PitchStepSequencerComponent::sliderValueChanged (juce::Slider* slider)
{
    // All pitch, gate and velocity knobs report here; applyMove finds which one moved and writes
    // it to the module.
    StageKnobs::applyMove (stepModule, slider, sequenceLength(), pitchSliders, noteLengthKnobs, velocityKnobs);
    sendModuleConfigToClient();
}

//==============================================================================
void PitchStepSequencerComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int n = sequenceLength();
    // Equal columns across the playing stages: width 800 with 8 stages gives 100 px each.
    const int c = w / n;
    const int inset = StepPanelRules::stageButtonInset (n);
    // Stage buttons start 12 px above the bottom of the slider area and are 36 px tall, so they
    // cover the slider's foot.
    const int buttonTop = stageAreaHeight - 12;

    for (int i = 0; i < numStages; ++i)
    {
        const auto index = (size_t) i;
        // Stages past the length are stacked on the last column; they are hidden anyway.
        const int x = juce::jmin (i, n - 1) * c;
        pitchSliders[index].setBounds (x, 0, c, stageAreaHeight);
        noteLengthKnobs[index].setBounds (x, 0, c, stageAreaHeight / 2);
        velocityKnobs[index].setBounds (x, stageAreaHeight / 2, c, stageAreaHeight / 2);
        const juce::Rectangle<int> buttonArea (x + inset, buttonTop, c - 2 * inset, 36);
        stageButtons[index].setBounds (buttonArea);
        looperButtons[index].setBounds (buttonArea);
    }

    // Each rocker grows past its usual width where its measured text needs it.
    const auto rockerWidth = [this] (int usual, const juce::Font& font, const juce::String& text)
    {
        // The width is the usual one or the measured text plus padding, whichever is larger.
        return juce::jmax (usual, AppFont::textWidth (font, text) + 2 * metrics.layout13 + 12);
    };
    // Centres the rocker between the bottom of the stage buttons and the panel bottom: with height
    // 480, (302 + 36 + 480 - 44) / 2 = 387.
    const int rockerTop = (buttonTop + 36 + h - rockerHeight) / 2;
    const int lengthWidth = rockerWidth (192, metrics.font1, StepPanelRules::lengthText (n));
    lengthRocker.setBounds ((w - lengthWidth) / 2, rockerTop, lengthWidth, rockerHeight);
    const int looperWidth = rockerWidth (240, metrics.font2, StepPanelRules::looperText (selectedLooper));
    looperRocker.setBounds ((w - looperWidth) / 2, rockerTop, looperWidth, rockerHeight);
    // The button sits 4 px above the rocker, with the length rocker's width.
    changeLooperPositionsButton.setBounds (lengthRocker.getX(), rockerTop - 4 - 32, lengthRocker.getWidth(), 32);
    backButton.setBounds (looperRocker.getRight(), rockerTop + 6, 96, 32);
}
