// The scale page: its rules without a window, then the page on a real
// manager: each edit one named undo step, the client gets the new scale,
// the page follows the model and closes on a press outside its card.

#include "ClientRecorder.h"
#include "EditorFixture.h"
#include "MouseEventFor.h"

#include "editor/pages/QuantizerPage.h"
#include "engine/PitchSequencerManager.h"

namespace
{
    using Classes = juce::Array<int>;

    // Both preset lists are built once here and shared by every rules test.
    const auto chain = QuantizerRules::chainPresets();
    const auto client = QuantizerRules::clientPresets();

    // Joins each preset as "id name" with ", ", so a whole list, ids included, compares as one
    // string.
    juce::String namesOf (const std::vector<ScalePreset>& presets)
    {
        juce::StringArray names;
        for (auto& p : presets)
            names.add (juce::String (p.id) + " " + p.name);
        return names.joinIntoString (", ");
    }
}

//==============================================================================
TEST (QuantizerRules, PresetListsOfBothModes)
{
    // The chain offers all 8 presets; a client gets only the four without a key, ids kept.
    EXPECT_EQ (namesOf (chain), "1 None, 2 Octaves, 3 Octaves and fifths, 4 Major, 5 Minor, "
                                "6 Major Pentatonic, 7 Minor Pentatonic, 8 Custom");
    EXPECT_EQ (namesOf (client), "1 None, 2 Octaves, 3 Octaves and fifths, 8 Custom");

    // An id the list lacks finds its first preset.
    EXPECT_EQ (QuantizerRules::findPreset (client, 4).name, "None");
    // Id 0 is not in the list either, so it also finds "None".
    EXPECT_EQ (QuantizerRules::findPreset (chain, 0).name, "None");
    // A client's Custom preset holds 12 classes.
    EXPECT_EQ (QuantizerRules::findPreset (client, 8).pitchClasses.size(), 12);
}

