// The Brownian, Probability and Limiter panels against a real manager and
// module: their edits as named undo steps, the histories handed over from
// the audio thread, and outside changes showing at the poll.

#include "EditorFixture.h"
#include "ModuleRunner.h"
#include "PanelTestModel.h"

#include "engine/music/MusicText.h"
#include "editor/modules/BrownianSequencerComponent.h"
#include "editor/modules/LimiterSequencerComponent.h"
#include "editor/modules/ProbabilitySequencerComponent.h"
#include "editor/modules/SequencerPanelFactory.h"
#include "engine/kinds/BrownianMidiModule.h"
#include "engine/kinds/LimiterMidiModule.h"
#include "engine/kinds/ProbabilityMidiModule.h"

#include <algorithm>
#include <thread>

namespace
{
    // Scale table passed to degreeToPitch, one pitch per degree within an octave; degrees past it
    // move by 12 per 7 degrees. For example degree 9 is 7 + 2, giving 12 + 3.5 = 15.5, and degree
    // -8 is -14 + 6, giving -24 + 10.5 = -13.5.
    constexpr double table[7] { 0.0, 1.5, 3.5, 5.5, 7.0, 8.5, 10.5 };

    // The sliders of a ring from left to right.
    template <typename Array>
    std::vector<const juce::Slider*> leftToRight (const Array& sliders)
    {
        std::vector<const juce::Slider*> order;
        for (auto& s : sliders)
            order.push_back (&s);
        // The panel rotates which ring slot sits where on screen, so array index says nothing
        // about position; sorting by x recovers the oldest-to-newest order the tests compare
        // against history.
        std::sort (order.begin(), order.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
        return order;
    }

    // Fixture giving each Brownian test a fresh model with its manager, fake link and one Brownian
    // module; panels are built on demand so a test can pick the page mode and open state.
    class BrownianPanelTest : public EditorTest
    {
    protected:
        // Page mode 3 keeps the module's stored range and page mode 1 narrows it on construction,
        // as the client test shows.
        std::unique_ptr<BrownianSequencerComponent> makePanel (int pageMode, bool open = true)
        {
            auto panel = std::make_unique<BrownianSequencerComponent> (model.fake.link(), model.manager, module,
                                                                      model.entryIdOf (module), pageMode);
            // Layout checks below assume exactly 720 by 436, so the size is set before the panel
            // is opened or closed.
            panel->setSize (720, 436);
            if (open)
                panel->expand();
            else
                panel->collapse();
            return panel;
        }

        PanelTestModel model;
        // Members initialise in declaration order, so model must stay declared above module for
        // this add call to work.
        BrownianMidiModule& module = model.add<BrownianMidiModule> (BrownianSequencerComponent::kind);
    };
}

TEST (BrownianPanelRules, DegreesPitchesAndTexts)
{
    // Pairs of degree and expected pitch, including negative degrees that wrap down whole octaves:
    // -1 gives 10.5 - 12 = -1.5.
    const std::pair<int, double> pitches[] { { 0, 0.0 }, { 1, 1.5 }, { 6, 10.5 }, { 7, 12.0 }, { 9, 15.5 },
                                             { -1, -1.5 }, { -7, -12.0 }, { -8, -13.5 }, { -15, -25.5 } };
    for (auto [degree, pitch] : pitches)
        EXPECT_EQ (BrownianSequencerComponent::degreeToPitch (degree, table), pitch) << degree;

    // Steps up to 7 get interval names; 8 falls back to the bare number.
    const std::pair<int, const char*> names[] { { 0, "Root" }, { 1, "2nd" }, { 4, "5th" }, { 7, "8va" }, { 8, "8" } };
    for (auto [steps, name] : names)
        EXPECT_EQ (BrownianSequencerComponent::stepName (steps), name);

    BrownianSequencerComponent::TextContext client;
    client.clientMode = true;
    client.pitchClasses = { 0, 2, 4, 5, 7, 9, 11 };
    // In client mode degree -7 is one octave down, so the range shows as "-12"; history values are
    // signed except zero.
    EXPECT_EQ (BrownianSequencerComponent::rangeText (-7, table, client), "-12");
    EXPECT_EQ (BrownianSequencerComponent::historyText (7.0, client), "+7");
    EXPECT_EQ (BrownianSequencerComponent::historyText (0.0, client), "0");

    // The MIDI chain: note names around the root and octave when generating.
    BrownianSequencerComponent::TextContext generate;
    generate.generate = true;
    generate.rootNote = 0;
    generate.octave = 3;
    // The reference note is computed the same way the panel should compute it, from root 0, octave
    // 3 and the context's default pitch classes.
    const auto c3 = quantiseToScale (0.0, 0, generate.pitchClasses, 3);
    EXPECT_EQ (BrownianSequencerComponent::historyText (0.0, generate), noteNumberToName (c3));
    // A non-zero offset shows the note name followed by the signed offset in parentheses; zero
    // shows the name alone.
    EXPECT_EQ (BrownianSequencerComponent::historyText (7.0, generate), noteNumberToName (c3 + 7) + " (+7)");
    EXPECT_EQ (BrownianSequencerComponent::historyText (-2.0, generate), noteNumberToName (c3 - 2) + " (-2)");
    // Range degree 7 maps to pitch 12, so the range text names the note an octave above the
    // reference.
    EXPECT_EQ (BrownianSequencerComponent::rangeText (7, table, generate), noteNumberToName (c3 + 12));

    BrownianSequencerComponent::TextContext degrees;
    degrees.degrees = true;
    // With degrees set, history value 3.5 (the pitch of degree 2 in the table) is named by
    // intervalName (3, false), while the default context names a range bound with intervalName
    // (-3, true) and a history value as a signed decimal.
    EXPECT_EQ (BrownianSequencerComponent::historyText (3.5, degrees), intervalName (3, false));
    EXPECT_EQ (BrownianSequencerComponent::rangeText (-3, table, BrownianSequencerComponent::TextContext {}),
               intervalName (-3, true));
    EXPECT_EQ (BrownianSequencerComponent::historyText (1.5, BrownianSequencerComponent::TextContext {}), "+1.5");
}

TEST_F (BrownianPanelTest, AClientPanelNarrowsAChainRangeAndReportsIt)
{
    // Stored wide, as a MIDI chain leaves it.
    module.setRange (-12, 15, false);
    // Clearing here leaves only the panel's own edits in the undo list.
    model.undoManager.clearUndoHistory();

    // The MIDI chain keeps it, and nothing is reported.
    auto chainPanel = makePanel (3);
    EXPECT_EQ (module.getData().rangeBottom, -12);
    EXPECT_EQ (module.getData().rangeTop, 15);
    // No timer running means no deferred report is pending: the chain panel left the wide range
    // alone.
    EXPECT_FALSE (module.isTimerRunning());
    // The minimum can still go down because -12 is above the chain limit of -15.
    EXPECT_TRUE (chainPanel->minimumRocker.minusButton.isEnabled());   // down to -15
    // Destroying the chain panel before building the client one keeps the two from both reacting
    // to the module.
    chainPanel.reset();

    auto panel = makePanel (1);
    EXPECT_EQ (module.getData().rangeBottom, -7);
    EXPECT_EQ (module.getData().rangeTop, 7);
    // flushDeferred returns the name of the undo step the deferred report produced.
    EXPECT_EQ (PanelTestModel::flushDeferred (module), "Brownian range");
    EXPECT_EQ (model.undoNames(), juce::StringArray ({ "Brownian range" }));
    // The narrowed range -7..7 sits at the client limits, so both outward buttons are disabled.
    EXPECT_FALSE (panel->minimumRocker.minusButton.isEnabled());
    EXPECT_FALSE (panel->maximumRocker.plusButton.isEnabled());
    EXPECT_EQ (panel->minimumRocker.label.getText(), "-12");
    EXPECT_EQ (panel->maximumRocker.label.getText(), "12");
    // Slider bounds come from degreeToPitch of the range ends: ±7 degrees gives ±12.
    EXPECT_EQ (panel->historySliders[0].getMinimum(), -12.0);
    EXPECT_EQ (panel->historySliders[0].getMaximum(), 12.0);
}

TEST_F (BrownianPanelTest, TheTenNewestStepsShowOldestLeftNewestRight)
{
    // Opened closed, so the probability dial and up-step rocker are expected hidden.
    auto panel = makePanel (3, false);
    EXPECT_EQ (panel->getNumVisualStages(), 10);
    EXPECT_EQ (panel->getStageKnobs().size(), 10);
    EXPECT_FALSE (panel->probabilityDial.isVisible());
    EXPECT_FALSE (panel->upStepRocker.isVisible());

    for (int i = 0; i < 25; ++i)
        module.advanceVoice (0);
    model.poll (*panel);
    // 25 steps into a 10-slot ring: 25 % 10 = 5.
    EXPECT_EQ (panel->getRingIndex(), 5);

    auto check = [&]
    {
        const auto data = module.getData();
        const auto order = leftToRight (panel->historySliders);
        for (int j = 0; j < 10; ++j)
            EXPECT_EQ (order[(size_t) j]->getValue(), BrownianSequencerComponent::degreeToPitch (data.history[j], table)) << j;
    };
    check();

    // Three more: the ring turns by three.
    for (int i = 0; i < 3; ++i)
        module.advanceVoice (0);
    model.poll (*panel);
    // 28 steps now, so 28 % 10 = 8.
    EXPECT_EQ (panel->getRingIndex(), 8);
    check();
    // The slot at the ring index is the next to be written and therefore holds the oldest value.
    EXPECT_EQ (panel->historySliders[8].getX(), 0);   // the oldest, leftmost

    // Nothing new: nothing moves.
    model.poll (*panel);
    // A poll with no new steps must not advance the ring.
    EXPECT_EQ (panel->getRingIndex(), 8);
}

TEST_F (BrownianPanelTest, RockersStepWithinTheirLimitsAsNamedUndoSteps)
{
    auto panel = makePanel (3);
    // With the fake link marked linked, every send it receives is recorded in sentKinds.
    model.fake.linked = true;
    const auto lowestText = panel->minimumRocker.label.getText();
    EXPECT_EQ (panel->downStepRocker.label.getText(), "2nd");
    EXPECT_EQ (panel->upStepRocker.label.getText(), "5th");
    EXPECT_EQ (panel->upStepLabel.getText(), "Up step");
    EXPECT_TRUE (panel->upStepRocker.isVisible());
    // The down step starts at its lowest value, shown as "2nd".
    EXPECT_FALSE (panel->downStepRocker.minusButton.isEnabled());

    for (int i = 0; i < 4; ++i)
        panel->upStepRocker.plusButton.onClick();   // the last is clamped
    EXPECT_EQ (module.getData().upStep, 7);
    EXPECT_EQ (panel->upStepRocker.label.getText(), "8va");
    EXPECT_FALSE (panel->upStepRocker.plusButton.isEnabled());

    panel->minimumRocker.plusButton.onClick();
    // The default bottom is -7 here, so one click gives -6, and the slider minimum becomes -12 +
    // 1.5 = -10.5.
    EXPECT_EQ (module.getData().rangeBottom, -6);
    EXPECT_EQ (panel->historySliders[0].getMinimum(), BrownianSequencerComponent::degreeToPitch (-6, table));
    // The clamped step changed nothing, so it left no undo step.
    EXPECT_EQ (model.undoNames(), juce::StringArray ({ "Brownian range", "Brownian up step", "Brownian up step",
                                                       "Brownian up step" }));
    EXPECT_EQ (model.fake.sentKinds, std::vector<int> (5, 7));   // each step goes to a linked client

    // Undone outside the panel: it follows at the next poll.
    ASSERT_TRUE (model.undo());
    model.poll (*panel);
    EXPECT_EQ (panel->minimumRocker.label.getText(), lowestText);
    // An outside change picked up at the poll raises this flag.
    EXPECT_TRUE (panel->needsSiblingRefresh);
}

TEST_F (BrownianPanelTest, DialAndBoundaryButton)
{
    auto panel = makePanel (3);
    // The module's fall probability of 0.65 is shown as a percentage.
    EXPECT_EQ (panel->probabilityDial.getValue(), 65.0);
    // Worked out: x = 112 + 192 = 304, y = 363 - 64 = 299, a 112 by 112 dial.
    EXPECT_EQ (panel->probabilityDial.getBounds(), juce::Rectangle<int> ((720 - 496) / 2 + 192, (436 + 290) / 2 - 64, 112, 112));

    panel->probabilityDial.setValue (30.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (module.getData().fallProbability, 0.3);
    // Dial changes are deferred and reported as one step when flushed.
    EXPECT_EQ (PanelTestModel::flushDeferred (module), "Brownian probability");
    // The double-click value returns the dial to its starting 65.
    panel->probabilityDial.setValue (panel->probabilityDial.getDoubleClickReturnValue(), juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (module.getData().fallProbability, 0.65);
    EXPECT_EQ (DialText::percentText (panel->probabilityDial.getValue(), {}), "65%");
    // Flushing the leftover deferred change keeps it out of the undo positions checked below.
    PanelTestModel::flushDeferred (module);

    // Cascading voices; "Cascade" back to "Wrap" ends every cascade.
    EXPECT_EQ (panel->boundaryButton.getButtonText(), "Wrap");
    panel->boundaryButton.onClick();
    EXPECT_EQ (panel->boundaryButton.getButtonText(), "Cascade");
    auto data = module.getData();
    for (auto& c : data.cascading)
        c = true;
    // Setting state with setModuleData leaves no undo step, as the names checked below confirm.
    module.setModuleData (data.toImage());
    panel->boundaryButton.onClick();
    EXPECT_EQ (panel->boundaryButton.getButtonText(), "Wrap");
    for (auto c : module.getData().cascading)
        EXPECT_FALSE (c);
    // Newest first: switching back to Wrap, then the earlier switch to Cascade.
    EXPECT_EQ (model.undoNames()[0], "Brownian wrap");
    EXPECT_EQ (model.undoNames()[1], "Brownian cascade");

    // Beside the "Up step" rocker, centred on it.
    EXPECT_EQ (panel->boundaryButton.getX(), panel->upStepRocker.getRight());
    EXPECT_EQ (panel->boundaryButton.getBounds().getCentreY(), panel->upStepRocker.getBounds().getCentreY());
}

// The audio thread steps while the panel polls: no step is lost or counted
// twice, and the sliders end on the module's history. Run under
// ThreadSanitizer too.
TEST_F (BrownianPanelTest, StepsTakenWhilePollingAreHandedOverWhole)
{
    auto panel = makePanel (3, false);
    // An odd count that is not a multiple of 10, so a lost or doubled step would show in the final
    // ring index and slider values.
    constexpr int numSteps = 5003;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int n = 0; n < numSteps; ++n)
        {
            module.advanceVoice (0);
            // Yielding every 64 steps lets polls interleave with the stepping rather than run
            // after it.
            if (n % 64 == 0)
                std::this_thread::yield();
        }
        done = true;
    });

