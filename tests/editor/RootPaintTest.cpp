#include "RootFixture.h"

#include "editor/root/ImageResampler.h"

#include "LumivaneImages.h"

namespace
{
    juce::Rectangle<int> scaled (juce::Rectangle<int> design, float scale)
    {
        return (design.toFloat() * scale).getSmallestIntegerContainer();
    }
}

TEST_F (RootTest, BottomBarTitleAndLogoAtEveryScale)
{
    auto& r = makeRoot();
    prepare();
    tick (40);
    const AppPalette palette {};

    for (float scale : { 0.5f, 0.75f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = render (r, scale);
        ASSERT_EQ (image.getWidth(), juce::roundToInt (784 * scale));

        // Plain bar between the title and the logo, down to the bottom edge.
        for (auto point : { juce::Point<int> (440, 512), juce::Point<int> (440, 578), juce::Point<int> (2, 575),
                            juce::Point<int> (780, 512) })
            EXPECT_TRUE (closeTo (image.getPixelAt ((int) ((float) point.x * scale), (int) ((float) point.y * scale)),
                                  palette.colour1, 2))
                << point.toString();

        // The title's text and the logo show in the text colour.
        const auto title = scaled ({ 14, 522, 392, 44 }, scale), logo = scaled ({ 487, 509, 289, 70 }, scale);
        EXPECT_TRUE (hasInk (image, title, palette.colour1, 60));
        EXPECT_TRUE (hasInk (image, logo, palette.colour1, 60));

        // Above the bar: the backdrop, not the bar colour.
        EXPECT_FALSE (closeTo (image.getPixelAt (juce::roundToInt (10 * scale), juce::roundToInt (10 * scale)),
                               palette.colour1, 10));
    }
}

TEST_F (RootTest, ShrunkLogoIsSmoothNotAliased)
{
    // The logo is shrunk about twelve times. Drawn per frame, each pixel
    // would take one sample of the picture: edges come out as hard steps.
    // Averaged once, edge pixels blend the bar and the logo.
    const auto logo = juce::ImageCache::getFromMemory (LumivaneImages::logo_png, LumivaneImages::logo_pngSize);
    const AppPalette palette {};

    // The share of pixels in area that are neither bar nor logo colour.
    const auto blendedShare = [&] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int blended = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const auto share = (c.getBrightness() - palette.colour1.getBrightness())
                                   / (palette.colour5.getBrightness() - palette.colour1.getBrightness());
                if (share > 0.15f && share < 0.85f)
                    ++blended;
            }
        return (double) blended / (double) (area.getWidth() * area.getHeight());
    };

    auto& r = makeRoot();
    for (float scale : { 0.5f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto box = scaled ({ 487, 509, 289, 70 }, scale);
        const auto ours = blendedShare (render (r, scale), box);

        auto plain = blankImage (box.getWidth(), box.getHeight());
        {
            juce::Graphics g (plain);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.fillAll (palette.colour1);
            g.drawImage (logo, plain.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        }
        const auto perFrame = blendedShare (plain, plain.getBounds());

        EXPECT_GT (ours, 1.3 * perFrame) << ours << " against " << perFrame;
    }
}

TEST (ImageResampler, ShrinkingAveragesInsteadOfSkipping)
{
    // One-pixel stripes shrunk twelve times: every output pixel is the
    // average grey, whatever the phase.
    juce::Image stripes (juce::Image::ARGB, 1200, 24, true);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 1200; x += 2)
            stripes.setPixelAt (x, y, juce::Colours::white);

    const auto small = ImageResampler::resample (stripes, 100, 2);
    ASSERT_EQ (small.getWidth(), 100);
    ASSERT_EQ (small.getHeight(), 2);
    for (int x = 0; x < 100; ++x)
    {
        const auto c = small.getPixelAt (x, 0);
        EXPECT_NEAR (c.getAlpha(), 128, 2) << x;
        EXPECT_NEAR (c.getRed(), 255, 2) << x;   // transparent stripes add no colour
    }

    // An uneven factor spreads partial pixels over both neighbours.
    juce::Image flat (juce::Image::ARGB, 10, 10, false);
    flat.clear (flat.getBounds(), juce::Colours::red);
    const auto seven = ImageResampler::resample (flat, 7, 3);
    for (int x = 0; x < 7; ++x)
        EXPECT_TRUE (closeTo (seven.getPixelAt (x, 1), juce::Colours::red, 1)) << x;
}

TEST (ImageResampler, CoverCropsTheExcessCentred)
{
    // Thirds of red, green and blue.
    juce::Image source (juce::Image::ARGB, 300, 100, false);
    source.clear ({ 0, 0, 100, 100 }, juce::Colours::red);
    source.clear ({ 100, 0, 100, 100 }, juce::Colours::lime);
    source.clear ({ 200, 0, 100, 100 }, juce::Colours::blue);

    // A square box shows the middle third only.
    const auto square = ImageResampler::cover (source, 50, 50);
    EXPECT_TRUE (closeTo (square.getPixelAt (1, 25), juce::Colours::lime, 2));
    EXPECT_TRUE (closeTo (square.getPixelAt (48, 25), juce::Colours::lime, 2));

    // A wider box crops top and bottom and keeps all three.
    const auto wide = ImageResampler::cover (source, 600, 100);
    EXPECT_TRUE (closeTo (wide.getPixelAt (10, 50), juce::Colours::red, 2));
    EXPECT_TRUE (closeTo (wide.getPixelAt (300, 50), juce::Colours::lime, 2));
    EXPECT_TRUE (closeTo (wide.getPixelAt (590, 50), juce::Colours::blue, 2));

    // Enlarging interpolates between neighbours and keeps flat areas flat.
    const auto big = ImageResampler::resample (source, 900, 300);
    EXPECT_TRUE (closeTo (big.getPixelAt (150, 150), juce::Colours::red, 1));
    EXPECT_TRUE (closeTo (big.getPixelAt (450, 150), juce::Colours::lime, 1));
    const auto edge = big.getPixelAt (300, 150);
    EXPECT_GT (edge.getRed(), 40);
    EXPECT_GT (edge.getGreen(), 40);
}