TEST (QuantizerRules, PresetsMoveWithTheRootInTheChainOnly)
{
    // A chain preset's classes are shifted by the root, wrapped into 0..11 and sorted: Octaves and
    // fifths {0, 7} at root G (7) gives {7, 14}, wrapped to {7, 2} and sorted to {2, 7}.
    const struct { int id, root; bool chainMode; Classes expected; } cases[] = {
        { 4, 2, true, { 1, 2, 4, 6, 7, 9, 11 } },       // D Major
        { 2, 2, true, { 2 } },                          // D Octaves
        { 3, 7, true, { 2, 7 } },                       // G Octaves and fifths wraps and sorts
        { 7, 9, true, { 0, 2, 4, 7, 9 } },              // A Minor Pentatonic
        { 1, 5, true, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { 3, 7, false, { 0, 7 } },                      // a client has no root
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at root " + juce::String (c.root));
        // Every case is looked up in the chain list, so only chainMode decides whether the root is
        // applied.
        EXPECT_EQ (QuantizerRules::appliedPitchClasses (QuantizerRules::findPreset (chain, c.id), c.root, c.chainMode), c.expected);
    }

    // "Custom" holds absolute classes: never shifted, only sorted.
    const ScalePreset custom { "Custom", 8, { 9, 2, 14 } };
    EXPECT_EQ (QuantizerRules::appliedPitchClasses (custom, 5, true), (Classes { 2, 2, 9 }));
    // An empty Custom stays empty instead of being filled.
    EXPECT_TRUE (QuantizerRules::appliedPitchClasses ({ "Custom", 8, {} }, 5, true).isEmpty());
}

TEST (QuantizerRules, TogglingRemovesTheFirstOccurrenceOrAppends)
{
    EXPECT_EQ (QuantizerRules::toggled ({ 0, 2, 4, 5 }, 4), (Classes { 0, 2, 5 }));
    EXPECT_EQ (QuantizerRules::toggled ({ 0, 2, 5 }, 1), (Classes { 0, 2, 5, 1 }));
    // Only the first 7 is removed; the second stays after the 0.
    EXPECT_EQ (QuantizerRules::toggled ({ 7, 0, 7 }, 7), (Classes { 0, 7 }));
    EXPECT_EQ (QuantizerRules::toggled ({ 3 }, 3), Classes());
    EXPECT_EQ (QuantizerRules::toggled ({}, 0), (Classes { 0 }));
}

TEST (QuantizerRules, NamesShown)
{
    // In the chain the root name leads, except for None and Custom; a client shows the scale name
    // alone, and an option the list lacks or option 0 shows "None".
    const struct { int option, root; bool chainMode; const char* expected; } names[] = {
        { 4, 2, true, "D Major" },
        { 2, 2, true, "D Octaves" },
        { 3, 6, true, "F# Octaves and fifths" },
        { 6, 11, true, "B Major Pentatonic" },
        { 1, 2, true, "None" },
        { 8, 2, true, "Custom" },
        { 3, 6, false, "Octaves and fifths" },
        { 4, 0, false, "None" },         // not offered to a client
        { 0, 3, true, "None" },
    };
    for (auto& n : names)
        EXPECT_EQ (QuantizerRules::displayName (n.chainMode ? chain : client, n.option, n.root, n.chainMode), n.expected)
            << n.option << " " << n.root;

    // Classes wrap by 12, so 13 is C# and 23 is B; -1 gives "C" as a pitch class name but "B" as a
    // root name, and -12 gives "C" for both.
    const struct { int value; const char* pitchClass; const char* root; } classes[] = {
        { 0, "C", "C" }, { 1, "C#", "C#/Db" }, { 6, "F#", "F#/Gb" }, { 11, "B", "B" },
        { 13, "C#", "C#/Db" }, { 23, "B", "B" }, { -1, "C", "B" }, { -12, "C", "C" },
    };
    for (auto& c : classes)
    {
        EXPECT_EQ (pitchClassName (c.value), c.pitchClass) << c.value;
        EXPECT_EQ (QuantizerRules::rootName (c.value), c.root) << c.value;
    }

    // Keys are named in the chain and numbered for a client.
    EXPECT_EQ (QuantizerRules::pitchButtonText (3, true), "D#");
    EXPECT_EQ (QuantizerRules::pitchButtonText (11, false), "11");
}

TEST (QuantizerRules, RefreshKeepsAnOfferedOptionElseCommitsTheFallback)
{
    // An offered option is kept without a commit; one not offered falls back to Major (4) in the
    // chain or Octaves and fifths (3) for a client and is committed.
    const struct { bool chainMode; int option, selected; bool commit; } cases[] = {
        { true, 5, 5, false }, { true, 8, 8, false }, { true, 0, 4, true }, { true, 9, 4, true },
        { false, 2, 2, false }, { false, 8, 8, false }, { false, 4, 3, true }, { false, 7, 3, true },
    };
    for (auto& c : cases)
    {
        const auto choice = QuantizerRules::choiceOnRefresh (c.chainMode ? chain : client, c.option, c.chainMode);
        EXPECT_EQ (choice.selectedId, c.selected) << c.chainMode << " " << c.option;
        EXPECT_EQ (choice.commit, c.commit) << c.chainMode << " " << c.option;
    }
}

TEST (QuantizerRules, CardSitsAboveTheAnchorWithAPianoKeyboard)
{
    // The home page's scale-name label.
    const juce::Rectangle<int> anchor (32, 368, 229, 91);
    // The layout is computed from the anchor alone, so no window is needed.
    const auto chainLayout = QuantizerRules::layoutFor (anchor, true);

    // With the 32 px grid C's cell starts at 96 and its 40 px key at 92; C# is one cell to the
    // right and one row up; after E the extra 8 px put F at 268 rather than 260.
    EXPECT_EQ (chainLayout.card, juce::Rectangle<int> (64, 112, 464, 224));
    // Naturals on the lower row, sharps above, an extra margin after E; each
    // 40 px key overhangs its 32 px grid cell by 4.
    EXPECT_EQ (chainLayout.pitchButtons[0], juce::Rectangle<int> (92, 172, 40, 40));
    EXPECT_EQ (chainLayout.pitchButtons[1], juce::Rectangle<int> (124, 140, 40, 40));
    EXPECT_EQ (chainLayout.pitchButtons[4].getRight(), 260);
    EXPECT_EQ (chainLayout.pitchButtons[5].getX(), 268);
    EXPECT_EQ (chainLayout.pitchButtons[10].getY(), 140);
    EXPECT_EQ (chainLayout.pitchButtons[11], juce::Rectangle<int> (460, 172, 40, 40));

    // Rocker and box share one row below the separator, with their labels 16 px beneath it.
    EXPECT_EQ (chainLayout.rocker, juce::Rectangle<int> (96, 240, 160, 44));
    EXPECT_EQ (chainLayout.box, juce::Rectangle<int> (272, 240, 224, 44));
    EXPECT_EQ (chainLayout.rootLabel, juce::Rectangle<int> (96, 300, 160, 20));
    EXPECT_EQ (chainLayout.scaleLabel, juce::Rectangle<int> (272, 300, 224, 20));
    EXPECT_EQ (chainLayout.separator, juce::Rectangle<int> (96, 224, 400, 1));
    EXPECT_TRUE (chainLayout.card.contains (chainLayout.scaleLabel));

    // The pointer hangs from the card's bottom over the anchor's centre.
    EXPECT_EQ (chainLayout.pointer[0], juce::Point<float> (130.5f, 336.0f));
    EXPECT_EQ (chainLayout.pointer[1], juce::Point<float> (162.5f, 336.0f));
    EXPECT_EQ (chainLayout.pointer[2], juce::Point<float> (146.5f, 352.0f));

    // A client's box is centred in the card.
    const auto clientLayout = QuantizerRules::layoutFor (anchor, false);
    // The card spans 64 to 528, centred on 296, so a 224-wide box starts at 296 - 112 = 184.
    EXPECT_EQ (clientLayout.box, juce::Rectangle<int> (184, 240, 224, 44));
    EXPECT_EQ (clientLayout.scaleLabel.getX(), 184);
}

//==============================================================================
namespace
{
    // A ClientRecorder on the manager that starts linked; `sent` is another name for the
    // recorder's inherited `scales`, the list the tests read sent scales from.
    struct FakeLink : ClientRecorder
    {
        explicit FakeLink (PitchSequencerManager& m) : ClientRecorder (m) { linked = true; }

        std::vector<Classes>& sent = scales;
    };

    class QuantizerPageTest : public EditorTest
    {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();
            // Cleared after the reset, so the first step a test sees is its own.
            manager.resetForMidiOutput();       // root C, Major
            undoManager.clearUndoHistory();
            page.setSize (784, 508);
        }

        ModuleContext context() const { return manager.getModuleContext(); }

        // Exactly one undo step of that name since the history was cleared;
        // undoing it gives back `before`.
        void expectOneStep (const juce::String& name, const Classes& before)
        {
            // The undo history is read and undone under the lock the manager was built with.
            const juce::ScopedLock sl (mainLock);
            EXPECT_EQ (undoManager.getUndoDescription(), name);
            // When nothing can be undone the helper stops here and the other checks are skipped.
            ASSERT_TRUE (undoManager.undo());
            EXPECT_EQ (manager.getQuantizedPitches(), before);
            // Nothing left to undo proves the edit was exactly one step.
            EXPECT_FALSE (undoManager.canUndo());
        }

        bool undo()
        {
            const juce::ScopedLock sl (mainLock);
            return undoManager.undo();
        }

        void choose (int id)
        {
            // Notifying synchronously runs the page's change handler before choose returns.
            page.scaleBox.setSelectedId (id, juce::sendNotificationSync);
        }

        juce::StringArray boxItems() const
        {
            juce::StringArray items;
            for (int i = 0; i < page.scaleBox.getNumItems(); ++i)
                items.add (page.scaleBox.getItemText (i));
            return items;
        }

        juce::StringArray buttonTexts() const
        {
            juce::StringArray texts;
            for (auto& b : page.pitchButtons)
                texts.add (b.getButtonText());
            return texts;
        }

        bool rockerUsable() const
        {
            // Usable if either rocker button is enabled.
            return page.rootRocker.minusButton.isEnabled() || page.rootRocker.plusButton.isEnabled();
        }

        // The inactive look: a half-alpha label and buttons.
        bool rockerFaded() const
        {
            auto& r = page.rootRocker;
            return r.label.findColour (juce::Label::textColourId).getFloatAlpha() < 0.6f
                && r.minusButton.getAlpha() < 0.6f && r.plusButton.getAlpha() < 0.6f;
        }

        // The same anchor the layout rules test uses.
        const juce::Rectangle<int> anchor { 32, 368, 229, 91 };
        juce::CriticalSection mainLock;
        juce::UndoManager undoManager;
        // The manager takes the lock and the undo manager declared above it, so they must be built
        // first.
        PitchSequencerManager manager { mainLock, &undoManager };
        FakeLink fake { manager };
        // The page gets the recorder's update sink and the manager, both declared before it.
        QuantizerPage page { &fake.updates, manager };
    };
}