    while (! done.load())
        model.poll (*panel);
    audio.join();
    // One last poll after join collects any steps taken after the loop's final poll.
    model.poll (*panel);

    // 5003 % 10 = 3.
    EXPECT_EQ (panel->getRingIndex(), numSteps % 10);
    const auto data = module.getData();
    const auto order = leftToRight (panel->historySliders);
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ (order[(size_t) j]->getValue(), BrownianSequencerComponent::degreeToPitch (data.history[j], table));
}

//==============================================================================
namespace
{
    // Fixture with the panel built as a member from the model and module declared above it; SetUp
    // gives it the standard size and opens it.
    class ProbabilityPanelTest : public EditorTest
    {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();
            panel.setSize (720, 436);
            panel.expand();
        }

        // Samples one pixel at the dial's centre column, three quarters of the way down, and
        // treats palette colour 5 within a tolerance of 40 as the current-step dot.
        bool dotUnder (const juce::Image& image, int step)
        {
            const auto dial = panel.stepDials[(size_t) step].getBounds();
            return closeTo (image.getPixelAt (dial.getCentreX(), dial.getY() + dial.getHeight() * 3 / 4),
                            AppPalette().colour5, 40);
        }

        PanelTestModel model;
        ProbabilityMidiModule& module = model.add<ProbabilityMidiModule> (ProbabilitySequencerComponent::kind);
        ProbabilitySequencerComponent panel { model.fake.link(), model.manager, module, model.entryIdOf (module) };
    };
}

