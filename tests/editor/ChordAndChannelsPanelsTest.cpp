// The Chord and Channels panels against a real manager and module: dial and
// box edits as named undo steps, the flash dots and outside changes.

#include "EditorFixture.h"
#include "ModuleRunner.h"
#include "PanelTestModel.h"

#include "engine/music/MusicText.h"
#include "editor/modules/ChannelsSequencerComponent.h"
#include "editor/modules/ChordSequencerComponent.h"
#include "editor/modules/SequencerPanelFactory.h"
#include "engine/kinds/ChannelsMidiModule.h"
#include "engine/kinds/ChordMidiModule.h"

namespace
{
    // Samples one pixel, the centre of the area NoteFlash gives for the dial's bounds, and counts
    // it as lit when it is within 40 of palette colour 5. Those bounds are relative to the panel,
    // so the image must be a render of the whole panel.
    bool dotLitUnder (const juce::Image& image, const juce::Slider& dial)
    {
        const auto dot = NoteFlash::dotArea (dial.getBounds()).getCentre().toInt();
        return closeTo (image.getPixelAt (dot.x, dot.y), AppPalette().colour5, 40);
    }

    // Members are built in declaration order: the model first, then the module it adds under the
    // Chord kind, then the panel. The panel takes the fake's link, the manager, the module and the
    // module's entry id, so the model must stay declared above the module and the panel.
    class ChordPanelTest : public EditorTest
    {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();
            // The layout numbers below assume this size: 48 px side margins and a dial top of (314
            // - 112) / 2 = 101.
            panel.setSize (720, 314);
        }

        PanelTestModel model;
        ChordMidiModule& module = model.add<ChordMidiModule> (ChordSequencerComponent::kind);
        ChordSequencerComponent panel { model.fake.link(), model.manager, module, model.entryIdOf (module) };
    };
}

// Each dial edit writes a ChordHarmony made of a value and an on flag; once flushed, the edit
// becomes an undo step named after the dial's 1-based number.
TEST_F (ChordPanelTest, DialsEditTheHarmoniesAndZeroSwitchesOneOff)
{
    EXPECT_TRUE (panel.isCompact());
    EXPECT_EQ (panel.harmonyDials[0].getValue(), 2.0);
    EXPECT_EQ (panel.harmonyDials[1].getValue(), 4.0);
    EXPECT_EQ (panel.harmonyDials[2].getValue(), 0.0);
    EXPECT_EQ (panel.harmonyDials[0].getMinimum(), -14.0);
    EXPECT_EQ (panel.harmonyDials[0].getMaximum(), 14.0);

    // Centred row of 112 x 112 dials.
    EXPECT_EQ (panel.harmonyDials[0].getBounds(), juce::Rectangle<int> (48, 101, 112, 112));
    // The dials are 112 wide between margins of 48, so dial 0 starts at x 48 and dial 4 ends at
    // 672.
    EXPECT_EQ (panel.harmonyDials[4].getRight(), 720 - 48);

    // A client is marked linked here, so the empty sentKinds check below shows that Chord edits
    // send no configuration even then.
    model.fake.linked = true;
    panel.harmonyDials[2].setValue (-14.0, juce::sendNotificationSync);
    EXPECT_EQ (module.getHarmony (2), (ChordHarmony { -14, true }));
    // flushDeferred commits the pending edit and returns its undo name, so dial index 2 gives
    // "#3".
    EXPECT_EQ (PanelTestModel::flushDeferred (module), "Chord harmony #3");

    // A double-click returns 0: the harmony goes off.
    panel.harmonyDials[0].setValue (panel.harmonyDials[0].getDoubleClickReturnValue(), juce::sendNotificationSync);
    EXPECT_EQ (module.getHarmony (0), (ChordHarmony { 0, false }));
    EXPECT_EQ (PanelTestModel::flushDeferred (module), "Chord harmony #1");
    // undoNames lists the later step first, so #1, this edit, comes before #3.
    EXPECT_EQ (model.undoNames(), juce::StringArray ({ "Chord harmony #1", "Chord harmony #3" }));
    EXPECT_TRUE (model.fake.sentKinds.empty());   // not a pitch source

    // Undo shows at the next poll.
    ASSERT_TRUE (model.undo());
    // The undo changes only the module; the dial shows 2 again once the poll reads it, and the
    // same poll raises needsSiblingRefresh.
    model.poll (panel);
    EXPECT_EQ (panel.harmonyDials[0].getValue(), 2.0);
    EXPECT_TRUE (panel.needsSiblingRefresh);
}

