/*
 * Drives the real HomePage against a processor built in a temporary folder, calling its methods
 * and button callbacks directly. refresh() stands in for the page's timer tick, and
 * manager().applyQueuedEdits() stands in for an audio block that applies queued chain edits. Most
 * tests first call showPage, which picks a mode and rebuilds the stage panels. They then check
 * visibility, bounds, texts, undo steps and the manager's retired modules. SequencerComponentTest
 * reuses the fixture to test the panel base class through EditingPanel, a panel that edits its
 * module's velocity.
 */
#include "ClientRecorder.h"
#include "EditorFixture.h"
#include "MouseEventFor.h"

#include "tests/processor/ProcessorFixture.h"

#include "editor/home/HomePage.h"
#include "editor/modules/ModuleKinds.h"
#include "editor/modules/PitchStepSequencerComponent.h"
#include "editor/modules/SequencerPanelFactory.h"

namespace
{
    using Kind = PitchSequencerManager::SequencerType;

    class HomePageTest : public EditorTest
    {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();
            // folder is declared before processor, so it is destroyed after it.
            processor = std::make_unique<LumivaneAudioProcessor> (testEnvironment (folder));
            // As the start page's MIDI choice: a fresh chain of one stage.
            processor->selectMidiOutput (false);
        }

        void TearDown() override
        {
            // The page holds references to the processor's state, undo manager, link and manager,
            // so it must go first.
            page.reset();
            processor.reset();
            // Module timers and deferred deletions run on the message thread.
            pumpMessagesUntil ([] { return false; }, 20);
            EditorTest::TearDown();
        }

        HomePage& makePage()
        {
            // The page is built from the processor's own parameter state, undo manager, client
            // link and manager, so the edits it makes land in the processor the test inspects.
            page = std::make_unique<HomePage> (*processor, processor->parameterState, processor->undoManager,
                                               processor->clientLink, processor->manager);
            // The same size the layout tests use, so the expected rectangles match.
            page->setBounds (0, 0, 784, 508);
            return *page;
        }

        // As the root shows it.
        HomePage& showPage (int mode = HomePage::midiChainMode)
        {
            // Reuses an existing page, so calling this again only switches the mode of the same
            // page.
            auto& p = page != nullptr ? *page : makePage();
            if (mode == HomePage::midiChainMode)
                p.showMidiChain();
            else if (mode == HomePage::glasstideMode)
                p.showGlasstideClient();
            else
                p.showFernhollowClient();
            // Switching the mode alone does not build the panels. The rebuild creates them for the
            // current chain.
            p.rebuildAllStages();
            p.setVisible (true);
            return p;
        }

        // Checks the five chain navigation buttons.
        static bool anyNavigationShown (const HomePage& p)
        {
            for (const auto* b : { &p.previousButton, &p.nextButton, &p.appendButton, &p.insertBeforeButton,
                                   &p.insertAfterButton })
                if (b->isVisible())
                    return true;
            return false;
        }

        PitchSequencerManager& manager() { return processor->manager; }

        TempFolder folder;
        std::unique_ptr<LumivaneAudioProcessor> processor;
        std::unique_ptr<HomePage> page;
    };
}

TEST_F (HomePageTest, BuiltWhilePlayingOnlyPauseAndStopWorkAndPaintingKeepsItSo)
{
    processor->playState = LumivaneAudioProcessor::playing;
    auto& p = showPage();

    EXPECT_FALSE (p.playButton.isEnabled());
    EXPECT_TRUE (p.playButton.dimmed);
    EXPECT_FALSE (p.playButton.interactive);
    EXPECT_TRUE (p.pauseButton.isEnabled());
    EXPECT_FALSE (p.pauseButton.dimmed);
    EXPECT_TRUE (p.stopButton.isEnabled());

    // Painting and then a tick must not enable play again while playing.
    render (p);
    p.refresh();
    EXPECT_FALSE (p.playButton.isEnabled());
    EXPECT_FALSE (p.playButton.interactive);
}

TEST_F (HomePageTest, TransportFollowsThePlayStateWithinOneTick)
{
    auto& p = showPage();
    EXPECT_TRUE (p.playButton.isEnabled());
    EXPECT_FALSE (p.pauseButton.isEnabled());
    EXPECT_FALSE (p.stopButton.isEnabled());

    struct Step { int state; bool play, pause, stop; };
    const Step steps[] = { { 0, false, true, true }, { 1, true, false, true }, { 2, true, false, false },
                           { 0, false, true, true } };
    // The last step returns from state 2 to state 0, so the buttons are checked coming back as
    // well.
    for (const auto& s : steps)
    {
        processor->playState = s.state;
        p.refresh();
        EXPECT_EQ (p.playButton.isEnabled(), s.play) << s.state;
        EXPECT_EQ (p.playButton.dimmed, ! s.play) << s.state;
        EXPECT_EQ (p.pauseButton.isEnabled(), s.pause) << s.state;
        EXPECT_EQ (p.stopButton.isEnabled(), s.stop) << s.state;
    }

    // A click answers at once, before the processor's state is read back.
    p.stopClicked();
    EXPECT_EQ (processor->playState.load(), (int) LumivaneAudioProcessor::stopped);
    EXPECT_TRUE (p.playButton.isEnabled());
    EXPECT_FALSE (p.stopButton.isEnabled());
}

