/*
 * Builds the overlay drawer of additional controls: a scrolling list of page entries, MIDI export,
 * undo and redo, syncing options, the MIDI channel and manual links, with a title and a disconnect
 * button around it. OverflowMenu owns a SettingsListComponent shown in a viewport and hands it
 * callbacks to lay the list out again, close the menu, and stop or restart drag-scrolling, so
 * rollers can be dragged without the list scrolling too. The list reads the manager's note control
 * under its processing lock, writes changes through setNoteControlDeferred, then shows or hides
 * rows in updateSyncingOptions, whose result decides the layout. configure stores the page mode
 * and stage index that later clicks use; each paint of the list refreshes undo, syncing and drag
 * state.
 */
#include "editor/pages/OverflowMenu.h"

#include "editor/look/DrawerPaint.h"
#include "editor/pages/DesktopOpener.h"
#include "editor/pages/ParametersComponent.h"
#include "editor/pages/PresetsComponent.h"
#include "editor/widgets/OverlayPress.h"
#include "editor/widgets/TextLabel.h"
#include "processor/ClientUpdates.h"
#include "processor/LumivaneAudioProcessor.h"

namespace
{
    // Width of the vertical scroll bar; layoutList takes it off the list's width so no row sits
    // under the bar.
    constexpr int scrollBarThickness = 6;
    // Half-opaque alpha shared by the separator lines and the version text.
    constexpr juce::uint8 lineAlpha = 0x80;

    // The settings the syncing rows show, read as the audio thread writes
    // them.
    NoteControlSettings noteControlOf (PitchSequencerManager& manager)
    {
        // The copy is made while the lock is held, so a write from the audio thread cannot land
        // partway through it.
        const juce::ScopedLock sl (manager.processingLock);
        return manager.noteControl;
    }
}

//==============================================================================
void OverflowMenu::IgnoreDragButton::mouseUp (const juce::MouseEvent& e)
{
    // Putting the button back to normal first means the base class handles the release of a button
    // that is no longer shown as pressed.
    if (ignoreClick)
        setState (buttonNormal);
    StandardButton::mouseUp (e);
}

// A value roller changed by horizontal or vertical drags with no text box; wheel, popup and
// keyboard focus are all turned off.
OverflowMenu::IgnoreDragSlider::IgnoreDragSlider()
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
    // With the wheel off, a wheel turn over a roller is left to the components around it instead
    // of changing the value.
    setScrollWheelEnabled (false);
    setPopupDisplayEnabled (false, false, nullptr);
    setWantsKeyboardFocus (false);
}

void OverflowMenu::IgnoreDragSlider::mouseDown (const juce::MouseEvent& e)
{
    // While a roller is pressed the viewport's drag-scrolling is paused, so one drag cannot both
    // change the value and scroll the list; the callback is tested for emptiness before it is
    // called.
    if (auto* list = findParentComponentOfClass<SettingsListComponent>(); list != nullptr && list->suspendDragScrolling)
        list->suspendDragScrolling();
    juce::Slider::mouseDown (e);
}

void OverflowMenu::IgnoreDragSlider::mouseUp (const juce::MouseEvent& e)
{
    // Pairs with mouseDown: drag-scrolling comes back once the roller is released.
    if (auto* list = findParentComponentOfClass<SettingsListComponent>(); list != nullptr && list->resumeDragScrolling)
        list->resumeDragScrolling();
    juce::Slider::mouseUp (e);
}

// Each roller look formats its value through OverflowMenuRules, so the text rules live in one
// place.
juce::String OverflowMenu::BarsRollerKnobLookAndFeel::valueText (float value) const
{
    return OverflowMenuRules::barsText (value);
}

juce::String OverflowMenu::MidiRollerKnobLookAndFeel::valueText (float value) const
{
    return OverflowMenuRules::midiNoteText (value);
}

juce::String OverflowMenu::CcRollerKnobLookAndFeel::valueText (float value) const
{
    return OverflowMenuRules::ccText (value);
}

