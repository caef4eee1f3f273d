/*
 * Edits a Brownian MIDI module: four rockers set the bottom and top of the range and the down and
 * up steps, a dial sets the chance of falling, a button switches the limit mode between Wrap and
 * Cascade, and a row of disabled vertical sliders shows the module's recent history as pitches.
 * Rocker and dial edits write to brownianModule and commit the change; rocker and button edits
 * then call rebuildFromModule, which refreshes the controls' values, visibility and text functions
 * from the module's data. poll pulls new history into the ring of sliders and follows outside
 * changes, and resized lays the ring out oldest to newest, left to right.
 */
#include "editor/modules/BrownianSequencerComponent.h"

#include "engine/music/MusicText.h"
#include "editor/look/DialText.h"
#include "engine/PitchSequencerManager.h"

#include <cmath>

namespace
{
    constexpr int rockerWidth = 176, rockerHeight = 44, dialSize = 112;
    constexpr double defaultProbability = 65.0;

    // Whole numbers print without a fraction: 3.0 gives "3", 2.5 stays "2.5".
    juce::String plainNumber (double x)
    {
        return x == std::floor (x) ? juce::String ((juce::int64) x) : juce::String (x);
    }

    // Positive numbers get a "+", zero and negative numbers none: 3 gives "+3", 0 gives "0".
    juce::String signedText (int n)
    {
        return (n > 0 ? "+" : "") + juce::String (n);
    }
}

//==============================================================================
double BrownianSequencerComponent::degreeToPitch (int degree, const double (&table)[BrownianData::numVoices]) noexcept
{
    constexpr int n = BrownianData::numVoices;
    // Rounds the division down for negative degrees too: with n entries in the table, degree -1
    // gives octave (-1 - (n - 1)) / n = -1 and index n - 1, one octave below the top entry.
    const int octave = (degree >= 0 ? degree : degree - (n - 1)) / n;   // floor
    return 12.0 * octave + table[degree - octave * n];
}

// 0 to 7 get a name, any other count shows as its number.
juce::String BrownianSequencerComponent::stepName (int steps)
{
    static const char* const names[] { "Root", "2nd", "3rd", "4th", "5th", "6th", "7th", "8va" };
    return steps >= 0 && steps <= 7 ? juce::String (names[steps]) : juce::String (steps);
}

// A client shows the quantised pitch as a number, Generate mode shows the note name in the scale,
// and every other mode shows the interval name of the degree.
juce::String BrownianSequencerComponent::rangeText (int degree, const double (&table)[BrownianData::numVoices],
                                                    const TextContext& c)
{
    const auto pitch = degreeToPitch (degree, table);
    if (c.clientMode)
        return juce::String (quantisePitch (pitch, c.pitchClasses));
    if (c.generate)
        return noteNumberToName (quantiseToScale (pitch, c.rootNote, c.pitchClasses, c.octave));
    return intervalName (degree, true);
}

// The branches are tried in order: client mode, then degrees in Transpose, then Generate;
// otherwise the raw offset is shown with its sign.
juce::String BrownianSequencerComponent::historyText (double x, const TextContext& c)
{
    if (c.clientMode)
        return signedText (quantisePitch (x, c.pitchClasses));

    if (c.degrees)
        return intervalName (DialText::wholeValue (x), false);

    if (c.generate)
    {
        const int n = quantiseToScale (x, c.rootNote, c.pitchClasses, c.octave);
        // The note the offset is measured from: root 0 at octave 0 gives 24, and root 0 at octave
        // -1 gives 0 + 12 - 12 = 0.
        const int centre = c.rootNote + 12 * (c.octave + 2) - (c.octave < 0 ? 12 : 0);
        const int d = n - centre;
        auto text = noteNumberToName (n);
        if (d != 0)
            text << " (" << signedText (d) << ")";
        return text;
    }

    return (x > 0.0 ? "+" : "") + plainNumber (x);
}

//==============================================================================
std::vector<TextFit::Text> BrownianSequencerComponent::BrownianPercentDialKnobLookAndFeel::texts (
    const juce::Slider& slider, juce::Rectangle<int> dial) const
{
    TextFit::Text value;
    value.text = DialText::percentText (slider.getValue(), {});
    value.font = metrics.font1;
    // The value sits 8 px above the dial's centre band, inset 8 px on each side.
    value.area = { dial.getX() + 8, dial.getY() - 8, dial.getWidth() - 16, dial.getHeight() - 16 };
    // A scale of 1 forbids drawFittedText to narrow the value.
    value.minimumHorizontalScale = 1.0f;
    value.disc = insideRing (dial);

    TextFit::Text caption;
    // The caption starts 22 px below the dial's top, under the value, and may take two lines.
    caption.text = "chance of\nfalling";
    caption.font = metrics.font5;
    caption.area = { dial.getX() + 8, dial.getY() + 22, dial.getWidth() - 16, dial.getHeight() - 16 };
    caption.maximumLines = 2;
    caption.disc = insideRing (dial);

    return { value, caption };
}

