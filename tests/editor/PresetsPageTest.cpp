// The presets page: which presets each page mode lists and how, selecting
// and loading, saving (asking before a preset is replaced, and waiting for
// the client's state), importing, the folder button, closing.

#include "EditorFixture.h"
#include "FileProbes.h"
#include "MouseEventFor.h"

#include "../processor/ProcessorFixture.h"

#include "editor/pages/DesktopOpener.h"
#include "editor/pages/PresetsComponent.h"
#include "editor/pages/PresetsPageRules.h"
#include "processor/XmlText.h"

namespace
{
    // Page modes as the tests pass them to showPresets and PresetsPageRules; with noMode the page
    // stays hidden and lists nothing, and the save-kind table below ties chain to kind 1,
    // glasstide with client state to 2 and fernhollow with client state to 3.
    enum Mode { noMode = 0, glasstide = 1, fernhollow = 2, chain = 3 };

    // A client state document; addUserPreset wraps it in a ClientData child, and the peer tests
    // give it to the peer as the state it answers with.
    const juce::String fernhollowState = "<BVSFernhollow instantPlayback=\"1\"><PARAM id=\"looperNum\" value=\"3.0\"/></BVSFernhollow>";

    // Collects the preset names of every row in row order, so a test can compare a whole list
    // against one StringArray.
    juce::StringArray rowNames (const PresetsComponent::PresetListComponent& list)
    {
        juce::StringArray names;
        for (int i = 0; i < list.getNumRows(); ++i)
            names.add (list.getRow (i)->preset.name);
        return names;
    }
}

// Each test gets a fresh processor whose environment lives in its own temp folder, and a presets
// page built on that processor.
class PresetsPage : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The 512-sample block size matches the buffer runBlock hands to processBlock.
        processor->prepareToPlay (48000.0, 512);
        processor->selectMidiOutput (false);
        // The layout checks below assume this 784 x 508 size, e.g. the user viewport's height of
        // 508 - 96 - 16 - 120 = 276.
        page.setBounds (0, 0, 784, 508);
    }

    void TearDown() override
    {
        EditorTest::TearDown();
        // The condition never holds, so this just runs the message loop for the whole wait of 20,
        // letting messages still queued by the test be handled before the next one starts.
        pumpMessagesUntil ([] { return false; }, 20);
    }

    // Preset files are written beside the settings file, e.g. "Night.lumivane" in the replace
    // test.
    juce::File presetsFolder() const { return processor->settingsFile.getFolder(); }

    // Writes a user preset valid for the given products straight through the settings file,
    // bypassing the page; a non-empty client state makes it a record that carries client data.
    void addUserPreset (const juce::String& name, const juce::Array<int>& products, const juce::String& clientState = {})
    {
        auto document = processor->presetStore.createPresetDocument (products);
        if (clientState.isNotEmpty())
            document->createNewChildElement ("ClientData")->addChildElement (XmlText::parse (clientState).release());
        // An ASSERT inside a helper only returns from the helper, so a failed write is reported
        // but the calling test goes on.
        ASSERT_TRUE (processor->settingsFile.writePresetFile (name, *document).wasOk());
    }

    // Clicks the first row with that name through rowClicked, as a user press would reach it.
    void clickRow (PresetsComponent::PresetListComponent& list, const juce::String& name)
    {
        for (int i = 0; i < list.getNumRows(); ++i)
            if (list.getRow (i)->preset.name == name)
                return list.rowClicked (*list.getRow (i));
        // Reached only when no row matched, so a preset missing from the list fails the test
        // instead of being silently skipped.
        FAIL() << "no row " << name;
    }

    // One 512-sample stereo block; the tests check a load's result and its undo step only after a
    // block has run.
    void runBlock()
    {
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        processor->processBlock (audio, midi);
    }

    juce::String undoDescription()
    {
        // The undo history is read under the processor's mainLock, the same lock held when the
        // load test undoes.
        const juce::ScopedLock ml (processor->mainLock);
        return processor->undoManager.getUndoDescription();
    }

    // Opens the create form, sets the name without a change notification and saves; the view
    // afterwards shows whether it saved, asked to replace, refused or is waiting for the client.
    void saveAs (const juce::String& name, bool withClientData)
    {
        page.showCreateForm();
        page.nameEditor.setText (name, false);
        page.save (withClientData);
    }

    // The valid products of the first user preset with that name, or an empty array when there is
    // none.
    juce::Array<int> savedKinds (const juce::String& name)
    {
        for (const auto& p : processor->presetStore.getUserPresets())
            if (p.name == name)
                return p.validProducts;
        return {};
    }

    // Members are built in declaration order: the folder before the processor whose environment
    // uses it, and the processor before the page that is given it.
    TempFolder folder;
    std::unique_ptr<LumivaneAudioProcessor> processor = std::make_unique<LumivaneAudioProcessor> (testEnvironment (folder));
    PresetsComponent page { processor.get() };
};

