/*
 * Formats the pop-up texts and works out the limits and layout positions of the Morph, Weight and
 * Shift stage panels, each as a pure function of its arguments. The pitch text and the range
 * limits both get the destination from the page mode through ProductTypes and then branch on the
 * module mode, with inScaleDegrees picking out the Transpose-in-degrees case for each. The looper
 * move and the column and knob geometry use only arithmetic, so panels can call them from
 * listeners and layout code in any order.
 */
#include "editor/modules/StagePanelRules.h"

#include "engine/music/MusicText.h"
#include "engine/EngineRecords.h"

#include <cmath>

namespace StagePanelRules
{
    namespace
    {
        juce::String plusWhenPositive (int n)
        {
            // Zero and negative numbers get no prefix: 0 gives "0" and -3 gives "-3", since
            // juce::String carries the minus sign itself.
            return (n > 0 ? "+" : "") + juce::String (n);
        }

        juce::String percentOf (double factor)
        {
            // The product is not rounded here: a factor of 1.5 gives "150%", and a fractional
            // percent keeps the digits juce::String prints for a double.
            return juce::String (factor * 100.0) + "%";
        }
    }

    bool inScaleDegrees (int moduleMode, int transposeType) noexcept
    {
        return moduleMode == (int) ModuleMode::Transpose && transposeType == 1;
    }

    juce::String stagePitchText (int x, int pageMode, int moduleMode, int transposeType, const PitchScale& scale)
    {
        if (! ProductTypes::isChainPage (pageMode))
        {
            // The sign comes from x, not from the quantised p, so the "+" follows the slider's
            // direction even when quantising changes the number shown.
            const auto p = quantisePitch ((double) x, scale.pitchClasses);
            return (x > 0 ? "+" : "") + juce::String (p);
        }

        if (inScaleDegrees (moduleMode, transposeType))
            return intervalName (x, false);

        if (moduleMode == (int) ModuleMode::Generate)
        {
            // d measures the quantised note against the root placed in octave + 2, and a negative
            // octave lowers that reference by a further 12. Example: root 0, octave 4 gives a
            // reference of 72, so a p of 76 shows its note name followed by " (+4)".
            const auto p = quantiseToScale ((double) x, scale.rootNote, scale.pitchClasses, scale.octave);
            const auto d = p - (scale.rootNote + 12 * (scale.octave + 2) - (scale.octave < 0 ? 12 : 0));
            auto text = noteNumberToName (p);
            if (d != 0)
                text << " (" << plusWhenPositive (d) << ")";
            return text;
        }

        // Transpose in semitones, Branch and any other mode all end here and show the raw signed
        // slider value.
        return plusWhenPositive (x);
    }

    juce::String gateLengthText (double factor) { return "Gate length: " + percentOf (factor); }
    juce::String velocityText (double factor)   { return "Velocity: " + percentOf (factor); }

    //==============================================================================
    juce::String morphLockText (int length, bool locked)
    {
        // The label shortens with the stage count: 11 stages give "Locked", 12 to 14 give "Lock",
        // and 15 or more give "L".
        if (length < 12)
            return locked ? "Locked" : "Random";
        if (length < 15)
            return locked ? "Lock" : "Rand";
        return locked ? "L" : "R";
    }

    juce::String morphLengthText (int length)
    {
        return juce::String (length) + " Steps";
    }

    int morphRangeLimit (int pageMode, int moduleMode, int transposeType) noexcept
    {
        // Any page whose destination is not MidiOutput takes that destination's range whatever the
        // module mode. Only the MIDI output page treats Branch and scale degrees differently.
        const auto destination = ProductTypes::forPageMode (pageMode);
        if (destination != ProductType::MidiOutput)
            return ProductTypes::pitchRange (destination);
        if (moduleMode == (int) ModuleMode::Branch)
            return 12;
        if (inScaleDegrees (moduleMode, transposeType))
            return maxIntervalSteps;
        return ProductTypes::pitchRange (destination);
    }

