/*
 * Builds the catalogue drawer. SequencerSelectComponent owns a viewport that scrolls a
 * SequencerListComponent. The list creates its IgnoreDragButton entries once from
 * CatalogueRules::entries, and showCatalogue only shows or hides them for the catalogue asked for.
 * show stores the page's callbacks and lays everything out; a chosen entry goes list.onKindChosen
 * → kindChosen → onChoose, then closes the drawer. The drawer listens to mouse events across the
 * viewport's whole subtree, so a drag anywhere sets every entry's ignoreClick, and its mouseUp
 * clears the flag again after the entry's own mouseUp has run.
 */
#include "editor/home/SequencerSelectComponent.h"

#include "editor/look/DrawerPaint.h"
#include "engine/PitchSequencerManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    // Alphas out of 255: the black wash over a hovered entry, the black wash over a pressed one,
    // and the faint line under each group label.
    constexpr juce::uint8 hoverAlpha = 0x4c;
    constexpr juce::uint8 pressedAlpha = 0x73;
    constexpr juce::uint8 groupLineAlpha = 0x33;
    // Text sits textInset px in from both sides and textTop px down; a description may take up to
    // descriptionLines lines before its font shrinks.
    constexpr int textInset = 16;
    constexpr int textTop = 4;
    constexpr int descriptionLines = 6;
    // Our face runs wider than the one the entries were sized for: a long
    // name is narrowed a little and a long description set a little
    // smaller rather than cut short; a name keeps clear of its description.
    constexpr float nameMinimumScale = 0.75f;
    // The description font stops shrinking at this height and is then drawn at that size, even if
    // it still exceeds six lines or its area.
    constexpr float smallestDescriptionHeight = 14.0f;
    // Space kept between the right edge of the name and the left edge of the description.
    constexpr int nameGap = 6;

    // Lays text out in one font and colour, top-left and wrapped by word at the given width;
    // drawButtonText measures each candidate font with it.
    juce::TextLayout layoutText (const juce::String& text, const juce::Font& font, juce::Colour colour, float width)
    {
        juce::AttributedString attributed;
        attributed.setText (text);
        attributed.setFont (font);
        attributed.setColour (colour);
        attributed.setJustification (juce::Justification::topLeft);
        attributed.setWordWrap (juce::AttributedString::byWord);
        juce::TextLayout layout;
        layout.createLayout (attributed, width);
        return layout;
    }

    // Asks the running host; the one-argument constructor uses this, while tests pass the answer
    // themselves.
    bool hostIsAbletonLive()
    {
        return juce::PluginHostType().isAbletonLive();
    }
}

//==============================================================================
void SequencerSelectComponent::IgnoreDragButton::mouseEnter (const juce::MouseEvent& e)
{
    // isHovered drives the dark wash in paintButton; the base handler still runs so the button's
    // own highlight state updates too.
    isHovered = true;
    StandardButton::mouseEnter (e);
}

void SequencerSelectComponent::IgnoreDragButton::mouseExit (const juce::MouseEvent& e)
{
    isHovered = false;
    StandardButton::mouseExit (e);
}

// juce::Button only clicks if it was in its down state at release, so resetting to buttonNormal
// first drops the click; with ignoreClick false the release is an ordinary click.
void SequencerSelectComponent::IgnoreDragButton::mouseUp (const juce::MouseEvent& e)
{
    // Let go first, so the release that ends a drag is no click.
    if (ignoreClick)
        setState (buttonNormal);
    StandardButton::mouseUp (e);
}

void SequencerSelectComponent::IgnoreDragButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The wash is filled before the base paints, so the button's own drawing lies on top of it.
    if (isHovered)
        g.fillAll (juce::Colours::black.withAlpha (hoverAlpha));
    StandardButton::paintButton (g, highlighted, down);
}

//==============================================================================
void SequencerSelectComponent::SequencerDetailLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                                 const juce::Colour&, bool, bool down)
{
    // Only the pressed state paints a background; otherwise the drawer behind shows through, and
    // the colour argument is ignored.
    if (down)
    {
        g.setColour (juce::Colours::black.withAlpha (pressedAlpha));
        g.fillRect (button.getLocalBounds());
    }
}

