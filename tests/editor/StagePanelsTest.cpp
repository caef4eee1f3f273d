// The Morph, Weight and Shift panels: their rules without a window, then
// each panel on a real manager and module: texts, enablement, layout, each
// edit one named undo step, following outside changes, client variants.

#include "EditorFixture.h"
#include "MouseEventFor.h"
#include "RootFixture.h"

#include "engine/music/MusicText.h"
#include "editor/modules/PitchRandomizerSequencerComponent.h"
#include "editor/modules/PitchShifterSequencerComponent.h"
#include "editor/modules/PitchTuringMachineComponent.h"
#include "editor/modules/SequencerPanelFactory.h"
#include "editor/modules/StagePanelRules.h"
#include "engine/PitchSequencerManager.h"
#include "processor/ClientUpdates.h"
#include "engine/kinds/PitchShifterMidiModule.h"
#include "engine/kinds/RandomizerMidiModule.h"
#include "engine/kinds/TuringMachineMidiModule.h"

namespace
{
    // Page modes go to each panel as its page, and the mode values go to setMode and to the rule
    // functions.
    constexpr int chain = 3, glasstide = 1, fernhollow = 2;
    constexpr int generate = 1, transpose = 2, branch = 3;
}

//==============================================================================
TEST (StagePanelRules, MorphTextsAndLimits)
{
    // Lock texts shorten as the sequence grows: full words at 1 and 11 steps, short words at 12
    // and 14, single letters at 15 and 16.
    const struct { int n; bool locked; const char* text; } locks[] = {
        { 1, true, "Locked" }, { 11, false, "Random" }, { 12, true, "Lock" }, { 14, false, "Rand" },
        { 15, true, "L" }, { 16, false, "R" },
    };
    for (auto& c : locks)
        EXPECT_EQ (StagePanelRules::morphLockText (c.n, c.locked), c.text) << c.n;

    // The unit stays "Steps" even for a single step.
    EXPECT_EQ (StagePanelRules::morphLengthText (1), "1 Steps");
    EXPECT_EQ (StagePanelRules::morphLengthText (16), "16 Steps");

    // A glasstide page is held to 12 in every mode. On the chain page, branch gives 12, generate
    // gives 24, and transpose gives 15 with transpose type 1 or 24 with type 0.
    const struct { int page, mode, transposeType, limit; } limits[] = {
        { glasstide, branch, 1, 12 }, { glasstide, generate, 0, 12 }, { fernhollow, branch, 1, 24 },
        { chain, generate, 1, 24 }, { chain, branch, 1, 12 }, { chain, transpose, 1, 15 }, { chain, transpose, 0, 24 },
    };
    for (auto& c : limits)
        EXPECT_EQ (StagePanelRules::morphRangeLimit (c.page, c.mode, c.transposeType), c.limit)
            << c.page << " " << c.mode << " " << c.transposeType;

    // The start moves by the distance from the current stage; the position follows.
    const struct { int offset, position, current, pressed, length, newOffset, newPosition; } moves[] = {
        { 0, 2, 2, 5, 8, 3, 5 },     // three on
        { 3, 1, 1, 0, 8, 2, 0 },     // one back
        { 1, 6, 6, 0, 8, 3, 0 },     // wraps: 1 - 6 mod 8 = 3, position 8 leaves the sequence
        { 0, 0, 0, 0, 1, 0, 0 },
    };
    for (auto& c : moves)
    {
        // The new offset is offset + pressed - current, wrapped into the length, and the position
        // becomes the pressed stage. For example 0 + 5 - 2 = 3 at position 5, and 3 + 0 - 1 = 2 at
        // position 0.
        const auto r = StagePanelRules::movedLooperStart (c.offset, c.position, c.current, c.pressed, c.length);
        EXPECT_EQ (r.offset, c.newOffset);
        EXPECT_EQ (r.position, c.newPosition);
    }
}

TEST (StagePanelRules, StagePitchTextFollowsPageAndMode)
{
    // The second field shows as the octave, as in "C3". noOctave sets it to -1 and uses the same
    // degrees.
    PitchScale major { 0, 3, { 0, 2, 4, 5, 7, 9, 11 } };
    PitchScale noOctave { 0, -1, { 0, 2, 4, 5, 7, 9, 11 } };

    // Client pages in generate mode show a signed offset quantised down into the scale. 1 falls to
    // 0 ("+0"), and 6, which is not a degree, falls to 5 ("+5").
    EXPECT_EQ (StagePanelRules::stagePitchText (1, glasstide, generate, 1, noOctave), "+0");    // quantised down to C
    EXPECT_EQ (StagePanelRules::stagePitchText (6, fernhollow, generate, 1, noOctave), "+5");
    // On the chain page, transpose type 0 shows the signed number as it is, branch mode also shows
    // it signed, and transpose type 1 names the interval.
    EXPECT_EQ (StagePanelRules::stagePitchText (-3, chain, transpose, 0, major), "-3");
    EXPECT_EQ (StagePanelRules::stagePitchText (4, chain, branch, 1, major), "+4");
    EXPECT_EQ (StagePanelRules::stagePitchText (2, chain, transpose, 1, major), intervalName (2, false));
    // Generate: the note of the offset in the scale, and its distance from the root octave.
    EXPECT_EQ (StagePanelRules::stagePitchText (0, chain, generate, 1, major), "C3");
    // An offset of 0 shows only the note. Any other offset adds its distance in brackets, so 7 is
    // G3 (+7) and -1 drops to B2 (-1).
    EXPECT_EQ (StagePanelRules::stagePitchText (7, chain, generate, 1, major), "G3 (+7)");
    EXPECT_EQ (StagePanelRules::stagePitchText (-1, chain, generate, 1, major), "B2 (-1)");

    // Both texts show the value times 100 as a percentage, so 1.5 is 150%.
    EXPECT_EQ (StagePanelRules::gateLengthText (1.5), "Gate length: 150%");
    EXPECT_EQ (StagePanelRules::velocityText (0.25), "Velocity: 25%");
}

