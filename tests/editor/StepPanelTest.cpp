// The Step panel against a real manager and module: rocker texts and
// enablement, the pitch texts of every mode, stage switches, looper start
// positions, transposition conversion and the named undo steps.

#include "EditorFixture.h"
#include "PanelTestModel.h"

#include "editor/modules/PitchStepSequencerComponent.h"
#include "editor/modules/PlaceholderSequencerComponent.h"
#include "editor/modules/SequencerPanelFactory.h"
#include "editor/modules/StepPanelRules.h"
#include "engine/kinds/StepSequencerMidiModule.h"

namespace
{
    class StepPanelTest : public EditorTest
    {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();
            // Four active loopers give the looper rocker the positions 0 to 3, the range that
            // looperSteps (3, 4) expects and that the looper tests move through.
            model.manager.setActiveLooperOrOutputCount (4);
        }

        void TearDown() override
        {
            // Destroys the panel while the manager and module it was built on still exist, and
            // before the base class tears the editor down.
            panel.reset();
            EditorTest::TearDown();
        }

        PitchStepSequencerComponent& makePanel (int pageMode, bool expanded = true)
        {
            // Assigning a new panel destroys the previous one, so tests that call makePanel more
            // than once, or in a loop, work on only one live panel at a time. The tests treat page
            // mode 3 as the chain and 1 and 2 as client pages.
            panel = std::make_unique<PitchStepSequencerComponent> (nullptr, model.fake.link(), model.manager, module,
                                                                   model.entryIdOf (module), pageMode);
            // The expanded height leaves room below the pitch sliders for the stage buttons; the
            // later layout check finds sliders 314 high and buttons at y 302.
            panel->setSize (720, expanded ? 436 : 314);
            if (expanded)
                panel->expand();
            else
                panel->collapse();
            return *panel;
        }

        // Degrees maps to transpose type 1 and semitones to 0. The transposition mark and the undo
        // history are cleared afterwards, so the setup itself neither counts as a mark the panel
        // could answer nor shows up in undoNames.
        void setMode (ModuleMode mode, bool degrees)
        {
            module.setMode ((int) mode, 0, true);
            module.setTransposeType (degrees ? 1 : 0, false, true);
            module.transpositionChanged = false;
            model.undoManager.clearUndoHistory();
        }

        PanelTestModel model;
        // Declared after model because it is initialised from it, and members are initialised in
        // declaration order.
        StepSequencerMidiModule& module = model.add<StepSequencerMidiModule> (PitchStepSequencerComponent::kind);
        std::unique_ptr<PitchStepSequencerComponent> panel;
    };

    bool anyVisible (const std::array<StandardButton, 16>& buttons)
    {
        for (auto& b : buttons)
            if (b.isVisible())
                return true;
        return false;
    }
}

TEST (StepPanelRules, RockerTextsAndEnablement)
{
    using namespace StepPanelRules;
    EXPECT_EQ (lengthText (1), "1 Step");
    EXPECT_EQ (lengthText (16), "16 Steps");
    // The pair tells whether minus and plus are enabled: at 1 step only plus, at 16 only minus.
    EXPECT_EQ (lengthSteps (1), std::make_pair (false, true));
    EXPECT_EQ (lengthSteps (8), std::make_pair (true, true));
    EXPECT_EQ (lengthSteps (16), std::make_pair (true, false));

    // The looper index is zero-based and the text shows it one-based. looperSteps disables minus
    // at index 0 and plus at the last of the active count, here 3 of 4.
    EXPECT_EQ (looperText (2), "Looper 3 position");
    EXPECT_EQ (looperSteps (0, 4), std::make_pair (false, true));
    EXPECT_EQ (looperSteps (3, 4), std::make_pair (true, false));

    // Twelve stages or fewer get an inset of 2 pixels, thirteen or more an inset of 1.
    EXPECT_EQ (stageButtonInset (12), 2);
    EXPECT_EQ (stageButtonInset (13), 1);

    // The voice on stage 5 of 8 with offset 1 lands on stage 2: start 6.
    EXPECT_EQ (offsetForTarget (1, 2, 5, 8), 6);
    // All three cases agree with (offset + target − stage) wrapped into the length: 1 + 2 − 5 = −2
    // becomes 6, 0 + 7 − 0 = 7, and 3 + 3 − 3 = 3.
    EXPECT_EQ (offsetForTarget (0, 7, 0, 8), 7);
    EXPECT_EQ (offsetForTarget (3, 3, 3, 8), 3);
}