//==============================================================================
OverflowMenu::SettingsListComponent::SettingsListComponent (LumivaneAudioProcessor& processorToUse, PitchSequencerManager& managerToUse,
                                                            ClientUpdates& updates, juce::AudioProcessorValueTreeState& state,
                                                            juce::UndoManager& undo, PresetsComponent& presets,
                                                            ParametersComponent* parameters,
                                                            std::function<void()> requestLayoutToUse, std::function<void()> closeMenuToUse,
                                                            std::function<void()> suspend, std::function<void()> resume)
    : requestLayout (std::move (requestLayoutToUse)),
      closeMenu (std::move (closeMenuToUse)),
      suspendDragScrolling (std::move (suspend)),
      resumeDragScrolling (std::move (resume)),
      processor (processorToUse),
      manager (managerToUse),
      clientUpdates (updates),
      parameterState (state),
      undoManager (undo),
      presetsPage (presets),
      parametersPage (parameters)
{
    // Every row is added hidden with addChildComponent; updateSyncingOptions,
    // setChainEntriesVisible or an explicit setVisible decides what shows. A minimum horizontal
    // scale of 1 keeps text from being squeezed, leaving fitTexts to pick a smaller font instead.
    const auto label = [this] (juce::Label& l, const juce::String& text, const juce::Font& font, juce::Justification justification)
    {
        TextLabel::show (l, text, font, justification);
        l.setMinimumHorizontalScale (1.0f);
        addChildComponent (l);
    };
    const auto rowLabel = [&] (juce::Label& l, const juce::String& text)
    {
        label (l, text, metrics.font2, juce::Justification::centredLeft);
    };
    const auto description = [&] (juce::Label& l, const juce::String& text)
    {
        label (l, text, metrics.font4, juce::Justification::topLeft);
    };
    // Buttons get the same colour on and off, so the toggle state does not change their look;
    // setStateColours later swaps background and text to mark a setting.
    const auto button = [this] (IgnoreDragButton& b, const juce::String& text)
    {
        b.setButtonText (text);
        b.setColour (juce::TextButton::buttonColourId, palette.colour1);
        b.setColour (juce::TextButton::buttonOnColourId, palette.colour1);
        b.setColour (juce::TextButton::textColourOffId, palette.colour5);
        b.setColour (juce::TextButton::textColourOnId, palette.colour5);
        b.setWantsKeyboardFocus (false);
        addChildComponent (b);
    };
    // Rollers step in whole numbers; the start value is set without notification so no listener
    // fires while building, and alt plus double-click returns to it.
    const auto roller = [this] (IgnoreDragSlider& r, juce::LookAndFeel& look, double low, double high, double start)
    {
        r.setLookAndFeel (&look);
        r.setRange (low, high, 1.0);
        r.setValue (start, juce::dontSendNotification);
        r.setDoubleClickReturnValue (true, start, juce::ModifierKeys::altModifier);
        addChildComponent (r);
    };

    // The pages.
    for (auto* b : { &presetsButton, &assignableParametersButton })
    {
        // The two page entries are the only buttons of this loop, and both are always visible.
        button (*b, b == &presetsButton ? "Presets" : "Assignable Parameters");
        b->setLookAndFeel (&pageEntryLook);
        b->setVisible (true);
    }
    presetsButton.onClick = [this] { openPresets(); };
    assignableParametersButton.onClick = [this] { openAssignableParameters(); };

    // MIDI export.
    label (exportLabel, "Export MIDI", metrics.font1, juce::Justification::centredLeft);
    // The export row starts hidden; setChainEntriesVisible shows it on chain pages.
    button (dragButton, "Drag MIDI out");
    dragButton.hoverCursor = juce::MouseCursor::DraggingHandCursor;
    roller (barsRoller, barsRollerLook, 1.0, 32.0, 4.0);
    // The drag is driven from onStateChange rather than onClick, so it can begin while the button
    // is held down instead of on release.
    dragButton.onStateChange = [this] { startMidiDrag(); };
    // Kept as a replaceable function; the default drags the rendered files out without letting the
    // target move them.
    startExternalDrag = [this] (const juce::StringArray& files)
    {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, this);
    };

    // Undo and redo.
    button (undoButton, "Undo");
    button (redoButton, "Redo");
    undoButton.setVisible (true);
    redoButton.setVisible (true);
    undoButton.onClick = [this] { undoClicked(); };
    redoButton.onClick = [this] { redoClicked(); };

    // Syncing options.
    label (syncingLabel, "Syncing options", metrics.font1, juce::Justification::centredLeft);
    syncingLabel.setVisible (true);
    for (auto* s : { &transportSwitcher, &midiMessagesSwitcher })
    {
        button (*s, s == &transportSwitcher ? "Transport" : "MIDI Messages");
        auto& look = s == &transportSwitcher ? transportSwitcherLook : midiMessagesSwitcherLook;
        look.compact = true;   // "MIDI Messages" does not fit half a row in the switchers' large font
        s->setLookAndFeel (&look);
        // Unlike the other buttons, the two mode switchers can take keyboard focus.
        s->setWantsKeyboardFocus (true);
        s->setVisible (true);
    }
    transportSwitcher.onClick = [this] { selectTransportMode(); };
    midiMessagesSwitcher.onClick = [this] { selectMidiMessagesMode(); };

    rowLabel (transportSyncingLabel, "Transport syncing");
    button (transportSyncingButton, "None");
    transportSyncingButton.onClick = [this] { cycleTransportSyncing(); };
    description (transportSyncingDescription, "How the sequencer synchronizes to your DAW's transport.");

    rowLabel (startNoteLabel, "Start note");
    // The note and CC rollers reach down to -1, the value updateSyncingOptions shows for an unset
    // setting through value_or (-1).
    roller (startNoteRoller, noteRollerLook, -1.0, 127.0, -1.0);
    rowLabel (stopNoteLabel, "Stop note");
    roller (stopNoteRoller, noteRollerLook, -1.0, 127.0, -1.0);
    description (startStopDescription, "Playback can started or stopped when Lumivane receives a MIDI note. This note will be "
                                       "omitted from sequencer output. Some DAWs may consider this note to be a different octave.");
    rowLabel (holdLabel, "Hold");
    button (holdButton, "On");
    holdButton.onClick = [this] { toggleHold(); };
    description (holdDescription, "When Hold is enabled, playback will last as long as the start note is held.");
    rowLabel (ccLabel, "CC Control");
    roller (ccRoller, ccRollerLook, -1.0, 127.0, -1.0);
    description (ccDescription, "Lumivane can start or stop playback based on the value of this CC number.");
    rowLabel (stopBehaviourLabel, "Stop behavior");
    button (stopBehaviourButton, "Stop and reset");
    stopBehaviourButton.onClick = [this] { toggleStopBehaviour(); };
    // Only these four rollers report to sliderValueChanged; the channel roller is driven by its
    // parameter attachment instead.
    for (auto* r : { &startNoteRoller, &stopNoteRoller, &ccRoller, &barsRoller })
        r->addListener (this);

    button (saveDefaultsButton, "Save syncing options as default");
    button (clearDefaultsButton, "Clear defaults");
    saveDefaultsButton.setVisible (true);
    clearDefaultsButton.setVisible (true);
    saveDefaultsButton.onClick = [this] { saveSyncingDefaults(); };
    clearDefaultsButton.onClick = [this] { clearSyncingDefaults(); };
    description (parameterNote, "Playback can also be controlled or automated by parameter.");
    // The note is drawn in the text colour faded toward colour3, set apart from the ordinary
    // descriptions.
    parameterNote.setColour (juce::Label::textColourId, palette.colour5.overlaidWith (palette.colour3.withAlpha (0.5f)));
    parameterNote.setVisible (true);

    // MIDI channel: the host parameter of the first output, when there is one.
    rowLabel (channelLabel, "MIDI Channel");
    roller (channelRoller, channelRollerLook, 1.0, 16.0, 1.0);
    // getParameter gives null when no parameter has that id; the roller is then left unattached
    // and only changes locally.
    if (auto* channel = parameterState.getParameter (LumivaneAudioProcessor::getMidiOutputChannelId (0)))
        channelAttachment = std::make_unique<juce::SliderParameterAttachment> (*channel, channelRoller,
                                                                                parameterState.undoManager);
    // Set after the attachment is made, so alt plus double-click returns the channel to 1 either
    // way.
    channelRoller.setDoubleClickReturnValue (true, 1.0, juce::ModifierKeys::altModifier);

    // Manuals: opened through the desktop's opener (no address is set on
    // the links, so they never launch one themselves).
    openAddress = [] (const juce::String& address) { return DesktopOpener::openUrl (address); };
    manualLink.onClick = [this] { if (openAddress) openAddress (OverflowMenuRules::manualAddress()); };
    videoManualLink.onClick = [this] { if (openAddress) openAddress (OverflowMenuRules::videoManualAddress()); };
    for (auto* link : { &manualLink, &videoManualLink })
    {
        link->setButtonText (link == &manualLink ? "Manual" : "Video manual");
        link->setFont (metrics.font1, false, juce::Justification::centred);
        link->setColour (juce::HyperlinkButton::textColourId, palette.colour5.overlaidWith (palette.colour3.withAlpha (0.5f)));
        // An empty tooltip keeps the links from showing anything on hover.
        link->setTooltip ({});
        link->setWantsKeyboardFocus (false);
        addAndMakeVisible (link);
    }
}