//==============================================================================
TEST_F (PresetsPage, EachModeListsItsProductsAndMarksOnlyClientDataRecords)
{
    // The full stock list; each case below filters it by one mode.
    const auto stock = processor->presetStore.getStockPresets();

    struct Case { int mode; int count; juce::String first; };
    // Each case pairs a mode with how many presets it lists and which one comes first; the chain
    // gets 22, each client mode 6, noMode none.
    for (const auto& c : { Case { chain, 22, "Init" }, Case { glasstide, 6, "(GT) Sliding Loops (Glass Tide)" },
                           Case { fernhollow, 6, "(FH) Dense Pseudo-verb (Fernhollow)" }, Case { noMode, 0, {} } })
    {
        SCOPED_TRACE (c.mode);
        const auto listed = PresetsPageRules::presetsForPage (stock, c.mode);
        ASSERT_EQ (listed.size(), c.count);
        if (c.count > 0)
        {
            EXPECT_EQ (listed.getReference (0).name, c.first);
        }

        for (const auto& p : listed)
        {
            // A listed preset must carry client data exactly when its name ends in one of the two
            // client suffixes.
            const bool suffixed = p.name.endsWith (" (Glass Tide)") || p.name.endsWith (" (Fernhollow)");
            EXPECT_EQ (suffixed, p.hasClientData) << p.name;
        }
    }

    // A user record without kinds suits no page.
    Presets::Preset kindless;
    // Left with empty valid products, so it suits none of the three modes.
    kindless.name = "Loose";
    for (int mode : { glasstide, fernhollow, chain })
        EXPECT_TRUE (PresetsPageRules::presetsForPage ({ kindless }, mode).isEmpty());
}

TEST_F (PresetsPage, SaveKindsFollowTheModeAndWhetherTheClientsStateGoesWith)
{
    using juce::Array;
    struct Case { int mode; bool withClient; Array<int> kinds; };
    // With client state a save is only for that client: glasstide gives {2}, fernhollow {3}, and
    // the chain, having no client, gives nothing; without it the chain saves {1} and either client
    // mode {2, 3}.
    for (const auto& c : { Case { chain, false, { 1 } }, Case { chain, true, {} }, Case { glasstide, false, { 2, 3 } },
                           Case { glasstide, true, { 2 } }, Case { fernhollow, false, { 2, 3 } }, Case { fernhollow, true, { 3 } },
                           Case { noMode, false, {} }, Case { noMode, true, {} } })
        EXPECT_EQ (PresetsPageRules::saveKindsFor (c.mode, c.withClient), c.kinds) << c.mode << " " << c.withClient;
}

TEST_F (PresetsPage, OpensOnTheUserTabEvenWhenItIsEmptyAndNotWithoutAMode)
{
    // Without a mode the page neither opens nor fills its stock list.
    page.showPresets (noMode);
    EXPECT_FALSE (page.isVisible());
    EXPECT_EQ (page.stockList.getNumRows(), 0);

    // Glass Tide opens on the user tab although no user preset exists, while its 6 stock rows are
    // already loaded.
    page.showPresets (glasstide);
    EXPECT_TRUE (page.isVisible());
    EXPECT_TRUE (page.userViewport.isVisible());
    EXPECT_FALSE (page.stockViewport.isVisible());
    EXPECT_EQ (page.userList.getNumRows(), 0);
    EXPECT_EQ (page.stockList.getNumRows(), 6);
    EXPECT_TRUE (page.openFolderButton.isVisible() && page.importButton.isVisible() && page.createButton.isVisible());
    // Both load buttons stay hidden until a row is selected.
    EXPECT_FALSE (page.loadButton.isVisible() || page.loadWithClientDataButton.isVisible());

    // The list reaches down to the folder button, 16 above it.
    EXPECT_EQ (page.userViewport.getBounds(), juce::Rectangle<int> (424, 120, 328, 508 - 96 - 16 - 120));
}

