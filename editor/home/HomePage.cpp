/*
 * Builds the home page: transport and header, stage navigation, a three-column block below the
 * stage panels, and overlay cards stacked in front. stagePanels holds one SequencerComponent per
 * chain module, guarded by panelLock and rebuilt from the manager's chain under chainLock.
 * selectStage and reloadAllStagePanels take chainLock before panelLock. `refresh` drains the
 * editor's chain events, follows transport, recording and reset state, and polls the selected
 * panel. It then lets the manager release modules those events retired. A selected stage shows
 * collapsed under a clickable scrim or is opened with `openStage`, which hides the lower block;
 * `closeStage` reverses it and records the state in the processor.
 */
#include "editor/home/HomePage.h"

#include "LumivaneImages.h"
#include "editor/modules/SequencerPanelFactory.h"
#include "editor/pages/SplashPage.h"
#include "engine/kinds/RhythmMidiModule.h"
#include "link/ClientLink.h"

namespace
{
    // ImageCache keys on the data, so an embedded image asked for twice is decoded once and
    // shared.
    juce::Image picture (const void* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    // Glyph strings used as button texts: up on the progression button, left on previous and Back,
    // right on next.
    const juce::String upTriangle = juce::String::charToString (0x25b4);
    const juce::String leftTriangle = juce::String::charToString (0x25c2);
    const juce::String rightTriangle = juce::String::charToString (0x25b8);

    // The module mode this page treats as transpose. It hides the edit-stages and view buttons,
    // and choosing it in the mode card turns the edit view off.
    constexpr int transposeMode = 2;
}

//==============================================================================
void HomePage::ScrimComponent::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Hover only changes painting: the scrim draws a faint rounded shade while the pointer is over
    // it and nothing otherwise.
    hovered = true;
    repaint();
}

void HomePage::ScrimComponent::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    hovered = false;
    repaint();
}

void HomePage::ScrimComponent::mouseDown (const juce::MouseEvent&)
{
    // The constructor sets onClick to open the selected stage. With no callback set, a press does
    // nothing.
    if (onClick)
        onClick();
}

void HomePage::ScrimComponent::paint (juce::Graphics& g)
{
    if (! hovered)
        return;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
}

//==============================================================================
juce::Colour HomePage::RecordButtonLookAndFeel::fillColour (bool highlighted, bool down) const
{
    // Recording swaps the base colour. A pressed button shifts it by 0.2 and a hovered one by
    // 0.05; pressed wins when both apply.
    const auto colour = isRecordingShown ? palette.colour9 : palette.colour5;
    if (down)
        return colour.contrasting (0.2f);
    if (highlighted)
        return colour.contrasting (0.05f);
    return colour;
}

void HomePage::RecordButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                              bool highlighted, bool down)
{
    g.setColour (fillColour (highlighted, down));
    // Drawn as an ellipse inset 5 px on each side. jmax keeps the size at zero for a button
    // smaller than 10 px.
    g.fillEllipse (5.0f, 5.0f, (float) juce::jmax (0, button.getWidth() - 10), (float) juce::jmax (0, button.getHeight() - 10));
}

