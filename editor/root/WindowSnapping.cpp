/*
 * Picks the scale step for a requested window size and turns a step back into pixels.
 */
#include "editor/root/WindowSnapping.h"

#include <cmath>

float WindowSnapping::snapScale (int width, int height, int designWidth, int designHeight) noexcept
{
    const auto w = (float) width, h = (float) height;
    const auto W = (float) designWidth, H = (float) designHeight;

    auto best = scaleSteps.front();
    auto distance = std::abs (w - best * W);

    // For a 784 x 580 design and a 1000 x 700 window: 0.5 starts at 608, then 0.75, 1.0 and 1.25
    // win in turn (412, 216, 20). Step 1.5 loses at 176, so the result is 1.25, which sizeForScale
    // makes 980 x 725.
    for (auto step : scaleSteps)
    {
        const auto widthDistance = std::abs (w - step * W);
        if (distance > widthDistance && distance > std::abs (h - step * H))
        {
            best = step;
            distance = widthDistance;
        }
    }
    return best;
}

WindowSnapping::Size WindowSnapping::sizeForScale (double scale, int designWidth, int designHeight) noexcept
{
    return { (int) ((double) designWidth * scale), (int) ((double) designHeight * scale) };
}
