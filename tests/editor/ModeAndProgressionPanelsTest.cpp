// The mode and progression overlays against a real manager and modules:
// what each kind and progression offers, edits as named undo steps, and
// the cards' sizes and closing.

#include "EditorFixture.h"
#include "MouseEventFor.h"
#include "PanelTestModel.h"

#include "editor/home/ModuleTypeComponent.h"
#include "editor/home/ProgressionComponent.h"
#include "editor/home/StageOptionRules.h"
#include "editor/modules/SequencerPanelFactory.h"
#include "engine/kinds/RandomizerMidiModule.h"
#include "engine/kinds/RhythmMidiModule.h"
#include "engine/kinds/SquaresMidiModule.h"
#include "engine/kinds/StepSequencerMidiModule.h"

#include <map>

namespace
{
    using Kind = PitchSequencerManager::SequencerType;

    // Copies a combo box's item texts in list order, read by index rather than by id, so the tests
    // can compare what the user sees; an empty box gives an empty array.
    juce::StringArray itemTexts (const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));
        return texts;
    }

    // Gathers the texts of the visible mode buttons in the fixed order generate, transpose,
    // branch, so every expected list must follow that order; for Rhythm the transpose button
    // carries "Rearrange".
    juce::StringArray shownModeButtons (ModuleTypeComponent& panel)
    {
        juce::StringArray texts;
        for (auto* b : { &panel.generateButton, &panel.transposeButton, &panel.branchButton })
            if (b->isVisible())
                texts.add (b->getButtonText());
        return texts;
    }

    // Stage pitch access for the kinds whose panels convert pitches.
    struct PitchAccess
    {
        // Module kind id, passed to the fixture's add and shown by SCOPED_TRACE.
        int kind;
        std::function<void (MidiModule&, int, int)> setPitch;
        // Reads a stage's stored pitch back from the concrete module's data.
        std::function<int (MidiModule&, int)> pitch;
    };

    // Binds both accessors to one concrete module type; the reference dynamic_cast throws
    // std::bad_cast if the module handed in is not a Module, so the kind given must be the one
    // that builds that type.
    template <typename Module>
    PitchAccess pitchAccess (int kind)
    {
        return { kind,
                 [] (MidiModule& m, int stage, int p) { dynamic_cast<Module&> (m).setStagePitch (stage, p, true); },
                 [] (MidiModule& m, int stage) { return dynamic_cast<Module&> (m).getData().stages[stage].pitch; } };
    }

    // An overlay over the page's area, with a stage button (or a
    // progression button) where the page puts it.
    class StageOverlayTest : public EditorTest
    {
    protected:
        // The page is 784 by 508, the size the stageButton and progressionButton rectangles are
        // worked out from; addChildComponent adds both overlays hidden and stretched over the
        // whole page, so only showForStage makes one appear.
        void SetUp() override
        {
            EditorTest::SetUp();
            page.setSize (784, 508);
            page.addChildComponent (modePanel);
            page.addChildComponent (progressionPanel);
            modePanel.setBounds (page.getLocalBounds());
            progressionPanel.setBounds (page.getLocalBounds());
            page.setVisible (true);
        }

        // Adding a module is itself undoable, so the history is cleared straight after; that way
        // undoNames holds only the steps the panels make.
        MidiModule& add (int kind)
        {
            model.manager.addModule (kind, true);
            model.undoManager.clearUndoHistory();
            const juce::ScopedLock cl (model.manager.chainLock);
            // Reads the newest module under the chain lock; new modules go to the end, so the last
            // index is the one just added.
            return *model.manager.getModule (model.manager.getNumModules() - 1);
        }

        void openMode (int index)
        {
            // Passes no sequencer panel; the callback only counts calls in changes, which the
            // tests see rise on a mode switch and on closing.
            modePanel.showForStage (nullptr, index, stageButton, [this] { ++changes; });
        }

        void openProgression (int index, int pageMode)
        {
            progressionPanel.showForStage (index, pageMode, progressionButton, [this] { ++changes; });
        }

        PanelTestModel model;
        juce::Component page;
        ModuleTypeComponent modePanel { model.manager };
        ProgressionComponent progressionPanel { model.manager };
        // Top-centred anchor: x is (784 - 256) / 2 = 264, a 256 by 36 strip at the page's top
        // edge.
        const juce::Rectangle<int> stageButton { (784 - 256) / 2, 0, 256, 36 };
        // Bottom-centred anchor: x is (784 - 300) / 2 = 242, y is 508 - 36 = 472, so it sits on
        // the page's bottom edge.
        const juce::Rectangle<int> progressionButton { (784 - 300) / 2, 508 - 36, 300, 36 };
        // Number of times an overlay has called back since SetUp.
        int changes = 0;
    };
}