TEST_F (QuantizerPageTest, ChoosingAPresetCommitsItFromTheRoot)
{
    // Unlinked, so no scale may be sent in this test.
    fake.linked = false;
    page.showAt (anchor, ProductTypes::PageMode::midiChain);
    EXPECT_EQ (page.scaleBox.getSelectedId(), 4);
    EXPECT_EQ (page.getScaleDisplayName(), "C Major");

    // Two steps up: the scale moves with the root and the box keeps Major.
    page.rootRocker.plusButton.onClick();
    page.rootRocker.plusButton.onClick();
    EXPECT_EQ (context().rootNote, 2);
    EXPECT_EQ (page.rootRocker.label.getText(), "D");
    EXPECT_EQ (page.scaleBox.getSelectedId(), 4);
    EXPECT_EQ (page.getScaleDisplayName(), "D Major");

    // Choosing Minor and back to Major recommits Major from the current root D.
    choose (5);
    choose (4);
    EXPECT_EQ (manager.getQuantizedPitches(), (Classes { 1, 2, 4, 6, 7, 9, 11 }));

    // Cleared so the single step checked below is the Octaves choice.
    undoManager.clearUndoHistory();
    choose (2);
    EXPECT_EQ (manager.getQuantizedPitches(), (Classes { 2 }));
    EXPECT_EQ (context().scaleOption, 2);
    EXPECT_EQ (page.getScaleDisplayName(), "D Octaves");
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (page.pitchLooks[(size_t) i].isInScale, i == 2) << i;
    // Undoing that one step gives back D Major's classes.
    expectOneStep ("scale change", { 1, 2, 4, 6, 7, 9, 11 });

    EXPECT_TRUE (fake.sent.empty());
}

