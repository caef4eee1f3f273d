#pragma once

// Texts, limits and layout numbers of the Morph, Weight and Shift panels as
// plain functions, so they are tested without a window.

#include "editor/look/DialText.h"
#include "engine/ProductType.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace StagePanelRules
{
    // The module is in Transpose mode with transposition in scale degrees.
    bool inScaleDegrees (int moduleMode, int transposeType) noexcept;

    // The pop-up text of a stage pitch slider showing x. Outside the chain
    // the offset is quantised to the scale; in the chain it follows the
    // module's mode (an interval name, a note name with its distance from
    // the scale's root octave, or a signed number).
    juce::String stagePitchText (int x, int pageMode, int moduleMode, int transposeType, const PitchScale& scale);

    // "Gate length: 150%", "Velocity: 50%".
    juce::String gateLengthText (double factor);
    juce::String velocityText (double factor);

    //==============================================================================
    // Morph.
    // The lock button: full words below 12 stages, short ones to 14, letters from 15.
    juce::String morphLockText (int length, bool locked);
    // "7 Steps"; no singular.
    juce::String morphLengthText (int length);
    // How far the range knobs reach either way.
    int morphRangeLimit (int pageMode, int moduleMode, int transposeType) noexcept;

    // Where the selected looper starts after a press on stage `pressed`:
    // the offset moves by the distance from its current stage, and the
    // position moves with it (to 0 when it would leave the sequence).
    struct LooperStart
    {
        int offset = 0;
        int position = 0;
    };
    LooperStart movedLooperStart (int offset, int position, int currentStage, int pressed, int length) noexcept;

    //==============================================================================
    // Weight.
    // "3 Stages"; no singular.
    juce::String weightStageCountText (int count);
    // One past the last stage with weight; 8 when none has any.
    int weightStagesToShow (const std::vector<double>& probabilities);
    // The pitch sliders' reach either way.
    int weightPitchLimit (int pageMode, int moduleMode, int transposeType) noexcept;
    bool isAboutZero (double percent) noexcept;
    bool isAboutHundred (double percent) noexcept;
    // The left edges of `shown` stage columns in a panel `width` wide:
    // columns are an eighth wide, and fewer stages spread apart.
    std::vector<int> weightColumnXs (int width, int shown);
    int weightColumnWidth (int width) noexcept;

    //==============================================================================
    // Shift.
    int shiftKnobSize (int shownCount) noexcept;
    // Knob i of a centred row of `shownCount` knobs in a width x height panel.
    juce::Rectangle<int> shiftKnobBounds (int i, int shownCount, int width, int height) noexcept;
    int shiftPitchLimit (int pageMode) noexcept;
}