TEST_F (PresetsPage, TheChainModeNeverShowsTheClientDataButtons)
{
    // A chain preset that also holds a client state.
    addUserPreset ("Mine", { 1 }, fernhollowState);

    page.showPresets (chain);
    clickRow (page.userList, "Mine");   // carries a client state, but the chain has no client
    EXPECT_TRUE (page.loadButton.isVisible());
    EXPECT_FALSE (page.loadWithClientDataButton.isVisible());

    page.showCreateForm();
    EXPECT_TRUE (page.saveButton.isVisible());
    EXPECT_FALSE (page.saveWithClientDataButton.isVisible());

    // In a client mode both show; loading with client data needs a record with it.
    page.showPresets (fernhollow);
    page.showStockTab();
    // This stock preset has no client suffix and so no client data: the client-data load button
    // shows but is disabled.
    clickRow (page.stockList, "Pseudo-shimmer");
    EXPECT_TRUE (page.loadWithClientDataButton.isVisible());
    EXPECT_FALSE (page.loadWithClientDataButton.isEnabled());
    clickRow (page.stockList, "(FH) Dense Pseudo-verb (Fernhollow)");
    EXPECT_TRUE (page.loadWithClientDataButton.isEnabled());
    // The list stops above "Load preset", the higher of the two.
    EXPECT_EQ (page.stockViewport.getBottom() + 16, page.loadButton.getY());
    // Selecting a row stores its name; the next selection replaces it and drops the earlier client
    // data.
    EXPECT_EQ (page.selectedName, juce::String ("(FH) Dense Pseudo-verb (Fernhollow)"));
    clickRow (page.stockList, "Pseudo-shimmer");
    EXPECT_FALSE (page.selectedClientData.has_value());   // nothing of the earlier record stays

    page.showCreateForm();
    EXPECT_TRUE (page.saveWithClientDataButton.isVisible());
}

TEST_F (PresetsPage, LoadingAPresetIsOnePresetLoadStep)
{
    page.showPresets (chain);
    page.showStockTab();
    // Selecting a stock row moves the page off the user tab, so the folder button is hidden.
    clickRow (page.stockList, "Basic Morph");
    EXPECT_FALSE (page.openFolderButton.isVisible());

    // Loading closes the page at once; the preset only reaches the processor with the next block.
    page.loadButton.onClick();
    EXPECT_FALSE (page.isVisible());

    runBlock();
    EXPECT_EQ (undoDescription(), "preset load");
    EXPECT_EQ (processor->manager.getModuleKind (0), (int) PitchSequencerManager::TuringMachine);

    {
        const juce::ScopedLock ml (processor->mainLock);
        // Undo under the same mainLock the helper reads the history with.
        processor->undoManager.undo();
    }
    // After one undo and one block the module kind is back and the step is gone, so the whole load
    // was a single "preset load" step.
    runBlock();
    EXPECT_EQ (processor->manager.getModuleKind (0), (int) PitchSequencerManager::StepSequencer);
    EXPECT_NE (undoDescription(), "preset load");
}

TEST_F (PresetsPage, ATabSwitchClearsTheSelectionAndLoadThenDoesNothing)
{
    page.showPresets (chain);
    page.showStockTab();
    clickRow (page.stockList, "Init");
    // Row 0 of the chain's stock list is "Init".
    ASSERT_TRUE (page.stockList.getRow (0)->isHighlighted);

    // A tab switch drops both the selected name and its data and takes the highlight off the row.
    page.showUserTab();
    EXPECT_FALSE (page.selectedName.has_value() || page.selectedData.has_value());
    EXPECT_FALSE (page.stockList.getRow (0)->isHighlighted);
    EXPECT_TRUE (page.loadButton.isVisible());   // kept, but idle

    // With nothing selected, load keeps the page open and adds no load step even after a block.
    page.loadButton.onClick();
    EXPECT_TRUE (page.isVisible());
    runBlock();
    EXPECT_NE (undoDescription(), "preset load");
}

