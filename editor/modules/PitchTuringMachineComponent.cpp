/*
 * Edits a TuringMachineMidiModule through per-stage pitch sliders, gate and velocity knobs,
 * on/off, looper and lock buttons, plus dials for the number and rate of changes and for the pitch
 * range, and the length and looper rockers. refreshStages updates only the per-stage controls;
 * rebuildFromModule calls it and then updates the dials, rockers and the visibility of the
 * expanded panel. poll refreshes on every tick, or fully rebuilds in looper-position mode, then
 * writes the stage highlights. Knob and button edits go to the module and are sent with
 * sendModuleConfigToClient; length and looper moves are committed as undo steps with commitEdit.
 */
#include "editor/modules/PitchTuringMachineComponent.h"

#include "editor/modules/FactorKnob.h"
#include "LumivaneAudioProcessor.h"
#include "editor/modules/StageKnobs.h"
#include "editor/modules/StagePanelRules.h"
#include "editor/widgets/TextLabel.h"
#include "engine/PitchSequencerManager.h"
#include "engine/kinds/TuringMachineMidiModule.h"

namespace
{
    constexpr double reachTop = 0.000001;   // so that a slider's top value can be reached

    // The dials show their values through their looks, so the text box and the popup are turned
    // off.
    void setUpDial (StandardKnob& knob, double defaultValue)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setDoubleClickReturnValue (true, defaultValue);
        knob.setPopupDisplayEnabled (false, false, nullptr, 2000);
    }

    void setValueIfDifferent (juce::Slider& slider, double value)
    {
        // An exact comparison, and no notification, so a refresh never feeds back into the module.
        if (slider.getValue() != value)
            slider.setValue (value, juce::dontSendNotification);
    }

    // A range whose ends may cross (a stored range wider than the current
    // limit) still gives the slider a usable one.
    void setOrderedRange (juce::Slider& slider, double low, double high)
    {
        // A bottom of 5 and a top of -3 give the range -3 to 5.000001.
        slider.setRange (juce::jmin (low, high), juce::jmax (low, high) + reachTop, 1.0);
    }
}

