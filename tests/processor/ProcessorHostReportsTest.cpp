#include "ProcessorFixture.h"

#include <functional>
#include <thread>

// What the host hears about changes of the plug-in's state: every edit is
// reported, a burst of them only a few times, and the host's own state
// loads never, not even to a host that answers each report by getting the
// state and setting it again (some Linux hosts do).

namespace
{
    struct ReportingHost : juce::AudioProcessorListener
    {
        ReportingHost (LumivaneAudioProcessor& p, bool reloadOnReport) : processor (p), reloading (reloadOnReport)
        {
            processor.addListener (this);
        }

        ~ReportingHost() override { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (! details.nonParameterStateChanged)
                return;

            ++reports;
            // Bounded, so that a plug-in that never settles still ends the test.
            if (reloading && reloads < 1000)
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                processor.setStateInformation (state.getData(), (int) state.getSize());
                ++reloads;
            }
        }

        LumivaneAudioProcessor& processor;
        const bool reloading;
        int reports = 0;
        int reloads = 0;
    };

    // Long enough for a report held back by the coalescing to come out.
    void runMessageLoop (int ms = 800)
    {
        pumpMessagesUntil ([] { return false; }, ms);
    }
}

TEST_F (ProcessorTest, EachEditIsReportedOnceWhileTheHostReloadsOnEveryReport)
{
    processor->prepareToPlay (48000.0, 512);
    ReportingHost host (*processor, true);

    const std::pair<const char*, std::function<void()>> edits[] = {
        { "Connect to MIDI", [&] { processor->selectMidiOutput (false); } },
        { "add a module", [&] { processor->manager.addModule (PitchSequencerManager::Brownian, false); } },
        { "assign a parameter", [&] { processor->assignParameter (0, std::nullopt, 0, "Octave"); } },
        { "change the scale", [&] { processor->manager.setScale ({ 0, 2, 4, 5, 7, 9, 11 }, 2); } },
    };

    int expected = 0;
    for (auto& [name, edit] : edits)
    {
        SCOPED_TRACE (name);
        edit();
        runMessageLoop();
        ++expected;
        EXPECT_EQ (host.reports, expected);
        EXPECT_EQ (host.reloads, expected);
        expected = host.reports;
    }
    EXPECT_EQ (processor->manager.getNumModules(), 2);
}

TEST_F (ProcessorTest, HostLoadsAreNeverReportedEditsAroundThemAre)
{
    processor->prepareToPlay (48000.0, 512);
    processor->selectMidiOutput (false);
    runMessageLoop (100);
    const auto saved = saveState();

    auto edit = [&] { processor->manager.addModule (PitchSequencerManager::Chord, false); };
    auto load = [&] { loadState (saved); };
    auto loadElsewhere = [&] { std::thread ([&] { loadState (saved); }).join(); };

    struct Case { const char* name; std::vector<std::function<void()>> steps; int reports; };
    const Case cases[] = {
        { "a load", { load }, 0 },
        { "loads from the host's own thread", { loadElsewhere, loadElsewhere }, 0 },
        { "an edit just after a load", { load, edit }, 1 },
        { "an edit just after a load from another thread", { loadElsewhere, edit }, 1 },
        // The load replaced what the edit changed: the host has that state.
        { "a load just after an edit", { edit, load }, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReportingHost host (*processor, false);
        for (auto& step : c.steps)
            step();
        runMessageLoop();
        EXPECT_EQ (host.reports, c.reports);
    }
}

TEST_F (ProcessorTest, ABurstOfEditsIsReportedAFewTimes)
{
    processor->prepareToPlay (48000.0, 512);
    processor->selectMidiOutput (false);
    runMessageLoop();

    // A hundred edits ten milliseconds apart, as from a knob being turned.
    ReportingHost host (*processor, true);
    for (int i = 0; i < 100; ++i)
    {
        processor->manager.setScale ({ 0, 2, 4, 5, 7, 9, i % 2 == 0 ? 11 : 10 }, 2);
        runMessageLoop (10);
    }
    runMessageLoop();

    EXPECT_GE (host.reports, 2);
    EXPECT_LE (host.reports, 4);
    EXPECT_EQ (host.reloads, host.reports);
}
