/*
 * Holds the Timing panel's computations outside the component: mode titles, the mapping between
 * the stored swing amount and the knob value, the skewed millisecond ranges, value formatting, the
 * geometry of each Venn circle pair, and the layout rectangles. The component calls layout and
 * stepKnobBounds from resized and vennPair from paint. All positions therefore derive from the
 * panel's size and the constants here.
 */
#include "editor/modules/TimingPanelRules.h"

#include <cmath>
#include <cstdio>

namespace TimingPanelRules
{
    std::optional<juce::String> titleText (int mode, int swingDivision)
    {
        switch (mode)
        {
            case 1:
                // Any swing division other than 1 or 3 reads as sixteenth.
                switch (swingDivision)
                {
                    case 1:  return juce::String ("8th note Swing");
                    case 3:  return juce::String ("32nd note Swing");
                    default: return juce::String ("16th note Swing");
                }
            case 2:  return juce::String ("Humanize");
            case 3:  return juce::String ("Custom micro-timing");
            // Returning nothing lets the caller keep whatever title it already shows.
            default: return std::nullopt;
        }
    }

    juce::String stepsText (int length)
    {
        return juce::String (length) + " Steps";
    }

    double swingKnobValue (double amount)
    {
        // An amount of 0 maps to 50, 0.4 to 70 and 0.8 to 90. Anything above 0.8 is clamped to 90.
        return juce::jlimit (50.0, 90.0, amount * 50.0 + 50.0);
    }

    double swingAmountFor (double knobValue)
    {
        // The inverse of swingKnobValue: a knob value of 70 gives (20/40) * 0.8 = 0.4. Knob values
        // in 50..90 give amounts in 0..0.8.
        return juce::jlimit (0.0, 1.0, (knobValue - 50.0) / (90.0 - 50.0) * 0.8);
    }

    float swingDrawAmount (double amount)
    {
        // Normalises against the 0.8 maximum, then an exponent below one lifts small amounts.
        // Example: 0.2 becomes 0.25, and 0.25^0.45 is about 0.54.
        return (float) std::pow (juce::jlimit (0.0, 1.0, amount / 0.8), 0.45);
    }

    juce::NormalisableRange<double> delayRange()
    {
        juce::NormalisableRange<double> range (0.0, 500.0, 1.0);
        // The skew puts 50 ms at the middle of the knob's travel, so the lower half of the travel
        // covers only 0..50 ms.
        range.setSkewForCentre (50.0);
        return range;
    }

    juce::NormalisableRange<double> stepRange()
    {
        juce::NormalisableRange<double> range (0.0, 250.0, 1.0);
        range.setSkewForCentre (50.0);
        return range;
    }

    juce::String valueText (double value, const juce::String& suffix)
    {
        char text[32];
        // %.6g drops trailing zeros, so 120.0 shows as "120", and very large or small values
        // switch to exponent form.
        std::snprintf (text, sizeof (text), "%.6g", value);
        return juce::String (text) + suffix;
    }

    VennPair vennPair (juce::Rectangle<int> bounds, float amount, float flash, bool big)
    {
        constexpr float margin = 16.0f;
        const float s = margin * (big ? 4.0f : 3.0f);
        const float left = (float) bounds.getX() + ((float) bounds.getWidth() - s) / 2.0f;
        // The top margin is half the spare width but never more than 24 px.
        const float top = (float) bounds.getY() + juce::jmin (((float) bounds.getWidth() - s) / 2.0f, 24.0f);
        const float a = amount;

        VennPair pair;
        // As the amount grows, the fixed circle shrinks about its centre, losing a quarter of s at
        // amount 1, while the moving circle slides right by up to half of s. Example: big with s
        // 64 and amount 1 gives a fixed circle 48 wide inset by 8, and a moving circle 32 px to
        // the right.
        pair.fixed = { left + s * a / 8.0f, top + s * a / 8.0f, s - s * a / 4.0f, s - s * a / 4.0f };
        pair.moving = { left + s * a / 2.0f, top, s, s };

        // With no flash, the mark stays an empty rectangle and markAlpha stays 0, which the
        // painter skips.
        if (! juce::approximatelyEqual (flash, 0.0f))
        {
            pair.mark = pair.moving.reduced (big ? 24.0f : 16.0f);
            // Alpha tops out at three quarters: a flash of 1 gives 191.
            pair.markAlpha = (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, 0.75f * flash) * 255.0f);
        }
        return pair;
    }

    Layout layout (int w, int h)
    {
        Layout l;
        const int y = h - 96;
        // The right-aligned captions reach further left than the 208 px
        // they end in: their texts are wider than that in the 24 px font.
        const int captionWidth = 320;
        // The mode box starts 208 px into a 352 px block centred in the panel, and its caption
        // ends where the box begins.
        const int modeBoxX = (w - 352) / 2 + 208;
        l.modeCaption = { modeBoxX - captionWidth, y, captionWidth, 24 };
        l.modeBox = { modeBoxX, y, 144, 24 };
        l.swingKnob = { (w - 112) / 2, 104, 112, 136 };
        l.delayKnob = { l.swingKnob.getX() - 16, 104, 144, 136 };
        // The division box sits one 24 px row plus a 32 px gap above the mode box, left-aligned
        // with it.
        l.divisionBox = { l.modeBox.getX(), l.modeBox.getY() - 32 - 24, 180, 24 };
        l.divisionCaption = { l.divisionBox.getX() - captionWidth, l.divisionBox.getY(), captionWidth, 24 };
        // Ends short of the knob, whose value text fills its width.
        l.delayCaption = { l.delayKnob.getX() - 8 - captionWidth, l.delayKnob.getBottom() - 24, captionWidth, 24 };
        l.rocker = { (w - 208) / 2, l.modeBox.getY() - 60, 208, 44 };
        l.title = { 0, h - 56, w, 24 };
        return l;
    }

    juce::Rectangle<int> stepKnobBounds (int step, int length, int width)
    {
        constexpr int perRow = 8;
        const int n = juce::jlimit (1, maxSteps, length);
        const int c = juce::jmin (n, perRow);
        // Centres c knobs 64 px wide with 16 px gaps, while each returned cell is 80 px wide.
        // Example: width 800 with 8 per row gives x0 = (800-112-512)/2 = 88.
        const int x0 = (width - 16 * (c - 1) - 64 * c) / 2;
        const int rows = (n + perRow - 1) / perRow;
        // The grid is at least one row high. Example: 12 steps give 2 rows and a grid 144 high, so
        // y0 = (314-144)/2 - 8 = 77. Step 9 lands in column 1 of row 1.
        const int gridHeight = juce::jmax (rows * 64 + (rows - 1) * 16, 64);
        const int y0 = (314 - gridHeight) / 2 - 8;
        return { x0 + (step % perRow) * 80, y0 + (step / perRow) * 88, 80, 88 };
    }
}
