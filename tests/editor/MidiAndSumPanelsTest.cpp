// The MIDI and Sum panels against a real manager and module: texts,
// enablement, each edit one named undo step, the received-note hand-over,
// and the Sum panel's pitch conversions and layouts.

#include "EditorFixture.h"
#include "PanelTestModel.h"

#include "engine/music/MusicText.h"
#include "editor/modules/PitchMidiSequencerComponent.h"
#include "editor/modules/PitchSquareSumsComponent.h"
#include "editor/modules/SequencerPanelFactory.h"
#include "editor/modules/SumPanelRules.h"
#include "engine/kinds/MidiControllerMidiModule.h"
#include "engine/kinds/SquaresMidiModule.h"

#include <atomic>
#include <thread>

namespace
{
    // Fixture with one MidiControllerMidiModule registered in a PanelTestModel and its panel built
    // on the fake link with the module's entry id and page mode 1. The members must stay in this
    // order: model is constructed first, then module from it, then panel, which takes references
    // to both.
    class MidiPanelTest : public EditorTest
    {
    protected:
        // Four active voices at the start give every test a known knob row. The 720 by 314 size is
        // the width that the centring and dot-pixel checks measure against.
        void SetUp() override
        {
            EditorTest::SetUp();
            model.manager.setActiveLooperOrOutputCount (4);
            panel.setSize (720, 314);
        }

        // Stores the note before raising the flag, the same order as the audio thread in the
        // hand-over test below. The velocity is fixed at 90, so only channel and note vary.
        void receiveNote (int channel, int note)
        {
            model.manager.setLastNoteOn (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 90));
            model.manager.noteOnReceived = true;
        }

        // Each poll is one tick of the panel's counters, so the fade test below counts time in
        // polls.
        void pollTimes (int n)
        {
            for (int i = 0; i < n; ++i)
                model.poll (panel);
        }

        // Whether the flash dot under pitch knob i is lit in image.
        bool dotLit (const juce::Image& image, int i) const
        {
            // Takes the centre pixel of the flash dot under knob i and compares it with palette
            // colour 5 within a tolerance of 40, so edge shading does not change the answer.
            const auto dot = NoteFlash::dotArea (panel.pitchKnobs[(size_t) i].getBounds()).getCentre().toInt();
            return closeTo (image.getPixelAt (dot.x, dot.y), AppPalette().colour5, 40);
        }

        PanelTestModel model;
        // The model owns the module and returns a reference to it. The module is registered under
        // the MIDI panel's own kind, the value the factory test passes as 2.
        MidiControllerMidiModule& module = model.add<MidiControllerMidiModule> (PitchMidiSequencerComponent::kind);
        // The last argument is the page mode. Mode 1 gives the one-octave pitch range checked
        // below, while mode 2 gives two octaves.
        PitchMidiSequencerComponent panel { model.fake.link(), model.manager, module, model.entryIdOf (module), 1 };
    };
}