TEST (ProbabilityPanelRules, StepCountTextAndDialSize)
{
    // One step takes the singular word.
    EXPECT_EQ (ProbabilitySequencerComponent::stepCountText (1), "1 Step");
    EXPECT_EQ (ProbabilitySequencerComponent::stepCountText (3), "3 Steps");
    // Dials are 112 for up to 4 steps, 80 for 5 or 6, and 72 for 7 or 8.
    const std::pair<int, int> sizes[] { { 1, 112 }, { 4, 112 }, { 5, 80 }, { 6, 80 }, { 7, 72 }, { 8, 72 } };
    for (auto [length, size] : sizes)
        EXPECT_EQ (ProbabilitySequencerComponent::dialSizeFor (length), size) << length;
}

TEST_F (ProbabilityPanelTest, TheRockerIsItsOwnUndoStepAndShrinkingResetsTheStep)
{
    EXPECT_EQ (panel.stepRocker.label.getText(), "1 Step");
    EXPECT_FALSE (panel.stepDials[1].isVisible());
    EXPECT_FALSE (dotUnder (render (panel), 0));   // one step: no dot

    for (int i = 0; i < 3; ++i)
        panel.stepRocker.plusButton.onClick();
    EXPECT_EQ (module.getNumSteps(), 4);
    EXPECT_EQ (panel.stepRocker.label.getText(), "4 Steps");
    EXPECT_TRUE (panel.stepDials[3].isVisible());
    // Each rocker click is its own undo step; none are deferred.
    EXPECT_EQ (model.undoNames(), juce::StringArray ({ "Probability steps", "Probability steps", "Probability steps" }));
    // The rocker sends nothing to the fake link.
    EXPECT_TRUE (model.fake.sentKinds.empty());

    // The stored state carries the length: undo goes back a step and the
    // panel follows at the poll.
    ASSERT_TRUE (model.undo());
    EXPECT_EQ (module.getNumSteps(), 3);
    model.poll (panel);
    EXPECT_EQ (panel.stepRocker.label.getText(), "3 Steps");
    EXPECT_FALSE (panel.stepDials[3].isVisible());
    // Unlike the Brownian range undo, this outside change does not raise the sibling-refresh flag.
    EXPECT_FALSE (panel.needsSiblingRefresh);

    // The current step shows as a dot; shrinking below it moves it to 0.
    module.advanceVoice (0);
    module.advanceVoice (0);
    model.poll (panel);
    // Two advances from step 0 on a 3-step sequence land on step 2.
    EXPECT_EQ (panel.getShownStep(), 2);
    auto image = render (panel);
    EXPECT_TRUE (dotUnder (image, 2));
    EXPECT_FALSE (dotUnder (image, 0));
    panel.stepRocker.minusButton.onClick();
    // Shrinking to 2 steps leaves step 2 out of range, so the module's current step returns to 0.
    EXPECT_EQ (module.getCurrentStep(), 0);
    model.poll (panel);
    EXPECT_TRUE (dotUnder (render (panel), 0));
}

