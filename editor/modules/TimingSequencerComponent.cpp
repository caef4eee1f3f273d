/*
 * Implements the Timing panel, where a mode box switches between Swing, Humanize and Custom. Each
 * mode shows a swing knob, a maximum-delay knob or a row of up to 16 step-delay knobs, all drawn
 * with a look that paints only drag chevrons and value text over circle pairs painted by the
 * panel. User edits go from the boxes, knobs and length rocker straight into the TimingMidiModule,
 * and rebuildFromModule then pulls the module's data back into visibility, values and bounds. poll
 * copies the module's data and its atomics into shownMode, stepAmounts, flashCountdown and
 * currentStep, which paint reads, and it flags the manager when the progression type changes.
 */
#include "editor/modules/TimingSequencerComponent.h"

#include "editor/widgets/TextLabel.h"
#include "engine/PitchSequencerManager.h"
#include "engine/kinds/TimingMidiModule.h"

namespace
{
    // Captions are decoration only: clicks pass through them, and a minimum horizontal scale of 1
    // keeps the text from being squeezed.
    void setUpCaption (juce::Label& label, const juce::String& text, juce::Justification justification,
                       const AppMetrics& metrics)
    {
        TextLabel::show (label, text, metrics.font2, justification);
        label.setMinimumHorizontalScale (1.0f);
        label.setInterceptsMouseClicks (false, false);
    }

    // Every knob is rotary with no built-in text box, because the look draws the value itself; the
    // panel listens to each knob.
    void setUpKnob (StandardKnob& knob, juce::LookAndFeel& look, juce::Slider::Listener* listener)
    {
        knob.setLookAndFeel (&look);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.addListener (listener);
    }
}

//==============================================================================
namespace
{
    // The up/down drag hint at the knob's bottom right: its right end and
    // the size of one chevron.
    struct DragHint
    {
        float right, bottom, size, thickness;
    };

    // Areas wider than 80 px get 8 px chevrons with 2 px strokes, shifted 4 px right. Narrower
    // step knobs get 4 px chevrons with 1 px strokes.
    DragHint dragHintFor (juce::Rectangle<int> area)
    {
        const bool wide = area.getWidth() > 80;
        return { (float) (area.getRight() - 6 + (wide ? 4 : 0)), (float) (area.getBottom() - 12), wide ? 8.0f : 4.0f,
                 wide ? 2.0f : 1.0f };
    }
}

// Lays the value out on one line at the knob's bottom, ending left of the chevrons. textsOf and
// drawRotarySlider both call this, so the measured text and the drawn text share one rectangle.
TextFit::Text TimingSequencerComponent::VennDiagramKnob::valueText (const juce::Slider& slider,
                                                                    juce::Rectangle<int> area) const
{
    const bool wide = area.getWidth() > 80;
    const auto hint = dragHintFor (area);

    TextFit::Text t;
    t.text = TimingPanelRules::valueText (slider.getValue(), suffix);
    // 18 px on the small step knobs, which stand side by side.
    t.font = wide ? metrics.font3 : metrics.font5;
    // A line as tall as its font at the knob's bottom, between the knob's
    // left edge and the chevrons, clear of both.
    t.between = juce::Range<float> ((float) area.getX(), hint.right - 2.0f * hint.size - hint.thickness / 2.0f);
    // The area is inset by the clearance on both sides and is at least 24 px tall, growing with
    // taller fonts.
    const int clear = (int) std::ceil (TextFit::clearance);
    const int height = juce::jmax (24, (int) std::ceil (t.font.getHeight()));
    t.area = { area.getX() + clear, area.getBottom() - height,
               (int) t.between->getEnd() - area.getX() - 2 * clear, height };
    t.minimumHorizontalScale = TextFit::narrowestSqueeze;
    return t;
}

// Reports the text exactly as the knob draws it, against the slider's own layout bounds; any
// component that is not a slider yields no texts.
std::vector<TextFit::Text> TimingSequencerComponent::VennDiagramKnob::textsOf (juce::Component& c)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&c))
        return { valueText (*slider, getSliderLayout (*slider).sliderBounds) };
    return {};
}

