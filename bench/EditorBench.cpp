// Cost of one tick of the editor's root plus one full paint of its 784 x 580
// area (backdrop, pages, title and logo), at window scales 0.5, 1 and 2, on
// the start page and on the main page. The root repaints everything on each
// of its 24 ticks a second, so this is the editor's steady cost on the
// message thread. The first paint at a scale (pictures made for it) is
// left out. The busiest tick is the main page with an open Morph stage whose
// values change at every tick, so the landscape behind it is redrawn too.

#include "tools/shots/RootViews.h"
#include "editor/home/SequenceVisual.h"
#include "editor/widgets/StandardKnob.h"
#include "engine/kinds/TuringMachineMidiModule.h"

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
        // The window's scale, as an editor at that scale stores it: the
        // landscape is drawn at the size shown.
        view.getProcessor().windowScale = scale;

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

    void busiestPageTick (benchmark::State& state)
    {
        const auto scale = (float) state.range (0) / 100.0f;

        RootView view ({ LumivaneAudioProcessor::midiOutputDestination, 300, 1 });
        auto& root = view.getRoot();
        auto& processor = view.getProcessor();
        processor.windowScale = scale;

        auto& manager = processor.manager;
        manager.requestModuleTypeChange (0, PitchSequencerManager::SequencerType::TuringMachine, false);
        manager.applyQueuedEdits();
        auto& page = root.getHomePage();
        page.refresh();
        page.selectStage (0);
        page.openStage (0);
        auto* morph = dynamic_cast<TuringMachineMidiModule*> (manager.getModule (0));
        if (morph == nullptr)
        {
            state.SkipWithError ("no Morph stage");
            return;
        }

        juce::Image image (juce::Image::ARGB, juce::roundToInt (784 * scale), juce::roundToInt (580 * scale), true);
        const auto paint = [&]
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            root.paintEntireComponent (g, true);
        };
        root.timerCallback();
        paint();

        const int drawsBefore = page.sequenceVisualState.drawCount;
        int tick = 0;
        for (auto _ : state)
        {
            // As a pitch played in from outside: the panel follows it on the tick.
            morph->setStagePitch (tick % 8, (tick * 5) % 13 - 6, true);
            ++tick;
            root.timerCallback();
            paint();
            benchmark::DoNotOptimize (image.getPixelData());
        }
        state.counters["redraws per tick"] = (double) (page.sequenceVisualState.drawCount - drawsBefore) / (double) juce::jmax (1, tick);
    }
}

// One drawing of the sequence visual for a stage of 32 sliders (16 drawn),
// a value changed before each so every call draws.
static void sequenceVisualRender (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    juce::Component target, panel;
    target.setSize (784, 508);
    panel.setBounds (0, 60, 784, 300);
    target.addAndMakeVisible (panel);
    juce::OwnedArray<StandardKnob> knobs;
    juce::Array<StandardKnob*> controls;
    juce::Array<int> states;
    for (int i = 0; i < 32; ++i)
    {
        auto* k = knobs.add (new StandardKnob());
        k->setSliderStyle (juce::Slider::LinearVertical);
        k->setRange (0.0, 1.0);
        k->setValue ((i * 7 % 11) / 11.0, juce::dontSendNotification);
        k->setBounds (10 + 24 * i, 10, 20, 260);
        panel.addAndMakeVisible (k);
        controls.add (k);
        states.add (i == 3 ? 2 : 1);
    }
    juce::Image texture (juce::Image::RGB, 1024, 1024, true);
    SequenceVisualState visual;

    int tick = 0;
    for (auto _ : state)
    {
        knobs[tick % 16]->setValue (((tick * 5) % 13) / 13.0, juce::dontSendNotification);
        ++tick;
        renderSequenceVisual (visual, controls, states, &target, 32, target.getLocalBounds(), texture, scale);
        benchmark::DoNotOptimize (visual.displayImage.getPixelData());
    }
}

BENCHMARK (sequenceVisualRender)
    ->ArgNames ({ "scale%" })
    ->Arg (100)->Arg (200)
    ->Unit (benchmark::kMillisecond);

BENCHMARK (rootTickAndPaint)
    ->ArgNames ({ "scale%", "destination" })
    ->ArgsProduct ({ { 50, 100, 200 }, { LumivaneAudioProcessor::noDestination, LumivaneAudioProcessor::midiOutputDestination } })
    ->Repetitions (5)
    ->ReportAggregatesOnly (true)
    ->Unit (benchmark::kMillisecond);

BENCHMARK (busiestPageTick)
    ->ArgNames ({ "scale%" })
    ->Arg (100)->Arg (200)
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
