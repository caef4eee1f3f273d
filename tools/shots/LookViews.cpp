/*
 * Builds three reference views of the look: the fourteen palette colours as tiles over a
 * checkerboard with their names and values, a strip of glyphs with their code points and sample
 * lines in several fonts, and three tooltip boxes stacked beside two scrollbars. Each view is laid
 * out from fixed constants and its own width, and each is registered with the shot registry under
 * a name.
 */
#include "LookViews.h"

#include "ShotRegistry.h"
#include "engine/music/MusicText.h"

namespace
{
    constexpr juce::juce_wchar glyphCodes[] = { 0x25b4, 0x25b8, 0x25be, 0x25c2, 0x2014, 0x2022, 0x2026, 0x00b1 };
    // The count follows from the table, so cells and hex labels stay in step with it.
    constexpr int numGlyphs = (int) (sizeof (glyphCodes) / sizeof (glyphCodes[0]));

    // Fills the area white, then grey cells on alternate squares, shifting each row of cells by
    // one cell; with cell 8 the first row's grey starts at the left edge and the second at 8 px
    // in.
    void drawChecker (juce::Graphics& g, juce::Rectangle<int> area, int cell)
    {
        g.setColour (juce::Colours::white);
        g.fillRect (area);
        g.setColour (juce::Colour (0xffc8c8c8));
        for (int y = area.getY(); y < area.getBottom(); y += cell)
            for (int x = area.getX() + ((y - area.getY()) / cell % 2) * cell; x < area.getRight(); x += 2 * cell)
                g.fillRect (juce::Rectangle<int> (x, y, cell, cell).getIntersection (area));
    }
}

//==============================================================================
namespace
{
    constexpr int swatchColumns = 7, swatchTileW = 96, swatchTileH = 64, swatchLabelH = 44, swatchGap = 12, swatchTop = 56;
}

PaletteSwatch::PaletteSwatch()
{
    // Fourteen colours in seven columns make two rows of tile and label, with one gap between
    // them.
    setSize (metrics.designWidth, swatchTop + 2 * (swatchTileH + swatchLabelH) + swatchGap + metrics.margin);
}

juce::Rectangle<int> PaletteSwatch::tileArea (int n) const
{
    // n counts from 1: colour 8 gives index 7, column 0, row 1.
    const int index = n - 1, column = index % swatchColumns, row = index / swatchColumns;
    // Centres the grid: seven tiles and six gaps take 7 * 96 + 6 * 12 = 744 px, and left is half
    // of what remains.
    const int left = (getWidth() - swatchColumns * swatchTileW - (swatchColumns - 1) * swatchGap) / 2;
    return { left + column * (swatchTileW + swatchGap), swatchTop + row * (swatchTileH + swatchLabelH + swatchGap),
             swatchTileW, swatchTileH };
}

void PaletteSwatch::paint (juce::Graphics& g)
{
    g.fillAll (palette.colour1);

    g.setColour (palette.colour5);
    g.setFont (metrics.font2);
    g.drawText ("Palette", getLocalBounds().removeFromTop (swatchTop).reduced (metrics.margin, 0),
                juce::Justification::centredLeft, false);

    const juce::Colour colours[] = { palette.colour1,  palette.colour2,  palette.colour3,  palette.colour4,
                                     palette.colour5,  palette.colour6,  palette.colour7,  palette.colour8,
                                     palette.colour9,  palette.colour10, palette.colour11, palette.colour12,
                                     palette.colour13, palette.colour14 };

    for (int n = 1; n <= 14; ++n)
    {
        const auto tile = tileArea (n);
        const auto colour = colours[n - 1];

        // The checker is drawn under each tile, so a translucent colour shows it through.
        drawChecker (g, tile, 8);
        g.setColour (colour);
        g.fillRect (tile);
        g.setColour (palette.colour5.withAlpha (0.4f));
        g.drawRect (tile.expanded (1), 1);

        auto label = tile.withY (tile.getBottom() + 2).withHeight (swatchLabelH - 2);
        g.setColour (palette.colour5);
        g.setFont (metrics.font4);
        // The top 22 px of the label hold the name; the rest holds the colour's value, including
        // its alpha.
        g.drawText ("colour" + juce::String (n), label.removeFromTop (22), juce::Justification::centred, false);
        g.setFont (metrics.font6);
        g.drawText (colour.toDisplayString (true), label, juce::Justification::centred, false);
    }
}

//==============================================================================
namespace
{
    constexpr int glyphCellW = 80, glyphCellH = 64, glyphCellGap = 12, glyphTop = 16, glyphCodeH = 22;
}

GlyphStrip::GlyphStrip()
{
    setSize (metrics.designWidth, 284);
}

juce::StringArray GlyphStrip::glyphs()
{
    juce::StringArray result;
    for (auto code : glyphCodes)
        result.add (juce::String::charToString (code));
    return result;
}

juce::String GlyphStrip::sampleSentence()
{
    // Glyphs from the table are joined with text from the music text helpers, so the glyphs are
    // seen beside ordinary words.
    return "Stage 2 " + glyphs()[1] + " " + timeDivisionLongName (10) + " " + glyphs()[5] + " "
         + noteNumberToName (61) + " " + glyphs()[6] + " " + intervalName (7, false) + " " + glyphs()[7] + "0";
}

