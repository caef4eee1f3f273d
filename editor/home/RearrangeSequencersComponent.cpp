/*
 * Lets the user reorder the manager's modules by dragging rows in a drawer. SequencerListComponent
 * builds one row per module and registers itself as a mouse listener on each row, so it receives
 * the row presses and drags. It records which row the drag started on and where the pointer is,
 * draws an insertion line while dragging, and on release asks the manager for the move. The outer
 * component shows the list in a vertically scrolling viewport. On open it clears
 * manager.chainMoved, and in paint it rebuilds the list whenever that flag was set.
 */
#include "editor/home/RearrangeSequencersComponent.h"

#include "editor/look/DrawerPaint.h"
#include "editor/home/ChainOverlayRules.h"
#include "editor/widgets/OverlayPress.h"
#include "engine/PitchSequencerManager.h"

namespace
{
    // Width of each half of the drawer: the list sits at x = half with this width, and
    // closesDrawer is given the same split.
    constexpr int half = 392;
    // Vertical step between row tops, shared by the row bounds and contentHeight.
    constexpr int rowPitch = 48;
}

// Three 2-pixel bars at the top, middle and bottom; subtracting 1 centres each bar on its y, so
// the outer bars touch the edges.
void RearrangeSequencersComponent::Hamburger::paint (juce::Graphics& g)
{
    g.setColour (palette.colour5);
    const auto w = (float) getWidth();
    for (auto y : { 1.0f, (float) getHeight() / 2.0f, (float) getHeight() - 1.0f })
        g.fillRect (0.0f, y - 1.0f, w, 2.0f);
}

//==============================================================================
RearrangeSequencersComponent::SequencerListItemComponent::SequencerListItemComponent (const juce::String& text)
{
    // The handle and label ignore clicks so presses land on the row itself, which is the
    // eventComponent the list's mouseDown looks up in items.
    handle.setInterceptsMouseClicks (false, false);
    label.setInterceptsMouseClicks (false, false);
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, palette.colour5);
    label.setFont (AppFont::make (24.0f));
    label.setBorderSize ({});
    addAndMakeVisible (handle);
    addAndMakeVisible (label);
}

void RearrangeSequencersComponent::SequencerListItemComponent::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    repaint();
}

void RearrangeSequencersComponent::SequencerListItemComponent::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

// The up-down cursor stays until the pointer leaves the row and mouseExit restores the normal one.
void RearrangeSequencersComponent::SequencerListItemComponent::mouseDown (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

void RearrangeSequencersComponent::SequencerListItemComponent::paint (juce::Graphics& g)
{
    if (isHovered)
    {
        g.setColour (palette.colour2);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }
}

void RearrangeSequencersComponent::SequencerListItemComponent::resized()
{
    // The handle is a 20x20 square centred vertically; the label starts at x = 52 and its width
    // never goes below zero.
    handle.setBounds (16, (getHeight() - 20) / 2, 20, 20);
    label.setBounds (52, 0, juce::jmax (0, getWidth() - 52), getHeight());
}

//==============================================================================
RearrangeSequencersComponent::SequencerListComponent::SequencerListComponent (PitchSequencerManager& m)
    : manager (m)
{
}

void RearrangeSequencersComponent::SequencerListComponent::rebuildItems()
{
    // Indices of the old rows mean nothing after a rebuild, so any drag in progress is dropped.
    isDragging = false;
    items.clear();

    const int count = manager.getNumModules();
    for (int i = 0; i < count; ++i)
    {
        auto* row = items.add (new SequencerListItemComponent (
            ChainOverlayRules::rearrangeRowText (i, manager.getModuleKind (i), manager.getModuleMode (i))));
        addAndMakeVisible (row);
        // Nested events are wanted so drags on the row also reach this list's mouse handlers.
        row->addMouseListener (this, true);
    }
    // Sets the row bounds and contentHeight now, so the drawer's resized reads the new height.
    resized();
}

void RearrangeSequencersComponent::SequencerListComponent::resized()
{
    const int m = metrics.margin;
    // Row j starts at m + 48 j, so with three rows contentHeight is 2 m + 144.
    for (int j = 0; j < items.size(); ++j)
        items[j]->setBounds (m, m + rowPitch * j, half - 2 * m, 24 + m);
    contentHeight = items.isEmpty() ? 2 * m : 2 * m + rowPitch * items.size();
}

// Returns -1 for points in the gaps between rows or outside every row.
int RearrangeSequencersComponent::SequencerListComponent::rowAt (juce::Point<int> p) const
{
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->getBounds().contains (p))
            return i;
    return -1;
}

