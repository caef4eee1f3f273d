#pragma once

// The side drawers (menu, presets, parameters, catalogue, rearranging): the
// page beside the drawer dimmed a little, the drawer itself in the
// background colour under a half-black shade.

#include "editor/look/AppPalette.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace DrawerPaint
{
    constexpr juce::uint8 dimmedPageAlpha = 0x26, drawerFillAlpha = 0xd9, drawerShadeAlpha = 0x80;

    // The shade may reach past the drawer (the pages' drawers overhang
    // their edge by 2 px); by default it covers the drawer.
    inline void paint (juce::Graphics& g, const AppPalette& palette, juce::Rectangle<int> dimmedPage,
                       juce::Rectangle<int> drawer, std::optional<juce::Rectangle<int>> shade = std::nullopt)
    {
        g.setColour (juce::Colours::black.withAlpha (dimmedPageAlpha));
        g.fillRect (dimmedPage);
        g.setColour (palette.colour1.withAlpha (drawerFillAlpha));
        g.fillRect (drawer);
        g.setColour (juce::Colours::black.withAlpha (drawerShadeAlpha));
        g.fillRect (shade.value_or (drawer));
    }

    // A page's drawer, from x = left to the page's width, with the page to
    // its left dimmed; its shade overhangs the page's edges by 2 px.
    inline void paintPageDrawer (juce::Graphics& g, const AppPalette& palette, int left, int width, int height)
    {
        paint (g, palette, { 0, 0, left, height }, { left, 0, width - left, height },
               juce::Rectangle<int> (left, 0, width - left + 2, height + 2));
    }
}