TEST_F (PresetsPage, SavesWriteTheModesKindsAndListOnlyWhereTheySuit)
{
    page.showPresets (chain);

    // The name is trimmed before saving, so spaces alone count as blank.
    saveAs ("   ", false);   // a blank name saves nothing and keeps the form
    EXPECT_EQ (page.getView(), PresetsComponent::View::creating);
    EXPECT_TRUE (processor->presetStore.getUserPresets().isEmpty());

    saveAs ("Chain one", false);
    EXPECT_EQ (page.getView(), PresetsComponent::View::browsing);
    EXPECT_EQ (savedKinds ("Chain one"), juce::Array<int> ({ 1 }));
    EXPECT_EQ (rowNames (page.userList), juce::StringArray ({ "Chain one" }));

    page.showPresets (glasstide);
    // Saved under the trimmed name, as the lookup for "Both clients" shows.
    saveAs ("  Both clients ", false);
    EXPECT_EQ (savedKinds ("Both clients"), juce::Array<int> ({ 2, 3 }));

    // Kinds {2, 3} let the preset appear in both client modes.
    for (int mode : { glasstide, fernhollow })
    {
        page.showPresets (mode);
        EXPECT_EQ (rowNames (page.userList), juce::StringArray ({ "Both clients" })) << mode;
    }

    // A name the file system cannot take is named, not dropped.
    page.showPresets (chain);
    // The slash cannot be in a file name; the save is refused, the form stays and the message
    // quotes the character.
    saveAs ("a/b", false);
    EXPECT_EQ (page.getView(), PresetsComponent::View::creating);
    EXPECT_TRUE (page.getMessage().contains ("/"));
}

TEST_F (PresetsPage, SavingOverAnExistingPresetAsksFirst)
{
    page.showPresets (chain);
    saveAs ("Night", false);
    const auto file = presetsFolder().getChildFile ("Night.lumivane");
    const auto before = contentsOf (file);

    // Changes the processor's state so the replaced file's contents differ from the first save.
    processor->manager.setOctaveDeferred (7);
    // The name already exists, so the page asks first and leaves the file as it was.
    saveAs ("Night", false);
    EXPECT_EQ (page.getView(), PresetsComponent::View::confirmingReplace);
    EXPECT_TRUE (page.getMessage().contains ("Night") && page.getMessage().contains ("Replace"));
    EXPECT_TRUE (page.replaceButton.isVisible() && page.keepEditingButton.isVisible());
    EXPECT_EQ (contentsOf (file), before);

    // Backing out returns to the form with the typed name kept and still nothing written.
    page.keepEditing();
    EXPECT_EQ (page.getView(), PresetsComponent::View::creating);
    EXPECT_EQ (page.nameEditor.getText(), "Night");
    EXPECT_EQ (contentsOf (file), before);

    page.save (false);
    // Only the confirmation writes; the list still has a single "Night" row, not a second one.
    page.replaceConfirmed();
    EXPECT_EQ (page.getView(), PresetsComponent::View::browsing);
    EXPECT_NE (contentsOf (file), before);
    EXPECT_EQ (rowNames (page.userList), juce::StringArray ({ "Night" }));
}

TEST_F (PresetsPage, ASaveWithTheClientsStateWithoutAClientSaysItWasNotSaved)
{
    page.showPresets (fernhollow);
    // No client is linked in this test, so the state cannot be fetched.
    saveAs ("Looper garden", true);

    EXPECT_EQ (page.getView(), PresetsComponent::View::creating);
    EXPECT_TRUE (page.getMessage().contains ("cannot be saved"));
    EXPECT_TRUE (page.messageBox.isVisible());
    // Neither the spaced nor the underscored file name was written.
    EXPECT_FALSE (presetsFolder().getChildFile ("Looper_garden.lumivane").exists());
}

