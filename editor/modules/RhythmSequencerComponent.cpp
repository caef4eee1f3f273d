/*
 * Edits a RhythmMidiModule through a row of step pads, a length rocker, a type menu and detail
 * knobs whose meaning depends on the type: pulses and offset for Euclidean and Custom, changes and
 * frequency for Morph. Note-length and velocity knobs lie over the pads and appear only in the
 * matching secondary view. Each edit writes the module, and rebuildFromModule then reads getData
 * again to set every control and every visibility. poll marks the playing step and, in Morph,
 * turns a long press into a lock toggle. Those toggles are queued in a bitmask and applied to the
 * module in handleAsyncUpdate. The press object times each pad's down and up so that a hold locks
 * and a short press toggles.
 */
#include "editor/modules/RhythmSequencerComponent.h"

#include "editor/widgets/TextLabel.h"
#include "engine/PitchSequencerManager.h"
#include "engine/kinds/RhythmMidiModule.h"

namespace
{
    using Type = RhythmMidiModule::RhythmType;

    // Gives the typeBox item id for a type. Custom and any unlisted value map to 3.
    int idOf (Type type)
    {
        switch (type)
        {
            case Type::Euclidean: return 1;
            case Type::Morph:     return 2;
            case Type::Custom:    break;
        }
        return 3;
    }

    Type typeOf (const RhythmSequenceData& d)
    {
        // When both flags are set, euclidean takes precedence over morph.
        if (d.euclidean)
            return Type::Euclidean;
        return d.morph ? Type::Morph : Type::Custom;
    }

    // Common setup for the detail knobs. Each caller sets the range afterwards.
    void setUpDetailKnob (StandardKnob& knob, IntDialKnobLookAndFeel& look, juce::Slider::Listener* listener)
    {
        knob.setLookAndFeel (&look);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.addListener (listener);
    }
}

//==============================================================================
std::pair<juce::Colour, juce::Colour> RhythmSequencerComponent::BeatButtonLookAndFeel::colours (bool highlighted,
                                                                                                 bool down) const
{
    // Pads that are on fill with colour5, blended with colour4 when dimmed for a knob view. Pads
    // that are off fill with colour4. Hover and press each shift the fill by 0.05, darker when on
    // and brighter when off, so both together shift it twice.
    if (isOn)
    {
        auto fill = isDimmed ? palette.colour5.overlaidWith (palette.colour4) : palette.colour5;
        if (highlighted)
            fill = fill.darker (0.05f);
        if (down)
            fill = fill.darker (0.05f);
        // The second colour fills the current-step disc, with alpha 0xbf (about 75%) here and 0x66
        // (40%) for pads that are off.
        return { fill, palette.colour1.withAlpha ((juce::uint8) 0xbf) };
    }

    auto fill = isDimmed ? palette.colour4.darker (0.4f) : palette.colour4;
    if (highlighted)
        fill = fill.brighter (0.05f);
    if (down)
        fill = fill.brighter (0.05f);
    return { fill, palette.colour5.withAlpha ((juce::uint8) 0x66) };
}

void RhythmSequencerComponent::BeatButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                            const juce::Colour&, bool highlighted,
                                                                            bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto [fill, mark] = colours (highlighted, down);

    g.setColour (fill);
    g.fillEllipse (0.0f, 0.0f, w, h);

    // The current-step disc is inset by the margin. jmax keeps its size at zero rather than
    // negative on a pad narrower than two margins.
    if (isCurrent)
    {
        const auto inset = (float) metrics.margin;
        g.setColour (mark);
        g.fillEllipse (inset, inset, juce::jmax (0.0f, w - 2.0f * inset), juce::jmax (0.0f, h - 2.0f * inset));
    }

    // A locked step gets an 8 px dot at the top centre of its pad.
    if (isLocked)
    {
        g.setColour (palette.colour4);
        g.fillEllipse (w / 2.0f - 4.0f, 2.0f, 8.0f, 8.0f);
    }
}

