#pragma once

// Filled buttons whose corners are rounded one by one, so that a group of
// them can sit edge to edge. The fill follows the text: "Off" (on a narrow
// button) and "LOOPER NOT HERE" are dimmed, "Random" and its short forms
// take the second fill, an accent button stands out whatever its text.
// The looper texts are drawn as an arrowhead.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/TextFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

class NestledButtonLookAndFeel : public juce::LookAndFeel_V4,
                                 public TextFit::Source
{
public:
    NestledButtonLookAndFeel (float cornerRadius, bool roundTopLeft, bool roundTopRight,
                              bool roundBottomLeft, bool roundBottomRight);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    // What the drawing decides, for a button of width w and height h
    // showing text.
    juce::Rectangle<float> shapeArea (int w, int h) const;
    juce::Colour fillColour (const juce::String& text, int w, bool highlighted, bool down) const;
    juce::Colour textColour (const juce::String& text) const;
    static juce::String displayText (const juce::String& text);
    // F4, or F5 on a button narrower than 48 px or for a text that F4
    // would narrow beyond narrowestText.
    const juce::Font& textFont (int w, float widthInFont4 = 0.0f) const;

    struct TextPlacement
    {
        juce::Rectangle<int> area;
        juce::Justification justification;
    };
    // The text keeps textSideInset and the clearance off the sides.
    TextPlacement textPlacement (int w, int h) const;
    int textSide() const noexcept;
    // The text as drawn: its ink stays off the shape's sides by textSideInset.
    TextFit::Text buttonText (const juce::TextButton&) const;
    std::vector<TextFit::Text> textsOf (juce::Component&) override;

    static constexpr float narrowestText = 0.85f;   // horizontal scale a text may be squeezed to

    const AppPalette palette {};
    const AppMetrics metrics {};
    bool accent = false;             // fill in colour 4 at alpha 230, whatever the text
    bool halfPixelInset = false;     // shape shrunk by half a pixel
    int topInset = 0;                // left free above the shape and the text
    int bottomInset = 0;             // left free below them
    int textYOffset = 0;             // moves the text down
    int textSideInset = 0;           // keeps the text further off the sides
    float cornerRadius;
    bool roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NestledButtonLookAndFeel)
};
