/*
 * Shows the presets page: a drawer with User and Stock tabs, each a scrollable list of preset
 * rows, plus buttons to load, create, save and import presets and to open the presets folder. The
 * page moves between views (browsing, creating, confirming a replace, waiting for the client, and
 * a notice); setView shows the controls of each view, and resized places every control at a fixed
 * position. showPresets reloads both lists from the processor's preset store and returns to
 * browsing; a row click records the selection, and the load buttons queue it on the processor.
 * Saving checks the name and asks before replacing a file; a save with client state waits for an
 * answer posted back to the message thread, with a timer that gives up. The page listens to the
 * viewports' mouse events, so a drag over the rows is not taken as a click.
 */
#include "editor/pages/PresetsComponent.h"

#include "editor/look/DrawerPaint.h"
#include "editor/pages/DesktopOpener.h"
#include "editor/pages/PresetsPageRules.h"
#include "editor/widgets/OverlayPress.h"
#include "processor/LumivaneAudioProcessor.h"

namespace
{
    using namespace PresetsPageRules;

    constexpr float rowCornerSize = 6.0f;
    // Each pair is used on a pressed or hovered row: the Empty alpha paints black over a
    // transparent row, and the Overlay alpha darkens a coloured one.
    constexpr juce::uint8 pressedEmptyAlpha = 0x73, pressedOverlayAlpha = 0x40;
    constexpr juce::uint8 hoverEmptyAlpha = 0x4c, hoverOverlayAlpha = 0x1a;
    constexpr juce::uint8 selectedRowAlpha = 0xbf, descriptionAlpha = 0x80;
    constexpr juce::uint8 placeholderAlpha = 0xbf;

    // A row's name and description: the record's own when the button is a
    // row (a name may hold "|"), else the text split at its first "|".
    std::pair<juce::String, std::optional<juce::String>> rowParts (juce::TextButton& button)
    {
        // A row whose record has an empty name falls back to splitting the button text.
        if (auto* row = dynamic_cast<PresetsComponent::IgnoreDragButton*> (&button); row != nullptr && row->preset.name.isNotEmpty())
            return { row->preset.name, row->preset.description };

        const auto text = button.getButtonText();
        if (! text.containsChar ('|'))
            return { text, std::nullopt };
        // "Name|Desc" gives "Name" and "Desc"; "a|b|c" gives "a" and "b|c".
        return { text.upToFirstOccurrenceOf ("|", false, false), text.fromFirstOccurrenceOf ("|", false, false) };
    }
}

//==============================================================================
void PresetsComponent::IgnoreDragButton::mouseUp (const juce::MouseEvent& e)
{
    // The release that ends a drag is no click: the button is let go first.
    if (ignoreClick)
        setState (buttonNormal);
    StandardButton::mouseUp (e);
}

//==============================================================================
juce::Colour PresetsComponent::PresetLookAndFeel::fillFor (juce::Colour base, bool highlighted, bool down)
{
    // A transparent row is an unselected one; pressed takes precedence over hover.
    const bool empty = base.isTransparent();
    if (down)
        return empty ? juce::Colours::black.withAlpha (pressedEmptyAlpha) : base.overlaidWith (juce::Colours::black.withAlpha (pressedOverlayAlpha));
    if (highlighted)
        return empty ? juce::Colours::black.withAlpha (hoverEmptyAlpha) : base.overlaidWith (juce::Colours::black.withAlpha (hoverOverlayAlpha));
    return base;
}

juce::Colour PresetsComponent::PresetLookAndFeel::separatorColour() const
{
    // c = 0 gives 255 − 255 × 0.8333333 = 42.5, cut to 42; c = 255 stays 255; alpha is kept as it
    // is.
    const auto lighten = [] (juce::uint8 c) { return (juce::uint8) (int) (255.0 - (255.0 - c) * 0.8333333); };
    const auto c = palette.colour4;
    return juce::Colour (lighten (c.getRed()), lighten (c.getGreen()), lighten (c.getBlue()), c.getAlpha());
}

