#include "ArtPictures.h"

#include <cmath>
#include <functional>
#include <vector>

namespace Art
{
namespace
{
// The editor palette, colour1 .. colour14 (ARGB).
constexpr juce::uint32 paletteArgb[14] = {
    0xFF7E4134, 0xFF6D382D, 0xFF844A3D, 0x84361C16, 0xFFFDFCE8, 0xFF8A6F63, 0xFF3C202A,
    0xFF8D5663, 0xFF7D3135, 0xFFE8DBC3, 0xFF4C2553, 0xFF9A513C, 0xFF8E5664, 0xFF925A65,
};

juce::Typeface::Ptr regularFace;
juce::Typeface::Ptr boldFace;

using Point = juce::Point<float>;

juce::Image canvas (int w, int h, bool alpha = true)
{
    return juce::Image (alpha ? juce::Image::ARGB : juce::Image::RGB, w, h, true);
}

juce::Path polygon (const std::vector<Point>& points)
{
    juce::Path p;
    if (points.empty())
        return p;
    p.startNewSubPath (points.front());
    for (size_t i = 1; i < points.size(); ++i)
        p.lineTo (points[i]);
    p.closeSubPath();
    return p;
}

float lerp (float a, float b, float t) { return a + (b - a) * t; }

// An arch over 0..1: 0 at both ends, 1 in the middle, never negative (a
// negative sine raised to a fractional power would be NaN).
float arch (float t) { return juce::jmax (0.0f, std::sin (juce::MathConstants<float>::pi * t)); }

//==============================================================================
// Mountain ranges: an angular ridge line whose ends sink below `footRow`, so
// a range never shows a cut edge; lit faces turn right (towards the sun).
struct RangeStyle
{
    float peakRow;   // highest row a peak may reach
    float footRow;   // row the ridge ends sink to at both ends
    float spacing;   // mean distance between peaks
    juce::Colour base, lit, shade, haze;
};

// A peak as positions in the ridge line: its top and the cols (or the
// line's ends) on either side.
struct Peak
{
    size_t left, top, right;
};

std::vector<Point> ridgeLine (int w, const RangeStyle& style, juce::Random& rnd, std::vector<Peak>& peaks)
{
    const int count = juce::jmax (2, juce::roundToInt ((float) w / style.spacing));
    std::vector<Point> tops;
    for (int i = 0; i < count; ++i)
    {
        const float t = ((float) i + 0.5f + (rnd.nextFloat() - 0.5f) * 0.5f) / (float) count;
        const float x = (float) w * (0.06f + 0.88f * t);
        // The envelope keeps the ends low, so the picture tapers at both sides.
        const float envelope = std::pow (arch (x / (float) w), 0.7f);
        const float height = (style.footRow - style.peakRow) * envelope * (0.62f + 0.38f * rnd.nextFloat());
        tops.push_back ({ x, style.footRow - height });
    }

    std::vector<Point> line;
    line.push_back ({ -30.0f, style.footRow + 40.0f });
    size_t col = 0;
    for (size_t i = 0; i < tops.size(); ++i)
    {
        const auto top = tops[i];
        if (i > 0)
        {
            // The col between two peaks lies below the lower one.
            const float lower = juce::jmax (top.y, tops[i - 1].y);
            const Point saddle { lerp (tops[i - 1].x, top.x, 0.4f + 0.2f * rnd.nextFloat()), lower + 30.0f + 70.0f * rnd.nextFloat() };
            // A shoulder on the way down from the previous peak.
            line.push_back ({ lerp (tops[i - 1].x, saddle.x, 0.55f), lerp (tops[i - 1].y, saddle.y, 0.35f + 0.2f * rnd.nextFloat()) });
            line.push_back (saddle);
            col = line.size() - 1;
            peaks.back().right = col;
        }
        // A shoulder on the way up.
        const auto from = line[col];
        line.push_back ({ lerp (from.x, top.x, 0.5f), lerp (from.y, top.y, 0.62f + 0.2f * rnd.nextFloat()) });
        line.push_back (top);
        peaks.push_back ({ col, line.size() - 1, 0 });
    }
    const auto last = line.back();
    const Point end { (float) w + 30.0f, style.footRow + 40.0f };
    line.push_back ({ lerp (last.x, end.x, 0.45f), lerp (last.y, end.y, 0.45f) });
    line.push_back (end);
    peaks.back().right = line.size() - 1;
    return line;
}

void drawRange (juce::Graphics& g, int w, int h, const RangeStyle& style, juce::Random& rnd)
{
    std::vector<Peak> peaks;
    const auto line = ridgeLine (w, style, rnd, peaks);
    auto outline = line;
    outline.push_back ({ (float) w + 30.0f, (float) h + 10.0f });
    outline.push_back ({ -30.0f, (float) h + 10.0f });
    const auto silhouette = polygon (outline);

    g.setColour (style.base);
    g.fillPath (silhouette);

    // Each mountain is split by a spine from its top down: the face left of
    // it in shade, the face right of it lit, each following the ridge to the
    // cols on either side and reaching down from there.
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (silhouette);
    const float bottom = (float) h + 10.0f;
    for (const auto& peak : peaks)
    {
        const auto top = line[peak.top];
        const auto leftCol = line[peak.left], rightCol = line[peak.right];
        const Point spineFoot { top.x + (bottom - top.y) * 0.12f, bottom };

        std::vector<Point> shade (line.begin() + (std::ptrdiff_t) peak.left, line.begin() + (std::ptrdiff_t) peak.top + 1);
        shade.push_back (spineFoot);
        shade.push_back ({ leftCol.x + (bottom - leftCol.y) * 0.35f, bottom });
        g.setColour (style.shade);
        g.fillPath (polygon (shade));

        std::vector<Point> lit (line.begin() + (std::ptrdiff_t) peak.top, line.begin() + (std::ptrdiff_t) peak.right + 1);
        lit.push_back ({ rightCol.x - (bottom - rightCol.y) * 0.25f, bottom });
        lit.push_back (spineFoot);
        g.setColour (style.lit);
        g.fillPath (polygon (lit));
    }

    // Haze over the feet of the range, in flat layers that thicken towards
    // the horizon, so the lower faces melt into the evening glow.
    const float hazeRows[] = { 380.0f, 430.0f, 475.0f };
    for (auto row : hazeRows)
    {
        g.setColour (style.haze);
        g.fillRect (0.0f, row, (float) w, bottom - row);
    }
}

//==============================================================================
// A cypress: a flame-shaped crown, widest below its middle, on a short trunk
// standing on (x, groundRow).
void drawCypress (juce::Graphics& g, float x, float groundRow, float height, float width)
{
    const float top = groundRow - height;
    const float bottom = groundRow - height * 0.07f;
    const float half = width * 0.5f;
    juce::Path crown;
    crown.startNewSubPath (x, top);
    crown.cubicTo (x + half * 0.55f, top + height * 0.3f, x + half * 1.08f, top + height * 0.72f, x + half * 0.3f, bottom);
    crown.quadraticTo (x, bottom + height * 0.03f, x - half * 0.3f, bottom);
    crown.cubicTo (x - half * 1.08f, top + height * 0.72f, x - half * 0.55f, top + height * 0.3f, x, top);
    crown.closeSubPath();
    g.fillPath (crown);
    g.fillRect (juce::Rectangle<float> (x - width * 0.07f, bottom - 10.0f, width * 0.14f, groundRow - bottom + 50.0f));
}

// An olive tree: a rounded, slightly uneven crown of overlapping lobes on a
// leaning trunk.
void drawOlive (juce::Graphics& g, float x, float groundRow, float height, float width)
{
    const float crownTop = groundRow - height;
    const float crownHeight = height * 0.72f;
    juce::Path crown;
    crown.addEllipse (x - width * 0.5f, crownTop + crownHeight * 0.22f, width * 0.56f, crownHeight * 0.72f);
    crown.addEllipse (x - width * 0.24f, crownTop, width * 0.56f, crownHeight * 0.78f);
    crown.addEllipse (x - width * 0.02f, crownTop + crownHeight * 0.18f, width * 0.52f, crownHeight * 0.74f);
    crown.setUsingNonZeroWinding (true);
    g.fillPath (crown);
    juce::Path trunk;
    const float trunkTop = crownTop + crownHeight * 0.8f;
    trunk.startNewSubPath (x - width * 0.06f, trunkTop);
    trunk.quadraticTo (x + width * 0.04f, groundRow - height * 0.2f, x - width * 0.05f, groundRow + 40.0f);
    trunk.lineTo (x + width * 0.07f, groundRow + 40.0f);
    trunk.quadraticTo (x + width * 0.12f, groundRow - height * 0.2f, x + width * 0.06f, trunkTop);
    trunk.closeSubPath();
    g.fillPath (trunk);
}

// Row of a smooth hill outline at x: cosine bumps summed over a base row.
struct Hill
{
    float baseRow;
    std::vector<juce::Point<float>> bumps; // (centre x, height); width below
    float bumpWidth;

