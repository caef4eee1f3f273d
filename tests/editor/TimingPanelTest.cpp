// The Timing panel on a real manager: the title and controls follow the
// timing mode, each knob reports its named change, the custom steps lay out
// eight to a row, and the Humanize mark flashes for twelve ticks.

#include "EditorFixture.h"
#include "ManagerRunner.h"

#include "editor/modules/PlaceholderSequencerComponent.h"
#include "editor/modules/RhythmSequencerComponent.h"
#include "editor/modules/SequencerPanelFactory.h"
#include "editor/modules/TimingSequencerComponent.h"
#include "engine/kinds/TimingMidiModule.h"

namespace
{
    using Manager = PitchSequencerManager;

    // The fixture builds a manager harness with one Timing module at index 1. It wraps that module
    // in a panel sized 720 by 314 and starts it collapsed, and the tests drive the panel's
    // controls directly.
    struct TimingPanel : public EditorTest
    {
        ManagerHarness h;
        // m binds into h, so h must stay declared first: members are initialised in declaration
        // order.
        Manager& m = h.manager;
        // SetUp fills this in, and it stays null when index 1 holds another kind of module; the
        // ASSERT in SetUp then stops the test.
        TimingMidiModule* timing = nullptr;
        // TearDown resets the panel before EditorTest::TearDown, so the panel goes while the
        // editor environment still stands.
        std::unique_ptr<TimingSequencerComponent> panel;

        void SetUp() override
        {
            EditorTest::SetUp();
            // The lookups below expect the newly added Timing module at index 1, right after the
            // reset.
            m.resetForMidiOutput();
            m.addModule (Manager::Timing, false);
            timing = dynamic_cast<TimingMidiModule*> (m.getModule (1));
            ASSERT_NE (timing, nullptr);

            // The panel gets no link, plus the manager, the module and the entry id that the
            // manager holds for index 1.
            panel = std::make_unique<TimingSequencerComponent> (PanelLink::none(), m, timing, m.getModuleEntryId (1));
            // The step-knob layout depends on this 314 px height: its first row sits at (314 -
            // 144) / 2 - 8 = 77.
            panel->setSize (720, 314);
            // Every test starts in the compact view, where the title and swing knob show and the
            // mode box is hidden.
            panel->collapse();
        }

        void TearDown() override
        {
            panel.reset();
            EditorTest::TearDown();
        }

        // Sends the module's deferred report now, when one is pending.
        void flush()
        {
            // A knob change reaches the undo manager only through the module's timer. Calling
            // timerCallback by hand delivers it now, and the isTimerRunning check keeps this from
            // firing when nothing is pending.
            if (timing->isTimerRunning())
                timing->timerCallback();
        }

        // Combo-box changes are named at once, as the division check after expand() shows without
        // a flush. Knob changes are named only after the deferred report, so this flushes first.
        juce::String lastUndoName()
        {
            flush();
            return h.undoManager.getUndoDescription();
        }

        // With sendNotificationSync the panel's mode handler has run by the time this returns.
        void chooseMode (int id) { panel->modeBox.setSelectedId (id, juce::sendNotificationSync); }
        int progressionType() const { return (int) timing->getProgression().type; }
    };
}