TEST (StepPanelRules, PitchTextsByPageAndModuleMode)
{
    using namespace StepPanelRules;
    // The pitch classes of a major scale, which the Generate and degree cases snap to and name.
    const juce::Array<int> major { 0, 2, 4, 5, 7, 9, 11 };

    struct Case { int pageMode, moduleMode; bool degrees; int octave, value; const char* text; };
    const Case cases[] = {
        { 1, 1, false, 4, 6, "+5" },          // client: signed and quantised
        { 2, 2, true, 4, -3, "-3" },          // client ignores the module's mode
        { 1, 1, false, 4, 0, "0" },
        { 3, 2, true, 4, 4, "+5th" },         // scale degrees: interval names
        { 3, 2, true, 4, -7, "-Octave" },
        { 3, 2, false, 4, 5, "+5" },          // Transpose in semitones
        { 3, 3, false, 4, -2, "-2" },         // Branch
        { 3, 1, false, 4, 0, "C4" },          // Generate: root of octave 4 is note 72
        { 3, 1, false, 4, 4, "E4 (+4)" },
        { 3, 1, false, 4, 3, "D4 (+2)" },     // 3 is not in the scale: the lower wins
        { 3, 1, false, 4, -1, "B3 (-1)" },
        { 3, 1, false, -1, 4, "E-1 (+4)" },   // no octave: the distance stays the offset's
    };
    for (const auto& c : cases)
    {
        // Each case builds a fresh setting; every case uses octave 4 except the last.
        PitchTextSetting s;
        s.pageMode = c.pageMode;
        s.moduleMode = c.moduleMode;
        s.degrees = c.degrees;
        s.octave = c.octave;
        s.pitchClasses = major;
        // The expected text goes through CharPointer_UTF8 so it compares as UTF-8. On failure the
        // streamed page mode, module mode and value identify the case.
        EXPECT_EQ (pitchText (s, c.value), juce::String (juce::CharPointer_UTF8 (c.text)))
            << c.pageMode << " " << c.moduleMode << " " << c.value;
    }

    // The span is 12 on client page 1, 15 for the chain in degrees and 24 otherwise. Later tests
    // confirm this through the sliders' maximums.
    EXPECT_EQ (pitchSpan (1, false), 12);
    EXPECT_EQ (pitchSpan (3, true), 15);
    EXPECT_EQ (pitchSpan (2, false), 24);
}

TEST_F (StepPanelTest, LengthRockerStopsAtOneAndSixteenAndPullsVoicesIn)
{
    // A fresh module has 8 steps, so the rocker starts at "8 Steps".
    auto& p = makePanel (3);
    EXPECT_TRUE (p.redrawVisual && p.hasStageEditView && p.supportsStepRecording);
    EXPECT_EQ (p.getStageKnobs().size(), 16);
    EXPECT_EQ (p.lengthRocker.label.getText(), "8 Steps");
    EXPECT_TRUE (p.lengthRocker.isVisible());

    // Voice 2 starts on the last stage. Shortening to 7 steps pulls it to 6, the new last index.
    module.setVoiceOffset (2, 7);
    p.lengthRocker.minusButton.onClick();
    EXPECT_EQ (module.getNumSteps(), 7);
    EXPECT_EQ (module.getData().voiceOffsets[2], 6);
    EXPECT_EQ (model.undoNames(), juce::StringArray ({ "Step sequence length" }));
    EXPECT_FALSE (p.pitchSliders[7].isVisible());
    EXPECT_TRUE (p.pitchSliders[6].isVisible());

    // Ten clicks from 7 would go below 1; the rocker stops at 1 and disables minus.
    for (int i = 0; i < 10; ++i)
        p.lengthRocker.minusButton.onClick();
    EXPECT_EQ (p.lengthRocker.label.getText(), "1 Step");
    EXPECT_FALSE (p.lengthRocker.minusButton.isEnabled());
    EXPECT_TRUE (p.lengthRocker.plusButton.isEnabled());

    for (int i = 0; i < 20; ++i)
        p.lengthRocker.plusButton.onClick();
    EXPECT_EQ (p.lengthRocker.label.getText(), "16 Steps");
    EXPECT_FALSE (p.lengthRocker.plusButton.isEnabled());
    // The visual stage count follows the new length only after a poll.
    p.poll();
    EXPECT_EQ (p.getNumVisualStages(), 16);

    // Thirteen stages or more: the stage buttons are inset by one pixel.
    const int c = p.getWidth() / 16;
    EXPECT_EQ (p.stageButtons[3].getBounds(), juce::Rectangle<int> (3 * c + 1, 302, c - 2, 36));
    EXPECT_EQ (p.pitchSliders[3].getBounds(), juce::Rectangle<int> (3 * c, 0, c, 314));
}

