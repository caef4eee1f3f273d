#pragma once

// Views of the look itself: the palette, the typeface's special glyphs and
// the tooltip and scrollbar drawing.

#include "editor/look/AppLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The fourteen colours, each over a checkerboard (so translucent ones show)
// with its number and value.
class PaletteSwatch : public juce::Component
{
public:
    PaletteSwatch();
    void paint (juce::Graphics&) override;

    // Where colour n (1..14) is drawn.
    juce::Rectangle<int> tileArea (int n) const;

private:
    const AppPalette palette {};
    const AppMetrics metrics {};
};

// The glyphs the pages' texts need beyond Latin, one per cell in font F0,
// then sample lines in several fonts.
class GlyphStrip : public juce::Component
{
public:
    GlyphStrip();
    void paint (juce::Graphics&) override;

    static juce::StringArray glyphs();      // "▴", "▸", "▾", "◂", "—", "•", "…", "±"
    static juce::String sampleSentence();

    // The cell glyph i (0..7) is drawn centred in.
    juce::Rectangle<int> glyphCell (int i) const;

private:
    const AppPalette palette {};
    const AppMetrics metrics {};
};

// Tooltips of one and of several lines where the look puts them, and
// scrollbars drawn by the look.
class TooltipSample : public juce::Component
{
public:
    TooltipSample();
    ~TooltipSample() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    AppLookAndFeel look;
    juce::ScrollBar vertical { true }, horizontal { false };
};