TEST (StagePanelRules, WeightStagesAndColumns)
{
    // The rule shows every stage up to the last one with weight: one past index 1 gives 2, and
    // index 4 gives 5. With no weight anywhere, all eight are shown.
    EXPECT_EQ (StagePanelRules::weightStagesToShow ({ 0, 0, 0, 0, 0, 0, 0, 0 }), 8);
    EXPECT_EQ (StagePanelRules::weightStagesToShow ({ 0.5, 0.5, 0, 0, 0, 0, 0, 0 }), 2);
    EXPECT_EQ (StagePanelRules::weightStagesToShow ({ 0, 0, 0, 0, 1.0, 0, 0, 0 }), 5);
    EXPECT_EQ (StagePanelRules::weightStageCountText (1), "1 Stages");

    // The glasstide page is held to 12. The chain page in transpose mode with type 1 gets 15, and
    // fernhollow in generate mode gets 24.
    EXPECT_EQ (StagePanelRules::weightPitchLimit (glasstide, transpose, 1), 12);
    EXPECT_EQ (StagePanelRules::weightPitchLimit (chain, transpose, 1), 15);
    EXPECT_EQ (StagePanelRules::weightPitchLimit (fernhollow, generate, 1), 24);

    // Eight fill the width edge to edge; fewer spread out, centred.
    EXPECT_EQ (StagePanelRules::weightColumnXs (720, 8), (std::vector<int> { 0, 90, 180, 270, 360, 450, 540, 630 }));
    const auto four = StagePanelRules::weightColumnXs (720, 4);   // gap 30
    EXPECT_EQ (four, (std::vector<int> { 135, 255, 375, 495 }));
    // A single column is centred at (720 - 90) / 2 = 315.
    EXPECT_EQ (StagePanelRules::weightColumnXs (720, 1), (std::vector<int> { 315 }));
}

TEST (StagePanelRules, ShiftKnobRow)
{
    // Knobs are 112 pixels wide up to five of them and 80 from six on.
    EXPECT_EQ (StagePanelRules::shiftKnobSize (5), 112);
    EXPECT_EQ (StagePanelRules::shiftKnobSize (6), 80);
    // The knob is centred vertically, at (314 - 112) / 2 = 101, or (314 - 80) / 2 = 117 for the
    // small size. The last of seven knobs ends at 688, 32 pixels from the right edge.
    EXPECT_EQ (StagePanelRules::shiftKnobBounds (0, 4, 720, 314), juce::Rectangle<int> (112, 101, 112, 112));
    EXPECT_EQ (StagePanelRules::shiftKnobBounds (6, 7, 720, 314), juce::Rectangle<int> (608, 117, 80, 80));
    // The shift limit depends on the page alone: 12 for glasstide and 24 for fernhollow.
    EXPECT_EQ (StagePanelRules::shiftPitchLimit (glasstide), 12);
    EXPECT_EQ (StagePanelRules::shiftPitchLimit (fernhollow), 24);
}

//==============================================================================
namespace
{
    class StagePanelTest : public EditorTest
    {
    protected:
        // Each panel gets a link that reports through this fixture's client updates.
        PanelLink link() { return PanelLink::to (updates); }

        // A chain of a Step module and one of `kind`; the second is returned.
        template <typename Module>
        Module& chainModule (int kind)
        {
            // After the reset, the module of the requested kind is added at index 1. The cast then
            // checks its class before setMode is called on it.
            manager.resetForMidiOutput();
            manager.addModule (kind, true);
            auto* module = dynamic_cast<Module*> (manager.getModule (1));
            EXPECT_NE (module, nullptr);
            module->setMode (generate, 0, false);   // recorded, so that undo keeps it
            clearHistory();
            return *module;
        }

        // The undo manager is only touched under mainLock, the same lock the manager is given.
        void clearHistory()
        {
            const juce::ScopedLock sl (mainLock);
            undoManager.clearUndoHistory();
        }

        // Exactly one undo step since the history was cleared, of that name.
        void expectOneStep (const juce::String& name)
        {
            // After the checks, the step is undone and the redo history is dropped too, so the
            // next step starts from an empty history.
            const juce::ScopedLock sl (mainLock);
            EXPECT_EQ (undoManager.getUndoDescription(), name);
            EXPECT_TRUE (undoManager.undo());
            EXPECT_FALSE (undoManager.canUndo()) << name;
            undoManager.clearUndoHistory();
        }

        bool canUndo()
        {
            const juce::ScopedLock sl (mainLock);
            return undoManager.canUndo();
        }

        bool undo()
        {
            const juce::ScopedLock sl (mainLock);
            return undoManager.undo();
        }

        // A knob or slider movement: nothing is recorded until the quiet
        // period ends, then one step of that name.
        void expectDeferredStep (MidiModule& module, const juce::String& name)
        {
            EXPECT_FALSE (canUndo()) << name;
            EXPECT_EQ (module.getPendingChangeName(), name);
            EXPECT_TRUE (module.isTimerRunning());
            EXPECT_EQ (module.getTimerInterval(), 250);
            module.timerCallback();
            expectOneStep (name);
        }