void PresetsComponent::PresetLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                                bool highlighted, bool down)
{
    // The row's own colour is used rather than the argument, so the selection colour set by
    // rowClicked shows.
    const auto base = button.findColour (juce::TextButton::buttonColourId);
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();

    g.setColour (fillFor (base, highlighted, down));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, rowCornerSize);

    // Only unselected rows get the separator, inset 8 px at each end along the bottom pixel.
    if (base.isTransparent())
    {
        g.setColour (separatorColour());
        g.drawLine (8.0f, h - 1.0f, w - 8.0f, h - 1.0f, 1.0f);
    }
}

std::vector<TextFit::Text> PresetsComponent::PresetLookAndFeel::textsOf (juce::Component& c)
{
    // A component that is not a text button has no texts.
    auto* button = dynamic_cast<juce::TextButton*> (&c);
    if (button == nullptr)
        return {};

    const auto [name, description] = rowParts (*button);
    const int w = button->getWidth();

    TextFit::Text nameText;
    nameText.text = name;
    nameText.font = metrics.font4;
    // With no description the name is centred in 40 px; with one it takes the top 30 px, and the
    // description at y 25 overlaps it by 5.
    nameText.area = { 8, 0, w - 16, description.has_value() ? 30 : 40 };
    nameText.justification = juce::Justification::centredLeft;
    nameText.minimumHorizontalScale = 1.0f;
    nameText.mayCutShort = true;
    if (! description.has_value())
        return { nameText };

    // The copy keeps the name's justification, scale and cutting settings.
    auto descriptionText = nameText;
    descriptionText.text = *description;
    descriptionText.font = metrics.font5;
    descriptionText.area = { 8, 25, w - 16, 20 };
    return { nameText, descriptionText };
}

void PresetsComponent::PresetLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto texts = textsOf (button);
    for (size_t i = 0; i < texts.size(); ++i)
    {
        // The name is drawn in full colour, the description in a dimmer version of it.
        g.setColour (i == 0 ? palette.colour5 : palette.colour5.withAlpha (descriptionAlpha));
        texts[i].draw (g);
    }
}

//==============================================================================
PresetsComponent::PresetListComponent::PresetListComponent() = default;

PresetsComponent::PresetListComponent::~PresetListComponent()
{
    // The rows let go of the list's shared look before the list's members are destroyed.
    for (auto* row : rows)
        row->setLookAndFeel (nullptr);
}

void PresetsComponent::PresetListComponent::setPresets (const juce::Array<Presets::Preset>& presets)
{
    // Each old row is detached from its look and from the list before rows.clear deletes it.
    for (auto* row : rows)
    {
        row->setLookAndFeel (nullptr);
        removeChildComponent (row);
    }
    rows.clear();

    for (const auto& preset : presets)
    {
        // Each row keeps its own copy of the preset, which rowParts and rowClicked read.
        auto* row = rows.add (std::make_unique<IgnoreDragButton> (preset));
        // Transparent marks the row as unselected for the look's fill and separator.
        row->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        row->setLookAndFeel (&look);
        row->setButtonText (rowText (preset));
        row->setWantsKeyboardFocus (false);
        // The callback holds the row's pointer; the row lives until the next setPresets or the
        // list's destruction.
        row->onClick = [this, row] { rowClicked (*row); };
        addAndMakeVisible (row);
    }

    // Laying out at once updates contentHeight, which the page reads in its own resized.
    resized();
}

void PresetsComponent::PresetListComponent::clearHighlights()
{
    for (auto* row : rows)
    {
        // Resetting the colour is what removes the highlight in the drawing.
        row->isHighlighted = false;
        row->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    }
}

void PresetsComponent::PresetListComponent::setIgnoreClicks (bool shouldIgnore)
{
    for (auto* row : rows)
        row->ignoreClick = shouldIgnore;
}

