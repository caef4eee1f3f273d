/*
 * Draws each dial as a disc, a value ring and, in the subclasses, the value as words in the
 * middle. drawDial paints the ring through drawRing, then asks the virtual valueText for the text,
 * which every subclass builds with fittedText or wrappedText. Both of those end in inDisc, which
 * shrinks and then narrows the font until the text's ink clears the ring. textsOf hands the same
 * text to TextFit::Source callers, rebuilt from the slider's layout rather than kept from the last
 * paint. The pitch look swaps in a bipolar ring for some display modes and reads its scale from
 * the source only when painting.
 */
#include "editor/look/DialKnobLookAndFeel.h"

#include "editor/look/ValueBubble.h"
#include "engine/PitchSequencerManager.h"

namespace
{
    // The ring lies between these distances inside the dial's radius; a
    // dial no larger than ringInset has no ring.
    constexpr int ringInset = 10, ringOuterInset = 8;

    // Half the shorter side, in whole pixels: a 61 × 40 dial has radius 20.
    int dialRadius (juce::Rectangle<int> dial) { return juce::jmin (dial.getHeight() / 2, dial.getWidth() / 2); }

    void fillDisc (juce::Graphics& g, juce::Point<float> centre, float radius)
    {
        g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
    }
}

//==============================================================================
juce::Colour DialKnobLookAndFeel::discColour() const noexcept
{
    // colour2 wins when both flags are set.
    if (discUsesColour2)
        return palette.colour2;
    if (discUsesColour3)
        return palette.colour3;
    return palette.colour1;
}

bool DialKnobLookAndFeel::ringDimmed (const juce::Slider& slider) const noexcept
{
    // Dims only while dimming is asked for and the slider is disabled; an enabled slider is never
    // dimmed.
    return dimWhenDisabled && ! slider.isEnabled();
}

void DialKnobLookAndFeel::drawRing (juce::Graphics& g, int x, int y, int width, int height, DialRing::Sweep sweep,
                                    juce::Colour disc, bool dimmed) const
{
    const juce::Rectangle<int> dial (x, y, width, height);
    const int r = dialRadius (dial);
    const auto centre = dial.toFloat().getCentre();

    // The order matters: the full disc, then the pie in the text colour, then a smaller disc in
    // the disc colour that hollows the pie out. Without the last step the sweep would show as a
    // solid wedge.
    g.setColour (disc);
    fillDisc (g, centre, (float) r);

    // A dial too small for its ring is only a disc.
    if (r <= ringInset)
        return;

    // For r = 30 the pie reaches radius 22 and the inner disc covers 20, leaving a 2 px band.
    const auto outer = (float) (r - ringOuterInset);
    juce::Path segment;
    // An inner proportion of 0 makes a full pie; the inner disc below cuts the hole.
    segment.addPieSegment (juce::Rectangle<float> (2.0f * outer, 2.0f * outer).withCentre (centre),
                           sweep.from, sweep.to, 0.0f);
    g.setColour (dimmed ? palette.colour5.withAlpha ((juce::uint8) 128) : palette.colour5);
    g.fillPath (segment);

    g.setColour (disc);
    // Painted over the pie, so only the band between the two radii keeps the ring colour.
    fillDisc (g, centre, (float) (r - ringInset));
}

TextFit::Text DialKnobLookAndFeel::fittedText (const juce::String& text, juce::Rectangle<int> area, int maximumLines,
                                               float minimumHorizontalScale, juce::Rectangle<int> dial) const
{
    return inDisc (metrics.font5, text, area, maximumLines, minimumHorizontalScale, dial);
}

TextFit::Text DialKnobLookAndFeel::wrappedText (const juce::String& text, juce::Rectangle<int> area,
                                                juce::Rectangle<int> dial) const
{
    // Each whitespace-separated word is measured in F5. An empty text leaves widest at 0, which
    // gives a squeeze of 1.
    float widest = 0.0f;
    for (auto& word : juce::StringArray::fromTokens (text, " \t\r\n", {}))
        widest = juce::jmax (widest, metrics.font5.getStringWidthFloat (word));

    // A word too wide even when narrowed sets the font smaller. As many
    // lines as the area holds in the font (up to three): JUCE would
    // otherwise shrink the font to make room for more.
    const float squeeze = DialText::wordSqueeze (widest, (float) area.getWidth());
    auto font = metrics.font5.withHorizontalScale (squeeze);
    // The squeeze stops at TextFit::narrowestSqueeze, so a word still too wide scales the height
    // by the shortfall ratio.
    if (widest * squeeze > (float) area.getWidth())
        font = font.withHeight (font.getHeight() * (float) area.getWidth() / (widest * squeeze));
    // Whole lines that fit, clamped to 1..3: a 70 px area with a 20 px font gives 3, a 30 px area
    // gives 1.
    const int lines = juce::jlimit (1, 3, (int) ((float) area.getHeight() / font.getHeight()));
    // A minimum scale of 1 stops JUCE from squeezing beyond what was chosen here.
    return inDisc (font, text, area, lines, 1.0f, dial);
}

