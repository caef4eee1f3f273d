#include "editor/modules/LimiterSequencerComponent.h"

#include "engine/music/MusicText.h"
#include "engine/kinds/LimiterMidiModule.h"

namespace
{
    constexpr int knobSize = 80, boxWidth = 144, boxHeight = 24, gap = 16;
}

float LimiterSequencerComponent::angleOf (double note) noexcept
{
    const auto pi = juce::MathConstants<double>::pi;
    return (float) ((note - minNote) / (maxNote - minNote) * 1.5 * pi + 1.25 * pi);
}

float LimiterSequencerComponent::exampleScale (int h) noexcept
{
    // The full picture needs 272 pixels under the controls' row; the
    // overview's panel is lower than that, so it shrinks to fit instead of
    // running under the knobs.
    constexpr int controlsBottom = gap + knobSize + gap;
    constexpr int fullHeight = 3 * knobSize + 2 * gap;
    return juce::jlimit (0.25f, 1.0f, (float) (h - controlsBottom) / (float) fullHeight);
}

juce::Rectangle<int> LimiterSequencerComponent::exampleCell (int w, int h, int column, int row) noexcept
{
    const auto k = exampleScale (h);
    const int size = juce::roundToInt ((float) knobSize * k);
    const int space = juce::roundToInt ((float) gap * k);
    const int x0 = (w - (5 * size + 4 * space)) / 2;
    const int y0 = h - (3 * size + 2 * space);
    return { x0 + column * (size + space), y0 + row * (size + space), size, size };
}

LimiterSequencerComponent::LimiterSequencerComponent (PanelLink linkToUse, PitchSequencerManager& manager,
                                                      LimiterMidiModule& moduleToEdit, int id)
    : SequencerComponent (std::move (linkToUse), manager, &moduleToEdit, kind, id),
      limiterModule (moduleToEdit),
      knobLook (pitchScaleOf (manager))
{
    boxLook.popupParent = this;
    // The box is 24 pixels high: the 24-pixel text fits it, and leaves
    // "Min-max" room before the chevron in its 144 pixels.
    boxLook.compactFont = true;
    methodBox.setLookAndFeel (&boxLook);
    methodBox.addItem ("Fold", (int) LimiterMode::Fold);
    methodBox.addItem ("Min-max", (int) LimiterMode::MinMax);
    methodBox.addItem ("Omit", (int) LimiterMode::Omit);
    methodBox.setSelectedId ((int) limiterModule.getLimiterMode(), juce::dontSendNotification);
    methodBox.onChange = [this] { methodChosen(); };
    addAndMakeVisible (methodBox);

    knobLook.displayMode = DialText::noteName;
    for (auto* knob : { &lowKnob, &highKnob })
    {
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob->setLookAndFeel (&knobLook);
        knob->addListener (this);
        addAndMakeVisible (*knob);
    }

    rebuildFromModule();
}

LimiterSequencerComponent::~LimiterSequencerComponent()
{
    for (auto* knob : { &lowKnob, &highKnob })
    {
        knob->removeListener (this);
        knob->setLookAndFeel (nullptr);
    }
    methodBox.setLookAndFeel (nullptr);
}

void LimiterSequencerComponent::methodChosen()
{
    const int id = methodBox.getSelectedId();
    if (id == (int) limiterModule.getLimiterMode())
        return;

    // The module empties its history of handled notes and reports at once.
    limiterModule.setLimiterMode (id, true);
    commitEdit ("Limiter mode");
}

void LimiterSequencerComponent::rebuildFromModule()
{
    const int low = limiterModule.getRangeBottom();
    const int high = limiterModule.getRangeTop();

    // Each knob's range ends at the other's value, so the range never turns
    // over; a one-note span keeps a hair of room, as a slider needs one.
    lowKnob.setRange (minNote, juce::jmax (high, minNote + 1), 1.0);
    lowKnob.setValue (low, juce::dontSendNotification);
    highKnob.setRange (juce::jmin (low, maxNote - 1), maxNote, 1.0);
    highKnob.setValue (high, juce::dontSendNotification);

    const int method = (int) limiterModule.getLimiterMode();
    if (methodBox.getSelectedId() != method)
        methodBox.setSelectedId (method, juce::dontSendNotification);

    repaint();
}

void LimiterSequencerComponent::poll()
{
    // Undo, redo, presets and automation show at once, as on the other panels.
    followOutsideChange();
}