// Draws no dial, only the two chevrons and the value. The circles come from the panel's paint,
// which runs before its children.
void TimingSequencerComponent::VennDiagramKnob::drawRotarySlider (juce::Graphics& g, int x, int y, int width,
                                                                  int height, float, float, float,
                                                                  juce::Slider& slider)
{
    const auto hint = dragHintFor ({ x, y, width, height });
    const auto s = hint.size;

    g.setColour (palette.colour5);

    juce::Path up, down;
    up.startNewSubPath (hint.right, hint.bottom - 2.0f);
    up.lineTo (hint.right - s, hint.bottom - 2.0f - s);
    up.lineTo (hint.right - 2.0f * s, hint.bottom - 2.0f);
    down.startNewSubPath (hint.right, hint.bottom + 2.0f);
    down.lineTo (hint.right - s, hint.bottom + 2.0f + s);
    down.lineTo (hint.right - 2.0f * s, hint.bottom + 2.0f);
    g.strokePath (up, juce::PathStrokeType (hint.thickness));
    g.strokePath (down, juce::PathStrokeType (hint.thickness));

    valueText (slider, { x, y, width, height }).draw (g);
}

//==============================================================================
TimingSequencerComponent::TimingSequencerComponent (PanelLink linkToUse, PitchSequencerManager& manager,
                                                    TimingMidiModule* moduleToEdit, int id)
    : SequencerComponent (std::move (linkToUse), manager, moduleToEdit, PitchSequencerManager::Timing, id),
      timing (moduleToEdit)
{
    // Every later method dereferences timing without a check, so the module passed in must be a
    // TimingMidiModule.
    jassert (timing != nullptr);

    percentLook.suffix = "%";
    millisecondsLook.suffix = "ms";
    boxLook.setItemDescriptions ({ "Custom sequence" });

    modeBox.setLookAndFeel (&boxLook);
    modeBox.addItem ("Swing", 1);
    modeBox.addItem ("Humanize", 2);
    modeBox.addItem ("Custom", 3);
    // The mode is written to the module first, then the rebuild shows the controls of the new
    // mode.
    modeBox.onChange = [this]
    {
        timing->setTimingMode (modeBox.getSelectedId());
        rebuildFromModule();
    };
    setUpCaption (modeCaption, "Timing modification type:", juce::Justification::centredRight, metrics);
    setUpCaption (title, "Swing", juce::Justification::centred, metrics);

    divisionBox.setLookAndFeel (&boxLook);
    divisionBox.addItem ("Eighth", 1);
    divisionBox.addItem ("Sixteenth", 2);
    divisionBox.addItem ("Thirty-second", 3);
    // Only the module is updated; the box already shows the new choice.
    divisionBox.onChange = [this] { timing->setSwingDivision (divisionBox.getSelectedId()); };
    setUpCaption (divisionCaption, "Swing division:", juce::Justification::centredRight, metrics);

    setUpKnob (swingKnob, percentLook, this);
    // The knob works in its display scale, 50..90 in whole steps, and sliderValueChanged converts
    // back to the stored amount.
    swingKnob.setRange (50.0, 90.0, 1.0);
    // A double-click returns to 50, which swingAmountFor maps to an amount of 0.
    swingKnob.setDoubleClickReturnValue (true, 50.0);

    setUpKnob (delayKnob, millisecondsLook, this);
    delayKnob.setNormalisableRange (delayRange);
    delayKnob.setDoubleClickReturnValue (true, 0.0);
    setUpCaption (delayCaption, "Maximum note delay:", juce::Justification::centredRight, metrics);

    for (auto& knob : stepKnobs)
    {
        setUpKnob (knob, millisecondsLook, this);
        knob.setNormalisableRange (stepRange);
        knob.setDoubleClickReturnValue (true, 0.0);
    }

    // The rocker reads the length from the module each time it updates, so it reflects changes
    // made outside the panel.
    lengthRocker.getText = [this] { return TimingPanelRules::stepsText (timing->getData().customLength); };
    lengthRocker.getStepEnablement = [this]
    {
        const auto n = timing->getData().customLength;
        return std::pair<bool, bool> { n > 1, n < TimingPanelRules::maxSteps };
    };
    lengthRocker.onStep = [this] (int step)
    {
        // The new length is clamped to 1..16 before it reaches the module, and the rebuild then
        // shows or hides step knobs to match.
        timing->setCustomLength (juce::jlimit (1, TimingPanelRules::maxSteps, timing->getData().customLength + step));
        rebuildFromModule();
    };
    lengthRocker.largeText = true;

    // All controls start hidden; rebuildFromModule decides which of them show.
    for (juce::Component* c : { (juce::Component*) &modeBox, (juce::Component*) &modeCaption,
                                (juce::Component*) &title, (juce::Component*) &divisionBox,
                                (juce::Component*) &divisionCaption, (juce::Component*) &swingKnob,
                                (juce::Component*) &delayKnob, (juce::Component*) &delayCaption })
        addChildComponent (c);
    for (auto& knob : stepKnobs)
        addChildComponent (knob);
    addChildComponent (lengthRocker);

    // The first rebuild sets visibility, values and bounds from the module's current state.
    rebuildFromModule();
}

