/*
 * Shows a scrollable list of 32 host-parameter rows, each a combo box of destinations for one
 * chain module, on a page that hides itself when a press lands outside its panel. refresh gathers
 * the processor's slots and sequence-wide names, then copies the module's parameter names and the
 * chain's kinds under the manager's chain lock, and asks ParametersRules what each box offers. A
 * choice in a box goes through assignmentChanged to the processor, which assigns or unassigns that
 * row's host parameter. The page listens to its children's mouse events, so a drag across it marks
 * every box as dragging until the release.
 */
#include "editor/pages/ParametersComponent.h"

#include "editor/look/DrawerPaint.h"
#include "editor/pages/ParametersRules.h"
#include "editor/widgets/OverlayPress.h"
#include "editor/widgets/TextLabel.h"
#include "processor/LumivaneAudioProcessor.h"

#include <vector>

namespace
{
    // The panel's left edge: the drawer painting and the outside-press test both use it, and the
    // viewport starts here.
    constexpr int panelLeft = 392;
    constexpr int scrollBarThickness = 6;
    // Row r sits at y = 92 + 48 r, so row 31 is at 1580 and the list needs 92 + 32 × 48 = 1628 px.
    constexpr int firstRowY = 92, rowPitch = 48;
}

//==============================================================================
void ParametersComponent::IgnoreDragComboBox::mouseDown (const juce::MouseEvent& e)
{
    // While the page reports a drag, the base handling is skipped, so the press cannot open the
    // box's popup.
    if (! dragging)
        StandardComboBox::mouseDown (e);
}

void ParametersComponent::IgnoreDragComboBox::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging)
        StandardComboBox::mouseUp (e);
}

//==============================================================================
ParametersComponent::ParametersListComponent::ParametersListComponent (LumivaneAudioProcessor& processorToUse,
                                                                       PitchSequencerManager& managerToUse)
    : processor (processorToUse), manager (managerToUse)
{
    boxLook.drawUnderline = true;
    boxLook.centreText = true;
    boxLook.compactFont = true;

    TextLabel::show (explanation, "Up to 32 parameter assignments can be made to control this module, or global Lumivane settings.",
                     metrics.font4, juce::Justification::centredLeft);
    // A scale of 1 stops the label from squeezing the text sideways to make it fit.
    explanation.setMinimumHorizontalScale (1.0f);
    explanation.setBorderSize ({ 0, 5, 0, 5 });   // three lines of the 20 px font in its 60 px
    addAndMakeVisible (explanation);

    for (int r = 0; r < numRows; ++r)
    {
        auto& label = rowLabels[(size_t) r];
        TextLabel::show (label, juce::String (r + 1) + ".", metrics.font2, juce::Justification::centredLeft);
        label.setMinimumHorizontalScale (1.0f);
        addAndMakeVisible (label);

        auto& box = boxes[(size_t) r];
        box.setLookAndFeel (&boxLook);
        box.setTextWhenNothingSelected ("Unassigned");
        // Until refresh runs, each box holds only this item.
        box.addItem ("Unassigned", ParametersRules::unassignedId);
        addAndMakeVisible (box);
    }
}

// boxLook is declared after the boxes, so it is destroyed before them; clearing here keeps the
// boxes from pointing at a look that is gone.
ParametersComponent::ParametersListComponent::~ParametersListComponent()
{
    for (auto& box : boxes)
        box.setLookAndFeel (nullptr);
}

