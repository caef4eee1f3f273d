// The selected stage's option overlays on the main page: the mode panel for
// a Step, a Beat and a Branch stage (and the two Transpose forms), the
// progression panel in MIDI-chain and client modes.

#include "RootViews.h"
#include "ShotRegistry.h"

#include "engine/MidiModule.h"

namespace
{
    constexpr int chainOutput = LumivaneAudioProcessor::midiOutputDestination;

    using Kind = PitchSequencerManager::SequencerType;

    // Fetches the module under chainLock and returns a reference to it; the result of getModule is
    // dereferenced unchecked, so index must name an existing stage.
    MidiModule& moduleAt (PitchSequencerManager& manager, int index)
    {
        const juce::ScopedLock cl (manager.chainLock);
        return *manager.getModule (index);
    }

    // The chain's Step stage (and an added kind when given), the stage at
    // `index` open, then the set-up and the button that opens the overlay.
    std::unique_ptr<juce::Component> optionView (int addedKind, int index,
                                                 const std::function<void (MidiModule&)>& setUp, bool progression)
    {
        // Every option view uses chain output, 120 ticks and seed 7, so their backdrops match.
        auto view = std::make_unique<RootView> (RootView::Setup { chainOutput, 120, 7 });
        auto& page = view->getRoot().getHomePage();
        auto& manager = view->getProcessor().manager;
        // 0 means no extra stage; with one added after the chain's Step stage at 0, index 1 names
        // the new stage.
        if (addedKind != 0)
            manager.addModule (addedKind, true);
        // The page is refreshed after addModule and before selecting, so the stage at index
        // already exists on the page.
        page.refresh();
        page.selectStage (index);
        page.openStage (index);
        setUp (moduleAt (manager, index));
        page.updateStageButton();   // the set-up changed the module behind the page's back
        page.refresh();

        (progression ? page.progressionButton : page.stageButton).onClick();
        // The overlay is opened before these three ticks, so the snapshot shows it after they have
        // run.
        for (int i = 0; i < 3; ++i)
            view->getRoot().timerCallback();
        return view;
    }

    // Same root as optionView, but the manager is turned into a client with four loopers and stage
    // 0 into a Step stage before the page shows the client.
    std::unique_ptr<juce::Component> clientProgressionView()
    {
        auto view = std::make_unique<RootView> (RootView::Setup { chainOutput, 120, 7 });
        auto& page = view->getRoot().getHomePage();
        auto& manager = view->getProcessor().manager;
        manager.resetForClient();
        manager.setActiveLooperOrOutputCount (4);
        // A client's Shift stage never advances; a Step stage offers every choice.
        manager.requestModuleTypeChange (0, Kind::StepSequencer, false);
        // The queued edit is applied before rebuildAllStages, so the rebuilt page sees the Step
        // stage.
        manager.applyQueuedEdits();
        page.showGlasstideClient();
        page.rebuildAllStages();
        page.refresh();
        page.openStage (0);
        page.progressionButton.onClick();
        for (int i = 0; i < 3; ++i)
            view->getRoot().timerCallback();
        return view;
    }

    // Copies the progression, changes only its type and sets it back, so the other progression
    // fields keep their values.
    void setProgressionType (MidiModule& m, ProgressionType type)
    {
        auto p = m.getProgression();
        p.type = type;
        m.setProgression (p, true);
    }
}

void registerStageOptionViews (ShotRegistry& registry)
{
    registry.add ("home.mode-step", "Mode panel of a Step stage in Generate",
                  [] { return optionView (0, 0, [] (MidiModule&) {}, false); });
    registry.add ("home.mode-step-notes", "Mode panel of a Step stage advancing on notes: relative length disabled, Reset off",
                  [] { return optionView (0, 0, [] (MidiModule& m) { setProgressionType (m, ProgressionType::NoteReceived); },
                                          false); });
    registry.add ("home.mode-step-transpose", "Mode panel of a Step stage in Transpose",
                  [] { return optionView (0, 0, [] (MidiModule& m) { m.setMode (2, 0, true); }, false); });
    registry.add ("home.mode-branch", "Mode panel of a Step stage in Branch",
                  [] { return optionView (0, 0, [] (MidiModule& m) { m.setMode (3, 0, true); }, false); });
    // Kind::Rhythm adds a Beat stage, which index 1 then opens and sets to mode 1.
    registry.add ("home.mode-beat", "Mode panel of a Beat stage in Generate",
                  [] { return optionView (Kind::Rhythm, 1, [] (MidiModule& m) { m.setMode (1, 0, true); }, false); });
    registry.add ("home.mode-beat-rearrange", "Mode panel of a Beat stage in Rearrange",
                  [] { return optionView (Kind::Rhythm, 1, [] (MidiModule& m) { m.setMode (2, 0, true); }, false); });
    // The Chord stage keeps the mode it is added with; the set-up changes nothing.
    registry.add ("home.mode-chord", "Mode panel of a Chord stage: Branch only",
                  [] { return optionView (Kind::Chord, 1, [] (MidiModule&) {}, false); });
    registry.add ("home.progression-chain", "Progression panel in MIDI-chain mode: a synced time period",
                  [] { return optionView (0, 0, [] (MidiModule&) {}, true); });
    // Turning synced off and giving 1.25 seconds yields the free time period in the description.
    registry.add ("home.progression-free", "Progression panel with a free time period",
                  [] { return optionView (0, 0, [] (MidiModule& m)
                  {
                      auto p = m.getProgression();
                      p.synced = false;
                      p.seconds = 1.25;
                      m.setProgression (p, true);
                  }, true); });
    registry.add ("home.progression-notes", "Progression panel advancing on received notes, with the channel knob",
                  [] { return optionView (0, 0, [] (MidiModule& m) { setProgressionType (m, ProgressionType::NoteReceived); },
                                          true); });
    // Needs its own builder because the manager must become a client before the page is rebuilt.
    registry.add ("home.progression-client", "Progression panel for a Glass Tide client",
                  [] { return clientProgressionView(); });
}