TEST_F (HomePageTest, MidiChainShowsOnePanelPerStageWithItsNavigation)
{
    ASSERT_EQ (manager().getNumModules(), 1);
    auto& p = showPage();

    ASSERT_EQ (p.getNumStagePanels(), 1);
    // The default single-stage chain is a step sequencer, so its panel has this concrete type.
    auto* panel = dynamic_cast<PitchStepSequencerComponent*> (p.getSelectedPanel());
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isVisible());
    // Equal to the layout's overview stage panel.
    EXPECT_EQ (panel->getBounds(), (juce::Rectangle<int> (32, 36, 720, 314)));

    // A single stage: full-height "+" on both sides, no arrows.
    EXPECT_TRUE (p.insertBeforeButton.isVisible());
    EXPECT_EQ (p.insertBeforeButton.getBounds(), (juce::Rectangle<int> (0, 36, 32, 314)));
    EXPECT_TRUE (p.appendButton.isVisible());
    EXPECT_FALSE (p.previousButton.isVisible());
    EXPECT_FALSE (p.nextButton.isVisible());
    EXPECT_FALSE (p.insertAfterButton.isVisible());
    EXPECT_EQ (p.headerLabel.getText(), "Connected to MIDI");
    EXPECT_TRUE (p.rearrangeButton.isVisible());
    EXPECT_FALSE (p.reverseButton.isVisible());

    // Stages added outside the page reach it as chain events.
    manager().addModule (Kind::Randomizer, false);
    manager().addModule (Kind::Chord, false);
    // addModule outside the page changes nothing on screen until the tick reads the chain.
    p.refresh();
    ASSERT_EQ (p.getNumStagePanels(), 3);

    p.selectStage (1);
    EXPECT_TRUE (p.previousButton.isVisible());
    EXPECT_TRUE (p.nextButton.isVisible());
    EXPECT_TRUE (p.insertAfterButton.isVisible());
    EXPECT_FALSE (p.appendButton.isVisible());
    // Not the first stage, so the short insert-before from the layout shows above the previous
    // arrow.
    EXPECT_EQ (p.insertBeforeButton.getBounds().getHeight(), 78);
    EXPECT_FALSE (p.getStagePanel (0)->isVisible());
    EXPECT_TRUE (p.getStagePanel (1)->isVisible());
    EXPECT_EQ (p.stageTitleLabel.getText(), "2. Weight");

    // The last stage is compact: no scrim over it.
    p.selectStage (2);
    EXPECT_FALSE (p.nextButton.isVisible());
    EXPECT_TRUE (p.appendButton.isVisible());
    EXPECT_FALSE (p.scrim.isVisible());
    p.selectStage (1);
    EXPECT_TRUE (p.scrim.isVisible());

    // Hairline under the "+" of each column while the arrow shows too.
    const auto image = render (p);
    // The strip lies on the previous arrow's top edge at y 114. The reference colour is sampled
    // just above it, inside the "+" column.
    EXPECT_TRUE (hasInk (image, { 8, 114, 16, 1 }, image.getPixelAt (16, 110), 8));
}

TEST_F (HomePageTest, ClientModesShowNoNavigation)
{
    manager().addModule (Kind::Randomizer, false);
    // Both client modes run on the same page, because showPage only switches its mode.
    for (const int mode : { (int) HomePage::glasstideMode, (int) HomePage::fernhollowMode })
    {
        auto& p = showPage (mode);
        EXPECT_FALSE (anyNavigationShown (p)) << mode;
        p.selectStage (1);
        // Client modes keep stage 0 selected whatever is requested.
        EXPECT_EQ (p.getSelectedStage(), 0) << mode;
        EXPECT_FALSE (anyNavigationShown (p)) << mode;
        EXPECT_TRUE (p.reverseButton.isVisible());
        EXPECT_TRUE (p.glideButton.isVisible());
        EXPECT_FALSE (p.rearrangeButton.isVisible());
        EXPECT_FALSE (p.resetToggle.isVisible());
        EXPECT_EQ (p.chainTitle.getText(), "Sequencer");
        p.refresh();
        EXPECT_FALSE (anyNavigationShown (p)) << mode;
    }
}

TEST_F (HomePageTest, ClientPageDrawsGlideTextAndLooperCircles)
{
    // A 1.5 second glide, one looper reversed and one forward, and two active loopers, so the page
    // draws the glide text and two circles.
    manager().slideTimeSeconds = 1.5;
    manager().setLooperDirection (0, 2, true);
    manager().setLooperDirection (1, 1, true);
    {
        // The count is written under the processing lock, as the audio side reads it.
        const juce::ScopedLock pl (manager().processingLock);
        manager().context.activeLooperOrOutputCount = 2;
    }
    auto& p = showPage (HomePage::glasstideMode);
    p.refresh();

    // Rendered at scale 2, so page points are doubled to find image pixels.
    const auto image = render (p, 2.0f);
    // The background is sampled in the third column to the left of and above the circles. Two
    // circles start at 522 + (229 - 40) / 2, rounded down, which is 616, and at y 405.
    const auto background = image.getPixelAt (2 * 530, 2 * 395);
    const auto layout = p.getLayout();
    const auto circles = layout.looperCircles (2, manager().getLooperDirections());
    ASSERT_EQ (circles.size(), 2u);
    const auto at = [&] (juce::Point<float> pt) { return image.getPixelAt ((int) (2 * pt.x), (int) (2 * pt.y)); };
    // Reverse: left half filled; Forward: right half.
    const auto c0 = circles[0].bounds, c1 = circles[1].bounds;
    // Each probe is 4 points inside a circle's left or right edge at its centre height, far enough
    // in to avoid the outline.
    EXPECT_FALSE (closeTo (at ({ c0.getX() + 4, c0.getCentreY() }), background, 30));
    EXPECT_TRUE (closeTo (at ({ c0.getRight() - 4, c0.getCentreY() }), background, 30));
    EXPECT_TRUE (closeTo (at ({ c1.getX() + 4, c1.getCentreY() }), background, 30));
    EXPECT_FALSE (closeTo (at ({ c1.getRight() - 4, c1.getCentreY() }), background, 30));
    EXPECT_TRUE (hasInk (image, (layout.glideText * 2), background));
}