//==============================================================================
TEST (TimingPanelRules, TitlesMappingsAndPairs)
{
    // Each row is a mode and division pair with its collapsed title; mode 0 has no title at all.
    const struct { int mode, division; const char* title; } titles[] = {
        { 1, 1, "8th note Swing" }, { 1, 2, "16th note Swing" }, { 1, 3, "32nd note Swing" },
        { 2, 2, "Humanize" }, { 3, 1, "Custom micro-timing" },
    };
    for (auto& t : titles)
        EXPECT_EQ (TimingPanelRules::titleText (t.mode, t.division).value_or ("-"), t.title);
    EXPECT_FALSE (TimingPanelRules::titleText (0, 2).has_value());

    // The knob value is 50 + 50 × amount: 0 gives 50, 0.8 gives 90, and knob 70 maps back to 0.4.
    // The round trip at 63 stays within 1e-9.
    EXPECT_EQ (TimingPanelRules::swingKnobValue (0.0), 50.0);
    EXPECT_EQ (TimingPanelRules::swingKnobValue (0.8), 90.0);
    EXPECT_NEAR (TimingPanelRules::swingAmountFor (70.0), 0.4, 1.0e-9);
    EXPECT_NEAR (TimingPanelRules::swingKnobValue (TimingPanelRules::swingAmountFor (63.0)), 63.0, 1.0e-9);
    // An amount of 0.8 already draws at the full 1.0.
    EXPECT_FLOAT_EQ (TimingPanelRules::swingDrawAmount (0.8), 1.0f);

    // Both ranges put 50 at the middle of the knob travel.
    EXPECT_NEAR (TimingPanelRules::delayRange().convertTo0to1 (50.0), 0.5, 1.0e-6);
    EXPECT_NEAR (TimingPanelRules::stepRange().convertTo0to1 (50.0), 0.5, 1.0e-6);
    EXPECT_EQ (TimingPanelRules::valueText (25.0, "ms"), "25ms");

    // A big pair over a 112 px knob: 64 px circles, the moving one a whole
    // half circle right at full amount, the fixed one shrunk by a quarter.
    const juce::Rectangle<int> knob { 300, 104, 112, 136 };
    // At rest both circles are 64 px, centred on x 356 (300 + 112 / 2), so x = 324 and y = 104 +
    // 24 = 128. The mark is invisible.
    auto still = TimingPanelRules::vennPair (knob, 0.0f, 0.0f, true);
    EXPECT_EQ (still.fixed, (juce::Rectangle<float> { 324, 128, 64, 64 }));
    EXPECT_EQ (still.moving, still.fixed);
    EXPECT_EQ (still.markAlpha, 0);
    // At amount 1 the moving circle shifts 32 px right, to x 356. The fixed one shrinks to 48 px
    // about the same centre (356, 160), and the 16 px mark sits on the moving circle's centre
    // (388, 160).
    auto full = TimingPanelRules::vennPair (knob, 1.0f, 1.0f, true);
    EXPECT_EQ (full.moving, (juce::Rectangle<float> { 356, 128, 64, 64 }));
    EXPECT_EQ (full.fixed, (juce::Rectangle<float> { 332, 136, 48, 48 }));
    EXPECT_EQ (full.mark, (juce::Rectangle<float> { 380, 152, 16, 16 }));
    EXPECT_EQ (full.markAlpha, 191);
    // With the small flag false a 80 by 88 box gets 48 px circles at 16,16. The mark keeps its 16
    // px width, and its alpha scales with the third argument: 191 at 1.0, 96 at 0.5.
    auto small = TimingPanelRules::vennPair ({ 0, 0, 80, 88 }, 0.0f, 0.5f, false);
    EXPECT_EQ (small.moving, (juce::Rectangle<float> { 16, 16, 48, 48 }));
    EXPECT_EQ (small.mark.getWidth(), 16.0f);
    EXPECT_EQ (small.markAlpha, 96);
}

//==============================================================================
TEST_F (TimingPanel, ANewModuleShowsSixteenthSwingAtFiftyPercent)
{
    // A new module is mode 1, division 2 by the title table, with swing amount 0, which the knob
    // shows as 50.
    EXPECT_EQ (panel->title.getText(), "16th note Swing");
    EXPECT_TRUE (panel->title.isVisible());
    EXPECT_TRUE (panel->swingKnob.isVisible());
    EXPECT_EQ (panel->swingKnob.getValue(), 50.0);
    EXPECT_FALSE (panel->modeBox.isVisible());

    // Expanding swaps the title for the mode and division boxes and their captions.
    panel->expand();
    EXPECT_FALSE (panel->title.isVisible());
    EXPECT_TRUE (panel->modeBox.isVisible());
    EXPECT_EQ (panel->modeBox.getText(), "Swing");
    EXPECT_TRUE (panel->divisionBox.isVisible());
    EXPECT_EQ (panel->divisionBox.getText(), "Sixteenth");
    EXPECT_EQ (panel->modeCaption.getText(), "Timing modification type:");
    EXPECT_EQ (panel->divisionCaption.getText(), "Swing division:");

    // Division 1 is written straight into the module, and its undo name appears without a flush.
    panel->divisionBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (timing->getData().swingDivision, 1);
    EXPECT_EQ (h.undoManager.getUndoDescription(), "Timing swing duration");

    panel->swingKnob.setValue (70.0, juce::sendNotificationSync);
    EXPECT_NEAR (timing->getData().swingAmount, 0.4, 1.0e-9);
    EXPECT_EQ (lastUndoName(), "Timing swing amount");

    // The collapsed title follows the new division: mode 1 with division 1 gives "8th note Swing".
    panel->collapse();
    EXPECT_EQ (panel->title.getText(), "8th note Swing");
}