TextFit::Text DialKnobLookAndFeel::inDisc (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                                           int maximumLines, float minimumHorizontalScale, juce::Rectangle<int> dial) const
{
    // A text whose ink comes nearer to the ring than the clearance is set
    // smaller, step by step, until it clears it.
    TextFit::Text t;
    t.text = text;
    t.area = area;
    t.maximumLines = maximumLines;
    t.minimumHorizontalScale = minimumHorizontalScale;
    // Empty for a dial too small for a ring; the font is then used as given.
    t.disc = insideRing (dial);

    // Captures t by reference, so each call arranges the text in whatever font t holds at that
    // moment.
    const auto clearOfRing = [&t]
    {
        juce::Array<juce::Rectangle<float>> ink;
        for (const auto& box : TextFit::inkBoxes (t.arrange()))
            ink.add (box);
        // The allowed radius is the ring's inner edge minus the clearance.
        return DialText::inkInsideDisc (ink, t.disc->centre, t.disc->radius - TextFit::clearance);
    };

    t.font = font;
    if (! t.disc)
        return t;

    // Each size is taken from the original height, not the last one: 1.0, 0.95, … down to 0.75.
    // The 0.001 slack keeps the last step from being skipped by float drift.
    for (float scale = 1.0f; scale > DialText::smallestTextScale - 0.001f; scale -= 0.05f)
    {
        t.font = font.withHeight (font.getHeight() * scale);
        if (clearOfRing())
            return t;
    }

    // Still too wide at the smallest size: narrowed as well, down to the
    // narrowest squeeze.
    const auto smallest = t.font;
    for (float squeeze = 0.95f; squeeze > TextFit::narrowestSqueeze - 0.001f; squeeze -= 0.05f)
    {
        // Each squeeze is applied to the smallest font's own horizontal scale, not compounded step
        // on step.
        t.font = smallest.withHorizontalScale (smallest.getHorizontalScale() * squeeze);
        if (clearOfRing())
            return t;
    }
    // Nothing cleared: the smallest, narrowest font is kept anyway.
    return t;
}

void DialKnobLookAndFeel::drawDial (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    juce::Slider& slider, juce::uint8 alpha)
{
    // The text is drawn after the ring, so it lies on top.
    drawRing (g, x, y, width, height, DialRing::valueSweep (rangeStart, rangeEnd, sliderPos), discColour(),
              ringDimmed (slider));
    drawValueText (g, slider, { x, y, width, height }, alpha);
}

void DialKnobLookAndFeel::drawValueText (juce::Graphics& g, juce::Slider& slider, juce::Rectangle<int> dial,
                                         juce::uint8 alpha)
{
    // The base valueText gives none, so a plain dial draws no text.
    if (const auto text = valueText (slider, dial))
    {
        g.setColour (palette.colour5.withAlpha (alpha));
        text->draw (g);
    }
}

std::optional<TextFit::Disc> DialKnobLookAndFeel::insideRing (juce::Rectangle<int> dial)
{
    const int r = dialRadius (dial);
    // The same threshold as in drawRing, so a dial without a ring has no text disc either.
    if (r <= ringInset)
        return std::nullopt;
    return TextFit::Disc { dial.toFloat().getCentre(), (float) (r - ringInset) };
}

std::optional<TextFit::Text> DialKnobLookAndFeel::valueText (juce::Slider&, juce::Rectangle<int>)
{
    return std::nullopt;
}

std::vector<TextFit::Text> DialKnobLookAndFeel::textsOf (juce::Component& component)
{
    auto* slider = dynamic_cast<juce::Slider*> (&component);
    if (slider == nullptr)
        return {};
    // Built from the dial area the slider's layout gives.
    if (auto text = valueText (*slider, getSliderLayout (*slider).sliderBounds))
        return { *text };
    return {};
}

void DialKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float, float, juce::Slider& slider)
{
    // JUCE's rotary angles are ignored; the ring always uses DialRing's fixed start and span.
    drawDial (g, x, y, width, height, sliderPos, slider);
}

void DialKnobLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                      const juce::Rectangle<float>& body)
{
    ValueBubble::draw (g, palette.colour1, tip, body);
}

//==============================================================================
void IntDialKnobLookAndFeel::setPrefix (const juce::String& text)
{
    prefix = text;
}

void IntDialKnobLookAndFeel::setUnitSuffixes (const juce::String& singular, const juce::String& plural)
{
    singularSuffix = singular;
    pluralSuffix = plural;
}

void IntDialKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                               float, float, juce::Slider& slider)
{
    // Text at alpha 128 while disabled; the ring dims only through dimWhenDisabled.
    drawDial (g, x, y, width, height, sliderPos, slider, slider.isEnabled() ? 255 : 128);
}

std::optional<TextFit::Text> IntDialKnobLookAndFeel::valueText (juce::Slider& slider, juce::Rectangle<int> dial)
{
    // Placed on the slider's own bounds, not the dial area: the panels give
    // these dials room for two or three lines.
    return wrappedText (DialText::intText (slider.getValue(), prefix, singularSuffix, pluralSuffix),
                        slider.getLocalBounds().reduced (12).translated (0, textYOffset), dial);
}

std::optional<TextFit::Text> PercentDialKnobLookAndFeel::valueText (juce::Slider& slider, juce::Rectangle<int> dial)
{
    return fittedText (DialText::percentText (slider.getValue(), suffix), dial.reduced (8), 1, 0.0f, dial);
}

std::optional<TextFit::Text> SecondsDialKnobLookAndFeel::valueText (juce::Slider& slider, juce::Rectangle<int> dial)
{
    return fittedText (DialText::secondsText (slider.getValue(), decimalPlaces), dial, 1, 0.0f, dial);
}

std::optional<TextFit::Text> ClockOptionsDialKnobLookAndFeel::valueText (juce::Slider& slider, juce::Rectangle<int> dial)
{
    return wrappedText (DialText::clockText (slider.getValue()), dial.reduced (16), dial);
}

std::optional<TextFit::Text> MidiChannelDialKnobLookAndFeel::valueText (juce::Slider& slider, juce::Rectangle<int> dial)
{
    return fittedText (DialText::midiChannelText (slider.getValue(), zeroMeansAll), dial.reduced (8), 1, 0.0f, dial);
}

std::optional<TextFit::Text> ScalarDialKnobLookAndFeel::valueText (juce::Slider& slider, juce::Rectangle<int> dial)
{
    return fittedText (DialText::scalarText (slider.getValue(), zeroText, shortNames), dial.reduced (8), 1, 0.0f, dial);
}

//==============================================================================
PitchDialKnobLookAndFeel::PitchDialKnobLookAndFeel (PitchScaleSource scaleSource)
    : source (std::move (scaleSource))
{
}

PitchScale PitchDialKnobLookAndFeel::currentScale() const
{
    // Without a source, the default scale: root 0, no octave, all twelve pitch classes.
    return source != nullptr ? source() : PitchScale {};
}

void PitchDialKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float, float, juce::Slider& slider)
{
    // Non-bipolar modes draw the base ring with rangeStart, rangeEnd and discColour.
    if (! DialRing::pitchModeIsBipolar (displayMode))
        return drawDial (g, x, y, width, height, sliderPos, slider);

    // The bipolar ring always has a colour1 disc, and its sweep depends on the value's whole
    // number as well as pos.
    drawRing (g, x, y, width, height, DialRing::bipolarSweep (DialText::wholeValue (slider.getValue()), sliderPos),
              palette.colour1, ringDimmed (slider));
    drawValueText (g, slider, { x, y, width, height });
}

std::optional<TextFit::Text> PitchDialKnobLookAndFeel::valueText (juce::Slider& slider, juce::Rectangle<int> dial)
{
    // The source is called only for the two modes that need a scale; the others get the default
    // and never touch the manager.
    const bool usesScale = displayMode == DialText::quantisedOffset || displayMode == DialText::scaleNoteName;
    return fittedText (DialText::pitchText (slider.getValue(), displayMode, usesScale ? currentScale() : PitchScale {}),
                       dial.reduced (8), 1, 0.0f, dial);
}

PitchScaleSource pitchScaleOf (const PitchSequencerManager& manager)
{
    return [&manager]
    {
        // One locked copy, so root, octave and classes belong together even
        // while a state load replaces them on the audio thread.
        const auto context = manager.getModuleContext();
        // Copied field by field from the one context copy.
        PitchScale scale;
        scale.rootNote = context.rootNote;
        scale.octave = context.octave;
        scale.pitchClasses = context.quantizedPitches;
        return scale;
    };
}
