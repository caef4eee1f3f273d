/*
 * Checks the screenshot tooling: file names carry the render scale, every registered view renders
 * at three scales with something besides its background, every view belongs to a group that the
 * parameterised suite runs, a PNG survives a write and a read, and two look views draw where
 * expected. The parameterised suite takes its groups from ShotViewGroups::all, and
 * EveryViewIsInARenderedGroup is what keeps a new view from falling outside those runs.
 */
#include "EditorFixture.h"
#include "ShotViewGroups.h"

#include "tools/shots/LookViews.h"
#include "tools/shots/ShotRegistry.h"

TEST (ShotRender, FileNamesCarryTheScale)
{
    // The scale is written with as few digits as it needs: 0.5 gives "@0.5x" and 1.0 gives "@1x",
    // with no trailing ".0".
    EXPECT_EQ (ShotRender::fileName ("look.palette", 0.5f), "look.palette@0.5x.png");
    EXPECT_EQ (ShotRender::fileName ("look.palette", 1.0f), "look.palette@1x.png");
    EXPECT_EQ (ShotRender::fileName ("look.palette", 2.0f), "look.palette@2x.png");
}

class EveryViewRenders : public EditorTest,
                         public ::testing::WithParamInterface<const char*>
{
};

TEST_P (EveryViewRenders, AtEveryScale)
{
    // Each instance takes one group name and walks the whole registry, rendering only the views
    // whose name before the first '.' matches, so one group's views share one test's time limit.
    const juce::String group (GetParam());
    int rendered = 0;

    for (auto& view : allShotViews().views())
    {
        if (ShotViewGroups::groupOf (view.name) != group)
            continue;

        SCOPED_TRACE (view.name);
        auto component = view.create();
        ASSERT_NE (component, nullptr);
        // A view must come with a size, since the expected image sizes below are derived from it.
        ASSERT_FALSE (component->getLocalBounds().isEmpty());

        for (float scale : { 0.5f, 1.0f, 2.0f })
        {
            const auto image = render (*component, scale);
            // The image is the component's size times the scale, rounded: a view 300 wide gives
            // 150 at 0.5 and 600 at 2.
            EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) component->getWidth() * scale));
            EXPECT_EQ (image.getHeight(), juce::roundToInt ((float) component->getHeight() * scale));
            // Something besides the background is drawn.
            EXPECT_TRUE (hasInk (image, image.getBounds(), image.getPixelAt (0, 0)));
        }
        ++rendered;
    }

    // A listed group with no views would otherwise pass without rendering anything.
    EXPECT_GT (rendered, 0);
}

// One instance per group in ShotViewGroups::all, named after the group itself, so a failing group
// shows by name.
INSTANTIATE_TEST_SUITE_P (Views, EveryViewRenders, ::testing::ValuesIn (ShotViewGroups::all),
                          [] (const ::testing::TestParamInfo<const char*>& group) { return std::string (group.param); });

TEST_F (EditorTest, EveryViewIsInARenderedGroup)
{
    const auto& views = allShotViews().views();
    ASSERT_FALSE (views.empty());
    ASSERT_NE (allShotViews().find ("look.palette"), nullptr);
    ASSERT_NE (allShotViews().find ("look.glyphs"), nullptr);

    // Any view whose group is missing from the list fails here, because no EveryViewRenders
    // instance would render it.
    for (auto& view : views)
        EXPECT_TRUE (ShotViewGroups::isListed (view.name)) << view.name;
}

TEST_F (EditorTest, PngWrittenAndReadBack)
{
    GlyphStrip strip;
    const auto image = render (strip, 0.5f);
    juce::TemporaryFile temp (".png");
    // The image is written at half scale and read back through JUCE's format detection; the bounds
    // and one sampled pixel must match.
    ASSERT_TRUE (ShotRender::writePng (image, temp.getFile()));

    const auto back = juce::ImageFileFormat::loadFrom (temp.getFile());
    ASSERT_TRUE (back.isValid());
    EXPECT_EQ (back.getBounds(), image.getBounds());
    EXPECT_EQ (back.getPixelAt (10, 10), image.getPixelAt (10, 10));
}

TEST_F (EditorTest, GlyphStripHasInkWhereEachGlyphIs)
{
    GlyphStrip strip;
    const auto glyphs = GlyphStrip::glyphs();
    ASSERT_EQ (glyphs.size(), 8);

    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = render (strip, scale);
        // The background is sampled 8 pixels into the first cell at this scale and is used as the
        // colour that every cell's ink must differ from.
        const auto cellBackground = image.getPixelAt (juce::roundToInt ((float) strip.glyphCell (0).getX() * scale) + 8,
                                                      juce::roundToInt ((float) strip.glyphCell (0).getY() * scale) + 8);
        for (int i = 0; i < glyphs.size(); ++i)
        {
            const auto cell = strip.glyphCell (i);
            // The middle of the cell, where a centred glyph of font F0 sits.
            const auto middle = cell.withSizeKeepingCentre (cell.getWidth() / 2, cell.getHeight() / 2).toFloat() * scale;
            EXPECT_TRUE (hasInk (image, middle.toNearestInt(), cellBackground, 80)) << glyphs[i] << " at " << scale;
        }
    }
}

TEST_F (EditorTest, PaletteSwatchShowsEachColour)
{
    PaletteSwatch swatch;
    const auto image = render (swatch);
    const AppPalette p {};
    const juce::Colour opaque[] = { p.colour1, p.colour2, p.colour3, {}, p.colour5, p.colour6, p.colour7,
                                    p.colour8, p.colour9, p.colour10, p.colour11, p.colour12, p.colour13, p.colour14 };
    for (int n = 1; n <= 14; ++n)
    {
        if (n == 4)    // translucent: blended with the checkerboard
            continue;
        const auto centre = swatch.tileArea (n).getCentre();
        // n runs from 1, so opaque[n - 1] pairs colour n with tile n; the empty entry at index 3
        // keeps that pairing for the skipped tile 4.
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y), opaque[n - 1]) << n;
    }
}