TEST_F (HomePageTest, OpenAndCloseStageSwitchTheFrame)
{
    manager().addModule (Kind::Randomizer, false);
    auto& p = showPage();
    p.selectStage (1);

    p.openStage (1);
    EXPECT_TRUE (p.isStageOpen());
    EXPECT_TRUE (p.backButton.isVisible());
    EXPECT_TRUE (p.stageButton.isVisible());
    EXPECT_FALSE (p.headerLabel.isVisible());
    EXPECT_FALSE (p.scrim.isVisible());
    EXPECT_FALSE (p.scaleChangeButton.isVisible());
    EXPECT_TRUE (p.getSelectedPanel()->getIsExpanded());
    EXPECT_EQ (p.getSelectedPanel()->getBounds().getHeight(), 436);
    // The processor keeps the open state so that a rebuilt page can restore it.
    EXPECT_TRUE (processor->selectedStageExpanded.load());

    p.closeStage();
    EXPECT_FALSE (p.backButton.isVisible());
    EXPECT_TRUE (p.scrim.isVisible());
    EXPECT_TRUE (p.scaleChangeButton.isVisible());
    EXPECT_FALSE (p.getSelectedPanel()->getIsExpanded());
    EXPECT_EQ (p.getSelectedPanel()->getBounds().getHeight(), 314);

    // The scrim opens the selected stage; hovering veils it.
    const auto before = render (p).getPixelAt (400, 200);
    // Event positions are local to the scrim. The pixel at (400, 200) lies inside it.
    p.scrim.mouseEnter (mouseEventFor (p.scrim, { 10, 10 }));
    // Tolerance 3: any visible veil changes the pixel by more than that.
    EXPECT_FALSE (closeTo (render (p).getPixelAt (400, 200), before, 3));
    p.scrim.mouseExit (mouseEventFor (p.scrim, { 10, 10 }));
    p.scrim.mouseDown (mouseEventFor (p.scrim, { 10, 10 }));
    EXPECT_TRUE (p.isStageOpen());
}

TEST_F (HomePageTest, CompactStageClosesTheDetailView)
{
    manager().addModule (Kind::Chord, false);
    auto& p = showPage();
    p.openStage (0);
    ASSERT_TRUE (p.isStageOpen());
    // Selecting a compact stage closes the open one, and no scrim is shown over it.
    p.selectStage (1);
    EXPECT_FALSE (p.isStageOpen());
    EXPECT_FALSE (p.scrim.isVisible());
}

TEST_F (HomePageTest, UndoneAndRedoneModesAreFollowedByTheStageControlsInTheSameTick)
{
    auto& p = showPage();
    p.openStage (0);
    const auto generateText = p.stageButton.getButtonText();
    const auto generateLabel = p.stageModeLabel.getText();
    ASSERT_TRUE (generateText.contains ("Generate MIDI"));
    ASSERT_TRUE (p.editStagesButton.isVisible());

    // An at-once report takes the main lock: no chain lock held.
    p.getSelectedPanel()->getModule()->setMode ((int) ModuleMode::Transpose, 0, false);
    // Set by hand because the mode was changed on the module directly, not through the mode panel.
    p.modePanel.modeChanged = true;   // as the mode panel says after its edit
    p.refresh();
    ASSERT_TRUE (p.stageButton.getButtonText().contains ("Transpose MIDI"));
    const auto transposeLabel = p.stageModeLabel.getText();
    ASSERT_NE (transposeLabel, generateLabel);
    ASSERT_FALSE (p.editStagesButton.isVisible());

    // Undo restores the generate mode, and the tick that follows must update every stage control.
    ASSERT_TRUE (processor->undo());
    p.refresh();
    EXPECT_EQ (p.stageButton.getButtonText(), generateText);
    EXPECT_EQ (p.stageModeLabel.getText(), generateLabel);
    EXPECT_TRUE (p.editStagesButton.isVisible());
    // The tick handles the panel's sibling refresh request and then clears it.
    EXPECT_FALSE (p.getSelectedPanel()->needsSiblingRefresh);

    ASSERT_TRUE (processor->redo());
    p.refresh();
    EXPECT_EQ (p.stageModeLabel.getText(), transposeLabel);
    EXPECT_FALSE (p.editStagesButton.isVisible());
}

TEST_F (HomePageTest, ReplacedModuleOutlivesItsPanelUntilThePageAnswered)
{
    manager().addModule (Kind::Randomizer, false);
    auto& p = showPage();
    p.selectStage (1);
    auto* oldPanel = p.getSelectedPanel();
    auto* oldModule = oldPanel->getModule();
    ASSERT_NE (oldModule, nullptr);

    // The type change is only queued. Applying it stands in for an audio block.
    manager().requestModuleTypeChange (1, Kind::Squares, false);
    manager().applyQueuedEdits();
    ASSERT_EQ (manager().getModuleKind (1), (int) Kind::Squares);

    // Until the tick answers, the old panel's module is retired, not freed.
    EXPECT_EQ (manager().getNumRetiredModules(), 1);
    EXPECT_TRUE (oldModule->isRetired());
    // Painting while the old panel still points at the retired module must not touch freed memory.
    render (p);

    // The tick replaces the old panel, after which the manager frees the retired module.
    p.refresh();
    EXPECT_EQ (manager().getNumRetiredModules(), 0);
    ASSERT_EQ (p.getNumStagePanels(), 2);
    EXPECT_EQ (p.getSelectedPanel()->getModuleKind(), (int) Kind::Squares);
    EXPECT_EQ (p.getSelectedPanel()->getModule(), manager().getModule (1));
    EXPECT_EQ (p.stageTitleLabel.getText(), "2. Sum");
}