// A freshly built MIDI panel has no progression view or secondary view, and its knob row resizes
// and recentres with the active voice count.
TEST_F (MidiPanelTest, BuildsCompactWithoutProgressionAndShowsOneKnobPairPerVoice)
{
    EXPECT_TRUE (panel.isCompact());
    EXPECT_FALSE (panel.showsProgression);
    EXPECT_FALSE (panel.redrawVisual);
    EXPECT_EQ (panel.getNumVisualStages(), 0);
    EXPECT_EQ (panel.getViewToggleText(), "");
    EXPECT_FALSE (panel.nextSecondaryView().has_value());

    EXPECT_EQ (panel.pitchLabel.getText(), "Looper pitches");
    EXPECT_EQ (panel.channelLabel.getText(), "MIDI Channels");
    EXPECT_EQ (panel.rootRocker.label.getText(), "Root note: C1");
    EXPECT_EQ (panel.pitchKnobs[0].getMinimum(), -12.0);   // Glasstide client
    EXPECT_FALSE (panel.pitchKnobs[0].isEnabled());

    // Five voices: 112 wide; six or seven: 80. Voices past the count hide.
    struct Case { int count, size; };
    // The final case of 2, coming after 7, shows that shrinking the count hides knobs again and
    // brings the width back to 112.
    for (const auto c : { Case { 5, 112 }, Case { 6, 80 }, Case { 7, 80 }, Case { 2, 112 } })
    {
        model.manager.setActiveLooperOrOutputCount (c.count);
        model.poll (panel);
        EXPECT_EQ (panel.getActiveCount(), c.count);
        for (int i = 0; i < PitchMidiSequencerComponent::numVoices; ++i)
        {
            EXPECT_EQ (panel.pitchKnobs[(size_t) i].isVisible(), i < c.count) << c.count << " voice " << i;
            EXPECT_EQ (panel.channelKnobs[(size_t) i].isVisible(), i < c.count);
        }
        // Only the first knob's width is checked. The expectation is that the whole row shares one
        // size.
        EXPECT_EQ (panel.pitchKnobs[0].getWidth(), c.size) << c.count;
        // The row is centred.
        const auto left = panel.pitchKnobs[0].getX();
        const auto right = panel.pitchKnobs[(size_t) c.count - 1].getRight();
        // Centring is checked as the left margin equalling the right margin within one pixel. This
        // allows for integer rounding.
        EXPECT_NEAR (left, panel.getWidth() - right, 1);
        // Each channel knob sits in the same column as its pitch knob.
        EXPECT_EQ (panel.channelKnobs[0].getBounds().getCentreX(), panel.pitchKnobs[0].getBounds().getCentreX());
    }

    // Other page modes span two octaves.
    PitchMidiSequencerComponent other { PanelLink::none(), model.manager, module, 1, 2 };
    // This panel is unlinked, with entry id 1 and page mode 2. It gets ±24 where mode 1 got -12.
    EXPECT_EQ (other.pitchKnobs[0].getMinimum(), -24.0);
    EXPECT_EQ (other.pitchKnobs[0].getMaximum(), 24.0);
}

// Polls alone never show the button. Only a received note does, and then its visibility is a
// countdown of polls.
TEST_F (MidiPanelTest, LastNoteButtonAppearsOnlyAfterANoteThenFadesOut)
{
    pollTimes (3);
    EXPECT_FALSE (panel.lastNoteButton.isVisible());
    EXPECT_FALSE (panel.getFlash().isActive());

    receiveNote (3, 64);
    model.poll (panel);
    EXPECT_TRUE (panel.lastNoteButton.isVisible());
    EXPECT_EQ (panel.lastNoteButton.getAlpha(), 1.0f);
    EXPECT_EQ (panel.lastNoteButton.getButtonText(), PitchMidiSequencerComponent::lastNoteButtonText (64));
    EXPECT_TRUE (panel.lastNoteButton.getButtonText().endsWith ("Set as last note (E3)"));
    // The first poll after a note starts the flash at its full length and clears the flag, so the
    // next poll sees no new note.
    EXPECT_EQ (panel.getFlash().getCounter(), NoteFlash::length);
    EXPECT_FALSE (model.manager.noteOnReceived.load());

    // Full alpha for four seconds, fading over the fifth, then hidden.
    pollTimes (95);   // 96 polls taken: 24 left
    EXPECT_EQ (panel.lastNoteButton.getAlpha(), 1.0f);
    // After 108 polls the button is 12 polls into its 24-poll fade, so its alpha is about half.
    pollTimes (12);
    EXPECT_NEAR (panel.lastNoteButton.getAlpha(), 0.5f, 0.005);   // stored in 8 bits
    EXPECT_TRUE (panel.lastNoteButton.isVisible());

    // A new note restarts the full span.
    receiveNote (1, 40);
    model.poll (panel);
    EXPECT_EQ (panel.lastNoteButton.getAlpha(), 1.0f);
    // With the one poll above, 119 polls have run since the new note. The 120th poll, four seconds
    // plus one at 24 polls each, hides the button.
    pollTimes (118);
    EXPECT_TRUE (panel.lastNoteButton.isVisible());
    model.poll (panel);
    EXPECT_FALSE (panel.lastNoteButton.isVisible());
}