std::vector<TextFit::Text> BrownianSequencerComponent::BrownianPercentDialKnobLookAndFeel::textsOf (juce::Component& c)
{
    // Uses the slider layout's bounds, the rectangle JUCE passes to drawRotarySlider, so the check
    // measures the texts where they are painted.
    if (auto* slider = dynamic_cast<juce::Slider*> (&c))
        return texts (*slider, getSliderLayout (*slider).sliderBounds);
    return {};
}

void BrownianSequencerComponent::BrownianPercentDialKnobLookAndFeel::drawRotarySlider (
    juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
    float rotaryEndAngle, juce::Slider& slider)
{
    // The dial is drawn first so the texts lie on top of it.
    DialKnobLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);

    g.setColour (palette.colour5);
    for (const auto& text : texts (slider, { x, y, width, height }))
        text.draw (g);
}

//==============================================================================
BrownianSequencerComponent::BrownianSequencerComponent (PanelLink linkToUse, PitchSequencerManager& manager,
                                                        BrownianMidiModule& moduleToEdit, int id, int mode)
    : SequencerComponent (std::move (linkToUse), manager, &moduleToEdit, kind, id),
      brownianModule (moduleToEdit),
      pageMode (mode)
{
    // The component is drawn in full on its first paint.
    redrawVisual = true;

    const auto data = brownianModule.getData();

    // The dial's disc is filled in colour2.
    dialLook.discUsesColour2 = true;
    probabilityDial.setLookAndFeel (&dialLook);
    probabilityDial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    probabilityDial.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    probabilityDial.setRange (0.0, 100.0, 1.0);
    // The module stores a factor from 0 to 1; the dial shows it as a percentage.
    probabilityDial.setValue (data.fallProbability * 100.0, juce::dontSendNotification);
    probabilityDial.setDoubleClickReturnValue (true, defaultProbability);
    probabilityDial.addListener (this);
    addChildComponent (probabilityDial);

    // A range left from the MIDI chain (+-15) is narrowed for a client.
    // Built under the chain lock, so the report waits for the message loop.
    const int top = juce::jlimit (0, limit(), data.rangeTop);
    const int bottom = juce::jlimit (-limit(), 0, data.rangeBottom);
    if (top != data.rangeTop || bottom != data.rangeBottom)
    {
        // Only a range that was actually clamped is written back and reported.
        brownianModule.setRange (bottom, top, true);
        brownianModule.commitChangeDeferred ("Brownian range");
    }

    // Every rocker and its label start hidden; rebuildFromModule shows them while the panel is
    // open, and the label lets clicks pass to the rocker under it.
    const auto setUpRocker = [this] (StandardRockerControl& rocker, juce::Label& label, const juce::String& name)
    {
        rocker.largeText = true;
        addChildComponent (rocker);
        label.setText (name, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, palette.colour5);
        label.setFont (metrics.font4);
        label.setInterceptsMouseClicks (false, false);
        addChildComponent (label);
    };
    setUpRocker (minimumRocker, minimumLabel, "Minimum");
    setUpRocker (maximumRocker, maximumLabel, "Maximum");
    setUpRocker (downStepRocker, downStepLabel, "Down step");
    setUpRocker (upStepRocker, upStepLabel, "Up step");

    minimumRocker.getText = [this]
    {
        const auto d = brownianModule.getData();
        return rangeText (d.rangeBottom, d.degreeTable, textContext());
    };
    minimumRocker.getStepEnablement = [this]
    {
        const auto d = brownianModule.getData();
        // The first flag holds while the bottom can still fall, the second while it can still
        // rise.
        return std::make_pair (d.rangeBottom > -limit(), d.rangeBottom < 0);
    };
    // Each step is clamped again before it reaches the module.
    minimumRocker.onStep = [this] (int step)
    {
        const auto d = brownianModule.getData();
        brownianModule.setRange (juce::jlimit (-limit(), 0, d.rangeBottom + step), d.rangeTop, true);
        afterRockerStep ("Brownian range");
    };

    maximumRocker.getText = [this]
    {
        const auto d = brownianModule.getData();
        return rangeText (d.rangeTop, d.degreeTable, textContext());
    };
    maximumRocker.getStepEnablement = [this]
    {
        const auto d = brownianModule.getData();
        return std::make_pair (d.rangeTop > 0, d.rangeTop < limit());
    };
    maximumRocker.onStep = [this] (int step)
    {
        const auto d = brownianModule.getData();
        brownianModule.setRange (d.rangeBottom, juce::jlimit (0, limit(), d.rangeTop + step), true);
        afterRockerStep ("Brownian range");
    };

    downStepRocker.getText = [this] { return stepName (brownianModule.getData().downStep); };
    downStepRocker.getStepEnablement = [this]
    {
        const auto s = brownianModule.getData().downStep;
        // Down and up steps stay within 1 to 7.
        return std::make_pair (s > 1, s < 7);
    };
    downStepRocker.onStep = [this] (int step)
    {
        brownianModule.setDownStep (juce::jlimit (1, 7, brownianModule.getData().downStep + step), true);
        afterRockerStep ("Brownian down step");
    };

    upStepRocker.getText = [this] { return stepName (brownianModule.getData().upStep); };
    upStepRocker.getStepEnablement = [this]
    {
        const auto s = brownianModule.getData().upStep;
        return std::make_pair (s > 1, s < 7);
    };
    upStepRocker.onStep = [this] (int step)
    {
        brownianModule.setUpStep (juce::jlimit (1, 7, brownianModule.getData().upStep + step), true);
        afterRockerStep ("Brownian up step");
    };

    boundaryButton.setLookAndFeel (&boundaryLook);
    boundaryButton.onClick = [this]
    {
        // The module ends every cascade on the way to wrap, and reports.
        const bool cascade = brownianModule.getData().limitMode == (int) BrownianLimitMode::Cascade;
        // The mode switches without a commit, and the controls are then rebuilt to show the new
        // mode on the button.
        brownianModule.setLimitMode (cascade ? BrownianLimitMode::Wrap : BrownianLimitMode::Cascade, false);
        rebuildFromModule();
    };
    addChildComponent (boundaryButton);

    for (int j = 0; j < numSlots; ++j)
    {
        auto& slider = historySliders[(size_t) j];
        auto& look = sliderLooks[(size_t) j];
        // The history sliders show a centre dot in the thumb and a tick at 0.
        look.showCentreDot = true;
        look.showMarker = true;
        look.markerValue = 0.0;
        addStageSlider (slider, look);
        // The sliders use the clamped range computed above.
        setHistoryRange (slider, bottom, top, data.degreeTable);
        slider.setValue (0.0, juce::dontSendNotification);
        // The sliders only display history and take no input.
        slider.setEnabled (false);
        addAndMakeVisible (slider);
    }

    // History already waiting in the module appears at once.
    consumeHistory();
}

