#pragma once

// The backdrop's pictures: the embedded PNGs as decoded (shared between
// editors through JUCE's image cache), and copies rescaled once for the
// scale they are drawn at. The root repaints its whole area every tick, so
// every large picture is drawn as a plain copy of pixels, never rescaled
// per frame.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/root/BackdropLayers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

struct BackdropImages
{
    juce::Image logoBox;                     // only its size: the box the logo fits into
    juce::Image logo;
    juce::Image backgroundImage;
    juce::Image lowerLeftDecoration;
    juce::Image lowerRightDecoration;
    std::array<juce::Image, 3> nearStrips;
    std::array<juce::Image, 4> farImages;

    static BackdropImages load();

    BackdropLayers::Sources layerSources() const;
};

// The backdrop drawn at one pixel scale (device pixels per design pixel,
// the window scale times the display's). Changing the scale remakes the
// fixed pictures; far pictures are made when a layer first shows them and
// dropped when it no longer does.
class ScaledBackdrop
{
public:
    ScaledBackdrop (const BackdropImages&, const AppPalette&, const AppMetrics&);

    // The pixel scale of a graphics context, rounded so that tiny float
    // differences make no new pictures.
    static float pixelScaleOf (juce::Graphics&);

    void setPixelScale (float scale);
    float getPixelScale() const noexcept { return pixelScale; }

    void drawBackground (juce::Graphics&) const;
    void drawFarLayer (juce::Graphics&, const std::vector<FarPicture>&);
    // Makes a strip's picture at this scale when it has none yet.
    void drawStrip (juce::Graphics&, NearStrip&) const;
    void drawDecorations (juce::Graphics&) const;
    // The bottom bar with the logo.
    void drawBottomBar (juce::Graphics&) const;

private:
    // image's top-left at design (x, y), moved down deviceTop device pixels.
    void drawAt (juce::Graphics&, const juce::Image&, int x, int y, int deviceTop = 0) const;
    int scaled (float designPixels) const noexcept;

    const BackdropImages& images;
    const AppPalette palette {};
    const AppMetrics metrics {};

    float pixelScale = 0.0f;
    juce::Image background, lowerLeft, lowerRight, bottomBar;

    // A picture without its fully transparent rows, which cost a blend
    // each and show nothing.
    struct Trimmed
    {
        juce::Image image;
        int top = 0;   // device rows cut from the top
    };
    static Trimmed trimmed (const juce::Image&);
    std::array<Trimmed, 4> far;

    juce::Rectangle<int> barArea() const noexcept;
    juce::Rectangle<int> logoArea() const noexcept;
    juce::Rectangle<int> lowerLeftArea() const noexcept;
    juce::Rectangle<int> lowerRightArea() const noexcept;
    static constexpr int farTop = -10;   // far pictures hang 10 pixels above the top
};