PitchTuringMachineComponent::PitchTuringMachineComponent (LumivaneAudioProcessor* processorToUse, PanelLink linkToUse,
                                                          PitchSequencerManager& manager, TuringMachineMidiModule& moduleToEdit,
                                                          int mode, int id)
    : SequencerComponent (std::move (linkToUse), manager, &moduleToEdit, PitchSequencerManager::TuringMachine, id),
      processor (processorToUse), morph (moduleToEdit), pageMode (mode),
      bottomPitchLook (pitchScaleOf (manager)), topPitchLook (pitchScaleOf (manager))
{
    redrawVisual = true;
    hasStageEditView = true;

    const auto data = morph.getData();
    // Not clamped here; it sets the initial visibility and the changes dial's upper bound.
    const auto n = data.length;

    for (int i = 0; i < numStages; ++i)
    {
        const auto& stage = data.stages[i];
        auto& slider = pitchSliders[(size_t) i];
        auto& look = sliderLooks[(size_t) i];
        // Pitch 0 is marked on every stage slider.
        look.markerValue = 0.0;
        addStageSlider (slider, look);
        setOrderedRange (slider, data.rangeBottom, data.rangeTop);
        slider.setValue (getMorphStagePitch (data, i), juce::dontSendNotification);
        slider.addListener (this);
        addChildComponent (slider);
        slider.setVisible (i < n);

        auto& gate = noteLengthKnobs[(size_t) i];
        auto& velocity = velocityKnobs[(size_t) i];
        setUpFactorKnob (gate, stageKnobLook, *this, stage.gateFactor, StagePanelRules::gateLengthText);
        setUpFactorKnob (velocity, stageKnobLook, *this, stage.velocityFactor, StagePanelRules::velocityText);
        gate.addListener (this);
        velocity.addListener (this);
        addChildComponent (gate);
        addChildComponent (velocity);

        auto& onOff = onOffButtons[(size_t) i];
        onOff.setLookAndFeel (&lowerStageButtonLook);
        onOff.setButtonText (stage.on ? "On" : "Off");
        // Each lambda captures its own stage index by value.
        onOff.onClick = [this, i] { toggleOn (i); };
        addChildComponent (onOff);

        auto& looper = looperButtons[(size_t) i];
        looper.setLookAndFeel (&lowerStageButtonLook);
        looper.setButtonText ("LOOPER NOT HERE");
        looper.onClick = [this, i] { moveLooperStart (i); };
        addChildComponent (looper);

        auto& lock = lockButtons[(size_t) i];
        lock.setLookAndFeel (&lockButtonLook);
        lock.setButtonText (stage.locked ? "Locked" : "Random");
        lock.onClick = [this, i] { toggleLock (i); };
        addChildComponent (lock);
        lock.setVisible (i < n);

        // The slider goes behind the lock and stage buttons that overlap its ends, so those
        // buttons keep getting clicks.
        slider.toBack();
    }

    lengthRocker.largeText = true;
    lengthRocker.getText = [this] { return StagePanelRules::morphLengthText (sequenceLength()); };
    // Down is enabled above length 1 and up below numStages: length 1 gives (false, true).
    lengthRocker.getStepEnablement = [this]
    {
        const auto length = sequenceLength();
        return std::make_pair (length > 1, length < numStages);
    };
    lengthRocker.onStep = [this] (int step)
    {
        // The clamp, undo step and rebuild follow the same pattern as the step panel's length
        // rocker.
        morph.setSequenceLength (juce::jlimit (1, numStages, sequenceLength() + step));
        commitEdit ("Morph sequence length");
        rebuildFromModule();
        resized();
        repaint();
    };
    addAndMakeVisible (lengthRocker);

    for (auto* look : { &changesLook, &frequencyLook })
        look->discUsesColour2 = true;
    // Gives dial text such as "1\nchange" or "Every 2 loops", with the singular used at one.
    changesLook.setUnitSuffixes ("\nchange", "\nchanges");
    changesLook.textYOffset = -4;
    frequencyLook.setPrefix ("Every ");
    frequencyLook.setUnitSuffixes (" loop", " loops");

    setUpDial (changesKnob, 1.0);
    // The number of changes can go from none up to every stage; rebuildFromModule keeps the top at
    // least 1.
    changesKnob.setRange (0.0, n, 1.0);
    changesKnob.setValue (data.numberOfChanges, juce::dontSendNotification);
    changesKnob.setLookAndFeel (&changesLook);

    setUpDial (frequencyKnob, 1.0);
    // A change can happen on every loop up to every eighth loop.
    frequencyKnob.setRange (1.0, 8.0, 1.0);
    frequencyKnob.setValue (data.changeFrequency, juce::dontSendNotification);
    frequencyKnob.setLookAndFeel (&frequencyLook);

    // The two range knobs read as one split dial: the bottom knob's ring
    // on the first half, the top knob's on the second.
    for (auto* look : std::initializer_list<DialKnobLookAndFeel*> { &bottomIntLook, &bottomScalarLook, &bottomPitchLook })
        look->rangeEnd = 0.5f;
    for (auto* look : std::initializer_list<DialKnobLookAndFeel*> { &topIntLook, &topScalarLook, &topPitchLook })
        look->rangeStart = 0.5f;
    bottomScalarLook.shortNames = topScalarLook.shortNames = true;
    bottomPitchLook.discUsesColour2 = topPitchLook.discUsesColour2 = true;
    // On the chain page the range dials show scale note names; otherwise they show quantised
    // offsets.
    const auto pitchMode = ProductTypes::isChainPage (pageMode) ? DialText::scaleNoteName : DialText::quantisedOffset;
    bottomPitchLook.displayMode = topPitchLook.displayMode = pitchMode;

    // Only the double-click values are set here; rebuildFromModule sets the ranges.
    setUpDial (rangeBottomKnob, -12.0);
    setUpDial (rangeTopKnob, 12.0);

    for (auto* knob : { &changesKnob, &frequencyKnob, &rangeBottomKnob, &rangeTopKnob })
    {
        knob->addListener (this);
        // Hidden until rebuildFromModule shows them for the expanded panel.
        addChildComponent (*knob);
    }

    for (auto* label : { &rateLabel, &rangeLabel })
    {
        TextLabel::style (*label, metrics.font4, juce::Justification::centred);
        label->setInterceptsMouseClicks (false, false);
        addChildComponent (*label);
    }
    rateLabel.setText ("Rate of change", juce::dontSendNotification);
    rangeLabel.setText ("Pitch range", juce::dontSendNotification);

    // Loopers are numbered from 1 in the text: index 0 reads "Looper 1 position".
    looperRocker.getText = [this] { return "Looper " + juce::String (selectedLooper + 1) + " position"; };
    looperRocker.getStepEnablement = [this]
    {
        // With 3 active loopers, loopers 0 to 2 can be selected; the onStep handler below relies
        // on these limits and does not clamp.
        return std::make_pair (selectedLooper > 0, selectedLooper < activeLooperCount() - 1);
    };
    looperRocker.onStep = [this] (int step)
    {
        selectedLooper += step;
        rebuildFromModule();
        resized();
        repaint();
    };
    addChildComponent (looperRocker);

    changePositionsButton.setButtonText ("Change looper positions");
    backButton.setButtonText ("Back");
    changePositionsButton.onClick = [this] { setLooperPositionMode (true); };
    backButton.onClick = [this] { setLooperPositionMode (false); };
    for (auto* button : { &changePositionsButton, &backButton })
    {
        button->setLookAndFeel (&modeButtonLook);
        addChildComponent (*button);
    }

    // Seeds the count that poll compares against.
    shownLooperCount = activeLooperCount();
}