TEST_F (QuantizerPageTest, RootWrapsBothWaysOneStepEach)
{
    page.showAt (anchor, ProductTypes::PageMode::midiChain);
    EXPECT_TRUE (page.rootRocker.isVisible());
    EXPECT_EQ (page.rootRocker.label.getText(), "C");

    // Minus from C wraps to B (11); the classes shift with it and are held starting at 11 rather
    // than sorted.
    page.rootRocker.minusButton.onClick();
    EXPECT_EQ (context().rootNote, 11);
    EXPECT_EQ (page.rootRocker.label.getText(), "B");
    EXPECT_EQ (manager.getQuantizedPitches(), (Classes { 11, 1, 3, 4, 6, 8, 10 }));
    EXPECT_TRUE (page.pitchLooks[11].isInScale);
    EXPECT_FALSE (page.pitchLooks[0].isInScale);
    EXPECT_EQ (page.getScaleDisplayName(), "B Major");
    EXPECT_TRUE (rockerUsable());
    // The root change is one step, and undoing it gives back C Major.
    expectOneStep ("root note change", { 0, 2, 4, 5, 7, 9, 11 });

    page.rootRocker.minusButton.onClick();
    page.rootRocker.plusButton.onClick();
    EXPECT_EQ (context().rootNote, 0);
    EXPECT_EQ (page.rootRocker.label.getText(), "C");
    // Down and up again returns to C with Major still chosen.
    EXPECT_EQ (page.scaleBox.getSelectedId(), 4);
}

TEST_F (QuantizerPageTest, PressingAKeyTurnsThePresetIntoCustom)
{
    page.showAt (anchor, ProductTypes::PageMode::midiChain);

    // Removing E from the scale makes the choice Custom (8), and the Custom preset takes on the
    // new classes.
    page.pitchButtons[4].onClick();     // E out of C Major
    EXPECT_EQ (manager.getQuantizedPitches(), (Classes { 0, 2, 5, 7, 9, 11 }));
    EXPECT_EQ (context().scaleOption, 8);
    EXPECT_EQ (page.scaleBox.getSelectedId(), 8);
    EXPECT_EQ (page.getScaleDisplayName(), "Custom");
    EXPECT_FALSE (page.pitchLooks[4].isInScale);
    EXPECT_EQ (page.findPreset (8).pitchClasses, (Classes { 0, 2, 5, 7, 9, 11 }));

    // The root is fixed under Custom, also after the rocker and the page
    // have been updated again.
    EXPECT_FALSE (rockerUsable());
    EXPECT_TRUE (rockerFaded());
    // Neither a rocker update nor a repaint may re-enable the root under Custom.
    page.rootRocker.update();
    render (page);
    EXPECT_FALSE (rockerUsable());

    expectOneStep ("scale change", { 0, 2, 4, 5, 7, 9, 11 });
    // The page follows the undo on its next paint.
    render (page);
    EXPECT_EQ (page.scaleBox.getSelectedId(), 4);
    EXPECT_TRUE (page.pitchLooks[4].isInScale);
    EXPECT_TRUE (rockerUsable());
    EXPECT_FALSE (rockerFaded());

    // From Major again, then a class added under Custom.
    page.pitchButtons[4].onClick();
    page.pitchButtons[1].onClick();
    EXPECT_EQ (manager.getQuantizedPitches(), (Classes { 0, 1, 2, 5, 7, 9, 11 }));
}

