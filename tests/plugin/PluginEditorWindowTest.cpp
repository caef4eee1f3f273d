#include "HostRunner.h"
#include "TempFolder.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
    bool near (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }
}

// The built bundle's editor in a real window, as a host shows it: the host
// opens it on a virtual display, resizes it by the scale and saves what is
// on screen.
TEST (PluginEditorWindow, OpensInARealWindowAtEveryScale)
{
    juce::String missing;
    const auto launcher = windowSessionLauncher (missing);
    if (launcher.isEmpty())
        GTEST_SKIP() << "no virtual display for real windows: " << missing
                     << " is missing (tools/install-deps.sh window installs it)";

    const juce::Colour bar (0xff7e4134), text (0xfffdfce8);
    TempFolder shots;

    for (double scale : { 0.5, 1.0, 2.0 })
    {
        SCOPED_TRACE (scale);
        const auto file = shots / ("editor@" + juce::String (scale) + "x.png");
        const auto run = runHost ({ "--quiet", "--editor-shot", file.getFullPathName(), "--scale", juce::String (scale) },
                                  120000, {}, launcher);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto w = juce::roundToInt (784 * scale), h = juce::roundToInt (580 * scale);
        EXPECT_EQ (run.field ("editor"), juce::String (w) + "x" + juce::String (h));

        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), w);
        ASSERT_EQ (image.getHeight(), h);

        const auto at = [&] (int x, int y) { return image.getPixelAt ((int) (x * scale), (int) (y * scale)); };

        // The bottom bar between the title and the logo, and the backdrop
        // above it: the plug-in painted its window.
        EXPECT_TRUE (near (at (440, 512), bar, 2)) << at (440, 512).toDisplayString (false);
        EXPECT_TRUE (near (at (440, 575), bar, 2)) << at (440, 575).toDisplayString (false);
        EXPECT_FALSE (near (at (10, 10), bar, 10)) << at (10, 10).toDisplayString (false);
        EXPECT_FALSE (near (at (10, 10), juce::Colours::black, 10));

        // Somewhere in the logo's box the text colour shows.
        bool logoInk = false;
        for (int y = 510; y < 578 && ! logoInk; ++y)
            for (int x = 490; x < 770 && ! logoInk; ++x)
                logoInk = near (at (x, y), text, 40);
        EXPECT_TRUE (logoInk);
    }
}
