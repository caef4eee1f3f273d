// The assignable-parameters page: what each box offers for the selected
// stage, how a choice assigns or unassigns its host parameter, and the
// presses and drags that close the page or must not open a box.

#include "EditorFixture.h"
#include "MouseEventFor.h"

#include "../processor/ProcessorFixture.h"

#include "editor/pages/OverflowMenu.h"
#include "editor/pages/ParametersComponent.h"
#include "editor/pages/PresetsComponent.h"
#include "editor/pages/ParametersRules.h"
#include "tools/shots/ControlLookViews.h"

class ParametersPageTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        processor->selectMidiOutput (false);   // stage 1: Step
        processor->manager.addModule (PitchSequencerManager::Limiter, false);
        processor->manager.addModule (PitchSequencerManager::StepSequencer, false);
        page.setBounds (0, 0, 784, 508);
    }

    void TearDown() override
    {
        EditorTest::TearDown();
        pumpMessagesUntil ([] { return false; }, 20);
    }

    std::vector<int> idsOf (int row)
    {
        std::vector<int> ids;
        auto& box = list.boxes[(size_t) row];
        for (int i = 0; i < box.getNumItems(); ++i)
            ids.push_back (box.getItemId (i));
        return ids;
    }

    bool offers (int row, int id) { return list.boxes[(size_t) row].indexOfItemId (id) >= 0; }

    juce::String hostName (int slot) { return processor->getParameters()[slot + 1]->getName (100); }

    TempFolder folder;
    std::unique_ptr<LumivaneAudioProcessor> processor = std::make_unique<LumivaneAudioProcessor> (testEnvironment (folder));
    ParametersComponent page { *processor, processor->manager };
    ParametersComponent::ParametersListComponent& list = page.parametersList;
};

//==============================================================================
TEST_F (ParametersPageTest, AStepStageOffersItsParametersAndTheModesGlobalTargets)
{
    list.refresh (0, true);

    juce::Array<ModuleParameter> names;
    {
        const juce::ScopedLock cl (processor->manager.chainLock);
        names = processor->manager.getModule (0)->getParameterNames (true);
    }
    std::vector<int> expected { -1 };
    for (const auto& n : names)
        expected.push_back (1 + n.index);
    expected.push_back (1000);
    for (int row : { 0, 31 })
    {
        EXPECT_EQ (idsOf (row), expected);
        EXPECT_EQ (list.boxes[(size_t) row].getSelectedId(), 0);
        EXPECT_EQ (list.boxes[(size_t) row].getTextWhenNothingSelected(), "Unassigned");
    }
    EXPECT_EQ (list.boxes[0].getItemText (list.boxes[0].indexOfItemId (1000)), "Octave");

    // A client destination: glide and the seven looper directions instead.
    processor->destination = LumivaneAudioProcessor::glasstideDestination;
    list.refresh (0, false);
    EXPECT_FALSE (offers (0, 1000));
    for (int id = 1001; id <= 1008; ++id)
        EXPECT_TRUE (offers (0, id)) << id;
    EXPECT_EQ (list.boxes[0].getItemText (list.boxes[0].indexOfItemId (1008)), "Looper 7 Reverse");
}

TEST_F (ParametersPageTest, AChoiceAssignsAndIsNotOfferedTwice)
{
    list.refresh (0, true);
    list.boxes[0].setSelectedId (1000, juce::sendNotificationSync);

    const auto slot = processor->getAssignment (0);
    EXPECT_TRUE (slot.active && ! slot.sequencerIndex && slot.destinationId == 0);
    EXPECT_EQ (hostName (0), "Octave");
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "assign parameter");

    // Before reopening: disabled elsewhere. After: left out elsewhere, selected in its row.
    EXPECT_FALSE (list.boxes[1].isItemEnabled (1000));
    list.refresh (0, true);
    EXPECT_EQ (list.boxes[0].getSelectedId(), 1000);
    EXPECT_FALSE (offers (1, 1000));
    EXPECT_FALSE (offers (31, 1000));

    // A module parameter is named after its stage.
    list.boxes[1].setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (hostName (1), "1: " + list.boxes[1].getItemText (list.boxes[1].indexOfItemId (5)));

    // "Unassigned" lets go and restores the host's name.
    list.boxes[0].setSelectedId (ParametersRules::unassignedId, juce::sendNotificationSync);
    EXPECT_FALSE (processor->getAssignment (0).active);
    EXPECT_EQ (hostName (0), "Assignable (1)");
    EXPECT_EQ (list.boxes[0].getSelectedId(), 0);
    EXPECT_TRUE (list.boxes[0].getText().isEmpty());
    EXPECT_EQ (list.boxes[0].getTextWhenNothingSelected(), "Unassigned");
}