//==============================================================================
HomePage::HomePage (LumivaneAudioProcessor& p, juce::AudioProcessorValueTreeState& state, juce::UndoManager& undo,
                    ClientLink& l, PitchSequencerManager& m)
    : processor (p),
      parameterState (state),
      link (l),
      manager (m),
      catalogue (m),
      rearrangeList (m),
      playButton (picture (LumivaneImages::icon_play_png, LumivaneImages::icon_play_pngSize)),
      pauseButton (picture (LumivaneImages::icon_pause_png, LumivaneImages::icon_pause_pngSize)),
      stopButton (picture (LumivaneImages::icon_stop_png, LumivaneImages::icon_stop_pngSize)),
      menuButton (picture (LumivaneImages::icon_menu_png, LumivaneImages::icon_menu_pngSize)),
      visualImage (picture (LumivaneImages::visual_texture_png, LumivaneImages::visual_texture_pngSize)),
      modePanel (m),
      progressionPanel (m),
      presetsPage (&p),
      parametersPage (p, m),
      overflowMenu (p, m, p.clientUpdates, state, undo, presetsPage, &parametersPage),
      scalePage (&p.clientUpdates, m),
      directionPanel (m, p.clientUpdates),
      glidePanel (m, p.clientUpdates)
{
    // Read first, because the sequence-length rocker's text and step lambdas set further down read
    // sequenceSettings.
    readSequenceSettings();
    // The scrim lies over a collapsed panel; clicking it opens whichever stage is selected at that
    // moment.
    scrim.onClick = [this] { openStage (selectedStage); };

    // Every label is centred, borderless and never squeezed (minimum scale 1), and lets clicks
    // pass through to what lies beneath.
    const auto setUpLabel = [this] (juce::Label& label, const juce::String& text, const juce::Font& font)
    {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, palette.colour5);
        label.setFont (font);
        label.setBorderSize ({});
        label.setMinimumHorizontalScale (1.0f);
        label.setInterceptsMouseClicks (false, false);
    };
    // Each button keeps a pointer to its look; the destructor sets every one set up here back to
    // nullptr.
    const auto setUpButton = [] (StandardButton& button, juce::LookAndFeel& look, const juce::String& text,
                                 std::function<void()> click)
    {
        button.setLookAndFeel (&look);
        button.setButtonText (text);
        button.onClick = std::move (click);
    };

    // 1-3: transport and record.
    playButton.onClick = [this] { playClicked(); };
    pauseButton.onClick = [this] { pauseClicked(); };
    stopButton.onClick = [this] { stopClicked(); };
    for (auto* button : { &playButton, &pauseButton, &stopButton })
        addAndMakeVisible (button);

    recordButton.setLookAndFeel (&recordLook);
    recordButton.onClick = [this] { recordClicked(); };
    // Added hidden: `updatePanelButtons` shows it only in chain mode, for a panel that supports
    // step recording.
    addChildComponent (recordButton);

    // The buttons start from the processor's play state as it is now. `refresh` follows later
    // changes through lastPlayState.
    const auto initial = HomePageRules::transportAtConstruction (processor.playState.load());
    setTransportButtonStates (initial.play, initial.pause, initial.stop);

    // 4: header.
    setUpLabel (headerLabel, {}, metrics.font4);
    addAndMakeVisible (headerLabel);

    // 5: navigation.
    setUpButton (previousButton, navigationLook, leftTriangle, [this] { selectStage (selectedStage - 1); });
    // Neither arrow checks the ends: `selectStage` ignores an index outside the panel range.
    setUpButton (nextButton, navigationLook, rightTriangle, [this] { selectStage (selectedStage + 1); });
    // -1 means append, handled at once. The other two queue an insert at the selected position or
    // just after it (see `openCatalogueToAdd`).
    setUpButton (appendButton, navigationLook, "+", [this] { openCatalogueToAdd (-1); });
    setUpButton (insertBeforeButton, navigationLook, "+", [this] { openCatalogueToAdd (selectedStage); });
    setUpButton (insertAfterButton, navigationLook, "+", [this] { openCatalogueToAdd (selectedStage + 1); });
    for (auto* button : { &previousButton, &nextButton, &appendButton, &insertBeforeButton, &insertAfterButton })
        addChildComponent (button);
    // Visibility comes from HomePageRules for the current mode, selection and panel count, so the
    // buttons start correct.
    updateNavigationButtons();

    // 6-8: the open stage's bottom row.
    backLook.accent = true;
    setUpButton (backButton, backLook, leftTriangle + " Back", [this] { closeStage(); });
    addChildComponent (backButton);

    stageViewLook.accent = true;
    // These sit in the window's bottom-right corner: their texts fill the
    // button and would otherwise touch the window's edge.
    stageViewLook.textSideInset = 4;
    // Toggles the open panel between its normal view and its stage-edit view.
    setUpButton (editStagesButton, stageViewLook, "Edit stages", [this] { setStageEditView (! stageEditView); });
    addChildComponent (editStagesButton);
    // Left empty here; `updatePanelButtons` fills it from the panel's toggle text when the button
    // is shown.
    setUpButton (viewButton, stageViewLook, {}, [this] { toggleSecondaryView(); });
    addChildComponent (viewButton);

    // 9: menu.
    menuButton.onClick = [this] { overflowMenu.configure (pageMode, selectedStage, [this] { disconnectFromClient(); }); };
    addAndMakeVisible (menuButton);

    // 10-11: stage button with the mode panel, progression button with its panel.
    stageButtonLook.textYOffset = 2;
    setUpButton (stageButton, stageButtonLook, {}, [this]
    {
        // Probability stages get no mode card, so the stage button does nothing for them or when
        // no panel is selected.
        auto* panel = getSelectedPanel();
        if (panel == nullptr || panel->getModuleKind() == PitchSequencerManager::Probability)
            return;

        // The callback runs after a mode is chosen. The panel rebuilds from its module and the
        // stage button and progression text follow. Switching to transpose also drops the edit
        // view and resets the secondary view, whose controls that mode hides.
        modePanel.showForStage (panel, selectedStage, stageButton.getBounds(), [this]
        {
            if (auto* selected = getSelectedPanel())
                selected->rebuildFromModule();
            updateStageButton();
            updateSequenceResetText();

            if (selectedStage < manager.getNumModules() && manager.getModuleMode (selectedStage) == transposeMode)
            {
                setStageEditView (false);
                if (auto* selected = getSelectedPanel())
                    selected->resetSecondaryView();
            }
        });
    });
    addChildComponent (stageButton);
    addChildComponent (modePanel);

    progressionLook.textYOffset = 2;
    setUpButton (progressionButton, progressionLook, "Change progression " + upTriangle, [this]
    {
        // The progression card works by stage index, so a selection outside the chain opens
        // nothing.
        if (selectedStage < 0 || selectedStage >= manager.getNumModules())
            return;

        progressionPanel.showForStage (selectedStage, pageMode, progressionButton.getBounds(), [this]
        {
            updateSequenceResetText();
            // A client plays its first (only) module; the chain plays no client.
            if (pageMode != midiChainMode)
                processor.clientUpdates.edited (ClientUpdates::module);
        });
    });
    addChildComponent (progressionButton);
    addChildComponent (progressionPanel);

    // 12-13: scale column.
    setUpLabel (scaleTitle, "Scale", metrics.font4);
    addAndMakeVisible (scaleTitle);
    // Filled now and set again on every paint from the scale page's display name.
    setUpLabel (scaleNameLabel, scalePage.getScaleDisplayName(), metrics.font1);
    addAndMakeVisible (scaleNameLabel);

    scaleChangeLook.halfPixelInset = true;
    // The scale card opens at the name label, in a form chosen by the page mode.
    setUpButton (scaleChangeButton, scaleChangeLook, "Change", [this] { scalePage.showAt (scaleNameLabel.getBounds(), pageMode); });
    addAndMakeVisible (scaleChangeButton);
    addChildComponent (scalePage);

    // 14-15: a client's looper settings.
    setUpLabel (looperSettingsTitle, "Looper settings", metrics.font4);
    addChildComponent (looperSettingsTitle);

    reverseLook.halfPixelInset = true;
    // Both looper cards are anchored on the looper-settings title.
    setUpButton (reverseButton, reverseLook, "Reverse", [this] { directionPanel.showForAnchor (looperSettingsTitle.getBounds()); });
    addAndMakeVisible (reverseButton);
    glideLook.halfPixelInset = true;
    setUpButton (glideButton, glideLook, "Glide", [this] { glidePanel.showForAnchor (looperSettingsTitle.getBounds()); });
    addAndMakeVisible (glideButton);
    addChildComponent (directionPanel);
    addChildComponent (glidePanel);

    // 16-17: the chain's sequence length and reset.
    sequenceLengthRocker.largeText = true;
    // The rocker pulls its text and allowed steps from the cached settings. Every change must
    // re-read the cache before update is called.
    sequenceLengthRocker.getText = [this] { return HomePageRules::sequenceLengthText (sequenceSettings.sequenceLengthBars); };
    sequenceLengthRocker.getStepEnablement = [this] { return HomePageRules::sequenceLengthSteps (sequenceSettings.sequenceLengthBars); };
    sequenceLengthRocker.onStep = [this] (int delta)
    {
        // The new length is clamped to the manager's bar range and passed through `turnOnReset`.
        // The cache is then re-read so the toggle text and rocker activity follow.
        const auto bars = juce::jlimit (PitchSequencerManager::minSequenceBars, PitchSequencerManager::maxSequenceBars,
                                        sequenceSettings.sequenceLengthBars + delta);
        manager.turnOnReset (bars);
        readSequenceSettings();
        followSequenceReset();
    };
    sequenceLengthRocker.update();
    // Starts inactive; `followSequenceReset` activates it only while the length type is not free
    // running.
    sequenceLengthRocker.setActive (false);
    addChildComponent (sequenceLengthRocker);

    resetLook.halfPixelInset = true;
    setUpButton (resetToggle, resetLook, "Off", [this] { toggleSequenceReset(); });
    addChildComponent (resetToggle);

    // 18-19: chain column.
    setUpLabel (sequenceResetTitle, "Sequence reset", metrics.font4);
    setUpLabel (chainTitle, "Chain", metrics.font4);
    setUpLabel (stageTitleLabel, {}, metrics.font1);
    setUpLabel (stageModeLabel, {}, metrics.font4);
    // Mode text uses the page's text colour at three-quarter opacity.
    stageModeLabel.setColour (juce::Label::textColourId, palette.colour5.withAlpha (0.75f));
    for (auto* label : { &sequenceResetTitle, &chainTitle, &stageTitleLabel, &stageModeLabel })
        addChildComponent (label);

    chainChangeLook.halfPixelInset = true;
    // Opens the catalogue to replace the selected stage's kind, with its delete action removing
    // the stage.
    setUpButton (chainChangeButton, chainChangeLook, "Change", [this] { openCatalogueToChangeKind(); });
    addChildComponent (chainChangeButton);
    rearrangeLook.halfPixelInset = true;
    setUpButton (rearrangeButton, rearrangeLook, "Rearrange", [this] { rearrangeList.open(); });
    addChildComponent (rearrangeButton);
    addChildComponent (rearrangeList);

    // 20: the open stage's rotated labels.
    setUpLabel (noteLengthLabel, "Note length", metrics.font4);
    setUpLabel (velocityLabel, "Velocity", metrics.font4);
    setUpLabel (secondaryViewLabel, {}, metrics.font4);
    for (auto* label : { &noteLengthLabel, &velocityLabel, &secondaryViewLabel })
        addChildComponent (label);

    // 21-22: the scrim over the panels, then the overlays in front of all.
    addAndMakeVisible (scrim);
    // Overlays are added last so they sit in front of everything. Stage panels are inserted at the
    // scrim's index, behind it.
    for (auto* overlay : std::initializer_list<juce::Component*> { &catalogue, &overflowMenu, &presetsPage, &parametersPage })
        addChildComponent (overlay);

    // 23: the first rebuild restores the processor's remembered stage.
    restoreStagePending = true;
}