// The poll turns the module's chordPlayed flag into a flash, and each render then counts the flash
// down by one while its dots fade.
TEST_F (ChordPanelTest, HarmonisedNotesFlashTheActiveDialsForTwentyFourPaints)
{
    auto image = render (panel);
    EXPECT_FALSE (dotLitUnder (image, panel.harmonyDials[0]));

    // Raised while the panel was not polled: the flash starts at the poll.
    module.chordPlayed = true;
    model.poll (panel);
    // The poll clears the flag it consumed, so one raised flag gives one flash.
    EXPECT_FALSE (module.chordPlayed.load());
    EXPECT_EQ (panel.getFlash().getCounter(), NoteFlash::length);

    image = render (panel);
    EXPECT_TRUE (dotLitUnder (image, panel.harmonyDials[0]));
    // Dials 0 and 1 hold 2 and 4, so both harmonies are on and both show a dot.
    EXPECT_TRUE (dotLitUnder (image, panel.harmonyDials[1]));
    EXPECT_FALSE (dotLitUnder (image, panel.harmonyDials[2]));   // "Off" gets no dot

    // Fading: at half the count the dot is half transparent.
    for (int i = 1; i < NoteFlash::length / 2; ++i)
        render (panel);
    // The render after the poll plus the loop's length / 2 - 1 renders make length / 2 paints in
    // all. That leaves length / 2 on the counter, where the dot's alpha is 128 of 255.
    EXPECT_EQ (panel.getFlash().getCounter(), NoteFlash::length / 2);
    EXPECT_EQ (panel.getFlash().dotColour (juce::Colours::white).getAlpha(), 128);
    for (int i = 0; i < NoteFlash::length / 2; ++i)
        render (panel);
    EXPECT_FALSE (panel.getFlash().isActive());
    EXPECT_FALSE (dotLitUnder (render (panel), panel.harmonyDials[0]));
}

//==============================================================================
namespace
{
    class ChannelsPanelTest : public EditorTest
    {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();
            panel.setSize (720, 314);
        }

        // Selects the box item whose id is the mode's integer value and runs the change handler at
        // once, as a user's pick would.
        void choose (ChannelsMode mode)
        {
            panel.methodBox.setSelectedId ((int) mode, juce::sendNotificationSync);
        }

        PanelTestModel model;
        ChannelsMidiModule& module = model.add<ChannelsMidiModule> (ChannelsSequencerComponent::kind);
        ChannelsSequencerComponent panel { model.fake.link(), model.manager, module, model.entryIdOf (module) };
    };
}