juce::Rectangle<int> GlyphStrip::glyphCell (int i) const
{
    // Centres the cells: eight cells and seven gaps take 8 * 80 + 7 * 12 = 724 px.
    const int left = (getWidth() - numGlyphs * glyphCellW - (numGlyphs - 1) * glyphCellGap) / 2;
    return { left + i * (glyphCellW + glyphCellGap), glyphTop, glyphCellW, glyphCellH };
}

void GlyphStrip::paint (juce::Graphics& g)
{
    g.fillAll (palette.colour1);

    const auto all = glyphs();
    for (int i = 0; i < numGlyphs; ++i)
    {
        const auto cell = glyphCell (i);
        g.setColour (palette.colour4);
        g.fillRoundedRectangle (cell.toFloat(), 6.0f);

        g.setColour (palette.colour5);
        g.setFont (metrics.font0);
        g.drawText (all[i], cell, juce::Justification::centred, false);

        g.setFont (metrics.font6);
        // The code is written as four upper-case hex digits: 0xb1 gives "b1", then "B1", then
        // "00B1".
        g.drawText ("U+" + juce::String::toHexString ((int) glyphCodes[i]).toUpperCase().paddedLeft ('0', 4),
                    cell.withY (cell.getBottom() + 2).withHeight (glyphCodeH), juce::Justification::centred, false);
    }

    // Sample lines start 12 px below the code labels, inside the side margins.
    auto area = getLocalBounds().reduced (metrics.margin, 0).withTop (glyphTop + glyphCellH + glyphCodeH + 12);
    // Each call draws one line and removes its height plus 10 px from the top of area, so
    // successive calls stack downward.
    const auto line = [&] (const juce::Font& font, const juce::String& text)
    {
        g.setFont (font);
        g.drawText (text, area.removeFromTop ((int) font.getHeight() + 10), juce::Justification::centredLeft, true);
    };

    g.setColour (palette.colour5);
    line (metrics.font2, all.joinIntoString (" "));
    line (metrics.font1, sampleSentence());
    line (metrics.font4, sampleSentence());
    line (metrics.font6, sampleSentence());
    line (metrics.font4, "The quick brown fox jumps over the lazy dog. 0123456789");
}

//==============================================================================
namespace
{
    juce::String tipOneLine()   { return "Steps the sequence on every received note"; }
    juce::String tipWrapped()   { return "When the sequence ends every module starts again from its first step, "
                                         "and notes still sounding are ended first"; }
    juce::String tipTwoLines()  { return "Root note C3\nOctave " + juce::String::charToString (0x25b4) + " "
                                         + juce::String::charToString (0x25be); }
}

TooltipSample::TooltipSample()
{
    // Both scrollbars use the tooltip look, never hide, and show a thumb covering 20 to 30 of a 0
    // to 100 range.
    for (auto* bar : { &vertical, &horizontal })
    {
        bar->setLookAndFeel (&look);
        bar->setAutoHide (false);
        bar->setRangeLimits (0.0, 100.0);
        bar->setCurrentRange (20.0, 30.0);
        addAndMakeVisible (*bar);
    }
    setSize (look.metrics.designWidth, 240);
}

TooltipSample::~TooltipSample()
{
    vertical.setLookAndFeel (nullptr);
    horizontal.setLookAndFeel (nullptr);
}

void TooltipSample::resized()
{
    // The vertical bar runs down near the right edge, the horizontal one along the bottom.
    vertical.setBounds (getWidth() - 28, 16, 12, getHeight() - 48);
    horizontal.setBounds (16, getHeight() - 28, getWidth() - 60, 12);
}

void TooltipSample::paint (juce::Graphics& g)
{
    g.fillAll (look.palette.colour1);

    int top = 0;
    for (auto& tip : { tipOneLine(), tipWrapped(), tipTwoLines() })
    {
        // Each box where the look puts a tooltip, stacked.
        const auto box = look.getTooltipBounds (tip, {}, {}).translated (0, top);
        juce::Graphics::ScopedSaveState state (g);
        // The origin moves to the box so the look draws at 0, 0; the saved state restores it
        // before the next tip.
        g.setOrigin (box.getPosition());
        look.drawTooltip (g, tip, box.getWidth(), box.getHeight());
        // Each box is stacked 8 px below the previous one.
        top += box.getHeight() + 8;
    }
}

//==============================================================================
void registerLookViews (ShotRegistry& registry)
{
    // Each factory makes a fresh view whenever the registry calls it.
    registry.add ("look.palette", "The fourteen palette colours with their values",
                  [] { return std::make_unique<PaletteSwatch>(); });
    registry.add ("look.glyphs", "Arrowheads, dash, bullet, ellipsis and plus-minus in the embedded face, with sample lines",
                  [] { return std::make_unique<GlyphStrip>(); });
    registry.add ("look.tooltip", "Tooltips of one, wrapped and two lines; scrollbar thumbs",
                  [] { return std::make_unique<TooltipSample>(); });
}