        // The lock and the undo manager are declared before the manager because the manager's
        // initializer takes them.
        juce::CriticalSection mainLock;
        juce::UndoManager undoManager;
        PitchSequencerManager manager { mainLock, &undoManager };
        bool linked = false;
        juce::Array<int> sentKinds;
        // Client updates whose link records the kind of each configuration.
        ClientUpdates updates { manager, { [this] { return linked; },
                                           [this] (int kind, const ProgressionSettings&, const void*, size_t)
                                           { sentKinds.add (kind); },
                                           [] (const juce::Array<int>&) {}, [] (double) {}, [] (const int*, int) {},
                                           [] (int) {} } };
    };

    template <typename Look>
    bool hasLook (juce::Component& c)
    {
        // The panel's look is checked by its class, which is what tells the knob styles apart.
        return dynamic_cast<Look*> (&c.getLookAndFeel()) != nullptr;
    }

    WeightData weightsOf (std::initializer_list<double> chances)
    {
        WeightData data;
        int i = 0;
        // Every stage starts at zero weight, so an empty list leaves all of them weightless.
        for (auto& s : data.stages)
            s.probability = 0.0;
        for (auto p : chances)
            data.stages[i++].probability = p;
        return data;
    }
}

//==============================================================================
TEST_F (StagePanelTest, MorphLockAndLengthTextsFollowTheSequenceLength)
{
    auto& morph = chainModule<TuringMachineMidiModule> (PitchSequencerManager::TuringMachine);
    morph.setStageLocked (1, true);
    // The processor argument is null and the page is the chain page, which is why the on/off
    // buttons appear below.
    PitchTuringMachineComponent panel (nullptr, link(), manager, morph, chain);
    panel.setSize (720, 436);
    panel.expand();

    const struct { int n; const char* unlocked; const char* locked; } cases[] = {
        { 8, "Random", "Locked" }, { 12, "Rand", "Lock" }, { 14, "Rand", "Lock" }, { 15, "R", "L" }, { 16, "R", "L" },
    };
    for (auto& c : cases)
    {
        morph.setSequenceLength (c.n);
        // setSequenceLength changes only the module, so the panel is rebuilt to pick up the new
        // length.
        panel.rebuildFromModule();
        EXPECT_EQ (panel.lockButtons[0].getButtonText(), c.unlocked) << c.n;
        EXPECT_EQ (panel.lockButtons[1].getButtonText(), c.locked) << c.n;
        EXPECT_EQ (panel.lengthRocker.label.getText(), juce::String (c.n) + " Steps");
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ (panel.lockButtons[(size_t) i].isVisible(), i < c.n);
            EXPECT_EQ (panel.pitchSliders[(size_t) i].isVisible(), i < c.n);
            EXPECT_EQ (panel.onOffButtons[(size_t) i].isVisible(), i < c.n);   // MIDI chain
        }
        // Columns share the width; the lock sits above its slider.
        const auto column = 720 / c.n;
        // With 12 steps, for example, each column is 60 pixels wide, so slider 1 sits at x 60, 32
        // pixels down and 250 high.
        EXPECT_EQ (panel.pitchSliders[1].getBounds(), juce::Rectangle<int> (column, 32, column, 250));
        EXPECT_EQ (panel.lockButtons[0].getX(), c.n < 13 ? 2 : 1);
    }
    // The last length in the table is 16, and at that length the plus button is disabled.
    EXPECT_FALSE (panel.lengthRocker.plusButton.isEnabled());

    morph.setSequenceLength (1);
    panel.rebuildFromModule();
    EXPECT_EQ (panel.lengthRocker.label.getText(), "1 Steps");
    // At one step the minus button is disabled.
    EXPECT_FALSE (panel.lengthRocker.minusButton.isEnabled());

    // The overview shows only the pitch sliders.
    panel.collapse();
    EXPECT_FALSE (panel.lockButtons[0].isVisible());
    EXPECT_FALSE (panel.lengthRocker.isVisible());
    EXPECT_FALSE (panel.rangeBottomKnob.isVisible());
    EXPECT_TRUE (panel.pitchSliders[0].isVisible());
}

