#pragma once

// The main page: the module chain as numbered stages, one editor panel per
// stage of which the selected one shows in the panel area, the transport
// and record buttons, the buttons that step between stages and add them,
// the sequencer-wide controls of the lower block (scale; chain or client
// sequencer; sequence length and reset, or looper directions and glide),
// and the overlays it opens over itself (mode, progression, looper
// directions, glide, catalogue, rearranging, scale page, overflow menu,
// presets and assignable parameters), each a hidden member given the
// whole page.
//
// The editor root builds it, puts it into a page mode (MIDI chain or one of
// the two clients) and calls rebuildAllStages before showing it, calls
// refresh on every tick of its timer, and draws the sequence visual behind
// the page's children through drawSequenceVisual.
//
// Message thread only. Locks: the manager's chain lock, then panelLock,
// then a module's own lock. refresh takes what needs the processing lock
// (the sequencer-wide settings) before it takes the chain lock, since a
// block holds the processing lock while it takes the chain lock. Edits are
// made from event handlers with no manager lock held.
//
// Panels keep their module's pointer: the page attaches to the manager as
// its editor and releases retired modules only after it has answered the
// chain events that replaced them.

#include "LumivaneAudioProcessor.h"
#include "editor/home/HomePageLayout.h"
#include "editor/home/HomePageRules.h"
#include "editor/home/ModuleTypeComponent.h"
#include "editor/pages/OverflowMenu.h"
#include "editor/pages/ParametersComponent.h"
#include "editor/pages/PresetsComponent.h"
#include "editor/home/ProgressionComponent.h"
#include "editor/home/RearrangeSequencersComponent.h"
#include "editor/home/ReverseComponent.h"
#include "editor/home/SequencerSelectComponent.h"
#include "editor/home/SlewComponent.h"
#include "editor/home/SequenceVisual.h"
#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/TextFit.h"
#include "editor/look/NestledButtonLookAndFeel.h"
#include "editor/look/PageSwitcherButtonLookAndFeel.h"
#include "editor/modules/SequencerComponent.h"
#include "editor/pages/QuantizerPage.h"
#include "editor/widgets/StandardButton.h"
#include "editor/widgets/StandardImageButton.h"
#include "editor/widgets/StandardRockerControl.h"
#include "engine/PitchSequencerManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class HomePage : public juce::Component,
                 public TextFit::Source
{
public:
    enum PageMode : int
    {
        noPageMode = HomePageRules::noPageMode,
        glasstideMode = HomePageRules::glasstideMode,
        fernhollowMode = HomePageRules::fernhollowMode,
        midiChainMode = HomePageRules::midiChainMode
    };

    HomePage (LumivaneAudioProcessor&, juce::AudioProcessorValueTreeState&, juce::UndoManager&, ClientLink&,
              PitchSequencerManager&);
    ~HomePage() override;

    //==============================================================================
    // The veil over the panel area in the overview: a press on it opens the
    // selected stage.
    class ScrimComponent : public juce::Component
    {
    public:
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        std::function<void()> onClick;
        bool hovered = false;
    };

    // A filled circle: palette colour 9 while recording, else colour 5.
    class RecordButtonLookAndFeel : public juce::LookAndFeel_V4,
                                    public TextFit::Source
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
        std::vector<TextFit::Text> textsOf (juce::Component&) override { return {}; }

        // The colour for the state, pressed and hovered buttons shifted
        // towards black or white.
        juce::Colour fillColour (bool highlighted, bool down) const;

        const AppPalette palette {};
        bool isRecordingShown = false;
    };

    //==============================================================================
    // The tick's update: follows the manager's chain events, the play
    // state, step recording and the sequence reset, and polls the selected
    // panel. The root calls it every tick, shown or not.
    void refresh();

    // Page modes; each is followed by rebuildAllStages.
    void showMidiChain();
    void showGlasstideClient();
    void showFernhollowClient();
    // Ends a client link from this page, hides it and calls onLeftClient.
    void disconnectFromClient();
    // The root shows the start page again.
    std::function<void()> onLeftClient;

    // Stage panels.
    void createStagePanel (int index, bool takeLock);
    void createAllStagePanels (bool takeLock);
    void clearStagePanels();
    // Recreates every panel; the first time after construction it restores
    // the stage and open state the processor remembers.
    void rebuildAllStages();
    void selectStage (int index);
    void openStage (int index);
    void closeStage();
    void setStageEditView (bool on);
    void toggleSecondaryView();

    void updateNavigationButtons();
    void updateStageTitle();
    void updateStageButton();
    void updateSequenceResetText();
    void setTransportButtonStates (bool play, bool pause, bool stop);

    // Transport and record clicks. A transport click does nothing until the
    // page has a mode; else it runs its action and sets the buttons' states.
    void transportClicked (const std::function<void()>& action, bool play, bool pause, bool stop);
    void playClicked();
    void pauseClicked();
    void stopClicked();
    void recordClicked();
    // The sequence-reset toggle's click.
    void toggleSequenceReset();

    // The root's paint calls this between its backdrop layers, under
    // panelLock: the selected panel's sequence visual, when it has one.
    void drawSequenceVisual (juce::Graphics&);

    void paint (juce::Graphics&) override;
    // The glide time it writes in its own paint (client pages).
    std::vector<TextFit::Text> textsOf (juce::Component&) override;
    void resized() override;

    //==============================================================================
    int getPageMode() const noexcept { return pageMode; }
    int getSelectedStage() const noexcept { return selectedStage; }
    bool isStageOpen() const noexcept { return stageOpen; }
    int getNumStagePanels() const;
    SequencerComponent* getStagePanel (int index) const;
    SequencerComponent* getSelectedPanel() const;
    HomePageLayout getLayout() const;
    int getRefreshCount() const noexcept { return refreshCount; }
    int getRebuildCount() const noexcept { return rebuildCount; }

    // Guards stagePanels and the root's drawing of the visual.
    juce::CriticalSection panelLock;