PitchTuringMachineComponent::~PitchTuringMachineComponent()
{
    // Every stage knob is unregistered and every per-stage look is detached before the member
    // looks are destroyed.
    for (int i = 0; i < numStages; ++i)
    {
        auto& slider = pitchSliders[(size_t) i];
        for (auto* knob : { &slider, &noteLengthKnobs[(size_t) i], &velocityKnobs[(size_t) i] })
        {
            knob->removeListener (this);
            knob->setLookAndFeel (nullptr);
        }
        for (auto* button : { &onOffButtons[(size_t) i], &looperButtons[(size_t) i], &lockButtons[(size_t) i] })
            button->setLookAndFeel (nullptr);
    }

    for (auto* knob : { &changesKnob, &frequencyKnob, &rangeBottomKnob, &rangeTopKnob })
    {
        knob->removeListener (this);
        knob->setLookAndFeel (nullptr);
    }

    changePositionsButton.setLookAndFeel (nullptr);
    backButton.setLookAndFeel (nullptr);
}

int PitchTuringMachineComponent::sequenceLength() const
{
    // At least 1, so resized's column division never divides by zero.
    return juce::jlimit (1, numStages, morph.getData().length);
}

//==============================================================================
void PitchTuringMachineComponent::refreshStages()
{
    const auto data = morph.getData();
    const auto n = data.length;
    const auto moduleMode = (int) morph.getMode();
    const auto transposeType = morph.getTransposeType();
    const auto transposing = morph.getMode() == ModuleMode::Transpose;
    const auto chain = ProductTypes::isChainPage (pageMode);
    const auto expanded = isExpanded != 0;
    // The scale source is copied into every slider's text function and called each time text is
    // drawn.
    const auto scaleSource = pitchScaleOf (sequencerManager);
    const auto page = pageMode;

    // -1 marks no stage. A selected looper beyond the module's voices falls back to stage 0.
    auto looperStage = -1;
    if (looperPositionMode && selectedLooper >= 0 && selectedLooper < MidiModule::numVoices)
        looperStage = morph.getCurrentStage (selectedLooper);
    else if (looperPositionMode)
        looperStage = 0;

    for (int i = 0; i < numStages; ++i)
    {
        const auto& stage = data.stages[i];
        const auto shown = i < n;
        auto& slider = pitchSliders[(size_t) i];

        // The lambda holds copies of the page, mode and transpose type, so it keeps working
        // between refreshes.
        slider.textFromValueFunction = [scaleSource, page, moduleMode, transposeType] (double v)
        {
            return StagePanelRules::stagePitchText ((int) std::lround (v), page, moduleMode, transposeType, scaleSource());
        };
        // The module's range can change, so each refresh reapplies it.
        setOrderedRange (slider, data.rangeBottom, data.rangeTop);
        setValueIfDifferent (slider, getMorphStagePitch (data, i));

        sliderLooks[(size_t) i].showCentreDot = stage.on || transposing;
        slider.setAlpha (transposing || stage.on ? 1.0f : 0.9f);
        slider.setVisible (shown && ! stageEditView);

        auto& onOff = onOffButtons[(size_t) i];
        onOff.setButtonText (stage.on ? "On" : "Off");
        // Stage on/off is offered only on the chain page and outside Transpose mode.
        onOff.setVisible (shown && expanded && ! transposing && chain);

        auto& looper = looperButtons[(size_t) i];
        if (looperPositionMode)
            looper.setButtonText (i == looperStage ? "LOOPER HERE" : "LOOPER NOT HERE");
        looper.setVisible (shown && expanded && ! chain && looperPositionMode);

        auto& lock = lockButtons[(size_t) i];
        // The text comes from morphLockText, which also depends on the length; the constructor and
        // toggleLock write "Locked" or "Random" directly.
        lock.setButtonText (StagePanelRules::morphLockText (n, stage.locked));
        lock.setVisible (shown && expanded);

        setValueIfDifferent (noteLengthKnobs[(size_t) i], stage.gateFactor);
        setValueIfDifferent (velocityKnobs[(size_t) i], stage.velocityFactor);
        noteLengthKnobs[(size_t) i].setVisible (stageEditView && shown);
        velocityKnobs[(size_t) i].setVisible (stageEditView && shown);

        // The stacking order is restored on every refresh so that the buttons stay above the
        // slider.
        slider.toBack();
        lock.toFront (false);
        onOff.toFront (false);
        looper.toFront (false);
    }

    resized();
    repaint();
}