TEST_F (ParametersPageTest, ASlotOfAnotherStageShowsWhereItIsUsed)
{
    processor->assignParameter (2, 2, 4, "Step 1 pitch");   // stage 3, a Step
    processor->assignParameter (3, 1, 0, "Limit");          // stage 2, a Limiter
    list.refresh (0, true);

    EXPECT_EQ (list.boxes[2].getText(), "In use by Step (3)");
    EXPECT_EQ (list.boxes[2].getSelectedId(), 0);
    EXPECT_FALSE (list.boxes[2].isItemEnabled (ParametersRules::unassignedId));
    EXPECT_EQ (list.boxes[3].getText(), "In use by  (2)");
    EXPECT_TRUE (offers (0, 5)) << "the same parameter of another stage is no conflict";

    // Viewed from its own stage it is selected there and taken elsewhere.
    list.refresh (2, true);
    EXPECT_EQ (list.boxes[2].getSelectedId(), 5);
    EXPECT_FALSE (offers (0, 5));

    // An index that names no stage changes nothing but the index.
    const auto before = idsOf (0);
    list.refresh (7, true);
    EXPECT_EQ (list.selectedModuleIndex, 7);
    EXPECT_EQ (idsOf (0), before);
}

TEST_F (ParametersPageTest, AStageTakenAwayWhileThePageIsOpenIsNotAssigned)
{
    list.refresh (2, true);
    ASSERT_TRUE (offers (0, 5));
    processor->manager.deleteModule (2, false);   // as undo of its addition would

    list.boxes[0].setSelectedId (5, juce::sendNotificationSync);
    EXPECT_FALSE (processor->getAssignment (0).active);
    EXPECT_EQ (list.boxes[0].getSelectedId(), 0);

    // Sequence-wide targets do not depend on the stage.
    list.boxes[1].setSelectedId (1000, juce::sendNotificationSync);
    EXPECT_TRUE (processor->getAssignment (1).active);
}

TEST_F (ParametersPageTest, PressesLeftOfThePanelCloseAndDragsDoNotOpenBoxes)
{
    list.refresh (0, true);
    page.setVisible (true);

    page.mouseDown (mouseEventFor (page, { 392.0f, 20.0f }));
    EXPECT_TRUE (page.isVisible());
    auto& box = list.boxes[4];
    page.mouseDown (mouseEventFor (box, { 2.0f, 2.0f }));   // a child's press, as the listener sees it
    EXPECT_TRUE (page.isVisible());
    EXPECT_FALSE (page.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    page.mouseDown (mouseEventFor (page, { 391.0f, 20.0f }));
    EXPECT_FALSE (page.isVisible());
    page.setVisible (true);

    // A drag across the list ends over a box: the box stays shut.
    page.mouseDrag (mouseEventFor (list.boxes[0]));
    box.mouseDown (mouseEventFor (box));
    box.mouseUp (mouseEventFor (box));
    EXPECT_FALSE (box.isPopupActive());

    // The drag's release lets the next press through to the box, whose
    // pop-up opens on the page. (Asked of the box and its look: the menu
    // window comes later, through the message loop, and on a loaded machine
    // JUCE may close it again before a test sees it.)
    page.mouseUp (mouseEventFor (box));
    for (const auto& b : list.boxes)
        EXPECT_FALSE (b.dragging);
    EXPECT_EQ (list.boxLook.getParentComponentForMenuOptions (juce::PopupMenu::Options()), &page);
}

TEST_F (ParametersPageTest, TheListPlacesItsRowsAndThePageDrawsItsPanel)
{
    page.resized();
    EXPECT_EQ (list.contentHeight, 1628);
    EXPECT_EQ (list.getHeight(), 1628);
    EXPECT_EQ (list.getWidth(), 392 - 6);
    EXPECT_EQ (list.boxes[1].getBounds(), juce::Rectangle<int> (80, 92 + 48 - 4, 392 - 6 - 96, 32));
    EXPECT_EQ (list.rowLabels[31].getText(), "32.");

    page.setVisible (true);
    const auto image = render (page);
    EXPECT_TRUE (hasInk (image, { 400, 0, 380, 30 }, juce::Colours::transparentBlack, 10));
    EXPECT_TRUE (hasInk (image, page.titleLabel.getBounds(), image.getPixelAt (396, 4)));
}

TEST_F (ParametersPageTest, TheMenuEntryFillsThePageForTheSelectedStage)
{
    PresetsComponent presets { processor.get() };
    OverflowMenu menu { *processor, processor->manager, processor->clientUpdates, processor->parameterState,
                        processor->undoManager, presets, &page };
    menu.setBounds (0, 0, 784, 508);

    menu.configure (3, 2, {});
    menu.settingsList.openAssignableParameters();
    EXPECT_FALSE (menu.isVisible());
    EXPECT_TRUE (page.isVisible());
    EXPECT_EQ (list.selectedModuleIndex, 2);
    EXPECT_TRUE (offers (0, 1000)) << "chain mode offers the octave";
    EXPECT_EQ (list.getHeight(), 1628);
}
