#include "ArtPreview.h"
#include "ArtPictures.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace Art
{
namespace
{
// Logical window size; composite multiplies it by its scale, and the page above the bottom bar
// spans 580 - 72 = 508 units.
constexpr float designWidth = 784.0f;
constexpr float designHeight = 580.0f;
constexpr float barHeight = 72.0f;

struct Pictures
{
    juce::Image background, logo, lowerLeft, lowerRight, texture;
    juce::Image near[3], far[4], icons[4];
};

// Reports an unreadable file but still returns the invalid image, so one missing picture does not
// stop the remaining previews.
juce::Image load (const juce::File& dir, const char* name)
{
    auto image = juce::ImageFileFormat::loadFrom (dir.getChildFile (name));
    if (! image.isValid())
        std::cerr << "preview: cannot read " << name << "\n";
    return image;
}

// A stand-in for the home page's sequence visual: one mountain per stage,
// peaked at a slider thumb, in the stage colours with haze, glow and the
// texture, so the texture and the layers around it can be judged.
void drawVisualStandIn (juce::Graphics& g, const juce::Image& texture)
{
    // Indexed by stage, as are values, the slider positions from 0 to 1 that set each peak's
    // height; stage 3 is drawn as the playing one.
    static const juce::uint32 stageColours[] = { 0xff974428, 0xffa05034, 0xff96462a, 0xff9d4d31,
                                                 0xff99472b, 0xffa25337, 0xff98482c, 0xff9c4b2f };
    const double values[] = { 0.55, 0.72, 0.40, 0.86, 0.61, 0.30, 0.50, 0.76 };
    const int n = 8, playing = 3;
    const float pageHeight = designHeight - barHeight;

    std::vector<int> order;
    for (int i = 0; i < n; ++i)
        order.push_back (i);
    // Tallest peaks come first, so each lower mountain is painted over the ones drawn before it.
    std::sort (order.begin(), order.end(), [&] (int a, int b) { return values[a] > values[b]; });

    // A fixed seed keeps the jitter, and so every preview, the same from run to run; each mountain
    // starts reading the table at (i * 37) % 100.
    juce::Random jitter (99);
    float jitterTable[100];
    for (auto& j : jitterTable)
        j = jitter.nextFloat();

    juce::Path outline;
    for (int k = 0; k < n; ++k)
    {
        const int i = order[(size_t) k];
        // Eight equal columns across 720 units from x = 32, so stage 0 peaks at x = 77. Value 1
        // puts the peak at y = 36, value 0 at y = 350; for example, 0.86 gives about 80.
        const float px = 32.0f + 720.0f * ((float) i + 0.5f) / (float) n;
        const float py = 36.0f + 314.0f * (float) (1.0 - values[i]);
        // m is the drop from peak to page bottom and the half-width is 1.25 m; a peak at y = 80
        // gives m = 428 and spans 535 units on each side.
        const float m = pageHeight - py, half = 1.25f * m, base = py + m;

        juce::Path smooth;
        smooth.startNewSubPath (px - half, base);
        smooth.cubicTo (px - 0.6f * half, py + 0.85f * m, px - 0.125f * half, py + 0.05f * m, px, py);
        smooth.cubicTo (px + 0.125f * half, py + 0.05f * m, px + 0.6f * half, py + 0.85f * m, px + half, base);
        smooth.lineTo (px, base);
        juce::Path path;
        path.startNewSubPath (px - half, base);
        int j = (i * 37) % 100;
        // The flattening tolerance grows with m, so taller mountains get fewer, longer segments.
        // Each vertex is pushed down by up to 20 units of jitter and clamped between peak and
        // base.
        for (juce::PathFlatteningIterator it (smooth, {}, 2.5f * m / 100.0f); it.next();)
        {
            path.lineTo (it.x2, juce::jlimit (py, base, it.y2 + 20.0f * jitterTable[j]));
            j = (j + 1) % 100;
        }
        path.closeSubPath();

        // A faint shadow of the new mountain, sheared sideways in proportion to y, clipped to the
        // union of the mountains already drawn so it only darkens them.
        if (! outline.isEmpty())
        {
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (outline);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 6));
            g.fillPath (path, juce::AffineTransform (1.0f, -0.05f, 0.0f, 0.0f, 1.0f, 0.0f));
        }

        auto colour = juce::Colour (stageColours[i]);
        // Stages other than the playing one are dimmed by dividing each channel by 1.15 (151
        // becomes 131). A grey veil follows, then a light-blue haze whose alpha falls from 38 for
        // the first mountain drawn to 5 for the eighth.
        if (i != playing)
            colour = juce::Colour ((juce::uint8) (colour.getRed() / 1.15), (juce::uint8) (colour.getGreen() / 1.15),
                                   (juce::uint8) (colour.getBlue() / 1.15));
        colour = colour.overlaidWith (juce::Colour (0xff555555).withAlpha ((juce::uint8) 45));
        colour = colour.overlaidWith (juce::Colour (0xffadd8e6).withAlpha ((juce::uint8) juce::roundToInt ((1.0f - (float) k / (float) n) * 0.15f * 255.0f)));
        g.setColour (colour);
        g.fillPath (path);

        const float top = path.getBounds().getY();
        // Only mountains reaching above y = 250 get the white glow, fading from alpha 26 at the
        // top to nothing at 250.
        if (top < 250.0f)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 26), 0.0f, 0.0f,
                                                     juce::Colours::white.withAlpha ((juce::uint8) 0), 0.0f, 250.0f, false));
            g.fillPath (path);
        }
        // The texture's offset depends on the peak position and on the jitter index after the
        // loop, so each mountain shows a different part of it. It is drawn at 2.5% opacity, and
        // the opacity is reset afterwards so later fills are unaffected.
        g.setFillType (juce::FillType (texture, juce::AffineTransform::translation (px - 40.0f + 2.0f * (float) j - 750.0f, (float) (int) top))
                           .transformed ({}));
        g.setOpacity (0.025f);
        g.fillPath (path);
        g.setOpacity (1.0f);
        outline.addPath (path);
    }
}