HomePage::~HomePage()
{
    // Panels are removed first. Then each of the seventeen buttons given a look in the constructor
    // is detached from it.
    clearStagePanels();

    for (auto* button : { &recordButton, &scaleChangeButton, &chainChangeButton, &rearrangeButton, &resetToggle,
                          &reverseButton, &glideButton, &backButton, &editStagesButton, &viewButton, &stageButton,
                          &progressionButton, &previousButton, &nextButton, &appendButton, &insertBeforeButton,
                          &insertAfterButton })
        button->setLookAndFeel (nullptr);
}

//==============================================================================
int HomePage::getNumStagePanels() const
{
    // panelLock is re-entrant, so methods already holding it can call these getters.
    const juce::ScopedLock pl (panelLock);
    return (int) stagePanels.size();
}

SequencerComponent* HomePage::getStagePanel (int index) const
{
    const juce::ScopedLock pl (panelLock);
    // Any index outside the panels, such as a selection left past a shrunken chain, gives nullptr;
    // callers test for it.
    return juce::isPositiveAndBelow (index, (int) stagePanels.size()) ? stagePanels[(size_t) index].get() : nullptr;
}

SequencerComponent* HomePage::getSelectedPanel() const
{
    return getStagePanel (selectedStage);
}

HomePageLayout HomePage::getLayout() const
{
    // Layout depends on whether a stage is open, whether the first stage is selected, and whether
    // the rearrange button shows.
    return HomePageLayout::compute (metrics, getWidth(), getHeight(),
                                    { stageOpen, selectedStage == 0, rearrangeButton.isVisible() });
}

void HomePage::readSequenceSettings()
{
    // A copy of the manager's context. Methods that change reset or length re-read it after the
    // change before updating the controls.
    sequenceSettings = manager.getModuleContext();
}

//==============================================================================
void HomePage::refresh()
{
    ++refreshCount;

    // What needs the processing lock is read before the chain lock is
    // taken: a block holds the processing lock while it takes the chain lock.
    readSequenceSettings();
    const int playState = processor.playState.load();
    const bool recording = manager.isRecording();

    // Held to the end of `refresh`, so the event queue, the module count and panel creation are
    // all read against the chain under one lock.
    const juce::ScopedLock cl (manager.chainLock);

    if (isVisible())
    {
        ChainEvent event;
        // Events are answered in queue order: an insert rebuilds and selects, a kind change
        // rebuilds one panel, a removal or reload rebuilds all.
        while (manager.takeChainEvent (PitchSequencerManager::Follower::editor, event))
            answerChainEvent (event);

        // Events lost to a full queue leave the panels out of step with the
        // chain: rebuilt from the chain as it is.
        if (pageMode != noPageMode && getNumStagePanels() != manager.getNumModules())
            reloadAllStagePanels();
    }
    else
    {
        // A hidden page is rebuilt from the chain before it shows; until
        // then it holds no panel, so no module is kept for it.
        manager.discardChainEvents (PitchSequencerManager::Follower::editor);
        if (getNumStagePanels() > 0)
            clearStagePanels();
    }

    // exchange(false) reads and clears the flag in one step, so a change raised between a read and
    // a clear is not lost.
    if (manager.sequenceLengthChanged.exchange (false))
        sequenceLengthRocker.update();

    // The flag is consumed even while closed, when no progression button is shown.
    if (manager.progressionTypeChanged.exchange (false) && stageOpen)
    {
        updateSequenceResetText();
        updateProgressionButtonVisibility();
    }

    // When `transportForPlayState` maps nothing for a state, the buttons stay as they are.
    // lastPlayState still moves on, so that state is not retried each refresh.
    if (playState != lastPlayState)
    {
        if (const auto states = HomePageRules::transportForPlayState (playState))
            setTransportButtonStates (states->play, states->pause, states->stop);
        lastPlayState = playState;
    }

    // Repainted only when the shown recording state differs from the manager's.
    if (recordButton.isVisible() && recordLook.isRecordingShown != recording)
    {
        recordLook.isRecordingShown = recording;
        recordButton.repaint();
    }

    // Keeps the toggle's text and the rocker's activity in step with the settings read at the top.
    if (resetToggle.isVisible())
        followSequenceReset();

    // Held for the rest of `refresh` so stagePanels stays as it is while the selected panel is
    // polled and its visual rendered.
    const juce::ScopedLock pl (panelLock);

    // Host automation moved the octave: the mode card's knob shows it.
    if (processor.sequenceSettingChanged.exchange (false) && modePanel.isVisible())
        modePanel.refresh();

    if (auto* panel = getSelectedPanel())
    {
        // The panel may set needsSiblingRefresh during poll. The page then refreshes any open
        // card, the titles and the progression text, and clears the flag.
        panel->poll();
        if (panel->needsSiblingRefresh)
        {
            if (progressionPanel.isVisible())
                progressionPanel.refresh();
            if (modePanel.isVisible())
                modePanel.refresh();
            // Undo or a load may have changed the mode too.
            followStageMode();
            updateSequenceResetText();
            panel->needsSiblingRefresh = false;
        }
        // Called on every refresh with a selected panel; `renderVisual` returns at once unless the
        // panel's redrawVisual is set.
        renderVisual();
    }

    // modeChanged is set by the mode card and consumed here.
    if (modePanel.modeChanged)
    {
        followStageMode();
        modePanel.modeChanged = false;
    }

    // Every event taken above is answered: the modules they replaced are
    // no panel's any more.
    manager.releaseRetiredModules();
}

