// Values the audio thread hands to a panel through a flag: a panel that reads
// the flag by exchange and then the value must never find the value older
// than the flag. Fresh modules, one note each, while a reader polls.

#include "kinds/ChannelsMidiModule.h"
#include "ModuleRunner.h"
#include "kinds/TimingMidiModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace
{
    // Runs `rounds` fresh modules of `Kind`, each through `input` on this
    // thread while another thread polls it as a panel does; answers how
    // often the flag was seen, and how often with a stale value.
    template <typename Kind>
    std::pair<int, int> pollWhileNotesArrive (int rounds, const std::function<void (Kind&)>& setUp,
                                              const std::function<bool (Kind&)>& isStale,
                                              const std::vector<TimedMidi>& input, int64_t samples)
    {
        std::mutex guard;   // keeps a module alive while the reader polls it
        Kind* current = nullptr;
        std::atomic<bool> quit { false };
        std::atomic<int> seen { 0 }, stale { 0 };

        std::thread reader ([&]
        {
            while (! quit.load())
            {
                const std::lock_guard<std::mutex> lock (guard);
                if (current != nullptr && current->activity.exchange (false))
                {
                    if (isStale (*current))
                        ++stale;
                    ++seen;
                }
            }
        });

        for (int round = 0; round < rounds; ++round)
        {
            ModuleHarness<Kind> h;
            setUp (h.module);
            {
                const std::lock_guard<std::mutex> lock (guard);
                current = &h.module;
            }

            const auto before = seen.load();
            h.runner.run (samples, input);

            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);
            while (seen.load() == before && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();

            const std::lock_guard<std::mutex> lock (guard);
            current = nullptr;
        }

        quit = true;
        reader.join();
        return { seen.load(), stale.load() };
    }
}

TEST (HandOverConcurrent, ChannelsRaisesItsFlagAfterTheOutput)
{
    const auto [seen, stale] = pollWhileNotesArrive<ChannelsMidiModule> (
        300,
        [] (ChannelsMidiModule& channels) { channels.setOutputChannel (1, 2, true); },
        [] (ChannelsMidiModule& channels) { return channels.lastOutput.load() < 0; },
        { noteOnAt (5, 60), noteOffAt (40, 60) }, 64);

    EXPECT_EQ (seen, 300);
    EXPECT_EQ (stale, 0);
}

TEST (HandOverConcurrent, TimingRaisesItsFlagAfterTheDelay)
{
    // Custom timing: every note-on waits 100 ms.
    const auto [seen, stale] = pollWhileNotesArrive<TimingMidiModule> (
        300,
        [] (TimingMidiModule& timing)
        {
            timing.setTimingMode ((int) TimingMode::Custom);
            timing.setStepDelay (0, 100, true);
            timing.setCustomLength (1, true);
        },
        [] (TimingMidiModule& timing) { return timing.lastDelay.load() != 100; },
        { noteOnAt (5, 60), noteOffAt (40, 60) }, 6000);

    EXPECT_EQ (seen, 300);
    EXPECT_EQ (stale, 0);
}
