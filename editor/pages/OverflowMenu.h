#pragma once

// The "Additional Controls" overlay of the main page: the left half of the
// page dimmed, and on the right a panel with a title, a scrolling settings
// list, a button that ends the connection and the version.
//
// The list gathers the secondary functions: the presets page and the
// assignable-parameters page, undo and redo, MIDI export, the syncing
// options with their saved defaults, the output MIDI channel and the
// manuals. It refreshes itself when it paints (the editor repaints at
// 24 Hz): undo and redo texts, the syncing rows after an undo, the export
// button by the play state.
//
// The main page owns the overlay, gives it its whole area and keeps it
// hidden; configure opens it. Entries that open another page call the page
// (the presets browser, the assignable parameters; without that page, a
// hook the main page sets). Message thread only.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/MenuButtonLookAndFeel.h"
#include "editor/pages/PageMenuButtonLookAndFeel.h"
#include "editor/look/PageSwitcherButtonLookAndFeel.h"
#include "editor/look/SimpleKnobLookAndFeels.h"
#include "editor/pages/OverflowMenuRules.h"
#include "editor/widgets/StandardButton.h"
#include "engine/ProductType.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ClientUpdates;
class LumivaneAudioProcessor;
class PitchSequencerManager;
class ParametersComponent;
class PresetsComponent;

