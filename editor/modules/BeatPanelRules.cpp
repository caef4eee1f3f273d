/*
 * Holds the decisions of the Beat panel as plain functions and one small state machine, so they
 * can be tested without a component. PadPress records per step when a pad went down and came up.
 * From those times clickToggles and takeLockToggle decide whether a press in the Morph type is a
 * click or a long press that toggles a lock. The remaining functions build the panel's texts, its
 * view cycle and the pixel layout of the pads and the bottom row.
 */
#include "editor/modules/BeatPanelRules.h"

#include <cstdio>

namespace BeatPanelRules
{
    void PadPress::down (int step, juce::uint32 now, bool morphing)
    {
        // Steps outside 0..31 are ignored, so the arrays below are never indexed out of range.
        if (! juce::isPositiveAndBelow (step, maxSteps))
            return;

        // A button that was released before it was ever painted down
        // flashes down again just before its click: no hand can press a
        // pad again that soon, so it is no new press.
        if (released[(size_t) step] && now - upTimes[(size_t) step] < (juce::uint32) flashWindowMs)
            return;

        // released starts false for every step, so the first press of a step is never taken for a
        // flash.
        released[(size_t) step] = false;
        downTimes[(size_t) step] = now;
        // Only in the Morph type can a press become a long press, so only then does the poll see a
        // pressed step.
        if (morphing)
            pressedStep = step;
    }

    void PadPress::up (int step, juce::uint32 now)
    {
        // A second up without a down in between keeps the time of the first.
        if (juce::isPositiveAndBelow (step, maxSteps) && ! released[(size_t) step])
        {
            released[(size_t) step] = true;
            upTimes[(size_t) step] = now;
        }

        if (pressedStep == step)
            pressedStep = -1;
    }

    bool PadPress::clickToggles (int step, juce::uint32 now, bool morphing) const
    {
        // Outside the Morph type, and for steps out of range, every click toggles.
        if (! morphing || ! juce::isPositiveAndBelow (step, maxSteps))
            return true;

        // Unsigned difference: right across a wrap of the counter.
        return now - downTimes[(size_t) step] < (juce::uint32) longPressMs;
    }

    // The pressed step is cleared once its lock has been toggled, so one press toggles it only
    // once, and its release ends no press that could still count as a click.
    int PadPress::takeLockToggle (juce::uint32 now)
    {
        // With the pad down at 1000 ms, a poll at 1400 returns -1 and one at 1500 returns the
        // step.
        if (pressedStep < 0 || now - downTimes[(size_t) pressedStep] < (juce::uint32) longPressMs)
            return -1;

        return std::exchange (pressedStep, -1);
    }

    juce::String stepsText (int length)
    {
        return juce::String (length) + " Steps";
    }

    juce::String percentText (double factor)
    {
        char text[32];
        // %.6g keeps up to six significant digits and drops trailing zeros: 0.125 gives "12.5%".
        std::snprintf (text, sizeof (text), "%.6g", factor * 100.0);
        return juce::String (text) + "%";
    }

    // The views cycle steps, note length, velocity and back to steps.
    std::pair<View, std::optional<std::pair<juce::String, juce::String>>> nextView (View current)
    {
        switch (current)
        {
            case View::steps:       return { View::noteLength, std::pair<juce::String, juce::String> { "Edit velocity", "Note length" } };
            case View::noteLength:  return { View::velocity, std::pair<juce::String, juce::String> { "Edit steps", "Velocity" } };
            case View::velocity:    break;
        }
        return { View::steps, std::nullopt };
    }

    // For a length of 12 in a panel 600 wide: 8 columns, x0 = (600 - 112 - 384) / 2 = 52, 2 rows
    // 112 high, y0 = (314 - 112) / 2 = 101; step 9 lies at (116, 165).
    juce::Rectangle<int> padBounds (int step, int length, int width)
    {
        constexpr int pad = 48, gap = 16, perRow = 8, stageHeight = 314;
        const int n = juce::jlimit (1, maxSteps, length);
        const int c = juce::jmin (n, perRow);
        const int x0 = (width - gap * (c - 1) - pad * c) / 2;
        const int rows = (n + perRow - 1) / perRow;
        const int gridHeight = juce::jmax (rows * pad + (rows - 1) * gap, pad);
        const int y0 = (stageHeight - gridHeight) / 2;
        return { x0 + (step % perRow) * (pad + gap), y0 + (step / perRow) * (pad + gap), pad, pad };
    }

    BottomRow bottomRow (int width, int height)
    {
        BottomRow r;
        const int knob = 80;
        // The row is 352 wide: the 160 px type box, a 16 px gap, a knob, 16, a knob, centred in
        // the panel.
        r.typeBox = { (width - 352) / 2, height - 96, 160, knob };
        r.leftKnob = { r.typeBox.getX() + 176, height - 96, knob, knob };
        r.rightKnob = { r.typeBox.getX() + 272, height - 96, knob, knob };
        // The hint spans the whole row: its text is wider than the box.
        r.hint = { r.typeBox.getX() - 16, height - 36, 384, 20 };
        // The rocker is centred and sits 60 px above the row.
        r.rocker = { (width - 208) / 2, r.typeBox.getY() - 60, 208, 44 };
        return r;
    }
}