    float rowAt (float x) const
    {
        float row = baseRow;
        for (const auto& b : bumps)
        {
            const float d = (x - b.x) / bumpWidth;
            if (std::abs (d) < 1.0f)
                row -= b.y * 0.5f * (1.0f + std::cos (juce::MathConstants<float>::pi * d));
        }
        return row;
    }

    juce::Path path (float x0, float x1, float bottom) const
    {
        juce::Path p;
        p.startNewSubPath (x0, bottom);
        for (float x = x0; x <= x1; x += 6.0f)
            p.lineTo (x, rowAt (x));
        p.lineTo (x1, rowAt (x1));
        p.lineTo (x1, bottom);
        p.closeSubPath();
        return p;
    }
};

//==============================================================================
// A cloud streak: a thin flat-bottomed band with a few rounded heaps,
// tapering to both ends; a cream top rim over a greyer body and a mauve
// underside, all translucent so strips crossing each other still read.
juce::Image cloudStrip (int w, int seed)
{
    const int h = 55;
    auto image = canvas (w, h);
    juce::Graphics g (image);
    juce::Random rnd (seed);

    const float bottomRow = 46.0f;
    juce::Path body;
    body.setUsingNonZeroWinding (true);
    // The band itself, thickest a little left of centre.
    const float bandLeft = 10.0f, bandRight = (float) w - 10.0f;
    juce::Path band;
    band.startNewSubPath (bandLeft, bottomRow);
    const int steps = 48;
    for (int i = 0; i <= steps; ++i)
    {
        const float t = (float) i / (float) steps;
        const float envelope = std::pow (arch (std::pow (t, 0.8f)), 0.6f);
        band.lineTo (lerp (bandLeft, bandRight, t), bottomRow - 1.0f - 22.0f * envelope);
    }
    band.closeSubPath();
    body.addPath (band);

    // Heaps: clusters of two or three puffs, larger where the band is
    // thick.
    const int heaps = juce::jmax (4, w / 140);
    for (int i = 0; i < heaps; ++i)
    {
        const float t = ((float) i + 0.2f + 0.6f * rnd.nextFloat()) / (float) heaps;
        const float envelope = std::pow (arch (std::pow (t, 0.8f)), 0.8f);
        const float r = (16.0f + 22.0f * rnd.nextFloat()) * (0.4f + 0.6f * envelope);
        float cx = lerp (bandLeft, bandRight, t);
        const int puffs = 2 + rnd.nextInt (2);
        for (int k = 0; k < puffs; ++k)
        {
            // Puffs stay clear of the strip's top and sides: a strip must
            // never show a cut edge.
            const float pr = juce::jmin ((bottomRow - 4.0f) / 1.45f, r * (k == 0 ? 1.0f : 0.55f + 0.3f * rnd.nextFloat()));
            const float stretch = 1.8f + 1.0f * rnd.nextFloat();
            cx = juce::jlimit (pr * stretch * 0.5f + 6.0f, (float) w - pr * stretch * 0.5f - 6.0f, cx);
            body.addEllipse (cx - pr * stretch * 0.5f, bottomRow - pr * 1.45f, pr * stretch, pr * 1.75f);
            cx += pr * stretch * (0.45f + 0.2f * rnd.nextFloat());
        }
    }

    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (juce::Rectangle<int> (0, 0, w, (int) bottomRow));
    g.setColour (paletteColour (10).withAlpha (0.46f));
    g.fillPath (body);
    g.reduceClipRegion (body);
    // Everything but the top rim greys a little; the lowest rows are mauve.
    g.setColour (paletteColour (13).withAlpha (0.22f));
    g.fillPath (body, juce::AffineTransform::translation (0.0f, 5.0f));
    g.setColour (paletteColour (13).withAlpha (0.38f));
    g.fillRect (0.0f, bottomRow - 4.0f, (float) w, 4.0f);
    return image;
}

//==============================================================================
// Icons: cream shapes on a 16-unit grid (16 px per unit), so that at 32 and
// 48 pixels their edges fall on whole pixels.
constexpr float unit = 16.0f;

juce::Path iconPath (Icon icon)
{
    juce::Path p;
    const float r = 0.45f * unit;
    switch (icon)
    {
        case Icon::play:
        {
            juce::Path triangle;
            // Optically centred: the triangle's centroid sits a little right
            // of the middle, its bounding box spans 4.5..13.
            triangle.addTriangle (4.5f * unit, 3.0f * unit, 4.5f * unit, 13.0f * unit, 13.0f * unit, 8.0f * unit);
            p = triangle.createPathWithRoundedCorners (r);
            break;
        }
        case Icon::pause:
            p.addRoundedRectangle (4.0f * unit, 3.0f * unit, 3.0f * unit, 10.0f * unit, r);
            p.addRoundedRectangle (9.0f * unit, 3.0f * unit, 3.0f * unit, 10.0f * unit, r);
            break;
        case Icon::stop:
            p.addRoundedRectangle (4.0f * unit, 4.0f * unit, 8.0f * unit, 8.0f * unit, r);
            break;
        case Icon::menu:
            for (int i = 0; i < 3; ++i)
                p.addRoundedRectangle (3.0f * unit, (3.0f + 4.0f * (float) i) * unit, 10.0f * unit, 2.0f * unit, unit);
            break;
    }
    return p;
}

//==============================================================================
// Calls fn with every offset under which a shape near the edge of a
// size x size tile must be drawn again, so that the tile repeats seamlessly.
void forEachWrap (float size, const std::function<void (float, float)>& fn)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            fn ((float) dx * size, (float) dy * size);
}
} // namespace