//==============================================================================
RhythmSequencerComponent::RhythmSequencerComponent (PanelLink linkToUse, PitchSequencerManager& manager,
                                                    RhythmMidiModule* moduleToEdit, int mode, int id)
    : SequencerComponent (std::move (linkToUse), manager, moduleToEdit, PitchSequencerManager::Rhythm, id),
      rhythm (moduleToEdit),
      pageMode (mode)
{
    // Every method dereferences rhythm, so a null module is not allowed.
    jassert (rhythm != nullptr);
    hasSecondaryView = true;

    const auto data = rhythm->getData();

    // All maxSteps pads and knobs are created hidden. rebuildFromModule shows the first n of them.
    for (int i = 0; i < BeatPanelRules::maxSteps; ++i)
    {
        auto& button = stepButtons[(size_t) i];
        button.setLookAndFeel (&stepLooks[(size_t) i]);
        button.onClick = [this, i] { stepClicked (i); };
        // Every state change, hover included, goes to stepStateChanged, which tracks press timing.
        button.onStateChange = [this, i] { stepStateChanged (i); };
        addChildComponent (button);

        auto setUpStepKnob = [&] (StandardKnob& knob, double value)
        {
            knob.setLookAndFeel (&stepKnobLook);
            knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            // The factor runs from 0.01 to 2.0, and a double-click resets it to 1.0, shown as
            // 100%.
            knob.setRange (0.01, 2.0, 0.01);
            knob.setDoubleClickReturnValue (true, 1.0);
            knob.setValue (value, juce::dontSendNotification);
            knob.textFromValueFunction = [] (double v) { return BeatPanelRules::percentText (v); };
            knob.setPopupDisplayEnabled (true, true, this, 2000);
            knob.addListener (this);
            addChildComponent (knob);
            // Keeps the pad behind its knob, so a shown knob gets the drags.
            button.toBehind (&knob);
        };
        setUpStepKnob (noteLengthKnobs[(size_t) i], data.steps[i].gateFactor);
        setUpStepKnob (velocityKnobs[(size_t) i], data.steps[i].velocityFactor);
    }

    lengthRocker.getText = [this] { return BeatPanelRules::stepsText (rhythm->getNumSteps()); };
    lengthRocker.getStepEnablement = [this]
    {
        const auto n = rhythm->getNumSteps();
        return std::pair<bool, bool> { n > 1, n < BeatPanelRules::maxSteps };
    };
    lengthRocker.onStep = [this] (int step)
    {
        // The rocker's step is added to the current count and clamped to 1..maxSteps, so a
        // one-step rhythm cannot go shorter.
        rhythm->setSequenceLength (juce::jlimit (1, BeatPanelRules::maxSteps, rhythm->getNumSteps() + step), false);
        rebuildFromModule();
    };
    lengthRocker.largeText = true;
    addAndMakeVisible (lengthRocker);

    // Item ids 1..3 must match idOf and typeChosen.
    typeBoxLook.setItemDescriptions ({ "Euclidean rhythm", "Morphing rhythm", "Custom rhythm" });
    typeBox.setLookAndFeel (&typeBoxLook);
    typeBox.addItem ("Euclidean", 1);
    typeBox.addItem ("Morph", 2);
    typeBox.addItem ("Custom", 3);
    typeBox.onChange = [this] { typeChosen(); };
    addAndMakeVisible (typeBox);

    pulsesLook.setUnitSuffixes (" note", " notes");
    setUpDetailKnob (pulsesKnob, pulsesLook, this);
    // A placeholder range. rebuildFromModule narrows pulses to 0..n and offset to 0..n-1.
    pulsesKnob.setRange (0.0, 32.0, 1.0);
    offsetLook.setUnitSuffixes (" offset", " offset");
    setUpDetailKnob (offsetKnob, offsetLook, this);
    offsetKnob.setRange (0.0, 32.0, 1.0);

    changesLook.setUnitSuffixes ("\nchange", "\nchanges");
    changesLook.textYOffset = -4;
    setUpDetailKnob (changesKnob, changesLook, this);
    // The range is at least 0..1, so a stored length of zero still gives the knob a non-empty
    // range.
    changesKnob.setRange (0.0, (double) juce::jmax (1, data.length), 1.0);
    changesKnob.setValue (data.changesPerLoop, juce::dontSendNotification);
    changesKnob.setDoubleClickReturnValue (true, 1.0);

    frequencyLook.setPrefix ("Every ");
    frequencyLook.setUnitSuffixes (" loop", " loops");
    setUpDetailKnob (frequencyKnob, frequencyLook, this);
    frequencyKnob.setRange (1.0, 8.0, 1.0);
    frequencyKnob.setValue (data.changeFrequency, juce::dontSendNotification);
    frequencyKnob.setDoubleClickReturnValue (true, 1.0);

    for (auto* knob : { &pulsesKnob, &offsetKnob, &changesKnob, &frequencyKnob })
        addChildComponent (knob);

    TextLabel::show (hintLabel, "Long press stage to lock or unlock", metrics.font6, juce::Justification::centred);
    hintLabel.setMinimumHorizontalScale (1.0f);
    addChildComponent (hintLabel);

    // Sets the type, the pulses and offset values, and every visibility from the module's state.
    rebuildFromModule();
}