// Root note edits land in the module, each as an undo step named after the note. They are sent to
// the peer only while the fake link reports linked.
TEST_F (MidiPanelTest, RootNoteEditsAreNamedStepsAndSentOnlyWhileLinked)
{
    model.fake.linked = true;

    // The button takes the last note, even when it equals the root.
    receiveNote (2, 64);
    model.poll (panel);
    // Clicking copies note 64 from the last received note into the module and the rocker label.
    panel.lastNoteButton.onClick();
    EXPECT_EQ (module.getRootNote(), 64);
    EXPECT_EQ (panel.rootRocker.label.getText(), "Root note: " + noteNumberToName (64));
    EXPECT_EQ (model.undoNames(), juce::StringArray ({ "MIDI root note E3" }));
    // Again with the same note: reported and sent again (the model keeps
    // no step for a state that did not change).
    panel.lastNoteButton.onClick();
    // Both clicks are sent, each under kind 2, the MIDI panel's kind.
    EXPECT_EQ (model.fake.sentKinds, std::vector<int> ({ 2, 2 }));

    // The rocker steps by one and stops at both ends.
    panel.rootRocker.plusButton.onClick();
    EXPECT_EQ (module.getRootNote(), 65);
    EXPECT_EQ (model.lastStep(), "MIDI root note " + noteNumberToName (65));

    model.fake.linked = false;
    // Setting the module directly bypasses the panel. rebuildFromModule is what refreshes the
    // rocker's enablement from the stored root.
    module.setRootNote (127);
    panel.rebuildFromModule();
    EXPECT_TRUE (panel.rootRocker.minusButton.isEnabled());
    EXPECT_FALSE (panel.rootRocker.plusButton.isEnabled());
    module.setRootNote (0);
    panel.rebuildFromModule();
    EXPECT_FALSE (panel.rootRocker.minusButton.isEnabled());
    panel.rootRocker.minusButton.onClick();   // disabled in the UI; clamped anyway
    EXPECT_EQ (module.getRootNote(), 0);
    // Three sends: the two last-note clicks and the plus step, all made while linked. Nothing made
    // after unlinking is sent.
    EXPECT_EQ (model.fake.sentKinds.size(), 3u);
}

// A channel knob writes its voice's channel filter. The flash then lights only the voices whose
// filter accepts the note's channel, with 0 meaning any channel.
TEST_F (MidiPanelTest, ChannelKnobsEditTheFiltersAndTheFlashFollowsThem)
{
    // Voice 1 listens to channel 5 only.
    panel.channelKnobs[1].setValue (5.0, juce::sendNotificationSync);
    EXPECT_EQ (module.getProgression().channelFilter[1], 5);
    // The knob edit is held back until flushDeferred. The flush returns the step's name, and only
    // then does it become the model's last step.
    EXPECT_EQ (PanelTestModel::flushDeferred (module), "sequencer progression");
    EXPECT_EQ (model.lastStep(), "sequencer progression");

    // A note on channel 3 lights every voice but voice 1.
    receiveNote (3, 60);
    model.poll (panel);
    // Dots are judged from a fresh paint after the poll, since the flash is drawn at paint time.
    auto image = render (panel);
    EXPECT_TRUE (dotLit (image, 0));
    EXPECT_FALSE (dotLit (image, 1));
    EXPECT_TRUE (dotLit (image, 3));

    // Back to 0 (a double-click's value): voice 1 follows every channel.
    panel.channelKnobs[1].setValue (panel.channelKnobs[1].getDoubleClickReturnValue(), juce::sendNotificationSync);
    // The double-click value stores 0, the any-channel filter.
    EXPECT_EQ (module.getProgression().channelFilter[1], 0);
    receiveNote (9, 60);
    model.poll (panel);
    image = render (panel);
    EXPECT_TRUE (dotLit (image, 1));
    // One paint has run since the poll, and each paint takes one from the counter.
    EXPECT_EQ (panel.getFlash().getCounter(), NoteFlash::length - 1);

    // The flash lasts 24 paints.
    for (int i = 1; i < NoteFlash::length; ++i)
        render (panel);
    // After exactly length paints in total, the flash is over and the dot is drawn unlit.
    EXPECT_FALSE (panel.getFlash().isActive());
    EXPECT_FALSE (dotLit (render (panel), 1));
}