juce::Colour paletteColour (int n)
{
    jassert (n >= 1 && n <= 14);
    return juce::Colour (paletteArgb[juce::jlimit (1, 14, n) - 1]);
}

void setTypefaces (juce::Typeface::Ptr regular, juce::Typeface::Ptr bold)
{
    regularFace = std::move (regular);
    boldFace = std::move (bold);
}

juce::Typeface::Ptr regularTypeface() { return regularFace; }

//==============================================================================
juce::Image drawLogoBox()
{
    // Only its size is used: the box the logo is fitted into. Left clear.
    return canvas (289, 70);
}

juce::Image drawLogo()
{
    const int w = 3603, h = 873;
    auto image = canvas (w, h);
    juce::Graphics g (image);

    // Emblem: a compass star (the vane's four points), each point split into
    // a lit and a shaded half, inside a thin ring.
    const float cy = (float) h * 0.5f;
    const float radius = (float) h * 0.44f;
    const Point centre { 40.0f + radius, cy };
    {
        juce::Path ring;
        ring.addCentredArc (centre.x, centre.y, radius * 0.80f, radius * 0.80f, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
        g.setColour (paletteColour (10));
        g.strokePath (ring, juce::PathStrokeType (radius * 0.065f));

        const float longArm = radius, shortArm = radius * 0.62f, waist = radius * 0.17f;
        for (int i = 0; i < 4; ++i)
        {
            const float angle = juce::MathConstants<float>::halfPi * (float) i;
            const float arm = (i % 2 == 0) ? longArm : shortArm;
            const auto tip = centre.getPointOnCircumference (arm, angle);
            const auto sideA = centre.getPointOnCircumference (waist, angle + juce::MathConstants<float>::pi * 0.25f);
            const auto sideB = centre.getPointOnCircumference (waist, angle - juce::MathConstants<float>::pi * 0.25f);
            g.setColour (paletteColour (5));
            g.fillPath (polygon ({ centre, tip, sideA }));
            g.setColour (paletteColour (12));
            g.fillPath (polygon ({ centre, sideB, tip }));
        }
        g.setColour (paletteColour (5));
        g.fillEllipse (juce::Rectangle<float> (radius * 0.16f, radius * 0.16f).withCentre (centre));
    }

    // Word mark: "Lumivane", fitted to the space right of the emblem.
    juce::Font font (boldFace != nullptr ? juce::Font (boldFace) : juce::Font());
    font = font.withHeight (400.0f).withExtraKerningFactor (0.02f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "Lumivane", 0.0f, 0.0f);
    juce::Path word;
    glyphs.createPath (word);
    const auto bounds = word.getBounds();
    const float left = centre.x + radius + 110.0f;
    const juce::Rectangle<float> space (left, (float) h * 0.17f, (float) w - left - 40.0f, (float) h * 0.66f);
    const float k = juce::jmin (space.getWidth() / bounds.getWidth(), space.getHeight() / bounds.getHeight());
    word.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                             .scaled (k)
                             .translated (space.getX(), space.getCentreY() - bounds.getHeight() * k * 0.5f));
    g.setColour (paletteColour (5));
    g.fillPath (word);
    return image;
}