RhythmSequencerComponent::~RhythmSequencerComponent()
{
    // Drops any queued lock toggles, so handleAsyncUpdate cannot run after this panel is gone.
    cancelPendingUpdate();
    for (int i = 0; i < BeatPanelRules::maxSteps; ++i)
    {
        stepButtons[(size_t) i].setLookAndFeel (nullptr);
        noteLengthKnobs[(size_t) i].setLookAndFeel (nullptr);
        velocityKnobs[(size_t) i].setLookAndFeel (nullptr);
    }
    typeBox.setLookAndFeel (nullptr);
    for (auto* knob : { &pulsesKnob, &offsetKnob, &changesKnob, &frequencyKnob })
        knob->setLookAndFeel (nullptr);
}

bool RhythmSequencerComponent::isMorphing() const
{
    return rhythm->getRhythmType() == Type::Morph;
}

//==============================================================================
void RhythmSequencerComponent::stepClicked (int step)
{
    // A hold long enough to lock the step is no click.
    if (! press.clickToggles (step, clock(), isMorphing()))
        return;

    // Toggles the step's on flag from a fresh copy of the data and redraws everything.
    const auto data = rhythm->getData();
    rhythm->setStageOn (step, ! data.steps[step].on, false);
    rebuildFromModule();
}

void RhythmSequencerComponent::stepStateChanged (int step)
{
    const auto state = stepButtons[(size_t) step].getState();
    // onStateChange also fires for hover. Remembering each pad's last state lets only moves into
    // or out of buttonDown reach press. For example, over→down calls down, down→normal calls up,
    // and normal→over is ignored.
    const auto previous = std::exchange (lastButtonStates[(size_t) step], state);
    if (state == previous)
        return;

    if (state == juce::Button::buttonDown)
        press.down (step, clock(), isMorphing());
    else if (previous == juce::Button::buttonDown)
        press.up (step, clock());
}

void RhythmSequencerComponent::handleAsyncUpdate()
{
    // The mask is cleared before it is applied. Each set bit means an odd number of lock gestures,
    // because poll XORs them, so two gestures on one step before this runs cancel out.
    const auto toggles = std::exchange (pendingLockToggles, 0u);
    for (int step = 0; step < BeatPanelRules::maxSteps; ++step)
        if ((toggles & (1u << step)) != 0)
            rhythm->toggleStepLocked (step);
}

void RhythmSequencerComponent::typeChosen()
{
    // Any other id, such as 0 with nothing selected, leaves the type alone but still rebuilds.
    switch (typeBox.getSelectedId())
    {
        case 1: rhythm->setRhythmType (Type::Euclidean); break;
        case 2: rhythm->setRhythmType (Type::Morph); break;
        case 3: rhythm->setRhythmType (Type::Custom); break;
        default: break;
    }
    rebuildFromModule();
}

void RhythmSequencerComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &pulsesKnob || slider == &offsetKnob)
    {
        const auto n = rhythm->getNumSteps();
        if (slider == &pulsesKnob)
        {
            // Pulses outside 1..n change nothing; the rebuild below puts
            // the knob back to the stored count.
            const auto pulses = juce::roundToInt (pulsesKnob.getValue());
            if (pulses >= 1 && pulses <= n)
                rhythm->setEuclideanPulses (pulses);
        }
        else
        {
            // The rotation is written as the knob gives it. The knob's own range keeps it within
            // 0..n-1.
            rhythm->setEuclideanRotation (juce::roundToInt (offsetKnob.getValue()));
        }
        // Rebuilding puts the knob back on the stored value and resets the ranges for the current
        // length.
        rebuildFromModule();
        return;
    }

    if (slider == &changesKnob)
    {
        // Changes and frequency affect no other control, so no rebuild follows.
        rhythm->setChangesPerLoop ((int) changesKnob.getValue());
        return;
    }

    if (slider == &frequencyKnob)
    {
        rhythm->setChangeFrequency ((int) frequencyKnob.getValue());
        return;
    }

    // Finds the step knob that moved and writes the matching factor for that step.
    for (int i = 0; i < BeatPanelRules::maxSteps; ++i)
    {
        if (slider == &noteLengthKnobs[(size_t) i])
            return rhythm->setStepGateFactor (i, slider->getValue());
        if (slider == &velocityKnobs[(size_t) i])
            return rhythm->setStepVelocityFactor (i, slider->getValue());
    }
}

