#pragma once

// Equality of doubles within rounding: an absolute tolerance of the smallest
// normal double and a relative one of the double epsilon. Infinities and NaN
// compare as they are.

#include <cfloat>
#include <cmath>

inline bool approximatelyEqual (double a, double b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const auto diff = std::abs (a - b);
    return diff <= DBL_MIN || diff <= DBL_EPSILON * std::fmax (std::abs (a), std::abs (b));
}