TEST_F (TimingPanel, LeavingCustomSavesTheProgressionAndComingBackRestoresIt)
{
    ASSERT_EQ (progressionType(), 0);
    // This poll and the reset flag clear anything pending, so the check after the mode switch sees
    // only that switch.
    panel->poll();
    m.progressionTypeChanged = false;

    panel->expand();
    // Entering Custom sets progression type 3 and swaps the swing knob for the length rocker.
    chooseMode (3);
    EXPECT_EQ (h.undoManager.getUndoDescription(), "Timing mode");
    EXPECT_EQ (progressionType(), 3);   // the saved default
    EXPECT_TRUE (panel->lengthRocker.isVisible());
    EXPECT_FALSE (panel->swingKnob.isVisible());
    // The first poll after the switch raises progressionTypeChanged once, and exchange clears it.
    // A second poll with no new change leaves it down.
    panel->poll();
    EXPECT_TRUE (m.progressionTypeChanged.exchange (false));
    panel->poll();
    EXPECT_FALSE (m.progressionTypeChanged.load());

    auto progression = timing->getProgression();
    // TimePeriod reads back as 2, different from the default 3. The round trip below therefore
    // proves the value was saved rather than defaulted.
    progression.type = ProgressionType::TimePeriod;
    timing->setProgression (progression, true);

    // Leaving Custom puts type 0 back, and returning brings back the saved 2.
    chooseMode (1);
    EXPECT_EQ (progressionType(), 0);
    chooseMode (3);
    EXPECT_EQ (progressionType(), 2);

    chooseMode (2);
    EXPECT_TRUE (panel->delayKnob.isVisible());
    EXPECT_EQ (panel->delayCaption.getText(), "Maximum note delay:");
    // The delay knob writes humanizeRange as an integer, and its change is named after a flush.
    panel->delayKnob.setValue (120.0, juce::sendNotificationSync);
    EXPECT_EQ (timing->getData().humanizeRange, 120);
    EXPECT_EQ (lastUndoName(), "Timing random range");
}

TEST_F (TimingPanel, EveryStepKnobReportsTheSameNameAndNineStepsMakeTwoRows)
{
    panel->expand();
    chooseMode (3);

    // The undo count is taken here because the three knob moves must add three separate entries,
    // even though all three share one name.
    const auto before = h.undoNames().size();
    for (int step : { 0, 5, 7 })
    {
        SCOPED_TRACE (step);
        // Knob values 40, 45 and 47 land in stepDelays as integers.
        panel->stepKnobs[(size_t) step].setValue (40.0 + step, juce::sendNotificationSync);
        EXPECT_EQ (lastUndoName(), "Timing delay amount");
        EXPECT_EQ (timing->getData().stepDelays[step], 40 + step);
    }
    EXPECT_EQ (h.undoNames().size(), before + 3);

    // Hidden knobs beyond the length write nothing.
    panel->stepKnobs[12].setValue (99.0, juce::sendNotificationSync);
    EXPECT_EQ (timing->getData().stepDelays[12], 0);

    auto& rocker = panel->lengthRocker;
    // One step up makes nine steps, so the rocker started at eight.
    rocker.onStep (+1);
    EXPECT_EQ (rocker.label.getText(), "9 Steps");
    EXPECT_EQ (lastUndoName(), "Timing sequence length");
    const auto first = panel->stepKnobs[0].getBounds();
    // Knob 7 ends the first row. Knob 8 opens a second row 88 px lower at the same x, and only
    // knobs within the length are visible.
    EXPECT_EQ (panel->stepKnobs[7].getBounds().getY(), first.getY());
    EXPECT_EQ (panel->stepKnobs[8].getBounds().getPosition(), first.getPosition().translated (0, 88));
    EXPECT_EQ (first.getY(), (314 - 144) / 2 - 8);
    EXPECT_TRUE (panel->stepKnobs[8].isVisible());
    EXPECT_FALSE (panel->stepKnobs[9].isVisible());

    // Lengths set from outside reach the rocker only through rebuildFromModule. One step down from
    // 2 hits the minimum of 1 and disables minus; 16 is the maximum and disables plus.
    timing->setCustomLength (2, true);
    panel->rebuildFromModule();
    rocker.onStep (-1);
    EXPECT_EQ (rocker.label.getText(), "1 Steps");
    EXPECT_FALSE (rocker.minusButton.isEnabled());
    timing->setCustomLength (16, true);
    panel->rebuildFromModule();
    EXPECT_FALSE (rocker.plusButton.isEnabled());
    EXPECT_TRUE (rocker.minusButton.isEnabled());
}