BrownianSequencerComponent::~BrownianSequencerComponent()
{
    // The dial stops reporting to this component, and every control drops its look, before the
    // looks are destroyed with this component.
    probabilityDial.removeListener (this);
    probabilityDial.setLookAndFeel (nullptr);
    boundaryButton.setLookAndFeel (nullptr);
    for (auto& slider : historySliders)
        slider.setLookAndFeel (nullptr);
}

void BrownianSequencerComponent::setHistoryRange (juce::Slider& slider, int bottom, int top,
                                                  const double (&table)[BrownianData::numVoices])
{
    // A range of one point (both ends at the centre) gets a hair of span,
    // as a slider needs one.
    const auto low = degreeToPitch (bottom, table);
    // An interval of 0 lets the slider take any value between the ends.
    slider.setRange (low, juce::jmax (degreeToPitch (top, table), low + 1.0e-6), 0.0);
}

BrownianSequencerComponent::TextContext BrownianSequencerComponent::textContext() const
{
    // Never waits for the processing lock: rebuilds run under the chain lock.
    const auto context = sequencerManager.getContextSnapshot();
    TextContext c;
    // Any page that is not a chain page is a client.
    c.clientMode = ! ProductTypes::isChainPage (pageMode);
    c.generate = brownianModule.getMode() == ModuleMode::Generate;
    // Transpose with transpose type 1 shows degrees.
    c.degrees = brownianModule.getMode() == ModuleMode::Transpose && brownianModule.getTransposeType() == 1;
    c.rootNote = context.rootNote;
    c.octave = context.octave;
    c.pitchClasses = context.quantizedPitches;
    return c;
}

// Commits first, so the rebuilt controls read the module after the change.
void BrownianSequencerComponent::afterRockerStep (const juce::String& changeName)
{
    commitEdit (changeName);
    rebuildFromModule();
}