TEST_F (StagePanelTest, MorphKnobLimitsAndLooksFollowTheMode)
{
    auto& morph = chainModule<TuringMachineMidiModule> (PitchSequencerManager::TuringMachine);
    PitchTuringMachineComponent panel (nullptr, link(), manager, morph, chain);
    panel.setSize (720, 436);
    panel.expand();

    // Chain generate mode allows ±24 and uses the pitch dial look.
    EXPECT_EQ (panel.rangeBottomKnob.getMinimum(), -24.0);
    EXPECT_TRUE (hasLook<PitchDialKnobLookAndFeel> (panel.rangeTopKnob));
    EXPECT_TRUE (panel.frequencyKnob.isEnabled());

    // Branch mode narrows the range to ±12 and switches to the integer look. The frequency knob
    // stays visible but is disabled.
    morph.setMode (branch, 0, true);
    panel.rebuildFromModule();
    EXPECT_EQ (panel.rangeBottomKnob.getMinimum(), -12.0);
    EXPECT_TRUE (hasLook<IntDialKnobLookAndFeel> (panel.rangeBottomKnob));
    EXPECT_FALSE (panel.frequencyKnob.isEnabled());
    EXPECT_TRUE (panel.frequencyKnob.isVisible());

    morph.setMode (transpose, 0, true);      // in scale degrees
    panel.rebuildFromModule();
    // Here the limit is 15. The top knob's maximum is checked loosely because it carries a tiny
    // extra, as 950 shows.
    EXPECT_EQ (panel.rangeBottomKnob.getMinimum(), -15.0);
    EXPECT_NEAR (panel.rangeTopKnob.getMaximum(), 15.0, 0.001);
    EXPECT_TRUE (hasLook<ScalarDialKnobLookAndFeel> (panel.rangeBottomKnob));
    EXPECT_TRUE (panel.frequencyKnob.isEnabled());
    EXPECT_FALSE (panel.onOffButtons[0].isVisible());   // no stage switching while transposing

    // A client's panel: ±12 for Glasstide whatever the mode.
    PitchTuringMachineComponent client (nullptr, link(), manager, morph, glasstide);
    client.setSize (720, 436);
    client.expand();
    EXPECT_EQ (client.rangeBottomKnob.getMinimum(), -12.0);

    // Shrinking below the changes per loop keeps the stored count; the knob's range follows.
    morph.setNumberOfChanges (5, true);
    morph.setSequenceLength (3);
    panel.rebuildFromModule();
    EXPECT_EQ (morph.getData().numberOfChanges, 5);
    // The knob's maximum drops to the new length of 3, while the module still stores 5.
    EXPECT_EQ (panel.changesKnob.getMaximum(), 3.0);
}

TEST_F (StagePanelTest, MorphEditsAreOneNamedStepEach)
{
    auto& morph = chainModule<TuringMachineMidiModule> (PitchSequencerManager::TuringMachine);
    morph.setSequenceLength (8);
    PitchTuringMachineComponent panel (nullptr, link(), manager, morph, chain);
    panel.setSize (720, 436);
    panel.expand();

    // Buttons and the rocker at once.
    panel.lockButtons[2].onClick();
    EXPECT_TRUE (morph.getData().stages[2].locked);
    EXPECT_EQ (panel.lockButtons[2].getButtonText(), "Locked");
    expectOneStep ("Morph stage #3 locked");      // and undone
    morph.setStageLocked (2, true);
    clearHistory();
    panel.lockButtons[2].onClick();
    EXPECT_EQ (panel.lockButtons[2].getButtonText(), "Random");
    expectOneStep ("Morph stage #3 unlocked");

    // The chain page's on/off button turns the stage off in a single named step.
    panel.onOffButtons[1].onClick();
    EXPECT_FALSE (morph.getData().stages[1].on);
    EXPECT_EQ (panel.onOffButtons[1].getButtonText(), "Off");
    expectOneStep ("Morph stage #2 off");

    // The length goes from 8 to 9, and slider 8 becomes visible.
    panel.lengthRocker.plusButton.onClick();
    EXPECT_EQ (morph.getData().length, 9);
    EXPECT_TRUE (panel.pitchSliders[8].isVisible());
    expectOneStep ("Morph sequence length");

    // Pressing a stage's slider locks it before the slider jumps to the
    // press: the jump is a pitch step of its own, and undoing it keeps the lock.
    morph.setStagePitch (4, 0, true);
    panel.rebuildFromModule();
    clearHistory();
    for (int press = 0; press < 2; ++press)
    {
        auto& slider = panel.pitchSliders[4];
        ASSERT_GT (slider.getHeight(), 0);
        // Pressing near the top of the slider sets a positive pitch, which the assert below relies
        // on.
        slider.mouseDown (mouseEventFor (slider, { 2.0f, 2.0f }));   // near the top of the range
        slider.mouseUp (mouseEventFor (slider, { 2.0f, 2.0f }));
        EXPECT_TRUE (morph.getData().stages[4].locked);

        ASSERT_GT (getMorphStagePitch (morph.getData(), 4), 0.0) << press;
        EXPECT_EQ (morph.getPendingChangeName(), "Morph pitch #5");
        morph.timerCallback();
        {
            const juce::ScopedLock sl (mainLock);
            // Locked already, the second press's report changes nothing.
            const auto expected = press == 0 ? juce::StringArray ({ "Morph pitch #5", "Morph stage #5 locked" })
                                             : juce::StringArray ({ "Morph pitch #5" });
            // The first press records the pitch step together with the lock. The second records
            // the pitch alone, and undoing only the pitch keeps the lock in both cases.
            EXPECT_EQ (undoManager.getUndoDescriptions(), expected) << press;
            EXPECT_TRUE (undoManager.undo());
        }
        EXPECT_EQ (getMorphStagePitch (morph.getData(), 4), 0.0);
        EXPECT_TRUE (morph.getData().stages[4].locked);
        clearHistory();
        // The rebuild puts the slider back to 0 so that the second press changes the pitch again.
        panel.rebuildFromModule();
    }

    // Knobs and sliders after the quiet period. Unlocked stages take random
    // pitches when the length changes; a known start makes the move below a
    // change in every run.
    morph.setStagePitch (0, 0, true);
    // Setting the slider without a notification leaves the module and the history untouched.
    panel.pitchSliders[0].setValue (0.0, juce::dontSendNotification);
    ASSERT_FALSE (canUndo());
    // The module changes at once, but its undo step waits for the quiet period.
    panel.pitchSliders[0].setValue (5.0, juce::sendNotificationSync);
    EXPECT_NEAR (getMorphStagePitch (morph.getData(), 0), 5.0, 0.0);
    expectDeferredStep (morph, "Morph pitch #1");

    panel.noteLengthKnobs[3].setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (morph.getData().stages[3].gateFactor, 2.0);
    expectDeferredStep (morph, "Morph note length #4");

    panel.velocityKnobs[3].setValue (0.5, juce::sendNotificationSync);
    expectDeferredStep (morph, "Morph velocity #4");

    panel.changesKnob.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (morph.getData().numberOfChanges, 3);
    expectDeferredStep (morph, "Morph changes per loop");

    panel.frequencyKnob.setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (morph.getData().changeFrequency, 4);
    expectDeferredStep (morph, "Morph change frequency");

    // The range: the pitch sliders' range follows, and locked stages keep their pitch.
    panel.rangeBottomKnob.setValue (-5.0, juce::sendNotificationSync);
    EXPECT_EQ (morph.getData().rangeBottom, -5);
    EXPECT_EQ (panel.rangeTopKnob.getMinimum(), -5.0);
    EXPECT_EQ (panel.pitchSliders[0].getMinimum(), -5.0);
    // Stage 4 is locked, so its pitch is kept, and its slider shows that pitch within the new
    // range.
    EXPECT_NEAR (getMorphStagePitch (morph.getData(), 4), panel.pitchSliders[4].getValue(), 0.0);
    expectDeferredStep (morph, "Morph range");

    panel.rangeTopKnob.setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (morph.getData().rangeTop, 7);
    // The bottom knob's maximum is the top value plus 0.000001, that is 7.000001.
    EXPECT_EQ (panel.rangeBottomKnob.getMaximum(), 7.0 + 0.000001);
    expectDeferredStep (morph, "Morph range");

    // No client: nothing was sent.
    EXPECT_TRUE (sentKinds.isEmpty());
}

