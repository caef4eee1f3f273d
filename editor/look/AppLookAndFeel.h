#pragma once

// The look every part of the editor falls back to: one embedded typeface
// for every font, flat scrollbar thumbs, dark rounded tooltips at the
// top-left, and image buttons that JUCE never dims (the widgets manage
// their own opacity). Install it through SharedAppLook.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/TextFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AppLookAndFeel : public juce::LookAndFeel_V4,
                       public TextFit::Source
{
public:
    AppLookAndFeel();

    // JUCE's text button text, drawn from its rule. Sliders drawn by this
    // look write no text of their own.
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    TextFit::Text buttonText (juce::TextButton&);
    std::vector<TextFit::Text> textsOf (juce::Component&) override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    int countTooltipLines (const juce::String& text) const;

    const AppPalette palette {};
    const AppMetrics metrics {};
    const juce::Font font = metrics.font4;                 // tooltips
    const juce::Typeface::Ptr typeface = AppFont::typeface();
    const int tooltipMaxWidth = (int) (metrics.windowWidth * 0.8 - metrics.margin * 1.5);

private:
    int measure (const juce::String& text) const;

    // Drawn in place of the real button, so JUCE's dimming of disabled
    // image buttons never applies and the real one is left as it is.
    juce::ImageButton enabledStandIn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppLookAndFeel)
};
