#pragma once

// The pitch, note-length and velocity knobs a stage panel keeps per stage,
// which of them the stage edit view shows, and the edit a move of one
// makes on the module's stage.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace StageKnobs
{
    // The stage whose knob in `row` moved, among the first `count`, or -1.
    template <typename Knob, size_t N>
    int stageOf (const juce::Slider* moved, const std::array<Knob, N>& row, int count = (int) N)
    {
        for (int i = 0; i < juce::jmin (count, (int) N); ++i)
            if (moved == &row[(size_t) i])
                return i;
        return -1;
    }

    // The stage edit view shows the first `count` stages' note-length and
    // velocity knobs, on top, in place of their pitch sliders.
    template <typename Knob, size_t N>
    void showEditView (bool on, int count, std::array<Knob, N>& pitch, std::array<Knob, N>& noteLength,
                       std::array<Knob, N>& velocity)
    {
        for (size_t i = 0; i < (size_t) juce::jlimit (0, (int) N, count); ++i)
        {
            pitch[i].setVisible (! on);
            noteLength[i].setVisible (on);
            velocity[i].setVisible (on);
            if (on)
            {
                noteLength[i].toFront (false);
                velocity[i].toFront (false);
            }
        }
    }

    // Sets the moved knob's value on its stage, as a deferred named change;
    // false when the knob is in none of the three rows.
    template <typename Module, typename Knob, size_t N>
    bool applyMove (Module& module, const juce::Slider* moved, int count, const std::array<Knob, N>& pitch,
                    const std::array<Knob, N>& noteLength, const std::array<Knob, N>& velocity)
    {
        const auto value = moved->getValue();
        if (const int i = stageOf (moved, pitch, count); i >= 0)
            module.setStagePitch (i, juce::roundToInt (value), false);
        else if (const int j = stageOf (moved, noteLength, count); j >= 0)
            module.setStageGateFactor (j, value, false);
        else if (const int k = stageOf (moved, velocity, count); k >= 0)
            module.setStageVelocityFactor (k, value, false);
        else
            return false;
        return true;
    }
}
