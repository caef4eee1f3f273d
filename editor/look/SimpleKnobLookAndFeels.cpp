/*
 * Draws three slider looks: a roller box with double chevrons and its value text, a simple slider
 * made of a thumb ring, end caps and a marker line, and a plain rotary arc with a pointer. The
 * simple slider and the rotary knob take their layout from SimpleKnobGeometry. The roller builds
 * its text through textFor, both when painting and in textsOf. Each of the three looks draws its
 * value bubbles through ValueBubble in colour 1.
 */
#include "editor/look/SimpleKnobLookAndFeels.h"

#include "editor/look/DialText.h"
#include "editor/look/SimpleKnobGeometry.h"
#include "editor/look/ValueBubble.h"

namespace
{
    const juce::Colour rollerOutline { 0xff8e989b };
    // The chevrons' left end, from the box's right edge.
    constexpr float chevronsReach = 14.5f;
}

//==============================================================================
void RollerKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float,
                                              float, float, juce::Slider& slider)
{
    // Offsets by half a pixel and shrinks by one so that the 1 px outline lands on whole pixels
    // inside the bounds; a size under one becomes zero.
    const juce::Rectangle<float> box ((float) x + 0.5f, (float) y + 0.5f,
                                      (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1));
    g.setColour (palette.colour1);
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (rollerOutline);
    g.drawRoundedRectangle (box, 6.0f, 1.0f);

    // Two chevrons run from 6 to 14 px inside the right edge, the upper one pointing up and the
    // lower one down, each 4 px tall and 2 px off the middle. They are stroked in the outline
    // colour that is still set.
    const auto e = (float) (x + width), cy = (float) (y + height / 2);
    juce::Path chevrons;
    chevrons.startNewSubPath (e - 6.0f, cy - 2.0f);
    chevrons.lineTo (e - 10.0f, cy - 6.0f);
    chevrons.lineTo (e - 14.0f, cy - 2.0f);
    chevrons.startNewSubPath (e - 6.0f, cy + 2.0f);
    chevrons.lineTo (e - 10.0f, cy + 6.0f);
    chevrons.lineTo (e - 14.0f, cy + 2.0f);
    g.strokePath (chevrons, juce::PathStrokeType (1.0f));

    drawValueText (g, x, y, width, height, (float) slider.getValue());
}

void RollerKnobLookAndFeel::drawValueText (juce::Graphics& g, int x, int y, int width, int height, float value)
{
    g.setColour (palette.colour5);
    textFor ({ x, y, width, height }, value).draw (g);
}

juce::String RollerKnobLookAndFeel::valueText (float value) const
{
    return DialText::rollerText (value, showPercent);
}

TextFit::Text RollerKnobLookAndFeel::textFor (juce::Rectangle<int> box, float value) const
{
    TextFit::Text t;
    t.text = valueText (value);
    t.font = metrics.font6;
    t.area = box;
    // The text stays clear of the chevrons, ending 14.5 px from the right edge, just past the 14
    // px chevron reach plus half of its stroke.
    t.between = juce::Range<float> ((float) box.getX(), (float) box.getRight() - chevronsReach);
    return t;
}

std::vector<TextFit::Text> RollerKnobLookAndFeel::textsOf (juce::Component& c)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&c))
        return { textFor (getSliderLayout (*slider).sliderBounds, (float) slider->getValue()) };
    return {};
}

void RollerKnobLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                        const juce::Rectangle<float>& body)
{
    ValueBubble::draw (g, palette.colour1, tip, body);
}

//==============================================================================
void SimpleSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    constexpr float thickness = 2.0f, r = SimpleKnobGeometry::thumbRadius;
    // sliderPos is used as the y of the thumb's centre, and the track runs down the horizontal
    // middle.
    const auto cx = (float) (x + width / 2), top = (float) y, bottom = (float) (y + height), p = sliderPos;

    // JUCE asserts on the position of a value on a slider that is not linear.
    const auto markerY = slider.isHorizontal() || slider.isVertical() ? slider.getPositionOfValue (markerValue) : 0.0f;
    const auto parts = SimpleKnobGeometry::sliderParts (top, (float) height, p, markerY, showMarker);

    g.setColour (palette.colour5);
    // The thumb is a ring of radius 8 around the thumb's centre.
    g.drawEllipse (cx - r, p - r, 2.0f * r, 2.0f * r, thickness);

    if (showCentreDot)
        g.fillEllipse (cx - 2.0f, p - 2.0f, 4.0f, 4.0f);

    if (parts.topCap)
    {
        // The top cap is a 16 px crossbar at the top of the track, with a stem down to the thumb's
        // edge.
        g.drawLine (cx - r, top, cx + r, top, thickness);
        g.drawLine (cx, top, cx, p - r, thickness);
    }

    if (parts.bottomCap)
    {
        g.drawLine (cx - r, bottom, cx + r, bottom, thickness);
        g.drawLine (cx, p + r, cx, bottom, thickness);
    }

    if (parts.marker)
        g.drawLine (cx - 6.0f, markerY, cx + 6.0f, markerY, thickness);
}

juce::Font SimpleSliderLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return metrics.font2;
}

juce::Slider::SliderLayout SimpleSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    auto layout = LookAndFeel_V4::getSliderLayout (slider);
    // Moves the text box 40 px left of where LookAndFeel_V4 places it, keeping its size.
    layout.textBoxBounds.translate (-40, 0);
    return layout;
}

void SimpleSliderLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                          const juce::Rectangle<float>& body)
{
    ValueBubble::draw (g, palette.colour1, tip, body);
}

//==============================================================================
void SimpleRotaryKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                    float, float, juce::Slider& slider)
{
    const auto knob = SimpleKnobGeometry::rotary (x, y, width, height);
    // Small bounds give a radius of zero or less, and then nothing is drawn: a width of 8 gives 4
    // - 4 = 0.
    if (knob.radius <= 0.0f)
        return;

    // Butt caps stop the pointer's outer end on the track instead of letting it poke past.
    const auto stroke = juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    juce::Path track;
    // addCentredArc measures angles clockwise from 12 o'clock, as pointerAngle does, so the arc
    // runs from 5π/4 to 11π/4 with the gap at the bottom and matches the pointer's range.
    track.addCentredArc (knob.centreX, knob.centreY, knob.radius, knob.radius, 0.0f,
                         SimpleKnobGeometry::pointerAngle (0.0f), SimpleKnobGeometry::pointerAngle (1.0f), true);

    const auto line = SimpleKnobGeometry::pointer (knob, sliderPos);
    juce::Path pointer;
    pointer.startNewSubPath (line.getStart());
    pointer.lineTo (line.getEnd());

    // Disabled knobs draw both the track and the pointer at half alpha.
    g.setColour (slider.isEnabled() ? palette.colour5 : palette.colour5.withAlpha ((juce::uint8) 128));
    g.strokePath (track, stroke);
    g.strokePath (pointer, stroke);
}

void SimpleRotaryKnobLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                              const juce::Rectangle<float>& body)
{
    ValueBubble::draw (g, palette.colour1, tip, body);
}