struct Strip
{
    // Index into Pictures::near, position and scale in design units, and whether the strip is
    // painted after the mountains.
    int index;
    float x, y, scale;
    bool inFront;
};

struct Layers
{
    // Far pictures all sit at y = -10; only their x varies.
    std::vector<std::pair<int, float>> far; // picture index, x
    std::vector<Strip> strips;
};

// Far pictures overlapping and strips at both depths, crossing each other.
Layers driftedLayers()
{
    return { { { 3, -640.0f }, { 1, -60.0f }, { 0, 520.0f } },
             { { 0, 420.0f, 112.0f, 0.52f, false }, { 2, -380.0f, 138.0f, 0.60f, false },
               { 1, 120.0f, 196.0f, 0.74f, true }, { 0, -150.0f, 232.0f, 0.83f, true } } };
}

// What a new window shows before anything has drifted: one far picture at
// a third of the width, no strip yet.
Layers firstLayers() { return { { { 0, 784.0f * 0.33f } }, {} }; }

juce::Image composite (const Pictures& p, float scale, bool withVisual, const Layers& layers)
{
    // An opaque image cleared first; scale 0.5 gives 392 x 290 pixels.
    juce::Image out (juce::Image::RGB, juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale), true);
    juce::Graphics g (out);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    g.drawImage (p.background, { 0.0f, 0.0f, designWidth, designHeight }, juce::RectanglePlacement::fillDestination);

    for (const auto& [index, x] : layers.far)
        g.drawImageTransformed (p.far[index], juce::AffineTransform::translation (x, -10.0f));

    auto drawStrips = [&] (bool front)
    {
        for (const auto& s : layers.strips)
            if (s.inFront == front)
            {
                const auto& image = p.near[s.index];
                // The scaled width and height are truncated to whole units.
                g.drawImage (image, { s.x, s.y, (float) (int) ((float) image.getWidth() * s.scale), (float) (int) ((float) image.getHeight() * s.scale) });
            }
    };
    drawStrips (false);
    if (withVisual)
        drawVisualStandIn (g, p.texture);
    drawStrips (true);

    // Both decorations reach below the bar's top at 508 (to 540 and 556); the bar drawn next
    // covers their lower 32 and 48 units.
    g.drawImage (p.lowerLeft, { -10.0f, designHeight - barHeight - 168.0f, 350.0f, 200.0f }, juce::RectanglePlacement::fillDestination);
    g.drawImage (p.lowerRight, { designWidth - 348.0f, designHeight - barHeight - 152.0f, 350.0f, 200.0f }, juce::RectanglePlacement::fillDestination);

    g.setColour (paletteColour (1));
    g.fillRect (0.0f, designHeight - barHeight, designWidth, barHeight + 1.0f);
    g.setColour (paletteColour (5));
    g.setFont (juce::Font (regularTypeface()).withHeight (44.0f).withExtraKerningFactor (-0.01f));
    // The name sits in a box inset 5 units at each end, left-aligned and vertically centred in the
    // bar.
    g.drawText ("Lumivane", juce::Rectangle<float> (14.0f + 5.0f, 522.0f, 392.0f - 10.0f, 44.0f), juce::Justification::centredLeft);
    g.drawImage (p.logo, { designWidth - 8.0f - 289.0f, designHeight - barHeight + 1.0f, 289.0f, 70.0f }, juce::RectanglePlacement::stretchToFit);

    // The home page's top row: the four buttons at 36 x 36.
    if (withVisual)
    {
        // Play, pause and stop at the left, 40 units apart; menu flush with the right edge at x =
        // 748.
        const float xs[] = { 0.0f, 40.0f, 80.0f, designWidth - 36.0f };
        const int icons[] = { 0, 1, 2, 3 };
        for (int i = 0; i < 4; ++i)
        {
            g.setOpacity (i == 0 ? 0.7f : 1.0f); // play dimmed while playing
            g.drawImage (p.icons[icons[i]], { xs[i], 0.0f, 36.0f, 36.0f }, juce::RectanglePlacement::stretchToFit);
        }
        g.setOpacity (1.0f);
    }
    return out;
}