OverflowMenu::SettingsListComponent::~SettingsListComponent()
{
    // Released in the body, while the roller it is attached to still exists, before any member is
    // destroyed.
    channelAttachment.reset();
    for (auto* r : { &startNoteRoller, &stopNoteRoller, &ccRoller, &barsRoller })
        r->removeListener (this);

    // Looks are cleared so no child still points at a look-and-feel member while members are
    // destroyed.
    for (auto* r : { &barsRoller, &startNoteRoller, &stopNoteRoller, &ccRoller, &channelRoller })
        r->setLookAndFeel (nullptr);
    for (auto* b : { &presetsButton, &assignableParametersButton, &transportSwitcher, &midiMessagesSwitcher })
        b->setLookAndFeel (nullptr);
}

// The channel and export rows belong to chain pages only; configure passes
// ProductTypes::isChainPage of the page mode.
void OverflowMenu::SettingsListComponent::setChainEntriesVisible (bool visible)
{
    for (juce::Component* c : { (juce::Component*) &channelLabel, (juce::Component*) &channelRoller, (juce::Component*) &exportLabel,
                                (juce::Component*) &dragButton, (juce::Component*) &barsRoller })
        c->setVisible (visible);
}

// The second and third flags are inverted: they are true when the transport syncing row is hidden
// (MIDI messages mode) and when the stop note row is hidden.
OverflowMenuRules::ListVisibility OverflowMenu::SettingsListComponent::getVisibility() const
{
    // The rows decide, so the layout follows what updateSyncingOptions showed.
    return { exportLabel.isVisible(), ! transportSyncingButton.isVisible(), ! stopNoteRoller.isVisible() };
}