TEST_F (PresetsPage, ASaveWithTheClientsStateWaitsForItsAnswer)
{
    // A peer named fernhollow is started and the processor is linked to it on 42; the peer answers
    // state requests with fernhollowState.
    auto peer = startPeer (folder, "fernhollow", 42);
    peer->setClientState (fernhollowState);
    ASSERT_TRUE (linkProcessorTo (*processor, 42));

    page.showPresets (fernhollow);
    saveAs ("Dense", true);
    // While waiting, both save buttons are disabled, so no second save can start before the
    // answer.
    EXPECT_EQ (page.getView(), PresetsComponent::View::waitingForClient);
    EXPECT_TRUE (page.getMessage().contains ("Fernhollow"));
    EXPECT_FALSE (page.saveButton.isEnabled() || page.saveWithClientDataButton.isEnabled());

    // The answer arrives through the message loop, which writes the preset and returns the page to
    // browsing.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return page.getView() == PresetsComponent::View::browsing; }, generousWaitMs));
    EXPECT_EQ (savedKinds ("Dense"), juce::Array<int> ({ 3 }));
    // A user record with client data is listed with the client's suffix, like the stock presets.
    EXPECT_TRUE (rowNames (page.userList).contains ("Dense (Fernhollow)"));

    // The processor is dropped while the local peer still exists.
    processor.reset();
}

TEST_F (PresetsPage, AClientThatDoesNotAnswerLeavesNoPresetAndSaysSo)
{
    auto peer = startPeer (folder, "fernhollow", 42);
    peer->setClientState (fernhollowState);
    ASSERT_TRUE (linkProcessorTo (*processor, 42));
    // The peer stops reading, so the state request gets no answer.
    peer->setReading (false);

    page.showPresets (fernhollow);
    saveAs ("Silent", true);
    ASSERT_EQ (page.getView(), PresetsComponent::View::waitingForClient);

    // Called directly instead of waiting for the page's own time-out.
    page.clientAnswerTimedOut();
    EXPECT_EQ (page.getView(), PresetsComponent::View::creating);
    EXPECT_EQ (page.getMessage(), "Fernhollow did not answer, so the preset was not saved.");
    EXPECT_TRUE (page.saveButton.isEnabled());

    // The late answer writes nothing.
    peer->setReading (true);
    // Reading again, the peer receives the earlier request, so its answer comes only after the
    // time-out.
    ASSERT_TRUE (peer->waitUntil ([&] { return ! messagesOfType (*peer, QuillonMessage::ClientStateRequest).empty(); },
                                  generousWaitMs));
    // Gives that late answer time to arrive; it must neither write the file nor change the view.
    pumpMessagesUntil ([] { return false; }, 300);
    EXPECT_FALSE (presetsFolder().getChildFile ("Silent.lumivane").exists());
    EXPECT_EQ (page.getView(), PresetsComponent::View::creating);

    processor.reset();
}

