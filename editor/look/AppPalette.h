#pragma once

// The editor's fourteen colours. A plain value: every drawing class keeps
// its own copy, so there is no shared instance to outlive.

#include <juce_graphics/juce_graphics.h>

struct AppPalette
{
    juce::Colour colour1  { 0xff7e4134 };   // backgrounds: window, bottom bar, pop-ups, menus, list pages
    juce::Colour colour2  { 0xff6d382d };   // grouped-button fills
    juce::Colour colour3  { 0xff844a3d };   // option panels, combo-box text areas
    // Translucent shade behind grouped buttons and overlays (0x84361c16).
    juce::Colour colour4  = juce::Colours::black.withAlpha (0.35f).overlaidWith (colour2.withAlpha (0.25f));
    juce::Colour colour5  { 0xfffdfce8 };   // text and foreground
    juce::Colour colour6  = juce::Colour (0xffa8a89a).overlaidWith (colour2.withAlpha (0.5f));   // 0xff8a6f63
    juce::Colour colour7  { 0xff3c202a };   // dark fills of grouped and menu buttons
    juce::Colour colour8  { 0xff8d5663 };
    juce::Colour colour9  { 0xff7d3135 };   // the record button while recording
    juce::Colour colour10 { 0xffe8dbc3 };
    juce::Colour colour11 { 0xff4c2553 };   // sequencer list items
    juce::Colour colour12 { 0xff9a513c };
    juce::Colour colour13 { 0xff8e5664 };
    juce::Colour colour14 { 0xff925a65 };
};
