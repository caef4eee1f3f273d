/*
 * Supplies a module kind for manager tests that records each processBlock call as a SpanCall,
 * along with the run state at that moment, and then hands the call to MidiModule's own processing.
 * registerProbe installs a creator under a kind number the test chooses, so every module the
 * manager builds for that kind is a probe. probeAt finds one by slot index and returns null when
 * the slot holds nothing or another type. Tests then read spans, runStatesSeen and
 * cycleChangeWrites to check the order and arguments of the manager's calls.
 */
#pragma once

// Module kinds for manager tests: a probe that records every span call the
// manager makes, registered under kind numbers that tests choose.

#include "TestModuleKind.h"
#include "PitchSequencerManager.h"

#include <vector>

// One recorded processBlock call; the defaulted equality lets tests compare whole expected
// sequences of calls at once.
struct SpanCall
{
    int numSamples = 0;
    int64_t blockTotal = 0;
    int startSample = 0;
    bool loopEndsHere = false;

    bool operator== (const SpanCall&) const noexcept = default;
};

inline std::ostream& operator<< (std::ostream& os, const SpanCall& s)
{
    // Gives gtest a readable failure message, e.g. {512, T1024, @0, end} for a span that ends the
    // loop and {512, T1024, @0} otherwise.
    return os << "{" << s.numSamples << ", T" << s.blockTotal << ", @" << s.startSample << (s.loopEndsHere ? ", end}" : "}");
}

class ProbeModule : public TestModuleKind
{
public:
    ProbeModule (ModuleContext* c, ChangeCallback cb, int initialProgressionType = 2,
                 std::vector<int> allowedTypes = { 1, 2, 3 })
        : TestModuleKind (c, std::move (cb), initialProgressionType, std::move (allowedTypes))
    {
    }

    void processBlock (juce::MidiBuffer& buffer, int numSamples, int64_t total, int start, bool loopEnds) override
    {
        // Both records are taken before the base call, so they hold the arguments and run state on
        // entry, even if processing then changes the run state.
        spans.push_back ({ numSamples, total, start, loopEnds });
        runStatesSeen.push_back (getRunState());
        MidiModule::processBlock (buffer, numSamples, total, start, loopEnds);
    }

    int getChangesPerCycle() override { return cycleChanges; }
    void setChangesPerCycle (int count) override
    {
        cycleChanges = count;
        // Every write is logged, repeats of the same count included, so tests can tell how often
        // the manager set it and in what order.
        cycleChangeWrites.push_back (count);
    }

    int restarts() const { return resets; }
    double elapsed() const { return elapsedProgressionSamples; }
    bool stepIsPending() const { return stepPending; }

    // Spans that ended the loop.
    int loopEnds() const
    {
        int count = 0;
        for (const auto& s : spans)
            count += s.loopEndsHere ? 1 : 0;
        return count;
    }

    int cycleChanges = -1;   // makes no per-cycle changes
    std::vector<int> cycleChangeWrites;
    std::vector<SpanCall> spans;
    std::vector<ModuleRunState> runStatesSeen;
};

// Registers the probe under `kind` (with the given initial progression type
// and allowed types).
inline void registerProbe (PitchSequencerManager& manager, int kind, int progressionType = 2,
                           std::vector<int> allowedTypes = { 1, 2, 3 })
{
    // The lambda captures copies of the type and the allowed list, so each module created later
    // gets them after this function has returned.
    manager.setModuleCreatorForTesting (kind, [progressionType, allowedTypes] (ModuleContext* c, MidiModule::ChangeCallback cb)
    {
        return std::make_unique<ProbeModule> (c, std::move (cb), progressionType, allowedTypes);
    });
}

inline ProbeModule* probeAt (PitchSequencerManager& manager, int index)
{
    return dynamic_cast<ProbeModule*> (manager.getModule (index));
}