// Lays out the rows first, which sets contentHeight, then asks the menu to size the list to it and
// keep the scroll in range.
void OverflowMenu::SettingsListComponent::relayout()
{
    resized();
    if (requestLayout)
        requestLayout();
}

//==============================================================================
void OverflowMenu::SettingsListComponent::updateUndoRedoButtons()
{
    // Everything is read under the lock and the buttons are changed after it is released, so no UI
    // work runs while the processor is held.
    bool canUndo = false, canRedo = false;
    juce::String undoName, redoName;
    {
        // The undo manager is the processor's, guarded by its main lock.
        const juce::ScopedLock ml (processor.mainLock);
        canUndo = undoManager.canUndo();
        canRedo = undoManager.canRedo();
        undoName = canUndo ? undoManager.getUndoDescription() : juce::String();
        redoName = canRedo ? undoManager.getRedoDescription() : juce::String();
    }

    undoButton.setEnabled (canUndo);
    // An undo described as "Change step" gives "Undo Change step"; with nothing to undo the text
    // is plain "Undo".
    undoButton.setButtonText (undoName.isEmpty() ? juce::String ("Undo") : "Undo " + undoName);
    // Toggle state is cleared so the buttons never stay marked after a click.
    undoButton.setToggleState (false, juce::dontSendNotification);
    redoButton.setEnabled (canRedo);
    redoButton.setButtonText (redoName.isEmpty() ? juce::String ("Redo") : "Redo " + redoName);
    redoButton.setToggleState (false, juce::dontSendNotification);
}

void OverflowMenu::SettingsListComponent::setStateColours (juce::Button& b, bool inverted)
{
    // Inverted swaps background and text colour, the mark for a setting that is on.
    b.setColour (juce::TextButton::buttonColourId, inverted ? palette.colour5 : palette.colour1);
    b.setColour (juce::TextButton::textColourOffId, inverted ? palette.colour1 : palette.colour5);
}

void OverflowMenu::SettingsListComponent::updateTransportSyncingButton()
{
    // Values 0, 1 and 2 read "None", "Pause" and "Stop and reset"; any other value leaves the text
    // as it was. 1 and 2 also draw the button inverted.
    const int syncing = manager.playbackSyncing.load();
    if (syncing >= 0 && syncing <= 2)
        transportSyncingButton.setButtonText (syncing == 0 ? "None" : syncing == 1 ? "Pause" : "Stop and reset");
    setStateColours (transportSyncingButton, syncing == 1 || syncing == 2);
}

