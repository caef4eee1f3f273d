/*
 * Decodes the embedded backdrop PNGs and keeps device-pixel copies of them, resampled for the
 * current pixel scale. layerSources hands the decoded sizes to BackdropLayers. ScaledBackdrop
 * rebuilds the background, decorations and bottom bar in setPixelScale, makes far pictures when a
 * layer first shows them, and makes each near strip's picture on its own draw. Every draw places a
 * prepared image at design coordinates through drawAt, which maps device pixels back with 1 /
 * pixelScale. Until setPixelScale runs the fixed images are empty and drawAt skips them.
 */
#include "editor/root/BackdropArt.h"

#include "editor/root/ImageResampler.h"

#include "LumivaneImages.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::Image decode (const char* data, int size)
    {
        // Repeated calls for the same data come back from JUCE's image cache instead of decoding
        // again.
        return juce::ImageCache::getFromMemory (data, size);
    }

    bool isOpaque (const juce::Image& image)
    {
        // A format without alpha is opaque as such; otherwise every pixel is checked, and one
        // alpha below 255 is enough to answer false.
        if (! image.hasAlphaChannel())
            return true;
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                if (data.getPixelColour (x, y).getAlpha() != 255)
                    return false;
        return true;
    }
}

BackdropImages BackdropImages::load()
{
    using namespace LumivaneImages;

    BackdropImages i;
    i.logoBox = decode (logo_box_png, logo_box_pngSize);
    i.logo = decode (logo_png, logo_pngSize);
    i.backgroundImage = decode (background_png, background_pngSize);
    i.lowerLeftDecoration = decode (decoration_lower_left_png, decoration_lower_left_pngSize);
    i.lowerRightDecoration = decode (decoration_lower_right_png, decoration_lower_right_pngSize);
    i.nearStrips = { decode (near_strip_1_png, near_strip_1_pngSize),
                     decode (near_strip_2_png, near_strip_2_pngSize),
                     decode (near_strip_3_png, near_strip_3_pngSize) };
    i.farImages = { decode (far_picture_1_png, far_picture_1_pngSize),
                    decode (far_picture_2_png, far_picture_2_pngSize),
                    decode (far_picture_3_png, far_picture_3_pngSize),
                    decode (far_picture_4_png, far_picture_4_pngSize) };
    return i;
}

BackdropLayers::Sources BackdropImages::layerSources() const
{
    BackdropLayers::Sources s;
    // These are the decoded, unscaled sizes, which is the design-pixel space the layers move in.
    for (size_t k = 0; k < nearStrips.size(); ++k)
        s.stripSizes[k] = { nearStrips[k].getWidth(), nearStrips[k].getHeight() };
    for (size_t k = 0; k < farImages.size(); ++k)
        s.farWidths[k] = farImages[k].getWidth();
    return s;
}

//==============================================================================
ScaledBackdrop::ScaledBackdrop (const BackdropImages& i, const AppPalette& p, const AppMetrics& m)
    : images (i), palette (p), metrics (m)
{
}

float ScaledBackdrop::pixelScaleOf (juce::Graphics& g)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Rounded to three decimals, so 1.2499997 and 1.2500003 both give 1.25 and setPixelScale sees
    // no change. The 0.01 floor keeps a zero scale away from the division in drawAt.
    return juce::jmax (0.01f, std::round (s * 1000.0f) / 1000.0f);
}

int ScaledBackdrop::scaled (float designPixels) const noexcept
{
    // At least one pixel: at scale 0.01 a 30-pixel design length gives 0.3, rounds to 0 and is
    // raised to 1, so no image is made empty.
    return juce::jmax (1, juce::roundToInt (designPixels * pixelScale));
}

juce::Rectangle<int> ScaledBackdrop::barArea() const noexcept
{
    return { 0, metrics.windowHeight - metrics.bottomBarHeight, metrics.windowWidth, metrics.bottomBarHeight + 1 };
}

juce::Rectangle<int> ScaledBackdrop::logoArea() const noexcept
{
    const auto box = images.logoBox.getBounds();
    // The box sits half a margin in from the right edge and is centred vertically in the bar, at
    // its own pixel size; a 100-row bar and a 60-row box put it 20 rows below the bar's top.
    return { metrics.windowWidth - metrics.margin / 2 - box.getWidth(),
             (metrics.windowHeight - metrics.bottomBarHeight) + (metrics.bottomBarHeight - box.getHeight()) / 2,
             box.getWidth(), box.getHeight() };
}

juce::Rectangle<int> ScaledBackdrop::lowerLeftArea() const noexcept
{
    return { -10, metrics.windowHeight - metrics.bottomBarHeight - 168, 350, 200 };
}

juce::Rectangle<int> ScaledBackdrop::lowerRightArea() const noexcept
{
    return { metrics.windowWidth - 348, metrics.windowHeight - metrics.bottomBarHeight - 152, 350, 200 };
}