//==============================================================================
void RhythmSequencerComponent::rebuildFromModule()
{
    const auto data = rhythm->getData();
    const auto type = typeOf (data);
    // n is clamped to 1..maxSteps, so a stored length of 0 still shows one pad.
    const auto n = juce::jlimit (1, BeatPanelRules::maxSteps, data.length);
    const bool expanded = isExpanded != 0;

    lengthRocker.update();

    // The handler is moved out while the selection is set, so typeChosen cannot write back into
    // the module during a rebuild.
    const auto onChange = std::move (typeBox.onChange);
    typeBox.onChange = nullptr;
    typeBox.setSelectedId (idOf (type), juce::dontSendNotification);
    typeBox.onChange = onChange;

    pulsesKnob.setRange (0.0, (double) n, 1.0);
    // The value is set only when its rounded value differs, so a knob already on the stored
    // integer is not snapped mid-drag.
    if (juce::roundToInt (pulsesKnob.getValue()) != data.pulses)
        pulsesKnob.setValue (data.pulses, juce::dontSendNotification);
    pulsesKnob.setEnabled (type == Type::Euclidean);

    // The upper bound is at least 1, so a one-step rhythm still gets the range 0..1.
    offsetKnob.setRange (0.0, (double) juce::jmax (n - 1, 1), 1.0);
    if (juce::roundToInt (offsetKnob.getValue()) != data.rotation)
        offsetKnob.setValue (data.rotation, juce::dontSendNotification);
    offsetKnob.setEnabled (type == Type::Euclidean);

    changesKnob.setRange (0.0, (double) n, 1.0);
    if ((int) changesKnob.getValue() != data.changesPerLoop)
        changesKnob.setValue (data.changesPerLoop, juce::dontSendNotification);
    if ((int) frequencyKnob.getValue() != data.changeFrequency)
        frequencyKnob.setValue (data.changeFrequency, juce::dontSendNotification);

    const bool noteLengthView = view == BeatPanelRules::View::noteLength;
    const bool velocityView = view == BeatPanelRules::View::velocity;

    for (int i = 0; i < BeatPanelRules::maxSteps; ++i)
    {
        auto& look = stepLooks[(size_t) i];
        look.isOn = i < n && data.steps[i].on;
        // In either knob view, every pad is dimmed behind its knob.
        look.isDimmed = noteLengthView || velocityView;
        // The lock dot is drawn only in Morph, even if the data holds locks from another type.
        look.isLocked = type == Type::Morph && data.locked[i];
        stepButtons[(size_t) i].setVisible (i < n);

        auto& lengthKnob = noteLengthKnobs[(size_t) i];
        lengthKnob.setValue (data.steps[i].gateFactor, juce::dontSendNotification);
        lengthKnob.setVisible (noteLengthView && i < n);
        // toFront(false) raises the knob above its pad without taking keyboard focus.
        if (noteLengthView)
            lengthKnob.toFront (false);

        auto& velocityKnob = velocityKnobs[(size_t) i];
        velocityKnob.setValue (data.steps[i].velocityFactor, juce::dontSendNotification);
        velocityKnob.setVisible (velocityView && i < n);
        if (velocityView)
            velocityKnob.toFront (false);
    }

    lengthRocker.setVisible (expanded);
    typeBox.setVisible (expanded);
    // Pulses and offset are shown for Custom too, but can only be turned in Euclidean.
    pulsesKnob.setVisible (expanded && type != Type::Morph);
    offsetKnob.setVisible (expanded && type != Type::Morph);
    changesKnob.setVisible (expanded && type == Type::Morph);
    frequencyKnob.setVisible (expanded && type == Type::Morph);
    hintLabel.setVisible (expanded && type == Type::Morph);

    resized();
    repaint();
}