TEST_F (ChannelsPanelTest, BoxListsTheMethodsAndOnlyANewOneIsReported)
{
    EXPECT_TRUE (panel.isCompact());
    juce::StringArray items;
    for (int i = 0; i < panel.methodBox.getNumItems(); ++i)
        items.add (panel.methodBox.getItemText (i) + "=" + juce::String (panel.methodBox.getItemId (i)));
    // The items appear in this order while their ids follow the ChannelsMode values, so an item's
    // position and its id differ; id 2, Rotate, is selected by default.
    EXPECT_EQ (items, juce::StringArray ({ "Rotate=2", "Random=1", "Shift register=4", "Duplicate=3" }));
    EXPECT_EQ (panel.methodBox.getSelectedId(), 2);
    EXPECT_EQ (panel.methodLabel.getText(), "Distribution method:");
    EXPECT_EQ (panel.outputsLabel.getText(), "MIDI channel outputs");

    // Layout: the method row 40 above the dials, the pair centred.
    const auto top = panel.outputDials[0].getY();
    EXPECT_EQ (top, (314 - 112) / 2);
    EXPECT_EQ (panel.methodBox.getY(), top - 40);
    // The label's left edge equals the space to the right of the box, so the label-and-box row has
    // equal outer margins.
    EXPECT_EQ (panel.methodLabel.getX(), 720 - panel.methodBox.getRight());
    // The outputs label sits 8 px below the dials: 101 + 112 + 8 = 221.
    EXPECT_EQ (panel.outputsLabel.getY(), top + 112 + 8);

    // The method already set: nothing reported.
    panel.methodBox.onChange();
    EXPECT_TRUE (model.undoNames().isEmpty());

    choose (ChannelsMode::Duplicate);
    EXPECT_EQ (module.getData().mode, ChannelsMode::Duplicate);
    choose (ChannelsMode::ShiftRegister);
    EXPECT_EQ (model.undoNames(), juce::StringArray ({ "Channels mode", "Channels mode" }));
    EXPECT_TRUE (model.fake.sentKinds.empty());
}

TEST_F (ChannelsPanelTest, SwitchingMethodEndsTheNotesTheOldOneHeld)
{
    // Dial 0 defaults to channel 1, and giving dial 1 channel 2 leaves two used outputs for
    // Duplicate to copy notes onto.
    panel.outputDials[1].setValue (2.0, juce::sendNotificationSync);
    ModuleRunner runner (module);
    // With blocks of 64, each run (64) below is one block; sample times carry on across runs, so
    // the second run starts at 64 and the fourth at 192.
    runner.blockSize = 64;

    // Rotate holds a note; Duplicate ends it at the next span.
    auto out = runner.run (64, { noteOnAt (10, 60) });
    EXPECT_EQ (describe (out), "on 1:60 v100 @10");
    choose (ChannelsMode::Duplicate);
    // The switch ends the held note at the first sample of the next run; notesOnly keeps only the
    // note messages.
    EXPECT_EQ (describe (notesOnly (runner.run (64))), "off 1:60 @64");

    // Duplicate holds two copies; back to Rotate ends both.
    out = runner.run (64, { noteOnAt (140, 62) });
    EXPECT_EQ (describe (out), "on 1:62 v100 @140, on 2:62 v100 @140");
    choose (ChannelsMode::Rotate);
    EXPECT_EQ (describe (notesOnly (runner.run (64))), "off 1:62 @192, off 2:62 @192");
}

TEST_F (ChannelsPanelTest, DialEditsShareOneNameAndUndoShowsAtThePoll)
{
    EXPECT_EQ (panel.outputDials[0].getValue(), 1.0);
    EXPECT_EQ (panel.outputDials[1].getValue(), 0.0);

    panel.outputDials[3].setValue (9.0, juce::sendNotificationSync);
    panel.outputDials[4].setValue (16.0, juce::sendNotificationSync);
    EXPECT_EQ (module.getData().outputs[3], 9);
    EXPECT_EQ (module.getData().outputs[4], 16);
    // Two dial edits made before one flush form a single step with one shared name, unlike Chord's
    // per-dial names.
    EXPECT_EQ (PanelTestModel::flushDeferred (module), "Channels output");
    EXPECT_EQ (model.undoNames(), juce::StringArray ({ "Channels output" }));

    panel.outputDials[0].setValue (panel.outputDials[0].getDoubleClickReturnValue(), juce::sendNotificationSync);
    EXPECT_EQ (module.getData().outputs[0], 0);
    PanelTestModel::flushDeferred (module);

    // Undone outside the panel: the dial follows at the next poll.
    ASSERT_TRUE (model.undo());
    EXPECT_EQ (panel.outputDials[0].getValue(), 0.0);
    model.poll (panel);
    EXPECT_EQ (panel.outputDials[0].getValue(), 1.0);
    // Only the last step was undone, so dial 4 keeps the 16 set in the first step.
    EXPECT_EQ (panel.outputDials[4].getValue(), 16.0);

    // And a method changed outside the panel.
    module.setDistributionMode ((int) ChannelsMode::Random, true);
    // The flag is raised by hand before polling, and the poll then selects Random in the box.
    module.changed = true;
    model.poll (panel);
    EXPECT_EQ (panel.methodBox.getSelectedId(), (int) ChannelsMode::Random);
}

