// The Beat and Timing panels on the editor's background, in the overview
// (the stage area) and with their stage open, in each rhythm type, view and
// timing mode.

#include "PanelSizedView.h"
#include "ShotRegistry.h"

#include "editor/modules/RhythmSequencerComponent.h"
#include "editor/modules/TimingSequencerComponent.h"
#include "engine/PitchSequencerManager.h"
#include "engine/kinds/RhythmMidiModule.h"
#include "engine/kinds/TimingMidiModule.h"

namespace
{
    // Builds one panel inside a PanelSizedView: the factory adds a module of the given kind, takes
    // it as module 1, lets setUpModule configure it and creates the panel for it. The panel is
    // then polled once before setUpPanel runs, so views switched there start from the module's
    // state.
    template <typename Panel, typename Module>
    std::unique_ptr<juce::Component> panelView (int kind, bool open, const std::function<void (Module&)>& setUpModule,
                                                const std::function<void (Panel&)>& setUpPanel)
    {
        auto view = std::make_unique<PanelSizedView> (false, open, [&] (PitchSequencerManager& m)
        {
            m.addModule (kind, true);
            // Index 1 is taken to be the module just added; the jassert stops debug builds when it
            // has another type.
            auto* module = dynamic_cast<Module*> (m.getModule (1));
            jassert (module != nullptr);
            setUpModule (*module);

            // Only the Rhythm panel takes a page mode, fixed to midiChain here; the other panel
            // type is built from link, manager, module and entry id alone.
            if constexpr (std::is_same_v<Panel, RhythmSequencerComponent>)
                return std::make_unique<Panel> (PanelLink::none(), m, module, ProductTypes::PageMode::midiChain,
                                                m.getModuleEntryId (1));
            else
                return std::make_unique<Panel> (PanelLink::none(), m, module, m.getModuleEntryId (1));
        });

        // A reference dynamic_cast throws std::bad_cast if the view holds a panel of another type.
        auto& panel = dynamic_cast<Panel&> (view->getPanel());
        panel.poll();
        setUpPanel (panel);
        return view;
    }

    // Registers a Rhythm view as "beat." plus the name. The lambda copies the set-up functions and
    // the open flag, so each later build can run them; the default panel set-up does nothing.
    void addBeat (ShotRegistry& r, const juce::String& name, const juce::String& description, bool open,
                  std::function<void (RhythmMidiModule&)> setUpModule,
                  std::function<void (RhythmSequencerComponent&)> setUpPanel = [] (RhythmSequencerComponent&) {})
    {
        r.add ("beat." + name, description, [=]
        {
            return panelView (PitchSequencerManager::Rhythm, open, setUpModule, setUpPanel);
        });
    }

    // Same as addBeat for the Timing kind, under "timing." plus the name.
    void addTiming (ShotRegistry& r, const juce::String& name, const juce::String& description, bool open,
                    std::function<void (TimingMidiModule&)> setUpModule,
                    std::function<void (TimingSequencerComponent&)> setUpPanel = [] (TimingSequencerComponent&) {})
    {
        r.add ("timing." + name, description, [=]
        {
            return panelView (PitchSequencerManager::Timing, open, setUpModule, setUpPanel);
        });
    }

    // Twelve steps in Morph with stages 1, 2, 5 and 9 on and steps 2 and 9 locked; voice 0 is
    // advanced twice before the shot.
    void morphWithLocks (RhythmMidiModule& m)
    {
        m.setSequenceLength (12, true);
        m.setRhythmType (RhythmMidiModule::RhythmType::Morph);
        m.setChangesPerLoop (2);
        m.setChangeFrequency (4);
        for (int step : { 1, 2, 5, 9 })
            m.setStageOn (step, true, true);
        for (int step : { 2, 9 })
            m.toggleStepLocked (step);
        m.advanceVoice (0);
        m.advanceVoice (0);
    }
}

