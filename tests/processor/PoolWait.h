#pragma once

// Waits for a thread pool's jobs to finish, polling, up to a generous timeout.

#include <juce_core/juce_core.h>

inline bool waitUntilIdle (juce::ThreadPool& pool, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (pool.getNumJobs() > 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}
