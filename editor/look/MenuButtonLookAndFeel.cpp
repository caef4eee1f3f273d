/*
 * Paints menu rows: a rounded background whose colour depends on the filled flag and on the hover,
 * press and enabled states, a two-stroke chevron at the left, and text kept to the right of the
 * chevron. drawButtonBackground gets its fill from backgroundFill, which wraps baseColour in a
 * horizontal gradient while shimmer is on, and then advances the shimmer. drawButtonText and
 * textsOf both build the text through buttonText, so the text that is measured is the text that is
 * drawn.
 */
#include "editor/look/MenuButtonLookAndFeel.h"

namespace
{
    constexpr float cornerSize = 6.0f;
    constexpr float chevronThickness = 2.0f;
    constexpr float chevronLength = 12.0f;
    constexpr juce::uint8 disabledForegroundAlpha = 128;
}

MenuButtonLookAndFeel::MenuButtonLookAndFeel() = default;

juce::Colour MenuButtonLookAndFeel::baseColour (bool highlighted, bool down, bool enabled) const
{
    // Filled rows are nearly opaque (191 idle, 204 hovered, 230 pressed), while unfilled rows are
    // a faint wash (26, 51, 64); a press outranks a hover.
    const int alpha = filled ? (down ? 230 : highlighted ? 204 : 191)
                             : (down ? 64 : highlighted ? 51 : 26);
    const auto colour = filled ? palette.colour1 : palette.colour5;
    // Disabled halves the alpha, rounding up: 191 becomes 96 and 26 becomes 13.
    return colour.withAlpha ((juce::uint8) (enabled ? alpha : (alpha + 1) / 2));
}

juce::uint8 MenuButtonLookAndFeel::shimmerAlpha (bool highlighted, bool down)
{
    return down ? 102 : highlighted ? 89 : 64;
}

// Gives the band's position as a fraction along the gradient; with 36 steps, step 9 gives 0.25. A
// step count of zero or less gives 0 instead of dividing by zero.
float MenuButtonLookAndFeel::shimmerProportion() const
{
    // An owner may set the step out of range; the band stays on the button.
    return shimmerSteps > 0 ? juce::jlimit (0.0f, 1.0f, (float) shimmerStep / (float) shimmerSteps) : 0.0f;
}

juce::FillType MenuButtonLookAndFeel::backgroundFill (int w, bool highlighted, bool down, bool enabled) const
{
    const auto base = baseColour (highlighted, down, enabled);
    if (! shimmer)
        return base;

    // The band starts half a width left of the button and leaves half a
    // width right of it, so it enters and leaves softly.
    juce::ColourGradient gradient (base, -(float) w / 2.0f, 0.0f, base, 1.5f * (float) w, 0.0f, false);
    // The gradient runs from -w/2 to 1.5w, so a proportion p falls at x = -w/2 + 2wp: 0.25 is the
    // left edge, 0.5 the middle and 0.75 the right edge. The band takes the base colour's RGB at
    // the shimmer alpha, and that alpha is not halved when the row is disabled.
    gradient.addColour (shimmerProportion(), base.withAlpha (shimmerAlpha (highlighted, down)));
    return gradient;
}

juce::Colour MenuButtonLookAndFeel::chevronColourFor (bool enabled) const
{
    return enabled ? chevronColour : chevronColour.withAlpha (disabledForegroundAlpha);
}

juce::Colour MenuButtonLookAndFeel::textColour (bool enabled) const
{
    return enabled ? palette.colour5 : palette.colour5.withAlpha (disabledForegroundAlpha);
}

void MenuButtonLookAndFeel::advanceShimmer()
{
    // Wraps to 0 once the step reaches shimmerSteps, and a step set beyond the range by an owner
    // also restarts at 0.
    if (++shimmerStep >= shimmerSteps)
        shimmerStep = 0;
}

void MenuButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                  bool highlighted, bool down)
{
    const int w = button.getWidth(), h = button.getHeight();
    const bool enabled = button.isEnabled();

    g.setFillType (backgroundFill (w, highlighted, down, enabled));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, cornerSize);

    // The chevron points right, with its tip chevronLength past its open end; its arms open half a
    // margin above and below the vertical middle.
    const float left = (float) metrics.margin / 2.0f, middle = (float) h / 2.0f, reach = (float) metrics.margin / 2.0f;
    g.setColour (chevronColourFor (enabled));
    g.drawLine (left, middle - reach, left + chevronLength, middle, chevronThickness);
    g.drawLine (left, middle + reach, left + chevronLength, middle, chevronThickness);

    // Advances after painting, so the next repaint shows the next step. The counter belongs to the
    // look, so every row painted in one pass advances it again.
    advanceShimmer();
}

void MenuButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (textColour (button.isEnabled()));
    buttonText (button).draw (g);
}

TextFit::Text MenuButtonLookAndFeel::buttonText (const juce::TextButton& button) const
{
    TextFit::Text t;
    t.text = button.getButtonText();
    t.font = metrics.font2;
    t.area = button.getLocalBounds();
    // The text may only use the space from just past the chevron's right end (half a margin, plus
    // its length, plus half its stroke) to the button's right edge.
    t.between = juce::Range<float> ((float) metrics.margin / 2.0f + chevronLength + chevronThickness / 2.0f,
                                    (float) button.getWidth());
    return t;
}

std::vector<TextFit::Text> MenuButtonLookAndFeel::textsOf (juce::Component& c)
{
    // Only text buttons report text; any other component gives none.
    if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        return { buttonText (*button) };
    return {};
}