TEST_F (HomePageTest, RebuildRestoresTheRememberedStageOnce)
{
    manager().addModule (Kind::Randomizer, false);
    // Remembered values set before the page exists are applied at its first rebuild.
    processor->selectedStage = 1;
    processor->selectedStageExpanded = true;
    auto& p = showPage();
    EXPECT_EQ (p.getSelectedStage(), 1);
    EXPECT_TRUE (p.isStageOpen());

    p.closeStage();
    p.selectStage (0);
    // A later rebuild keeps the user's choice and does not apply the remembered stage again.
    p.rebuildAllStages();
    EXPECT_EQ (p.getSelectedStage(), 0);
    EXPECT_FALSE (p.isStageOpen());
}

TEST_F (HomePageTest, HiddenPageHoldsNoPanels)
{
    auto& p = showPage();
    ASSERT_EQ (p.getNumStagePanels(), 1);
    p.setVisible (false);
    manager().addModule (Kind::Randomizer, false);
    // A hidden page drops its panels at the tick instead of building one for the new stage.
    p.refresh();
    EXPECT_EQ (p.getNumStagePanels(), 0);
    // Without panels nothing holds a replaced module, so none stay retired.
    EXPECT_EQ (manager().getNumRetiredModules(), 0);

    showPage();
    EXPECT_EQ (p.getNumStagePanels(), 2);
}

TEST_F (HomePageTest, DeletingThroughTheCatalogueSelectsThePreviousStage)
{
    struct Case { int selected, expectedSelection; };
    // Each case starts from a chain of three stages. Deleting stage 0 keeps stage 0 selected, and
    // deleting stage 2 or stage 1 selects the stage before it.
    for (const auto& c : { Case { 0, 0 }, Case { 2, 1 }, Case { 1, 0 } })
    {
        processor->selectMidiOutput (false);
        // Trims the chain back to one stage before the two additions.
        while (manager().getNumModules() > 1)
            manager().deleteModule (manager().getNumModules() - 1, false);
        manager().addModule (Kind::Randomizer, false);
        manager().addModule (Kind::Squares, false);
        auto& p = showPage();
        p.selectStage (c.selected);

        p.chainChangeButton.onClick();
        ASSERT_TRUE (p.catalogue.isVisible());
        EXPECT_FALSE (p.catalogue.addMode);
        p.catalogue.onDelete();
        // The deletion is applied at once, with no queued edit to apply.
        EXPECT_EQ (manager().getNumModules(), 2) << c.selected;
        EXPECT_EQ (p.getNumStagePanels(), 2) << c.selected;
        EXPECT_EQ (p.getSelectedStage(), c.expectedSelection) << c.selected;
        p.refresh();
        EXPECT_EQ (p.getNumStagePanels(), 2) << c.selected;
        EXPECT_EQ (p.getSelectedStage(), c.expectedSelection) << c.selected;
        // Closed so that the next case opens the catalogue afresh.
        p.catalogue.close();
    }

    // The last stage is never deleted.
    manager().deleteModule (1, false);
    auto& p = showPage();
    p.chainChangeButton.onClick();
    p.catalogue.onDelete();
    EXPECT_EQ (manager().getNumModules(), 1);
}

TEST_F (HomePageTest, AddingAndInsertingSelectTheNewStage)
{
    auto& p = showPage();
    p.appendButton.onClick();
    ASSERT_TRUE (p.catalogue.addMode);
    // Appending is applied at once and selects the new last stage.
    p.catalogue.onChoose (Kind::Randomizer);
    EXPECT_EQ (p.getNumStagePanels(), 2);
    EXPECT_EQ (p.getSelectedStage(), 1);
    p.refresh();
    EXPECT_EQ (p.getNumStagePanels(), 2);

    // Inserting is applied at a block; the page follows the event.
    p.insertBeforeButton.onClick();
    p.catalogue.onChoose (Kind::Squares);
    // Still 2: the insert waits in the queue until the next line applies it.
    EXPECT_EQ (manager().getNumModules(), 2);
    manager().applyQueuedEdits();
    p.refresh();
    ASSERT_EQ (p.getNumStagePanels(), 3);
    // The stage inserted before the selected stage 1 takes index 1 and becomes the selection.
    EXPECT_EQ (p.getSelectedStage(), 1);
    EXPECT_EQ (p.getSelectedPanel()->getModuleKind(), (int) Kind::Squares);
}

TEST_F (HomePageTest, AFullChainOffersNoPlus)
{
    auto& p = showPage();
    while (manager().getNumModules() < PitchSequencerManager::maxChainLength - 1)
        manager().addModule (Kind::Randomizer, true);
    p.rebuildAllStages();
    // The last stage is selected, so the only append button is the one offered.
    p.selectStage (manager().getNumModules() - 1);

    // The last "+" fills the chain.
    ASSERT_TRUE (p.appendButton.isVisible());
    p.appendButton.onClick();
    p.catalogue.onChoose (Kind::Squares);
    ASSERT_EQ (manager().getNumModules(), PitchSequencerManager::maxChainLength);
    p.refresh();
    EXPECT_EQ (p.getNumStagePanels(), PitchSequencerManager::maxChainLength);

    // The last stage, the first stage and a middle stage.
    for (int stage : { PitchSequencerManager::maxChainLength - 1, 0, 7 })
    {
        p.selectStage (stage);
        EXPECT_FALSE (p.appendButton.isVisible()) << stage;
        EXPECT_FALSE (p.insertBeforeButton.isVisible()) << stage;
        EXPECT_FALSE (p.insertAfterButton.isVisible()) << stage;
        EXPECT_EQ (p.previousButton.isVisible(), stage > 0) << stage;
    }

    // A press that reaches a "+" anyway opens nothing and adds nothing.
    p.catalogue.close();
    // Callbacks are invoked directly although the buttons are hidden, so the guard must sit in the
    // handlers and not only in the buttons' visibility.
    p.insertBeforeButton.onClick();
    EXPECT_FALSE (p.catalogue.isVisible());
    p.appendButton.onClick();
    EXPECT_FALSE (p.catalogue.isVisible());
    // Applies anything the presses might have queued, to show that nothing was queued.
    manager().applyQueuedEdits();
    EXPECT_EQ (manager().getNumModules(), PitchSequencerManager::maxChainLength);

    // Deleting a stage offers them again.
    p.chainChangeButton.onClick();
    p.catalogue.onDelete();
    p.catalogue.close();
    p.refresh();
    EXPECT_TRUE (p.insertBeforeButton.isVisible());
}