void PresetsComponent::PresetListComponent::rowClicked (IgnoreDragButton& row)
{
    clearHighlights();
    row.isHighlighted = true;
    // Only the clicked row in this list is highlighted; presetSelected clears the other list.
    row.setColour (juce::TextButton::buttonColourId, palette.colour3.withAlpha (selectedRowAlpha));

    if (onPresetClicked)
        onPresetClicked (row.preset);
}

void PresetsComponent::PresetListComponent::resized()
{
    int y = 0;
    for (auto* row : rows)
    {
        // A row with a description is given a different height from one without.
        const int h = rowHeight (row->preset.description.has_value());
        row->setBounds (0, y, getWidth(), h);
        y += h;
    }
    // The page sizes the list from this total, padding included.
    contentHeight = y + listBottomPadding;
}

//==============================================================================
PresetsComponent::PresetsComponent (LumivaneAudioProcessor* processorToUse)
    : folderOpener ([] (const juce::File& folder) { return DesktopOpener::openFolder (folder); }),
      processor (processorToUse)
{
    // Keyboard focus lets Escape reach keyPressed and close the page.
    setWantsKeyboardFocus (true);

    titleLabel.setText ("Presets", juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, palette.colour5);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setFont (metrics.font0);
    titleLabel.setBorderSize ({});
    addAndMakeVisible (titleLabel);

    // Both lists report to the same handler, which records the selection.
    userList.onPresetClicked = [this] (Presets::Preset p) { presetSelected (p); };
    stockList.onPresetClicked = [this] (Presets::Preset p) { presetSelected (p); };

    for (auto* viewport : { &userViewport, &stockViewport })
    {
        viewport->setScrollBarsShown (true, false);
        viewport->setScrollBarThickness (scrollBarThickness);
        // Added hidden; showBrowseControls decides which one shows.
        addChildComponent (viewport);
    }
    // The lists are members, so the viewports must not delete them.
    userViewport.setViewedComponent (&userList, false);
    stockViewport.setViewedComponent (&stockList, false);

    const auto tab = [this] (IgnoreDragButton& button, PageSwitcherButtonLookAndFeel& look, const juce::String& text)
    {
        look.selectionUnderlined = true;
        button.setLookAndFeel (&look);
        button.setButtonText (text);
        button.setWantsKeyboardFocus (false);
        addAndMakeVisible (button);
    };
    // Each tab has its own look, because selectionState is set per look.
    tab (userTab, userTabLook, "User");
    tab (stockTab, stockTabLook, "Stock");
    userTab.onClick = [this] { showUserTab(); };
    stockTab.onClick = [this] { showStockTab(); };

    const auto menuButton = [this] (IgnoreDragButton& button, MenuButtonLookAndFeel& look, const juce::String& text)
    {
        button.setLookAndFeel (&look);
        button.setButtonText (text);
        button.setColour (juce::TextButton::buttonColourId, palette.colour1);
        button.setColour (juce::TextButton::textColourOffId, palette.colour5);
        button.setWantsKeyboardFocus (false);
        // Added hidden; the views decide which ones show.
        addChildComponent (button);
    };
    menuButton (loadButton, loadLook, "Load preset");
    menuButton (loadWithClientDataButton, loadWithClientDataLook, "Load preset and client data");
    // The two load buttons have their own looks because shimmer is switched per look; the form
    // buttons all share formLook.
    menuButton (createButton, formLook, "Create new preset");
    menuButton (saveButton, formLook, "Save preset");
    menuButton (saveWithClientDataButton, formLook, "Save preset and client data");
    menuButton (cancelButton, formLook, "Cancel");
    menuButton (openFolderButton, formLook, "Open presets folder");
    menuButton (importButton, formLook, "Import presets");
    menuButton (replaceButton, formLook, "Replace preset");
    menuButton (keepEditingButton, formLook, "Keep editing");
    menuButton (okButton, formLook, "OK");

    // These three show on the first browse even before any view is set.
    createButton.setVisible (true);
    openFolderButton.setVisible (true);
    importButton.setVisible (true);

    loadButton.onClick = [this] { loadSelected (false); };
    loadWithClientDataButton.onClick = [this] { loadSelected (true); };
    createButton.onClick = [this] { showCreateForm(); };
    saveButton.onClick = [this] { save (false); };
    saveWithClientDataButton.onClick = [this] { save (true); };
    cancelButton.onClick = [this] { cancel(); };
    openFolderButton.onClick = [this] { openPresetsFolder(); };
    importButton.onClick = [this] { importPresets(); };
    replaceButton.onClick = [this] { replaceConfirmed(); };
    keepEditingButton.onClick = [this] { keepEditing(); };
    okButton.onClick = [this] { showBrowseControls(); };

    nameEditor.setMultiLine (false, false);
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setFont (metrics.font1);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, palette.colour1);
    nameEditor.setColour (juce::TextEditor::textColourId, palette.colour5);
    nameEditor.setColour (juce::TextEditor::outlineColourId, palette.colour4);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, palette.colour4);
    // The placeholder is drawn in a dimmed text colour.
    nameEditor.setTextToShowWhenEmpty ("Your preset name...", palette.colour5.withAlpha (placeholderAlpha));
    // Escape reaches the page, which closes.
    nameEditor.setEscapeAndReturnKeysConsumed (false);
    addChildComponent (nameEditor);

    // Read-only, wrapping, and never focused: a place to show messages, not an input.
    messageBox.setMultiLine (true, true);
    messageBox.setReadOnly (true);
    messageBox.setCaretVisible (false);
    messageBox.setScrollbarsShown (true);
    messageBox.setFont (metrics.font4);
    messageBox.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    messageBox.setColour (juce::TextEditor::textColourId, palette.colour5);
    messageBox.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    messageBox.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    messageBox.setWantsKeyboardFocus (false);
    messageBox.setMouseClickGrabsKeyboardFocus (false);
    addChildComponent (messageBox);

    // Drags over the rows reach the page too, so a drag's release is no
    // click on the row under it.
    userViewport.addMouseListener (this, true);
    stockViewport.addMouseListener (this, true);
}