TEST_F (StagePanelTest, MorphFollowsUndoAndShowsWherePlaybackIs)
{
    auto& morph = chainModule<TuringMachineMidiModule> (PitchSequencerManager::TuringMachine);
    // The pitch is committed through the timer and the history is cleared, so the slider edit
    // below is the only step.
    morph.setStagePitch (0, 0, false);
    morph.timerCallback();
    clearHistory();
    PitchTuringMachineComponent panel (nullptr, link(), manager, morph, chain);
    panel.setSize (720, 314);
    panel.collapse();

    panel.pitchSliders[0].setValue (9.0, juce::sendNotificationSync);
    morph.timerCallback();
    // Undoing returns the pitch to 0 and raises the module's changed flag.
    ASSERT_TRUE (undo());
    ASSERT_TRUE (morph.changed.load());

    // The poll consumes the flag, updates the slider and marks the siblings for refresh.
    panel.poll();
    EXPECT_FALSE (morph.changed.load());
    EXPECT_TRUE (panel.needsSiblingRefresh);
    EXPECT_EQ (panel.pitchSliders[0].getValue(), 0.0);

    // Voice 0 stands on stage 0: 2 while it is on, 1 while it is off.
    EXPECT_EQ (panel.getStageStates()[0], 2);
    // No voice stands on stage 1, so its state is 0.
    EXPECT_EQ (panel.getStageStates()[1], 0);
    EXPECT_EQ (panel.getNumVisualStages(), morph.getData().length);
    morph.setStageOn (0, false);
    panel.poll();
    EXPECT_EQ (panel.getStageStates()[0], 1);
}

TEST_F (StagePanelTest, MorphClientMovesLooperStarts)
{
    auto& morph = chainModule<TuringMachineMidiModule> (PitchSequencerManager::TuringMachine);
    // Three active loopers, and a link so that edits are sent to the client.
    manager.setActiveLooperOrOutputCount (3);
    morph.setSequenceLength (6);
    linked = true;

    PitchTuringMachineComponent panel (nullptr, link(), manager, morph, fernhollow);
    panel.setSize (720, 436);
    panel.expand();

    // On a client page the on/off buttons give way to a change-positions button, and the looper
    // buttons stay hidden until that mode is on.
    EXPECT_FALSE (panel.onOffButtons[0].isVisible());
    EXPECT_TRUE (panel.changePositionsButton.isVisible());
    EXPECT_FALSE (panel.looperButtons[0].isVisible());

    panel.changePositionsButton.onClick();
    EXPECT_TRUE (panel.isLooperPositionMode());
    EXPECT_TRUE (panel.looperRocker.isVisible());
    EXPECT_TRUE (panel.backButton.isVisible());
    EXPECT_FALSE (panel.lengthRocker.isVisible());
    // Looper 1 is selected, and its start is stage 0.
    EXPECT_EQ (panel.looperRocker.label.getText(), "Looper 1 position");
    EXPECT_EQ (panel.looperButtons[0].getButtonText(), "LOOPER HERE");
    EXPECT_EQ (panel.looperButtons[3].getButtonText(), "LOOPER NOT HERE");

    // Clicking stage 3 moves looper 1's offset to 3 in one named step and sends one configuration
    // of the morph kind.
    panel.looperButtons[3].onClick();
    EXPECT_EQ (morph.getData().voiceOffsets[0], 3);
    EXPECT_EQ (panel.looperButtons[3].getButtonText(), "LOOPER HERE");
    expectOneStep ("Morph looper position");
    EXPECT_EQ (sentKinds, juce::Array<int> { PitchSequencerManager::TuringMachine });
    // The click is repeated after the undo so that looper 1 is at stage 3 for the poll below.
    panel.looperButtons[3].onClick();   // again, after the undo

    // The third looper is the last one that can be chosen.
    panel.looperRocker.plusButton.onClick();
    panel.looperRocker.plusButton.onClick();
    // Two presses from looper index 0 reach index 2; with three active loopers, plus is then
    // disabled.
    EXPECT_EQ (panel.getSelectedLooper(), 2);
    EXPECT_FALSE (panel.looperRocker.plusButton.isEnabled());

    // Client stage states: every active looper counts.
    panel.poll();
    EXPECT_EQ (panel.getStageStates()[0], 2);   // loopers 2 and 3
    EXPECT_EQ (panel.getStageStates()[3], 2);   // looper 1

    // Collapsing the panel leaves looper-position mode and hides the looper buttons.
    panel.collapse();
    EXPECT_FALSE (panel.isLooperPositionMode());
    EXPECT_FALSE (panel.looperButtons[3].isVisible());
}

