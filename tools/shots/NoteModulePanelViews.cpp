// The MIDI, Sum, Chord and Channels panels where the home page puts them,
// in the overview and with the stage open, with their live marks showing.

#include "PagePanelView.h"
#include "ShotRegistry.h"

#include "editor/modules/ChannelsSequencerComponent.h"
#include "editor/modules/ChordSequencerComponent.h"
#include "editor/modules/PitchMidiSequencerComponent.h"
#include "editor/modules/PitchSquareSumsComponent.h"
#include "engine/kinds/ChannelsMidiModule.h"
#include "engine/kinds/ChordMidiModule.h"
#include "engine/kinds/MidiControllerMidiModule.h"
#include "engine/PitchSequencerManager.h"
#include "engine/kinds/SquaresMidiModule.h"

namespace
{
    using PanelView = PagePanelView;

    // Returns a `Build` that keeps `pageMode` by value; the reference `dynamic_cast` throws
    // `std::bad_cast` unless the chain's module really is a `MidiControllerMidiModule`, so every
    // view using it passes kind 2 to `PagePanelView`.
    PanelView::Build midiPanel (int pageMode)
    {
        return [pageMode] (PitchSequencerManager& m, MidiModule& module)
        {
            return std::make_unique<PitchMidiSequencerComponent> (PanelLink::none(), m,
                                                                  dynamic_cast<MidiControllerMidiModule&> (module), 1,
                                                                  pageMode);
        };
    }

    // The same as `midiPanel` for a `SquaresMidiModule`; the views that use it all pass kind 6.
    PanelView::Build sumPanel (int pageMode)
    {
        return [pageMode] (PitchSequencerManager& m, MidiModule& module)
        {
            return std::make_unique<PitchSquareSumsComponent> (PanelLink::none(), m,
                                                               dynamic_cast<SquaresMidiModule&> (module), 1, pageMode);
        };
    }

    // A plain function with the `Build` signature; the chord panel takes no page mode, and its
    // views pass kind 9.
    std::unique_ptr<SequencerComponent> chordPanel (PitchSequencerManager& m, MidiModule& module)
    {
        return std::make_unique<ChordSequencerComponent> (PanelLink::none(), m, dynamic_cast<ChordMidiModule&> (module), 1);
    }

    // Needs kind 10 in the chain, or the cast throws.
    std::unique_ptr<SequencerComponent> channelsPanel (PitchSequencerManager& m, MidiModule& module)
    {
        return std::make_unique<ChannelsSequencerComponent> (PanelLink::none(), m,
                                                             dynamic_cast<ChannelsMidiModule&> (module), 1);
    }

    // Stores the note message and raises `noteOnReceived`, which `PagePanelView` reads when it
    // polls the panel right after building it, so the panel shows its note marks. Example:
    // `receiveNote (m, 2, 67)` leaves note 67 on channel 2 at velocity 100.
    void receiveNote (PitchSequencerManager& m, int channel, int note)
    {
        m.setLastNoteOn (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100));
        m.noteOnReceived = true;
    }
}