TEST_F (QuantizerPageTest, CustomPressesBuildOnTheModelAfterAnUndo)
{
    page.showAt (anchor, ProductTypes::PageMode::midiChain);
    page.pitchButtons[4].onClick();
    // F# is added on top of the Custom scale.
    page.pitchButtons[6].onClick();
    EXPECT_EQ (manager.getQuantizedPitches(), (Classes { 0, 2, 5, 6, 7, 9, 11 }));

    // F# undone, still Custom; the next press must not bring it back.
    ASSERT_TRUE (undo());
    render (page);
    EXPECT_EQ (page.scaleBox.getSelectedId(), 8);
    // The press builds on the classes the model holds, so F# does not come back with C#.
    page.pitchButtons[1].onClick();
    EXPECT_EQ (manager.getQuantizedPitches(), (Classes { 0, 1, 2, 5, 7, 9, 11 }));
}

TEST_F (QuantizerPageTest, EmptyingCustomLeavesTheRootClass)
{
    // Custom with the single class 3.
    manager.setScale ({ 3 }, 8);
    page.showAt (anchor, ProductTypes::PageMode::midiChain);
    EXPECT_EQ (page.findPreset (8).pitchClasses, (Classes { 3 }));

    // Removing the only class leaves the model with {0}, the root class at root C, while the
    // Custom preset itself becomes empty.
    page.pitchButtons[3].onClick();
    EXPECT_EQ (manager.getQuantizedPitches(), (Classes { 0 }));
    EXPECT_TRUE (page.findPreset (8).pitchClasses.isEmpty());
    EXPECT_TRUE (page.pitchLooks[0].isInScale);

    // Pressing that class again still leaves {0}.
    page.pitchButtons[0].onClick();
    EXPECT_EQ (manager.getQuantizedPitches(), (Classes { 0 }));
    EXPECT_TRUE (page.pitchLooks[0].isInScale);
}

TEST_F (QuantizerPageTest, ClientModeOffersFourScalesAndSendsThem)
{
    // Mode 1 is not the chain mode, so the page opens in client mode.
    page.showAt (anchor, 1);
    EXPECT_FALSE (page.isInChainMode());
    EXPECT_EQ (boxItems().joinIntoString ("|"), "None|Octaves|Octaves and fifths|Custom");
    EXPECT_EQ (buttonTexts().joinIntoString (" "), "0 1 2 3 4 5 6 7 8 9 10 11");
    EXPECT_FALSE (page.rootRocker.isVisible());
    EXPECT_FALSE (page.rootLabel.isVisible());
    // The box sits at the centred client position from the layout rules.
    EXPECT_EQ (page.scaleBox.getX(), 184);

    // Major is not offered: Octaves and fifths committed and sent.
    EXPECT_EQ (page.scaleBox.getSelectedId(), 3);
    EXPECT_EQ (context().scaleOption, 3);
    // Showing the page committed the fallback, sent it once as {0, 7}, and made it one undo step.
    ASSERT_EQ (fake.sent.size(), 1u);
    EXPECT_EQ (fake.sent[0], (Classes { 0, 7 }));
    EXPECT_EQ (page.getScaleDisplayName(), "Octaves and fifths");
    expectOneStep ("scale change", { 0, 2, 4, 5, 7, 9, 11 });

    // Presets and presses are sent as the manager holds them, only while
    // the link is up.
    choose (2);
    // Each change is sent as the manager then holds it: {0} for Octaves, then {0, 9} after
    // pressing 9.
    page.pitchButtons[9].onClick();
    ASSERT_EQ (fake.sent.size(), 3u);
    EXPECT_EQ (fake.sent[1], (Classes { 0 }));
    EXPECT_EQ (fake.sent[2], (Classes { 0, 9 }));
    // With the link down, presses still change the model but nothing more is sent.
    fake.linked = false;
    page.pitchButtons[2].onClick();
    EXPECT_EQ (fake.sent.size(), 3u);
    EXPECT_EQ (manager.getQuantizedPitches(), (Classes { 0, 2, 9 }));

    // Back in the chain the full list and note names return.
    page.refresh (true);
    EXPECT_EQ (boxItems().size(), 8);
    EXPECT_EQ (page.scaleBox.getSelectedId(), 8);
    EXPECT_EQ (page.pitchButtons[1].getButtonText(), "C#");
    EXPECT_TRUE (page.rootRocker.isVisible());
    EXPECT_FALSE (rockerUsable());
}