TEST_F (HomePageTest, ClientKindChangeAppliesAtOnce)
{
    // Puts the manager into its single-entry client layout before showing a client page.
    manager().resetForClient();
    auto& p = showPage (HomePage::glasstideMode);
    ASSERT_EQ (manager().getNumModules(), 1);
    const int before = manager().getModuleKind (0);

    p.chainChangeButton.onClick();
    EXPECT_FALSE (p.catalogue.showsChainCatalogue);
    p.catalogue.onChoose (before);
    // A retired module would show that a replacement happened.
    EXPECT_EQ (manager().getNumRetiredModules(), 0) << "the same kind changes nothing";

    // Picks a kind that differs from the current one, whichever of the two it is.
    const int other = before == Kind::StepSequencer ? (int) Kind::PitchShifter : (int) Kind::StepSequencer;
    // In client mode the change applies without an audio block.
    p.catalogue.onChoose (other);
    EXPECT_EQ (manager().getModuleKind (0), other);
    p.refresh();
    EXPECT_EQ (p.getSelectedPanel()->getModuleKind(), other);
}

TEST_F (HomePageTest, TransportDoesNothingWithoutAPageMode)
{
    // Built but never shown, so the page has no mode.
    auto& p = makePage();
    p.playClicked();
    EXPECT_EQ (processor->playState.load(), (int) LumivaneAudioProcessor::stopped);
    EXPECT_TRUE (p.playButton.isEnabled());
}

TEST_F (HomePageTest, RecordArmsOnAStepStageAndStopsRecording)
{
    manager().addModule (Kind::Randomizer, false);
    auto& p = showPage();
    ASSERT_EQ (manager().getModuleKind (0), (int) Kind::StepSequencer);

    // Stage 1 is a Randomizer, and record arms only on a step stage.
    p.selectStage (1);
    p.recordClicked();
    EXPECT_FALSE (manager().isRecordArmed());

    p.selectStage (0);
    p.recordClicked();
    EXPECT_TRUE (manager().isRecordArmed());
    p.recordClicked();
    EXPECT_TRUE (manager().isRecordArmed()) << "a second press while armed does nothing";
}

TEST_F (HomePageTest, RecordStopsPlaybackAndAPressWhileRecordingOnlyStopsRecording)
{
    auto& p = showPage();
    // Prepared so that processBlock can run. Each call to block below stands in for one audio
    // callback with cleared buffers.
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    const auto block = [&] { audio.clear(); midi.clear(); processor->processBlock (audio, midi); };

    p.playClicked();
    block();
    block();
    ASSERT_TRUE (manager().isPlaying());
    ASSERT_GT (manager().getPlayPosition(), 0);

    // Arming stops playback and rewinds to position 0 at once, before any block runs.
    p.recordClicked();
    EXPECT_TRUE (manager().isRecordArmed());
    EXPECT_FALSE (manager().isPlaying());
    EXPECT_EQ (manager().getPlayPosition(), 0);
    EXPECT_EQ (processor->playState.load(), (int) LumivaneAudioProcessor::stopped);
    EXPECT_TRUE (p.playButton.isEnabled());

    // The next block turns the armed state into recording.
    block();
    ASSERT_TRUE (manager().isRecording());
    EXPECT_FALSE (manager().isRecordArmed());

    // Captured before the press, to show that stopping recording leaves transport as it was.
    const int playState = processor->playState.load();
    const bool playing = manager().isPlaying();
    p.recordClicked();
    EXPECT_FALSE (manager().isRecording());
    EXPECT_FALSE (manager().isRecordArmed());
    EXPECT_EQ (processor->playState.load(), playState);
    EXPECT_EQ (manager().isPlaying(), playing);
}

TEST_F (HomePageTest, SequenceLengthStepTurnsTheResetOnAndTheToggleFollows)
{
    auto& p = showPage();
    auto& undo = processor->undoManager;
    const auto settings = [&] { return manager().getModuleContext(); };
    ASSERT_EQ (settings().sequenceLengthType, (int) SequenceLengthType::FreeRunning);
    auto& rocker = p.sequenceLengthRocker;
    // The rocker counts as active when either of its steps is enabled.
    const auto active = [&] { return rocker.minusButton.isEnabled() || rocker.plusButton.isEnabled(); };
    EXPECT_EQ (p.resetToggle.getButtonText(), "Off");
    EXPECT_FALSE (active()) << "with the reset off the rocker is inactive";

    // Stepping turns the reset on even while it is off.
    const int bars = settings().sequenceLengthBars;
    // One step up. Besides changing the length, this switches the reset from free running.
    rocker.onStep (1);
    EXPECT_EQ (settings().sequenceLengthBars, bars + 1);
    EXPECT_NE (settings().sequenceLengthType, (int) SequenceLengthType::FreeRunning);
    EXPECT_EQ (p.resetToggle.getButtonText(), "On");
    EXPECT_TRUE (active());
    EXPECT_EQ (undo.getUndoDescription(), "turn on reset");

    p.resetToggle.onClick();
    EXPECT_EQ (settings().sequenceLengthType, (int) SequenceLengthType::FreeRunning);
    EXPECT_EQ (p.resetToggle.getButtonText(), "Off");
    EXPECT_FALSE (active());
    EXPECT_EQ (undo.getUndoDescription(), "turn off reset");

    p.resetToggle.onClick();
    EXPECT_EQ (settings().sequenceLengthBars, bars + 1) << "turning on keeps the length";
    EXPECT_EQ (p.resetToggle.getButtonText(), "On");

    // Undo is followed by the next tick.
    processor->undo();
    p.refresh();
    EXPECT_EQ (p.resetToggle.getButtonText(), "Off");
    EXPECT_FALSE (active());

    // The length stays within 1 to 32 bars; the ends disable their step.
    for (int i = 0; i < 40; ++i)
        rocker.plusButton.onClick();
    EXPECT_EQ (settings().sequenceLengthBars, 32);
    EXPECT_EQ (rocker.label.getText(), "32 bars");
    EXPECT_FALSE (rocker.plusButton.isEnabled());
    EXPECT_TRUE (rocker.minusButton.isEnabled());
    for (int i = 0; i < 40; ++i)
        rocker.minusButton.onClick();
    EXPECT_EQ (settings().sequenceLengthBars, 1);
    EXPECT_EQ (rocker.label.getText(), "1 bar");
    EXPECT_FALSE (rocker.minusButton.isEnabled());
    EXPECT_TRUE (rocker.plusButton.isEnabled());
}