void OverflowMenu::SettingsListComponent::updateSyncingOptions()
{
    const auto control = noteControlOf (manager);

    // Active note control selects the MIDI messages switcher; otherwise the transport switcher is
    // selected.
    transportSwitcherLook.selectionState = control.active ? PageSwitcherButtonLookAndFeel::unselected
                                                          : PageSwitcherButtonLookAndFeel::selected;
    midiMessagesSwitcherLook.selectionState = control.active ? PageSwitcherButtonLookAndFeel::selected
                                                             : PageSwitcherButtonLookAndFeel::unselected;
    transportSwitcher.repaint();
    midiMessagesSwitcher.repaint();

    // Transport rows show only in transport mode, the note rows only in MIDI messages mode, and
    // the stop note only when hold is off, since with hold playback lasts while the start note is
    // held.
    for (juce::Component* c : { (juce::Component*) &transportSyncingLabel, (juce::Component*) &transportSyncingButton,
                                (juce::Component*) &transportSyncingDescription })
        c->setVisible (! control.active);
    for (juce::Component* c : { (juce::Component*) &startNoteLabel, (juce::Component*) &startNoteRoller,
                                (juce::Component*) &startStopDescription, (juce::Component*) &holdLabel,
                                (juce::Component*) &holdButton, (juce::Component*) &holdDescription, (juce::Component*) &ccLabel,
                                (juce::Component*) &ccRoller, (juce::Component*) &ccDescription,
                                (juce::Component*) &stopBehaviourLabel, (juce::Component*) &stopBehaviourButton })
        c->setVisible (control.active);
    stopNoteLabel.setVisible (control.active && ! control.hold);
    stopNoteRoller.setVisible (control.active && ! control.hold);

    updateTransportSyncingButton();

    if (control.active)
    {
        // Notifications are asynchronous; sliderValueChanged then compares each value with the
        // manager's setting and writes only one that differs.
        startNoteRoller.setValue (control.startNote.value_or (-1), juce::sendNotificationAsync);
        stopNoteRoller.setValue (control.stopNote.value_or (-1), juce::sendNotificationAsync);
        ccRoller.setValue (control.ccNumber.value_or (-1), juce::sendNotificationAsync);
        holdButton.setButtonText (control.hold ? "On" : "Off");
        setStateColours (holdButton, control.hold);
        stopBehaviourButton.setButtonText (control.pauseOnStop ? "Pause" : "Stop and reset");
        // The stop behaviour button is marked when it stops and resets, not when it pauses.
        setStateColours (stopBehaviourButton, ! control.pauseOnStop);
    }

    // Puts back the texts that saving or clearing defaults replaced with a result.
    saveDefaultsButton.setButtonText ("Save syncing options as default");
    clearDefaultsButton.setButtonText ("Clear defaults");

    // Visibility may have changed, and the layout follows visibility.
    relayout();
}

void OverflowMenu::SettingsListComponent::updateDragButton()
{
    // The text and enabled state change only on a transition, so repeated calls from paint do
    // nothing while the state holds.
    const bool playing = processor.playState.load() == LumivaneAudioProcessor::playing;

    if (! dragButton.isEnabled() && ! playing)
    {
        dragButton.setButtonText ("Drag MIDI out");
        dragButton.setEnabled (true);
    }
    else if (dragButton.isEnabled() && playing)
    {
        dragButton.setButtonText ("Pause to drag MIDI");
        dragButton.setEnabled (false);
    }
}

//==============================================================================
void OverflowMenu::SettingsListComponent::selectTransportMode()
{
    // A no-op when already in transport mode; the change goes through the manager's deferred
    // setter.
    auto control = manager.getNoteControl();
    if (! control.active)
        return;

    control.active = false;
    manager.setNoteControlDeferred (control);
    updateSyncingOptions();
}

void OverflowMenu::SettingsListComponent::selectMidiMessagesMode()
{
    // Turning control on pauses or stops playback, so that it waits for the
    // start note.
    auto control = manager.getNoteControl();
    // A no-op when note control is already active.
    if (control.active)
        return;

    control.active = true;
    manager.setNoteControlDeferred (control);
    updateSyncingOptions();
}

void OverflowMenu::SettingsListComponent::cycleTransportSyncing()
{
    const int current = manager.playbackSyncing.load();
    const int next = OverflowMenuRules::nextPlaybackSyncing (current);
    if (next != current)
        manager.setPlaybackSyncing (next, false);
    // The button is refreshed from the manager even when the value did not change.
    updateTransportSyncingButton();

    // The chain follows the host itself; a client is told.
    if (! ProductTypes::isChainPage (pageMode))
        clientUpdates.edited (ClientUpdates::syncing);
}

void OverflowMenu::SettingsListComponent::toggleHold()
{
    auto control = manager.getNoteControl();
    // Hold is flipped on a copy and written back whole with the rest of the note control.
    control.hold = ! control.hold;
    manager.setNoteControlDeferred (control);
    updateSyncingOptions();
}

void OverflowMenu::SettingsListComponent::toggleStopBehaviour()
{
    auto control = manager.getNoteControl();
    control.pauseOnStop = ! control.pauseOnStop;
    manager.setNoteControlDeferred (control);
    updateSyncingOptions();
}

void OverflowMenu::SettingsListComponent::sliderValueChanged (juce::Slider* slider)
{
    // The bars roller also reports here and is ignored; startMidiDrag reads its value directly.
    if (slider != &startNoteRoller && slider != &stopNoteRoller && slider != &ccRoller)
        return;

    const auto value = OverflowMenuRules::rollerSetting (slider->getValue());
    auto control = manager.getNoteControl();
    // A reference into the copy, picked by which roller changed, so one path updates any of the
    // three settings.
    auto& setting = slider == &startNoteRoller ? control.startNote : slider == &stopNoteRoller ? control.stopNote : control.ccNumber;
    // An equal value returns early, so echoes of updateSyncingOptions' own setValue calls write
    // nothing.
    if (setting == value)
        return;

    setting = value;
    manager.setNoteControlDeferred (control);
}