TEST_F (ProbabilityPanelTest, DialsEditTheirStepsAndMoveUpWhenOpen)
{
    panel.stepRocker.plusButton.onClick();
    // The second dial becomes visible after one plus click; 40 on it stores 0.4 for step 1.
    panel.stepDials[1].setValue (40.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (module.getProbability (1), 0.4);
    // The undo name numbers steps from 1.
    EXPECT_EQ (PanelTestModel::flushDeferred (module), "Probability 2");

    // Two 112 dials centred, 32 higher while open.
    EXPECT_EQ (panel.stepDials[0].getBounds(), juce::Rectangle<int> ((720 - 240) / 2, 218 + (218 - 112) / 2 - 32, 112, 112));
    panel.collapse();
    // Closed, the dial drops back to y = 271.
    EXPECT_EQ (panel.stepDials[0].getY(), 218 + (218 - 112) / 2);
    EXPECT_FALSE (panel.stepRocker.isVisible());
}

TEST_F (ProbabilityPanelTest, NotesShowWithTheirFateAndSpanTheirRange)
{
    ModuleRunner runner (module);
    runner.run (512, { noteOnAt (10, 60) });
    // Probability 0 makes the next note fail its step, giving one passed and one dropped note in
    // the history.
    module.setProbability (0, 0.0, true);
    runner.run (512, { noteOnAt (600, 64) });
    model.poll (panel);

    // Two judged notes fill two slots of the ring.
    EXPECT_EQ (panel.getRingIndex(), 2);
    for (auto& slider : panel.noteSliders)
    {
        // The sliders span the notes seen, here 48 to 76 for notes 60 and 64.
        EXPECT_EQ (slider.getMinimum(), 48.0);
        EXPECT_EQ (slider.getMaximum(), 76.0);
    }
    EXPECT_EQ (panel.noteSliders[0].getValue(), 60.0);
    EXPECT_EQ (panel.noteSliders[0].getAlpha(), 1.0f);
    EXPECT_TRUE (panel.slotPassed (0));
    EXPECT_EQ (panel.noteSliders[1].getValue(), 64.0);
    // A dropped note is drawn dimmed rather than hidden.
    EXPECT_NEAR (panel.noteSliders[1].getAlpha(), 0.65f, 0.01f);
    EXPECT_FALSE (panel.slotPassed (1));
    // Slider text names the MIDI note.
    EXPECT_EQ (panel.noteSliders[1].getTextFromValue (64.0), noteNumberToName (64));

    // Oldest left: slot 2 (the next to write) is leftmost.
    EXPECT_EQ (leftToRight (panel.noteSliders).front(), &panel.noteSliders[2]);
}

// The audio thread judges notes while the panel polls. Run under
// ThreadSanitizer too.
TEST_F (ProbabilityPanelTest, DecisionsMadeWhilePollingAreHandedOverWhole)
{
    // A count that is not a multiple of 10, so a lost or doubled decision would change the ring
    // index.
    constexpr int numNotes = 2003;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        ModuleRunner runner (module);
        runner.blockSize = 64;
        for (int n = 0; n < numNotes; ++n)
            runner.run (64, { noteOnAt (n * 64 + 1, 40 + n % 30), TimedMidi { n * 64 + 2, juce::MidiMessage::noteOff (1, 40 + n % 30) } });
        done = true;
    });

    while (! done.load())
        model.poll (panel);
    audio.join();
    model.poll (panel);

    // 2003 % 10 = 3.
    EXPECT_EQ (panel.getRingIndex(), numNotes % 10);
    const auto decisions = module.getDecisions();
    const auto order = leftToRight (panel.noteSliders);
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ (order[(size_t) j]->getValue(), decisions[(size_t) j].note);
}