void HomePage::followStageMode()
{
    // Button visibility depends on the mode, since transpose hides the stage controls. It is
    // recomputed only while open, and the view button's text is left as the current view set it.
    if (stageOpen)
        updatePanelButtons (selectedStage, false);
    updateStageTitle();
    updateStageButton();
}

void HomePage::answerChainEvent (const ChainEvent& event)
{
    switch (event.kind)
    {
        case ChainEvent::settingsReloaded:
            // The rocker reads sequenceSettings, which `refresh` re-read before draining events.
            sequenceLengthRocker.update();
            break;

        case ChainEvent::moduleKindChanged:
            // Only the changed panel is rebuilt. A closed page then re-checks its scrim; an open
            // one, the progression text and button.
            createStagePanel (event.index, false);
            if (! stageOpen)
                updateScrim();
            else
            {
                updateSequenceResetText();
                updateProgressionButtonVisibility();
            }
            break;

        case ChainEvent::moduleInserted:
            // Every later index moved, so all panels are rebuilt before the inserted stage is
            // selected.
            createAllStagePanels (false);
            selectStage (event.index);
            break;

        case ChainEvent::chainReordered:
        {
            // The reorder rebuild runs with the panel lock held throughout, so no reader of
            // stagePanels sees it half-reordered.
            const juce::ScopedLock pl (panelLock);
            createAllStagePanels (false);
            break;
        }

        case ChainEvent::chainReloaded:
        case ChainEvent::moduleRemoved:
            // Removal or reload can shrink the chain, so everything is rebuilt from it.
            reloadAllStagePanels();
            break;
    }
}

void HomePage::reloadAllStagePanels()
{
    const juce::ScopedLock cl (manager.chainLock);
    const juce::ScopedLock pl (panelLock);

    // Selection drops to 0 during the rebuild so panel creation shows index 0, then the old index
    // is restored if it still exists. With 4 stages and stage 3 selected, a removal leaves 3
    // panels and the selection stays 0.
    const int old = selectedStage;
    selectedStage = 0;
    clearStagePanels();
    createAllStagePanels (false);
    if (old < getNumStagePanels())
        selectStage (old);
}

//==============================================================================
void HomePage::createStagePanel (int index, bool takeLock)
{
    // With takeLock, the call re-enters itself under the chain lock, so the body always runs with
    // the chain held.
    if (takeLock)
    {
        const juce::ScopedLock cl (manager.chainLock);
        createStagePanel (index, false);
        return;
    }

    // An index outside the chain builds nothing.
    if (index < 0 || index >= manager.getNumModules())
        return;

    // The panel is built from the module before the panel lock is taken; only the array update
    // happens under it.
    PanelSetup setup;
    setup.processor = &processor;
    setup.link = PanelLink::to (processor.clientUpdates);
    setup.manager = &manager;
    setup.kind = manager.getModuleKind (index);
    setup.entryId = manager.getModuleEntryId (index);
    setup.module = manager.getModule (index);
    setup.pageMode = pageMode;
    auto panel = createSequencerPanel (setup);
    auto* created = panel.get();

    {
        const juce::ScopedLock pl (panelLock);
        const int count = (int) stagePanels.size();
        // With 2 panels, a panel for index 4 has no slot to go in, so the whole array is rebuilt
        // instead.
        if (index > count)
        {
            // The array is behind the chain: every panel is built afresh.
            panel.reset();
            createAllStagePanels (false);
            return;
        }

        if (index < count)
        {
            // The old panel is detached from the component tree before the assignment destroys it.
            auto& slot = stagePanels[(size_t) index];
            removeChildComponent (slot.get());
            slot = std::move (panel);
        }
        else
        {
            stagePanels.push_back (std::move (panel));
        }
    }

    // A new panel takes the current panel bounds and the page's open or closed state before it is
    // inserted.
    created->setBounds (getLayout().stagePanel);
    if (stageOpen)
        created->expand();
    else
        created->collapse();
    // Inserted at the scrim's index, so it sits behind the scrim and the overlays.
    addChildComponent (created, getIndexOfChildComponent (&scrim));

    // Only the selected index is made visible; every other panel is added hidden.
    if (index == selectedStage)
    {
        created->setVisible (true);
        updateScrim();
        // A new panel starts in its normal view; the page's controls for
        // the views follow it.
        if (stageEditView)
            setStageEditView (false);
        secondaryViewLabel.setVisible (false);
        updatePanelButtons (index, true);
    }

    updateNavigationButtons();
    updateStageTitle();
    applyLayout();
}

void HomePage::createAllStagePanels (bool takeLock)
{
    const juce::ScopedLock cl (manager.chainLock);
    juce::ignoreUnused (takeLock);   // re-entrant: held here either way

    // Each module's panel is built or replaced in turn with the lock already held.
    const int count = manager.getNumModules();
    for (int i = 0; i < count; ++i)
        createStagePanel (i, false);

    // One panel per entry, never more.
    const juce::ScopedLock pl (panelLock);
    // Panels past the module count are dropped: after a chain shrank from 5 to 3, the last two go.
    while ((int) stagePanels.size() > count)
    {
        removeChildComponent (stagePanels.back().get());
        stagePanels.pop_back();
    }
}

void HomePage::clearStagePanels()
{
    const juce::ScopedLock pl (panelLock);
    for (auto& panel : stagePanels)
    {
        // Each panel is hidden and detached before its owner is destroyed; shrink_to_fit then
        // frees the array's storage.
        panel->setVisible (false);
        removeChildComponent (panel.get());
    }
    while (! stagePanels.empty())
        stagePanels.pop_back();
    stagePanels.shrink_to_fit();
}