void OverflowMenu::SettingsListComponent::saveSyncingDefaults()
{
    // The button text reports whether the file was written.
    const bool written = processor.settingsFile.saveSyncingDefaults (manager);
    saveDefaultsButton.setButtonText (OverflowMenuRules::saveDefaultsResultText (written));
}

void OverflowMenu::SettingsListComponent::clearSyncingDefaults()
{
    // Every other key of the file (the window size, say) stays.
    const bool written = processor.settingsFile.clearPlaybackDefaults();
    clearDefaultsButton.setButtonText (OverflowMenuRules::clearDefaultsResultText (written));
}

void OverflowMenu::SettingsListComponent::undoClicked()
{
    // The button texts follow the new undo position at once.
    processor.undo();
    updateUndoRedoButtons();
}

void OverflowMenu::SettingsListComponent::redoClicked()
{
    processor.redo();
    updateUndoRedoButtons();
}

void OverflowMenu::SettingsListComponent::startMidiDrag()
{
    // onStateChange fires for hover, press and release; hover only sets the drag cursor, and only
    // a press while not playing renders a file.
    const auto state = dragButton.getState();
    if (state == juce::Button::buttonOver)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    if (state != juce::Button::buttonDown || processor.playState.load() == LumivaneAudioProcessor::playing)
        return;

    // The next block re-synchronises the chain with the host position.
    processor.lastHostPpq = 0.0;

    // Each drag renders a file of its own, and none is removed here: where
    // it was dropped may still read it, or keep it by reference.
    const int bars = juce::jlimit (1, 32, (int) barsRoller.getValue());
    // An unset export folder leaves the choice of folder to the manager.
    const auto path = exportFolder == juce::File() ? manager.renderMidiFile (bars) : manager.renderMidiFile (bars, exportFolder);
    // No file, no drag: an empty path or a path whose file does not exist ends here.
    if (path.isEmpty())
        return;

    if (! juce::File (path).existsAsFile())
        return;

    // An external drag needs a DragAndDropContainer above this component.
    if (juce::DragAndDropContainer::findParentDragContainerFor (this) != nullptr && startExternalDrag)
        startExternalDrag (juce::StringArray (path));
}

void OverflowMenu::SettingsListComponent::openPresets()
{
    // Without a destination there are no presets to show.
    presetsPage.showPresets (pageMode);
    if (closeMenu)
        closeMenu();
}

// With a parameters page the list is refreshed for the stage and page type and brought to front;
// without one the callback, if set, is given the same two values.
void OverflowMenu::SettingsListComponent::openAssignableParameters()
{
    if (parametersPage != nullptr)
    {
        parametersPage->parametersList.refresh (selectedStageIndex, ProductTypes::isChainPage (pageMode));
        parametersPage->resized();
        parametersPage->setVisible (true);
        parametersPage->toFront (true);
    }
    else if (onAssignableParameters)
    {
        onAssignableParameters (selectedStageIndex, ProductTypes::isChainPage (pageMode));
    }
    if (closeMenu)
        closeMenu();
}

//==============================================================================
void OverflowMenu::SettingsListComponent::paint (juce::Graphics& g)
{
    // The separator sits 16 px above the channel row, or above the manual link when the channel
    // row is hidden, inset 32 px from each side.
    const int y = channelLabel.isVisible() ? channelLabel.getY() : manualLink.getY();
    g.setColour (palette.colour5.withAlpha (lineAlpha));
    g.drawLine (32.0f, (float) (y - 16), (float) (getWidth() - 32), (float) (y - 16));

    // The list refreshes itself as the editor repaints it.
    updateUndoRedoButtons();
    // exchange clears the flag as it reads it, so each change to syncing is shown once.
    if (manager.syncingChanged.exchange (false))
        updateSyncingOptions();
    updateDragButton();
}