// The icons at the sizes a window shows them (36 px at scales 0.5..2) and
// the 32 and 48 px checks, on the bottom-bar colour and on the sky, at full
// and dimmed opacity; then the same sheet enlarged without smoothing, to
// see the pixels.
juce::Image iconSheet (const Pictures& p)
{
    // Nine sizes run across the columns. Rows 0 to 3 hold each icon on the bar colour at full
    // opacity, and rows 4 to 7 repeat them on the sky colour at 0.7.
    const int sizes[] = { 18, 24, 27, 32, 36, 45, 48, 63, 72 };
    const int cell = 80;
    juce::Image sheet (juce::Image::RGB, cell * 9, cell * 8, true);
    juce::Graphics g (sheet);
    const juce::Colour backs[] = { paletteColour (1), juce::Colour (0xff5e2b3c) };
    for (int row = 0; row < 8; ++row)
    {
        const int icon = row % 4;
        const auto back = backs[row / 4];
        for (int c = 0; c < 9; ++c)
        {
            const int s = sizes[c];
            g.setColour (back);
            g.fillRect (c * cell, row * cell, cell, cell);
            const auto small = p.icons[icon].rescaled (s, s, juce::Graphics::highResamplingQuality);
            g.setOpacity (row / 4 == 1 ? 0.7f : 1.0f);
            // Centres each icon in its 80-pixel cell; an 18-pixel icon lands 31 pixels in.
            g.drawImageAt (small, c * cell + (cell - s) / 2, row * cell + (cell - s) / 2);
            g.setOpacity (1.0f);
        }
    }
    return sheet;
}