juce::Image drawBackground()
{
    const int w = 1113, h = 632;
    auto image = canvas (w, h);
    juce::Graphics g (image);
    const float horizon = 470.0f;

    // Dusk sky: deep plum overhead, warming to the horizon.
    juce::ColourGradient sky (juce::Colour (0xff3b2036), 0.0f, 0.0f, juce::Colour (0xff9a513c), 0.0f, horizon, false);
    sky.addColour (0.45, juce::Colour (0xff5e2b3c));
    sky.addColour (0.78, juce::Colour (0xff7e3b3a));
    g.setGradientFill (sky);
    g.fillRect (0.0f, 0.0f, (float) w, horizon);

    // A low sun with two flat halos.
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (0, 0, w, (int) horizon);
        const Point sun { 760.0f, 338.0f };
        const float halos[] = { 230.0f, 150.0f, 96.0f };
        const float alphas[] = { 0.03f, 0.04f, 0.06f };
        for (int i = 0; i < 3; ++i)
        {
            g.setColour (paletteColour (10).withAlpha (alphas[i]));
            g.fillEllipse (juce::Rectangle<float> (halos[i] * 2.0f, halos[i] * 2.0f).withCentre (sun));
        }
        g.setColour (juce::Colour (0xffe8b88f).withAlpha (0.55f));
        g.fillEllipse (juce::Rectangle<float> (116.0f, 116.0f).withCentre (sun));
    }

    // The plain below the horizon, with a lit rim.
    juce::ColourGradient land (juce::Colour (0xff74392f), 0.0f, horizon, juce::Colour (0xff55292a), 0.0f, (float) h, false);
    g.setGradientFill (land);
    g.fillRect (0.0f, horizon, (float) w, (float) h - horizon);
    g.setColour (juce::Colour (0xffb2664a).withAlpha (0.6f));
    g.fillRect (0.0f, horizon - 3.0f, (float) w, 3.0f);
    return image;
}

