/*
 * Pins the look's constants to fixed values: every palette colour, every size and layout metric,
 * and every font's height and style. A changed constant then fails on its own entry. Each test
 * walks a table of (member, expected) pairs and labels each failure with the entry's name or
 * index. The font test also checks that each font is built on the embedded typeface.
 */
#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"

#include <gtest/gtest.h>

TEST (AppPalette, EveryColourWithTheTwoOverlaidOnes)
{
    const AppPalette p {};
    // Colours are compared as whole ARGB words, so a change in alpha fails just as a change in hue
    // does.
    const std::pair<juce::Colour, juce::uint32> cases[] = {
        { p.colour1, 0xff7e4134 },  { p.colour2, 0xff6d382d },  { p.colour3, 0xff844a3d },
        { p.colour4, 0x84361c16 },  { p.colour5, 0xfffdfce8 },  { p.colour6, 0xff8a6f63 },
        { p.colour7, 0xff3c202a },  { p.colour8, 0xff8d5663 },  { p.colour9, 0xff7d3135 },
        { p.colour10, 0xffe8dbc3 }, { p.colour11, 0xff4c2553 }, { p.colour12, 0xff9a513c },
        { p.colour13, 0xff8e5664 }, { p.colour14, 0xff925a65 },
    };
    // Starts at 1 so that the failure label matches the member's number, colour1 to colour14.
    int n = 1;
    for (auto& [colour, argb] : cases)
        EXPECT_EQ (colour.getARGB(), argb) << "colour" << n++;
}

TEST (AppMetrics, EveryValue)
{
    const AppMetrics m {};
    const std::pair<int, int> cases[] = {
        { m.designWidth, 784 }, { m.designHeight, 580 }, { m.windowWidth, 784 }, { m.windowHeight, 580 },
        { m.size1, 44 }, { m.size2, 32 }, { m.size3, 28 }, { m.size4, 24 }, { m.size5, 20 }, { m.size6, 24 }, { m.size7, 60 },
        // the 47 layout values in order
        { m.bottomBarHeight, 72 }, { m.pageHeight, 508 }, { m.layout3, 784 }, { m.layout4, 510 }, { m.margin, 16 },
        { m.layout6, 112 }, { m.layout7, 80 }, { m.layout8, 64 }, { m.layout9, 300 }, { m.layout10, 360 },
        { m.layout11, 116 }, { m.layout12, 136 }, { m.layout13, 44 }, { m.layout14, 176 }, { m.layout15, 48 },
        { m.layout16, 4 }, { m.layout17, 36 }, { m.layout18, 472 }, { m.layout19, 36 }, { m.layout20, 314 },
        { m.layout21, 158 }, { m.layout22, 350 }, { m.layout23, 720 }, { m.layout24, 314 }, { m.layout25, 436 },
        { m.quarterWidth, 196 }, { m.layout27, 508 }, { m.layout28, 32 }, { m.layout29, 10 }, { m.layout30, 72 },
        { m.layout31, 640 }, { m.layout32, 436 }, { m.layout33, 392 }, { m.layout34, 392 }, { m.layout35, 32 },
        { m.layout36, 328 }, { m.layout37, 160 }, { m.layout38, 544 }, { m.layout39, 204 }, { m.layout40, 120 },
        { m.layout41, 656 }, { m.layout42, 116 }, { m.layout43, 64 }, { m.layout44, 464 }, { m.layout45, 224 },
        { m.layout46, 64 }, { m.layout47, 2 },
    };
    // The index in a failure message counts from 0 across the whole table, the first eleven size
    // entries included, not from the first layout value.
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (cases[i].first, cases[i].second) << "entry " << i;
}

// The fonts are plain, at their heights, and built on the embedded face, so
// they draw in it whatever look is installed (none is, here).
TEST (AppMetrics, FontsInTheEmbeddedFace)
{
    const AppMetrics m {};
    const std::pair<const juce::Font*, float> cases[] = {
        { &m.font0, 32.0f }, { &m.font1, 28.0f }, { &m.font2, 24.0f }, { &m.font3, 44.0f },
        { &m.font4, 20.0f }, { &m.font5, 18.0f }, { &m.font6, 16.0f }, { &m.font7, 60.0f },
    };
    // Labels each font by its member number, starting at font0.
    int n = 0;
    for (auto& [font, height] : cases)
    {
        SCOPED_TRACE ("font" + std::to_string (n++));
        EXPECT_FLOAT_EQ (font->getHeight(), height);
        EXPECT_EQ (font->getStyleFlags(), juce::Font::plain);
        // Compares pointers, not fonts: each font must hold the very typeface object that
        // AppFont::typeface() returns, so an equal copy loaded separately would fail.
        EXPECT_EQ (font->getTypefacePtr().get(), AppFont::typeface().get());
    }
}