void PitchTuringMachineComponent::applyRangeLooks (int moduleMode, int transposeType)
{
    // Generate mode shows pitches, scale-degree modes show degrees, and all other modes show plain
    // integers.
    if (moduleMode == (int) ModuleMode::Generate)
    {
        rangeBottomKnob.setLookAndFeel (&bottomPitchLook);
        rangeTopKnob.setLookAndFeel (&topPitchLook);
    }
    else if (StagePanelRules::inScaleDegrees (moduleMode, transposeType))
    {
        rangeBottomKnob.setLookAndFeel (&bottomScalarLook);
        rangeTopKnob.setLookAndFeel (&topScalarLook);
    }
    else
    {
        rangeBottomKnob.setLookAndFeel (&bottomIntLook);
        rangeTopKnob.setLookAndFeel (&topIntLook);
    }
}

void PitchTuringMachineComponent::rebuildFromModule()
{
    refreshStages();

    const auto data = morph.getData();
    const auto n = data.length;
    const auto moduleMode = (int) morph.getMode();
    const auto transposeType = morph.getTransposeType();
    const auto expanded = isExpanded != 0;
    const auto chain = ProductTypes::isChainPage (pageMode);

    // The selected looper is checked against the stage count, as in the step panel.
    if (selectedLooper < 0 || selectedLooper >= n)
        selectedLooper = 0;

    // jmax keeps the range from collapsing to 0..0 at length 0.
    changesKnob.setRange (0.0, juce::jmax (1, n), 1.0);
    setValueIfDifferent (changesKnob, data.numberOfChanges);
    setValueIfDifferent (frequencyKnob, data.changeFrequency);

    // Each range dial stops at the other's value: with a limit of 12, bottom -3 and top 5, the
    // bottom dial spans -12 to 5 and the top dial -3 to 12.
    const auto u = StagePanelRules::morphRangeLimit (pageMode, moduleMode, transposeType);
    setOrderedRange (rangeBottomKnob, -u, data.rangeTop);
    setValueIfDifferent (rangeBottomKnob, data.rangeBottom);
    setOrderedRange (rangeTopKnob, data.rangeBottom, u);
    setValueIfDifferent (rangeTopKnob, data.rangeTop);
    applyRangeLooks (moduleMode, transposeType);

    lengthRocker.update();
    lengthRocker.setVisible (expanded && ! looperPositionMode);
    changePositionsButton.setVisible (expanded && ! chain && ! looperPositionMode);
    looperRocker.update();
    looperRocker.setVisible (expanded && looperPositionMode);
    backButton.setVisible (expanded && ! chain && looperPositionMode);

    for (juce::Component* c : { (juce::Component*) &changesKnob, (juce::Component*) &frequencyKnob,
                                (juce::Component*) &rangeBottomKnob, (juce::Component*) &rangeTopKnob,
                                (juce::Component*) &rateLabel, (juce::Component*) &rangeLabel })
        c->setVisible (expanded);
    // The change-frequency dial is disabled in Branch mode.
    frequencyKnob.setEnabled (morph.getMode() != ModuleMode::Branch);

    resized();
    repaint();
}

