// Runs the benchmarks and, after the usual report, compares the long chain
// with the naive chain of the same run: the median block of each, their
// ratio, how the chain's cost grows as the events double, and what a minute
// of unreleased notes does to it.

#include "ChainBench.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace
{
    // Keeps the counters of every run, by name ("chain13_vs_naive/32").
    class CounterCollector : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& reports) override
        {
            for (const auto& run : reports)
                if (run.run_type == Run::RT_Iteration && ! run.error_occurred)
                    for (const auto& [name, counter] : run.counters)
                        counters[run.run_name.function_name + "/" + run.run_name.args][name] = counter.value;

            ConsoleReporter::ReportRuns (reports);
        }

        double get (const std::string& run, int events, const std::string& counter) const
        {
            const auto r = counters.find (run + "/" + std::to_string (events));
            if (r == counters.end())
                return std::nan ("");
            const auto c = r->second.find (counter);
            return c != r->second.end() ? c->second : std::nan ("");
        }

        bool empty() const { return counters.empty(); }

    private:
        std::map<std::string, std::map<std::string, double>> counters;
    };

    void printComparison (const CounterCollector& c)
    {
        std::printf ("\nMedian block of 512 samples (us): the 13-module chain against the naive chain\n");
        std::printf ("%8s %12s %12s %8s\n", "events", "chain", "naive", "ratio");

        for (const int events : { 4, 32, 128, 512 })
            std::printf ("%8d %12.2f %12.2f %8.3f\n", events, c.get ("chain13_vs_naive", events, "chain_us"),
                         c.get ("chain13_vs_naive", events, "naive_us"), c.get ("chain13_vs_naive", events, "ratio"));

        // Growth per doubling of the events, as a geometric mean over each range.
        auto perDoubling = [&c] (int from, int to)
        {
            return std::pow (c.get ("chain13_vs_naive", to, "chain_us") / c.get ("chain13_vs_naive", from, "chain_us"),
                             1.0 / std::log2 ((double) to / from));
        };
        std::printf ("cost per doubling of the events: 32->128 %.2fx, 128->512 %.2fx, 32->512 %.2fx\n",
                     perDoubling (32, 128), perDoubling (128, 512), perDoubling (32, 512));

        std::printf ("\nAfter a minute with a note-on in every block left unreleased, and released (us):\n");
        std::printf ("%8s %20s %20s\n", "events", "unreleased", "released");
        std::printf ("%8s %10s %9s %10s %9s\n", "", "median", "99%", "median", "99%");
        for (const int events : { 32, 512 })
            std::printf ("%8d %10.2f %9.2f %10.2f %9.2f\n", events, c.get ("chain13_unreleased", events, "unreleased_us"),
                         c.get ("chain13_unreleased", events, "unreleased_p99_us"),
                         c.get ("chain13_unreleased", events, "released_us"),
                         c.get ("chain13_unreleased", events, "released_p99_us"));
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    registerChainBenchmarks();

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    CounterCollector reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    if (! reporter.empty())
        printComparison (reporter);

    benchmark::Shutdown();
    return 0;
}