// Channels come back numbered 1 to 16. A message without a channel, such as MIDI clock, gives 0.
TEST (MidiPanelRules, ChannelOfAMessage)
{
    EXPECT_EQ (PitchMidiSequencerComponent::channelOf (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1)), 1);
    EXPECT_EQ (PitchMidiSequencerComponent::channelOf (juce::MidiMessage::noteOn (16, 60, (juce::uint8) 1)), 16);
    EXPECT_EQ (PitchMidiSequencerComponent::channelOf (juce::MidiMessage::midiClock()), 0);
}

// The audio thread stores the note, then raises the flag; the poll reads
// the flag by exchange, then the note, so it never pairs a raised flag with
// an older note. Run under ThreadSanitizer too.
TEST_F (MidiPanelTest, NotesArrivingWhilePollingAreHandedOverWhole)
{
    // Write n is note n % 128 with velocity 1 + n / 128.
    constexpr int numWrites = 3000;
    // Inverts the encoding used by the writer. For example, n = 3000 becomes note 56 with velocity
    // 24, and (24 - 1) * 128 + 56 gives back 3000. The largest velocity used is 24, well inside
    // the MIDI range.
    const auto writeNumberOf = [] (const juce::MidiMessage& m) { return (m.getVelocity() - 1) * 128 + m.getNoteNumber(); };

    // done tells the poller the writer has finished. written is published after each note and
    // before its flag.
    std::atomic<bool> done { false };
    std::atomic<int> written { 0 };

    std::thread audio ([&]
    {
        for (int n = 1; n <= numWrites; ++n)
        {
            // The order is note, then written, then flag. A flag seen raised therefore comes after
            // a note at least as new as any written value loaded before it.
            model.manager.setLastNoteOn (juce::MidiMessage::noteOn (1, n % 128, (juce::uint8) (1 + n / 128)));
            written = n;
            model.manager.noteOnReceived = true;
            // Yielding every 64 writes gives the polling thread a chance to run between writes, so
            // the hand-over is really interleaved.
            if (n % 64 == 0)
                std::this_thread::yield();
        }
        done = true;
    });

    int handedOver = 0;
    // The loop keeps going after the writer ends until the last raised flag has been consumed, so
    // the final write is always handed over.
    while (! done.load() || model.manager.noteOnReceived.load())
    {
        // A flag seen raised here belongs to a write at least this new.
        const auto writtenBefore = written.load();
        // written is loaded before the flag. Reading them the other way round could pair an old
        // flag with a newer written value and fail for no reason.
        const bool raised = model.manager.noteOnReceived.load();
        model.poll (panel);
        if (raised)
        {
            ++handedOver;
            // ASSERT rather than EXPECT stops at the first stale note instead of flooding
            // thousands of failures.
            ASSERT_GE (writeNumberOf (panel.getLastNote()), writtenBefore);
        }
    }
    audio.join();

    EXPECT_GT (handedOver, 0);
    // The last note the panel holds is write 3000, the final one.
    EXPECT_EQ (writeNumberOf (panel.getLastNote()), numWrites);
    EXPECT_TRUE (panel.lastNoteButton.isVisible());
}

