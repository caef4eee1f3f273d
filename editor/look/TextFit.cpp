/*
 * Checks whether a text drawn by a look or component fits its place, without painting it.
 * Text::arrange lays the text out with the same parameters Text::draw passes to drawFittedText, so
 * the check sees the glyphs that are painted. misfit then compares that layout with one line at
 * natural size, to catch cutting, shrinking and narrowing, and measures the glyph outlines against
 * the visible area and any span or disc. textsOf collects the texts of a component from the
 * component, its label settings or its look.
 */
#include "editor/look/TextFit.h"

namespace
{
    // Rounding in JUCE's layout, far below a visible pixel.
    constexpr float tolerance = 0.02f;
    // A glyph's outline may overhang its advance by a sliver that
    // antialiasing never shows.
    constexpr float overhang = 0.5f;

    // Formats a rectangle as "x,y wxh" with one decimal, for the messages misfit returns.
    juce::String describe (const juce::Rectangle<float>& r)
    {
        return juce::String (r.getX(), 1) + "," + juce::String (r.getY(), 1) + " " + juce::String (r.getWidth(), 1)
             + "x" + juce::String (r.getHeight(), 1);
    }

    // Whether inner lies in outer shrunk by margin on every side, give or take the tolerance; a
    // negative margin grows outer instead.
    bool inside (const juce::Rectangle<float>& inner, const juce::Rectangle<float>& outer, float margin)
    {
        return inner.getX() >= outer.getX() + margin - tolerance && inner.getY() >= outer.getY() + margin - tolerance
            && inner.getRight() <= outer.getRight() - margin + tolerance
            && inner.getBottom() <= outer.getBottom() - margin + tolerance;
    }

    // The text without spaces, tabs or line breaks, to compare with the non-whitespace glyphs a
    // layout shows.
    juce::String visibleCharacters (const juce::String& text)
    {
        juce::String result;
        for (auto c : text)
            if (! juce::CharacterFunctions::isWhitespace (c))
                result += juce::String::charToString (c);
        return result;
    }
}

// Empty text or an empty area yields an empty arrangement, which misfit then reads as showing
// nothing.
juce::GlyphArrangement TextFit::Text::arrange() const
{
    juce::GlyphArrangement glyphs;
    if (text.isNotEmpty() && ! area.isEmpty())
        glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                              (float) area.getHeight(), justification, maximumLines, minimumHorizontalScale);
    return glyphs;
}

void TextFit::Text::draw (juce::Graphics& g) const
{
    g.setFont (font);
    g.drawFittedText (text, area, justification, maximumLines, minimumHorizontalScale);
}

// Outlines that come out empty, such as those of spaces, add no box.
std::vector<juce::Rectangle<float>> TextFit::inkBoxes (juce::GlyphArrangement glyphs)
{
    std::vector<juce::Rectangle<float>> boxes;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        juce::Path outline;
        glyphs.getGlyph (i).createPath (outline);
        if (! outline.isEmpty())
            boxes.push_back (outline.getBounds());
    }
    return boxes;
}

// Returns 0 for an arrangement with no glyphs.
float TextFit::inkReach (juce::GlyphArrangement glyphs, juce::Point<float> centre)
{
    float reach = 0.0f;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        juce::Path outline;
        glyphs.getGlyph (i).createPath (outline);
        // Flattens each outline into line segments accurate to 0.1 px and measures the end point
        // of every segment, so curved parts count as well.
        for (juce::PathFlatteningIterator it (outline, {}, 0.1f); it.next();)
            reach = juce::jmax (reach, centre.getDistanceFrom ({ it.x2, it.y2 }));
    }
    return reach;
}

