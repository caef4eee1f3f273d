#pragma once

// Where the things that move once per step stand after many steps, worked
// out at once: a jump of the host position may cross billions of steps, and
// the audio thread cannot take them one at a time.

#include <juce_core/juce_core.h>

#include <cstdint>

namespace step_jumps
{
    // A place 0..length-1 that moves on by one per step and goes back to 0
    // instead of reaching the length (a counter that fires and restarts at
    // the length counts the same way), moved on by `steps` steps. It must
    // lie within the length; with no length (below 1) it stays at 0 and goes
    // back at every step. Answers how many times it went back.
    uint64_t cycle (int& place, int length, uint64_t steps) noexcept;

    // Moves the generator on as `draws` of its draws would (each draw moves
    // it once), in at most 48 doublings rather than `draws` steps.
    void skipDraws (juce::Random& random, uint64_t draws) noexcept;

    // Random steps whose outcome depends on every step before (a walk, a
    // sequence flipped by changes) cannot be worked out at once: a jump
    // replays at most this many of them, which is as random as the rest
    // would have made it and costs about as much as a block.
    constexpr uint64_t maxReplayedRandomSteps = 32;
}