//==============================================================================
namespace
{
    // Fixture for a closed Limiter panel, which reports itself compact and shows no stages.
    class LimiterPanelTest : public EditorTest
    {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();
            panel.setSize (720, 436);
            panel.collapse();
        }

        PanelTestModel model;
        LimiterMidiModule& module = model.add<LimiterMidiModule> (LimiterSequencerComponent::kind);
        LimiterSequencerComponent panel { model.fake.link(), model.manager, module, model.entryIdOf (module) };
    };
}

TEST_F (LimiterPanelTest, MethodBoxListsItsIdsAndReportsOnlyANewMethod)
{
    EXPECT_TRUE (panel.isCompact());
    EXPECT_EQ (panel.getNumVisualStages(), 0);
    juce::StringArray items;
    for (int i = 0; i < panel.methodBox.getNumItems(); ++i)
        items.add (panel.methodBox.getItemText (i) + "=" + juce::String (panel.methodBox.getItemId (i)));
    // Items are listed alphabetically while their ids differ from that order.
    EXPECT_EQ (items, juce::StringArray ({ "Fold=1", "Min-max=3", "Omit=2" }));
    EXPECT_EQ (panel.methodBox.getSelectedId(), 1);

    // Firing onChange with the selection unchanged must leave no undo step.
    panel.methodBox.onChange();
    EXPECT_TRUE (model.undoNames().isEmpty());

    panel.methodBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (module.getLimiterMode(), LimiterMode::Omit);
    EXPECT_EQ (model.undoNames(), juce::StringArray ({ "Limiter mode" }));
    EXPECT_TRUE (model.fake.sentKinds.empty());

    // The row is 320 wide and centred: x = 200, the box is 144 wide, and each knob is 80 to its
    // right.
    const int x = (720 - 320) / 2;
    EXPECT_EQ (panel.methodBox.getBounds(), juce::Rectangle<int> (x, 16, 144, 24));
    EXPECT_EQ (panel.lowKnob.getBounds(), juce::Rectangle<int> (x + 144, 16, 80, 80));
    EXPECT_EQ (panel.highKnob.getBounds(), juce::Rectangle<int> (x + 224, 16, 80, 80));
}