void OverflowMenu::SettingsListComponent::resized()
{
    // All bounds come from OverflowMenuRules::layoutList, fed by which rows are visible.
    const auto l = OverflowMenuRules::layoutList (getVisibility());

    presetsButton.setBounds (l.presets);
    assignableParametersButton.setBounds (l.assignableParameters);
    undoButton.setBounds (l.undo);
    redoButton.setBounds (l.redo);
    exportLabel.setBounds (l.exportLabel);
    dragButton.setBounds (l.dragButton);
    barsRoller.setBounds (l.barsRoller);
    syncingLabel.setBounds (l.syncingLabel);
    transportSwitcher.setBounds (l.transportSwitcher);
    midiMessagesSwitcher.setBounds (l.midiMessagesSwitcher);
    transportSyncingLabel.setBounds (l.transportSyncingLabel);
    transportSyncingButton.setBounds (l.transportSyncingButton);
    transportSyncingDescription.setBounds (l.transportSyncingDescription);
    startNoteLabel.setBounds (l.startNoteLabel);
    startNoteRoller.setBounds (l.startNoteRoller);
    stopNoteLabel.setBounds (l.stopNoteLabel);
    stopNoteRoller.setBounds (l.stopNoteRoller);
    startStopDescription.setBounds (l.startStopDescription);
    holdLabel.setBounds (l.holdLabel);
    holdButton.setBounds (l.holdButton);
    holdDescription.setBounds (l.holdDescription);
    ccLabel.setBounds (l.ccLabel);
    ccRoller.setBounds (l.ccRoller);
    ccDescription.setBounds (l.ccDescription);
    stopBehaviourLabel.setBounds (l.stopBehaviourLabel);
    stopBehaviourButton.setBounds (l.stopBehaviourButton);
    saveDefaultsButton.setBounds (l.saveDefaults);
    clearDefaultsButton.setBounds (l.clearDefaults);
    parameterNote.setBounds (l.parameterNote);
    channelLabel.setBounds (l.channelLabel);
    channelRoller.setBounds (l.channelRoller);
    manualLink.setBounds (l.manual);
    videoManualLink.setBounds (l.videoManual);

    // Stored for layoutList, which sizes the list to this height.
    contentHeight = l.contentHeight;
    fitTexts();
}

void OverflowMenu::SettingsListComponent::fitTexts()
{
    // The texts keep their sizes where they fit their places, and step
    // down where they would be cut.
    const auto fit = [] (juce::Label& l, const juce::Array<juce::Font>& fonts, bool wrap)
    {
        // Fonts are fitted to the area inside the label's border; empty areas, such as unlaid-out
        // rows, keep their font.
        const auto area = l.getBorderSize().subtractedFrom (l.getLocalBounds());
        if (! area.isEmpty())
            l.setFont (OverflowMenuRules::largestFittingFont (fonts, l.getText(), area.getWidth(), area.getHeight(), wrap));
    };

    // One-line labels try their candidate fonts in the order given; descriptions below may wrap.
    for (auto* l : { &transportSyncingLabel, &startNoteLabel, &stopNoteLabel, &holdLabel, &ccLabel, &stopBehaviourLabel, &channelLabel })
        fit (*l, { metrics.font2, metrics.font4, metrics.font5 }, false);

    for (auto* l : { &transportSyncingDescription, &startStopDescription, &holdDescription, &ccDescription, &parameterNote })
        fit (*l, { metrics.font4, metrics.font5, metrics.font6 }, true);

    // Both links in one size, the one the longer text fits.
    const auto linkArea = videoManualLink.getLocalBounds().reduced (1, 0);
    if (! linkArea.isEmpty())
    {
        const auto font = OverflowMenuRules::largestFittingFont ({ metrics.font1, metrics.font2, metrics.font4 },
                                                                 videoManualLink.getButtonText(), linkArea.getWidth(),
                                                                 linkArea.getHeight(), false);
        for (auto* link : { &manualLink, &videoManualLink })
            link->setFont (font, false, juce::Justification::centred);
    }
}

//==============================================================================
OverflowMenu::OverflowMenu (LumivaneAudioProcessor& processor, PitchSequencerManager& manager, ClientUpdates& updates,
                            juce::AudioProcessorValueTreeState& parameterState, juce::UndoManager& undoManager,
                            PresetsComponent& presets, ParametersComponent* parameters)
    : settingsList (processor, manager, updates, parameterState, undoManager, presets, parameters,
                    [this] { layoutList(); },
                    [this] { setVisible (false); },
                    [this] { viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never); },
                    [this] { viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all); })
{
    // The list's callbacks lay the list out again, hide the menu, and set the viewport's
    // scroll-on-drag to never or all.
    setWantsKeyboardFocus (true);

    TextLabel::show (titleLabel, "Additional Controls", metrics.font0, juce::Justification::centredLeft);
    titleLabel.setBorderSize ({});
    addAndMakeVisible (titleLabel);

    // The disconnect button uses a filled look in the same colours as the list's buttons.
    disconnectLook.filled = true;
    disconnectButton.setLookAndFeel (&disconnectLook);
    disconnectButton.setColour (juce::TextButton::buttonColourId, palette.colour1);
    disconnectButton.setColour (juce::TextButton::textColourOffId, palette.colour5);
    disconnectButton.setWantsKeyboardFocus (false);
    // Labelled for page mode 0 until configure gives the real mode.
    disconnectButton.setButtonText (OverflowMenuRules::disconnectText (0));
    disconnectButton.onClick = [this] { disconnectClicked(); };
    addAndMakeVisible (disconnectButton);

    // Only a vertical scroll bar is shown.
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    // false: the viewport does not own the list, which is a member of the menu.
    viewport.setViewedComponent (&settingsList, false);
    addAndMakeVisible (viewport);

    // The syncing rows are shown from the manager's state before the first paint.
    settingsList.updateSyncingOptions();
}