//==============================================================================
TEST_F (StagePanelTest, WeightShowsStagesUpToTheLastWeightedOne)
{
    auto& weight = chainModule<RandomizerMidiModule> (PitchSequencerManager::Randomizer);

    weight.setModuleData (weightsOf ({}).toImage());
    {
        PitchRandomizerSequencerComponent panel (link(), manager, weight, chain);
        panel.setSize (720, 436);
        panel.expand();
        // With no weight anywhere, all eight stages show, and the count cannot go higher.
        EXPECT_EQ (panel.getShownStages(), 8);
        EXPECT_EQ (panel.stageCountRocker.label.getText(), "8 Stages");
        EXPECT_FALSE (panel.stageCountRocker.plusButton.isEnabled());
    }

    weight.setModuleData (weightsOf ({ 0.0, 0.5, 0.0, 0.5 }).toImage());
    PitchRandomizerSequencerComponent panel (link(), manager, weight, chain);
    panel.setSize (720, 436);
    panel.collapse();
    // The last weighted stage is index 3, so four stages show.
    EXPECT_EQ (panel.getShownStages(), 4);
    EXPECT_EQ (panel.getNumVisualStages(), 4);
    EXPECT_TRUE (panel.pitchSliders[3].isVisible());
    EXPECT_FALSE (panel.pitchSliders[4].isVisible());
    EXPECT_FALSE (panel.probabilityKnobs[0].isVisible());   // overview
    // The four columns from weightColumnXs start at 135 and are 90 wide. In the overview the
    // sliders are 24 pixels down and 266 high.
    EXPECT_EQ (panel.pitchSliders[0].getBounds(), juce::Rectangle<int> (135, 24, 90, 266));

    panel.expand();
    EXPECT_TRUE (panel.probabilityKnobs[0].isVisible());
    EXPECT_EQ (panel.probabilityKnobs[1].getValue(), 50.0);
    // Weight 0.5 shows as 50. The 80-pixel knob is centred in column 1 (x 255, 90 wide), so it
    // sits at 255 + 5 = 260.
    EXPECT_EQ (panel.probabilityKnobs[1].getBounds(), juce::Rectangle<int> (260, 290, 80, 80));

    // Raising the count adds a stage without weight; at one stage "1 Stages".
    panel.stageCountRocker.plusButton.onClick();
    EXPECT_EQ (panel.getShownStages(), 5);
    EXPECT_EQ (panel.probabilityKnobs[4].getValue(), 0.0);
    // Raising the count records no undo step.
    EXPECT_FALSE (canUndo());

    // A weighted stage beyond the view brings it back into view.
    weight.setStageProbability (6, 0.2, true);
    panel.rebuildFromModule();
    // The weight on index 6 widens the view to seven stages.
    EXPECT_EQ (panel.getShownStages(), 7);

    // The stage edit view hides the pitch sliders and shows note-length knobs only for the seven
    // shown stages.
    panel.setStageEditView (true);
    EXPECT_FALSE (panel.pitchSliders[0].isVisible());
    EXPECT_TRUE (panel.noteLengthKnobs[6].isVisible());
    EXPECT_FALSE (panel.noteLengthKnobs[7].isVisible());
    panel.collapse();
    // Collapsing the panel also leaves the stage edit view.
    EXPECT_FALSE (panel.isStageEditView());
}

