#pragma once

// What a part of the editor writes, and where: the text, its font, the box
// it is fitted into and the room its ink may take. Looks and components
// that write text in their own paint describe it here and draw exactly
// that, so one check can tell for any view whether every text fits its
// place (see misfit).

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace TextFit
{
    // No text is narrowed more than this, whatever JUCE would allow.
    constexpr float narrowestSqueeze = 0.8f;
    // Ink keeps this many screen pixels from another text and from the ends
    // of a span or the edge of a disc that a drawing gives it: a thinner gap
    // blurs into the neighbour.
    constexpr float screenGap = 3.0f;
    // The window's smallest scale; drawings keep this far in the design's
    // pixels, the screen gap at that scale.
    constexpr float smallestWindowScale = 0.5f;
    constexpr float clearance = screenGap / smallestWindowScale;

    struct Disc
    {
        juce::Point<float> centre;
        float radius = 0.0f;
    };

    struct Text
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<int> area;      // as given to drawFittedText
        juce::Justification justification = juce::Justification::centred;
        int maximumLines = 1;
        float minimumHorizontalScale = 0.0f;    // 0: JUCE's default
        // A list row cuts a long name of the user's (or a description) short
        // with "..." by design.
        bool mayCutShort = false;

        // Besides the component's visible bounds, the ink stays inside these
        // by the clearance: between two x positions, clear of something the
        // drawing puts beside the text (a chevron, the side of a filled
        // shape), or inside a disc (a ring).
        std::optional<juce::Range<float>> between;
        std::optional<Disc> disc;

        // Laid out as drawFittedText lays it out (in the component's
        // coordinates: a window scale only magnifies the result).
        juce::GlyphArrangement arrange() const;
        void draw (juce::Graphics&) const;
    };

    // Implemented by looks (for the components they draw) and by components
    // that write text in their own paint.
    class Source
    {
    public:
        virtual ~Source() = default;
        virtual std::vector<Text> textsOf (juce::Component&) = 0;
    };

    // What a component writes itself: a label its text, a text button or a
    // slider what its look says; a component or look that is a Source what
    // it says. Nothing for anything else.
    std::vector<Text> textsOf (juce::Component&);

    // Where the ink of the laid-out text lies, one box per glyph.
    std::vector<juce::Rectangle<float>> inkBoxes (juce::GlyphArrangement);

    // The farthest any point of the glyphs' outlines lies from centre.
    float inkReach (juce::GlyphArrangement, juce::Point<float> centre);

    // Why the text does not fit (empty when it fits) when the component
    // shows only `visible` of itself, in a window at `scale`: cut short,
    // narrowed beyond the narrowest squeeze, set smaller than its font, a
    // font taller than the visible area, ink outside it, or ink less than
    // the screen gap inside its span or disc.
    juce::String misfit (const Text&, juce::Rectangle<float> visible, float scale = 1.0f);
}