juce::Rectangle<int> SequencerSelectComponent::SequencerDetailLookAndFeel::nameArea (int w, int h)
{
    // The width inside the two insets is split in thirds: for w = 400, third = (400 − 32) / 3 =
    // 122, so the name gets x 16 and width 116 (122 − nameGap); jmax keeps sizes from going
    // negative.
    const int third = (w - 2 * textInset) / 3;
    return { textInset, textTop, juce::jmax (0, third - nameGap), juce::jmax (0, h - textTop) };
}

juce::Rectangle<int> SequencerSelectComponent::SequencerDetailLookAndFeel::descriptionArea (int w, int h)
{
    // Starts one third in and takes the other two: for w = 400, x = 138 and width 244. Integer
    // division drops the remainder, so up to 2 px at the right go unused.
    const int third = (w - 2 * textInset) / 3;
    return { textInset + third, textTop, 2 * third, juce::jmax (0, h - textTop) };
}

void SequencerSelectComponent::SequencerDetailLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // splitText yields the name and the description from the one button text; nameText splits it
    // again for the name.
    const auto [name, description] = CatalogueRules::splitText (button.getButtonText());
    const int w = button.getWidth(), h = button.getHeight();

    g.setColour (palette.colour5);
    // The name goes through nameText, so what is drawn matches what textsOf hands out.
    nameText (button).draw (g);
    const auto area = descriptionArea (w, h).toFloat();
    auto font = metrics.font4;
    auto layout = layoutText (description, font, palette.colour5, area.getWidth());
    // Each pass lowers the font by 0.5 and lays the text out again while it has too many lines or
    // is too tall, until the height reaches 14: a 16 px font gets at most 4 tries (15.5, 15, 14.5,
    // 14).
    while ((layout.getNumLines() > descriptionLines || layout.getHeight() > area.getHeight())
           && font.getHeight() > smallestDescriptionHeight)
    {
        font = AppFont::make (font.getHeight() - 0.5f);
        layout = layoutText (description, font, palette.colour5, area.getWidth());
    }
    layout.draw (g, area);
}

TextFit::Text SequencerSelectComponent::SequencerDetailLookAndFeel::nameText (const juce::TextButton& button) const
{
    // font1 in nameArea, top-left; minimumHorizontalScale lets a long name be squeezed to 75 %
    // width rather than cut.
    TextFit::Text t;
    t.text = CatalogueRules::splitText (button.getButtonText()).first;
    t.font = metrics.font1;
    t.area = nameArea (button.getWidth(), button.getHeight());
    t.justification = juce::Justification::topLeft;
    t.minimumHorizontalScale = nameMinimumScale;
    return t;
}

std::vector<TextFit::Text> SequencerSelectComponent::SequencerDetailLookAndFeel::textsOf (juce::Component& c)
{
    // Only text buttons report text, and only their name; other components give nothing.
    if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        return { nameText (*button) };
    return {};
}

//==============================================================================
SequencerSelectComponent::SequencerListComponent::SequencerListComponent (bool ableton) : abletonHost (ableton)
{
    // Both group labels start hidden and pass clicks through to the list; showCatalogue shows them
    // for the chain catalogue only.
    for (auto* label : { &sequencersLabel, &utilitiesLabel })
    {
        label->setFont (metrics.font2);
        label->setColour (juce::Label::textColourId, palette.colour5);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setBorderSize ({});
        label->setInterceptsMouseClicks (false, false);
        addChildComponent (*label);
    }
    sequencersLabel.setText ("Sequencers", juce::dontSendNotification);
    utilitiesLabel.setText ("Utilities", juce::dontSendNotification);

    // One button per entry of either catalogue is made here, once; entryKinds runs parallel to
    // entries, index for index.
    for (const auto& entry : CatalogueRules::entries (abletonHost))
    {
        auto button = std::make_unique<IgnoreDragButton>();
        button->setButtonText (entry.text);
        button->setLookAndFeel (&detailLook);
        // The kind is captured by value and onKindChosen is read at click time, so it may be set
        // after construction.
        button->onClick = [this, kind = entry.kind]
        {
            if (onKindChosen)
                onKindChosen (kind);
        };
        addChildComponent (*button);
        entries.push_back (std::move (button));
        entryKinds.push_back (entry.kind);
    }
}