private:
    LumivaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameterState;
    ClientLink& link;
    PitchSequencerManager& manager;

    const AppPalette palette {};
    const AppMetrics metrics {};

    // The page is the manager's editor: modules the chain replaces stay
    // alive until the page has answered the event and rebuilt the panel.
    // Declared before the panels, so it outlives them.
    PitchSequencerManager::ScopedEditorAttachment editorAttachment { manager };

public:
    // Children and looks, in the order they are built; public for the
    // page's tests and screenshots. Looks come before the controls that use
    // them, so each control is gone before its look.
    SequencerSelectComponent catalogue;
    RearrangeSequencersComponent rearrangeList;

    RecordButtonLookAndFeel recordLook;
    NestledButtonLookAndFeel backLook { 6.0f, false, true, false, false };
    NestledButtonLookAndFeel stageViewLook { 6.0f, true, false, false, false };
    NestledButtonLookAndFeel stageButtonLook { 12.0f, false, false, true, true };
    NestledButtonLookAndFeel progressionLook { 12.0f, true, true, false, false };
    NestledButtonLookAndFeel scaleChangeLook { 6.0f, false, false, true, true };
    NestledButtonLookAndFeel reverseLook { 6.0f, false, true, true, false };
    NestledButtonLookAndFeel glideLook { 6.0f, true, false, false, true };
    NestledButtonLookAndFeel chainChangeLook { 6.0f, false, true, true, false };
    NestledButtonLookAndFeel rearrangeLook { 6.0f, true, false, false, true };
    NestledButtonLookAndFeel resetLook { 6.0f, false, false, true, true };
    PageSwitcherButtonLookAndFeel navigationLook;

    StandardImageButton playButton, pauseButton, stopButton;
    StandardButton recordButton;
    StandardImageButton menuButton;
    StandardButton backButton;
    juce::Image visualImage;
    StandardButton editStagesButton, viewButton;
    juce::Label noteLengthLabel, velocityLabel, secondaryViewLabel;
    StandardButton stageButton;
    ModuleTypeComponent modePanel;
    StandardButton progressionButton;
    ProgressionComponent progressionPanel;
    StandardButton previousButton, nextButton, appendButton, insertBeforeButton, insertAfterButton;
    PresetsComponent presetsPage;
    ParametersComponent parametersPage;
    OverflowMenu overflowMenu;
    juce::Label scaleTitle, scaleNameLabel;
    QuantizerPage scalePage;
    StandardButton scaleChangeButton;
    juce::Label looperSettingsTitle;
    ReverseComponent directionPanel;
    SlewComponent glidePanel;
    StandardButton reverseButton, glideButton;
    juce::Label chainTitle, stageTitleLabel, stageModeLabel;
    StandardButton chainChangeButton, rearrangeButton;
    StandardRockerControl sequenceLengthRocker;
    StandardButton resetToggle;
    juce::Label sequenceResetTitle;
    ScrimComponent scrim;
    juce::Label headerLabel;

private:
    void setPageMode (int mode);
    // The panels and pages shown over the page, each the page's full size.
    std::array<juce::Component*, 10> overlays();
    // The controls of one page mode in the lower block.
    void setModeControlsVisible (bool chainControls, bool clientControls);
    void setLowerBlockVisible (bool visible);
    // The reset toggle's text and the rocker's activity from the settings.
    void followSequenceReset();
    // The selected panel's buttons: record, "Edit stages", view button.
    void updatePanelButtons (int index, bool updateViewText);
    void updateScrim();
    // What shows the selected stage's mode: its title, its button and, with
    // the stage open, Edit stages and the view button.
    void followStageMode();
    void updateProgressionButtonVisibility();
    void readSequenceSettings();
    void answerChainEvent (const ChainEvent&);
    void reloadAllStagePanels();
    void applyLayout();

    // Chain edits through the catalogue.
    void openCatalogueToAdd (int insertPosition);
    void openCatalogueToChangeKind();
    void changeSelectedKind (int kind);
    void deleteSelectedStage();

    int pageMode = noPageMode;
    int lastPlayState = LumivaneAudioProcessor::stopped;
    bool stageOpen = false;
    bool stageEditView = false;
    int selectedStage = 0;
    bool restoreStagePending = false;

    // The sequencer-wide settings as the last tick read them (taken under
    // the processing lock, never under the chain lock).
    ModuleContext sequenceSettings;

    std::vector<std::unique_ptr<SequencerComponent>> stagePanels;
    // Redraws the selected panel's visual when its input changed.
    void renderVisual();

public:
    // The sequence visual's last drawing for the selected panel, empty
    // until the visual has drawn.
    SequenceVisualState sequenceVisualState;

private:

    int refreshCount = 0;
    int rebuildCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HomePage)
};