TEST_F (PresetsPage, ImportGoesThroughTheStoresChecksAndNamesWhatItRefused)
{
    // A preset already named "Deep Space", so the import of a file with that name becomes "Deep
    // Space (2)".
    addUserPreset ("Deep Space", { 1 });
    const auto chosen = folder / "chosen";
    ASSERT_TRUE (chosen.createDirectory());
    const auto good = chosen.getChildFile ("Deep Space.lumivane");
    ASSERT_TRUE (good.replaceWithText ("<Lumivane><Data><PSM id=\"saveStateOctave\" value=\"2\"/></Data>"
                                       "<ValidProduct value=\"1\"/></Lumivane>"));
    const auto sneaky = chosen.getChildFile ("Sneaky.lumivane");
    // Declares an external entity and uses it in Data; the store's checks refuse it and the notice
    // names the file.
    ASSERT_TRUE (sneaky.replaceWithText ("<?xml version=\"1.0\"?><!DOCTYPE Lumivane [<!ENTITY s SYSTEM \"x\">]>"
                                         "<Lumivane><Data>&s;</Data></Lumivane>"));

    // Hands both files back at once, so the whole import finishes inside importPresets.
    processor->settingsFile.importDialog = [&] (std::function<void (const juce::Array<juce::File>&)> done)
    {
        done ({ good, sneaky });
    };

    page.showPresets (chain);
    page.importPresets();

    // Anything refused or renamed ends in a notice with an OK button.
    EXPECT_EQ (page.getView(), PresetsComponent::View::notice);
    EXPECT_TRUE (page.okButton.isVisible());
    EXPECT_TRUE (page.getMessage().contains ("Sneaky.lumivane"));
    EXPECT_TRUE (page.getMessage().contains ("Deep Space (2)"));
    EXPECT_EQ (rowNames (page.userList), juce::StringArray ({ "Deep Space", "Deep Space (2)" }));

    page.okButton.onClick();
    EXPECT_EQ (page.getView(), PresetsComponent::View::browsing);
    EXPECT_TRUE (page.userViewport.isVisible());

    // A clean import says nothing.
    processor->settingsFile.importDialog = [] (std::function<void (const juce::Array<juce::File>&)> done) { done ({}); };
    page.importPresets();
    EXPECT_EQ (page.getView(), PresetsComponent::View::browsing);
}

TEST_F (PresetsPage, TheFolderButtonOpensThePresetsFolderOrTellsWhereItIs)
{
    juce::Array<juce::File> opened;
    bool canOpen = true;
    // Records each folder it is asked to open and reports success or failure as canOpen says.
    page.folderOpener = [&] (const juce::File& f) { opened.add (f); return canOpen; };

    page.showPresets (chain);
    // The page asks for the presets folder and, on success, stays browsing.
    page.openFolderButton.onClick();
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], presetsFolder());
    EXPECT_EQ (page.getView(), PresetsComponent::View::browsing);

    canOpen = false;
    // When opening fails, a notice shows the folder's full path so it can be found by hand.
    page.openFolderButton.onClick();
    EXPECT_EQ (page.getView(), PresetsComponent::View::notice);
    EXPECT_TRUE (page.getMessage().contains (presetsFolder().getFullPathName()));
}

TEST (DesktopOpener, StartsXdgOpenWithTheFolderAsOneArgumentOrNothing)
{
    TempFolder temp;
    // The folder name holds quotes, backquotes and a command substitution that would create
    // "pwned" if the name went through a shell.
    const auto folderWithOddName = temp / "my presets $(touch pwned) `id` \"q\"";
    ASSERT_TRUE (folderWithOddName.createDirectory());

    // No opener on the path: nothing is started.
    const auto emptyBin = temp / "empty-bin";
    ASSERT_TRUE (emptyBin.createDirectory());
    // The search path is colon-separated like PATH; neither the empty folder nor the relative
    // entry gives a match, so an empty File comes back.
    EXPECT_EQ (DesktopOpener::findProgram ("xdg-open", emptyBin.getFullPathName() + ":relative/bin"), juce::File());
    EXPECT_FALSE (DesktopOpener::openFolder (folderWithOddName, emptyBin.getFullPathName()));
    // A missing folder is not opened, whatever the search path.
    EXPECT_FALSE (DesktopOpener::openFolder (temp / "missing", "/usr/bin"));

    // A stand-in opener records what it was given.
    const auto bin = temp / "bin";
    ASSERT_TRUE (bin.createDirectory());
    const auto record = temp / "record.txt";
    const auto fake = bin.getChildFile ("xdg-open");
    // The script writes its argument count and first argument to a temporary file and then renames
    // it, so the record appears complete when the wait below sees it.
    ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record.getFullPathName() + ".tmp'\n"
                                       "mv '" + record.getFullPathName() + ".tmp' '" + record.getFullPathName() + "'\n",
                                       false, false, "\n"));
    ASSERT_TRUE (fake.setExecutePermission (true));

    // The empty folder is searched first and skipped; the script in the second entry is found.
    EXPECT_EQ (DesktopOpener::findProgram ("xdg-open", emptyBin.getFullPathName() + ":" + bin.getFullPathName()), fake);
    ASSERT_TRUE (DesktopOpener::openFolder (folderWithOddName, bin.getFullPathName()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return record.existsAsFile(); }, generousWaitMs));
    // One argument, exactly the full path, shows the name was passed whole.
    EXPECT_EQ (record.loadFileAsString(), "1|" + folderWithOddName.getFullPathName());
    // No file was created, so no part of the name was run as a command.
    EXPECT_FALSE ((temp / "pwned").exists());
}