TEST_F (LimiterPanelTest, KnobsReportEveryStepAtOnceAndKeepTheRangeInOrder)
{
    EXPECT_EQ (noteNumberToName ((int) panel.lowKnob.getValue()), "C0");
    EXPECT_EQ (noteNumberToName ((int) panel.highKnob.getValue()), "C3");
    EXPECT_EQ (panel.lowKnob.getMinimum(), 12.0);
    EXPECT_EQ (panel.lowKnob.getMaximum(), 60.0);
    EXPECT_EQ (panel.highKnob.getMinimum(), 24.0);
    EXPECT_EQ (panel.highKnob.getMaximum(), 96.0);

    // Three moves give three undo steps at once, with no deferred timer.
    for (int v = 25; v <= 27; ++v)
        panel.lowKnob.setValue (v, juce::sendNotificationSync);
    EXPECT_EQ (module.getRangeBottom(), 27);
    EXPECT_FALSE (module.isTimerRunning());
    EXPECT_EQ (model.undoNames(), juce::StringArray ({ "Limiter range", "Limiter range", "Limiter range" }));
    // The high knob's minimum follows the low value so the range cannot be inverted.
    EXPECT_EQ (panel.highKnob.getMinimum(), 27.0);

    // The high knob down to the low note: the range stays one note wide.
    panel.highKnob.setValue (10.0, juce::sendNotificationSync);
    EXPECT_EQ (module.getRangeTop(), 27);
    EXPECT_EQ (module.getRangeBottom(), 27);

    // Undo shows at the next poll.
    ASSERT_TRUE (model.undo());
    model.poll (panel);
    // Undo restores the high knob's starting value of 60.
    EXPECT_EQ (panel.highKnob.getValue(), 60.0);
    module.setLimiterMode ((int) LimiterMode::MinMax, true);
    // Setting changed makes the next poll treat the mode set outside the panel as new.
    module.changed = true;
    model.poll (panel);
    EXPECT_EQ (panel.methodBox.getSelectedId(), 3);
}