void ParametersComponent::ParametersListComponent::refresh (int moduleIndex, bool withModeEntries)
{
    // Set before the early return below, so a later choice in a box uses this index even when the
    // module lookup fails.
    selectedModuleIndex = moduleIndex;

    // The slots and the sequence-wide names first: they take the processor's
    // main lock, which must never be waited for under the chain lock.
    std::vector<AssignableParameterSlot> slots;
    for (int r = 0; r < numRows; ++r)
        slots.push_back (processor.getAssignment (r));
    const auto destinationNames = processor.getDestinationNames();

    juce::Array<ModuleParameter> moduleDestinations;
    juce::Array<int> chainKinds;
    {
        // Only copies are taken while the lock is held; building the rows and filling the boxes
        // happen after it is released.
        const juce::ScopedLock cl (manager.chainLock);
        auto* module = moduleIndex >= 0 && moduleIndex < manager.getNumModules() ? manager.getModule (moduleIndex) : nullptr;
        // An index out of range or an empty chain entry leaves all 32 boxes as they were.
        if (module == nullptr)
            return;

        moduleDestinations = module->getParameterNames (withModeEntries);
        // chainKinds is indexed like the chain, so rowChoice can name the stage of a slot bound
        // elsewhere.
        for (int i = 0; i < manager.getNumModules(); ++i)
            chainKinds.add (manager.getModuleKind (i));
    }

    for (int r = 0; r < numRows; ++r)
    {
        auto& box = boxes[(size_t) r];
        // With onChange cleared, nothing done to the box while it is rebuilt can reach
        // assignmentChanged.
        box.onChange = nullptr;
        box.clear (juce::dontSendNotification);

        const auto choice = ParametersRules::rowChoice (r, moduleIndex, slots, moduleDestinations, destinationNames, chainKinds);
        for (const auto& item : choice.items)
            box.addItem (item.text, item.id);

        box.setTextWhenNothingSelected ("Unassigned");
        // A slot on this module or on a sequence-wide target selects its item; a slot bound to
        // another stage has no item, so its "In use by" text shows instead and Unassigned is
        // disabled.
        if (choice.selectedId != 0)
            box.setSelectedId (choice.selectedId, juce::dontSendNotification);
        else if (choice.shownText.isNotEmpty())
            box.setText (choice.shownText, juce::dontSendNotification);
        box.setItemEnabled (ParametersRules::unassignedId, choice.unassignedEnabled);

        // The row number is captured by value, so each box reports its own row.
        box.onChange = [this, r] { assignmentChanged (r); };
    }
}

bool ParametersComponent::ParametersListComponent::namesStage (int index) const
{
    const juce::ScopedLock cl (manager.chainLock);
    // The lock keeps the chain from changing between the size check and the lookup.
    return index >= 0 && index < manager.getNumModules() && manager.getModule (index) != nullptr;
}

void ParametersComponent::ParametersListComponent::assignmentChanged (int row)
{
    // No module was named by the last refresh, or the row is out of range: nothing is assigned.
    if (selectedModuleIndex < 0 || row < 0 || row >= numRows)
        return;

    auto& box = boxes[(size_t) row];
    const int id = box.getSelectedId();
    // The item's text is passed on as the assignment's name.
    const auto text = id != 0 ? box.getItemText (box.indexOfItemId (id)) : juce::String();

    if (id == ParametersRules::unassignedId)
    {
        processor.unassignParameter (row);
        // The placeholder returns instead of the Unassigned item staying selected.
        box.setSelectedId (0, juce::dontSendNotification);
        return;
    }

    if (const auto target = ParametersRules::targetFor (id, selectedModuleIndex))
    {
        // Undo or a load may have taken the stage away while the page was open.
        if (target->sequencerIndex && ! namesStage (*target->sequencerIndex))
        {
            // The box goes back to the placeholder, so it does not show an assignment that was
            // never made.
            box.setSelectedId (0, juce::dontSendNotification);
            return;
        }

        // For a module target the stage index is the selected module; for a sequence-wide target
        // it is empty.
        processor.assignParameter (row, target->sequencerIndex, target->destinationId, text);

        // Chosen once: the other boxes offer it no more until the next refresh.
        for (int other = 0; other < numRows; ++other)
            if (other != row && boxes[(size_t) other].indexOfItemId (id) >= 0)
                boxes[(size_t) other].setItemEnabled (id, false);
        return;
    }

    // Nothing selected: a slot bound here (or sequence-wide) is let go.
    const auto slot = processor.getAssignment (row);
    // A slot bound to another stage is left alone.
    if (slot.active && (! slot.sequencerIndex || *slot.sequencerIndex == selectedModuleIndex))
        processor.unassignParameter (row);
}