juce::Image drawFarPicture (int index)
{
    static const int widths[] = { 1400, 1000, 1300, 1100 };
    const int w = widths[juce::jlimit (0, 3, index)], h = 800;
    auto image = canvas (w, h);
    juce::Graphics g (image);
    juce::Random rnd (4100 + index * 17);

    // Rows 10..518 show between the top and the bottom bar. Each picture is
    // one range, so a newer picture drifting over an older one reads as a
    // nearer range; the ranges differ in height and a little in tone.
    static const float peakRows[] = { 170.0f, 235.0f, 200.0f, 255.0f };
    static const float spacings[] = { 270.0f, 230.0f, 300.0f, 250.0f };
    const float tone = 0.06f * (float) (index % 2);
    RangeStyle style;
    style.peakRow = peakRows[index];
    style.footRow = 560.0f;
    style.spacing = spacings[index];
    style.base = juce::Colour (0xff74425c).interpolatedWith (paletteColour (11), tone);
    style.lit = juce::Colour (0xff8e566a).interpolatedWith (paletteColour (11), tone);
    style.shade = juce::Colour (0xff613650).interpolatedWith (paletteColour (11), tone);
    style.haze = juce::Colour (0xff8c4a48).withAlpha (0.22f);
    drawRange (g, w, h, style, rnd);
    return image;
}