void HomePage::rebuildAllStages()
{
    ++rebuildCount;

    {
        const juce::ScopedLock cl (manager.chainLock);
        // Built from the chain as it is; what the events told is in it.
        manager.discardChainEvents (PitchSequencerManager::Follower::editor);
        // The old panels go and the chain is rebuilt under the chain lock. A selection past the
        // chain's end falls back to 0 first, so creation shows a valid panel.
        clearStagePanels();
        if (selectedStage >= manager.getNumModules())
            selectedStage = 0;
        createAllStagePanels (false);
    }
    // Released only after the chain lock is let go, once no panel holds the replaced modules.
    manager.releaseRetiredModules();

    const int remembered = processor.selectedStage.load();
    // restoreStagePending is true until the first rebuild ends. Only then are the processor's
    // remembered stage and its open state applied; every later rebuild closes the stage.
    if (restoreStagePending && juce::isPositiveAndBelow (remembered, getNumStagePanels()))
    {
        selectStage (remembered);
        if (processor.selectedStageExpanded.load())
        {
            openStage (selectedStage);
            restoreStagePending = false;
            return;
        }
    }

    closeStage();
    restoreStagePending = false;
}

void HomePage::selectStage (int index)
{
    // The chain lock comes before the panel lock, as everywhere else: the
    // title and the progression button read the chain under it.
    const juce::ScopedLock cl (manager.chainLock);
    const juce::ScopedLock pl (panelLock);

    if (! juce::isPositiveAndBelow (index, (int) stagePanels.size()))
        return;

    // Outside chain mode, any index maps to stage 0.
    const int target = pageMode == midiChainMode ? index : 0;
    for (auto& panel : stagePanels)
        panel->setVisible (false);
    auto* panel = stagePanels[(size_t) target].get();
    panel->setVisible (true);
    selectedStage = target;
    // Stored on the processor, where `rebuildAllStages` reads it back.
    processor.selectedStage = target;

    // A compact panel cannot stay open, so selecting one closes the stage.
    if (panel->isCompact())
        closeStage();

    if (! stageOpen)
        updateScrim();
    else
        updateProgressionButtonVisibility();

    updateNavigationButtons();
    updateStageTitle();
    updatePanelButtons (target, true);

    // Every selection starts in the normal view with no secondary view.
    setStageEditView (false);
    panel->resetSecondaryView();
    applyLayout();

    updateStageButton();
    updateSequenceResetText();
    renderVisual();
}

void HomePage::renderVisual()
{
    auto* panel = getSelectedPanel();
    if (panel == nullptr || ! panel->redrawVisual)
        return;

    // The parent paints the visual (drawSequenceVisual), in its own coordinates.
    const auto* target = getParentComponent();
    // The visual covers this page's bounds expressed in the parent's coordinates, or local bounds
    // when there is no parent.
    const auto area = target != nullptr ? target->getLocalArea (this, getLocalBounds()) : getLocalBounds();
    renderSequenceVisual (sequenceVisualState, panel->getStageKnobs(), panel->getStageStates(), target,
                          panel->getNumVisualStages(), area, visualImage, (float) processor.windowScale);
}

void HomePage::openStage (int index)
{
    stageOpen = true;
    headerLabel.setVisible (false);
    backButton.setVisible (true);
    menuButton.setVisible (true);
    backButton.toFront (false);

    // Called after stageOpen is set, because the stage controls are shown only while open.
    updatePanelButtons (index, true);

    updateStageButton();
    // The mode button exists only for chain stages.
    stageButton.setVisible (pageMode == midiChainMode);
    updateSequenceResetText();
    updateProgressionButtonVisibility();

    scalePage.close();
    scrim.setVisible (false);
    // Opening hides the scrim and the three-column block and expands every panel, not only the
    // selected one, so a later selection is already open.
    setLowerBlockVisible (false);

    {
        const juce::ScopedLock pl (panelLock);
        for (auto& panel : stagePanels)
            panel->expand();
    }
    applyLayout();
    // Recorded so the first rebuild of a later page reopens the stage.
    processor.selectedStageExpanded = true;
}

void HomePage::closeStage()
{
    stageOpen = false;
    headerLabel.setVisible (true);
    menuButton.setVisible (true);
    for (juce::Component* c : { (juce::Component*) &backButton, (juce::Component*) &editStagesButton,
                                (juce::Component*) &viewButton, (juce::Component*) &secondaryViewLabel,
                                (juce::Component*) &stageButton, (juce::Component*) &modePanel,
                                (juce::Component*) &progressionButton, (juce::Component*) &progressionPanel })
        c->setVisible (false);
    scalePage.close();

    updateScrim();
    setLowerBlockVisible (true);

    sequenceLengthRocker.update();
    // Leaving the edit view here also recomputes the navigation buttons from the rules.
    setStageEditView (false);

    const juce::ScopedLock pl (panelLock);
    if (auto* panel = getSelectedPanel())
        panel->resetSecondaryView();
    for (auto& panel : stagePanels)
        panel->collapse();
    applyLayout();
    processor.selectedStageExpanded = false;
}

void HomePage::setStageEditView (bool on)
{
    stageEditView = on;
    noteLengthLabel.setVisible (on);
    velocityLabel.setVisible (on);

    // In the edit view the navigation buttons are hidden. Leaving it recomputes them from the
    // rules rather than restoring their old state.
    if (on)
        for (auto* button : { &previousButton, &nextButton, &appendButton, &insertBeforeButton, &insertAfterButton })
            button->setVisible (false);
    else
        updateNavigationButtons();

    editStagesButton.setButtonText (on ? "Hide stages" : "Edit stages");

    const juce::ScopedLock pl (panelLock);
    if (auto* panel = getSelectedPanel())
    {
        panel->setStageEditView (on);
        // The panel rebuilds from its module after every switch.
        panel->rebuildFromModule();
    }
}

void HomePage::toggleSecondaryView()
{
    const juce::ScopedLock pl (panelLock);
    auto* panel = getSelectedPanel();
    if (panel == nullptr)
        return;

    // While a secondary view is showing, this returns the button's text and then the rotated
    // label's text. It returns nothing once the cycle is back at the normal view, and the normal
    // controls return.
    if (const auto texts = panel->nextSecondaryView())
    {
        secondaryViewLabel.setText (texts->second, juce::dontSendNotification);
        secondaryViewLabel.setVisible (true);
        for (auto* button : { &previousButton, &nextButton, &appendButton, &insertBeforeButton, &insertAfterButton })
            button->setVisible (false);
        viewButton.setButtonText (texts->first);
    }
    else
    {
        secondaryViewLabel.setVisible (false);
        updateNavigationButtons();
        viewButton.setButtonText (panel->getViewToggleText());
    }
}

