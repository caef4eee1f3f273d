// The looper-direction and glide cards, the rearrange drawer and their
// placement rules.

#include "EditorFixture.h"
#include "MouseEventFor.h"
#include "PanelTestModel.h"

#include "editor/home/ChainOverlayRules.h"
#include "editor/home/RearrangeSequencersComponent.h"
#include "editor/home/ReverseComponent.h"
#include "editor/home/SlewComponent.h"

namespace
{
    using Kind = PitchSequencerManager::SequencerType;

    class ChainOverlaysTest : public EditorTest
    {
    protected:
        PanelTestModel model;
        ClientUpdates& updates = model.fake.updates;
        // The "Looper settings" title on the page.
        const juce::Rectangle<int> anchor { 300, 400, 120, 20 };
    };
}

TEST (ChainOverlayRules, CardsSitAboveTheAnchorAndKeepInsideTheRightEdge)
{
    const juce::Rectangle<int> anchor { 300, 400, 120, 20 };
    EXPECT_EQ (ChainOverlayRules::directionCard (anchor, 784, 5), juce::Rectangle<float> (164, 138, 392, 246));
    EXPECT_EQ (ChainOverlayRules::directionCard (anchor, 784, 7).getHeight(), 338.0f);
    EXPECT_EQ (ChainOverlayRules::glideCard (anchor, 784), juce::Rectangle<float> (288, 212, 144, 172));

    // Near the right edge: the card's right edge ends 32 inside the panel.
    const juce::Rectangle<int> right { 700, 400, 60, 20 };
    EXPECT_EQ (ChainOverlayRules::directionCard (right, 784, 5).getRight(), 752.0f);
    EXPECT_EQ (ChainOverlayRules::glideCard (right, 784).getRight(), 752.0f);

    // Rows: from the card's top + 16, every 46 px; seven rows start at 48.
    const auto card = ChainOverlayRules::directionCard (anchor, 784, 5);
    EXPECT_EQ (ChainOverlayRules::directionRow (card, 1, 5), juce::Rectangle<int> (180, 200, 360, 30));
    EXPECT_EQ (ChainOverlayRules::directionRow (card, 0, 7).getY(), 48);
}

TEST (ChainOverlayRules, DropTargets)
{
    // Rows 40 tall; row r at y = 16 + 48r.
    struct Case { int from, over, dragY, count, expected; };
    const Case cases[] = {
        { 0, 2, 16 + 96 + 30, 4, 2 },    // row 1 onto the lower half of row 3
        { 0, 2, 16 + 96 + 5, 4, 1 },     // onto its upper half
        { 3, 0, 16 + 5, 4, 0 },          // row 4 onto the upper half of row 1
        { 3, 0, 16 + 30, 4, 1 },         // onto its lower half
        { 3, 3, 16 + 144 + 30, 4, -1 },  // onto itself
        { 2, 3, 16 + 144 + 5, 4, -1 },   // just before the next row: same place
        { 0, 2, 16 + 96 + 20, 4, 1 },    // the exact middle goes before
        { 1, -1, 0, 4, -1 },             // outside every row
    };
    for (const auto& c : cases)
        EXPECT_EQ (ChainOverlayRules::dropTarget (c.from, c.over, 16 + 48 * juce::jmax (0, c.over), 40, c.dragY, c.count),
                   c.expected) << c.from << " over " << c.over << " at " << c.dragY;
}

TEST (ChainOverlayRules, RowTextsCarryTheModeOnlyWhereItMeansSomething)
{
    EXPECT_EQ (ChainOverlayRules::rearrangeRowText (0, Kind::StepSequencer, 1), "1. Step (Generate)");
    EXPECT_EQ (ChainOverlayRules::rearrangeRowText (2, Kind::TuringMachine, 2), "3. Morph (Tranpose)");
    EXPECT_EQ (ChainOverlayRules::rearrangeRowText (1, Kind::Rhythm, 3), "2. Beat (Branch)");
    for (int kind : { (int) Kind::Probability, (int) Kind::Chord, (int) Kind::Channels, (int) Kind::Timing,
                      (int) Kind::Limiter })
        EXPECT_FALSE (ChainOverlayRules::rearrangeRowText (0, kind, 1).contains ("(")) << kind;
}