    LooperStart movedLooperStart (int offset, int position, int currentStage, int pressed, int length) noexcept
    {
        // A zero or negative length would make the modulo undefined, so the start is returned
        // unchanged.
        if (length < 1)
            return { offset, position };

        // The double modulo keeps negative sums in 0..length-1. Example: offset 2, pressed 1,
        // current 5, length 8: (2+1-5) % 8 is -2, adding 8 gives 6, and 6 % 8 is 6. The position
        // then moves by 6 - 2 = 4.
        const auto newOffset = (((offset + pressed - currentStage) % length) + length) % length;
        auto newPosition = position + (newOffset - offset);
        // A position pushed outside the sequence by the offset change resets to step 0 rather than
        // wrapping round.
        if (newPosition < 0 || newPosition >= length)
            newPosition = 0;
        return { newOffset, newPosition };
    }

    //==============================================================================
    juce::String weightStageCountText (int count)
    {
        return juce::String (count) + " Stages";
    }

    // Both compare percents within a small tolerance, because the weights arrive as doubles and
    // may not be exact.
    bool isAboutZero (double percent) noexcept     { return std::abs (percent) < 1.0e-6; }
    bool isAboutHundred (double percent) noexcept  { return std::abs (percent - 100.0) < 1.0e-6; }

    int weightStagesToShow (const std::vector<double>& probabilities)
    {
        // Scans from the end so that trailing zero-weight stages stay hidden. An empty or all-zero
        // vector falls through to 8, which shows every column.
        for (int i = (int) probabilities.size(); --i >= 0;)
            if (! isAboutZero (probabilities[(size_t) i] * 100.0))
                return i + 1;
        return 8;
    }

    int weightPitchLimit (int pageMode, int moduleMode, int transposeType) noexcept
    {
        const auto destination = ProductTypes::forPageMode (pageMode);
        // Glasstide keeps its own pitch range even in scale degrees. Unlike morphRangeLimit, there
        // is no Branch or MidiOutput case here.
        if (destination != ProductType::Glasstide && inScaleDegrees (moduleMode, transposeType))
            return maxIntervalSteps;
        return ProductTypes::pitchRange (destination);
    }

    int weightColumnWidth (int width) noexcept
    {
        return width / 8;
    }

    std::vector<int> weightColumnXs (int width, int shown)
    {
        const auto d = (double) weightColumnWidth (width);
        const auto b = (double) juce::jlimit (1, 8, shown);
        // e is the gap between columns: zero when all 8 show, and 7*d/12 for a single column.
        // Example: width 800 with 4 shown gives d 100 and e 33.3. x starts at (800-400-100)/2 =
        // 150, so the left edges are 150, 283, 416 and 550.
        const auto e = (8.0 - b) * (d / 2.0) / 6.0;
        auto x = ((double) width - b * d - (b - 1.0) * e) / 2.0;

        std::vector<int> xs;
        for (int i = 0; i < (int) b; ++i, x += d + e)
            xs.push_back ((int) x);
        return xs;
    }

    //==============================================================================
    int shiftKnobSize (int shownCount) noexcept
    {
        // Fewer than six knobs are drawn 112 px wide; six or more are drawn 80 px wide.
        return shownCount < 6 ? 112 : 80;
    }

    juce::Rectangle<int> shiftKnobBounds (int i, int shownCount, int width, int height) noexcept
    {
        constexpr int gap = 16;
        const auto s = shiftKnobSize (shownCount);
        // x0 centres a row of shownCount knobs with shownCount-1 gaps of 16 px, and the knobs are
        // centred vertically. Example: width 600 with 3 knobs of 112 gives x0 = (600-32-336)/2 =
        // 116, and knob 1 starts at 244.
        const auto x0 = (width - (shownCount - 1) * gap - shownCount * s) / 2;
        return { x0 + i * (s + gap), (height - s) / 2, s, s };
    }

    int shiftPitchLimit (int pageMode) noexcept
    {
        return ProductTypes::pitchRange (ProductTypes::forPageMode (pageMode));
    }
}