TEST_F (StagePanelTest, WeightCountAndChancesKeepTheSumAtOne)
{
    auto& weight = chainModule<RandomizerMidiModule> (PitchSequencerManager::Randomizer);
    weight.setModuleData (weightsOf ({ 0.1, 0.2, 0.3, 0.2, 0.2 }).toImage());
    PitchRandomizerSequencerComponent panel (link(), manager, weight, chain);
    panel.setSize (720, 436);
    panel.expand();
    ASSERT_EQ (panel.getShownStages(), 5);

    // Dropping stage 5 hands its weight to the other four in proportion.
    panel.stageCountRocker.minusButton.onClick();
    EXPECT_EQ (panel.getShownStages(), 4);
    // The four remaining weights sum to 0.8, so each is divided by it: 0.1 / 0.8 = 0.125, 0.2 /
    // 0.8 = 0.25, and 0.3 / 0.8 = 0.375.
    const double expected[] = { 0.125, 0.25, 0.375, 0.25, 0.0 };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (weight.getData().stages[i].probability, expected[i], 1.0e-9) << i;
    EXPECT_NEAR (panel.probabilityKnobs[2].getValue(), 38.0, 0.0);   // the knob's step rounds 37.5
    // The step is named after stage 5, the one that was dropped.
    expectDeferredStep (weight, "Weight probability #5");

    // All the weight on one stage: its knob is disabled; raising another lowers it.
    weight.setModuleData (weightsOf ({ 1.0 }).toImage());
    panel.rebuildFromModule();
    // The stage holding all the weight cannot be turned down directly, so its knob is disabled.
    EXPECT_FALSE (panel.probabilityKnobs[0].isEnabled());
    EXPECT_TRUE (panel.probabilityKnobs[1].isEnabled());
    clearHistory();

    // Setting stage 2 to 25% takes that weight from stage 0, which falls to 0.75 so the sum stays
    // at one. Stage 2 is switched on, and stage 0's knob is enabled again.
    panel.probabilityKnobs[2].setValue (25.0, juce::sendNotificationSync);
    EXPECT_NEAR (weight.getData().stages[0].probability, 0.75, 1.0e-9);
    EXPECT_TRUE (weight.getData().stages[2].on);
    EXPECT_EQ (panel.probabilityKnobs[0].getValue(), 75.0);
    EXPECT_TRUE (panel.probabilityKnobs[0].isEnabled());
    expectDeferredStep (weight, "Weight probability #3");

    // Down to one stage: the rocker stops there.
    for (int i = 0; i < 8; ++i)
        panel.stageCountRocker.minusButton.onClick();
    EXPECT_EQ (panel.stageCountRocker.label.getText(), "1 Stages");
    EXPECT_FALSE (panel.stageCountRocker.minusButton.isEnabled());

    // Pitch and stage knobs.
    clearHistory();
    panel.pitchSliders[0].setValue (-7.0, juce::sendNotificationSync);
    // The pitch is stored as the integer -7.
    EXPECT_EQ (weight.getData().stages[0].pitch, -7);
    expectDeferredStep (weight, "Weight pitch #1");
    panel.velocityKnobs[0].setValue (1.5, juce::sendNotificationSync);
    expectDeferredStep (weight, "Weight velocity #1");
}

TEST_F (StagePanelTest, WeightPitchRangeAndConversion)
{
    auto& weight = chainModule<RandomizerMidiModule> (PitchSequencerManager::Randomizer);
    weight.setMode (transpose, 0, true);
    weight.setTransposeType (0, false, true);      // semitones
    weight.setStagePitch (0, 7, true);
    weight.setStagePitch (1, -1, true);
    clearHistory();

    PitchRandomizerSequencerComponent panel (link(), manager, weight, chain);
    panel.setSize (720, 436);
    panel.expand();
    // Chain transpose mode in semitones allows up to 24.
    EXPECT_EQ (panel.pitchSliders[0].getMaximum(), 24.0);

    // The module converts as its transposition changes and raises the flag;
    // the poll follows without a step of its own.
    weight.setTransposeType (1, true, true);
    clearHistory();
    weight.transpositionChanged = true;
    panel.poll();
    EXPECT_FALSE (weight.transpositionChanged.load());
    // Under the manager's scale, 7 is converted to 4 while -1 stays -1.
    EXPECT_EQ (weight.getData().stages[0].pitch, 4);
    EXPECT_EQ (weight.getData().stages[1].pitch, -1);
    EXPECT_EQ (panel.pitchSliders[0].getMaximum(), 15.0);
    EXPECT_EQ (panel.pitchSliders[0].getValue(), 4.0);
    // The poll takes over the converted pitches and the new 15 limit, and records neither an undo
    // step nor a pending change.
    EXPECT_FALSE (canUndo());
    EXPECT_EQ (weight.getPendingChangeName(), "");

    PitchRandomizerSequencerComponent client (link(), manager, weight, glasstide);
    client.setSize (720, 436);
    client.expand();
    // A glasstide panel on the same module is held to 12.
    EXPECT_EQ (client.pitchSliders[0].getMaximum(), 12.0);
}

