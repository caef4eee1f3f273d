#include "editor/look/DialKnobLookAndFeel.h"

#include "editor/look/ValueBubble.h"
#include "engine/PitchSequencerManager.h"

namespace
{
    juce::Rectangle<int> dialArea (int x, int y, int width, int height, int inset)
    {
        return juce::Rectangle<int> (x, y, width, height).reduced (inset);
    }

    // The ring lies between these distances inside the dial's radius; a
    // dial no larger than ringInset has no ring.
    constexpr int ringInset = 10, ringOuterInset = 8;

    int dialRadius (juce::Rectangle<int> dial) { return juce::jmin (dial.getHeight() / 2, dial.getWidth() / 2); }

    void fillDisc (juce::Graphics& g, juce::Point<float> centre, float radius)
    {
        g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
    }
}

//==============================================================================
juce::Colour DialKnobLookAndFeel::discColour() const noexcept
{
    if (discUsesColour2)
        return palette.colour2;
    if (discUsesColour3)
        return palette.colour3;
    return palette.colour1;
}

bool DialKnobLookAndFeel::ringDimmed (const juce::Slider& slider) const noexcept
{
    return dimWhenDisabled && ! slider.isEnabled();
}

void DialKnobLookAndFeel::drawRing (juce::Graphics& g, int x, int y, int width, int height, DialRing::Sweep sweep,
                                    juce::Colour disc, bool dimmed) const
{
    const juce::Rectangle<int> dial (x, y, width, height);
    const int r = dialRadius (dial);
    const auto centre = dial.toFloat().getCentre();

    g.setColour (disc);
    fillDisc (g, centre, (float) r);

    // A dial too small for its ring is only a disc.
    if (r <= ringInset)
        return;

    const auto outer = (float) (r - ringOuterInset);
    juce::Path segment;
    segment.addPieSegment (juce::Rectangle<float> (2.0f * outer, 2.0f * outer).withCentre (centre),
                           sweep.from, sweep.to, 0.0f);
    g.setColour (dimmed ? palette.colour5.withAlpha ((juce::uint8) 128) : palette.colour5);
    g.fillPath (segment);

    g.setColour (disc);
    fillDisc (g, centre, (float) (r - ringInset));
}

void DialKnobLookAndFeel::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                    int maximumLines, float minimumHorizontalScale, juce::Rectangle<int> dial,
                                    juce::uint8 alpha) const
{
    drawInDisc (g, metrics.font5, text, area, maximumLines, minimumHorizontalScale, dial, alpha);
}

void DialKnobLookAndFeel::drawWrappedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                           juce::Rectangle<int> dial, juce::uint8 alpha) const
{
    float widest = 0.0f;
    for (auto& word : juce::StringArray::fromTokens (text, " \t\r\n", {}))
        widest = juce::jmax (widest, metrics.font5.getStringWidthFloat (word));

    drawInDisc (g, metrics.font5.withHorizontalScale (DialText::wordSqueeze (widest, (float) area.getWidth())), text,
                area, 3, 1.0f, dial, alpha);
}

void DialKnobLookAndFeel::drawInDisc (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                                      juce::Rectangle<int> area, int maximumLines, float minimumHorizontalScale,
                                      juce::Rectangle<int> dial, juce::uint8 alpha) const
{
    // Laid out as drawFittedText would; a text whose ink comes nearer to the
    // ring than the clearance is set smaller, step by step, until it clears it.
    const int r = dialRadius (dial);
    const bool hasRing = r > ringInset;
    const auto centre = dial.toFloat().getCentre();
    const auto radius = (float) (r - ringInset) - DialText::ringClearance;

    juce::GlyphArrangement glyphs;
    for (float scale = 1.0f;; scale -= 0.05f)
    {
        glyphs.clear();
        glyphs.addFittedText (font.withHeight (font.getHeight() * scale), text,
                              (float) area.getX(), (float) area.getY(), (float) area.getWidth(), (float) area.getHeight(),
                              juce::Justification::centred, maximumLines, minimumHorizontalScale);

        if (! hasRing || scale <= DialText::smallestTextScale + 0.001f)
            break;

        juce::Array<juce::Rectangle<float>> ink;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            juce::Path outline;
            glyphs.getGlyph (i).createPath (outline);
            if (! outline.isEmpty())
                ink.add (outline.getBounds());
        }

        if (DialText::inkInsideDisc (ink, centre, radius))
            break;
    }

    g.setColour (palette.colour5.withAlpha (alpha));
    glyphs.draw (g);
}

void DialKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float, float, juce::Slider& slider)
{
    drawRing (g, x, y, width, height, DialRing::valueSweep (rangeStart, rangeEnd, sliderPos), discColour(),
              ringDimmed (slider));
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
                                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    DialKnobLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);

    // Placed on the slider's own bounds, not the dial area: the panels give
    // these dials room for two or three lines.
    drawWrappedText (g, DialText::intText (slider.getValue(), prefix, singularSuffix, pluralSuffix),
                     slider.getLocalBounds().reduced (12).translated (0, textYOffset), { x, y, width, height },
                     slider.isEnabled() ? 255 : 128);
}

void PercentDialKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                   float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    DialKnobLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
    drawText (g, DialText::percentText (slider.getValue(), suffix),
              dialArea (x, y, width, height, 8), 1, 0.0f, { x, y, width, height });
}

void SecondsDialKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                   float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    DialKnobLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
    drawText (g, DialText::secondsText (slider.getValue(), decimalPlaces),
              dialArea (x, y, width, height, 0), 1, 0.0f, { x, y, width, height });
}

void ClockOptionsDialKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    DialKnobLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
    drawWrappedText (g, DialText::clockText (slider.getValue()), dialArea (x, y, width, height, 16),
                     { x, y, width, height });
}

void MidiChannelDialKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                       float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    DialKnobLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
    drawText (g, DialText::midiChannelText (slider.getValue(), zeroMeansAll),
              dialArea (x, y, width, height, 8), 1, 0.0f, { x, y, width, height });
}

void ScalarDialKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                  float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    DialKnobLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
    drawText (g, DialText::scalarText (slider.getValue(), zeroText, shortNames),
              dialArea (x, y, width, height, 8), 1, 0.0f, { x, y, width, height });
}

//==============================================================================
PitchDialKnobLookAndFeel::PitchDialKnobLookAndFeel (PitchScaleSource scaleSource)
    : source (std::move (scaleSource))
{
}

PitchScale PitchDialKnobLookAndFeel::currentScale() const
{
    return source != nullptr ? source() : PitchScale {};
}

void PitchDialKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const double value = slider.getValue();

    if (DialRing::pitchModeIsBipolar (displayMode))
        drawRing (g, x, y, width, height, DialRing::bipolarSweep (DialText::wholeValue (value), sliderPos),
                  palette.colour1, ringDimmed (slider));
    else
        DialKnobLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);

    const bool usesScale = displayMode == DialText::quantisedOffset || displayMode == DialText::scaleNoteName;
    drawText (g, DialText::pitchText (value, displayMode, usesScale ? currentScale() : PitchScale {}),
              dialArea (x, y, width, height, 8), 1, 0.0f, { x, y, width, height });
}

PitchScaleSource pitchScaleOf (const PitchSequencerManager& manager)
{
    return [&manager]
    {
        // One locked copy, so root, octave and classes belong together even
        // while a state load replaces them on the audio thread.
        const auto context = manager.getModuleContext();
        PitchScale scale;
        scale.rootNote = context.rootNote;
        scale.octave = context.octave;
        scale.pitchClasses = context.quantizedPitches;
        return scale;
    };
}