// Returns the first failure found, in the order of the checks below, as a short message for a test
// to print.
juce::String TextFit::misfit (const Text& t, juce::Rectangle<float> visible, float scale)
{
    // The gap is kept in screen pixels, so a smaller window needs more design pixels: at scale
    // 0.5, 3 / 0.5 = 6.
    const float clearanceToKeep = screenGap / scale;
    // Text that is only whitespace puts no ink anywhere, so it always fits.
    if (t.text.trim().isEmpty())
        return {};
    if (t.area.isEmpty())
        return "no room at all";

    auto glyphs = t.arrange();

    juce::String shown;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (! glyphs.getGlyph (i).isWhitespace())
            shown += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    // If fitting replaced the tail with "...", the characters shown differ from those of the text.
    if (shown != visibleCharacters (t.text) && ! t.mayCutShort)
        return "cut short: shows \"" + shown + "\"";

    // The same glyphs at their natural width and height, to see how much
    // the fitting narrowed or shrank them.
    juce::GlyphArrangement natural;
    // Line breaks are removed because a single line is laid out here, and the font is set back to
    // its full width.
    natural.addLineOfText (t.font.withHorizontalScale (1.0f), t.text.removeCharacters ("\r\n"), 0.0f, 0.0f);
    std::vector<const juce::PositionedGlyph*> naturalGlyphs;
    for (int i = 0; i < natural.getNumGlyphs(); ++i)
        if (! natural.getGlyph (i).isWhitespace())
            naturalGlyphs.push_back (&natural.getGlyph (i));

    // k walks the natural glyphs in step with the fitted ones, skipping whitespace on both sides,
    // so each fitted glyph is paired with its natural twin.
    size_t k = 0;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        if (glyph.isWhitespace())
            continue;

        const auto line = glyph.getBounds();
        // (Past a cut, the "..." stands where the rest of the text was.)
        if (k < naturalGlyphs.size() && naturalGlyphs[k]->getCharacter() == glyph.getCharacter())
        {
            const auto naturalLine = naturalGlyphs[k]->getBounds();
            // A ratio below 1 means drawFittedText shrank the font to make the text fit.
            const float heightRatio = line.getHeight() / naturalLine.getHeight();
            if (heightRatio < 1.0f - 0.001f)
                return "set " + juce::String (heightRatio, 2) + " times smaller than its font";
            if (naturalLine.getWidth() > 0.0f)
            {
                // Dividing by the height ratio keeps only the horizontal narrowing: a glyph 10 px
                // wide at natural size drawn 8 px wide at the same height gives 0.8 and passes;
                // 7.9 px gives 0.79 and fails.
                const float squeeze = line.getWidth() / naturalLine.getWidth() / heightRatio;
                if (squeeze < narrowestSqueeze - 0.001f)
                    return "narrowed to " + juce::String (squeeze, 2);
            }
        }
        ++k;

        // This check runs for every glyph, including those after a cut that have no natural twin.
        if (line.getHeight() > visible.getHeight() + tolerance)
            return "font of " + juce::String (line.getHeight(), 1) + " px in a place " + juce::String (visible.getHeight(), 1)
                 + " px high";
    }

    const auto ink = inkBoxes (glyphs);
    for (const auto& box : ink)
    {
        // The negative margin lets ink overhang the visible area by half a pixel.
        if (! inside (box, visible, -overhang))
            return "ink " + describe (box) + " leaves the visible " + describe (visible);

        // Ink closer than the clearance to either end of its span fails.
        if (t.between && (box.getX() < t.between->getStart() + clearanceToKeep - tolerance
                          || box.getRight() > t.between->getEnd() - clearanceToKeep + tolerance))
            return "ink " + describe (box) + " within " + juce::String (clearanceToKeep, 1) + " of the ends of its span "
                 + juce::String (t.between->getStart(), 1) + ".." + juce::String (t.between->getEnd(), 1);
    }

    // The message gives the room left between the ink and the disc edge, which is negative when
    // the ink crosses it.
    if (t.disc)
        if (const auto reach = inkReach (glyphs, t.disc->centre); reach > t.disc->radius - clearanceToKeep + tolerance)
            return "ink reaches " + juce::String (t.disc->radius - reach, 1) + " short of the edge of its disc (radius "
                 + juce::String (t.disc->radius, 1) + ")";

    return {};
}

// The order matters: a component that describes its own text wins over its class and its look.
std::vector<TextFit::Text> TextFit::textsOf (juce::Component& component)
{
    // A component that is a Source describes itself.
    if (auto* source = dynamic_cast<Source*> (&component))
        return source->textsOf (component);

    if (auto* label = dynamic_cast<juce::Label*> (&component))
    {
        // While a label is being edited, its editor shows the text instead, so there is nothing of
        // the label's own to check.
        if (label->isBeingEdited())
            return {};
        auto& look = label->getLookAndFeel();
        Text t;
        t.text = label->getText();
        t.font = look.getLabelFont (*label);
        // The area is the one a label's look fills: the local bounds less the border the look
        // gives.
        t.area = look.getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds());
        t.justification = label->getJustificationType();
        // As many lines as whole font heights fit, at least one: a 40 px area with a 16 px font
        // gives 2.
        t.maximumLines = juce::jmax (1, (int) ((float) t.area.getHeight() / t.font.getHeight()));
        t.minimumHorizontalScale = label->getMinimumHorizontalScale();
        return { t };
    }

    // Text buttons and sliders are described by their look when that look is a Source.
    if (dynamic_cast<juce::TextButton*> (&component) != nullptr || dynamic_cast<juce::Slider*> (&component) != nullptr)
        if (auto* source = dynamic_cast<Source*> (&component.getLookAndFeel()))
            return source->textsOf (component);

    return {};
}