TEST_F (ChainOverlaysTest, DirectionRowsFollowTheActiveLoopersAndRecordOneStep)
{
    ReverseComponent panel (model.manager, updates);
    model.fake.linked = true;
    const auto& sent = model.fake.directions;
    panel.setSize (784, 508);

    model.manager.setActiveLooperOrOutputCount (5);
    model.manager.setLooperDirection (1, 2, true);
    panel.showForAnchor (anchor);

    EXPECT_EQ (panel.getRowCount(), 5);
    EXPECT_EQ (panel.getCardBounds().getHeight(), 246.0f);
    EXPECT_TRUE (panel.getButton (0, 4).isVisible());
    EXPECT_FALSE (panel.getButton (0, 5).isVisible());
    EXPECT_TRUE (panel.getLook (0, 1).isSelected);   // row 2 shows "Reverse"
    EXPECT_TRUE (panel.getLook (1, 0).isSelected);   // the others "Auto"

    // "Auto" on the reversed row.
    panel.getButton (1, 1).onClick();
    EXPECT_TRUE (panel.getLook (1, 1).isSelected);
    EXPECT_FALSE (panel.getLook (0, 1).isSelected);
    EXPECT_EQ (model.manager.getLooperDirections()[1], 0);
    EXPECT_EQ (model.lastStep(), "reverse");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].size(), 7);

    // The client reports seven loopers while the panel shows: the next
    // paint grows the card.
    model.manager.setActiveLooperOrOutputCount (7);
    const auto image = render (panel);
    EXPECT_EQ (panel.getRowCount(), 7);
    EXPECT_EQ (panel.getCardBounds().getHeight(), 338.0f);
    EXPECT_TRUE (panel.getButton (2, 6).isVisible());

    // The selected "Auto" is drawn in palette colour 5.
    const auto autoButton = panel.getButton (1, 1).getBounds();
    EXPECT_TRUE (closeTo (image.getPixelAt (autoButton.getX() + 4, autoButton.getCentreY()),
                          AppPalette().colour5, 8));
}

TEST_F (ChainOverlaysTest, PressesOutsideTheCardClose)
{
    ReverseComponent directions (model.manager, updates);
    SlewComponent glide (model.manager, updates);
    for (juce::Component* c : { (juce::Component*) &directions, (juce::Component*) &glide })
        c->setSize (784, 508);
    directions.showForAnchor (anchor);
    glide.showForAnchor (anchor);

    const auto inside = directions.getCardBounds().getCentre();
    directions.mouseDown (mouseEventFor (directions, inside));
    glide.mouseDown (mouseEventFor (glide, glide.getCardBounds().getPosition() + juce::Point<float> (4, 4)));
    EXPECT_TRUE (directions.isVisible());
    EXPECT_TRUE (glide.isVisible());

    // A child's press, as a listener would pass it on, never closes a card.
    directions.mouseDown (mouseEventFor (directions.getButton (0, 0), { 10, 10 }));
    glide.mouseDown (mouseEventFor (glide.knob, { 10, 10 }));
    EXPECT_TRUE (directions.isVisible());
    EXPECT_TRUE (glide.isVisible());

    directions.mouseDown (mouseEventFor (directions, { 10, 10 }));
    glide.mouseDown (mouseEventFor (glide, { 10, 10 }));
    EXPECT_FALSE (directions.isVisible());
    EXPECT_FALSE (glide.isVisible());
}