PresetsComponent::~PresetsComponent()
{
    // No timeout may fire after the page is gone.
    stopTimer();
    userViewport.removeMouseListener (this);
    stockViewport.removeMouseListener (this);

    // Every button lets go of its look before the looks, as members, are destroyed.
    for (auto* button : { &userTab, &stockTab, &loadButton, &loadWithClientDataButton, &createButton, &saveButton,
                          &saveWithClientDataButton, &cancelButton, &openFolderButton, &importButton, &replaceButton,
                          &keepEditingButton, &okButton })
        button->setLookAndFeel (nullptr);
}

Presets* PresetsComponent::store() const noexcept
{
    // Null when the page has no processor; each caller checks it.
    return processor != nullptr ? &processor->presetStore : nullptr;
}

//==============================================================================
void PresetsComponent::showPresets (int mode)
{
    // The mode is stored even when the page then stays as it is.
    pageMode = mode;
    // A mode with no product type or a page with no store leaves everything unchanged and hidden.
    if (ProductTypes::forPageMode (mode) == ProductType::None || store() == nullptr)
        return;

    // Opening again abandons a save still waiting for the client.
    if (view == View::waitingForClient)
        store()->cancelClientSave();

    // presetsForPage picks, from each store list, the presets suited to this mode.
    stockList.setPresets (presetsForPage (store()->getStockPresets(), mode));
    userList.setPresets (presetsForPage (store()->getUserPresets(), mode));

    // The rows are new, so no earlier selection stays.
    selectedName.reset();
    selectedData.reset();
    selectedClientData.reset();
    setLoadShimmer (loadLook, false);
    setLoadShimmer (loadWithClientDataLook, false);

    showBrowseControls();

    setVisible (true);
    // Bringing the page to the front also takes keyboard focus, so Escape works at once.
    toFront (true);
}