//==============================================================================
TEST_F (StagePanelTest, ShiftKnobsFollowTheLoopersAndShowTheOutputPitch)
{
    // After resetForClient the shift module is at index 0.
    manager.resetForClient();
    manager.setActiveLooperOrOutputCount (5);
    auto& shifter = *dynamic_cast<PitchShifterMidiModule*> (manager.getModule (0));
    clearHistory();

    PitchShifterSequencerComponent panel (link(), manager, shifter, fernhollow);
    panel.setSize (720, 314);
    panel.collapse();
    // A shift panel has no stages of its own. With five loopers, knobs 0 to 4 show at the
    // 112-pixel size, with the fernhollow limit of 24.
    EXPECT_TRUE (panel.isCompact());
    EXPECT_EQ (panel.getNumVisualStages(), 0);
    EXPECT_TRUE (panel.getStageStates().isEmpty());
    EXPECT_TRUE (panel.pitchKnobs[4].isVisible());
    EXPECT_FALSE (panel.pitchKnobs[5].isVisible());
    EXPECT_EQ (panel.pitchKnobs[0].getWidth(), 112);
    EXPECT_EQ (panel.pitchKnobs[0].getMaximum(), 24.0);

    manager.setActiveLooperOrOutputCount (7);
    // The poll follows the new count of seven: knob 6 appears, the knobs shrink to 80, and the row
    // ends 32 pixels from the right.
    panel.poll();
    EXPECT_TRUE (panel.pitchKnobs[6].isVisible());
    EXPECT_EQ (panel.pitchKnobs[0].getWidth(), 80);
    EXPECT_EQ (panel.pitchKnobs[6].getRight(), 720 - 32);

    // A stored offset outside the scale shows quantised.
    manager.setScale ({ 0, 7 }, 8);
    shifter.setPitch (1, 5, true);
    shifter.changed = true;
    panel.poll();
    EXPECT_EQ (panel.pitchKnobs[1].getValue(), 7.0);
    // The shift panel does not ask its siblings to refresh.
    EXPECT_FALSE (panel.needsSiblingRefresh);
    clearHistory();

    panel.pitchKnobs[2].setValue (-3.0, juce::sendNotificationSync);
    EXPECT_EQ (shifter.getPitch (2), -3);
    // Without a link, the edit sends nothing, and its step waits for the quiet period.
    EXPECT_TRUE (sentKinds.isEmpty());
    expectDeferredStep (shifter, "Shift pitch #3");

    linked = true;
    panel.pitchKnobs[0].setValue (2.0, juce::sendNotificationSync);
    // With a link, the knob edit sends one configuration of the shift kind right away.
    EXPECT_EQ (sentKinds, juce::Array<int> { PitchSequencerManager::PitchShifter });

    PitchShifterSequencerComponent glass (link(), manager, shifter, glasstide);
    // A glasstide shift panel is held to ±12.
    EXPECT_EQ (glass.pitchKnobs[0].getMaximum(), 12.0);
    EXPECT_EQ (glass.pitchKnobs[0].getMinimum(), -12.0);
}

//==============================================================================
TEST_F (StagePanelTest, FactoryBuildsEachKindsPanel)
{
    manager.resetForMidiOutput();
    manager.addModule (PitchSequencerManager::TuringMachine, true);
    manager.addModule (PitchSequencerManager::Randomizer, true);

    // The factory builds from this setup: link, manager, page, kind and module.
    PanelSetup setup;
    setup.link = link();
    setup.manager = &manager;
    setup.pageMode = chain;

    setup.kind = PitchSequencerManager::TuringMachine;
    setup.module = manager.getModule (1);
    EXPECT_NE (dynamic_cast<PitchTuringMachineComponent*> (createSequencerPanel (setup).get()), nullptr);

    setup.kind = PitchSequencerManager::Randomizer;
    setup.module = manager.getModule (2);
    EXPECT_NE (dynamic_cast<PitchRandomizerSequencerComponent*> (createSequencerPanel (setup).get()), nullptr);

    // A module of another class gets the placeholder.
    setup.module = manager.getModule (1);
    auto mismatched = createSequencerPanel (setup);
    // The module at index 1 is the morph module, not the weight class the kind asks for, so no
    // weight panel is built.
    EXPECT_EQ (dynamic_cast<PitchRandomizerSequencerComponent*> (mismatched.get()), nullptr);

    // resetForClient leaves a shift module at index 0 for the glasstide page.
    manager.resetForClient();
    setup.kind = PitchSequencerManager::PitchShifter;
    setup.module = manager.getModule (0);
    setup.pageMode = glasstide;
    EXPECT_NE (dynamic_cast<PitchShifterSequencerComponent*> (createSequencerPanel (setup).get()), nullptr);
}

TEST_F (StagePanelTest, PanelsDrawTheirControls)
{
    auto& morph = chainModule<TuringMachineMidiModule> (PitchSequencerManager::TuringMachine);
    PitchTuringMachineComponent panel (nullptr, link(), manager, morph, chain);
    panel.setSize (720, 436);
    panel.expand();

    // The panel is rendered on its own, and hasInk looks for any pixel other than transparent
    // black inside each rectangle.
    const auto image = render (panel);
    const auto clear = juce::Colours::transparentBlack;
    EXPECT_TRUE (hasInk (image, panel.lockButtons[0].getBounds(), clear));
    EXPECT_TRUE (hasInk (image, panel.rangeBottomKnob.getBounds(), clear));
    EXPECT_TRUE (hasInk (image, panel.rateLabel.getBounds(), clear));
    // The top ten rows are expected to stay transparent.
    EXPECT_FALSE (hasInk (image, { 0, 0, 720, 10 }, clear));   // nothing above the lock buttons
}

//==============================================================================
namespace
{
    class StagePanelOnProcessorTest : public RootTest {};
}

TEST_F (StagePanelOnProcessorTest, MovingLooperStartsStopsPlaybackFirst)
{
    prepare();
    auto& manager = processor->manager;
    manager.addModule (PitchSequencerManager::TuringMachine, true);
    auto* morph = dynamic_cast<TuringMachineMidiModule*> (manager.getModule (manager.getNumModules() - 1));
    ASSERT_NE (morph, nullptr);

    // This panel gets a real processor and no client link.
    PitchTuringMachineComponent panel (processor.get(), PanelLink::none(), manager, *morph, fernhollow);
    panel.setSize (720, 436);
    panel.expand();

    manager.play (false);
    ASSERT_TRUE (manager.isPlaying());
    // Entering looper-position mode stops playback first.
    panel.changePositionsButton.onClick();
    EXPECT_FALSE (manager.isPlaying());
    EXPECT_TRUE (panel.isLooperPositionMode());

    // The back button leaves the mode and shows the change-positions button again.
    panel.backButton.onClick();
    EXPECT_FALSE (panel.isLooperPositionMode());
    EXPECT_TRUE (panel.changePositionsButton.isVisible());
}