void ScaledBackdrop::setPixelScale (float scale)
{
    // Exact comparison suffices because pixelScaleOf rounds; an unchanged scale keeps every cached
    // picture.
    if (scale == pixelScale)
        return;

    pixelScale = scale;

    // cover fills the whole window, cropping the background's excess evenly around its centre.
    background = ImageResampler::cover (images.backgroundImage, scaled ((float) metrics.windowWidth),
                                        scaled ((float) metrics.windowHeight));
    // An opaque picture is copied rather than blended.
    if (isOpaque (background))
        background = background.convertedToFormat (juce::Image::RGB);
    lowerLeft = ImageResampler::cover (images.lowerLeftDecoration, scaled (350.0f), scaled (200.0f));
    lowerRight = ImageResampler::cover (images.lowerRightDecoration, scaled (350.0f), scaled (200.0f));

    // The bar is opaque, so the logo is drawn into it once.
    const auto bar = barArea(), logo = logoArea();
    // The bar is built in device pixels, with the logo's offset inside it scaled the same way, so
    // drawBottomBar places bar and logo with one copy.
    bottomBar = juce::Image (juce::Image::ARGB, scaled ((float) bar.getWidth()), scaled ((float) bar.getHeight()), false);
    {
        juce::Graphics g (bottomBar);
        g.fillAll (palette.colour1);
        const auto logoPixels = ImageResampler::resample (images.logo, scaled ((float) logo.getWidth()),
                                                          scaled ((float) logo.getHeight()));
        g.drawImageAt (logoPixels, scaled ((float) (logo.getX() - bar.getX())), scaled ((float) (logo.getY() - bar.getY())));
    }

    // The far pictures were made at the old scale; clearing them makes drawFarLayer rebuild each
    // one when it is next shown.
    for (auto& picture : far)
        picture = {};
}

ScaledBackdrop::Trimmed ScaledBackdrop::trimmed (const juce::Image& image)
{
    // Rows are scanned inward from both ends. A fully transparent image yields an empty Trimmed,
    // whose invalid image drawAt skips; top counts device rows because the input is already
    // resampled.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto rowIsClear = [&data] (int y)
    {
        for (int x = 0; x < data.width; ++x)
            if (data.getPixelColour (x, y).getAlpha() != 0)
                return false;
        return true;
    };

    int top = 0, bottom = data.height;
    while (top < bottom && rowIsClear (top))
        ++top;
    while (bottom > top && rowIsClear (bottom - 1))
        --bottom;

    if (top == bottom)
        return {};
    // For example, a 400-row picture with clear rows 0–29 and 380–399 becomes rows 30–379 with top
    // 30.
    return { image.getClippedImage ({ 0, top, image.getWidth(), bottom - top }), top };
}

void ScaledBackdrop::drawAt (juce::Graphics& g, const juce::Image& image, int x, int y, int deviceTop) const
{
    if (! image.isValid())
        return;

    // At scale 1 design and device pixels match and a plain copy suffices. Otherwise deviceTop is
    // applied in device pixels before scaling down, so deviceTop 30 at scale 2 lands 15 design
    // pixels lower.
    if (pixelScale == 1.0f)
        g.drawImageAt (image, x, y + deviceTop);
    else
        g.drawImageTransformed (image, juce::AffineTransform::translation (0.0f, (float) deviceTop)
                                           .scaled (1.0f / pixelScale)
                                           .translated ((float) x, (float) y));
}

void ScaledBackdrop::drawBackground (juce::Graphics& g) const
{
    drawAt (g, background, 0, 0);
}

void ScaledBackdrop::drawFarLayer (juce::Graphics& g, const std::vector<FarPicture>& layer)
{
    // Only the rows above the bottom bar ever show: the opaque bar covers
    // the rest.
    const auto visibleHeight = metrics.windowHeight - metrics.bottomBarHeight;

    // far is indexed by source picture. Each of the four is kept only while some FarPicture of
    // that source is in the layer, and several FarPictures of one source share one image.
    for (size_t k = 0; k < far.size(); ++k)
    {
        const auto shown = std::any_of (layer.begin(), layer.end(), [k] (const FarPicture& p) { return (size_t) p.source == k; });
        if (! shown)
        {
            far[k] = {};
            continue;
        }
        if (! far[k].image.isValid())
        {
            const auto& source = images.farImages[k];
            // Reads from source row -farTop, which is 10, so the picture's top rows fall above the
            // window. It reads only visibleHeight rows, the part the bar does not hide, then
            // strips the clear rows.
            far[k] = trimmed (ImageResampler::resample (source,
                                                        { 0.0f, (float) -farTop, (float) source.getWidth(), (float) visibleHeight },
                                                        scaled ((float) source.getWidth()), scaled ((float) visibleHeight)));
        }
    }

    for (const auto& picture : layer)
    {
        const auto& picturePixels = far[(size_t) picture.source];
        // y is 0 because the crop already begins at the window's top; the trimmed rows come back
        // through deviceTop.
        drawAt (g, picturePixels.image, (int) picture.x, 0, picturePixels.top);
    }
}

void ScaledBackdrop::drawStrip (juce::Graphics& g, NearStrip& strip) const
{
    // Rebuilt on the strip's first draw or when the backdrop's scale changed since its picture was
    // made, so each strip is resampled once per scale.
    if (strip.pixelScale != pixelScale || ! strip.image.isValid())
    {
        strip.image = ImageResampler::resample (images.nearStrips[(size_t) strip.source], scaled ((float) strip.width),
                                                scaled ((float) strip.height));
        strip.pixelScale = pixelScale;
    }
    drawAt (g, strip.image, strip.x, strip.y);
}

void ScaledBackdrop::drawDecorations (juce::Graphics& g) const
{
    drawAt (g, lowerLeft, lowerLeftArea().getX(), lowerLeftArea().getY());
    drawAt (g, lowerRight, lowerRightArea().getX(), lowerRightArea().getY());
}

void ScaledBackdrop::drawBottomBar (juce::Graphics& g) const
{
    drawAt (g, bottomBar, barArea().getX(), barArea().getY());
}