SequencerSelectComponent::SequencerListComponent::~SequencerListComponent()
{
    // Detaches each button from detailLook before the members are destroyed.
    for (auto& button : entries)
        button->setLookAndFeel (nullptr);
}

SequencerSelectComponent::IgnoreDragButton* SequencerSelectComponent::SequencerListComponent::entryFor (int kind) const
{
    // Linear search of the parallel entryKinds; the first match wins, and a kind with no entry
    // gives nullptr, which resized skips.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entryKinds[i] == kind)
            return entries[i].get();
    return nullptr;
}

void SequencerSelectComponent::SequencerListComponent::showCatalogue (bool chainCatalogue)
{
    // Stored before resized, which reads it; resized then brings bounds and contentHeight in line
    // with the catalogue now shown.
    showsChainCatalogue = chainCatalogue;
    const auto offered = CatalogueRules::offeredKinds (chainCatalogue);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i]->setVisible (std::find (offered.begin(), offered.end(), entryKinds[i]) != offered.end());
    sequencersLabel.setVisible (chainCatalogue);
    utilitiesLabel.setVisible (chainCatalogue);
    resized();
}

void SequencerSelectComponent::SequencerListComponent::resized()
{
    // CatalogueRules decides every bound from catalogue, host and width; the drawer's resized
    // reads contentHeight to size the list inside the viewport.
    const auto l = CatalogueRules::layout (showsChainCatalogue, abletonHost, getWidth());
    for (const auto& [kind, bounds] : l.entries)
        if (auto* button = entryFor (kind))
            button->setBounds (bounds);
    if (l.sequencersLabel)
        sequencersLabel.setBounds (*l.sequencersLabel);
    if (l.utilitiesLabel)
        utilitiesLabel.setBounds (*l.utilitiesLabel);
    contentHeight = l.contentHeight;
}

void SequencerSelectComponent::SequencerListComponent::paint (juce::Graphics& g)
{
    if (! showsChainCatalogue)
        return;

    g.setColour (palette.colour5.withAlpha (groupLineAlpha));
    for (const auto* label : { &sequencersLabel, &utilitiesLabel })
        g.fillRect (textInset, label->getBottom() + 4, getWidth() - 2 * textInset, 1);
}

//==============================================================================
SequencerSelectComponent::SequencerSelectComponent (PitchSequencerManager& managerToUse)
    : SequencerSelectComponent (managerToUse, hostIsAbletonLive())
{
}

// The list gets the host flag in the initialiser, before the body runs, because its entries' texts
// depend on it.
SequencerSelectComponent::SequencerSelectComponent (PitchSequencerManager& managerToUse, bool abletonHost)
    : manager (managerToUse), list (abletonHost)
{
    list.onKindChosen = [this] (int kind) { kindChosen (kind); };
    list.showCatalogue (true);

    // Vertical bar only, shown only when needed; non-hover input scrolls by dragging the content,
    // and the viewport does not own the list.
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setScrollBarThickness (CatalogueRules::scrollBarThickness);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::nonHover);
    viewport.setViewedComponent (&list, false);
    addAndMakeVisible (viewport);

    deleteLook.compact = true;
    deleteButton.setLookAndFeel (&deleteLook);
    deleteButton.onClick = [this] { deleteClicked(); };
    addChildComponent (deleteButton);

    // Presses, drags and releases on the entries come here too.
    viewport.addMouseListener (this, true);
    // Non-recursive: a press on the delete button reaches mouseDown here too, and CatalogueRules
    // decides from its position whether it closes the drawer.
    deleteButton.addMouseListener (this, false);

    setVisible (false);
}

