#pragma once

// Runs the JUCE message queue on the test thread (which is the message
// thread) until a condition holds or a generous timeout passes.

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
    // Defined by juce_events for every platform's message loop.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

inline bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}