void PresetsComponent::showBrowseControls()
{
    // With no text, setView leaves the message box hidden.
    messageBox.clear();
    setView (View::browsing);

    userTab.setVisible (true);
    stockTab.setVisible (true);
    // Browsing always starts on the User tab.
    userTabLook.selectionState = PageSwitcherButtonLookAndFeel::selected;
    stockTabLook.selectionState = PageSwitcherButtonLookAndFeel::unselected;
    userViewport.setVisible (true);
    stockViewport.setVisible (false);

    const bool selected = selectedName.has_value();
    loadButton.setVisible (selected);
    loadButton.setEnabled (selected);
    // Chain pages never offer loading with client data.
    loadWithClientDataButton.setVisible (selected && ! ProductTypes::isChainPage (pageMode));
    // Enabled only when the selected preset carries client state.
    loadWithClientDataButton.setEnabled (selectedClientData.has_value());
    setLoadShimmer (loadWithClientDataLook, loadWithClientDataButton.isEnabled());

    createButton.setVisible (true);
    // The folder and import buttons share space with the load buttons, so they show only when
    // nothing is selected.
    openFolderButton.setVisible (! selected);
    importButton.setVisible (! selected);

    // The list height depends on which buttons show, so the layout is redone.
    resized();
    repaint();
}

void PresetsComponent::clearSelection()
{
    userList.clearHighlights();
    stockList.clearHighlights();
    selectedName.reset();
    selectedData.reset();
    selectedClientData.reset();
    setLoadShimmer (loadLook, false);
    setLoadShimmer (loadWithClientDataLook, false);
    repaint();
}

void PresetsComponent::setLoadShimmer (MenuButtonLookAndFeel& look, bool on)
{
    look.shimmer = on;
    // Starting from step 0 makes each shimmer begin from the same point.
    look.shimmerStep = 0;
}

void PresetsComponent::showUserTab()
{
    showTab (true);
}

void PresetsComponent::showStockTab()
{
    showTab (false);
}

void PresetsComponent::showTab (bool user)
{
    const auto state = [] (bool shown)
    { return shown ? PageSwitcherButtonLookAndFeel::selected : PageSwitcherButtonLookAndFeel::unselected; };
    userViewport.setVisible (user);
    userTabLook.selectionState = state (user);
    stockViewport.setVisible (! user);
    stockTabLook.selectionState = state (! user);
    // Switching tabs drops the selection made in the other list.
    clearSelection();
}

void PresetsComponent::presetSelected (const Presets::Preset& preset)
{
    selectedName = preset.name;
    selectedData = preset.data;
    // The load button shimmers to point at the new choice.
    setLoadShimmer (loadLook, true);

    loadButton.setVisible (true);
    loadButton.setEnabled (true);
    loadWithClientDataButton.setVisible (! ProductTypes::isChainPage (pageMode));

    // A record without client data leaves nothing of an earlier selection.
    if (preset.hasClientData && preset.clientData.has_value())
        selectedClientData = preset.clientData;
    else
        selectedClientData.reset();

    loadWithClientDataButton.setEnabled (selectedClientData.has_value());
    setLoadShimmer (loadWithClientDataLook, loadWithClientDataButton.isEnabled());

    importButton.setVisible (false);
    openFolderButton.setVisible (false);

    (userViewport.isVisible() ? stockList : userList).clearHighlights();

    // The load button is now visible, which shortens the list.
    resized();
    repaint();
}