//==============================================================================
void HomePage::updatePanelButtons (int index, bool updateViewText)
{
    auto* panel = getStagePanel (index);
    if (panel == nullptr)
        return;

    const bool chainMode = pageMode == midiChainMode;
    // The record button needs a step-recording panel and chain mode. Its colour is synced to the
    // manager whenever it is shown.
    recordButton.setVisible (panel->supportsStepRecording && chainMode);
    if (recordButton.isVisible())
        recordLook.isRecordingShown = manager.isRecording();

    // Transpose hides the edit-stages and view buttons even when the panel offers them.
    const bool inTranspose = index < manager.getNumModules() && manager.getModuleMode (index) == transposeMode;
    const bool stageControls = chainMode && stageOpen && ! inTranspose;
    editStagesButton.setVisible (panel->hasStageEditView && stageControls);
    viewButton.setVisible (panel->hasSecondaryView && stageControls);
    // With updateViewText false, the button keeps whatever text the current view gave it.
    if (viewButton.isVisible() && updateViewText)
        viewButton.setButtonText (panel->getViewToggleText());
}

void HomePage::updateScrim()
{
    const auto* panel = getSelectedPanel();
    // The scrim lies only over a collapsed, non-compact selected panel.
    scrim.setVisible (! stageOpen && panel != nullptr && ! panel->isCompact());
}

void HomePage::updateProgressionButtonVisibility()
{
    const juce::ScopedLock cl (manager.chainLock);
    const auto* panel = getSelectedPanel();
    // Shown only while open, for a selection that names a real module, on a panel that shows
    // progression, with a progression type other than Never.
    const bool namesEntry = juce::isPositiveAndBelow (selectedStage, manager.getNumModules())
                            && manager.getModule (selectedStage) != nullptr;
    progressionButton.setVisible (stageOpen && namesEntry && panel != nullptr && panel->showsProgression
                                  && manager.getModuleProgression (selectedStage).type != ProgressionType::Never);
}

void HomePage::setLowerBlockVisible (bool visible)
{
    for (juce::Component* c : { (juce::Component*) &scaleTitle, (juce::Component*) &scaleNameLabel,
                                (juce::Component*) &scaleChangeButton, (juce::Component*) &chainChangeButton,
                                (juce::Component*) &chainTitle, (juce::Component*) &stageTitleLabel })
        c->setVisible (visible);

    // Chain-only and client-only controls follow both the block's visibility and the page mode.
    setModeControlsVisible (visible && pageMode == midiChainMode, visible && pageMode != midiChainMode);
}

void HomePage::setModeControlsVisible (bool chainControls, bool clientControls)
{
    for (juce::Component* c : { (juce::Component*) &rearrangeButton, (juce::Component*) &stageModeLabel,
                                (juce::Component*) &sequenceLengthRocker, (juce::Component*) &resetToggle,
                                (juce::Component*) &sequenceResetTitle })
        c->setVisible (chainControls);

    for (juce::Component* c : { (juce::Component*) &looperSettingsTitle, (juce::Component*) &reverseButton,
                                (juce::Component*) &glideButton })
        c->setVisible (clientControls);
}

void HomePage::followSequenceReset()
{
    // Any length type other than free running counts as reset on.
    const bool resetOn = sequenceSettings.sequenceLengthType != (int) SequenceLengthType::FreeRunning;
    resetToggle.setButtonText (resetOn ? "On" : "Off");
    sequenceLengthRocker.setActive (resetOn);
}

void HomePage::updateNavigationButtons()
{
    // The rules get the page mode, the selection, the panel count and whether the chain is full.
    const auto v = HomePageRules::navigationVisibility (pageMode, selectedStage, getNumStagePanels(), manager.isChainFull());
    previousButton.setVisible (v.previous);
    nextButton.setVisible (v.next);
    appendButton.setVisible (v.append);
    insertBeforeButton.setVisible (v.insertBefore);
    insertAfterButton.setVisible (v.insertAfter);
}

void HomePage::updateStageTitle()
{
    const juce::ScopedLock cl (manager.chainLock);
    if (! juce::isPositiveAndBelow (selectedStage, manager.getNumModules()))
        return;

    const int kind = manager.getModuleKind (selectedStage);
    stageTitleLabel.setText (HomePageRules::stageTitle (pageMode, selectedStage, kind), juce::dontSendNotification);
    stageModeLabel.setText (HomePageRules::stageModeLabel (pageMode, kind, manager.getModuleMode (selectedStage)),
                            juce::dontSendNotification);
}

void HomePage::updateStageButton()
{
    // Defaults when the selection names no module: kind 0, mode 1 and the Mask rearrange mode. The
    // rearrange mode is read only from a rhythm module.
    int kind = 0, mode = 1, rearrangeMode = (int) RearrangeMode::Mask;
    {
        const juce::ScopedLock cl (manager.chainLock);
        if (juce::isPositiveAndBelow (selectedStage, manager.getNumModules()))
        {
            kind = manager.getModuleKind (selectedStage);
            mode = manager.getModuleMode (selectedStage);
            if (auto* beat = manager.getRhythmModule (selectedStage))
                rearrangeMode = beat->getData().rearrangeMode;
        }
    }
    // The text is built after the chain lock is released.
    stageButton.setButtonText (HomePageRules::stageButtonText (selectedStage, kind, mode, rearrangeMode));
}

void HomePage::updateSequenceResetText()
{
    // When no text comes back, the button keeps its previous one.
    if (const auto text = HomePageRules::progressionText (manager.getModuleProgression (selectedStage)))
        progressionButton.setButtonText (*text);
}

void HomePage::setTransportButtonStates (bool play, bool pause, bool stop)
{
    const auto apply = [] (StandardImageButton& button, bool on)
    {
        button.setEnabled (on);
        // The dim state first: moving between dim states makes a button
        // interactive again, which a disabled button must not stay.
        if (on)
            button.setUndimmed();
        else
            button.setDimmed();
        button.interactive = on;
    };
    apply (playButton, play);
    apply (pauseButton, pause);
    apply (stopButton, stop);
}

//==============================================================================
void HomePage::transportClicked (const std::function<void()>& action, bool play, bool pause, bool stop)
{
    // Nothing happens with no page mode. After play only pause and stop are enabled, after pause
    // play and stop, and after stop only play.
    if (pageMode == noPageMode)
        return;
    action();
    setTransportButtonStates (play, pause, stop);
}