void registerBeatTimingViews (ShotRegistry& r)
{
    // The empty set-up shows the module as addModule creates it.
    addBeat (r, "euclidean", "Beat overview: three pulses on eight steps", false, [] (RhythmMidiModule&) {});
    addBeat (r, "euclidean-open", "Beat open: length rocker, type box, pulses and offset knobs", true,
             [] (RhythmMidiModule& m)
             {
                 m.setSequenceLength (16, true);
                 m.setEuclideanPulses (5);
                 m.setEuclideanRotation (2);
             });
    addBeat (r, "morph-open", "Beat open in the Morph type: locked steps, the current step, rate knobs and hint",
             true, morphWithLocks);
    addBeat (r, "custom-open", "Beat open in the Custom type: nine steps in two rows, Euclidean knobs disabled", true,
             [] (RhythmMidiModule& m)
             {
                 m.setSequenceLength (9, true);
                 m.setStageOn (8, true, true);
                 m.setStageOn (4, true, true);
             });
    addBeat (r, "full-32", "Beat overview with all 32 steps", false,
             [] (RhythmMidiModule& m)
             {
                 m.setSequenceLength (32, true);
                 m.setEuclideanPulses (11);
             });
    // Per the descriptions, one nextSecondaryView call gives the note-length view, and the two
    // calls in the velocity entry below give the velocity view.
    addBeat (r, "note-lengths", "Beat open, note-length view: per-step knobs over dimmed pads", true,
             [] (RhythmMidiModule& m)
             {
                 m.setSequenceLength (12, true);
                 m.setStepGateFactor (0, 0.5);
                 m.setStepGateFactor (3, 2.0);
             },
             [] (RhythmSequencerComponent& p) { p.nextSecondaryView(); });
    addBeat (r, "velocity", "Beat overview, velocity view", false,
             [] (RhythmMidiModule& m) { m.setStepVelocityFactor (3, 0.25); },
             [] (RhythmSequencerComponent& p)
             {
                 p.nextSecondaryView();
                 p.nextSecondaryView();
             });

    // Each Timing entry polls the panel a second time, after the poll in panelView.
    addTiming (r, "swing", "Timing overview in Swing: title, swing knob between its circles", false,
               [] (TimingMidiModule& m) { m.setSwingAmount (0.3); },
               [] (TimingSequencerComponent& p) { p.poll(); });
    addTiming (r, "swing-open", "Timing open in Swing: mode box, division box", true,
               [] (TimingMidiModule& m) { m.setSwingAmount (0.8); },
               [] (TimingSequencerComponent& p) { p.poll(); });
    addTiming (r, "swing-eighth-open", "Timing open in Swing at eighth notes, 62 %", true,
               [] (TimingMidiModule& m)
               {
                   m.setSwingDivision (1);
                   m.setSwingAmount (0.24);
               },
               [] (TimingSequencerComponent& p) { p.poll(); });
    addTiming (r, "humanize", "Timing overview in Humanize, the mark flashing", false,
               [] (TimingMidiModule& m) { m.setTimingMode (2); },
               [] (TimingSequencerComponent& p) { p.poll(); });
    addTiming (r, "humanize-open", "Timing open in Humanize: the delay knob, a new random delay flashing", true,
               [] (TimingMidiModule& m)
               {
                   m.setTimingMode (2);
                   m.setRandomRange (120, true);
                   // lastDelay and activity are written directly, so the panel shows a fresh
                   // random delay without any playback.
                   m.lastDelay = 80;
                   m.activity = true;
               },
               [] (TimingSequencerComponent& p) { p.poll(); });
    addTiming (r, "custom", "Timing overview in Custom: one pair per step, the current one marked", false,
               [] (TimingMidiModule& m)
               {
                   // Eight delays, one per step; customPosition 3 selects the fourth step as the
                   // marked one.
                   m.setTimingMode (3);
                   const int delays[] = { 0, 20, 50, 120, 250, 10, 35, 80 };
                   for (int i = 0; i < 8; ++i)
                       m.setStepDelay (i, delays[i], true);
                   m.customPosition = 3;
               },
               [] (TimingSequencerComponent& p) { p.poll(); });
    addTiming (r, "custom-open", "Timing open in Custom with nine steps: two rows of knobs and the rocker", true,
               [] (TimingMidiModule& m)
               {
                   // Nine steps with delays i * 25, from 0 up to 200; position 8 is the last step.
                   m.setTimingMode (3);
                   m.setCustomLength (9, true);
                   for (int i = 0; i < 9; ++i)
                       m.setStepDelay (i, i * 25, true);
                   m.customPosition = 8;
               },
               [] (TimingSequencerComponent& p) { p.poll(); });
}
