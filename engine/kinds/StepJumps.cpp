#include "StepJumps.h"

namespace step_jumps
{
    uint64_t cycle (int& place, int length, uint64_t steps) noexcept
    {
        if (length < 1)
        {
            place = 0;
            return steps;
        }

        jassert (place >= 0 && place < length);

        // (place + steps) / length and its remainder, without overflowing.
        const auto n = (uint64_t) length;
        const auto rest = (uint64_t) place + steps % n;
        place = (int) (rest % n);
        return steps / n + rest / n;
    }

    void skipDraws (juce::Random& random, uint64_t draws) noexcept
    {
        // The generator is x' = a x + c modulo 2^48 (juce::Random). k draws
        // make x' = A x + C with A = a^k and C = c (a^(k-1) + ... + 1),
        // built by squaring; the period 2^48 lets k be taken modulo it.
        constexpr uint64_t mask = (uint64_t { 1 } << 48) - 1;
        uint64_t a = 0x5deece66dULL, c = 11;
        uint64_t bigA = 1, bigC = 0;

        for (auto k = draws & mask; k > 0; k >>= 1)
        {
            if ((k & 1) != 0)
            {
                bigA = (bigA * a) & mask;
                bigC = (bigC * a + c) & mask;
            }

            c = ((a + 1) * c) & mask;
            a = (a * a) & mask;
        }

        if (draws != 0)
            random.setSeed ((juce::int64) ((bigA * (uint64_t) random.getSeed() + bigC) & mask));
    }
}
