#pragma once

// The editor window's sizes: the design size times one of seven scales.
// Plain rules, so they are tested without a window.

#include <array>

namespace WindowSnapping
{
    inline constexpr std::array<float, 7> scaleSteps { 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f };

    struct Size
    {
        int width = 0;
        int height = 0;

        bool operator== (const Size&) const noexcept = default;
    };

    // The step a window of width x height snaps to. A step must beat the
    // best so far on width and on height, both measured against the best
    // width distance; so a far-off height keeps a closer width from winning.
    float snapScale (int width, int height, int designWidth, int designHeight) noexcept;

    // The design size times scale, each side truncated.
    Size sizeForScale (double scale, int designWidth, int designHeight) noexcept;
}