juce::Image drawNearStrip (int index)
{
    static const int widths[] = { 932, 1741, 1665 };
    return cloudStrip (widths[juce::jlimit (0, 2, index)], 5200 + index * 31);
}

juce::Image drawDecoration (bool lowerRight)
{
    const int w = 1350, h = 800;
    auto image = canvas (w, h);
    juce::Graphics g (image);
    // Drawn at about a quarter size in a bottom corner; rows below ~600 lie
    // under the bottom bar. Composed for the lower left and mirrored for the
    // lower right, where a weather vane stands on the hill.
    if (lowerRight)
        g.addTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated ((float) w, 0.0f));

    const auto back = juce::Colour (0xff4e2a38);
    const auto front = paletteColour (7);

    Hill far { 900.0f, { { 520.0f, 440.0f }, { 900.0f, 200.0f } }, 700.0f };
    g.setColour (back);
    g.fillPath (far.path (-10.0f, (float) w + 10.0f, (float) h + 10.0f));

    Hill near { 900.0f, { { 150.0f, 500.0f } }, 850.0f };

    if (! lowerRight)
    {
        drawCypress (g, 690.0f, far.rowAt (690.0f) + 12.0f, 210.0f, 58.0f);
        drawCypress (g, 760.0f, far.rowAt (760.0f) + 12.0f, 160.0f, 50.0f);
        g.setColour (front);
        g.fillPath (near.path (-10.0f, (float) w + 10.0f, (float) h + 10.0f));
        drawCypress (g, 235.0f, near.rowAt (235.0f) + 14.0f, 300.0f, 82.0f);
        drawCypress (g, 318.0f, near.rowAt (318.0f) + 14.0f, 235.0f, 70.0f);
        drawOlive (g, 500.0f, near.rowAt (500.0f) + 14.0f, 230.0f, 200.0f);
    }
    else
    {
        drawCypress (g, 640.0f, far.rowAt (640.0f) + 12.0f, 190.0f, 56.0f);
        drawOlive (g, 820.0f, far.rowAt (820.0f) + 12.0f, 170.0f, 150.0f);
        g.setColour (front);
        g.fillPath (near.path (-10.0f, (float) w + 10.0f, (float) h + 10.0f));
        drawCypress (g, 420.0f, near.rowAt (420.0f) + 14.0f, 230.0f, 70.0f);

        // The weather vane, on the crest.
        const float poleX = 230.0f;
        const float ground = near.rowAt (poleX) + 10.0f;
        const float topRow = ground - 330.0f;
        g.fillRect (juce::Rectangle<float> (poleX - 8.0f, topRow, 16.0f, ground - topRow + 20.0f));
        g.fillEllipse (juce::Rectangle<float> (30.0f, 30.0f).withCentre ({ poleX, topRow + 60.0f }));
        // The arrow, its head away from the corner: into the window.
        const float arrowRow = topRow + 10.0f;
        g.fillRect (juce::Rectangle<float> (poleX - 150.0f, arrowRow - 6.0f, 300.0f, 12.0f));
        juce::Path arrow;
        arrow.addTriangle (poleX + 200.0f, arrowRow, poleX + 130.0f, arrowRow - 40.0f, poleX + 130.0f, arrowRow + 40.0f);
        juce::Path tail;
        tail.startNewSubPath (poleX - 90.0f, arrowRow - 6.0f);
        tail.lineTo (poleX - 150.0f, arrowRow - 70.0f);
        tail.lineTo (poleX - 200.0f, arrowRow - 70.0f);
        tail.lineTo (poleX - 170.0f, arrowRow + 6.0f);
        tail.lineTo (poleX - 90.0f, arrowRow + 6.0f);
        tail.closeSubPath();
        g.fillPath (arrow);
        g.fillPath (tail);
    }
    return image;
}