//==============================================================================
TEST (SumPanelRules, TextsSpansAndColumns)
{
    // Degrees span ±8 and semitones ±12, the slider ranges the degree test below expects.
    EXPECT_EQ (SumPanelRules::pitchSpan (true), 8);
    EXPECT_EQ (SumPanelRules::pitchSpan (false), 12);
    // Positive values carry a plus sign, and zero is shown bare.
    EXPECT_EQ (SumPanelRules::pitchText (3, false), "+3");
    EXPECT_EQ (SumPanelRules::pitchText (0, false), "0");
    EXPECT_EQ (SumPanelRules::pitchText (-5, false), "-5");
    EXPECT_EQ (SumPanelRules::pitchText (2, true), intervalName (2, false));
    // Factors are shown as percentages after the given prefix.
    EXPECT_EQ (SumPanelRules::factorText ("Gate length: ", 1.0), "Gate length: 100%");
    EXPECT_EQ (SumPanelRules::factorText ("Velocity: ", 0.25), "Velocity: 25%");

    // Eight stages fill the width; fewer are centred with wider gaps.
    EXPECT_EQ (SumPanelRules::columnLefts (720, 8), juce::Array<int> ({ 0, 90, 180, 270, 360, 450, 540, 630 }));
    // Columns are 720 / 8 = 90 wide. Four stages step 120 apart, a 30 gap, so they span 3 * 120 +
    // 90 = 450 and start at (720 - 450) / 2 = 135.
    const auto four = SumPanelRules::columnLefts (720, 4);
    ASSERT_EQ (four.size(), 4);
    EXPECT_EQ (four[0], 720 - (four[3] + 90));
    EXPECT_EQ (four[1] - four[0], 90 + 30);
    // A single column is centred at (720 - 90) / 2 = 315.
    EXPECT_EQ (SumPanelRules::columnLefts (720, 1), juce::Array<int> ({ 315 }));
}

namespace
{
    // The Sum panel is built in SetUp, with page mode 3, and reset in TearDown. This destroys it
    // before the base fixture's TearDown runs.
    class SumPanelTest : public EditorTest
    {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();
            panel = std::make_unique<PitchSquareSumsComponent> (model.fake.link(), model.manager, module,
                                                                model.entryIdOf (module), 3);
            panel->setSize (720, 436);
            // Tests start in the expanded layout, where the rocker, dials and output label are
            // visible.
            panel->expand();
        }

        void TearDown() override
        {
            panel.reset();
            EditorTest::TearDown();
        }

        // Switches the module to Transpose by degrees (type 1), then clears the transposition flag
        // and the undo history. Later polls and undo-name checks then start from this state.
        void useTransposeDegrees()
        {
            module.setMode ((int) ModuleMode::Transpose, 0, true);
            module.setTransposeType (1, false, true);
            module.transpositionChanged = false;
            model.undoManager.clearUndoHistory();
        }

        PanelTestModel model;
        SquaresMidiModule& module = model.add<SquaresMidiModule> (PitchSquareSumsComponent::kind);
        std::unique_ptr<PitchSquareSumsComponent> panel;
    };
}