void BrownianSequencerComponent::consumeHistory()
{
    int numNew = 0;
    const auto data = brownianModule.takeNewHistory (numNew);
    // No new steps means nothing to draw and no relayout.
    if (numNew <= 0)
        return;

    // Steps beyond the ten kept are overwritten by the ten newest within
    // this same pass, so only the ring position has to move past them.
    const int kept = juce::jmin (numNew, numSlots);
    // If the module produced 3 more steps than the ring holds, the ring position skips 3 slots
    // first, and the newest steps then land where those 3 would have gone.
    ringIndex = (int) (((juce::int64) ringIndex + (numNew - kept)) % numSlots);

    // The oldest of the kept steps is written first, so the newest ends one slot before ringIndex.
    for (int age = kept - 1; age >= 0; --age)
    {
        // The module's history array holds the newest step last: age 0 reads its final entry.
        const int value = data.history[numSlots - 1 - age];
        historySliders[(size_t) ringIndex].setValue (degreeToPitch (value, data.degreeTable), juce::dontSendNotification);
        ringIndex = (ringIndex + 1) % numSlots;
    }

    // After the loop ringIndex points at the oldest slider, and resized moves it to the first
    // column.
    resized();
}

void BrownianSequencerComponent::poll()
{
    consumeHistory();
    followOutsideChange (true);
}

// isExpanded decides which controls are visible, while the history sliders stay visible in both
// states.
void BrownianSequencerComponent::rebuildFromModule()
{
    const bool open = isExpanded != 0;

    for (auto* rocker : { &minimumRocker, &maximumRocker, &downStepRocker, &upStepRocker })
    {
        // Each rocker re-reads its text and enablement through the functions set in the
        // constructor.
        rocker->update();
        rocker->setVisible (open);
    }
    for (auto* label : { &minimumLabel, &maximumLabel, &downStepLabel, &upStepLabel })
        label->setVisible (open);

    const auto data = brownianModule.getData();
    probabilityDial.setValue (data.fallProbability * 100.0, juce::dontSendNotification);
    probabilityDial.setVisible (open);

    boundaryButton.setButtonText (data.limitMode == (int) BrownianLimitMode::Wrap ? "Wrap" : "Cascade");
    boundaryButton.setVisible (open);

    const auto context = textContext();
    for (auto& slider : historySliders)
    {
        setHistoryRange (slider, data.rangeBottom, data.rangeTop, data.degreeTable);
        // The context is copied into the function, so slider texts keep the root, octave and scale
        // of this rebuild until the next one.
        slider.textFromValueFunction = [context] (double x) { return historyText (x, context); };
    }
}

void BrownianSequencerComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &probabilityDial)
        return;

    // The dial's percentage becomes a factor again and is clamped to 0..1.
    brownianModule.setFallProbability (juce::jlimit (0.0, 1.0, slider->getValue() / 100.0), true);
    // The commit is deferred.
    commitEditDeferred ("Brownian probability");
}

void BrownianSequencerComponent::resized()
{
    const int w = getWidth(), h = getHeight();

    // Sliders are placed from ringIndex on, so column 0 shows the oldest step and the last column
    // the newest.
    const int column = w / numSlots;
    for (int j = 0; j < numSlots; ++j)
        historySliders[(size_t) ((ringIndex + j) % numSlots)].setBounds (j * column, 24, column, 266);

    // The block is a rocker column, a 16 px gap, the dial, 16 px and the other rocker column: 176
    // + 16 + 112 + 16 + 176 = 496 px, centred in the panel.
    constexpr int blockWidth = rockerWidth + 16 + dialSize + 16 + rockerWidth;
    const int x0 = (w - blockWidth) / 2;

    const auto placeRocker = [] (StandardRockerControl& rocker, juce::Label& label, int x, int y)
    {
        rocker.setBounds (x, y, rockerWidth, rockerHeight);
        // The label overlaps the rocker's bottom 8 px.
        label.setBounds (x, y + rockerHeight - 8, rockerWidth, 20);
    };
    placeRocker (downStepRocker, downStepLabel, x0, 290);
    placeRocker (minimumRocker, minimumLabel, x0, 354);

    // The dial sits in the middle column (176 + 16 = 192 px in), centred between y 290 and the
    // panel's bottom and raised 8 px.
    probabilityDial.setBounds (x0 + 192, (h + 290) / 2 - dialSize / 2 - 8, dialSize, dialSize);

    const int right = x0 + 320;
    placeRocker (upStepRocker, upStepLabel, right, 290);
    placeRocker (maximumRocker, maximumLabel, right, 354);
    // The boundary button sits right of the right-hand column, level with the up-step rocker's
    // centre.
    boundaryButton.setBounds (right + rockerWidth, 290 + (rockerHeight - 32) / 2, 96, 32);
}