void PitchTuringMachineComponent::poll()
{
    // A looper-count change only triggers a new layout; the step panel rebuilds fully instead.
    if (looperCountChanged (shownLooperCount))
        resized();

    followOutsideChange();

    // refreshStages runs on every poll, so slider values follow the pitches the module rewrites.
    if (looperPositionMode)
        rebuildFromModule();
    else
        refreshStages();

    const auto data = morph.getData();
    const auto n = data.length;
    const auto chain = ProductTypes::isChainPage (pageMode);
    const auto current = chain ? morph.getCurrentStage (0) : -1;

    for (int i = 0; i < numStages; ++i)
    {
        auto state = 0;
        if (i < n)
        {
            // The chain page marks only voice 0's stage, 2 if on and 1 if off. Other pages give 2
            // to any stage a shown looper stands on.
            if (chain)
                state = i == current ? (data.stages[i].on ? 2 : 1) : 0;
            else
                for (int v = 0; v < shownLooperCount; ++v)
                    if (morph.getCurrentStage (v) == i)
                        state = 2;
        }
        stageStates.set (i, state);
    }

    numVisualStages = n;
}

void PitchTuringMachineComponent::collapse()
{
    looperPositionMode = false;
    rebuildFromModule();
    SequencerComponent::collapse();
}

void PitchTuringMachineComponent::setStageEditView (bool on)
{
    stageEditView = on;
    // Uses the raw module length, where the step panel uses the clamped one.
    StageKnobs::showEditView (on, morph.getData().length, pitchSliders, noteLengthKnobs, velocityKnobs);
}

//==============================================================================
void PitchTuringMachineComponent::sliderDragStarted (juce::Slider* slider)
{
    const auto n = morph.getData().length;
    // Only pitch sliders of playing stages lock their stage; every other knob is ignored here.
    for (int i = 0; i < n && i < numStages; ++i)
        if (slider == &pitchSliders[(size_t) i])
        {
            // Dragging a stage's pitch keeps it: the stage locks (reported
            // again when it was locked already).
            morph.setStageLocked (i, true);
            sendModuleConfigToClient();
            return;
        }
}

void PitchTuringMachineComponent::toggleLock (int stage)
{
    // Expects a valid stage index; each lock button passes its own.
    const auto locked = ! morph.getData().stages[stage].locked;
    morph.setStageLocked (stage, locked);
    lockButtons[(size_t) stage].setButtonText (locked ? "Locked" : "Random");
    sendModuleConfigToClient();
}

void PitchTuringMachineComponent::toggleOn (int stage)
{
    const auto on = ! morph.getData().stages[stage].on;
    morph.setStageOn (stage, on);
    // Only the slider, button and dot of this stage are updated. The centre dot follows the on
    // state alone until the next refresh.
    pitchSliders[(size_t) stage].setVisible (! stageEditView);
    onOffButtons[(size_t) stage].setButtonText (on ? "On" : "Off");
    sliderLooks[(size_t) stage].showCentreDot = on;
    pitchSliders[(size_t) stage].repaint();
    sendModuleConfigToClient();
}

void PitchTuringMachineComponent::moveLooperStart (int stage)
{
    const auto k = selectedLooper;
    if (k >= 0 && k < MidiModule::numVoices)
    {
        const auto data = morph.getData();
        // movedLooperStart works out the new offset from the voice's offset, position and current
        // stage, the target stage and the length.
        const auto moved = StagePanelRules::movedLooperStart (data.voiceOffsets[k], data.voicePositions[k],
                                                              morph.getCurrentStage (k), stage, data.length);
        // The module moves the voice's position along with its start.
        morph.setVoiceOffset (k, moved.offset);
    }

    // The edit is committed and the panel rebuilt even when no looper was selected.
    commitEdit ("Morph looper position");
    rebuildFromModule();
}

void PitchTuringMachineComponent::setLooperPositionMode (bool on)
{
    // The transport is stopped only on entering the mode, and only when a processor was given.
    if (on && processor != nullptr)
        processor->stopAndReset();

    looperPositionMode = on;
    rebuildFromModule();
    resized();
}

//==============================================================================
void PitchTuringMachineComponent::rangeBottomMoved (double value)
{
    const auto c = (int) value;
    // If the top dial now reads below the new bottom, it is pushed to one above it: bottom 7 with
    // top 6 sets top to 8. The synchronous notification runs the top dial's handler before
    // setRange is called here.
    if ((int) rangeTopKnob.getValue() < c)
        rangeTopKnob.setValue (c + 1, juce::sendNotificationSync);

    morph.setRange (c, (int) rangeTopKnob.getValue(), false);
    rebuildFromModule();
}