TEST_F (HomePageTest, EveryChainEditIsOneNamedUndoStep)
{
    auto& p = showPage();
    auto& undo = processor->undoManager;
    const auto steps = [&] { return undo.getUndoDescriptions().size(); };

    // Through the drawer's own buttons, as a user chooses.
    const auto choose = [&] (int kind) { p.catalogue.list.entryFor (kind)->onClick(); };
    // An audio block followed by a tick, for edits that are applied from the queue.
    const auto block = [&] { manager().applyQueuedEdits(); p.refresh(); };

    struct Case { std::function<void()> edit; const char* name; int modules; };
    // The cases run in order on one chain: 1 stage, add to 2, insert to 3, change type at 3,
    // delete to 2. Each expected count depends on the cases before it.
    const Case cases[] = {
        { [&] { p.appendButton.onClick(); choose (Kind::Randomizer); }, "add module", 2 },
        { [&] { p.insertBeforeButton.onClick(); choose (Kind::Squares); block(); }, "module insert", 3 },
        { [&] { p.chainChangeButton.onClick(); choose (Kind::Chord); block(); }, "change module type", 3 },
        { [&] { p.chainChangeButton.onClick(); p.catalogue.deleteButton.onClick(); }, "delete module", 2 },
    };
    for (const auto& c : cases)
    {
        const auto before = steps();
        c.edit();
        EXPECT_EQ (undo.getUndoDescription(), c.name);
        EXPECT_EQ (steps(), before + 1) << c.name;
        EXPECT_EQ (manager().getNumModules(), c.modules) << c.name;
        // Every completed edit also closes the drawer.
        EXPECT_FALSE (p.catalogue.isVisible()) << c.name;
    }
}

//==============================================================================
namespace
{
    // A panel that edits its module's generate settings, as a concrete panel
    // edits its own fields, and reports through the base.
    class EditingPanel : public SequencerComponent
    {
    public:
        using SequencerComponent::SequencerComponent;

        // Counts rebuilds, so tests can see when the base class asks the panel to re-read its
        // module.
        void rebuildFromModule() override { ++rebuilds; }
        // Lets a test run the base's check for outside changes whenever it wants.
        void poll() override { followOutsideChange(); }

        void editVelocity (double velocity, bool deferred)
        {
            auto settings = getModule()->getGenerateSettings();
            settings.velocity = velocity;
            // The module is changed first. The commit below then records it as an undo step,
            // either at once or after a quiet time.
            getModule()->setGenerateSettings (settings, true);
            if (deferred)
                commitEditDeferred ("Step velocity");
            else
                commitEdit ("generate settings");
        }

        int rebuilds = 0;
    };
}

class SequencerComponentTest : public HomePageTest
{
protected:
    std::unique_ptr<EditingPanel> makePanel (PanelLink link = PanelLink::none(), int index = 0)
    {
        // The module, its kind and its entry id are read under the chain lock, so all three
        // describe the same entry.
        const juce::ScopedLock cl (manager().chainLock);
        return std::make_unique<EditingPanel> (std::move (link), manager(), manager().getModule (index),
                                               manager().getModuleKind (index), manager().getModuleEntryId (index));
    }
};

TEST_F (SequencerComponentTest, BaseDefaultsAndCollapseExpand)
{
    auto panel = makePanel();
    EXPECT_EQ (panel->getViewToggleText(), "");
    EXPECT_FALSE (panel->nextSecondaryView().has_value());
    EXPECT_EQ (panel->getNumVisualStages(), 0);
    EXPECT_FALSE (panel->isCompact());
    EXPECT_TRUE (panel->showsProgression);
    EXPECT_FALSE (panel->redrawVisual || panel->hasStageEditView || panel->hasSecondaryView
                  || panel->supportsStepRecording);
    EXPECT_TRUE (panel->getStageKnobs().isEmpty());
    // The index is shown 1-based, so 2 becomes "#3".
    EXPECT_EQ (SequencerComponent::stageEditName ("Step pitch ", 2), "Step pitch #3");

    panel->expand();
    EXPECT_TRUE (panel->getIsExpanded());
    panel->collapse();
    EXPECT_FALSE (panel->getIsExpanded());
    // Expanding and collapsing each rebuild the panel once.
    EXPECT_EQ (panel->rebuilds, 2);
}

TEST_F (SequencerComponentTest, ButtonEditIsOneNamedUndoStepAtOnce)
{
    auto panel = makePanel();
    processor->undoManager.clearUndoHistory();

    panel->editVelocity (0.5, false);
    EXPECT_TRUE (processor->canUndo());
    EXPECT_EQ (processor->getUndoDescription(), "generate settings");

    ASSERT_TRUE (processor->undo());
    EXPECT_FALSE (processor->canUndo());
}