void ParametersComponent::ParametersListComponent::resized()
{
    const int w = getWidth();
    // 60 px tall, enough for three lines of the explanation's font.
    explanation.setBounds (16, 16, juce::jmax (0, w - 32), 60);

    for (int r = 0; r < numRows; ++r)
    {
        const int y = firstRowY + rowPitch * r;
        rowLabels[(size_t) r].setBounds (16, y, 64, 24);
        // Each box starts 4 px above its label and is 32 tall, so both are centred on y + 12.
        boxes[(size_t) r].setBounds (80, y - 4, juce::jmax (0, w - 96), 32);
    }

    // The page reads this to size the list inside the viewport, e.g. 1628 for 32 rows.
    contentHeight = firstRowY + numRows * rowPitch;
}

//==============================================================================
ParametersComponent::ParametersComponent (LumivaneAudioProcessor& processor, PitchSequencerManager& manager)
    : parametersList (processor, manager)
{
    TextLabel::show (titleLabel, "Assignable Parameters", metrics.font0, juce::Justification::centredLeft);
    titleLabel.setBorderSize ({});
    addAndMakeVisible (titleLabel);

    // Vertical scroll bar only; no horizontal scrolling.
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    // The list is a member of this page, so the viewport must not own or delete it.
    viewport.setViewedComponent (&parametersList, false);
    addAndMakeVisible (viewport);

    parametersList.boxLook.popupParent = this;
    // Listening to all children lets a drag that starts anywhere on the page mark the boxes as
    // dragging.
    addMouseListener (this, true);
    setVisible (false);
}

ParametersComponent::~ParametersComponent()
{
    removeMouseListener (this);
    // The list is handed back unowned before the members are destroyed.
    viewport.setViewedComponent (nullptr, false);
}

void ParametersComponent::paint (juce::Graphics& g)
{
    // At least the design height, so the drawer is painted full height even when the page is
    // shorter.
    const int height = juce::jmax (metrics.designHeight, getHeight());
    DrawerPaint::paintPageDrawer (g, palette, panelLeft, metrics.designWidth, height);
}

void ParametersComponent::resized()
{
    const int h = getHeight();
    titleLabel.setBounds (408, 32, 328, 32);
    // The viewport fills the panel from 64 px down; sizes clamp at 0 for a small page.
    viewport.setBounds (panelLeft, 64, juce::jmax (0, getWidth() - panelLeft), juce::jmax (0, h - 64));

    // The scroll position is saved before the list is resized and restored afterwards, so a resize
    // keeps the view in place.
    const auto position = viewport.getViewPosition();
    // Sizing the list lays it out, which gives the height it needs.
    parametersList.setSize (juce::jmax (0, viewport.getWidth() - scrollBarThickness), parametersList.getHeight());
    // The list's height comes from contentHeight, which its own resized has just computed.
    parametersList.setBounds (0, 0, parametersList.getWidth(), juce::jmax (0, parametersList.contentHeight));
    viewport.setViewPosition (position);
}

void ParametersComponent::mouseDown (const juce::MouseEvent& e)
{
    // Only a press on the page itself: the listener sees its children's too.
    if (OverlayPress::closesDrawer (e, *this, panelLeft))
        setVisible (false);
}

void ParametersComponent::mouseDrag (const juce::MouseEvent&)
{
    // Any drag over the page or one of its children sets the flag, because the listener covers the
    // children.
    setBoxesDragging (true);
}

void ParametersComponent::mouseUp (const juce::MouseEvent&)
{
    // Every release clears the flag, so the next press opens a box as usual.
    setBoxesDragging (false);
}

void ParametersComponent::setBoxesDragging (bool dragging)
{
    for (auto& box : parametersList.boxes)
        box.dragging = dragging;
}