void HomePage::playClicked()
{
    transportClicked ([this] { processor.play(); }, false, true, true);
}

void HomePage::pauseClicked()
{
    transportClicked ([this] { processor.pause(); }, true, false, true);
}

void HomePage::stopClicked()
{
    transportClicked ([this] { processor.stopAndReset(); }, true, false, false);
}

void HomePage::recordClicked()
{
    // A press while recording cancels and one while armed does nothing. Otherwise only a step
    // sequencer stage is armed.
    if (manager.isRecording())
    {
        manager.cancelStepRecording();
        return;
    }

    if (! manager.isRecordArmed() && manager.getModuleKind (selectedStage) == PitchSequencerManager::StepSequencer)
    {
        // Recording stops playback: the transport, the host's PLAY and a
        // client say so too, and play stays at hand to resume.
        if (processor.playState.load() == LumivaneAudioProcessor::playing)
        {
            processor.stopAndReset();
            setTransportButtonStates (true, false, false);
        }

        manager.armStepRecording (selectedStage);
    }
}

void HomePage::toggleSequenceReset()
{
    readSequenceSettings();
    // Free running switches reset on, with -1 as the length; any other type switches it off.
    // Settings are read before the change to decide and after it to show the result.
    if (sequenceSettings.sequenceLengthType == (int) SequenceLengthType::FreeRunning)
        manager.turnOnReset (-1);
    else
        manager.turnOffReset();

    readSequenceSettings();
    followSequenceReset();
}

//==============================================================================
void HomePage::openCatalogueToAdd (int insertPosition)
{
    // Only the chain can add stages, and not while it is full.
    if (pageMode != midiChainMode || manager.isChainFull())
        return;

    catalogue.show (true, [this, insertPosition] (int kind)
    {
        // Append takes effect at once, building and selecting the new last panel under the chain
        // lock. An insert waits for the moduleInserted event answered in `refresh`.
        if (insertPosition < 0)
        {
            // Refused when the chain filled while the catalogue was open.
            if (! manager.addModule (kind, false))
                return;
            const int last = manager.getNumModules() - 1;
            createStagePanel (last, true);
            selectStage (last);
        }
        else
        {
            // Applied at the next block; the page follows the event.
            manager.requestInsertModule (insertPosition, kind);
        }
    }, [] {}, true);
}

void HomePage::openCatalogueToChangeKind()
{
    // Client pages get the catalogue without groups; choosing delete removes the selected stage.
    catalogue.show (pageMode == midiChainMode, [this] (int kind) { changeSelectedKind (kind); },
                    [this] { deleteSelectedStage(); }, false);
}

void HomePage::changeSelectedKind (int kind)
{
    const int index = selectedStage;
    const int count = manager.getNumModules();

    // An empty chain gets the kind added instead of changed.
    if (count == 0)
    {
        manager.addModule (kind, false);
        return;
    }

    if (pageMode == midiChainMode)
    {
        manager.requestModuleTypeChange (index, kind, false);
        return;
    }

    // A client runs no blocks to apply the change, so it is applied here,
    // with no manager lock held.
    if (! juce::isPositiveAndBelow (index, count) || manager.getModuleKind (index) == kind)
        return;
    // A single-only kind may only replace the sole module at index 0.
    if (PitchSequencerManager::isSingleOnlyKind (kind) && ! (index == 0 && count <= 1))
        return;
    manager.requestModuleTypeChange (index, kind, false);
    manager.applyQueuedEdits();
}

void HomePage::deleteSelectedStage()
{
    // The last remaining module cannot be deleted.
    if (manager.getNumModules() < 2)
        return;

    manager.deleteModule (selectedStage, false);
    clearStagePanels();
    createAllStagePanels (true);
    // The stage before the deleted one is selected, or stage 0 when the first was deleted.
    selectStage (juce::jmax (selectedStage - 1, 0));
}

//==============================================================================
void HomePage::setPageMode (int mode)
{
    pageMode = mode;
    headerLabel.setText (HomePageRules::headerText (mode), juce::dontSendNotification);
    chainTitle.setText (HomePageRules::chainColumnTitle (mode), juce::dontSendNotification);
    // The scale page is told whether it serves the chain.
    scalePage.refresh (mode == midiChainMode);

    // These three show after every mode change; the mode-specific controls follow below.
    for (juce::Component* c : { (juce::Component*) &chainChangeButton, (juce::Component*) &chainTitle,
                                (juce::Component*) &stageTitleLabel })
        c->setVisible (true);
    setModeControlsVisible (mode == midiChainMode, mode != midiChainMode);

    readSequenceSettings();
    updateNavigationButtons();
    updateStageTitle();
    sequenceLengthRocker.update();
    applyLayout();
    repaint();
}

// The ten overlays, all sized to the page in `applyLayout` and all hidden on disconnect.
std::array<juce::Component*, 10> HomePage::overlays()
{
    return { &overflowMenu, &presetsPage,      &parametersPage, &modePanel,      &scalePage,
             &rearrangeList, &progressionPanel, &catalogue,      &directionPanel, &glidePanel };
}

void HomePage::showMidiChain()        { setPageMode (midiChainMode); }
void HomePage::showGlasstideClient()  { setPageMode (glasstideMode); }
void HomePage::showFernhollowClient() { setPageMode (fernhollowMode); }

void HomePage::disconnectFromClient()
{
    // The link is closed and its client list cleared only when one is open. The processor's
    // destination is dropped either way.
    if (link.isLinked())
    {
        // Leaving on purpose: no "connection lost".
        link.ipcManager.closeLink (false);
        link.clearClientList();
    }

    processor.disconnectDestination();
    processor.awaitingSavedClient = false;

    clearStagePanels();
    // With panels and selection cleared, the next page shown starts from stage 0.
    selectedStage = 0;

    // What was open belongs to the destination just left.
    scalePage.close();
    for (auto* overlay : overlays())
        overlay->setVisible (false);
    setVisible (false);

    // The page hides itself before telling its owner it has left.
    if (onLeftClient)
        onLeftClient();
}

//==============================================================================
void HomePage::drawSequenceVisual (juce::Graphics& g)
{
    // Taken so the selected panel is not replaced while its flag is read and its image drawn.
    const juce::ScopedLock sl (panelLock);
    const auto* panel = getSelectedPanel();
    const auto& image = sequenceVisualState.displayImage;
    if (panel == nullptr || ! panel->redrawVisual || ! image.isValid())
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setColour (juce::Colours::white);
    // The rendered image is stretched over the whole page.
    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination);
}

