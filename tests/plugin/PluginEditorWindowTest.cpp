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

// A host that resizes the editor's view through the VST3 interface to a
// size between the allowed ones ends with its window and the editor agreed
// on the nearest allowed size, with nothing cut off.
TEST (PluginEditorWindow, HostSizesEndWithHostAndEditorOnTheSameAllowedSize)
{
    juce::String missing;
    const auto launcher = windowSessionLauncher (missing);
    if (launcher.isEmpty())
        GTEST_SKIP() << "no virtual display for real windows: " << missing
                     << " is missing (tools/install-deps.sh window installs it)";

    const juce::Colour bar (0xff7e4134);
    TempFolder shots;

    for (double scale : { 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0 })
    {
        SCOPED_TRACE (scale);
        const auto w = (int) (784 * scale), h = (int) (580 * scale);
        // Off the allowed size; the largest one from below.
        const auto request = scale == 1.25 ? juce::String ("1000x700")
                           : scale == 2.0  ? juce::String (w - 13) + "x" + juce::String (h - 9)
                                           : juce::String (w + 13) + "x" + juce::String (h + 9);
        SCOPED_TRACE (request);

        const auto file = shots / ("editor@" + juce::String (scale) + "x.png");
        const auto run = runHost ({ "--quiet", "--editor-shot", file.getFullPathName(), "--resize", request },
                                  120000, {}, launcher);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (run.field ("editor"), juce::String (w) + "x" + juce::String (h));

        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), w);
        ASSERT_EQ (image.getHeight(), h);

        // The bottom bar sits at the bottom of the window, and the editor
        // reaches its right and bottom edges: no host background shows.
        EXPECT_TRUE (near (image.getPixelAt ((int) (440 * scale), h - 3), bar, 2));
        for (auto [x, y] : { std::pair { w - 2, h / 2 }, std::pair { w / 2, h - 2 }, std::pair { w - 2, h - 2 } })
            EXPECT_FALSE (near (image.getPixelAt (x, y), juce::Colours::black, 10)) << x << ", " << y;
    }
}

// A host that passes through sizes of its own while it embeds the editor
// (Ardour does) and then gives it its final size: the next window opens at
// that final size, whatever it passed through.
TEST (PluginEditorWindow, OnlyTheSizeTheWindowSettlesOnIsKept)
{
    juce::String missing;
    const auto launcher = windowSessionLauncher (missing);
    if (launcher.isEmpty())
        GTEST_SKIP() << "no virtual display for real windows: " << missing
                     << " is missing (tools/install-deps.sh window installs it)";

    struct Case { juce::StringArray resizes; juce::String settled; double stored; };
    const Case cases[] = {
        { { "406x300", "784x580" }, "784x580", 1.0 },
        { { "406x300", "1176x870" }, "1176x870", 1.5 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.resizes.joinIntoString (", "));
        TempFolder user, shots;

        juce::StringArray args { "--quiet", "--editor-shot", (shots / "first.png").getFullPathName() };
        for (auto& size : c.resizes)
            args.addArray ({ "--resize", size });
        auto run = runHost (args, 120000, user.get(), launcher);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (run.field ("editor"), c.settled);

        // Nothing stored stands for the default scale of 1.
        const auto settings = juce::parseXML (user.get().getChildFile ("config/BrisvaleSound/Lumivane/.config.user"));
        const auto* stored = settings != nullptr ? settings->getChildByName ("windowSize") : nullptr;
        EXPECT_EQ (stored != nullptr ? stored->getDoubleAttribute ("attr") : 1.0, c.stored);

        run = runHost ({ "--quiet", "--editor-shot", (shots / "next.png").getFullPathName() }, 120000, user.get(), launcher);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (run.field ("editor"), c.settled);
    }
}