TEST_F (StepPanelTest, PitchEditIsOneDeferredStepAndTextsFollowTheMode)
{
    // While linked, the fake records what is sent. Each of the two slider edits adds a send of
    // kind 3, but undo gets only one step.
    model.fake.linked = true;
    auto& p = makePanel (3);

    p.pitchSliders[2].setValue (3.0, juce::sendNotificationSync);
    p.pitchSliders[2].setValue (5.0, juce::sendNotificationSync);
    EXPECT_EQ (module.getData().stages[2].pitch, 5);
    EXPECT_TRUE (model.undoNames().isEmpty()) << "reported only after the quiet";
    // The undo name is one-based, so stage index 2 becomes "#3".
    EXPECT_EQ (PanelTestModel::flushDeferred (module), "Step pitch #3");
    EXPECT_EQ (model.undoNames(), juce::StringArray ({ "Step pitch #3" }));
    EXPECT_EQ (model.fake.sentKinds, std::vector<int> ({ 3, 3 }));

    p.noteLengthKnobs[0].setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (PanelTestModel::flushDeferred (module), "Step note length #1");
    // Undo is read back at the next poll.
    ASSERT_TRUE (model.undo());
    model.poll (p);
    EXPECT_EQ (p.noteLengthKnobs[0].getValue(), 1.0);

    EXPECT_EQ (p.velocityKnobs[0].getTextFromValue (0.5), "Velocity: 50%");
    EXPECT_NEAR (p.velocityKnobs[0].valueToProportionOfLength (1.0), 0.5, 1e-3);

    // Generate in the MIDI chain: note names; Transpose in degrees: intervals.
    EXPECT_EQ (p.pitchSliders[0].getMaximum(), 24.0);
    EXPECT_TRUE (p.pitchSliders[0].getTextFromValue (0.0).startsWith ("C"));
    setMode (ModuleMode::Transpose, true);
    // setMode changes only the module; rebuildFromModule is needed before the sliders show the new
    // mode.
    p.rebuildFromModule();
    EXPECT_EQ (p.pitchSliders[0].getMaximum(), 15.0);
    EXPECT_EQ (p.pitchSliders[0].getTextFromValue (4.0), "+5th");
}

TEST_F (StepPanelTest, StageSwitchIsAnAtOnceStepAndDimsTheSlider)
{
    auto& p = makePanel (3);
    ASSERT_TRUE (p.stageButtons[1].isVisible());
    // Unlike a pitch edit, the switch is named in the undo history at once, with no flushDeferred.
    p.stageButtons[1].onClick();
    EXPECT_FALSE (module.getData().stages[1].on);
    EXPECT_EQ (model.undoNames(), juce::StringArray ({ "Step stage #2 off" }));
    EXPECT_EQ (p.stageButtons[1].getButtonText(), "Off");
    // A stage that is off dims its slider to 0.9 alpha and drops the centre dot.
    EXPECT_NEAR (p.pitchSliders[1].getAlpha(), 0.9f, 0.005f);
    EXPECT_FALSE (p.sliderLook (1).showCentreDot);

    // Branch keeps the dimming; Transpose shows every stage in full and
    // hides the switches.
    setMode (ModuleMode::Branch, false);
    p.rebuildFromModule();
    EXPECT_NEAR (p.pitchSliders[1].getAlpha(), 0.9f, 0.005f);
    setMode (ModuleMode::Transpose, false);
    p.rebuildFromModule();
    EXPECT_NEAR (p.pitchSliders[1].getAlpha(), 1.0f, 0.005f);
    EXPECT_TRUE (p.sliderLook (1).showCentreDot);
    EXPECT_FALSE (anyVisible (p.stageButtons));
}