TEST_F (TimingPanel, HumanizeMarkFlashesForTwelveTicks)
{
    // Activity raised while Swing shows starts no flash, and none shows up after switching to
    // Humanize either.
    timing->activity = true;   // a delay of the Swing mode: never shown
    panel->poll();
    chooseMode (2);
    panel->poll();
    EXPECT_EQ (panel->getFlashCountdown(), 0);

    // A delay of 50 with fresh activity starts the 12-tick countdown. The drawn amount is 0.5, the
    // fraction delayRange gives 50, and poll clears activity.
    timing->lastDelay = 50;
    timing->activity = true;
    panel->poll();
    EXPECT_EQ (panel->getFlashCountdown(), 12);
    EXPECT_NEAR (panel->getStepAmount (0), 0.5f, 1.0e-3f);
    EXPECT_FALSE (timing->activity.load());

    const AppPalette palette {};
    // This rebuilds the pair from the panel's current amount at full mark strength, which gives
    // the pixel where the flashing mark sits.
    auto markCentre = [this]
    {
        const auto pair = TimingPanelRules::vennPair (panel->delayKnob.getBounds(), panel->getStepAmount (0), 1.0f, true);
        return pair.mark.getCentre().toInt();
    };
    auto image = render (*panel);
    const auto p = markCentre();
    // During the flash, the pixel shows colour1 at alpha 191 over the colour5 fill, within a
    // tolerance of 12.
    EXPECT_TRUE (closeTo (image.getPixelAt (p.x, p.y), palette.colour5.withAlpha ((juce::uint8) 0xd9)
                                                                      .overlaidWith (palette.colour1.withAlpha ((juce::uint8) 191)), 12))
        << image.getPixelAt (p.x, p.y).toDisplayString (true);

    // Twelve polls count the flash down to 0, leaving only the colour5 fill at that pixel.
    for (int tick = 1; tick <= 12; ++tick)
        panel->poll();
    EXPECT_EQ (panel->getFlashCountdown(), 0);
    image = render (*panel);
    EXPECT_TRUE (closeTo (image.getPixelAt (p.x, p.y), palette.colour5.withAlpha ((juce::uint8) 0xd9), 12));
}

TEST_F (TimingPanel, CustomPairsFollowTheStepsAndOutsideChangesRebuildWithoutSiblingRefresh)
{
    chooseMode (3);
    // Step 1 holds 50 and is the current position, so its pair shows 0.5 while step 0 stays at 0.
    timing->setStepDelay (1, 50, true);
    timing->customPosition = 1;
    panel->poll();
    EXPECT_NEAR (panel->getStepAmount (1), 0.5f, 1.0e-3f);
    EXPECT_EQ (panel->getStepAmount (0), 0.0f);
    EXPECT_EQ (panel->getShownMode(), 3);

    // The pairs show in the overview, where the knobs are hidden.
    const auto image = render (*panel);
    // The knobs are hidden in the collapsed view, yet the pair is drawn inside their bounds, so
    // ink other than transparent black appears there.
    EXPECT_FALSE (panel->stepKnobs[0].isVisible());
    EXPECT_TRUE (hasInk (image, panel->stepKnobs[0].getBounds(), juce::Colours::transparentBlack));

    timing->setParameter (2, 0.2f, 0);   // host automation of step 1
    const auto undoCount = h.undoNames().size();
    // The poll picks up the outside parameter change and updates the knobs. It sets no sibling
    // refresh, and even after a flush it adds no undo entry.
    panel->poll();
    EXPECT_EQ (panel->stepKnobs[0].getValue(), 50.0);
    EXPECT_FALSE (panel->needsSiblingRefresh);
    flush();
    EXPECT_EQ (h.undoNames().size(), undoCount);
}

//==============================================================================
TEST_F (TimingPanel, TheFactoryBuildsTheBeatAndTimingPanelsForTheirOwnModulesOnly)
{
    // A Rhythm module lands at index 2, next to the Timing module at index 1.
    m.addModule (Manager::Rhythm, false);
    auto* beatModule = m.getModule (2);

    auto make = [this] (int kind, MidiModule* module)
    {
        PanelSetup setup;
        setup.manager = &m;
        setup.link = PanelLink::none();
        setup.kind = kind;
        setup.module = module;
        setup.pageMode = 3;
        return createSequencerPanel (setup);
    };

    auto beat = make (Manager::Rhythm, beatModule);
    // The beat panel has a secondary view, is not compact and reports zero visual stages.
    ASSERT_NE (dynamic_cast<RhythmSequencerComponent*> (beat.get()), nullptr);
    EXPECT_TRUE (beat->hasSecondaryView);
    EXPECT_FALSE (beat->isCompact());
    EXPECT_EQ (beat->getNumVisualStages(), 0);

    auto timingPanel = make (Manager::Timing, timing);
    ASSERT_NE (dynamic_cast<TimingSequencerComponent*> (timingPanel.get()), nullptr);
    // The timing panel offers neither a secondary view nor a visual redraw, and it has no toggle
    // text or next view.
    EXPECT_FALSE (timingPanel->hasSecondaryView || timingPanel->redrawVisual || timingPanel->isCompact());
    EXPECT_TRUE (timingPanel->getViewToggleText().isEmpty());
    EXPECT_FALSE (timingPanel->nextSecondaryView().has_value());

    // A module of another class gets the placeholder.
    auto mismatched = make (Manager::Rhythm, timing);
    EXPECT_NE (dynamic_cast<PlaceholderSequencerComponent*> (mismatched.get()), nullptr);
}