OverflowMenu::~OverflowMenu()
{
    // The list is unhooked before members are destroyed, so the viewport holds no pointer to it.
    viewport.setViewedComponent (nullptr, false);
    disconnectButton.setLookAndFeel (nullptr);
}

void OverflowMenu::configure (int pageMode, int selectedStageIndex, std::function<void()> onDisconnectToUse)
{
    // Page mode and stage index are kept in the list for later clicks on presets, parameters and
    // transport syncing.
    settingsList.pageMode = pageMode;
    settingsList.selectedStageIndex = selectedStageIndex;
    settingsList.setChainEntriesVisible (ProductTypes::isChainPage (pageMode));
    settingsList.updateUndoRedoButtons();
    settingsList.updateSyncingOptions();

    onDisconnect = std::move (onDisconnectToUse);
    // The button text follows the page mode just given.
    disconnectButton.setButtonText (OverflowMenuRules::disconnectText (pageMode));

    resized();
    setVisible (true);
    toFront (true);
}

void OverflowMenu::disconnectClicked()
{
    // The menu hides before the callback runs.
    setVisible (false);
    if (onDisconnect)
        onDisconnect();
}

void OverflowMenu::layoutList()
{
    // The scroll position is kept and clamped to the new height: content 900 high in a view 500
    // high gives maxY 400, so an old y of 600 becomes 400.
    const auto position = viewport.getViewPosition();
    settingsList.setBounds (0, 0, juce::jmax (0, viewport.getWidth() - scrollBarThickness), juce::jmax (0, settingsList.contentHeight));

    const int maxY = juce::jmax (0, settingsList.getHeight() - viewport.getMaximumVisibleHeight());
    viewport.setViewPosition (0, juce::jlimit (0, maxY, position.y));
}

std::vector<TextFit::Text> OverflowMenu::textsOf (juce::Component&)
{
    // The version at the top right.
    TextFit::Text t;
    // The version text, drawn by paint and also given to whatever fits texts through
    // TextFit::Source.
    t.text = juce::String ("v") + LUMIVANE_VERSION_STRING;
    t.font = metrics.font6;
    // A fixed area in design coordinates at the top right.
    t.area = { 704, 4, 76, 12 };
    t.justification = juce::Justification::topRight;
    t.minimumHorizontalScale = 1.0f;
    return { t };
}

void OverflowMenu::paint (juce::Graphics& g)
{
    const int panelLeft = OverflowMenuRules::panelLeft;
    // The drawer is painted at least design height, even in a shorter component.
    const int height = juce::jmax (metrics.designHeight, getHeight());
    DrawerPaint::paintPageDrawer (g, palette, panelLeft, metrics.designWidth, height);

    g.setColour (palette.colour5.withAlpha (lineAlpha));
    for (const auto& t : textsOf (*this))
        t.draw (g);

    // A separator 16 px above the disconnect button, from x 424 to 32 px short of the right edge.
    const float y = (float) (disconnectButton.getY() - 16);
    g.drawLine (424.0f, y, (float) (getWidth() - 32), y);
}

void OverflowMenu::resized()
{
    const int h = getHeight();
    titleLabel.setBounds (424, 32, 328, 32);
    // The viewport starts 80 px down and leaves 144 px: 80 above it and 64 below for the
    // disconnect row. At a height of 600 it is 456 high and the button sits at y 552.
    viewport.setBounds (OverflowMenuRules::panelLeft, 80, getWidth() - OverflowMenuRules::panelLeft, juce::jmax (0, h - 144));
    layoutList();
    disconnectButton.setBounds (424, h - 48, 328, 32);
}

void OverflowMenu::mouseDown (const juce::MouseEvent& e)
{
    // The drawer hides when OverlayPress::closesDrawer accepts the press, given the panel's left
    // edge.
    if (OverlayPress::closesDrawer (e, *this, OverflowMenuRules::panelLeft))
        setVisible (false);
}

void OverflowMenu::mouseDrag (const juce::MouseEvent&)
{
    // Dragging on the menu itself stops viewport drag-scrolling until the mouse is released.
    if (settingsList.suspendDragScrolling)
        settingsList.suspendDragScrolling();
}

void OverflowMenu::mouseUp (const juce::MouseEvent&)
{
    if (settingsList.resumeDragScrolling)
        settingsList.resumeDragScrolling();
}

bool OverflowMenu::keyPressed (const juce::KeyPress& key)
{
    // Any other key returns false so it passes on to other components.
    if (! OverflowMenuRules::isCloseKey (key))
        return false;

    setVisible (false);
    return true;
}
