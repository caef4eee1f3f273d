// Cost of one tick of the editor's root plus one full paint of its 784 x 580
// area (backdrop, pages, title and logo), at window scales 0.5, 1 and 2, on
// the start page and on the main page. The root repaints everything on each
// of its 24 ticks a second, so this is the editor's steady cost on the
// message thread. The first paint at a scale (pictures made for it) is
// left out.

#include "tools/shots/RootViews.h"

#include <benchmark/benchmark.h>

namespace
{
    void rootTickAndPaint (benchmark::State& state)
    {
        const auto scale = (float) state.range (0) / 100.0f;
        const auto destination = (int) state.range (1);

        // Strips and far pictures already under way.
        RootView view ({ destination, 300, 1 });
        auto& root = view.getRoot();

        juce::Image image (juce::Image::ARGB, juce::roundToInt (784 * scale), juce::roundToInt (580 * scale), true);
        const auto paint = [&]
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            root.paintEntireComponent (g, true);
        };
        paint();

        for (auto _ : state)
        {
            root.timerCallback();
            paint();
            benchmark::DoNotOptimize (image.getPixelData());
        }
    }
}

BENCHMARK (rootTickAndPaint)
    ->ArgNames ({ "scale%", "destination" })
    ->ArgsProduct ({ { 50, 100, 200 }, { 0, 1 } })
    ->Repetitions (5)
    ->ReportAggregatesOnly (true)
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