void PresetsComponent::loadSelected (bool withClientData)
{
    // Nothing is loaded without a selection, and loading with client data needs the preset's
    // client state.
    if (processor == nullptr || ! selectedName.has_value() || ! selectedData.has_value())
        return;
    if (withClientData && ! selectedClientData.has_value())
        return;

    // The load is queued on the processor and the page hides right away.
    processor->queuePresetLoad (*selectedName, *selectedData,
                                withClientData ? selectedClientData : std::optional<juce::String>());
    setVisible (false);
}

//==============================================================================
void PresetsComponent::setView (View newView)
{
    view = newView;

    // The timer runs only while waiting for the client.
    if (view != View::waitingForClient)
        stopTimer();

    const bool form = view == View::creating || view == View::waitingForClient;

    // Browse controls are hidden in every other view; in browsing, showBrowseControls shows them
    // afterwards.
    if (view != View::browsing)
        for (juce::Component* c : { (juce::Component*) &userTab, (juce::Component*) &stockTab, (juce::Component*) &userViewport,
                                    (juce::Component*) &stockViewport, (juce::Component*) &loadButton,
                                    (juce::Component*) &loadWithClientDataButton, (juce::Component*) &createButton,
                                    (juce::Component*) &openFolderButton, (juce::Component*) &importButton })
            c->setVisible (false);

    // The name stays visible while a replace is confirmed, but disabled.
    nameEditor.setVisible (form || view == View::confirmingReplace);
    cancelButton.setVisible (form);
    saveButton.setVisible (form);
    saveWithClientDataButton.setVisible (form && ! ProductTypes::isChainPage (pageMode));
    replaceButton.setVisible (view == View::confirmingReplace);
    keepEditingButton.setVisible (view == View::confirmingReplace);
    okButton.setVisible (view == View::notice);
    // The message box shows only when it has text.
    messageBox.setVisible (view != View::browsing && messageBox.getTotalNumChars() > 0);

    // The editor and save buttons are disabled while waiting or confirming, so a second save
    // cannot start.
    setFormEnabled (view == View::creating);
}

void PresetsComponent::setFormEnabled (bool enabled)
{
    nameEditor.setEnabled (enabled);
    saveButton.setEnabled (enabled);
    saveWithClientDataButton.setEnabled (enabled);
}

void PresetsComponent::showFormMessage (const juce::String& message)
{
    messageBox.setText (message, false);
    // An error message returns the page to the form, the name kept, so the user can correct it.
    setView (View::creating);
    resized();
}

void PresetsComponent::showNotice (const juce::String& message)
{
    messageBox.setText (message, false);
    setView (View::notice);
    resized();
}

void PresetsComponent::showCreateForm()
{
    nameEditor.setText ({}, false);   // its undo history too
    messageBox.clear();
    setView (View::creating);
    resized();

    // Focus is taken only when the page is on screen.
    if (isShowing())
        nameEditor.grabKeyboardFocus();
}

void PresetsComponent::save (bool withClientData)
{
    // Save buttons act only from the create form.
    if (view != View::creating || processor == nullptr)
        return;

    const auto name = nameEditor.getText().trim();
    // An empty name, or a mode with nothing to save for, is ignored without a message.
    if (name.isEmpty() || saveKindsFor (pageMode, withClientData).isEmpty())
        return;

    const auto check = UserSettingsFile::checkPresetName (name);
    if (check.failed())
    {
        showFormMessage (check.getErrorMessage());
        return;
    }

    // Another preset under this name is replaced only when the user says so.
    const auto existing = processor->settingsFile.getPresetFile (name);
    if (existing.existsAsFile())
    {
        // The name and the choice are held until the user answers the replace question.
        pendingName = name;
        pendingWithClientData = withClientData;
        messageBox.setText (replaceQuestion (UserSettingsFile::presetDisplayName (existing)), false);
        setView (View::confirmingReplace);
        resized();
        return;
    }

    saveNow (name, withClientData);
}

void PresetsComponent::replaceConfirmed()
{
    // Acts only while the question is showing.
    if (view == View::confirmingReplace)
        saveNow (pendingName, pendingWithClientData);
}