void registerNoteModulePanelViews (ShotRegistry& registry)
{
    // Client mode, kind 2, closed, with no preparation, so the panel shows its state before any
    // note arrives.
    registry.add ("panels.midi", "MIDI panel for a client with four loopers, before any note",
                  [] { return std::make_unique<PanelView> (true, 2, false, nullptr, midiPanel (ProductTypes::PageMode::glasstide)); });
    registry.add ("panels.midi-note", "MIDI panel just after a note on channel 2: the last-note button and the flash",
                  [] { return std::make_unique<PanelView> (true, 2, false, [] (PitchSequencerManager& m, MidiModule& module)
                  {
                      // `getProgression` returns a copy, so the edited progression must be written
                      // back with `setProgression` to take effect.
                      auto progression = module.getProgression();
                      progression.channelFilter[1] = 2;
                      progression.channelFilter[2] = 5;
                      module.setProgression (progression, true);
                      // The note is received after the progression is set, so the panel is polled
                      // with both in place.
                      receiveNote (m, 2, 67);
                  }, midiPanel (ProductTypes::PageMode::glasstide)); });
    registry.add ("panels.midi-seven", "MIDI panel with seven outputs: the smaller knobs",
                  [] { return std::make_unique<PanelView> (true, 2, false, [] (PitchSequencerManager& m, MidiModule&)
                  {
                      // Setting seven outputs in the `Prepare` step means the panel is built for
                      // seven outputs from the start.
                      m.setActiveLooperOrOutputCount (7);
                  }, midiPanel (ProductTypes::PageMode::fernhollow)); });

    // Not a client: kind 6 in MIDI-output mode, with the stage closed.
    registry.add ("panels.sum", "Sum panel in the overview: four stage sliders",
                  [] { return std::make_unique<PanelView> (false, 6, false, nullptr, sumPanel (ProductTypes::PageMode::midiChain)); });
    registry.add ("panels.sum-open", "Sum panel with the stage open: sliders, periods, stage count, output",
                  [] { return std::make_unique<PanelView> (false, 6, true, [] (PitchSequencerManager&, MidiModule& module)
                  {
                      // Voice 0 is advanced two steps before the panel is built and polled.
                      for (int i = 0; i < 2; ++i)
                          module.advanceVoice (0);
                  }, sumPanel (ProductTypes::PageMode::midiChain)); });
    registry.add ("panels.sum-open-eight", "Sum panel, eight stages, in Transpose mode by scale degrees",
                  [] { return std::make_unique<PanelView> (false, 6, true, [] (PitchSequencerManager&, MidiModule& module)
                  {
                      // Stage count is set through `SquaresMidiModule`, while mode and transpose
                      // type are set on the `MidiModule` base.
                      auto& sum = dynamic_cast<SquaresMidiModule&> (module);
                      sum.setStageCount (8, true);
                      // The mode is set before the transpose type, and the voice is advanced last,
                      // once all settings are in place.
                      module.setMode ((int) ModuleMode::Transpose, 0, true);
                      module.setTransposeType (1, false, true);
                      module.advanceVoice (0);
                  }, sumPanel (ProductTypes::PageMode::midiChain)); });
    // The `afterBuild` step runs after the stage is expanded and polled, so the edit view replaces
    // the panel's stage view.
    registry.add ("panels.sum-edit", "Sum panel's stage edit view: note length and velocity per stage",
                  [] { return std::make_unique<PanelView> (false, 6, true, nullptr, sumPanel (ProductTypes::PageMode::midiChain),
                                                           [] (SequencerComponent& p) { p.setStageEditView (true); }); });

    registry.add ("panels.chord", "Chord panel: two harmonies and three off",
                  [] { return std::make_unique<PanelView> (false, 9, false, nullptr, chordPanel); });
    registry.add ("panels.chord-flash", "Chord panel just after a harmonised note, with wide intervals",
                  [] { return std::make_unique<PanelView> (false, 9, false, [] (PitchSequencerManager&, MidiModule& module)
                  {
                      auto& chord = dynamic_cast<ChordMidiModule&> (module);
                      // Harmonies 2 and 3 go to -14 and 14; the others keep their defaults.
                      chord.setHarmony (2, -14, true);
                      chord.setHarmony (3, 14, true);
                      // `chordPlayed` is set by hand so the first poll shows the flash without a
                      // note being sent.
                      chord.chordPlayed = true;
                  }, chordPanel); });

    registry.add ("panels.channels", "Channels panel: Rotate to channel 1",
                  [] { return std::make_unique<PanelView> (false, 10, false, nullptr, channelsPanel); });
    registry.add ("panels.channels-flash", "Channels panel in Duplicate mode just after a note",
                  [] { return std::make_unique<PanelView> (false, 10, false, [] (PitchSequencerManager&, MidiModule& module)
                  {
                      auto& channels = dynamic_cast<ChannelsMidiModule&> (module);
                      // Outputs 1 and 3 are sent to channels 4 and 16 before the mode changes to
                      // Duplicate.
                      channels.setOutputChannel (1, 4, true);
                      channels.setOutputChannel (3, 16, true);
                      channels.setDistributionMode ((int) ChannelsMode::Duplicate, true);
                      // `activity` is raised so the poll after the build shows the activity mark.
                      channels.activity = true;
                  }, channelsPanel); });
    registry.add ("panels.channels-shift-register", "Channels panel in Shift register mode, its longest method name",
                  [] { return std::make_unique<PanelView> (false, 10, false, [] (PitchSequencerManager&, MidiModule& module)
                  {
                      // Only the mode changes; every other setting keeps the defaults of a freshly
                      // added Channels module.
                      dynamic_cast<ChannelsMidiModule&> (module).setDistributionMode ((int) ChannelsMode::ShiftRegister, true);
                  }, channelsPanel); });
}
