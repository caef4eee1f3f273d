/*
 * Shows a ProbabilityMidiModule's per-step chances as percentage dials and its latest pass-or-drop
 * decisions as a ring of display-only note sliders. The constructor builds every dial and slider
 * up front and only shows or hides them. Regular calls to poll move the current-step dot, drain
 * new decisions through consumeDecisions and follow outside changes. Moving a dial writes the
 * module and commits a deferred undo step. ringIndex names the slot that the next decision
 * overwrites, and resized places that slot leftmost, so the sliders scroll as a ring without
 * copying values between them.
 */
#include "editor/modules/ProbabilitySequencerComponent.h"

#include "engine/music/MusicText.h"

namespace
{
    // Alpha of a slider whose note was dropped.
    constexpr float droppedAlpha = 0.65f;
}

juce::String ProbabilitySequencerComponent::stepCountText (int count)
{
    // For example, 1 gives "1 Step" and 3 gives "3 Steps".
    return juce::String (count) + (count == 1 ? " Step" : " Steps");
}

// For example, lengths 7 and 8 give 72, lengths 5 and 6 give 80, and lengths 1 to 4 give 112.
int ProbabilitySequencerComponent::dialSizeFor (int length) noexcept
{
    // 72 for seven or eight (eight fill the 720 px panel less its margins):
    // at 64 "100%" had to be set too small to keep clear of the ring.
    return length >= 7 ? 72 : length >= 5 ? 80 : 112;
}

ProbabilitySequencerComponent::ProbabilitySequencerComponent (PanelLink linkToUse, PitchSequencerManager& manager,
                                                              ProbabilityMidiModule& moduleToEdit, int id)
    : SequencerComponent (std::move (linkToUse), manager, &moduleToEdit, kind, id),
      probabilityModule (moduleToEdit)
{
    redrawVisual = true;

    dialLook.discUsesColour2 = true;
    const int length = probabilityModule.getNumSteps();
    // All numSteps dials exist from the start and only the first `length` are shown, so
    // rebuildFromModule only has to change their visibility when the length changes.
    for (int i = 0; i < numSteps; ++i)
    {
        auto& dial = stepDials[(size_t) i];
        dial.setLookAndFeel (&dialLook);
        dial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        dial.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        dial.setRange (0.0, 100.0, 1.0);
        // The module holds a 0..1 fraction and the dial shows whole percent. dontSendNotification
        // keeps this setup from reaching sliderValueChanged and committing an edit.
        dial.setValue (probabilityModule.getProbability (i) * 100.0, juce::dontSendNotification);
        dial.addListener (this);
        addChildComponent (dial);
        dial.setVisible (i < length);
    }

    stepRocker.largeText = true;
    stepRocker.getText = [this] { return stepCountText (probabilityModule.getNumSteps()); };
    stepRocker.getStepEnablement = [this]
    {
        const int count = probabilityModule.getNumSteps();
        // The left arrow is enabled above one step and the right arrow below numSteps.
        return std::make_pair (count > 1, count < numSteps);
    };
    stepRocker.onStep = [this] (int step)
    {
        // The module brings its current step back into the new length.
        probabilityModule.setLength (juce::jlimit (1, numSteps, probabilityModule.getNumSteps() + step));
        // One undo step, so the stored state carries the new length at once.
        commitEdit ("Probability steps");
        rebuildFromModule();
    };
    addChildComponent (stepRocker);

    // The note sliders are disabled, so they only display notes. Their 0..36 range holds until the
    // first decisions set a real span.
    for (int j = 0; j < numSlots; ++j)
    {
        auto& slider = noteSliders[(size_t) j];
        auto& look = sliderLooks[(size_t) j];
        look.showMarker = false;
        look.showCentreDot = false;
        addStageSlider (slider, look);
        slider.setRange (0.0, 36.0, 1.0);
        slider.setValue (0.0, juce::dontSendNotification);
        slider.textFromValueFunction = [] (double v) { return noteNumberToName (juce::roundToInt (v)); };
        slider.setEnabled (false);
        addAndMakeVisible (slider);
    }

    // Takes any decisions that were waiting before this panel existed.
    consumeDecisions();
}

ProbabilitySequencerComponent::~ProbabilitySequencerComponent()
{
    // Looks are detached before the member look objects are destroyed, so no slider is left
    // pointing at a destroyed look.
    for (auto& dial : stepDials)
    {
        dial.removeListener (this);
        dial.setLookAndFeel (nullptr);
    }
    for (auto& slider : noteSliders)
        slider.setLookAndFeel (nullptr);
}