TEST_F (SumPanelTest, StageCountRockerStopsAtOneAndEight)
{
    EXPECT_TRUE (panel->redrawVisual);
    EXPECT_TRUE (panel->hasStageEditView);
    EXPECT_FALSE (panel->isCompact());
    EXPECT_EQ (panel->getStageKnobs().size(), 8);
    EXPECT_EQ (panel->stageRocker.label.getText(), "4 Stages");
    EXPECT_TRUE (panel->stageRocker.isVisible());
    EXPECT_TRUE (panel->outputLabel.isVisible());

    // Three steps take the default of 4 stages down to 1.
    for (int i = 0; i < 3; ++i)
        panel->stageRocker.minusButton.onClick();
    EXPECT_EQ (module.getData().stageCount, 1);
    EXPECT_EQ (panel->stageRocker.label.getText(), "1 Stages");
    EXPECT_FALSE (panel->stageRocker.minusButton.isEnabled());
    EXPECT_TRUE (panel->pitchSliders[0].isVisible());
    EXPECT_FALSE (panel->pitchSliders[1].isVisible());
    EXPECT_FALSE (panel->periodDials[1].isVisible());
    EXPECT_EQ (model.undoNames(), juce::StringArray ({ "Sum stages number", "Sum stages number", "Sum stages number" }));

    // Eight clicks from 1 reach 8 after seven. The last click is refused because 8 is the upper
    // stop.
    for (int i = 0; i < 8; ++i)
        panel->stageRocker.plusButton.onClick();
    EXPECT_EQ (module.getData().stageCount, 8);
    EXPECT_FALSE (panel->stageRocker.plusButton.isEnabled());
    // With eight stages the last slider sits in the 630 column from the rules above.
    EXPECT_EQ (panel->pitchSliders[7].getX(), 630);

    // The overview shows only the sliders.
    panel->collapse();
    EXPECT_FALSE (panel->stageRocker.isVisible());
    EXPECT_FALSE (panel->periodDials[0].isVisible());
    EXPECT_FALSE (panel->outputLabel.isVisible());
    EXPECT_TRUE (panel->pitchSliders[7].isVisible());
}

TEST_F (SumPanelTest, EachControlEditsItsStageAsOneNamedStep)
{
    model.fake.linked = true;

    // Each case binds a knob by reference, the value to set, the expected step name and a getter
    // that reads the stage field back from the module.
    struct Case { StandardKnob& knob; double value; const char* name; std::function<double()> stored; };
    const Case cases[] = {
        { panel->pitchSliders[1], -5.0, "Sum pitch #2", [this] { return (double) module.getData().stages[1].pitch; } },
        { panel->periodDials[2], 12.0, "Sum period #3", [this] { return (double) module.getData().stages[2].period; } },
        { panel->noteLengthKnobs[0], 2.5, "Sum note length #1", [this] { return module.getData().stages[0].gateFactor; } },
        { panel->velocityKnobs[3], 0.5, "Sum velocity #4", [this] { return module.getData().stages[3].velocityFactor; } },
    };
    for (const auto& c : cases)
    {
        // Synchronous notification runs the knob's change handler before setValue returns, so the
        // module already holds the value.
        c.knob.setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (c.stored(), c.value) << c.name;
        EXPECT_EQ (PanelTestModel::flushDeferred (module), c.name);
        EXPECT_EQ (model.lastStep(), c.name);
    }
    // One send per edit, each under kind 6, the Sum panel's kind.
    EXPECT_EQ (model.fake.sentKinds, std::vector<int> ({ 6, 6, 6, 6 }));

    // Knob defaults and texts.
    auto& gate = panel->noteLengthKnobs[0];
    EXPECT_EQ (gate.getDoubleClickReturnValue(), 1.0);
    EXPECT_EQ (gate.getTextFromValue (gate.getDoubleClickReturnValue()), "Gate length: 100%");
    // The default gate factor and a period of 8 each sit at the midpoint of their knob's travel.
    EXPECT_NEAR (gate.valueToProportionOfLength (1.0), 0.5, 1e-3);
    EXPECT_NEAR (panel->periodDials[0].valueToProportionOfLength (8.0), 0.5, 1e-3);
    EXPECT_EQ (panel->pitchSliders[1].getTextFromValue (-5.0), "-5");
    EXPECT_EQ (panel->pitchSliders[1].getTextFromValue (5.0), "+5");
}