TEST_F (SequencerComponentTest, KnobMovesBecomeOneNamedUndoStepAfterQuiet)
{
    auto panel = makePanel();
    processor->undoManager.clearUndoHistory();

    for (const double v : { 0.3, 0.4, 0.5 })
    {
        panel->editVelocity (v, true);
        // Each move is followed by 50 of pumping, which is less than the quiet time, so the three
        // moves merge into one step.
        pumpMessagesUntil ([] { return false; }, 50);
    }
    EXPECT_FALSE (processor->canUndo()) << "reported before 250 ms of quiet";

    // Waits until the deferred commit lands, up to the fixture's generous limit.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->canUndo(); }, generousWaitMs));
    EXPECT_EQ (processor->getUndoDescription(), "Step velocity");
    ASSERT_TRUE (processor->undo());
    EXPECT_FALSE (processor->canUndo()) << "three moves, one step";
}

TEST_F (SequencerComponentTest, UndoneEditIsReadAtTheNextPollAndRaisesSiblingRefresh)
{
    auto panel = makePanel();
    panel->editVelocity (0.5, false);
    // Clears the flag left by the panel's own edit, so the poll below does not treat that edit as
    // an outside change.
    panel->getModule()->changed = false;
    panel->poll();
    EXPECT_FALSE (panel->needsSiblingRefresh);

    const int rebuilds = panel->rebuilds;
    ASSERT_TRUE (processor->undo());
    // Undo changed the module from outside the panel, so the poll rebuilds it and asks the other
    // panels to refresh.
    panel->poll();
    EXPECT_EQ (panel->rebuilds, rebuilds + 1);
    EXPECT_TRUE (panel->needsSiblingRefresh);
}

TEST_F (SequencerComponentTest, SendsTheConfigurationOnlyWhileLinked)
{
    ClientRecorder client { manager() };
    bool& linked = client.linked;
    const auto& sent = client.configs;
    // Both panels send through the recorder's update list.
    const auto link = PanelLink::to (client.updates);

    manager().addModule (Kind::Chord, false);
    auto pitchPanel = makePanel (link, 0);
    auto chordPanel = makePanel (link, 1);

    // Nothing is sent before linked is set.
    pitchPanel->editVelocity (0.5, false);
    EXPECT_TRUE (sent.empty());

    linked = true;
    pitchPanel->editVelocity (0.6, false);
    chordPanel->editVelocity (0.6, false);
    // The chord panel's edit sends nothing, so only the first entry's configuration is recorded.
    ASSERT_EQ (sent.size(), 1u) << "only pitch-source panels send";
    EXPECT_EQ (sent[0].kind, manager().getModuleKind (0));
    EXPECT_EQ (sent[0].data, manager().getModule (0)->getModuleData());
}

//==============================================================================
namespace
{
    // Marks the page's current panels, so a test can tell which were rebuilt.
    void markPanels (HomePage& p)
    {
        // Tags each panel through its property set, which a rebuilt panel does not carry.
        for (int i = 0; i < p.getNumStagePanels(); ++i)
            p.getStagePanel (i)->getProperties().set ("old", true);
    }

    bool isOld (HomePage& p, int index)
    {
        auto* panel = p.getStagePanel (index);
        // Gives false for an index with no panel as well as for a new panel.
        return panel != nullptr && panel->getProperties().contains ("old");
    }
}

TEST_F (HomePageTest, InsertAppliedAtEntryOneRecreatesEveryPanelAndSelectsIt)
{
    for (int mode : { (int) HomePage::midiChainMode, (int) HomePage::glasstideMode })
    {
        // In client mode the single entry is made a step sequencer first, so both modes start from
        // a step stage followed by a Randomizer.
        if (mode == HomePage::glasstideMode)
        {
            manager().resetForClient();
            manager().requestModuleTypeChange (0, Kind::StepSequencer, false);
            manager().applyQueuedEdits();
        }
        manager().addModule (Kind::Randomizer, true);
        auto& p = showPage (mode);
        ASSERT_EQ (p.getNumStagePanels(), 2);
        markPanels (p);

        // Inserts at entry 1 directly through the manager, outside the page.
        manager().requestInsertModule (1, Kind::StepSequencer);
        manager().applyQueuedEdits();
        p.refresh();

        ASSERT_EQ (manager().getNumModules(), 3);
        ASSERT_EQ (p.getNumStagePanels(), 3);
        for (int i = 0; i < p.getNumStagePanels(); ++i)
            EXPECT_FALSE (isOld (p, i)) << mode << " " << i;
        // Chain mode selects the inserted stage, while client modes keep stage 0.
        EXPECT_EQ (p.getSelectedStage(), mode == HomePage::midiChainMode ? 1 : 0);
        EXPECT_TRUE (p.getSelectedPanel()->isVisible());
        // Dropped so that the next mode starts with a new page.
        page.reset();
    }
}

TEST_F (HomePageTest, ANewPanelUnderTheOpenStageStartsTheViewsAgain)
{
    auto& p = showPage();
    p.openStage (0);
    p.setStageEditView (true);
    ASSERT_EQ (p.editStagesButton.getButtonText(), "Hide stages");
    ASSERT_TRUE (p.noteLengthLabel.isVisible());

    // The kind of the open stage changes, so its panel is replaced.
    manager().requestModuleTypeChange (0, Kind::Randomizer, false);
    manager().applyQueuedEdits();
    p.refresh();
    ASSERT_EQ (manager().getModuleKind (0), (int) Kind::Randomizer);
    // The new panel starts out of the edit view, and the rotated labels hide with it.
    EXPECT_EQ (p.editStagesButton.getButtonText(), "Edit stages");
    EXPECT_FALSE (p.noteLengthLabel.isVisible());
    EXPECT_FALSE (p.secondaryViewLabel.isVisible());
}