juce::Image drawIcon (Icon icon)
{
    auto image = canvas (256, 256);
    juce::Graphics g (image);
    g.setColour (paletteColour (5));
    g.fillPath (iconPath (icon));
    return image;
}

juce::Image drawVisualTexture()
{
    // Rock strata for the mountains of the sequence visual, laid over them
    // at a faint opacity and tiled: stacked wavy bands of greys with a few
    // dark seams, flat lenses along the layers and sparse cracks across
    // them; seamless at the tile's edges.
    const float size = 1024.0f;
    auto image = canvas (1024, 1024, false);
    juce::Graphics g (image);
    juce::Random rnd (7300);
    g.fillAll (juce::Colour (0xff808080));

    struct Wave
    {
        float row, amplitude, phase;
        int waves;
        float at (float x) const { return row + amplitude * std::sin (juce::MathConstants<float>::twoPi * (float) waves * x / 1024.0f + phase); }
    };
    const int bandCount = 18;
    std::vector<Wave> waves;
    for (int i = 0; i < bandCount; ++i)
        waves.push_back ({ size * ((float) i + 0.35f * rnd.nextFloat()) / (float) bandCount, 5.0f + 12.0f * rnd.nextFloat(),
                           rnd.nextFloat() * juce::MathConstants<float>::twoPi, 1 + rnd.nextInt (2) });

    auto wavePath = [&] (const Wave& upper, const Wave& lower, float lowerShift)
    {
        juce::Path p;
        const int steps = 128;
        for (int i = 0; i <= steps; ++i)
        {
            const float x = size * (float) i / (float) steps;
            if (i == 0)
                p.startNewSubPath (x, upper.at (x));
            else
                p.lineTo (x, upper.at (x));
        }
        for (int i = steps; i >= 0; --i)
        {
            const float x = size * (float) i / (float) steps;
            p.lineTo (x, lower.at (x) + lowerShift);
        }
        p.closeSubPath();
        return p;
    };

    int grey = 128;
    for (int i = 0; i < bandCount; ++i)
    {
        // Each band runs from its wave down to the next one (the last to the
        // first, one tile lower).
        const bool last = i + 1 == bandCount;
        const auto band = wavePath (waves[(size_t) i], waves[last ? 0 : (size_t) i + 1], last ? size : 0.0f);
        grey = juce::jlimit (70, 190, grey + (rnd.nextBool() ? 1 : -1) * (25 + rnd.nextInt (35)));
        g.setColour (juce::Colour ((juce::uint8) grey, (juce::uint8) grey, (juce::uint8) grey));
        forEachWrap (size, [&] (float, float dy) { g.fillPath (band, juce::AffineTransform::translation (0.0f, dy)); });

        // A dark seam along some band tops.
        if (rnd.nextFloat() < 0.45f)
        {
            auto seamLower = waves[(size_t) i];
            seamLower.row += 3.0f + 4.0f * rnd.nextFloat();
            const auto seam = wavePath (waves[(size_t) i], seamLower, 0.0f);
            g.setColour (juce::Colour (0xff2e2e2e));
            forEachWrap (size, [&] (float, float dy) { g.fillPath (seam, juce::AffineTransform::translation (0.0f, dy)); });
        }
    }

    // Lenses: flat pebbles lying along the layers.
    for (int i = 0; i < 70; ++i)
    {
        const Point centre { rnd.nextFloat() * size, rnd.nextFloat() * size };
        const float length = 18.0f + 60.0f * rnd.nextFloat();
        const float thickness = 4.0f + 8.0f * rnd.nextFloat();
        juce::Path lens;
        lens.startNewSubPath (centre.x - length * 0.5f, centre.y);
        lens.quadraticTo (centre.x, centre.y - thickness, centre.x + length * 0.5f, centre.y);
        lens.quadraticTo (centre.x, centre.y + thickness, centre.x - length * 0.5f, centre.y);
        lens.closeSubPath();
        const auto value = (juce::uint8) (rnd.nextBool() ? 40 + rnd.nextInt (30) : 200 + rnd.nextInt (40));
        g.setColour (juce::Colour (value, value, value));
        const auto tilt = juce::AffineTransform::rotation (0.15f * (rnd.nextFloat() - 0.5f), centre.x, centre.y);
        forEachWrap (size, [&] (float dx, float dy) { g.fillPath (lens, tilt.translated (dx, dy)); });
    }

    // Cracks: short, thin, steep strokes across the layers.
    for (int i = 0; i < 36; ++i)
    {
        const Point from { rnd.nextFloat() * size, rnd.nextFloat() * size };
        const float length = 24.0f + 50.0f * rnd.nextFloat();
        const float angle = juce::MathConstants<float>::pi * (0.85f + 0.3f * rnd.nextFloat());
        juce::Path crack;
        crack.startNewSubPath (from);
        const auto middle = from.getPointOnCircumference (length * 0.5f, angle + 0.4f * (rnd.nextFloat() - 0.5f));
        crack.lineTo (middle);
        crack.lineTo (middle.getPointOnCircumference (length * 0.5f, angle + 0.5f * (rnd.nextFloat() - 0.5f)));
        juce::Path stroke;
        juce::PathStrokeType (2.0f + 1.5f * rnd.nextFloat()).createStrokedPath (stroke, crack);
        g.setColour (juce::Colour (0xff363636));
        forEachWrap (size, [&] (float dx, float dy) { g.fillPath (stroke, juce::AffineTransform::translation (dx, dy)); });
    }
    return image;
}

juce::Image drawPictureNamed (const juce::String& fileName)
{
    if (fileName == "logo_box.png") return drawLogoBox();
    if (fileName == "logo.png") return drawLogo();
    if (fileName == "background.png") return drawBackground();
    if (fileName == "decoration_lower_left.png") return drawDecoration (false);
    if (fileName == "decoration_lower_right.png") return drawDecoration (true);
    for (int i = 0; i < 3; ++i)
        if (fileName == "near_strip_" + juce::String (i + 1) + ".png")
            return drawNearStrip (i);
    for (int i = 0; i < 4; ++i)
        if (fileName == "far_picture_" + juce::String (i + 1) + ".png")
            return drawFarPicture (i);
    if (fileName == "icon_play.png") return drawIcon (Icon::play);
    if (fileName == "icon_pause.png") return drawIcon (Icon::pause);
    if (fileName == "icon_stop.png") return drawIcon (Icon::stop);
    if (fileName == "icon_menu.png") return drawIcon (Icon::menu);
    if (fileName == "visual_texture.png") return drawVisualTexture();
    return {};
}
} // namespace Art