void ProbabilitySequencerComponent::consumeDecisions()
{
    // Copied and counted in one locked step against the audio thread.
    int numNew = 0;
    const auto decisions = probabilityModule.takeNewDecisions (numNew);
    if (numNew <= 0)
        return;

    // Until ten notes have come, the list's oldest entries are blanks (note
    // 0) that must not stretch the sliders' span.
    const int listed = juce::jmin (numNew, numSlots);
    // The count of real entries grows by `listed` up to numSlots. For example, 4 and then 7 new
    // decisions give 4 and then 10.
    decisionsListed = juce::jmin (numSlots, decisionsListed + listed);

    int lo = 128, hi = -1;
    // Only the newest decisionsListed entries at the list's end are scanned for the span.
    for (int k = numSlots - decisionsListed; k < numSlots; ++k)
    {
        lo = juce::jmin (lo, decisions[(size_t) k].note);
        hi = juce::jmax (hi, decisions[(size_t) k].note);
    }
    if (hi < 0)
    {
        lo = 12;
        hi = 24;
    }

    // The span gets an octave of padding on each side. For example, notes 60..67 give a range of
    // 48..79.
    for (auto& slider : noteSliders)
        slider.setRange (lo - 12, hi + 12, 1.0);

    // Decisions older than the ten kept are overwritten within this pass.
    ringIndex = (int) (((juce::int64) ringIndex + (numNew - listed)) % numSlots);
    for (int k = numSlots - listed; k < numSlots; ++k)
    {
        const auto& decision = decisions[(size_t) k];
        auto& slider = noteSliders[(size_t) ringIndex];
        slider.setValue (decision.note, juce::dontSendNotification);
        slider.setAlpha (decision.passed ? 1.0f : droppedAlpha);
        // The centre dot marks a note that passed, and slotPassed reads it back.
        sliderLooks[(size_t) ringIndex].showCentreDot = decision.passed;
        slider.repaint();
        ringIndex = (ringIndex + 1) % numSlots;
    }

    // Re-lays out the sliders so that the slot at the new ringIndex, the oldest, sits leftmost.
    resized();
}

void ProbabilitySequencerComponent::poll()
{
    const int step = probabilityModule.getCurrentStep();
    // Repaints only when the playing step changes, which moves the dot drawn in paintOverChildren.
    if (step != shownStep)
    {
        shownStep = step;
        repaint();
    }
    consumeDecisions();
    followOutsideChange (false);
}

void ProbabilitySequencerComponent::rebuildFromModule()
{
    // The shown length is clamped to 1..numSteps, even if the module reports a length outside
    // that.
    shownLength = juce::jlimit (1, numSteps, probabilityModule.getNumSteps());
    for (int i = 0; i < numSteps; ++i)
    {
        auto& dial = stepDials[(size_t) i];
        dial.setValue (probabilityModule.getProbability (i) * 100.0, juce::dontSendNotification);
        dial.setVisible (i < shownLength);
    }

    stepRocker.update();
    // The rocker is shown only while the panel is expanded.
    stepRocker.setVisible (isExpanded != 0);
    resized();
    repaint();
}

void ProbabilitySequencerComponent::paintOverChildren (juce::Graphics& g)
{
    // No dot is drawn for a one-step sequence or for a step outside the shown dials.
    if (shownLength == 1 || shownStep < 0 || shownStep >= shownLength)
        return;

    const auto dial = stepDials[(size_t) shownStep].getBounds();
    const int h = dial.getHeight();
    g.setColour (palette.colour5);
    // The 8 px dot is centred at three quarters of the dial's height. For example, with h = 72 its
    // top sits 50 px below the dial's top.
    g.fillEllipse ((float) (dial.getCentreX() - 4), (float) (dial.getY() + h / 4 + h / 2 - 4), 8.0f, 8.0f);
}

void ProbabilitySequencerComponent::sliderValueChanged (juce::Slider* slider)
{
    for (int i = 0; i < numSteps; ++i)
    {
        if (slider != &stepDials[(size_t) i])
            continue;

        // The percent value is mapped back to 0..1 and clamped. The undo step is named after the
        // 1-based step, so index 2 gives "Probability 3".
        probabilityModule.setProbability (i, juce::jlimit (0.0, 1.0, slider->getValue() / 100.0), true);
        if (auto* m = getModule())
            m->commitChangeDeferred ("Probability " + juce::String (i + 1));
        return;
    }
}

void ProbabilitySequencerComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    constexpr int m = 16;

    // For example, w = 720 with 10 slots gives columns of 68 px.
    const int column = (w - 2 * m) / numSlots;
    for (int j = 0; j < numSlots; ++j)
        noteSliders[(size_t) ((ringIndex + j) % numSlots)].setBounds (m + j * column, m, column, (h - 2 * m) / 2);

    const int s = dialSizeFor (shownLength);
    // The dials are centred in the lower half and raised 32 px when expanded, to leave room for
    // the rocker.
    const int y = h / 2 + (h / 2 - s) / 2 - (isExpanded != 0 ? 32 : 0);
    // For example, 8 dials of 72 px with 16 px gaps span 688 px, which starts them at x = 16 on a
    // 720 px panel.
    const int rowWidth = shownLength * s + (shownLength - 1) * 16;
    int x = (w - rowWidth) / 2;
    for (int i = 0; i < shownLength; ++i)
    {
        stepDials[(size_t) i].setBounds (x, y, s, s);
        x += s + 16;
    }

    // The rocker is 192×44, centred horizontally and 16 px above the bottom edge.
    stepRocker.setBounds ((w - 192) / 2, h - 44 - 16, 192, 44);
}