// The mode panel's toggle converts through the panel and then reports the
// whole change as its one step.
TEST_F (StepPanelTest, ConvertsEveryStageBetweenSemitonesAndDegreesWithoutAReportOfItsOwn)
{
    setMode (ModuleMode::Transpose, false);
    module.setStagePitch (0, 7, true);
    module.setStagePitch (1, -1, true);
    auto& p = makePanel (3);

    // The type is switched before the call, and the conversion goes toward the type now set: the
    // fifth, 7 semitones, becomes degree 4, while −1 stays −1 both ways.
    module.setTransposeType (1, false, true);
    p.convertStagePitches();
    EXPECT_EQ (module.getData().stages[0].pitch, 4);
    EXPECT_EQ (module.getData().stages[1].pitch, -1);
    // An empty name means the conversion left no deferred report, so the mode panel's one step is
    // the only one.
    EXPECT_EQ (PanelTestModel::flushDeferred (module), "");
    EXPECT_TRUE (model.undoNames().isEmpty());

    module.setTransposeType (0, false, true);
    p.convertStagePitches();
    EXPECT_EQ (module.getData().stages[0].pitch, 7);
    EXPECT_EQ (module.getData().stages[1].pitch, -1);

    // Outside Transpose mode nothing converts.
    setMode (ModuleMode::Generate, false);
    p.convertStagePitches();
    EXPECT_EQ (module.getData().stages[0].pitch, 7);

    // Entering Transpose by degrees marks the module, but the Step panel
    // leaves its numbers as they are (only Weight and Sum answer the mark).
    module.setTransposeType (1, false, true);
    module.setMode ((int) ModuleMode::Transpose, 0, true);
    model.poll (p);
    EXPECT_EQ (module.getData().stages[0].pitch, 7);
}

TEST_F (StepPanelTest, ClientAndChainModesShowOnlyTheirOwnControls)
{
    // Only page 3 shows stage switches; pages 1 and 2 offer looper positions instead.
    for (int pageMode : { 1, 2, 3 })
    {
        auto& p = makePanel (pageMode);
        const bool chain = pageMode == 3;
        EXPECT_EQ (p.pitchSliders[0].getMaximum(), pageMode == 1 ? 12.0 : 24.0);
        EXPECT_EQ (anyVisible (p.stageButtons), chain) << pageMode;
        EXPECT_EQ (p.changeLooperPositionsButton.isVisible(), ! chain) << pageMode;

        // In the chain this click changes nothing; on client pages it enters looper position mode.
        p.changeLooperPositionsClicked();
        EXPECT_EQ (anyVisible (p.looperButtons), ! chain) << pageMode;
        EXPECT_EQ (p.isLooperPositionMode(), ! chain) << pageMode;
        EXPECT_EQ (p.looperRocker.isVisible(), ! chain) << pageMode;
        EXPECT_EQ (p.backButton.isVisible(), ! chain) << pageMode;
        // Stage buttons and looper buttons are never visible together on any page.
        EXPECT_FALSE (anyVisible (p.stageButtons) && anyVisible (p.looperButtons));

        // Collapsing leaves the looper positions and hides everything else.
        p.collapse();
        EXPECT_FALSE (p.isLooperPositionMode());
        EXPECT_FALSE (anyVisible (p.stageButtons) || anyVisible (p.looperButtons) || p.lengthRocker.isVisible());
    }
}