std::vector<TextFit::Text> HomePage::textsOf (juce::Component&)
{
    // The glide time, for a client while no stage is open; the rest of the
    // page is children.
    if (pageMode == midiChainMode || stageOpen)
        return {};
    TextFit::Text t;
    t.text = HomePageRules::glideText (manager.slideTimeSeconds.load());
    t.font = metrics.font4;
    t.area = getLayout().glideText;
    t.minimumHorizontalScale = 1.0f;
    return { t };
}

void HomePage::paint (juce::Graphics& g)
{
    const auto layout = getLayout();
    const int m = metrics.margin;

    // A hairline between a column's "+" and its arrow.
    g.setColour (palette.colour5.withAlpha ((juce::uint8) 0x40));
    const auto divider = [&] (juce::Rectangle<int> plus)
    {
        // Drawn along the plus button's bottom edge, inset half a margin at each end.
        g.drawHorizontalLine (plus.getBottom(), (float) (plus.getX() + m / 2), (float) (plus.getRight() - m / 2));
    };
    if (insertBeforeButton.isVisible() && previousButton.isVisible())
        divider (layout.insertBefore);
    if (insertAfterButton.isVisible() && nextButton.isVisible())
        divider (layout.insertAfter);

    // An open stage draws only these dividers. The boxes, the scale name and the client texts
    // belong to the closed page.
    if (stageOpen)
        return;

    const bool chainMode = pageMode == midiChainMode;
    g.setColour (palette.colour4);
    for (int column = 0; column < HomePageLayout::numColumns; ++column)
    {
        juce::Path box;
        box.addRoundedRectangle (layout.columnBoxes[(size_t) column], 8.0f);

        const juce::Graphics::ScopedSaveState saved (g);
        // Each box's outline is broken around its column title. The saved state keeps that clip to
        // one column.
        g.excludeClipRegion (layout.titleGap (column, chainMode));
        g.strokePath (box, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // The shown scale follows the manager on every repaint.
    scaleNameLabel.setText (scalePage.getScaleDisplayName(), juce::dontSendNotification);

    if (chainMode)
        return;

    g.setColour (palette.colour5);
    for (const auto& t : textsOf (*this))
        t.draw (g);

    const auto directions = manager.getLooperDirections();
    // One circle per active looper or output. leftHalf fills the pie from pi to 2·pi, and any
    // other fill from 0 to pi; angles run clockwise from twelve o'clock.
    for (const auto& circle : layout.looperCircles (sequenceSettings.activeLooperOrOutputCount, directions))
    {
        const auto centre = circle.bounds.getCentre();
        const auto radius = circle.bounds.getWidth() / 2.0f;
        if (circle.fill != HomePageLayout::CircleFill::none)
        {
            juce::Path half;
            const bool left = circle.fill == HomePageLayout::CircleFill::leftHalf;
            const auto pi = juce::MathConstants<float>::pi;
            half.addPieSegment (circle.bounds, left ? pi : 0.0f, left ? 2.0f * pi : pi, 0.0f);
            g.fillPath (half);
        }
        // Inset half a pixel so the 1 px stroke lands inside the circle's bounds.
        g.drawEllipse (centre.x - radius + 0.5f, centre.y - radius + 0.5f, 2.0f * radius - 1.0f, 2.0f * radius - 1.0f, 1.0f);
    }
}

void HomePage::resized()
{
    applyLayout();
}

void HomePage::applyLayout()
{
    // Skipped until the page has a size; `resized` calls it again once it does.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto l = getLayout();

    playButton.setBounds (l.play);
    pauseButton.setBounds (l.pause);
    stopButton.setBounds (l.stop);
    recordButton.setBounds (l.record);
    menuButton.setBounds (l.menu);
    headerLabel.setBounds (l.header);
    stageButton.setBounds (l.stageButton);

    // Every overlay covers the whole page.
    for (auto* overlay : overlays())
        overlay->setBounds (getLocalBounds());

    backButton.setBounds (l.back);
    editStagesButton.setBounds (l.editStages);
    viewButton.setBounds (l.viewButton);
    progressionButton.setBounds (l.progressionButton);

    scrim.setBounds (l.scrim);
    {
        const juce::ScopedLock pl (panelLock);
        for (auto& panel : stagePanels)
            panel->setBounds (l.stagePanel);
    }

    insertBeforeButton.setBounds (l.insertBefore);
    previousButton.setBounds (l.previous);
    insertAfterButton.setBounds (l.insertAfter);
    nextButton.setBounds (l.next);
    appendButton.setBounds (l.append);

    const auto placeRotated = [] (juce::Label& label, const HomePageLayout::RotatedLabel& r)
    {
        // The transform is cleared before setBounds so the new bounds are not taken through the
        // old rotation. The label is then turned a quarter turn anticlockwise about its pivot.
        label.setTransform ({});
        label.setBounds (r.bounds);
        label.setTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi,
                                                             (float) r.pivot.x, (float) r.pivot.y));
    };
    placeRotated (noteLengthLabel, l.noteLengthLabel);
    placeRotated (velocityLabel, l.velocityLabel);
    placeRotated (secondaryViewLabel, l.secondaryViewLabel);

    scaleTitle.setBounds (l.columnTitles[HomePageLayout::scaleColumn]);
    scaleNameLabel.setBounds (l.scaleName);
    scaleChangeButton.setBounds (l.scaleChange);

    chainTitle.setBounds (l.columnTitles[HomePageLayout::chainColumn]);
    stageTitleLabel.setBounds (l.stageTitle);
    stageModeLabel.setBounds (l.stageModeLabel);
    chainChangeButton.setBounds (l.chainChange);
    rearrangeButton.setBounds (l.rearrange);
    // Only the bottom-left corner is always rounded. Top-right rounds when chainChangePaired is
    // set, bottom-right when it is not.
    chainChangeLook.roundTopLeft = false;
    chainChangeLook.roundTopRight = l.chainChangePaired;
    chainChangeLook.roundBottomLeft = true;
    chainChangeLook.roundBottomRight = ! l.chainChangePaired;

    // The looper-settings and sequence-reset titles share the third column's title slot;
    // `setModeControlsVisible` shows only one per mode.
    looperSettingsTitle.setBounds (l.columnTitles[HomePageLayout::thirdColumn]);
    sequenceResetTitle.setBounds (l.columnTitles[HomePageLayout::thirdColumn]);
    reverseButton.setBounds (l.reverse);
    glideButton.setBounds (l.glide);
    resetToggle.setBounds (l.resetToggle);
    sequenceLengthRocker.setBounds (l.rocker);
}
