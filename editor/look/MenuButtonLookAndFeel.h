#pragma once

// Menu rows: a rounded band with a chevron at the left and centred text.
// A faint wash by default, a strong fill when filled; disabled rows fade.
// An owner can sweep a highlight band across its rows by turning shimmer
// on and repainting them periodically: every background paint moves the
// band one step (the step is shared by all buttons of one look).

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/TextFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MenuButtonLookAndFeel : public juce::LookAndFeel_V4,
                              public TextFit::Source
{
public:
    MenuButtonLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    // What the drawing decides, for a button of width w.
    juce::Colour baseColour (bool highlighted, bool down, bool enabled) const;
    static juce::uint8 shimmerAlpha (bool highlighted, bool down);
    float shimmerProportion() const;
    juce::FillType backgroundFill (int w, bool highlighted, bool down, bool enabled) const;
    juce::Colour chevronColourFor (bool enabled) const;
    juce::Colour textColour (bool enabled) const;
    // The text as drawn, kept right of the chevron.
    virtual TextFit::Text buttonText (const juce::TextButton&) const;
    std::vector<TextFit::Text> textsOf (juce::Component&) override;
    // One step of the band, wrapping at shimmerSteps.
    void advanceShimmer();

    const AppPalette palette {};
    const AppMetrics metrics {};
    juce::Colour chevronColour = palette.colour5;
    bool filled = false;
    bool shimmer = false;
    int shimmerStep = 0;
    int shimmerSteps = 36;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuButtonLookAndFeel)
};
