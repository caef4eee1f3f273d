#include "EditorFixture.h"

#include "editor/look/TooltipLayout.h"

#include <map>

namespace
{
    // Widths by text, as a tooltip would measure them; unknown texts measure 0.
    TooltipLayout::TextWidth widths (std::map<juce::String, int> table)
    {
        return [table] (const juce::String& text)
        {
            auto it = table.find (text);
            return it == table.end() ? 0 : it->second;
        };
    }
}

TEST (TooltipLayout, LinesWrapAtTheMaximumWidth)
{
    struct Case { const char* text; std::map<juce::String, int> widths; int lines; };
    const Case cases[] = {
        { "one", { { "one", 100 } }, 1 },
        { "wide", { { "wide", 800 } }, 2 },
        { "full", { { "full", 602 } }, 1 },
        { "exact", { { "exact", 603 } }, 2 },
        { "twice", { { "twice", 1300 } }, 3 },
        { "a\nb", { { "a", 10 }, { "b", 10 } }, 2 },
        { "a\r\nwide", { { "a", 10 }, { "wide", 800 } }, 3 },
    };
    for (auto& c : cases)
        EXPECT_EQ (TooltipLayout::countLines (c.text, 603, widths (c.widths)), c.lines) << c.text;
}

TEST (TooltipLayout, BoxAtTheMarginSizedByTextAndLines)
{
    // 800 px of text: capped at 603, two lines of 20.
    EXPECT_EQ (TooltipLayout::bounds ("wide", 603, 16, 20.0f, widths ({ { "wide", 800 } })),
               juce::Rectangle<int> (16, 16, 619, 56));
    // Two short lines: the whole text's width, two lines.
    EXPECT_EQ (TooltipLayout::bounds ("a\nb", 603, 16, 20.0f, widths ({ { "a\nb", 30 }, { "a", 10 }, { "b", 12 } })),
               juce::Rectangle<int> (16, 16, 46, 56));
    // Heights are truncated.
    EXPECT_EQ (TooltipLayout::bounds ("x", 603, 16, 20.5f, widths ({ { "x", 5 } })).getHeight(), 20 + 16);
}

TEST_F (EditorTest, TooltipOfTheLookMeasuresInItsFont)
{
    EXPECT_EQ (look.tooltipMaxWidth, 603);
    EXPECT_FLOAT_EQ (look.font.getHeight(), 20.0f);

    const juce::String tip ("Stage");
    const int width = AppFont::textWidth (look.font, tip);
    EXPECT_EQ (look.countTooltipLines (tip), 1);
    EXPECT_EQ (look.getTooltipBounds (tip, { 500, 400 }, { 0, 0, 1000, 1000 }),
               juce::Rectangle<int> (16, 16, 16 + width, 36));
    EXPECT_EQ (look.countTooltipLines ("Root\nOctave"), 2);
    EXPECT_EQ (look.getTooltipBounds ("Root\nOctave", {}, {}).getHeight(), 56);
}

TEST_F (EditorTest, TooltipIsADarkBoxJustWiderThanItsText)
{
    const juce::String tip ("Steps on every received note");
    const auto box = look.getTooltipBounds (tip, {}, {});
    auto image = blankImage (box.getWidth() + 40, box.getHeight());
    {
        juce::Graphics g (image);
        look.drawTooltip (g, tip, box.getWidth(), box.getHeight());
    }

    // Behind the text: black at alpha 166, opaque enough to read on any page.
    const auto shade = image.getPixelAt (3, box.getHeight() / 2);
    EXPECT_NEAR (shade.getAlpha(), 166, 2);
    EXPECT_LT (shade.getRed() + shade.getGreen() + shade.getBlue(), 30);
    // The text is in the text colour, inside the box.
    EXPECT_TRUE (hasInk (image, { 8, 0, box.getWidth() - 16, box.getHeight() }, juce::Colours::black.withAlpha ((juce::uint8) 166), 120));
    // Nothing past the box.
    EXPECT_FALSE (hasInk (image, image.getBounds().withTrimmedLeft (box.getWidth() + 1), juce::Colours::transparentBlack));
}

TEST_F (EditorTest, ScrollbarThumbOnlyWhereThereIsRoomForIt)
{
    juce::ScrollBar bar (true);
    struct Case { int barWidth; int thumbSize; bool over; bool ink; int alpha; };
    const Case cases[] = {
        { 2, 40, false, false, 0 },    // too narrow: nothing
        { 12, 2, true, false, 0 },     // too short: nothing
        { 1, 1, false, false, 0 },
        { 12, 40, false, true, 128 },
        { 12, 40, true, true, 191 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.barWidth) + " x " + juce::String (c.thumbSize));
        auto image = blankImage (20, 100);
        {
            juce::Graphics g (image);
            look.drawScrollbar (g, bar, 0, 0, c.barWidth, 100, true, 30, c.thumbSize, c.over, false);
        }
        EXPECT_EQ (hasInk (image, image.getBounds(), juce::Colours::transparentBlack, 0), c.ink);
        if (c.ink)
        {
            const auto middle = image.getPixelAt (c.barWidth / 2, 30 + c.thumbSize / 2);
            EXPECT_NEAR (middle.getAlpha(), c.alpha, 1);
            // the text colour, less the rounding of premultiplied pixels
            EXPECT_TRUE (closeTo (middle.withAlpha ((juce::uint8) 255), look.palette.colour5, 3)) << middle.toString();
            // The track stays clear; the thumb keeps a pixel off every edge.
            EXPECT_FALSE (hasInk (image, { 0, 0, 20, 30 }, juce::Colours::transparentBlack, 0));
            EXPECT_FALSE (hasInk (image, { 0, 30 + c.thumbSize, 20, 70 - c.thumbSize }, juce::Colours::transparentBlack, 0));
            EXPECT_FALSE (hasInk (image, { 0, 30, 1, c.thumbSize }, juce::Colours::transparentBlack, 0));
        }
    }
}

// The main page disables its transport buttons while playing: painting must
// leave them disabled, and JUCE's own dimming must not apply (the widgets
// set their opacity themselves).
TEST_F (EditorTest, PaintingAnImageButtonKeepsItsEnablementAndItsOpacity)
{
    juce::Image picture (juce::Image::ARGB, 8, 8, true);
    picture.clear (picture.getBounds(), juce::Colours::red);

    for (bool enabled : { false, true })
    {
        juce::ImageButton button;
        button.setImages (false, true, false, picture, 1.0f, {}, picture, 1.0f, {}, picture, 1.0f, {});
        button.setSize (20, 20);
        button.setEnabled (enabled);

        const auto image = render (button);

        EXPECT_EQ (button.isEnabled(), enabled);
        EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::red) << (enabled ? "enabled" : "disabled");
    }
}