void PresetsComponent::keepEditing()
{
    // Back to the form with the typed name kept.
    messageBox.clear();
    setView (View::creating);
    resized();
}

void PresetsComponent::saveNow (const juce::String& name, bool withClientData)
{
    const auto kinds = saveKindsFor (pageMode, withClientData);
    if (store() == nullptr || kinds.isEmpty())
        return;

    if (! withClientData)
    {
        const auto result = store()->savePreset (name, kinds, false);
        if (result.succeeded())
            showPresets (pageMode);
        else
            showFormMessage (result.message);
        return;
    }

    // The outcome arrives on the link's thread once the client answers.
    const int number = ++saveNumber;
    // The page may be gone when the answer arrives; the safe pointer is then null.
    juce::Component::SafePointer<PresetsComponent> page (this);
    const auto result = store()->savePreset (name, kinds, true, [page, number] (const Presets::SaveResult& outcome)
    {
        // The outcome is passed on to the message thread before the page is touched.
        juce::MessageManager::callAsync ([page, number, outcome]
        {
            if (auto* p = page.getComponent())
                p->clientSaveFinished (number, outcome);
        });
    });

    // For example, no client connected; the form shows why.
    if (! result.succeeded())
    {
        showFormMessage (result.message);
        return;
    }

    messageBox.setText (waitingForClientText (pageMode), false);
    setView (View::waitingForClient);
    resized();
    // If the client has not answered when the timer fires, clientAnswerTimedOut gives up.
    startTimer (clientAnswerTimeoutMs);
}

void PresetsComponent::clientSaveFinished (int number, const Presets::SaveResult& result)
{
    // An outcome that is stale, or that arrives after a cancel or timeout, is dropped.
    if (number != saveNumber || view != View::waitingForClient)
        return;

    stopTimer();

    if (! result.succeeded())
    {
        showFormMessage (result.message);
        return;
    }

    // showPresets makes the page visible; a page the user had hidden is hidden again.
    const bool wasVisible = isVisible();
    view = View::browsing;   // nothing waits any more
    // With the view already set to browsing, showPresets does not cancel the save that has just
    // finished.
    showPresets (pageMode);
    setVisible (wasVisible);

    // Saved, but not as asked (the client's state could not be read).
    if (result.message.isNotEmpty())
        showNotice (result.message);
}

void PresetsComponent::clientAnswerTimedOut()
{
    // The timeout acts once.
    stopTimer();
    if (view != View::waitingForClient || store() == nullptr)
        return;

    // When the answer has just arrived, its outcome follows instead.
    if (store()->cancelClientSave())
        showFormMessage (clientDidNotAnswerText (pageMode));
}

void PresetsComponent::timerCallback()
{
    clientAnswerTimedOut();
}

void PresetsComponent::cancel()
{
    // A pending client save is abandoned before the page returns to browsing.
    if (view == View::waitingForClient && store() != nullptr)
        store()->cancelClientSave();

    stopTimer();
    // Set first, so showPresets does not cancel a second time.
    view = View::browsing;
    showPresets (pageMode);
}

//==============================================================================
void PresetsComponent::openPresetsFolder()
{
    if (processor == nullptr)
        return;

    const auto folder = processor->settingsFile.getFolder();
    // Nothing happens without a real, existing folder.
    if (folder == juce::File() || ! folder.isDirectory())
        return;

    // With no opener, or one that fails, the folder's location is shown instead.
    if (! folderOpener || ! folderOpener (folder))
        showNotice (noFileBrowserText (folder));
}

void PresetsComponent::importPresets()
{
    if (processor == nullptr)
        return;

    juce::Component::SafePointer<PresetsComponent> page (this);
    // The report comes through a callback; a page destroyed in between is skipped.
    processor->settingsFile.importPresets ([page] (const UserSettingsFile::ImportReport& report)
    {
        if (auto* p = page.getComponent())
            p->importFinished (report);
    });
}