void RhythmSequencerComponent::poll()
{
    const auto data = rhythm->getData();
    const auto n = juce::jlimit (1, BeatPanelRules::maxSteps, data.length);

    // In Morph, each poll copies the on and lock flags into the looks, so the pads follow changes
    // the module makes without a rebuild.
    if (typeOf (data) == Type::Morph)
    {
        for (int i = 0; i < BeatPanelRules::maxSteps; ++i)
        {
            stepLooks[(size_t) i].isOn = i < n && data.steps[i].on;
            stepLooks[(size_t) i].isLocked = data.locked[i];
        }

        // Held long enough while still down: the lock gesture.
        const auto step = press.takeLockToggle (clock());
        if (step >= 0)
        {
            pendingLockToggles ^= 1u << step;
            // The look flips at once, so the pad shows the new lock state before handleAsyncUpdate
            // applies it.
            stepLooks[(size_t) step].isLocked = ! data.locked[step];
            triggerAsyncUpdate();
        }
    }

    // A position outside 0..maxSteps-1 marks no pad as current.
    for (int i = 0; i < BeatPanelRules::maxSteps; ++i)
        stepLooks[(size_t) i].isCurrent = i == data.position;

    followOutsideChange (true);
    // Saved for paint, which draws one bar fewer than this count.
    paintedStepCount = rhythm->getNumSteps();
}

void RhythmSequencerComponent::collapse()
{
    // Collapsing always returns the panel to the plain step view.
    view = BeatPanelRules::View::steps;
    SequencerComponent::collapse();
}

juce::String RhythmSequencerComponent::getViewToggleText() const
{
    return "Edit note lengths";
}

std::optional<std::pair<juce::String, juce::String>> RhythmSequencerComponent::nextSecondaryView()
{
    // Moves to the next view and returns the text that BeatPanelRules gives for it.
    auto [next, shown] = BeatPanelRules::nextView (view);
    view = next;
    applyViewToKnobs();
    return shown;
}

void RhythmSequencerComponent::applyViewToKnobs()
{
    const auto n = rhythm->getNumSteps();
    const bool noteLengthView = view == BeatPanelRules::View::noteLength;
    const bool velocityView = view == BeatPanelRules::View::velocity;

    // Only the first n knobs are touched. The hidden knobs past the length stay as
    // rebuildFromModule left them.
    for (int i = 0; i < n && i < BeatPanelRules::maxSteps; ++i)
    {
        stepLooks[(size_t) i].isDimmed = noteLengthView || velocityView;
        noteLengthKnobs[(size_t) i].setVisible (noteLengthView);
        if (noteLengthView)
            noteLengthKnobs[(size_t) i].toFront (false);
        velocityKnobs[(size_t) i].setVisible (velocityView);
        if (velocityView)
            velocityKnobs[(size_t) i].toFront (false);
    }
    repaint();
}

void RhythmSequencerComponent::resetSecondaryView()
{
    // Returns to the step view with all knobs hidden, then rebuilds to clear the dimming.
    view = BeatPanelRules::View::steps;
    for (int i = 0; i < BeatPanelRules::maxSteps; ++i)
    {
        noteLengthKnobs[(size_t) i].setVisible (false);
        velocityKnobs[(size_t) i].setVisible (false);
    }
    rebuildFromModule();
}

//==============================================================================
void RhythmSequencerComponent::paint (juce::Graphics& g)
{
    // Bars joining each pad to the next one.
    g.setColour (palette.colour4);
    const auto bar = metrics.margin;
    // Each bar is margin wide and 8 px tall, and runs from one pad's right edge at its vertical
    // centre. For example, 4 steps give 3 bars.
    for (int i = 0; i + 1 < paintedStepCount && i < BeatPanelRules::maxSteps; ++i)
    {
        const auto pad = stepButtons[(size_t) i].getBounds();
        g.fillRect (pad.getRight(), pad.getCentreY() - 4, bar, 8);
    }
}

void RhythmSequencerComponent::resized()
{
    const auto n = rhythm->getNumSteps();
    const auto w = getWidth();

    for (int i = 0; i < BeatPanelRules::maxSteps; ++i)
    {
        // Every pad, hidden ones included, gets bounds for the current count n, so the pad spacing
        // follows the length.
        const auto pad = BeatPanelRules::padBounds (i, n, w);
        stepButtons[(size_t) i].setBounds (pad);
        // The knobs sit 4 px above their pad.
        noteLengthKnobs[(size_t) i].setBounds (pad.translated (0, -4));
        velocityKnobs[(size_t) i].setBounds (pad.translated (0, -4));
    }

    // Pulses and changes share the left slot, and offset and frequency share the right, since
    // rebuildFromModule shows only one pair for any type.
    const auto row = BeatPanelRules::bottomRow (w, getHeight());
    typeBox.setBounds (row.typeBox);
    pulsesKnob.setBounds (row.leftKnob);
    changesKnob.setBounds (row.leftKnob);
    offsetKnob.setBounds (row.rightKnob);
    frequencyKnob.setBounds (row.rightKnob);
    hintLabel.setBounds (row.hint);
    lengthRocker.setBounds (row.rocker);
}