void RearrangeSequencersComponent::SequencerListComponent::mouseDown (const juce::MouseEvent& e)
{
    // A press on the list itself is not a row, so the cast yields null and nothing starts.
    const int index = items.indexOf (dynamic_cast<SequencerListItemComponent*> (e.eventComponent));
    if (index < 0)
        return;
    dragIndex = index;
    isDragging = true;
    // The event arrives relative to the row; positions are kept in list coordinates so rowAt can
    // compare them with row bounds.
    dragPosition = e.getEventRelativeTo (this).getPosition();
}

void RearrangeSequencersComponent::SequencerListComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! isDragging)
        return;
    dragPosition = e.getEventRelativeTo (this).getPosition();
    repaint();
}

void RearrangeSequencersComponent::SequencerListComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! isDragging)
        return;

    const auto release = e.getEventRelativeTo (this).getPosition();
    // Released over no row means no move.
    const int over = rowAt (release);
    if (over >= 0)
    {
        const auto row = items[over]->getBounds();
        // The target row comes from the release point, and the half of that row from the last drag
        // position, the same inputs the insertion line used. A negative result means no move.
        const int to = ChainOverlayRules::dropTarget (dragIndex, over, row.getY(), row.getHeight(), dragPosition.y,
                                                      manager.getNumModules());
        if (to >= 0)
            manager.requestMoveModule (dragIndex, to);
    }
    isDragging = false;
    repaint();
}

void RearrangeSequencersComponent::SequencerListComponent::paintOverChildren (juce::Graphics& g)
{
    if (! isDragging)
        return;
    const int over = rowAt (dragPosition);
    if (over < 0)
        return;

    const auto row = items[over]->getBounds();
    // The line goes at the row's top when the pointer is in its upper half, else at its bottom.
    // With a row at y 8 and height 32, pointer y 20 puts it at 8 and y 30 puts it at 40.
    const int y = dragPosition.y < row.getY() + row.getHeight() / 2 ? row.getY() : row.getBottom();
    g.setColour (palette.colour5.withAlpha ((juce::uint8) 0xbf));
    g.fillRect (16.0f, (float) y - 1.0f, (float) (getWidth() - 32), 2.0f);
}

//==============================================================================
RearrangeSequencersComponent::RearrangeSequencersComponent (PitchSequencerManager& m)
    : list (m), manager (m)
{
    // The viewport does not own the list, which is a member.
    viewport.setViewedComponent (&list, false);
    // A vertical bar only, with vertical scrolling also allowed when no bar is shown.
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setScrollBarThickness (6);
    addAndMakeVisible (viewport);

    hint.setText ("Drags items to rearrange", juce::dontSendNotification);
    hint.setFont (AppFont::make (20.0f));
    hint.setJustificationType (juce::Justification::centred);
    hint.setColour (juce::Label::textColourId, palette.colour5);
    hint.setMinimumHorizontalScale (1.0f);
    hint.setBorderSize ({});
    addAndMakeVisible (hint);

    // Presses on the viewport, the hint and anything nested in them also reach this mouseDown,
    // where closesDrawer decides.
    for (auto* child : getChildren())
        child->addMouseListener (this, true);
    setVisible (false);
}

RearrangeSequencersComponent::~RearrangeSequencersComponent()
{
    // Detaches the list so the viewport holds no pointer to it.
    viewport.setViewedComponent (nullptr, false);
}

void RearrangeSequencersComponent::open()
{
    // A flag left over from before would otherwise trigger a second rebuild in the next paint.
    manager.chainMoved = false;
    list.rebuildItems();
    resized();
    setVisible (true);
    // Brings the drawer in front without taking keyboard focus.
    toFront (false);
}

void RearrangeSequencersComponent::resized()
{
    const int m = metrics.margin;
    // Leaves 2 m + 20 pixels below the viewport for the hint, which sits one margin under it.
    viewport.setBounds (half, 0, half, juce::jmax (0, getHeight() - 2 * m - 20));
    // Six pixels narrower than the viewport, leaving room for the 6-pixel scrollbar.
    list.setSize (half - 6, list.getContentHeight());
    hint.setBounds (half, viewport.getBottom() + m, half, 20);
}

void RearrangeSequencersComponent::mouseDown (const juce::MouseEvent& e)
{
    if (OverlayPress::closesDrawer (e, *this, half))
        setVisible (false);
}

void RearrangeSequencersComponent::paint (juce::Graphics& g)
{
    // exchange reads and clears the flag in one step, so each reported move causes one rebuild.
    if (manager.chainMoved.exchange (false))
    {
        list.rebuildItems();
        resized();
    }

    DrawerPaint::paint (g, palette, { 0, 0, half, getHeight() }, { half, 0, half, getHeight() });
}