TEST_F (ChainOverlaysTest, GlideDragSendsEveryValueAndRecordsOneStep)
{
    SlewComponent panel (model.manager, updates);
    bool& linked = model.fake.linked;
    linked = true;
    const auto& sent = model.fake.glides;
    panel.setSize (784, 508);
    model.manager.setSlideTimeDeferred (0.5);
    model.manager.timerCallback();
    model.undoManager.clearUndoHistory();
    panel.showForAnchor (anchor);
    EXPECT_DOUBLE_EQ (panel.knob.getValue(), 0.5);
    EXPECT_TRUE (sent.empty());

    for (double v : { 0.6, 0.8, 1.2 })
        panel.knob.setValue (v, juce::sendNotificationSync);
    EXPECT_EQ (sent, (std::vector<double> { 0.6, 0.8, 1.2 }));
    EXPECT_DOUBLE_EQ (model.manager.slideTimeSeconds.load(), 1.2);
    EXPECT_TRUE (model.undoNames().isEmpty());

    model.manager.timerCallback();   // the quiet moment has passed
    EXPECT_EQ (model.undoNames(), juce::StringArray { "slide change" });

    // Undo shows at the next paint; the link down sends nothing.
    {
        const juce::ScopedLock sl (model.mainLock);
        model.undoManager.undo();
    }
    render (panel);
    EXPECT_DOUBLE_EQ (panel.knob.getValue(), 0.5);

    linked = false;
    panel.knob.setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (sent.size(), 3u);

    // The knob's range and its return to zero.
    EXPECT_EQ (panel.knob.getMaximum(), 5.0);
    EXPECT_DOUBLE_EQ (panel.knob.getDoubleClickReturnValue(), 0.0);
}

TEST_F (ChainOverlaysTest, DraggedRowsRequestTheMoveAndTheListFollowsTheChain)
{
    for (int kind : { (int) Kind::StepSequencer, (int) Kind::TuringMachine, (int) Kind::Randomizer, (int) Kind::Chord })
        model.manager.addModule (kind, true);
    model.undoManager.clearUndoHistory();

    RearrangeSequencersComponent drawer (model.manager);
    drawer.setSize (784, 508);
    drawer.open();
    auto& list = drawer.list;
    ASSERT_EQ (list.items.size(), 4);
    EXPECT_EQ (list.items[3]->label.getText(), "4. Chord");
    EXPECT_EQ (list.items[2]->getBounds(), juce::Rectangle<int> (16, 112, 360, 40));
    EXPECT_EQ (list.getContentHeight(), 32 + 48 * 4);

    const auto drag = [&] (int from, int over, int dy)
    {
        auto& row = *list.items[from];
        list.mouseDown (mouseEventFor (row, { 40, 20 }));
        const auto target = list.items[over]->getBounds();
        const auto at = row.getLocalPoint (&list, juce::Point<int> (60, target.getY() + dy)).toFloat();
        list.mouseDrag (mouseEventFor (row, at));
        list.mouseUp (mouseEventFor (row, at));
    };

    // Mid-drag the indicator shows at the lower edge of row 3.
    list.mouseDown (mouseEventFor (*list.items[0], { 40, 20 }));
    list.mouseDrag (mouseEventFor (*list.items[0], { 40, 112 + 30 - 16 }));
    const auto image = render (drawer);
    EXPECT_TRUE (list.getIsDragging());
    EXPECT_TRUE (hasInk (image, { 392 + 100, 152 - 1, 100, 2 }, image.getPixelAt (392 + 150, 152 + 3), 30));
    list.mouseUp (mouseEventFor (*list.items[0], { 40, 2000 }));   // outside every row
    EXPECT_FALSE (model.manager.hasQueuedEdits());

    drag (0, 2, 30);   // row 1 onto the lower half of row 3
    ASSERT_TRUE (model.manager.hasQueuedEdits());
    model.manager.applyQueuedEdits();
    EXPECT_EQ (model.manager.getModuleKind (2), Kind::StepSequencer);
    EXPECT_EQ (model.lastStep(), "rearrange");

    render (drawer);   // the next paint follows the move
    EXPECT_EQ (list.items[2]->label.getText(), "3. Step (Generate)");
    EXPECT_EQ (list.items[0]->label.getText().upToFirstOccurrenceOf (" ", false, false), "1.");

    drag (1, 1, 30);   // onto itself
    EXPECT_FALSE (model.manager.hasQueuedEdits());

    // A press in the left half closes the drawer; one in the list does not.
    drawer.mouseDown (mouseEventFor (drawer, { 500, 480 }));
    EXPECT_TRUE (drawer.isVisible());
    drawer.mouseDown (mouseEventFor (drawer, { 100, 100 }));
    EXPECT_FALSE (drawer.isVisible());
}