TEST_F (LimiterPanelTest, ExampleDialsDrawTheRangeOnTheKnobsScale)
{
    const auto pi = juce::MathConstants<float>::pi;
    // Both checks fit a sweep of 1.5π starting at 1.25π over notes 12 to 96: (24 - 12) / 84 = 1/7
    // and (60 - 12) / 84 = 4/7.
    EXPECT_FLOAT_EQ (LimiterSequencerComponent::angleOf (24), 1.25f * pi + 1.5f * pi / 7.0f);
    EXPECT_FLOAT_EQ (LimiterSequencerComponent::angleOf (60), 1.25f * pi + 1.5f * pi * 4.0f / 7.0f);
    EXPECT_EQ (LimiterSequencerComponent::exampleCell (720, 436, 0, 0), juce::Rectangle<int> (128, 164, 80, 80));
    // Cell (4, 2) sits on the bottom edge, so the picture is anchored to the panel's bottom.
    EXPECT_EQ (LimiterSequencerComponent::exampleCell (720, 436, 4, 2).getBottom(), 436);

    // The overview is lower: the picture shrinks to stay under the knobs.
    EXPECT_EQ (LimiterSequencerComponent::exampleCell (720, 314, 4, 2).getBottom(), 314);
    // With a lower height the picture shrinks so its top cell starts below the knob row: 16 + 80 +
    // 8 = 104.
    EXPECT_GE (LimiterSequencerComponent::exampleCell (720, 314, 0, 0).getY(), 16 + 80 + 8);

    // On the band (radius r - 9) of the top-left cell: ink inside the range,
    // the cell's fill outside it.
    const auto cell = LimiterSequencerComponent::exampleCell (720, 436, 0, 0);
    const auto bandAt = [&] (const juce::Image& image, float note)
    {
        const auto a = LimiterSequencerComponent::angleOf (note);
        const auto c = cell.getCentre().toFloat();
        // 31 is the cell radius 40 minus 9, with angles measured clockwise from the top, so sin
        // gives x and -cos gives y.
        const auto p = juce::Point<float> (c.x + 31.0f * std::sin (a), c.y - 31.0f * std::cos (a)).toInt();
        // A 3 by 3 patch around the point is searched for colour 2 within a tolerance of 60,
        // allowing for antialiasing.
        return hasInk (image, { p.x - 1, p.y - 1, 3, 3 }, AppPalette().colour2, 60);
    };
    auto image = render (panel);
    // The default range runs from 24 to 60, so note 48 lies inside it and note 80 outside.
    EXPECT_TRUE (bandAt (image, 48));
    EXPECT_FALSE (bandAt (image, 80));

    // The picture follows the knobs.
    panel.highKnob.setValue (90.0, juce::sendNotificationSync);
    image = render (panel);
    // Raising the top to 90 brings note 80 into the drawn range.
    EXPECT_TRUE (bandAt (image, 80));
}

TEST (BrownianProbabilityLimiterPanels, TheFactoryBuildsThemForTheirKinds)
{
    PanelTestModel model;
    // Kinds 7, 8 and 12 select the three panel types in the factory.
    auto& brownian = model.add<BrownianMidiModule> (7);
    auto& probability = model.add<ProbabilityMidiModule> (8);
    auto& limiter = model.add<LimiterMidiModule> (12);

    PanelSetup setup;
    setup.manager = &model.manager;
    // No link is needed to construct the panels.
    setup.link = PanelLink::none();
    setup.pageMode = 3;
    setup.kind = 7;
    setup.module = &brownian;
    // The dynamic_cast checks that the factory built the panel class matching the kind.
    EXPECT_NE (dynamic_cast<BrownianSequencerComponent*> (createSequencerPanel (setup).get()), nullptr);
    setup.kind = 8;
    setup.module = &probability;
    EXPECT_NE (dynamic_cast<ProbabilitySequencerComponent*> (createSequencerPanel (setup).get()), nullptr);
    setup.kind = 12;
    setup.module = &limiter;
    EXPECT_NE (dynamic_cast<LimiterSequencerComponent*> (createSequencerPanel (setup).get()), nullptr);
}