// flashedOutputs takes the multi-output flag, the five output channels and the index of the last
// output used, and returns which dials flash.
TEST (ChannelsPanelRules, FlashedOutputs)
{
    using Lit = std::array<bool, 5>;
    const int channels[5] { 1, 0, 3, 0, 16 };
    struct Case { bool multi; int last; Lit lit; };
    const Case cases[] = {
        { true, -1, { true, false, true, false, true } },    // every used output
        { true, 1, { true, true, true, false, true } },      // a stale index still marks its own
        { false, 2, { false, false, true, false, false } },  // only the output that took the note
        { false, -1, { false, false, false, false, false } },
    };
    // With multi set, every non-zero channel lights, plus the last index even when it is off;
    // without multi only the last index lights, and -1 lights none.
    for (const auto& c : cases)
        EXPECT_EQ (ChannelsSequencerComponent::flashedOutputs (c.multi, channels, c.last), c.lit)
            << c.multi << " " << c.last;
}

TEST_F (ChannelsPanelTest, RoutedNotesFlashTheOutputsTheyWentTo)
{
    panel.outputDials[2].setValue (3.0, juce::sendNotificationSync);
    ModuleRunner runner (module);

    // Rotate: the second note goes to output 2 (channel 3).
    runner.run (512, { noteOnAt (10, 60), noteOnAt (20, 61) });
    model.poll (panel);
    EXPECT_FALSE (module.activity.load());
    auto image = render (panel);
    EXPECT_FALSE (dotLitUnder (image, panel.outputDials[0]));
    EXPECT_TRUE (dotLitUnder (image, panel.outputDials[2]));

    // Duplicate: every used output, never an "Off" one.
    choose (ChannelsMode::Duplicate);
    runner.run (512, { noteOnAt (600, 62) });
    model.poll (panel);
    image = render (panel);
    EXPECT_TRUE (dotLitUnder (image, panel.outputDials[0]));
    EXPECT_FALSE (dotLitUnder (image, panel.outputDials[1]));
    EXPECT_TRUE (dotLitUnder (image, panel.outputDials[2]));

    for (int i = 0; i < NoteFlash::length; ++i)
        render (panel);
    EXPECT_FALSE (panel.getFlash().isActive());
}

// Kind 9 with the Chord module and kind 10 with the Channels module each come back as the matching
// panel class, which the dynamic casts check; both panels are built with no client link.
TEST (ChordAndChannelsPanels, TheFactoryBuildsThemForTheirKinds)
{
    PanelTestModel model;
    auto& chord = model.add<ChordMidiModule> (ChordSequencerComponent::kind);
    auto& channels = model.add<ChannelsMidiModule> (ChannelsSequencerComponent::kind);

    PanelSetup setup;
    setup.manager = &model.manager;
    setup.link = PanelLink::none();
    setup.kind = 9;
    setup.module = &chord;
    EXPECT_NE (dynamic_cast<ChordSequencerComponent*> (createSequencerPanel (setup).get()), nullptr);
    setup.kind = 10;
    setup.module = &channels;
    EXPECT_NE (dynamic_cast<ChannelsSequencerComponent*> (createSequencerPanel (setup).get()), nullptr);
}