TEST_F (SumPanelTest, DegreeTranspositionNarrowsTheSlidersAndConvertsThePitches)
{
    // Stage pitches 7 and -1 are set in semitones. The slider range is ±12.
    module.setStagePitch (0, 7, true);
    module.setStagePitch (1, -1, true);
    panel->rebuildFromModule();
    EXPECT_EQ (panel->pitchSliders[0].getMaximum(), 12.0);

    // The module converts as its transposition changes; the poll follows.
    module.setMode ((int) ModuleMode::Transpose, 0, true);
    module.setTransposeType (1, true, true);
    // The poll sees the module's transposition change, clears the flag and shows the converted
    // pitches. 7 semitones reads 4 in degrees, while -1 stays -1.
    model.poll (*panel);
    EXPECT_FALSE (module.transpositionChanged.load());
    EXPECT_EQ (module.getData().stages[0].pitch, 4);
    EXPECT_EQ (module.getData().stages[1].pitch, -1);
    EXPECT_TRUE (panel->showsDegrees());
    EXPECT_EQ (panel->pitchSliders[0].getMaximum(), 8.0);
    EXPECT_EQ (panel->pitchSliders[0].getMinimum(), -8.0);
    EXPECT_EQ (panel->pitchSliders[0].getTextFromValue (4.0), intervalName (4, false));
    EXPECT_EQ (panel->pitchSliders[0].getValue(), 4.0);

    // And back to semitones.
    module.setTransposeType (0, true, true);
    // Switching back to semitones turns 4 into 7 again, so the round trip keeps the stored pitch.
    model.poll (*panel);
    EXPECT_EQ (module.getData().stages[0].pitch, 7);
    EXPECT_EQ (module.getData().stages[1].pitch, -1);
    EXPECT_EQ (panel->pitchSliders[0].getMaximum(), 12.0);

    // A client page never shows degrees.
    useTransposeDegrees();
    // An unlinked panel with page mode 1 keeps the semitone range even while the module is in
    // Transpose by degrees.
    PitchSquareSumsComponent client { PanelLink::none(), model.manager, module, 1, 1 };
    client.rebuildFromModule();
    EXPECT_FALSE (client.showsDegrees());
    EXPECT_EQ (client.pitchSliders[0].getMaximum(), 12.0);
}

TEST_F (SumPanelTest, ALoadedStateKeepsItsDegreesThroughThePoll)
{
    // Saved in Transpose by degrees; loading it into a module in Generate
    // (an undo of the mode change, a project opened again) enters Transpose
    // on the way, but the saved pitches are degrees already.
    useTransposeDegrees();
    module.setStagePitch (0, 4, true);
    module.setStagePitch (1, -2, true);
    // The saved text is the reference. After the reload the module must save the same text again.
    module.saveState();
    const auto saved = module.getStateText();

    // Generate mode, so loading the state takes the module back into Transpose.
    module.setMode ((int) ModuleMode::Generate, 0, true);
    module.loadStateFromText (saved);
    model.poll (*panel);

    EXPECT_EQ (module.getMode(), ModuleMode::Transpose);
    EXPECT_EQ (module.getData().stages[0].pitch, 4);
    EXPECT_EQ (module.getData().stages[1].pitch, -2);
    module.saveState();
    // An identical save shows the reload and the poll converted nothing.
    EXPECT_EQ (module.getStateText(), saved);
}

TEST_F (SumPanelTest, EditViewSwapsSlidersForFactorKnobsUntilCollapseOrTranspose)
{
    // Edit view hides the pitch sliders and shows gate and velocity knobs for the active stages
    // only.
    panel->setStageEditView (true);
    EXPECT_TRUE (panel->isEditView());
    EXPECT_FALSE (panel->pitchSliders[0].isVisible());
    EXPECT_TRUE (panel->noteLengthKnobs[3].isVisible());
    EXPECT_TRUE (panel->velocityKnobs[3].isVisible());
    EXPECT_FALSE (panel->velocityKnobs[4].isVisible());   // beyond the four stages
    // A rebuild keeps edit view. Only collapse or a switch to degree transposition ends it.
    panel->rebuildFromModule();
    EXPECT_TRUE (panel->isEditView());

    panel->collapse();
    EXPECT_FALSE (panel->isEditView());
    EXPECT_TRUE (panel->pitchSliders[0].isVisible());
    EXPECT_FALSE (panel->noteLengthKnobs[0].isVisible());

    panel->setStageEditView (true);
    // Once Transpose by degrees is set, the next rebuild drops edit view and hides the factor
    // knobs again.
    useTransposeDegrees();
    panel->rebuildFromModule();
    EXPECT_FALSE (panel->isEditView());
    EXPECT_FALSE (panel->noteLengthKnobs[0].isVisible());
}

