#pragma once

// The preset browser: an overlay over the main page that dims its left half
// and shows, on a panel in the right half, the user's and the stock presets
// of the page mode in two tabs. The user loads one (with or without the
// client's state it carries), saves the current state as a new preset
// (with or without the client's state), imports preset files or opens the
// presets folder.
//
// The main page owns it, gives it its whole area and keeps it hidden;
// showPresets opens it. It works through the processor's preset store and
// hands loads to the processor, which applies them at its next block as
// one undo step.
//
// Nothing is replaced or reported as saved unasked: saving over an existing
// preset asks first, a save with the client's state waits on the form until
// the client has answered (or says that it did not), and what an import
// refused or renamed is named in a notice. Message thread only.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/TextFit.h"
#include "editor/look/MenuButtonLookAndFeel.h"
#include "editor/pages/PageMenuButtonLookAndFeel.h"
#include "editor/look/PageSwitcherButtonLookAndFeel.h"
#include "processor/Presets.h"
#include "editor/widgets/StandardButton.h"
#include "processor/UserSettingsFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class LumivaneAudioProcessor;

class PresetsComponent : public juce::Component,
                         private juce::Timer
{
public:
    // A row of a list, and every button of the page: a release while
    // ignoreClick is set (the end of a drag) is no click.
    class IgnoreDragButton : public StandardButton
    {
    public:
        IgnoreDragButton() = default;
        explicit IgnoreDragButton (const Presets::Preset& presetToKeep) : preset (presetToKeep) {}

        void mouseUp (const juce::MouseEvent&) override;

        bool ignoreClick = false;
        bool isHighlighted = false;     // the selected row
        const Presets::Preset preset {};   // a row's record, handed on when it is clicked
        const AppPalette palette {};
        const AppMetrics metrics {};
    };

    // The rows' look: a flat row with a separator, the name and, below it,
    // a dimmer description.
    class PresetLookAndFeel : public juce::LookAndFeel_V4,
                              public TextFit::Source
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        // The row's name, and its description under it when it has one.
        std::vector<TextFit::Text> textsOf (juce::Component&) override;

        // What the drawing decides.
        static juce::Colour fillFor (juce::Colour base, bool highlighted, bool down);
        juce::Colour separatorColour() const;

        const AppPalette palette {};
        const AppMetrics metrics {};
    };

    // One tab's rows, stacked at the list's width.
    class PresetListComponent : public juce::Component
    {
    public:
        PresetListComponent();
        ~PresetListComponent() override;

        void setPresets (const juce::Array<Presets::Preset>& presets);
        void clearHighlights();
        void setIgnoreClicks (bool shouldIgnore);
        void rowClicked (IgnoreDragButton& row);

        void resized() override;

        int getContentHeight() const noexcept { return contentHeight; }
        int getNumRows() const noexcept { return rows.size(); }
        IgnoreDragButton* getRow (int index) const noexcept { return rows[index]; }

        std::function<void (Presets::Preset)> onPresetClicked;

    private:
        juce::OwnedArray<IgnoreDragButton> rows;
        PresetLookAndFeel look;
        const AppPalette palette {};
        const AppMetrics metrics {};
        int contentHeight = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListComponent)
    };

    // What the right-hand panel shows.
    enum class View { browsing, creating, confirmingReplace, waitingForClient, notice };

    explicit PresetsComponent (LumivaneAudioProcessor* processor);
    ~PresetsComponent() override;

    // Builds both lists for the page mode and shows the browser in front on
    // its User tab; a mode without presets changes nothing.
    void showPresets (int pageMode);
    void showBrowseControls();
    void presetSelected (const Presets::Preset& preset);

    // The buttons' actions (the buttons call them; so can tests).
    void showUserTab();
    void showStockTab();
    void loadSelected (bool withClientData);
    void showCreateForm();
    void save (bool withClientData);
    void replaceConfirmed();
    void keepEditing();
    void cancel();
    void openPresetsFolder();
    void importPresets();
    void importFinished (const UserSettingsFile::ImportReport& report);
    void clientSaveFinished (int saveNumber, const Presets::SaveResult& result);
    // The client has not answered in time: the save is withdrawn.
    void clientAnswerTimedOut();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    int getPageMode() const noexcept { return pageMode; }
    View getView() const noexcept { return view; }
    juce::String getMessage() const { return messageBox.getText(); }

    // Opens a folder in the desktop's file browser; false when it could not.
    // Tests replace it.
    std::function<bool (const juce::File&)> folderOpener;
    // How long a save with the client's state waits for the client.
    int clientAnswerTimeoutMs = 5000;

    std::optional<juce::String> selectedName, selectedData, selectedClientData;

    // The controls, in the order they are built.
    PresetListComponent userList;
    juce::Viewport userViewport;
    IgnoreDragButton userTab;
    PresetListComponent stockList;
    juce::Viewport stockViewport;
    IgnoreDragButton stockTab;
    juce::Label titleLabel;
    IgnoreDragButton loadButton, loadWithClientDataButton, createButton;
    juce::TextEditor nameEditor;
    IgnoreDragButton saveButton, saveWithClientDataButton, cancelButton, openFolderButton, importButton;
    IgnoreDragButton replaceButton, keepEditingButton, okButton;
    juce::TextEditor messageBox;

private:
    Presets* store() const noexcept;
    void clearSelection();
    void setLoadShimmer (MenuButtonLookAndFeel& look, bool on);
    // The User tab (user) or the Stock tab, selected and shown.
    void showTab (bool user);
    void setView (View newView);
    void showFormMessage (const juce::String& message);
    void showNotice (const juce::String& message);
    void saveNow (const juce::String& name, bool withClientData);
    void setFormEnabled (bool enabled);
    void timerCallback() override;

    LumivaneAudioProcessor* processor = nullptr;
    int pageMode = ProductTypes::PageMode::none;
    View view = View::browsing;

    // The name and kind a replace question is about.
    juce::String pendingName;
    bool pendingWithClientData = false;
    // Numbers each save with the client's state, so a late outcome of an
    // abandoned one is told apart.
    int saveNumber = 0;

    PageSwitcherButtonLookAndFeel userTabLook, stockTabLook;
    PageMenuButtonLookAndFeel formLook, loadLook, loadWithClientDataLook;
    const AppPalette palette {};
    const AppMetrics metrics {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsComponent)
};