TEST_F (QuantizerPageTest, ScaleListOpensWholeInsideThePage)
{
    page.showAt (anchor, ProductTypes::PageMode::midiChain);
    // The popup's parent is the page itself, so the list opens inside it.
    EXPECT_EQ (page.boxLook.popupParent, &page);

    juce::Label label;
    const auto options = page.boxLook.getOptionsForComboBoxPopupMenu (page.scaleBox, label);
    // The list starts at its first item with Major (4) preselected.
    EXPECT_EQ (options.getItemThatMustBeVisible(), 0);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 4);
}

TEST_F (QuantizerPageTest, PressesInsideTheCardOrOnAControlKeepThePage)
{
    EXPECT_FALSE (page.isVisible());
    page.showAt (anchor, ProductTypes::PageMode::midiChain);
    ASSERT_TRUE (page.isVisible());

    // Presses at the card's top-left corner, its last inside pixel (527, 335) and its middle keep
    // the page open.
    for (auto inside : { juce::Point<float> (64, 112), { 527, 335 }, { 300, 200 } })
    {
        page.mouseDown (mouseEventFor (page, inside));
        EXPECT_TRUE (page.isVisible()) << inside.toString();
    }
    // Presses delivered to a key or the box also keep it open.
    page.mouseDown (mouseEventFor (page.pitchButtons[0]));
    page.mouseDown (mouseEventFor (page.scaleBox));
    EXPECT_TRUE (page.isVisible());

    // Just right of the card at x 528, and on the pointer below its bottom, both count as outside
    // and close the page.
    for (auto outside : { juce::Point<float> (10, 10), { 528, 200 }, { 146, 340 } })
    {
        page.showAt (anchor, ProductTypes::PageMode::midiChain);
        page.mouseDown (mouseEventFor (page, outside));
        EXPECT_FALSE (page.isVisible()) << outside.toString();
    }
}

TEST_F (QuantizerPageTest, PaintsADimmedPageACardAndTheKeyboard)
{
    page.showAt (anchor, ProductTypes::PageMode::midiChain);
    const AppPalette palette {};
    const auto layout = QuantizerRules::layoutFor (anchor, true);

    // Rendering at 1x and 2x; each check's page coordinates are scaled to the image.
    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = render (page, scale);
        const auto at = [&] (juce::Point<int> p) { return image.getPixelAt ((int) ((float) p.x * scale), (int) ((float) p.y * scale)); };

        // The page dims everything outside the card with half-alpha black, darker than the presets
        // page's 0x26.
        EXPECT_TRUE (closeTo (at ({ 10, 10 }), juce::Colours::black.withAlpha ((juce::uint8) 0x80), 2));
        EXPECT_TRUE (closeTo (at ({ 80, 128 }), palette.colour3, 2));
        EXPECT_TRUE (closeTo (at ({ 146, 340 }), palette.colour3, 2));     // the pointer
        // At y 360, below the pointer's tip at 352, only the dimming shows.
        EXPECT_TRUE (closeTo (at ({ 146, 360 }), juce::Colours::black.withAlpha ((juce::uint8) 0x80), 2));

        // C is in C Major: a filled disc; C# is not: a ring round the card.
        const auto cEdge = layout.pitchButtons[0].getCentre().translated (0, -12);
        const auto sharpEdge = layout.pitchButtons[1].getCentre().translated (0, -12);
        EXPECT_TRUE (closeTo (at (cEdge), palette.colour5, 2));
        EXPECT_TRUE (closeTo (at (sharpEdge), palette.colour3, 2));
        // One pixel in from C#'s left edge its ring shows colour5, with a wide tolerance of 60.
        EXPECT_TRUE (closeTo (at (layout.pitchButtons[1].getCentre().withX (layout.pitchButtons[1].getX() + 1)), palette.colour5, 60));
        // Inside C#'s key, 10 px in from each edge, the card colour shows through the ring.
        EXPECT_TRUE (hasInk (image, (layout.pitchButtons[1].toFloat() * scale).toNearestInt().reduced ((int) (10 * scale)),
                             palette.colour3));
    }
}