// The near strips at full size over the sky and over a mountain's brown,
// crossing each other.
juce::Image stripSheet (const Pictures& p)
{
    juce::Image sheet (juce::Image::RGB, 1000, 260, true);
    juce::Graphics g (sheet);
    g.setColour (juce::Colour (0xff5e2b3c));
    // The upper half is sky and the lower half mountain brown; the negative x positions let strips
    // run off the left edge.
    g.fillRect (0, 0, 1000, 130);
    g.setColour (juce::Colour (0xff8c4d3a));
    g.fillRect (0, 130, 1000, 130);
    g.drawImageAt (p.near[0], 20, 10);
    g.drawImageAt (p.near[1], -300, 60);
    g.drawImageAt (p.near[2], -200, 140);
    g.drawImageAt (p.near[0], 300, 170);
    return sheet;
}

// Four tiles of the texture at half size, to see that it repeats without
// seams.
juce::Image textureTiles (const Pictures& p)
{
    juce::Image tiles (juce::Image::RGB, 1024, 1024, true);
    juce::Graphics g (tiles);
    // Anchoring the 512-pixel tiles at 256 puts a whole tile in the centre, with seams at 256 and
    // 768 on each axis.
    g.setTiledImageFill (p.texture.rescaled (512, 512, juce::Graphics::highResamplingQuality), 256, 256, 1.0f);
    g.fillAll();
    return tiles;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // JUCE's FileOutputStream appends to an existing file, so the old one is removed first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat format;
    if (! out.openedOk() || ! format.writeImageToStream (image, out))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    std::cout << "preview " << file.getFullPathName() << "\n";
    return true;
}
} // namespace

bool writePreviews (const juce::File& imagesDir, const juce::File& previewDir)
{
    Pictures p;
    p.background = load (imagesDir, "background.png");
    p.logo = load (imagesDir, "logo.png");
    p.lowerLeft = load (imagesDir, "decoration_lower_left.png");
    p.lowerRight = load (imagesDir, "decoration_lower_right.png");
    p.texture = load (imagesDir, "visual_texture.png");
    for (int i = 0; i < 3; ++i)
        p.near[i] = load (imagesDir, ("near_strip_" + juce::String (i + 1) + ".png").toRawUTF8());
    for (int i = 0; i < 4; ++i)
        p.far[i] = load (imagesDir, ("far_picture_" + juce::String (i + 1) + ".png").toRawUTF8());
    const char* iconNames[] = { "icon_play.png", "icon_pause.png", "icon_stop.png", "icon_menu.png" };
    for (int i = 0; i < 4; ++i)
        p.icons[i] = load (imagesDir, iconNames[i]);

    // Nothing is written if the preview directory cannot be created.
    if (! previewDir.createDirectory())
        return false;

    // The icon sheet is built once and written twice. The second copy is enlarged threefold with
    // low-quality resampling, so each pixel stays a visible block.
    const auto sheet = iconSheet (p);
    const auto drifted = driftedLayers();
    // The && chain stops at the first failed write and returns false; the later previews are then
    // skipped.
    return writePng (composite (p, 1.0f, true, drifted), previewDir.getChildFile ("art-home-x1.png"))
           && writePng (composite (p, 1.0f, false, drifted), previewDir.getChildFile ("art-start-x1.png"))
           && writePng (composite (p, 1.0f, false, firstLayers()), previewDir.getChildFile ("art-start-first-tick.png"))
           && writePng (composite (p, 2.0f, true, drifted), previewDir.getChildFile ("art-home-x2.png"))
           && writePng (composite (p, 0.5f, true, drifted), previewDir.getChildFile ("art-home-x0.5.png"))
           && writePng (stripSheet (p), previewDir.getChildFile ("art-strips.png"))
           && writePng (textureTiles (p), previewDir.getChildFile ("art-texture-tiles.png"))
           && writePng (sheet, previewDir.getChildFile ("art-icons.png"))
           && writePng (sheet.rescaled (sheet.getWidth() * 3, sheet.getHeight() * 3, juce::Graphics::lowResamplingQuality),
                        previewDir.getChildFile ("art-icons-pixels.png"));
}
} // namespace Art