void PresetsComponent::importFinished (const UserSettingsFile::ImportReport& report)
{
    // A report that arrives after the page was hidden changes nothing.
    if (! isVisible())
        return;

    showPresets (pageMode);

    const auto text = importReportText (report.renamed, report.refused);
    // A report with nothing renamed or refused shows no notice.
    if (text.isNotEmpty())
        showNotice (text);
}

//==============================================================================
void PresetsComponent::paint (juce::Graphics& g)
{
    // At least the design height, so the drawer fills a shorter page.
    const int height = juce::jmax (metrics.designHeight, getHeight());
    DrawerPaint::paintPageDrawer (g, palette, closingEdgeX, metrics.designWidth, height);
}

void PresetsComponent::resized()
{
    const int h = getHeight();

    titleLabel.setBounds (columnX, 32, 109, 32);
    createButton.setBounds (533, 28, 218, controlHeight);
    userTab.setBounds (columnX, 72, 164, 44);
    stockTab.setBounds (588, 72, 164, 44);

    // Import, load-with-client-data and OK share the bottom area; no view shows two of them at
    // once.
    importButton.setBounds (bottomButtonArea (h));
    openFolderButton.setBounds (bottomButtonArea (h).translated (0, -48));
    loadWithClientDataButton.setBounds (bottomButtonArea (h));
    loadButton.setBounds (columnX, loadButtonY (h, pageMode), columnWidth, controlHeight);

    // The list height depends on which of these buttons show, so every visibility change must be
    // followed by resized.
    const int listH = listHeight (h, pageMode, { openFolderButton.isVisible(), loadWithClientDataButton.isVisible(),
                                                 loadButton.isVisible() });
    for (auto* viewport : { &userViewport, &stockViewport })
        viewport->setBounds (columnX, listTop, columnWidth, listH);
    // The lists are narrower than the viewport by the scroll bar's width.
    userList.setBounds (0, 0, columnWidth - scrollBarThickness, userList.getContentHeight());
    stockList.setBounds (0, 0, columnWidth - scrollBarThickness, stockList.getContentHeight());

    nameEditor.setBounds (columnX, 72, columnWidth, controlHeight);
    cancelButton.setBounds (columnX, 120, columnWidth, controlHeight);
    saveButton.setBounds (columnX, 168, columnWidth, controlHeight);
    saveWithClientDataButton.setBounds (columnX, 216, columnWidth, controlHeight);

    replaceButton.setBounds (replaceButtonArea());
    keepEditingButton.setBounds (keepEditingButtonArea());
    okButton.setBounds (bottomButtonArea (h));

    // The message box is placed for the question, the notice or the form message, depending on the
    // view.
    messageBox.setBounds (view == View::confirmingReplace ? questionArea()
                        : view == View::notice            ? noticeArea (h)
                                                          : formMessageArea (h, pageMode));
}

void PresetsComponent::mouseDown (const juce::MouseEvent& e)
{
    // A press outside the drawer's panel closes the page.
    if (OverlayPress::closesDrawer (e, *this, closingEdgeX))
        setVisible (false);
}

void PresetsComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Only a movement past the drag threshold stops the rows from clicking.
    if (e.mouseWasDraggedSinceMouseDown())
    {
        userList.setIgnoreClicks (true);
        stockList.setIgnoreClicks (true);
    }
}

void PresetsComponent::mouseUp (const juce::MouseEvent&)
{
    // Cleared on every release, so the next press can click a row again.
    userList.setIgnoreClicks (false);
    stockList.setIgnoreClicks (false);
}

bool PresetsComponent::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    // Escape closes the page only when no modifier key is held; other keys are passed on.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! modifiers.isShiftDown() && ! modifiers.isCtrlDown()
        && ! modifiers.isAltDown() && ! modifiers.isCommandDown())
    {
        setVisible (false);
        return true;
    }
    return false;
}