TEST_F (StepPanelTest, LooperPositionsMoveTheSelectedLoopersStart)
{
    auto& p = makePanel (1);
    p.changeLooperPositionsClicked();
    ASSERT_TRUE (p.isLooperPositionMode());
    EXPECT_EQ (p.looperRocker.label.getText(), "Looper 1 position");
    EXPECT_FALSE (p.looperRocker.minusButton.isEnabled());
    EXPECT_FALSE (p.lengthRocker.isVisible());
    EXPECT_EQ (p.looperButtons[0].getButtonText(), "LOOPER HERE");
    EXPECT_EQ (p.looperButtons[1].getButtonText(), "LOOPER NOT HERE");

    // Two clicks from looper 1 select zero-based index 2.
    p.looperRocker.plusButton.onClick();
    p.looperRocker.plusButton.onClick();
    EXPECT_EQ (p.getSelectedLooper(), 2);
    // Clicking position 5 sets the selected looper's offset and moves its current stage there at
    // once, under one undo step.
    p.looperPositionClicked (5);
    EXPECT_EQ (module.getData().voiceOffsets[2], 5);
    EXPECT_EQ (module.getCurrentStage (2), 5);
    EXPECT_EQ (model.lastStep(), "Step looper position");
    // The looper button texts are refreshed only by a poll.
    EXPECT_EQ (p.looperButtons[5].getButtonText(), "LOOPER NOT HERE") << "until the next poll";
    model.poll (p);
    EXPECT_EQ (p.looperButtons[5].getButtonText(), "LOOPER HERE");

    // A selection at or beyond the sequence length falls back to looper 1.
    module.setSequenceLength (2);
    p.rebuildFromModule();
    EXPECT_EQ (p.getSelectedLooper(), 0);

    p.backClicked();
    EXPECT_FALSE (p.looperRocker.isVisible());
    EXPECT_TRUE (p.changeLooperPositionsButton.isVisible());
}

// Stage 0 is switched off and voice 1 stands three stages ahead of voice 0.
TEST_F (StepPanelTest, PollMarksTheStagesTheVoicesStandOn)
{
    module.setStageOn (0, false);
    module.setVoiceOffset (1, 3);
    auto& chain = makePanel (3);
    model.poll (chain);
    // State 1 marks voice 0 on a stage that is off. On the client page, state 2 marks the stages
    // of voices 0 and 1, and state 0 marks a stage with no voice.
    EXPECT_EQ (chain.getStageStates()[0], 1) << "voice 0 on a stage that is off";
    EXPECT_EQ (chain.getStageStates()[3], 0) << "the chain shows voice 0 only";

    // Making the client panel destroys the chain panel built above.
    auto& client = makePanel (2);
    model.poll (client);
    EXPECT_EQ (client.getStageStates()[0], 2);
    EXPECT_EQ (client.getStageStates()[3], 2);
    EXPECT_EQ (client.getStageStates()[1], 0);
    EXPECT_EQ (client.getNumVisualStages(), 8);
}

TEST_F (StepPanelTest, EditViewSwapsSlidersForFactorKnobs)
{
    auto& p = makePanel (3);
    p.setStageEditView (true);
    // In edit view the knobs appear only for the 8 steps of the sequence, so velocity knob 8 stays
    // hidden.
    p.rebuildFromModule();
    EXPECT_FALSE (p.pitchSliders[0].isVisible());
    EXPECT_TRUE (p.noteLengthKnobs[7].isVisible());
    EXPECT_FALSE (p.velocityKnobs[8].isVisible());
    // Collapsing also leaves edit view and brings the pitch sliders back.
    p.collapse();
    EXPECT_FALSE (p.isEditView());
    EXPECT_TRUE (p.pitchSliders[0].isVisible());
    EXPECT_FALSE (p.noteLengthKnobs[0].isVisible());
}

TEST_F (StepPanelTest, TheFactoryBuildsItForStepModules)
{
    PanelSetup setup;
    setup.link = model.fake.link();
    setup.manager = &model.manager;
    setup.kind = PitchStepSequencerComponent::kind;
    setup.module = &module;
    setup.pageMode = 3;
    // For its own kind, the factory builds the Step panel.
    auto built = createSequencerPanel (setup);
    EXPECT_NE (dynamic_cast<PitchStepSequencerComponent*> (built.get()), nullptr);

    // A Step module in a slot of another kind gets that kind's placeholder.
    setup.kind = PitchSequencerManager::Brownian;
    built = createSequencerPanel (setup);
    auto* placeholder = dynamic_cast<PlaceholderSequencerComponent*> (built.get());
    ASSERT_NE (placeholder, nullptr);
    EXPECT_EQ (placeholder->getShownName(), "Brownian");
}