//==============================================================================
TEST (StageOptionRules, NoteLengthItemsFollowTheProgressionAndTheKnobsTheGateType)
{
    // Keeps only the item ids, so the check is independent of the item texts.
    const auto ids = [] (int p)
    {
        std::vector<int> out;
        for (const auto& item : ModePanelRules::noteLengthItems (p))
            out.push_back (item.id);
        return out;
    };
    // Progressions 0 and 1 offer ids 2 and 3, only progression 2 also offers id 1, and progression
    // 3 drops id 1 but adds ids 4 and 5.
    EXPECT_EQ (ids (0), (std::vector<int> { 2, 3 }));
    EXPECT_EQ (ids (1), (std::vector<int> { 2, 3 }));
    EXPECT_EQ (ids (2), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (ids (3), (std::vector<int> { 2, 3, 4, 5 }));

    // Gate types 4 and 5 keep the relative knob in view but disabled and hide the seconds and
    // musical knobs, which matches the panel test where selected id 4 leaves the relative knob
    // visible and greyed.
    for (int g : { 4, 5 })
    {
        const auto k = ModePanelRules::noteLengthKnobs (g);
        EXPECT_TRUE (k.relativeVisible && ! k.relativeEnabled && ! k.secondsVisible && ! k.musicalVisible) << g;
    }
    EXPECT_TRUE (ModePanelRules::noteLengthKnobs (1).relativeEnabled);
    EXPECT_TRUE (ModePanelRules::noteLengthKnobs (2).secondsVisible);
    EXPECT_TRUE (ModePanelRules::noteLengthKnobs (3).musicalVisible);

    // Reset is disabled for progression 3, the same progression whose note-length list gains ids 4
    // and 5.
    EXPECT_FALSE (ModePanelRules::resetEnabled (3));
    EXPECT_TRUE (ModePanelRules::resetEnabled (2));

    // One to three buttons, always one row centred in the 544-wide card.
    for (int n = 1; n <= 3; ++n)
    {
        // The card starts at x 120 and is 544 wide, so it ends at 664; each button is taken as 160
        // wide, and the left gap must equal the right gap. For one button, x - 120 = 664 - (x +
        // 160) gives x = 312.
        const auto xs = ModePanelRules::modeButtonXs (n, 120);
        EXPECT_EQ (xs.front() - 120, 664 - (xs.back() + 160)) << n;
    }
}

TEST (StageOptionRules, AdvanceChoicesCardWidthsAndAllowNotes)
{
    // A predicate that allows every choice, so only the page mode decides the list.
    const auto all = [] (int) { return true; };
    const auto texts = [] (const std::vector<ProgressionRules::Item>& items)
    {
        juce::StringArray out;
        for (const auto& i : items)
            out.add (i.text);
        return out;
    };
    // Page mode 3 offers two ways to advance and page mode 1 adds "a loop finishes" between them;
    // a predicate that refuses everything leaves no choices at all.
    EXPECT_EQ (texts (ProgressionRules::advanceChoices (all, 3)),
               juce::StringArray ({ "a time period ends", "a note is received" }));
    EXPECT_EQ (texts (ProgressionRules::advanceChoices (all, 1)),
               juce::StringArray ({ "a time period ends", "a loop finishes", "a note is received" }));
    EXPECT_TRUE (ProgressionRules::advanceChoices ([] (int) { return false; }, 1).empty());

    // Without a target the width is 1, which is also what the panel reports before it is first
    // opened.
    EXPECT_EQ (ProgressionRules::cardWidth (false, 2), 1);
    // With a target the width follows the chosen id: 704 for 2, 624 for 3, and 512 for 1 or 0. The
    // panel test sees 704 with id 2 selected and 624 after it switches to 3.
    EXPECT_EQ (ProgressionRules::cardWidth (true, 2), 704);
    EXPECT_EQ (ProgressionRules::cardWidth (true, 3), 624);
    EXPECT_EQ (ProgressionRules::cardWidth (true, 1), 512);
    EXPECT_EQ (ProgressionRules::cardWidth (true, 0), 512);

    // Read against the panel test, the arguments act as the old id, the new id and the current
    // flag: moving from 2 to 3 clears the flag, moving from 3 to 2 sets it, and moving from 2 to 1
    // leaves it as it was.
    EXPECT_TRUE (ProgressionRules::keepOriginalNotesAfter (3, 2, false));
    EXPECT_FALSE (ProgressionRules::keepOriginalNotesAfter (2, 3, true));
    EXPECT_FALSE (ProgressionRules::keepOriginalNotesAfter (2, 2, false));   // unchanged type keeps it
    EXPECT_TRUE (ProgressionRules::keepOriginalNotesAfter (2, 1, true));
}

//==============================================================================
TEST_F (StageOverlayTest, ModeButtonsFollowEachKindsAllowedModes)
{
    // Iterates in ascending kind order because std::map sorts its keys; each kind is appended to
    // the same chain and then opened at the last index.
    const std::map<int, juce::StringArray> expected {
        { Kind::Chord, { "Branch" } },        { Kind::Limiter, { "Branch" } },
        { Kind::Channels, { "Transpose" } },  { Kind::Timing, { "Transpose" } },
        { Kind::Randomizer, { "Generate", "Transpose" } },   { Kind::Squares, { "Generate", "Transpose" } },
        { Kind::Brownian, { "Generate", "Transpose" } }, { Kind::Rhythm, { "Generate", "Rearrange" } },
        { Kind::StepSequencer, { "Generate", "Transpose", "Branch" } }, { Kind::TuringMachine, { "Generate", "Transpose", "Branch" } },
    };
    for (const auto& [kind, texts] : expected)
    {
        add (kind);
        openMode (model.manager.getNumModules() - 1);
        EXPECT_EQ (shownModeButtons (modePanel), texts) << kind;

        // The visible buttons form one centred row inside the card.
        const auto card = modePanel.getCardBounds();
        // Starts empty and grows into the union of the visible buttons' bounds, so the check
        // covers one, two or three buttons alike.
        juce::Rectangle<int> row;
        for (auto* b : { &modePanel.generateButton, &modePanel.transposeButton, &modePanel.branchButton })
            if (b->isVisible())
                row = row.isEmpty() ? b->getBounds() : row.getUnion (b->getBounds());
        EXPECT_EQ (row.getCentreX(), card.getCentreX()) << kind;
        // The row's top sits 16 px below the card's top edge.
        EXPECT_EQ (row.getY(), card.getY() + 16) << kind;
    }

    // Shift and MIDI stand alone in a chain.
    for (int kind : { (int) Kind::PitchShifter, (int) Kind::MidiController })
    {
        // Each of these kinds gets its own fresh model, so it is the only module in its chain; it
        // is opened at index 0 with an empty callback.
        PanelTestModel single;
        single.manager.addModule (kind, true);
        ModuleTypeComponent panel { single.manager };
        panel.setBounds (page.getLocalBounds());
        panel.showForStage (nullptr, 0, stageButton, {});
        EXPECT_EQ (shownModeButtons (panel), juce::StringArray ("Generate")) << kind;
    }
}

TEST_F (StageOverlayTest, ModeButtonsSwitchModeAsOneStepAndRaiseModeChanged)
{
    // A new step sequencer starts in Generate, where the card is 352 high and shows the octave
    // knob but not the keep-note toggle.
    auto& step = add (Kind::StepSequencer);
    openMode (0);
    ASSERT_EQ (step.getMode(), ModuleMode::Generate);
    EXPECT_EQ (modePanel.getCardBounds().getHeight(), 352);
    EXPECT_TRUE (modePanel.octaveKnob.isVisible());
    EXPECT_FALSE (modePanel.keepNoteToggle.isVisible());

    // Calling onClick directly runs the button's handler without a mouse event.
    modePanel.branchButton.onClick();
    EXPECT_EQ (step.getMode(), ModuleMode::Branch);
    // The mode switch becomes one named undo step, sets modeChanged and calls back once, and the
    // card grows to 380 to fit the branch controls.
    EXPECT_EQ (model.lastStep(), "sequencer mode");
    EXPECT_TRUE (modePanel.modeChanged);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (modePanel.getCardBounds().getHeight(), 380);
    EXPECT_TRUE (modePanel.keepNoteToggle.isVisible());
    EXPECT_TRUE (modePanel.probabilityKnob.isVisible());
    EXPECT_FALSE (modePanel.octaveKnob.isVisible());

    modePanel.transposeButton.onClick();
    EXPECT_EQ (modePanel.getCardBounds().getHeight(), 220);
    EXPECT_TRUE (modePanel.scalarTonesToggle.isVisible());
    EXPECT_FALSE (modePanel.keepNoteToggle.isVisible());
    // Each mode click adds its own undo step, so two clicks leave two names.
    EXPECT_EQ (model.undoNames().size(), 2);
}

TEST_F (StageOverlayTest, NoteLengthTypesFollowTheProgressionAndGateType)
{
    auto& step = add (Kind::StepSequencer);
    openMode (0);
    EXPECT_EQ (itemTexts (modePanel.noteLengthTypeBox), juce::StringArray ({ "Relative", "Seconds", "Musical" }));
    EXPECT_TRUE (modePanel.relativeLengthKnob.isVisible());
    EXPECT_TRUE (modePanel.relativeLengthKnob.isEnabled());
    EXPECT_TRUE (modePanel.resetToggle.isEnabled());

    // Notes advance the stage: relative becomes mirror, Reset means nothing.
    auto p = step.getProgression();
    p.type = ProgressionType::NoteReceived;
    // The module is changed behind the panel's back, so refresh is called by hand to refill the
    // type box from the new progression.
    step.setProgression (p, true);
    modePanel.refresh();
    EXPECT_EQ (itemTexts (modePanel.noteLengthTypeBox), juce::StringArray ({ "Seconds", "Musical", "Mirror", "Hold" }));
    EXPECT_EQ (modePanel.noteLengthTypeBox.getSelectedId(), 4);
    EXPECT_TRUE (modePanel.relativeLengthKnob.isVisible());
    EXPECT_FALSE (modePanel.relativeLengthKnob.isEnabled());
    EXPECT_FALSE (modePanel.resetToggle.isEnabled());
    EXPECT_TRUE (model.undoNames().isEmpty());   // refilling chose nothing

    // Choosing seconds shows its knob; its moves are one deferred step.
    modePanel.noteLengthTypeBox.setSelectedId (2, juce::dontSendNotification);
    // The id is set without notification and the apply method is called directly, which runs the
    // same path a user's choice would without relying on onChange.
    modePanel.applyNoteLengthType();
    EXPECT_EQ (step.getGenerateSettings().gateLengthType, GateLengthType::Seconds);
    EXPECT_TRUE (modePanel.secondsLengthKnob.isVisible());
    EXPECT_FALSE (modePanel.relativeLengthKnob.isVisible());
    // Knob values reach the module at once; velocity is shown as a percentage, so 50 is stored as
    // 0.5.
    modePanel.secondsLengthKnob.setValue (3.5, juce::sendNotificationSync);
    modePanel.velocityKnob.setValue (50.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (step.getGenerateSettings().secondsLength, 3.5);
    EXPECT_DOUBLE_EQ (step.getGenerateSettings().velocity, 0.5);
    // The type change and both knob moves are folded into one deferred step, which flushDeferred
    // records and names.
    EXPECT_EQ (PanelTestModel::flushDeferred (step), "generate settings");
    EXPECT_EQ (model.undoNames(), juce::StringArray ("generate settings"));
}

TEST_F (StageOverlayTest, KnobsOtherThanTheOctaveWaitForATarget)
{
    // No overlay has been opened here, so the panel has no stage and the velocity knob leaves the
    // stored velocity at its default of 0.8.
    auto& step = add (Kind::StepSequencer);
    modePanel.velocityKnob.setValue (10.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (step.getGenerateSettings().velocity, 0.8);

    // Two quick octave turns: one step, recorded when the manager's timer fires.
    modePanel.octaveKnob.setValue (6.0, juce::sendNotificationSync);
    // The octave lives in the manager's module context rather than in a stage, so it takes effect
    // without a target.
    modePanel.octaveKnob.setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (model.manager.getModuleContext().octave, 7);
    EXPECT_TRUE (model.undoNames().isEmpty());
    ASSERT_TRUE (model.manager.isTimerRunning());
    // The timer is fired by hand rather than waited for, which turns both turns into the single
    // "octave change" step.
    model.manager.timerCallback();
    EXPECT_EQ (model.undoNames(), juce::StringArray ("octave change"));
}

TEST_F (StageOverlayTest, AllowNotesAndResetToggleAndShowTheirState)
{
    auto& step = add (Kind::StepSequencer);
    openMode (0);
    // A fresh sequencer allows incoming notes and does not reset on them; an "On" toggle is drawn
    // in colour5 and an "Off" one in colour1.
    EXPECT_EQ (modePanel.allowNotesToggle.getButtonText(), "On");
    EXPECT_EQ (modePanel.resetToggle.getButtonText(), "Off");
    EXPECT_EQ (modePanel.allowNotesToggle.findColour (juce::TextButton::buttonColourId), AppPalette().colour5);

    modePanel.allowNotesToggle.onClick();
    // Both toggles flip their flags at once, but together they make a single deferred "generate
    // settings" step.
    modePanel.resetToggle.onClick();
    EXPECT_FALSE (step.getGenerateSettings().keepOriginalNotes);
    EXPECT_TRUE (step.getGenerateSettings().resetOnIncomingNotes);
    EXPECT_EQ (modePanel.allowNotesToggle.getButtonText(), "Off");
    EXPECT_EQ (modePanel.allowNotesToggle.findColour (juce::TextButton::buttonColourId), AppPalette().colour1);
    EXPECT_EQ (modePanel.resetToggle.getButtonText(), "On");
    EXPECT_EQ (PanelTestModel::flushDeferred (step), "generate settings");
    EXPECT_EQ (model.undoNames().size(), 1);
}

TEST_F (StageOverlayTest, BeatFollowPitchTurnsAllowAndResetOffAndRearrangeIsOneStep)
{
    auto& module = add (Kind::Rhythm);
    auto& beat = dynamic_cast<RhythmMidiModule&> (module);
    // Both flags are switched on first, so the test can see follow-pitch turn them off.
    auto g = beat.getGenerateSettings();
    g.keepOriginalNotes = true;
    g.resetOnIncomingNotes = true;
    beat.setGenerateSettings (g, true);

    openMode (0);
    // The Rhythm card shows the follow-pitch toggle, hides the allow-notes description, wraps the
    // reset label onto two lines and relabels the transpose button "Rearrange".
    EXPECT_TRUE (modePanel.followPitchToggle.isVisible());
    EXPECT_FALSE (modePanel.allowNotesDescription.isVisible());
    EXPECT_EQ (modePanel.resetLabel.getText(), "Reset on notes\nreceived");
    EXPECT_EQ (modePanel.transposeButton.getButtonText(), "Rearrange");

    // Turning follow-pitch on clears both note flags and updates their toggle texts in the same
    // step, named after the Beat module.
    modePanel.followPitchToggle.onClick();
    EXPECT_TRUE (beat.getData().followPitch);
    EXPECT_FALSE (beat.getGenerateSettings().keepOriginalNotes);
    EXPECT_FALSE (beat.getGenerateSettings().resetOnIncomingNotes);
    EXPECT_EQ (modePanel.allowNotesToggle.getButtonText(), "Off");
    EXPECT_EQ (modePanel.resetToggle.getButtonText(), "Off");
    EXPECT_EQ (model.lastStep(), "Beat follow pitch mode");

    modePanel.transposeButton.onClick();
    EXPECT_TRUE (modePanel.rearrangeModeBox.isVisible());
    EXPECT_FALSE (modePanel.scalarTonesToggle.isVisible());
    // The flag is cleared so the check below proves that the rearrange edit sets it, not the
    // follow-pitch change or the mode click made earlier.
    modePanel.modeChanged = false;
    modePanel.rearrangeModeBox.setSelectedId (3, juce::dontSendNotification);
    modePanel.applyRearrangeMode();
    EXPECT_EQ (beat.getData().rearrangeMode, 3);
    EXPECT_EQ (model.lastStep(), "Beat rearrange mode");
    EXPECT_TRUE (modePanel.modeChanged);
    // The description text is taken from the same rule the rules tests use, for the chosen id 3.
    EXPECT_EQ (modePanel.rearrangeDescription.getText(), ModePanelRules::rearrangeDescription (3));
}

TEST_F (StageOverlayTest, ScalarTonesToggleSwitchesTypeAndIsFixedForBrownian)
{
    auto& step = add (Kind::StepSequencer);
    // Both modules are put into the mode in which the scalar-tones toggle shows; the Brownian
    // module becomes stage 1.
    step.setMode (2, 0, true);
    add (Kind::Brownian).setMode (2, 0, true);

    openMode (0);
    // The toggle flips the transpose type between 0 and 1, and its text reads "On" exactly when
    // the type is 1.
    const int before = step.getTransposeType();
    modePanel.scalarTonesToggle.onClick();
    EXPECT_EQ (step.getTransposeType(), before == 1 ? 0 : 1);
    EXPECT_EQ (model.lastStep(), "transpose settings");
    EXPECT_EQ (modePanel.scalarTonesToggle.getButtonText(), step.getTransposeType() == 1 ? "On" : "Off");
    EXPECT_EQ (changes, 1);

    openMode (1);
    EXPECT_TRUE (modePanel.scalarTonesToggle.isVisible());
    // For Brownian the toggle stays in view but cannot be pressed.
    EXPECT_FALSE (modePanel.scalarTonesToggle.isEnabled());
}

// The toggle converts the stage pitches once, in one undo step that holds
// them converted: the page's next poll must not convert them again, and
// undo and redo bring back what the user saw.
TEST_F (StageOverlayTest, ScalarTonesToggleConvertsTheStagePitchesOnceInOneStep)
{
    // The kinds whose panels convert stage pitches, each paired with accessors for its own module
    // type.
    const PitchAccess cases[] = { pitchAccess<StepSequencerMidiModule> (Kind::StepSequencer),
                                  pitchAccess<RandomizerMidiModule> (Kind::Randomizer),
                                  pitchAccess<SquaresMidiModule> (Kind::Squares) };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        auto& module = add (c.kind);
        const int index = model.manager.getNumModules() - 1;
        // Sets up a known start: transpose type 0, stage 0 at pitch 7 and stage 1 at -1. Clearing
        // transpositionChanged keeps a stale flag from reaching the first poll.
        module.setMode (2, 0, true);
        module.setTransposeType (0, false, true);
        c.setPitch (module, 0, 7);
        c.setPitch (module, 1, -1);
        module.transpositionChanged = false;
        // Committing and then clearing the history makes this state the one that undo returns to.
        module.commitChange ("setup");   // the undo tree holds this state
        model.undoManager.clearUndoHistory();

        PanelSetup setup;
        setup.link = model.fake.link();
        setup.manager = &model.manager;
        setup.kind = c.kind;
        setup.entryId = model.entryIdOf (module);
        setup.module = &module;
        setup.pageMode = 3;
        // A real panel is built through the factory so that its poll runs the page's own pitch
        // handling.
        auto panel = createSequencerPanel (setup);
        panel->setSize (720, 436);
        // Unlike openMode, this passes the panel, so the toggle works through it.
        modePanel.showForStage (panel.get(), index, stageButton, [this] { ++changes; });

        modePanel.scalarTonesToggle.onClick();
        // Polling twice would expose a second conversion; after flushing, stage 0 goes from 7 to
        // 4, stage 1 stays at -1, and there is exactly one undo step.
        model.poll (*panel);
        model.poll (*panel);
        PanelTestModel::flushDeferred (module);
        EXPECT_EQ (module.getTransposeType(), 1);
        EXPECT_EQ (c.pitch (module, 0), 4);
        EXPECT_EQ (c.pitch (module, 1), -1);
        EXPECT_EQ (model.undoNames(), juce::StringArray ({ "transpose settings" }));

        // After undo and after redo the page polls again, and the stored pitches must stay exactly
        // as each step recorded them.
        ASSERT_TRUE (model.undo());
        model.poll (*panel);
        EXPECT_EQ (module.getTransposeType(), 0);
        EXPECT_EQ (c.pitch (module, 0), 7);
        ASSERT_TRUE (model.redo());
        model.poll (*panel);
        EXPECT_EQ (module.getTransposeType(), 1);
        EXPECT_EQ (c.pitch (module, 0), 4);

        // Toggling back turns 4 back into 7 and still leaves -1 alone.
        modePanel.scalarTonesToggle.onClick();
        model.poll (*panel);
        EXPECT_EQ (module.getTransposeType(), 0);
        EXPECT_EQ (c.pitch (module, 0), 7);
        EXPECT_EQ (c.pitch (module, 1), -1);

        // Modules pile up across the cases, so the history is cleared and the overlay hidden
        // before the next kind is added at the new last index.
        model.undoManager.clearUndoHistory();
        modePanel.setVisible (false);
    }
}

TEST_F (StageOverlayTest, BranchEditsKeepThePolyphonicSet)
{
    auto& step = add (Kind::StepSequencer);
    // Puts the stage in the mode whose card shows the branch toggles.
    step.setMode (3, 0, true);
    openMode (0);

    // Each toggle flips its own setting while the polyphonic flag, which no control here touches,
    // stays set; 40 on the probability knob is stored as 0.4.
    modePanel.keepNoteToggle.onClick();
    modePanel.holdToggle.onClick();
    modePanel.branchTransposeToggle.onClick();
    modePanel.probabilityKnob.setValue (40.0, juce::sendNotificationSync);

    const auto b = step.getBranchSettings();
    EXPECT_FALSE (b.keepOriginal);
    EXPECT_TRUE (b.gated);
    EXPECT_FALSE (b.transposed);
    EXPECT_TRUE (b.polyphonic);
    EXPECT_DOUBLE_EQ (b.probability, 0.4);
    EXPECT_EQ (modePanel.holdToggle.getButtonText(), "On");
    // All four edits are folded into one deferred "branch settings" step.
    EXPECT_EQ (PanelTestModel::flushDeferred (step), "branch settings");
    EXPECT_EQ (model.undoNames(), juce::StringArray ("branch settings"));
}

TEST_F (StageOverlayTest, ModePanelClosesOutsideTheModeBandAndHandlersIgnoreAMissingStage)
{
    add (Kind::StepSequencer);
    openMode (0);
    const auto card = modePanel.getCardBounds();

    // A press level with the card, even far to its left at x 70, keeps the overlay open and does
    // not call back.
    modePanel.mouseDown (mouseEventFor (modePanel, { 70.0f, (float) card.getY() + 50.0f }));
    EXPECT_TRUE (modePanel.isVisible());
    EXPECT_EQ (changes, 0);

    // A press outside that band closes the overlay and calls back once.
    modePanel.mouseDown (mouseEventFor (modePanel, { 30.0f, 400.0f }));
    EXPECT_FALSE (modePanel.isVisible());
    EXPECT_EQ (changes, 1);

    // The stage went away: nothing happens.
    model.manager.deleteModule (0, true);
    // The only module has just been deleted, so stage 0 names nothing: every handler and refresh
    // must do nothing, and modeChanged stays false.
    modePanel.allowNotesToggle.onClick();
    modePanel.branchButton.onClick();
    modePanel.followPitchToggle.onClick();
    modePanel.refresh();
    EXPECT_FALSE (modePanel.modeChanged);
}

//==============================================================================
TEST_F (StageOverlayTest, AdvanceChoicesFollowPageModeAndMode)
{
    auto& step = add (Kind::StepSequencer);
    // The MIDI chain page mode offers two choices, and a new sequencer starts on id 2.
    openProgression (0, ProductTypes::PageMode::midiChain);
    EXPECT_EQ (itemTexts (progressionPanel.advanceSelector),
               juce::StringArray ({ "a time period ends", "a note is received" }));
    EXPECT_EQ (progressionPanel.advanceSelector.getSelectedId(), 2);

    openProgression (0, 1);
    EXPECT_EQ (itemTexts (progressionPanel.advanceSelector),
               juce::StringArray ({ "a time period ends", "a loop finishes", "a note is received" }));

    // Changing the mode behind the panel and then refreshing narrows the list to the time-period
    // choice alone.
    step.setMode (3, 0, true);
    progressionPanel.refresh();
    EXPECT_EQ (itemTexts (progressionPanel.advanceSelector), juce::StringArray ("a time period ends"));

    // No stage: the panel does not open.
    progressionPanel.setVisible (false);
    // Stage 4 does not exist, so showForStage leaves the hidden panel closed.
    openProgression (4, 3);
    EXPECT_FALSE (progressionPanel.isVisible());
}

TEST_F (StageOverlayTest, AdvanceTypeSetsAllowNotesAsOneGenerateSettingsStep)
{
    auto& step = add (Kind::StepSequencer);
    openProgression (0, ProductTypes::PageMode::midiChain);
    EXPECT_EQ (progressionPanel.getCardWidth(), 704);

    progressionPanel.advanceSelector.setSelectedId (3, juce::dontSendNotification);
    // Choosing id 3 makes the stage advance on incoming notes and also clears keepOriginalNotes;
    // both land in one step, named "generate settings" rather than "sequencer progression".
    progressionPanel.applyAdvanceType();
    EXPECT_EQ (step.getProgression().type, ProgressionType::NoteReceived);
    EXPECT_FALSE (step.getGenerateSettings().keepOriginalNotes);
    EXPECT_EQ (PanelTestModel::flushDeferred (step), "generate settings");
    EXPECT_EQ (model.undoNames(), juce::StringArray ("generate settings"));
    // Note advance narrows the card to 624, shows the channel knobs and label, and hides the
    // free-timing button; the panel calls back once.
    EXPECT_EQ (progressionPanel.getCardWidth(), 624);
    EXPECT_TRUE (progressionPanel.channelKnobs[0].isVisible());
    EXPECT_TRUE (progressionPanel.channelLabel.isVisible());
    EXPECT_FALSE (progressionPanel.freeTimingButton.isVisible());
    EXPECT_EQ (changes, 1);

    // The mode panel reads the change.
    openMode (0);
    // Opening the mode panel reads the cleared flag fresh from the module.
    EXPECT_EQ (modePanel.allowNotesToggle.getButtonText(), "Off");

    progressionPanel.advanceSelector.setSelectedId (2, juce::dontSendNotification);
    progressionPanel.applyAdvanceType();
    // Going back to id 2 sets the flag again and restores the 704 width.
    EXPECT_TRUE (step.getGenerateSettings().keepOriginalNotes);
    EXPECT_EQ (progressionPanel.getCardWidth(), 704);
}

TEST_F (StageOverlayTest, FreeTimingSwapsThePeriodKnobsAndKnobsAreDeferredSteps)
{
    auto& step = add (Kind::StepSequencer);
    openProgression (0, ProductTypes::PageMode::midiChain);
    // A new stage is synced, so the musical knob shows and the free-timing button is drawn in the
    // off colour, colour1.
    ASSERT_TRUE (step.getProgression().synced);
    EXPECT_TRUE (progressionPanel.musicalKnob.isVisible());
    EXPECT_FALSE (progressionPanel.secondsKnob.isVisible());
    EXPECT_EQ (progressionPanel.freeTimingButton.findColour (juce::TextButton::buttonColourId), AppPalette().colour1);

    // Flipping synced swaps the seconds knob in for the musical one and draws the button in
    // colour5.
    progressionPanel.toggleFreeTiming();
    EXPECT_FALSE (step.getProgression().synced);
    EXPECT_TRUE (progressionPanel.secondsKnob.isVisible());
    EXPECT_FALSE (progressionPanel.musicalKnob.isVisible());
    EXPECT_EQ (progressionPanel.freeTimingButton.findColour (juce::TextButton::buttonColourId), AppPalette().colour5);

    progressionPanel.secondsKnob.setValue (2.25, juce::sendNotificationSync);
    // The seconds value is stored at once, while its undo step waits for the flush.
    EXPECT_DOUBLE_EQ (step.getProgression().seconds, 2.25);
    EXPECT_EQ (PanelTestModel::flushDeferred (step), "sequencer progression");
    EXPECT_EQ (model.undoNames(), juce::StringArray ("sequencer progression"));

    // A channel filter, through the first voice's knob.
    progressionPanel.channelKnobs[0].setValue (5.0, juce::sendNotificationSync);
    // The first voice's knob value of 5 is stored unchanged as that voice's channel filter.
    EXPECT_EQ (step.getProgression().channelFilter[0], 5);
}

TEST_F (StageOverlayTest, ProgressionCardSitsAboveTheButtonAndClosesOnAPressOutside)
{
    add (Kind::StepSequencer);
    // Before any opening there is no target, so the width is the rule's width of 1.
    EXPECT_EQ (progressionPanel.getCardWidth(), 1);
    openProgression (0, ProductTypes::PageMode::midiChain);

    const auto card = progressionPanel.getCardBounds();
    // x is (784 - 704) / 2 = 40 and y is 508 - 36 - 32 - 116 = 324, so the 116-high card ends at
    // 440, which is 32 px above the button's top at 472.
    EXPECT_EQ (card, juce::Rectangle<int> ((784 - 704) / 2, 508 - 36 - 32 - 116, 704, 116));
    EXPECT_TRUE (card.contains (progressionPanel.advanceSelector.getBounds()));
    EXPECT_TRUE (card.contains (progressionPanel.freeTimingButton.getBounds()));

    // The card is drawn in colour 3 over a veiled page.
    const auto image = render (page);
    // A pixel just inside the card's top-left corner must be within 8 of colour3.
    EXPECT_TRUE (closeTo (image.getPixelAt (card.getX() + 10, card.getY() + 4), AppPalette().colour3, 8));

    // A press at the card's centre keeps it open; a press at (10, 10), outside the card, closes
    // it, clears stageIndex to -1 and hasTarget, and calls back once.
    progressionPanel.mouseDown (mouseEventFor (progressionPanel, card.getCentre().toFloat()));
    EXPECT_TRUE (progressionPanel.isVisible());
    progressionPanel.mouseDown (mouseEventFor (progressionPanel, { 10.0f, 10.0f }));
    EXPECT_FALSE (progressionPanel.isVisible());
    EXPECT_EQ (progressionPanel.stageIndex, -1);
    EXPECT_FALSE (progressionPanel.hasTarget);
    EXPECT_EQ (changes, 1);
}
