/*
 * Works out the Step panel's rocker texts and enablement pairs, the pitch slider's span and pop-up
 * text, and the start offset that moves a voice onto a chosen stage, without touching any
 * component. The pair-returning functions give whether minus is enabled first and whether plus is
 * enabled second.
 */
#include "editor/modules/StepPanelRules.h"

#include "engine/music/MusicText.h"
#include "engine/EngineRecords.h"

namespace StepPanelRules
{
    juce::String lengthText (int length)
    {
        // Only a length of exactly 1 takes the singular.
        return juce::String (length) + (length == 1 ? " Step" : " Steps");
    }

    std::pair<bool, bool> lengthSteps (int length) noexcept
    {
        return { length > 1, length < maxStages };
    }

    juce::String looperText (int selectedLooper)
    {
        return "Looper " + juce::String (selectedLooper + 1) + " position";
    }

    std::pair<bool, bool> looperSteps (int selectedLooper, int activeLooperCount) noexcept
    {
        // selectedLooper is zero-based. With one active looper or none, both steps are disabled.
        return { selectedLooper > 0, selectedLooper < activeLooperCount - 1 };
    }

    int pitchSpan (int pageMode, bool degreeDisplay) noexcept
    {
        const auto destination = ProductTypes::forPageMode (pageMode);
        if (destination != ProductType::Glasstide && degreeDisplay)
            return maxIntervalSteps;
        return ProductTypes::pitchRange (destination);
    }

    juce::String pitchText (const PitchTextSetting& s, int value)
    {
        const juce::String sign (value > 0 ? "+" : "");

        if (! ProductTypes::isChainPage (s.pageMode))
            return sign + juce::String (quantisePitch ((double) value, s.pitchClasses));

        // The mode numbers follow PitchTextSetting: 2 with degrees is Transpose in scale degrees,
        // and 1 is Generate.
        if (s.moduleMode == 2 && s.degrees)
            return intervalName (value, false);

        if (s.moduleMode == 1)
        {
            // The distance is taken from the same root the note was
            // quantised against, so an unset octave shows no extra octave.
            const int base = s.rootNote + 12 * (s.octave + 2);
            // Example: root 0, octave 4 gives a base of 72. If a value of 4 quantises to 76, the
            // text shows that note's name and " (+4)"; a value of 0 that stays on 72 shows the
            // name alone.
            const int played = quantisePitch ((double) base + value, s.pitchClasses);
            const int distance = played - base;
            auto text = noteNumberToName (played);
            if (distance != 0)
                text << " (" << (distance > 0 ? "+" : "") << distance << ")";
            return text;
        }

        return sign + juce::String (value);
    }

    int offsetForTarget (int offset, int target, int current, int length) noexcept
    {
        // A non-positive length has no stage to land on, so 0 is returned instead of taking a
        // modulo by zero.
        if (length < 1)
            return 0;
        // The sum is widened to int64 so that offset + target cannot overflow, and the sign fix
        // keeps the result in 0..length-1. Example: offset 1, target 0, current 3, length 4: -2 %
        // 4 is -2, which becomes 2.
        const auto moved = ((int64_t) offset + target - current) % length;
        return (int) (moved < 0 ? moved + length : moved);
    }

    int stageButtonInset (int length) noexcept
    {
        // Up to 12 stages, the buttons keep a 2 px inset on each side; from 13 stages on, the
        // inset is 1 px.
        return length < 13 ? 2 : 1;
    }
}