void LimiterSequencerComponent::sliderValueChanged (juce::Slider* slider)
{
    int low = limiterModule.getRangeBottom();
    int high = limiterModule.getRangeTop();

    if (slider == &lowKnob)
    {
        low = (int) slider->getValue();
        high = juce::jmax (high, low);
    }
    else if (slider == &highKnob)
    {
        high = (int) slider->getValue();
        low = juce::jmin (low, high);
    }
    else
    {
        return;
    }

    // Every step of a drag is its own report.
    limiterModule.setRange (low, high, true);
    commitEdit ("Limiter range");
    rebuildFromModule();
}

TextFit::Text LimiterSequencerComponent::exampleText (juce::Rectangle<int> cell, int note) const
{
    // Centred, at most three quarters of the largest size, and smaller where
    // the note name would come near the band (which can run anywhere).
    const auto k = exampleScale (getHeight());
    TextFit::Text t;
    t.text = noteNumberToName (note);
    t.area = cell;
    t.minimumHorizontalScale = 1.0f;
    const int r = juce::jmin (cell.getWidth() / 2, cell.getHeight() / 2);
    t.disc = TextFit::Disc { cell.toFloat().getCentre(), (float) r - 10.0f * k };
    for (float size = 0.75f; size > 0.499f; size -= 0.05f)
    {
        t.font = metrics.font0.withHeight (metrics.font0.getHeight() * size * k);
        if (TextFit::inkReach (t.arrange(), t.disc->centre) <= t.disc->radius - TextFit::clearance)
            break;
    }
    return t;
}

std::vector<TextFit::Text> LimiterSequencerComponent::textsOf (juce::Component&)
{
    std::vector<TextFit::Text> texts;
    for (int column = 0; column < 5; ++column)
        for (int row = 0; row < 3; ++row)
            texts.push_back (exampleText (exampleCell (getWidth(), getHeight(), column, row), 36 + column + row));
    return texts;
}

void LimiterSequencerComponent::paint (juce::Graphics& g)
{
    for (int column = 0; column < 5; ++column)
        for (int row = 0; row < 3; ++row)
            drawExample (g, exampleCell (getWidth(), getHeight(), column, row), 36 + column + row, row == 1);
}

void LimiterSequencerComponent::drawExample (juce::Graphics& g, juce::Rectangle<int> cell, int note, bool marked) const
{
    // Insets, text and marks shrink with the picture, so a small dial keeps
    // its text inside the band.
    const auto k = exampleScale (getHeight());
    const int r = juce::jmin (cell.getWidth() / 2, cell.getHeight() / 2);
    const auto cx = (float) cell.getX() + (float) cell.getWidth() / 2.0f;
    const auto cy = (float) cell.getY() + (float) cell.getHeight() / 2.0f;
    const auto fill = marked ? palette.colour1 : palette.colour2;

    g.setColour (fill);
    g.fillEllipse (cx - (float) r, cy - (float) r, 2.0f * (float) r, 2.0f * (float) r);

    // The permitted range as a band 2 pixels wide (at full size).
    const auto inset = 8.0f * k;
    const auto side = 2.0f * ((float) r - inset);
    juce::Path range;
    range.addPieSegment ((float) cell.getX() + inset, (float) cell.getY() + inset, side, side,
                         angleOf (lowKnob.getValue()), angleOf (highKnob.getValue()), 0.0f);
    g.setColour (palette.colour5);
    g.fillPath (range);
    g.setColour (fill);
    const auto inner = (float) r - 10.0f * k;
    g.fillEllipse (cx - inner, cy - inner, 2.0f * inner, 2.0f * inner);

    g.setColour (palette.colour5);
    exampleText (cell, note).draw (g);

    const auto a = angleOf (note);
    const auto px = cx + ((float) r - 9.0f * k) * std::sin (a);
    const auto py = cy - ((float) r - 9.0f * k) * std::cos (a);
    const auto mark = 4.0f * k;
    if (marked)
    {
        g.setColour (palette.colour4);
        g.drawLine (px - mark, py - mark, px + mark, py + mark, 2.0f * k);
        g.drawLine (px - mark, py + mark, px + mark, py - mark, 2.0f * k);
    }
    else
    {
        g.setColour (palette.colour5);
        g.fillEllipse (px - mark, py - mark, 2.0f * mark, 2.0f * mark);
    }
}

void LimiterSequencerComponent::resized()
{
    const int x = (getWidth() - 320) / 2;
    methodBox.setBounds (x, gap, boxWidth, boxHeight);
    lowKnob.setBounds (x + boxWidth, gap, knobSize, knobSize);
    highKnob.setBounds (x + boxWidth + knobSize, gap, knobSize, knobSize);
}