TEST_F (PresetsPage, ClosesOnAPressLeftOfThePanelOrOnPlainEscape)
{
    page.showPresets (chain);

    // A press at x 392 still counts as the panel; one pixel further left closes the page.
    page.mouseDown (mouseEventFor (page, { 392.0f, 200.0f }));
    EXPECT_TRUE (page.isVisible());
    page.mouseDown (mouseEventFor (page, { 391.0f, 200.0f }));
    EXPECT_FALSE (page.isVisible());

    page.showPresets (chain);
    for (auto modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        // Escape with shift, ctrl or alt is not consumed and leaves the page open.
        EXPECT_FALSE (page.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, modifier, 0)));
        EXPECT_TRUE (page.isVisible());
    }
    EXPECT_FALSE (page.keyPressed (juce::KeyPress ('a')));
    // Only plain Escape is consumed and closes the page.
    EXPECT_TRUE (page.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (page.isVisible());
}

TEST_F (PresetsPage, ADragOverTheListMakesItsReleaseNoClick)
{
    page.showPresets (chain);
    page.showStockTab();
    // Row 1 is both the event's source and its target.
    auto* row = page.stockList.getRow (1);

    // The framework marks a move beyond its small threshold as a drag.
    const auto dragged = [&] (juce::Point<float> from, juce::Point<float> to)
    {
        const auto now = juce::Time::getCurrentTime();
        // The press was at `from` and the pointer is now at `to`, 50 px lower, well beyond the
        // drag threshold.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), to, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 row, row, now, from, now, 1, true);
    };

    // Every row in both lists is marked so that a release is not taken as a click.
    page.mouseDrag (dragged ({ 10.0f, 10.0f }, { 10.0f, 60.0f }));
    for (auto* list : { &page.userList, &page.stockList })
        for (int i = 0; i < list->getNumRows(); ++i)
            EXPECT_TRUE (list->getRow (i)->ignoreClick);

    // The release clears the mark again on the row.
    page.mouseUp (dragged ({ 10.0f, 10.0f }, { 10.0f, 60.0f }));
    EXPECT_FALSE (row->ignoreClick);
}

TEST_F (PresetsPage, TheSelectedRowIsHighlightedAndRowsWithADescriptionAreTaller)
{
    page.showPresets (chain);
    page.showStockTab();
    clickRow (page.stockList, "Basic Morph");

    // The chain's 22 stock rows are 5 at 40 and 17 at 50, so with 16 added the content is 200 +
    // 850 + 16 = 1066 high.
    EXPECT_EQ (page.stockList.getRow (0)->getHeight(), 40);   // "Init"
    EXPECT_EQ (page.stockList.getRow (1)->getHeight(), 50);   // with its description
    // "Init" and the four "(Pre-assigned Params)" have no description.
    EXPECT_EQ (page.stockList.getContentHeight(), 5 * 40 + 17 * 50 + 16);

    const auto image = render (page);
    // Row bounds are inside the list; adding (424, 120), the viewport's origin, gives page
    // coordinates.
    const auto selected = page.stockList.getRow (1)->getBounds().translated (424, 120);
    const auto plain = page.stockList.getRow (2)->getBounds().translated (424, 120);
    // Samples a pixel 20 px in from a row's right edge and 4 px below its top.
    const auto probe = [&] (juce::Rectangle<int> r) { return image.getPixelAt (r.getRight() - 20, r.getY() + 4); };
    // The selected row and its plain neighbour must differ by more than 8.
    EXPECT_FALSE (closeTo (probe (selected), probe (plain), 8));
    // The page dims the main page on the left.
    EXPECT_TRUE (closeTo (image.getPixelAt (10, 10), juce::Colours::black.withAlpha ((juce::uint8) 0x26), 2));
}