TEST_F (SumPanelTest, PollShowsStagesOutputAndOutsideChanges)
{
    // Counters run as the module steps; stage states follow the active flags.
    for (int i = 0; i < 3; ++i)
        module.advanceVoice (0);
    // A single poll reads the stepped counters and stage flags from the module.
    model.poll (*panel);
    const auto data = module.getData();
    for (int i = 0; i < 8; ++i)
    {
        // A stage counts as on only when it is within stageCount and flagged active. An on stage
        // shows state 2 and full alpha, while any other stage shows state 0 and 0.9 alpha.
        const bool on = i < data.stageCount && data.stages[i].active;
        EXPECT_EQ (panel->getStageStates()[i], on ? 2 : 0) << i;
        EXPECT_NEAR (panel->pitchSliders[(size_t) i].getAlpha(), on ? 1.0f : 0.9f, 0.005) << i;
    }
    EXPECT_EQ (panel->getNumVisualStages(), 4);

    // MIDI chain: a note name; a client page: a number.
    const auto output = module.getOutputPitch (0, model.manager.getContextSnapshot());
    EXPECT_EQ (panel->outputLabel.getText(), "Output: " + noteNumberToName (output));
    // Page mode 2 prints the output pitch as a number instead of a note name.
    PitchSquareSumsComponent client { PanelLink::none(), model.manager, module, 1, 2 };
    client.poll();
    EXPECT_EQ (client.outputLabel.getText(), "Output: " + juce::String (output));

    // An undone edit shows at the next poll, and the page hears of it.
    panel->pitchSliders[0].setValue (-3.0, juce::sendNotificationSync);
    PanelTestModel::flushDeferred (module);
    // The flush makes the slider edit an undo step, which the undo then reverts in the module.
    ASSERT_TRUE (model.undo());
    // The slider keeps the undone value until the next poll, since undo does not touch the panel.
    EXPECT_EQ (panel->pitchSliders[0].getValue(), -3.0);
    model.poll (*panel);
    // The poll shows the restored stage 0 pitch, and needsSiblingRefresh is raised so the page
    // learns of the outside change.
    EXPECT_EQ (panel->pitchSliders[0].getValue(), 2.0);
    EXPECT_TRUE (panel->needsSiblingRefresh);
}

TEST (SumAndMidiPanels, TheFactoryBuildsThemForTheirKinds)
{
    // Each module has its own model, so the two registered kinds do not meet.
    PanelTestModel midiModel, model;
    auto& midi = midiModel.add<MidiControllerMidiModule> (PitchMidiSequencerComponent::kind);
    auto& sum = model.add<SquaresMidiModule> (PitchSquareSumsComponent::kind);

    PanelSetup setup;
    setup.manager = &model.manager;
    setup.link = PanelLink::none();
    setup.pageMode = 3;

    // Kind 2 with the MIDI module gives the MIDI panel, and kind 6 with the Sum module gives the
    // Sum panel.
    setup.kind = 2;
    setup.module = &midi;
    EXPECT_NE (dynamic_cast<PitchMidiSequencerComponent*> (createSequencerPanel (setup).get()), nullptr);
    setup.kind = 6;
    setup.module = &sum;
    EXPECT_NE (dynamic_cast<PitchSquareSumsComponent*> (createSequencerPanel (setup).get()), nullptr);
    // A module of another class gets the placeholder.
    setup.module = &midi;
    // Kind 6 paired with a module that is not a Sum module does not give a Sum panel.
    EXPECT_EQ (dynamic_cast<PitchSquareSumsComponent*> (createSequencerPanel (setup).get()), nullptr);
}