void PitchTuringMachineComponent::rangeTopMoved (double value)
{
    const auto t = (int) value;
    // Mirrors rangeBottomMoved: a top below the bottom pushes the bottom to one less.
    if (t < (int) rangeBottomKnob.getValue())
        rangeBottomKnob.setValue (t - 1, juce::sendNotificationSync);

    morph.setRange ((int) rangeBottomKnob.getValue(), t, false);
    rebuildFromModule();
}

void PitchTuringMachineComponent::sliderValueChanged (juce::Slider* control)
{
    const auto value = control->getValue();

    if (control == &rangeBottomKnob)
        rangeBottomMoved (value);
    else if (control == &rangeTopKnob)
        rangeTopMoved (value);
    else if (control == &changesKnob)
        morph.setNumberOfChanges ((int) value, false);
    else if (control == &frequencyKnob)
        morph.setChangeFrequency ((int) value, false);
    else
        StageKnobs::applyMove (morph, control, numStages, pitchSliders, noteLengthKnobs, velocityKnobs);

    // Every branch, including the range dials, sends the module's config once the edit is made.
    sendModuleConfigToClient();
}

//==============================================================================
void PitchTuringMachineComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto n = sequenceLength();
    const auto c = w / n;
    // Buttons get 2 px side insets below 13 stages and 1 px from 13 up.
    const auto inset = n < 13 ? 2 : 1;
    constexpr int sliderTop = 32, sliderHeight = 250, buttonHeight = 36, knob = 80, groupWidth = 176;
    const auto sliderBottom = sliderTop + sliderHeight;
    // The stage buttons start 16 px above the slider bottom and end at 302.
    const auto stageButtonBottom = sliderBottom - 16 + buttonHeight;

    for (int i = 0; i < numStages; ++i)
    {
        const auto x = juce::jmin (i, n - 1) * c;
        pitchSliders[(size_t) i].setBounds (x, sliderTop, c, sliderHeight);
        // Lock buttons sit at y 12, overlapping the slider's top by 16 px; the two factor knobs
        // split the slider's height between them.
        lockButtons[(size_t) i].setBounds (x + inset, 12, c - 2 * inset, buttonHeight);
        onOffButtons[(size_t) i].setBounds (x + inset, sliderBottom - 16, c - 2 * inset, buttonHeight);
        looperButtons[(size_t) i].setBounds (x + inset, sliderBottom - 16, c - 2 * inset, buttonHeight);
        noteLengthKnobs[(size_t) i].setBounds (x, sliderTop, c, 125);
        velocityKnobs[(size_t) i].setBounds (x, 157, c, 125);
    }

    // Both rockers are wider than the stage panels' usual ones, so that
    // "16 Steps" and "Looper 1 position" fit between the two dial groups.
    const auto rockerHeight = 44, lengthWidth = 224, looperWidth = 280;
    const juce::Rectangle<int> rocker { (w - lengthWidth) / 2,
                                        stageButtonBottom + (h - stageButtonBottom - rockerHeight) / 2,
                                        lengthWidth, rockerHeight };
    lengthRocker.setBounds (rocker);
    const juce::Rectangle<int> positions { (w - looperWidth) / 2, h - 32 - rockerHeight, looperWidth, rockerHeight };
    looperRocker.setBounds (positions);
    looperRocker.label.setFont (metrics.font5);
    // Wider than the rocker below it, so that its text fits.
    changePositionsButton.setBounds ((w - 264) / 2, rocker.getY() - 4 - 32, 264, 32);
    backButton.setBounds ((w - 96) / 2, positions.getY() - 32, 96, 32);

    const auto y0 = stageButtonBottom + metrics.margin;
    // Centres the 176 px dial group in the space left of the length rocker. The right group starts
    // the same distance past the rocker: with width 800 the rocker is at 288, so x0 is 56 and x1
    // is 568.
    const auto x0 = (rocker.getX() - groupWidth) / 2;
    rangeBottomKnob.setBounds (x0, y0, knob, knob);
    rangeTopKnob.setBounds (x0 + knob + metrics.margin, y0, knob, knob);
    rangeLabel.setBounds (x0, y0 + 84, groupWidth, 20);

    const auto x1 = rocker.getRight() + x0;
    changesKnob.setBounds (x1, y0, knob, knob);
    frequencyKnob.setBounds (x1 + knob + metrics.margin, y0, knob, knob);
    rateLabel.setBounds (x1, y0 + 84, groupWidth, 20);
}
