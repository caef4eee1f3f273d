#pragma once

// Decisions of the Step panel, as plain functions.

#include "engine/ProductType.h"

#include <juce_core/juce_core.h>

namespace StepPanelRules
{
    constexpr int maxStages = 16;

    // "1 Step", "16 Steps".
    juce::String lengthText (int length);
    // Whether the length rocker's "-" and "+" can be used (1..16).
    std::pair<bool, bool> lengthSteps (int length) noexcept;

    // "Looper 3 position"; "-" from the second looper, "+" below the last
    // active one.
    juce::String looperText (int selectedLooper);
    std::pair<bool, bool> looperSteps (int selectedLooper, int activeLooperCount) noexcept;

    // The pitch slider's half span: 12 for Glasstide, 15 in scale degrees,
    // else 24.
    int pitchSpan (int pageMode, bool degreeDisplay) noexcept;

    // What the pitch pop-ups show, fixed at each rebuild.
    struct PitchTextSetting
    {
        int pageMode = ProductTypes::PageMode::midiChain;
        int moduleMode = 1;         // 1 Generate, 2 Transpose, 3 Branch
        bool degrees = false;       // Transpose mode in scale degrees
        int rootNote = 0;
        int octave = 4;
        juce::Array<int> pitchClasses;
    };
    // Client: the signed quantised offset ("+7"). Chain, degrees: the long
    // interval name. Chain, Generate: the note played and, when it is not
    // the octave's root, its distance from it ("E4 (+4)"). Else the signed
    // offset.
    juce::String pitchText (const PitchTextSetting&, int value);

    // A start offset that puts voice's current stage on stage `target`:
    // (offset + target - current) mod length, never negative.
    int offsetForTarget (int offset, int target, int current, int length) noexcept;

    // Inset of the stage buttons on each side of their column.
    int stageButtonInset (int length) noexcept;
}