SequencerSelectComponent::~SequencerSelectComponent()
{
    // Listeners are removed and the look cleared before the members go.
    viewport.removeMouseListener (this);
    deleteButton.removeMouseListener (this);
    deleteButton.setLookAndFeel (nullptr);
}

void SequencerSelectComponent::show (bool chainCatalogue, std::function<void (int)> choose, std::function<void()> remove,
                                     bool adding)
{
    // Order matters: the delete button's visibility and the list's contentHeight are set before
    // resized reads them, any ignoreClick left by an earlier drag is cleared, and the list scrolls
    // back to the top.
    onChoose = std::move (choose);
    onDelete = std::move (remove);
    addMode = adding;

    // Whether the button shows depends on the module count and adding; while adding, it cancels
    // instead of deleting.
    deleteButton.setVisible (CatalogueRules::deleteButtonVisible (manager.getNumModules(), adding));
    deleteButton.setButtonText (CatalogueRules::deleteButtonText (adding));

    showsChainCatalogue = chainCatalogue;
    list.showCatalogue (chainCatalogue);
    setIgnoreClick (false);

    resized();
    viewport.setViewPosition (0, 0);
    setVisible (true);
    // Raises the drawer above its siblings without taking keyboard focus.
    toFront (false);
}

void SequencerSelectComponent::close()
{
    setVisible (false);
}

void SequencerSelectComponent::kindChosen (int kind)
{
    // The callback runs before close, while the drawer is still visible.
    if (onChoose)
        onChoose (kind);
    close();
}

void SequencerSelectComponent::deleteClicked()
{
    if (onDelete)
        onDelete();
    close();
}

void SequencerSelectComponent::setIgnoreClick (bool ignore)
{
    // Sets the flag on every entry, hidden or not.
    for (const auto& entry : list.getEntries())
        entry->ignoreClick = ignore;
}

void SequencerSelectComponent::mouseDown (const juce::MouseEvent& e)
{
    // The press counts as on the bar when it hits the visible vertical scroll bar or any child of
    // it; the position is converted to this component's coordinates because the event may come
    // from any descendant of the viewport.
    const auto* bar = viewport.getVerticalScrollBar().isVisible() ? &viewport.getVerticalScrollBar() : nullptr;
    const bool onBar = bar != nullptr && (e.eventComponent == bar || bar->isParentOf (e.eventComponent));
    if (CatalogueRules::pressClosesDrawer (e.getEventRelativeTo (this).position, onBar))
        close();
}

void SequencerSelectComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Only movement past JUCE's drag threshold sets the flag, so a press that barely moves still
    // clicks.
    if (e.mouseWasDraggedSinceMouseDown())
        setIgnoreClick (true);
}

void SequencerSelectComponent::mouseUp (const juce::MouseEvent&)
{
    // Runs for every release under the viewport or on the delete button, after the entry's own
    // mouseUp has used the flag.
    setIgnoreClick (false);
}

void SequencerSelectComponent::resized()
{
    // Viewport and delete-button bounds depend on whether the button shows; the list keeps a fixed
    // width and the height from its last layout.
    const bool deleteShown = deleteButton.isVisible();
    viewport.setBounds (CatalogueRules::viewportBounds (getHeight(), deleteShown));
    list.setSize (CatalogueRules::listWidth, list.contentHeight);
    deleteButton.setBounds (CatalogueRules::deleteButtonBounds (getHeight(), deleteShown));
}

void SequencerSelectComponent::paint (juce::Graphics& g)
{
    // Hands DrawerPaint the area to the right of drawerWidth (zero wide if the component is
    // narrower) and the drawer strip itself.
    DrawerPaint::paint (g, palette,
                        { CatalogueRules::drawerWidth, 0, juce::jmax (0, getWidth() - CatalogueRules::drawerWidth), getHeight() },
                        { 0, 0, CatalogueRules::drawerWidth, getHeight() });
}