TimingSequencerComponent::~TimingSequencerComponent()
{
    // Clears each look pointer set in the constructor, so no child keeps a pointer to a look past
    // this panel.
    modeBox.setLookAndFeel (nullptr);
    divisionBox.setLookAndFeel (nullptr);
    swingKnob.setLookAndFeel (nullptr);
    delayKnob.setLookAndFeel (nullptr);
    for (auto& knob : stepKnobs)
        knob.setLookAndFeel (nullptr);
}

//==============================================================================
void TimingSequencerComponent::sliderValueChanged (juce::Slider* slider)
{
    // Knobs are matched by address, and returning the void setter just ends the handler early.
    if (slider == &swingKnob)
        return timing->setSwingAmount (TimingPanelRules::swingAmountFor (swingKnob.getValue()));

    if (slider == &delayKnob)
        return timing->setRandomRange ((int) delayKnob.getValue(), false);

    // Only knobs within shownLength are matched, so a hidden knob beyond the current length writes
    // nothing.
    for (int i = 0; i < TimingPanelRules::maxSteps && i < shownLength; ++i)
        if (slider == &stepKnobs[(size_t) i])
            return timing->setStepDelay (i, (int) slider->getValue());
}

void TimingSequencerComponent::rebuildFromModule()
{
    const auto data = timing->getData();
    const auto mode = (int) data.mode;
    // When collapsed, only the title and, in Swing mode, the swing knob show.
    const bool expanded = isExpanded != 0;

    // For an unknown mode titleText gives nothing, and the previous title stays.
    if (auto text = TimingPanelRules::titleText (mode, data.swingDivision))
        title.setText (*text, juce::dontSendNotification);
    title.setVisible (! expanded);

    modeBox.setVisible (expanded);
    modeBox.setSelectedId (mode, juce::dontSendNotification);
    modeCaption.setVisible (expanded);

    divisionBox.setVisible (mode == 1 && expanded);
    divisionCaption.setVisible (mode == 1 && expanded);
    // The swing knob shows even when collapsed, unlike the other knobs.
    swingKnob.setVisible (mode == 1);

    delayKnob.setVisible (mode == 2 && expanded);
    delayCaption.setVisible (mode == 2 && expanded);

    lengthRocker.setVisible (mode == 3 && expanded);
    // shownLength must be set before the value loop and resized, because both read it.
    shownLength = juce::jlimit (1, TimingPanelRules::maxSteps, data.customLength);
    for (int i = 0; i < TimingPanelRules::maxSteps; ++i)
        stepKnobs[(size_t) i].setVisible (mode == 3 && i < shownLength && expanded);

    // dontSendNotification keeps these assignments from firing onChange or sliderValueChanged,
    // which would write back to the module and rebuild again.
    divisionBox.setSelectedId (data.swingDivision, juce::dontSendNotification);
    // The stored amount is converted to the knob's 50..90 display value.
    swingKnob.setValue (TimingPanelRules::swingKnobValue (data.swingAmount), juce::dontSendNotification);
    delayKnob.setValue (data.humanizeRange, juce::dontSendNotification);
    for (int i = 0; i < shownLength; ++i)
        stepKnobs[(size_t) i].setValue (data.stepDelays[i], juce::dontSendNotification);

    // update refreshes the rocker's text and enablement, and resized places the step knobs for the
    // new length.
    lengthRocker.update();
    resized();
    repaint();
}

