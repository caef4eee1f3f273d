// The Brownian, Probability and Limiter panels where the home page puts
// them, in the overview and with the stage open, with filled histories.

#include "PagePanelView.h"
#include "ShotRegistry.h"

#include "editor/modules/BrownianSequencerComponent.h"
#include "editor/modules/LimiterSequencerComponent.h"
#include "editor/modules/ProbabilitySequencerComponent.h"
#include "engine/kinds/BrownianMidiModule.h"
#include "engine/kinds/LimiterMidiModule.h"
#include "engine/PitchSequencerManager.h"
#include "engine/kinds/ProbabilityMidiModule.h"

namespace
{
    using PanelView = PagePanelView;

    // Returns a build function rather than a panel so the same Brownian walk can be shown under
    // different page modes; the captured pageMode is passed on as the component's last argument,
    // and the reference dynamic_cast throws std::bad_cast if the module handed in is not a
    // BrownianMidiModule.
    PanelView::Build brownianPanel (int pageMode)
    {
        return [pageMode] (PitchSequencerManager& m, MidiModule& module)
        {
            return std::make_unique<BrownianSequencerComponent> (PanelLink::none(), m,
                                                                 dynamic_cast<BrownianMidiModule&> (module), 1, pageMode);
        };
    }

    // Same shape as brownianPanel but with no page mode, so it can be passed directly as the build
    // function.
    std::unique_ptr<SequencerComponent> probabilityPanel (PitchSequencerManager& m, MidiModule& module)
    {
        return std::make_unique<ProbabilitySequencerComponent> (PanelLink::none(), m,
                                                                dynamic_cast<ProbabilityMidiModule&> (module), 1);
    }

    std::unique_ptr<SequencerComponent> limiterPanel (PitchSequencerManager& m, MidiModule& module)
    {
        return std::make_unique<LimiterSequencerComponent> (PanelLink::none(), m,
                                                            dynamic_cast<LimiterMidiModule&> (module), 1);
    }

    // Fills the Brownian history: after setting the range to -5..6, twenty-three advances of voice
    // 0 give the 23 steps the overview shot's title names.
    void walk (PitchSequencerManager&, MidiModule& module)
    {
        auto& brownian = dynamic_cast<BrownianMidiModule&> (module);
        brownian.setRange (-5, 6, true);
        for (int i = 0; i < 23; ++i)
            brownian.advanceVoice (0);
    }

    // Three steps, the second current, and twelve notes of which some were dropped.
    void judge (PitchSequencerManager&, MidiModule& module)
    {
        auto& probability = dynamic_cast<ProbabilityMidiModule&> (module);
        probability.setLength (3);
        probability.setProbability (0, 1.0, true);
        probability.setProbability (1, 0.25, true);
        probability.setProbability (2, 0.6, true);
        // A single advance before any note arrives moves the current step off the first one.
        probability.advanceVoice (0);

        const int notes[] { 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 72, 67 };
        const bool passes[] { true, false, true, true, false, true, true, false, true, true, false, true };
        for (size_t i = 0; i < std::size (notes); ++i)
        {
            // Step 1's chance is forced to 1.0 or 0.0 before each note, so whether that note is
            // kept comes from passes[i] and not from chance; for example 60 passes and 62 is
            // dropped.
            probability.setProbability (1, passes[i] ? 1.0 : 0.0, true);
            // Each note goes in its own fresh buffer as a note-on at sample 0 of a 64-sample
            // block, one processBlock call per note.
            juce::MidiBuffer buffer;
            buffer.addEvent (juce::MidiMessage::noteOn (1, notes[i], (juce::uint8) 100), 0);
            probability.processBlock (buffer, 64, 0, 0, false);
        }
        // The last forced value was 1.0, so this puts back the 0.25 the dial should show.
        probability.setProbability (1, 0.25, true);
    }
}

void registerValueHistoryPanelViews (ShotRegistry& registry)
{
    registry.add ("panels.brownian", "Brownian panel in the overview after 23 steps",
                  [] { return std::make_unique<PanelView> (false, 7, false, walk, brownianPanel (ProductTypes::PageMode::midiChain)); });
    registry.add ("panels.brownian-open", "Brownian panel open in the MIDI chain: steps, range, chance, boundary",
                  [] { return std::make_unique<PanelView> (false, 7, true, walk, brownianPanel (ProductTypes::PageMode::midiChain)); });
    registry.add ("panels.brownian-client", "Brownian panel open for a client: range in semitones",
                  [] { return std::make_unique<PanelView> (true, 7, true, walk, brownianPanel (ProductTypes::PageMode::glasstide)); });

    registry.add ("panels.probability", "Probability panel in the overview: three steps, the second current, notes",
                  [] { return std::make_unique<PanelView> (false, 8, false, judge, probabilityPanel); });
    registry.add ("panels.probability-open", "Probability panel open: the step rocker",
                  [] { return std::make_unique<PanelView> (false, 8, true, judge, probabilityPanel); });
    // Runs judge with its three steps first and only then lengthens to eight, so the history is
    // the three-step one and steps 3 to 7 keep whatever values the module already holds.
    registry.add ("panels.probability-eight", "Probability panel open with eight steps: the small dials",
                  [] { return std::make_unique<PanelView> (false, 8, true, [] (PitchSequencerManager& m, MidiModule& module)
                  {
                      judge (m, module);
                      dynamic_cast<ProbabilityMidiModule&> (module).setLength (8);
                  }, probabilityPanel); });

    registry.add ("panels.limiter", "Limiter panel: method, range knobs and the example dials",
                  [] { return std::make_unique<PanelView> (false, 12, false, nullptr, limiterPanel); });
    registry.add ("panels.limiter-open", "Limiter panel in the open stage, Min-max, range C1 to G4",
                  [] { return std::make_unique<PanelView> (false, 12, true, [] (PitchSequencerManager&, MidiModule& module)
                  {
                      auto& limiter = dynamic_cast<LimiterMidiModule&> (module);
                      limiter.setLimiterMode ((int) LimiterMode::MinMax, true);
                      // With note 0 named C-2, as noteName in the stock-preset tool names it, 36
                      // is C1 and 79 is G4.
                      limiter.setRange (36, 79, true);
                  }, limiterPanel); });
}