class OverflowMenu : public juce::Component,
                     public TextFit::Source
{
public:
    // Every button of the list but the links: a release while ignoreClick is
    // set is no click (nothing in the menu sets it).
    class IgnoreDragButton : public StandardButton
    {
    public:
        void mouseUp (const juce::MouseEvent&) override;
        bool ignoreClick = false;
    };

    // Every roller of the list: while it is dragged the list does not
    // scroll, so the drag changes its value.
    class IgnoreDragSlider : public juce::Slider
    {
    public:
        IgnoreDragSlider();
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
    };

    class BarsRollerKnobLookAndFeel : public RollerKnobLookAndFeel
    {
    public:
        juce::String valueText (float value) const override;
    };

    class MidiRollerKnobLookAndFeel : public RollerKnobLookAndFeel
    {
    public:
        juce::String valueText (float value) const override;
    };

    class CcRollerKnobLookAndFeel : public RollerKnobLookAndFeel
    {
    public:
        juce::String valueText (float value) const override;
    };

    class SettingsListComponent : public juce::Component,
                                  public juce::Slider::Listener
    {
    public:
        SettingsListComponent (LumivaneAudioProcessor&, PitchSequencerManager&, ClientUpdates&,
                               juce::AudioProcessorValueTreeState&, juce::UndoManager&, PresetsComponent&,
                               ParametersComponent*,
                               std::function<void()> requestLayout, std::function<void()> closeMenu,
                               std::function<void()> suspendDragScrolling, std::function<void()> resumeDragScrolling);
        ~SettingsListComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void sliderValueChanged (juce::Slider*) override;

        // The syncing actions, as their buttons run them.
        void selectTransportMode();
        void selectMidiMessagesMode();
        void cycleTransportSyncing();
        void toggleHold();
        void toggleStopBehaviour();
        void saveSyncingDefaults();
        void clearSyncingDefaults();

        void undoClicked();
        void redoClicked();

        // The drag button's state handler: a press renders the sequence and
        // drags the file out.
        void startMidiDrag();

        // Shows the chain-only entries (MIDI export, MIDI channel) or hides them.
        void setChainEntriesVisible (bool visible);

        // Texts and enablement from the model.
        void updateUndoRedoButtons();
        void updateSyncingOptions();
        void updateTransportSyncingButton();
        void updateDragButton();

        // The entries that open another page.
        void openPresets();
        void openAssignableParameters();

        OverflowMenuRules::ListVisibility getVisibility() const;

        int pageMode = ProductTypes::PageMode::none;
        int selectedStageIndex = -1;
        int contentHeight = 0;

        // Opens the assignable-parameters page for the stage, offering the
        // entries of every mode in the chain mode; used when the list was
        // built without the page.
        std::function<void (int stageIndex, bool withModeEntries)> onAssignableParameters;

        // Where exports are rendered; none: the user's export folder.
        juce::File exportFolder;
        // Starts the drag of the rendered file out of the plug-in; tests
        // record it instead.
        std::function<bool (const juce::StringArray& files)> startExternalDrag;
        // Opens a manual's address in the desktop's browser.
        std::function<bool (const juce::String& address)> openAddress;

        const std::function<void()> requestLayout, closeMenu, suspendDragScrolling, resumeDragScrolling;

        // The entries, in list order.
        IgnoreDragButton presetsButton, assignableParametersButton;
        juce::Label exportLabel;
        IgnoreDragButton dragButton;
        IgnoreDragSlider barsRoller;
        IgnoreDragButton undoButton, redoButton;
        juce::Label syncingLabel;
        IgnoreDragButton transportSwitcher, midiMessagesSwitcher;
        juce::Label transportSyncingLabel;
        IgnoreDragButton transportSyncingButton;
        juce::Label transportSyncingDescription;
        juce::Label startNoteLabel;
        IgnoreDragSlider startNoteRoller;
        juce::Label stopNoteLabel;
        IgnoreDragSlider stopNoteRoller;
        juce::Label startStopDescription;
        juce::Label holdLabel;
        IgnoreDragButton holdButton;
        juce::Label holdDescription;
        juce::Label ccLabel;
        IgnoreDragSlider ccRoller;
        juce::Label ccDescription;
        juce::Label stopBehaviourLabel;
        IgnoreDragButton stopBehaviourButton;
        IgnoreDragButton saveDefaultsButton, clearDefaultsButton;
        juce::Label parameterNote;
        juce::Label channelLabel;
        IgnoreDragSlider channelRoller;
        juce::HyperlinkButton manualLink, videoManualLink;

    private:
        void relayout();
        void fitTexts();
        void setStateColours (juce::Button& button, bool inverted);

        LumivaneAudioProcessor& processor;
        PitchSequencerManager& manager;
        ClientUpdates& clientUpdates;
        juce::AudioProcessorValueTreeState& parameterState;
        juce::UndoManager& undoManager;
        PresetsComponent& presetsPage;
        ParametersComponent* parametersPage = nullptr;

        const AppPalette palette {};
        const AppMetrics metrics {};

        RollerKnobLookAndFeel channelRollerLook;
        BarsRollerKnobLookAndFeel barsRollerLook;
        MidiRollerKnobLookAndFeel noteRollerLook;
        CcRollerKnobLookAndFeel ccRollerLook;
        PageSwitcherButtonLookAndFeel transportSwitcherLook, midiMessagesSwitcherLook;
        PageMenuButtonLookAndFeel pageEntryLook;

        std::unique_ptr<juce::SliderParameterAttachment> channelAttachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsListComponent)
    };

    OverflowMenu (LumivaneAudioProcessor&, PitchSequencerManager&, ClientUpdates&, juce::AudioProcessorValueTreeState&,
                  juce::UndoManager&, PresetsComponent&, ParametersComponent* parameters = nullptr);
    ~OverflowMenu() override;

    // Opens the menu for the page mode and selected stage; onDisconnect runs
    // when Disconnect is pressed, after the menu has closed.
    void configure (int pageMode, int selectedStageIndex, std::function<void()> onDisconnect);

    void paint (juce::Graphics&) override;
    // The version at the top right.
    std::vector<TextFit::Text> textsOf (juce::Component&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // Fits the list into the viewport, keeping the scroll position where
    // the new height allows.
    void layoutList();
    void disconnectClicked();

    juce::Label titleLabel;
    StandardButton disconnectButton;

private:
    PageMenuButtonLookAndFeel disconnectLook;
    std::function<void()> onDisconnect;
    const AppPalette palette {};
    const AppMetrics metrics {};

public:
    SettingsListComponent settingsList;
    juce::Viewport viewport;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverflowMenu)
};