void TimingSequencerComponent::poll()
{
    followOutsideChange (false);

    const auto data = timing->getData();
    // paint switches on shownMode, so the drawing follows the module's mode between rebuilds.
    shownMode = (int) data.mode;

    if (data.mode == TimingMode::Swing)
    {
        // Swing draws one pair at rest and a second pair displaced by the swing amount.
        stepAmounts[0] = 0.0f;
        stepAmounts[1] = TimingPanelRules::swingDrawAmount (data.swingAmount);
    }

    if (data.mode == TimingMode::Humanize)
    {
        // The flash runs down over flashFrames polls after each delayed note.
        if (flashCountdown > 0)
            --flashCountdown;

        // exchange(false) consumes the activity flag, so each delayed note restarts the flash only
        // once.
        if (timing->activity.exchange (false))
        {
            // The last delay is clamped to the Humanize range and normalised along its skew, so 50
            // ms draws at half displacement.
            const auto delay = juce::jlimit (0.0, delayRange.end, (double) timing->lastDelay.load());
            stepAmounts[0] = (float) delayRange.convertTo0to1 (delay);
            flashCountdown = TimingPanelRules::flashFrames;
        }
    }
    else
    {
        // A delay of another mode must not flash when Humanize is chosen.
        timing->activity.store (false);
    }

    if (data.mode == TimingMode::Custom)
    {
        // In Custom mode, the highlighted step and the drawn displacements are read from the
        // module on every poll.
        currentStep = timing->customPosition.load();
        shownLength = juce::jlimit (1, TimingPanelRules::maxSteps, data.customLength);
        // Each step delay is clamped to 0..250 and normalised along the skewed step range.
        for (int i = 0; i < shownLength; ++i)
            stepAmounts[(size_t) i] = (float) stepRange.convertTo0to1 (
                juce::jlimit (0.0, stepRange.end, (double) data.stepDelays[i]));
    }

    const auto progressionType = (int) timing->getProgression().type;
    // The manager's flag is raised only when the progression type differs from the one last seen;
    // this code never clears it.
    if (progressionType != shownProgressionType)
    {
        sequencerManager.progressionTypeChanged = true;
        shownProgressionType = progressionType;
    }
}

//==============================================================================
void TimingSequencerComponent::drawPair (juce::Graphics& g, juce::Rectangle<int> bounds, float amount, float flash,
                                         bool big) const
{
    // The fixed circle is filled faintly and the moving one nearly opaque. The mark goes on top in
    // the other colour only while its alpha is above zero.
    const auto pair = TimingPanelRules::vennPair (bounds, amount, flash, big);

    g.setColour (palette.colour5.withAlpha ((juce::uint8) 0x40));
    g.fillEllipse (pair.fixed);
    g.setColour (palette.colour5.withAlpha ((juce::uint8) 0xd9));
    g.fillEllipse (pair.moving);

    if (pair.markAlpha > 0)
    {
        g.setColour (palette.colour1.withAlpha (pair.markAlpha));
        g.fillEllipse (pair.mark);
    }
}

void TimingSequencerComponent::paint (juce::Graphics& g)
{
    switch (shownMode)
    {
        case 1:
        {
            const auto knob = swingKnob.getBounds();
            // Swing shows two pairs offset a third of the knob's width to either side of it: the
            // left one at rest, the right one displaced by the swing amount.
            drawPair (g, knob.translated (-knob.getWidth() / 3, 0), 0.0f, 0.0f, true);
            drawPair (g, knob.translated (knob.getWidth() / 3, 0), stepAmounts[1], 0.0f, true);
            break;
        }
        case 2:
            // The flash fraction falls from 1 to 0 as flashCountdown runs down, fading the mark
            // out.
            drawPair (g, delayKnob.getBounds(), stepAmounts[0],
                      (float) flashCountdown / (float) TimingPanelRules::flashFrames, true);
            break;
        case 3:
            // Only the current step's pair gets a full mark.
            for (int i = 0; i < shownLength; ++i)
                drawPair (g, stepKnobs[(size_t) i].getBounds(), stepAmounts[(size_t) i], i == currentStep ? 1.0f : 0.0f,
                          false);
            break;
        default:
            break;
    }
}

void TimingSequencerComponent::resized()
{
    // Every rectangle except the step knobs comes from the layout; the step knobs depend on
    // shownLength, which the rebuild sets first.
    const auto l = TimingPanelRules::layout (getWidth(), getHeight());
    modeCaption.setBounds (l.modeCaption);
    modeBox.setBounds (l.modeBox);
    swingKnob.setBounds (l.swingKnob);
    delayKnob.setBounds (l.delayKnob);
    divisionBox.setBounds (l.divisionBox);
    divisionCaption.setBounds (l.divisionCaption);
    delayCaption.setBounds (l.delayCaption);
    lengthRocker.setBounds (l.rocker);
    title.setBounds (l.title);

    // All 16 knobs get bounds, hidden ones included. Knobs past the length fall into further rows
    // of the same grid.
    for (int i = 0; i < TimingPanelRules::maxSteps; ++i)
        stepKnobs[(size_t) i].setBounds (TimingPanelRules::stepKnobBounds (i, shownLength, getWidth()));
}