TEST_F (HomePageTest, KindChangeOfEntryTwoRecreatesOnlyThatPanel)
{
    manager().addModule (Kind::Randomizer, false);
    manager().addModule (Kind::Brownian, false);
    auto& p = showPage();
    p.selectStage (0);
    markPanels (p);

    // Changes the last entry while stage 0 is selected.
    manager().requestModuleTypeChange (2, Kind::Chord, false);
    manager().applyQueuedEdits();
    p.refresh();

    EXPECT_TRUE (isOld (p, 0));
    EXPECT_TRUE (isOld (p, 1));
    ASSERT_FALSE (isOld (p, 2));
    EXPECT_EQ (p.getStagePanel (2)->getModuleKind(), (int) Kind::Chord);
    EXPECT_FALSE (p.getStagePanel (2)->isVisible());
    EXPECT_EQ (p.getSelectedStage(), 0);
    // A compact panel under the selection would have hidden the scrim.
    EXPECT_TRUE (p.scrim.isVisible()) << "the scrim follows stage 0, not the compact new panel";
}

TEST_F (HomePageTest, StateReloadBeyondTheNewChainShowsStageZero)
{
    // State saved while the chain has two entries. Two more are added afterwards, to give four.
    juce::MemoryBlock twoEntries;
    processor->manager.addModule (Kind::Randomizer, false);
    processor->getStateInformation (twoEntries);
    manager().addModule (Kind::Brownian, false);
    manager().addModule (Kind::Squares, false);

    auto& p = showPage();
    p.selectStage (3);
    ASSERT_EQ (p.getSelectedStage(), 3);

    // Reloading the saved state shrinks the chain to two entries, so the selected stage 3 no
    // longer exists.
    processor->setStateInformation (twoEntries.getData(), (int) twoEntries.getSize());
    p.refresh();
    ASSERT_EQ (p.getNumStagePanels(), 2);
    EXPECT_EQ (p.getSelectedStage(), 0);
    EXPECT_TRUE (p.getStagePanel (0)->isVisible());
    EXPECT_FALSE (p.getStagePanel (1)->isVisible());
    EXPECT_EQ (manager().getNumRetiredModules(), 0);
}

TEST_F (HomePageTest, TransposeModeHidesEditStagesAndTheViewButton)
{
    auto& p = showPage();
    p.openStage (0);
    EXPECT_TRUE (p.editStagesButton.isVisible());

    // Set on the module directly. Closing and reopening the stage makes the page read it.
    p.getSelectedPanel()->getModule()->setMode ((int) ModuleMode::Transpose, 0, false);
    p.closeStage();
    p.openStage (0);
    EXPECT_FALSE (p.editStagesButton.isVisible());
    EXPECT_FALSE (p.viewButton.isVisible());
}

TEST_F (HomePageTest, DefaultStepStageIsEditedAndFollowsUndo)
{
    auto& p = showPage();
    auto* step = dynamic_cast<PitchStepSequencerComponent*> (p.getSelectedPanel());
    ASSERT_NE (step, nullptr);
    EXPECT_TRUE (p.recordButton.isVisible());
    p.openStage (0);
    ASSERT_TRUE (step->lengthRocker.isVisible());
    const auto before = step->lengthRocker.label.getText();

    // Lengthens the step stage through its own rocker, and the label shows the new length.
    step->lengthRocker.plusButton.onClick();
    EXPECT_NE (step->lengthRocker.label.getText(), before);
    ASSERT_TRUE (processor->undo());
    // The tick brings the panel back to the undone length.
    p.refresh();
    EXPECT_EQ (step->lengthRocker.label.getText(), before);

    // The edit view is the page's "Edit stages".
    p.editStagesButton.onClick();
    EXPECT_TRUE (step->isEditView());
    EXPECT_EQ (p.editStagesButton.getButtonText(), "Hide stages");
    render (p);
}

TEST_F (HomePageTest, StageButtonOpensTheModePanelAndItsModeChangeReachesThePage)
{
    auto& p = showPage();
    p.openStage (0);
    p.stageButton.onClick();
    ASSERT_TRUE (p.modePanel.isVisible());
    EXPECT_TRUE (p.modePanel.generateButton.isVisible());

    // The text changes without a tick, through the mode panel's callback into the page.
    p.modePanel.transposeButton.onClick();
    EXPECT_TRUE (p.stageButton.getButtonText().contains ("Transpose MIDI"));   // the page's callback
    EXPECT_TRUE (p.modePanel.scalarTonesToggle.isVisible());
    p.refresh();
    // The tick takes in the mode panel's change and clears its flag.
    EXPECT_FALSE (p.modePanel.modeChanged);

    // An octave assigned to a host parameter and automated: the card follows.
    processor->assignParameter (0, std::nullopt, 0, "Octave");
    // The page reads the automated value at the next tick. A normalised 0.25 arrives as an octave
    // knob value of 2.0.
    processor->parameterChanged (LumivaneIds::assignableParameterIds[0], 0.25f);
    p.refresh();
    EXPECT_EQ (p.modePanel.octaveKnob.getValue(), 2.0);
    // Automation of an assigned parameter does not mark the sequence settings as changed.
    EXPECT_FALSE (processor->sequenceSettingChanged.load());

    // The progression panel opens above its button and edits the same stage.
    p.progressionButton.onClick();
    ASSERT_TRUE (p.progressionPanel.isVisible());
    // The card's bottom sits 32 pixels above the progression button.
    EXPECT_EQ (p.progressionPanel.getCardBounds().getBottom(), p.progressionButton.getY() - 32);
    // Switching the timing to free clears synced on the selected stage's module.
    p.progressionPanel.toggleFreeTiming();
    EXPECT_FALSE (p.getSelectedPanel()->getModule()->getProgression().synced);
}
