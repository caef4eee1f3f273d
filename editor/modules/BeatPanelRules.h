#pragma once

// Rules of the Beat panel that decide something, kept out of the component:
// the long-press state machine of the pads, the texts and the layout.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <utility>

namespace BeatPanelRules
{
    constexpr int maxSteps = 32;
    constexpr int longPressMs = 500;

    // A pad held down in the Morph type locks or unlocks its step once the
    // poll sees it held for longPressMs; the release that follows is then no
    // click. Times are milliseconds of one monotonic clock.
    class PadPress
    {
    public:
        // The pad went down or came up (released, or dragged off it).
        void down (int step, juce::uint32 now, bool morphing);
        void up (int step, juce::uint32 now);

        // Whether the click that ends a press toggles the step.
        bool clickToggles (int step, juce::uint32 now, bool morphing) const;

        // The step whose lock the poll toggles now, or -1; the press is
        // used up by it.
        int takeLockToggle (juce::uint32 now);

        int getPressedStep() const noexcept { return pressedStep; }

    private:
        static constexpr int flashWindowMs = 10;

        std::array<juce::uint32, maxSteps> downTimes {}, upTimes {};
        std::array<bool, maxSteps> released {};
        int pressedStep = -1;
    };

    // "8 Steps" (also "1 Steps").
    juce::String stepsText (int length);
    // A factor as a percentage with up to six significant digits: 1.0 -> "100%".
    juce::String percentText (double factor);

    enum class View { steps, noteLength, velocity };

    // The view after a press of the page's view button and what the page
    // shows for it: (button text, caption), or nothing back at the steps.
    std::pair<View, std::optional<std::pair<juce::String, juce::String>>> nextView (View current);

    // Pad i of a sequence of length n in a panel w wide: 8 to a row, 48 px
    // pads 16 apart, the grid centred in the 314 px stage area.
    juce::Rectangle<int> padBounds (int step, int length, int width);

    struct BottomRow
    {
        juce::Rectangle<int> typeBox, leftKnob, rightKnob, hint, rocker;
    };
    BottomRow bottomRow (int width, int height);
}
