#include "PresetsViews.h"

#include "ControlLookViews.h"
#include "ShotRegistry.h"
#include "processor/XmlText.h"

#include <cstdlib>
#include <stdlib.h>
#include <vector>

namespace
{
    juce::File makePrivateFolder()
    {
        // `TMPDIR` is used only when it is an absolute path; an unset or relative value falls back
        // to `/tmp`.
        auto* base = std::getenv ("TMPDIR");
        std::string pattern = (base != nullptr && base[0] == '/' ? std::string (base) : std::string ("/tmp"))
                                + "/lumivane-views-XXXXXX";
        // `mkdtemp` rewrites the trailing `XXXXXX` in place, so it needs a writable,
        // null-terminated buffer rather than the `std::string`'s contents.
        std::vector<char> name (pattern.begin(), pattern.end());
        name.push_back (0);
        // When the folder cannot be made, an empty `juce::File` is returned, and the destructor
        // then skips the deletion.
        return ::mkdtemp (name.data()) != nullptr ? juce::File (juce::String::fromUTF8 (name.data())) : juce::File();
    }

    LumivaneAudioProcessor::Environment sandboxEnvironment (const juce::File& folder)
    {
        LumivaneAudioProcessor::Environment environment;
        // Every folder the processor writes to lies under the private folder, so deleting that one
        // folder removes all of them.
        environment.roamingFolder = folder.getChildFile ("roaming");
        environment.linkFolders.linkFolder = folder.getChildFile ("link");
        environment.linkFolders.socketFolder = folder.getChildFile ("sockets");
        environment.versionServiceAddress = "http://127.0.0.1:1";   // nothing listens: no check leaves the machine
        return environment;
    }

    // These client states are parsed as XML by `addUserPreset` and stored under the client data
    // tag, so a preset made with one looks like a preset saved while a client was connected.
    const juce::String fernhollowState = "<BVSFernhollow instantPlayback=\"1\"><PARAM id=\"looperNum\" value=\"3.0\"/></BVSFernhollow>";
    const juce::String glasstideState = "<BVSGlasstide><PARAM id=\"looperBufferNumber\" value=\"3.0\"/></BVSGlasstide>";

    // Page modes pick what `showPresets` and the menu show; the product numbers below instead mark
    // which products a saved preset suits, and the two sets are not interchangeable.
    constexpr int glasstide = ProductTypes::PageMode::glasstide;
    constexpr int fernhollow = ProductTypes::PageMode::fernhollow;
    constexpr int chain = ProductTypes::PageMode::midiChain;

    // Products a preset suits.
    constexpr int chainProduct = ProductTypes::toInt (ProductType::MidiOutput);
    constexpr int glasstideProduct = ProductTypes::toInt (ProductType::Glasstide);
    constexpr int fernhollowProduct = ProductTypes::toInt (ProductType::Fernhollow);

    // A view of the pages in a page mode, prepared by `setUp`.
    std::function<std::unique_ptr<juce::Component>()> pagesView (std::function<void (PagesView&)> setUp, int height = 508)
    {
        // `setUp` and `height` are captured by value, so each call of the returned factory builds
        // a new view with its own sandbox and folder.
        return [setUp, height]
        {
            auto view = std::make_unique<PagesView>();
            // The size is set before `setUp` runs, so `resized` has already laid the three pages
            // over the full area when the set-up shows one of them.
            view->setSize (784, height);
            setUp (*view);
            return std::unique_ptr<juce::Component> (std::move (view));
        };
    }

    void addTypicalUserPresets (PagesView& v)
    {
        v.sandbox.addUserPreset ("Night drive", { chainProduct });
        v.sandbox.addUserPreset ("Arp in fifths", { chainProduct });
        // One preset may suit several products; this one suits both client products and no chain
        // product.
        v.sandbox.addUserPreset ("Slow bloom", { glasstideProduct, fernhollowProduct });
        v.sandbox.addUserPreset ("Wide loops", { fernhollowProduct }, fernhollowState);
        v.sandbox.addUserPreset ("Glass chimes", { glasstideProduct }, glasstideState);
    }

    void clickRow (PresetsComponent::PresetListComponent& list, const juce::String& name)
    {
        // Rows are matched on their full displayed name; a name with no row clicks nothing, and
        // each row that matches is clicked.
        for (int i = 0; i < list.getNumRows(); ++i)
            if (list.getRow (i)->preset.name == name)
                list.rowClicked (*list.getRow (i));
    }

    void openMenu (PagesView& v, int mode)
    {
        v.menu.configure (mode, 0, [] {});
    }

    // The list scrolled so that its syncing section starts at the top.
    void scrollToSyncing (PagesView& v)
    {
        // Scrolling goes by the label's y inside the scrolled content, so the syncing section
        // lands at the top of the viewport.
        v.menu.viewport.setViewPosition (0, v.menu.settingsList.syncingLabel.getY());
    }

    void setNoteControl (PagesView& v, bool active, bool hold)
    {
        NoteControlSettings control;
        control.active = active;
        control.hold = hold;
        // The trigger values are fixed: start note 72, stop note 74 and controller 64.
        control.startNote = 72;
        control.stopNote = 74;
        control.ccNumber = 64;
        v.sandbox.get().manager.setNoteControlDeferred (control);
    }
}

//==============================================================================
SandboxProcessor::SandboxProcessor()
    : folder (makePrivateFolder()),
      processor (std::make_unique<LumivaneAudioProcessor> (sandboxEnvironment (folder)))
{
    // The sandbox always starts with `selectMidiOutput (false)`; views that need another state
    // change it in their own set-up.
    processor->selectMidiOutput (false);
}

SandboxProcessor::~SandboxProcessor()
{
    // The processor is destroyed first, so nothing of it still refers to the folder when the
    // folder is deleted.
    processor.reset();
    // An empty `juce::File` means `mkdtemp` failed and there is no folder to delete.
    if (folder != juce::File())
        folder.deleteRecursively();
}

void SandboxProcessor::addUserPreset (const juce::String& name, const juce::Array<int>& products, const juce::String& clientState)
{
    auto document = processor->presetStore.createPresetDocument (products);
    // An empty `clientState` adds no client element; a string that fails to parse is dropped too,
    // and the preset is still written without it.
    if (clientState.isNotEmpty())
        if (auto state = XmlText::parse (clientState))
            document->createNewChildElement (Presets::clientDataTag)->addChildElement (state.release());

    processor->settingsFile.writePresetFile (name, *document);
}

//==============================================================================
PagesView::PagesView()
{
    addChildComponent (presets);
    addChildComponent (parameters);
    addChildComponent (menu);
}

PagesView::~PagesView()
{
    // A view may have left a box's pop-up open on the parameters page.
    juce::PopupMenu::dismissAllActiveMenus();
}

void PagesView::paint (juce::Graphics& g)
{
    // A stand-in for the main page: its background and a few stage blocks.
    g.fillAll (palette.colour1);
    g.setColour (palette.colour3);
    // Four blocks 84 wide at x = 16, 112, 208 and 304, each running from y = 72 to y = 386.
    for (int i = 0; i < 4; ++i)
        g.fillRoundedRectangle ((float) (16 + i * 96), 72.0f, 84.0f, 314.0f, 8.0f);
    g.setColour (palette.colour5);
    g.setFont (32.0f);
    g.drawText ("Main page", 16, 16, 300, 40, juce::Justification::centredLeft);
}

void PagesView::resized()
{
    presets.setBounds (getLocalBounds());
    parameters.setBounds (getLocalBounds());
    menu.setBounds (getLocalBounds());
}

//==============================================================================
void registerPresetsViews (ShotRegistry& r)
{
    r.add ("presets.user", "Presets page, chain mode, User tab with saved presets",
           pagesView ([] (PagesView& v) { addTypicalUserPresets (v); v.presets.showPresets (chain); }));

    r.add ("presets.userEmpty", "Presets page, Glass Tide, User tab without presets",
           pagesView ([] (PagesView& v) { v.presets.showPresets (glasstide); }));

    r.add ("presets.userSelectedGlasstide", "Presets page, Glass Tide, User tab, a preset with the client's state selected",
           pagesView ([] (PagesView& v)
           {
               addTypicalUserPresets (v);
               v.presets.showPresets (glasstide);
               // The list shows the product in parentheses after the saved name, so the bare name
               // "Glass chimes" would match no row.
               clickRow (v.presets.userList, "Glass chimes (Glass Tide)");
           }));

    r.add ("presets.stock", "Presets page, chain mode, Stock tab with a preset selected",
           pagesView ([] (PagesView& v)
           {
               v.presets.showPresets (chain);
               v.presets.showStockTab();
               clickRow (v.presets.stockList, "Basic Morph");
           }));

    r.add ("presets.stockFernhollow", "Presets page, Fernhollow, Stock tab with the client preset selected",
           pagesView ([] (PagesView& v)
           {
               v.presets.showPresets (fernhollow);
               v.presets.showStockTab();
               clickRow (v.presets.stockList, "(FH) Dense Pseudo-verb (Fernhollow)");
           }));

    r.add ("presets.saveForm", "Presets page, chain mode, the form of a new preset",
           pagesView ([] (PagesView& v)
           {
               v.presets.showPresets (chain);
               v.presets.showCreateForm();
               v.presets.nameEditor.setText ("Evening sequence", false);
           }));

    r.add ("presets.saveFormClient", "Presets page, Fernhollow, the form after a save with the client's state failed",
           pagesView ([] (PagesView& v)
           {
               v.presets.showPresets (fernhollow);
               v.presets.showCreateForm();
               v.presets.nameEditor.setText ("Looper garden", false);
               // Saving with the client's state asks a client for that state; with none connected,
               // the form is left showing its failure.
               v.presets.save (true);   // no client is connected
           }));

    r.add ("presets.saveFormEmpty", "Presets page, Glass Tide, the empty form of a new preset",
           pagesView ([] (PagesView& v)
           {
               v.presets.showPresets (glasstide);
               v.presets.showCreateForm();
           }));

    r.add ("presets.replace", "Presets page, the question before a preset is replaced",
           pagesView ([] (PagesView& v)
           {
               addTypicalUserPresets (v);
               v.presets.showPresets (chain);
               v.presets.showCreateForm();
               v.presets.nameEditor.setText ("Night drive", false);
               // The name is one `addTypicalUserPresets` already saved, so the save stops at the
               // question instead of writing the file.
               v.presets.save (false);
           }));

    r.add ("presets.importNotice", "Presets page, what an import refused or renamed",
           pagesView ([] (PagesView& v)
           {
               addTypicalUserPresets (v);
               v.presets.showPresets (chain);
               // The report is filled by hand and passed to `importFinished` directly, so no files
               // are actually imported.
               UserSettingsFile::ImportReport report;
               report.imported.add ("Night drive (2)");
               report.renamed.add ("\"Night drive.lumivane\" was imported as \"Night drive (2)\": a different preset named \"Night drive\" already exists.");
               report.refused.add ("\"Notes.lumivane\" is not a Lumivane preset.");
               report.refused.add ("\"Huge.lumivane\" is too large to be a preset.");
               v.presets.importFinished (report);
           }));

    r.add ("menu.chain", "Overflow menu, chain mode",
           pagesView ([] (PagesView& v)
           {
               v.sandbox.get().manager.setScale ({ 0, 3, 7 }, 8);
               openMenu (v, chain);
           }));

    r.add ("menu.fernhollow", "Overflow menu, Fernhollow client",
           pagesView ([] (PagesView& v) { openMenu (v, fernhollow); }));

    r.add ("menu.chainWhole", "Overflow menu, chain mode, tall enough for the whole list",
           pagesView ([] (PagesView& v) { openMenu (v, chain); }, 640 + 144));

    r.add ("menu.midiMessagesWhole", "Overflow menu, Glass Tide, playback by MIDI messages without Hold, whole list",
           pagesView ([] (PagesView& v)
           {
               NoteControlSettings control;
               control.active = true;
               control.hold = false;
               control.startNote = 72;
               control.ccNumber = 64;
               // `stopNote` is left at its default here, unlike `setNoteControl`, which always
               // sets it to 74.
               v.sandbox.get().manager.setNoteControlDeferred (control);
               openMenu (v, glasstide);
               // The menu takes its list's content height plus 144, and the view then follows the
               // menu, so the whole list fits without scrolling.
               v.menu.setSize (784, v.menu.settingsList.contentHeight + 144);
               v.setSize (784, v.menu.getHeight());
           }));

    // Registers three views, `menu.transportSyncing0` to `menu.transportSyncing2`, one for each
    // syncing choice.
    for (int syncing : { 0, 1, 2 })
        r.add ("menu.transportSyncing" + juce::String (syncing), "Overflow menu, chain mode, syncing by the transport, choice "
                                                                   + juce::String (syncing),
               pagesView ([syncing] (PagesView& v)
               {
                   v.sandbox.get().manager.setPlaybackSyncing (syncing, true);
                   openMenu (v, chain);
                   scrollToSyncing (v);
               }));

    r.add ("menu.midiMessagesHold", "Overflow menu, chain mode, playback by MIDI messages with Hold, stop by pausing",
           pagesView ([] (PagesView& v)
           {
               setNoteControl (v, true, true);
               openMenu (v, chain);
               // The stop behaviour is toggled after the menu is open, so the list shows the
               // toggled choice.
               v.menu.settingsList.toggleStopBehaviour();
               scrollToSyncing (v);
           }));

    r.add ("menu.savedDefaults", "Overflow menu, Fernhollow, syncing options saved and defaults cleared",
           pagesView ([] (PagesView& v)
           {
               openMenu (v, fernhollow);
               // Saving and then clearing the defaults leaves the list in its state after a clear
               // that follows a save.
               v.menu.settingsList.saveSyncingDefaults();
               v.menu.settingsList.clearSyncingDefaults();
               // The view is scrolled so the save-defaults button sits 120 pixels below the top of
               // the viewport.
               v.menu.viewport.setViewPosition (0, v.menu.settingsList.saveDefaultsButton.getY() - 120);
           }));

    r.add ("menu.exportPlaying", "Overflow menu, chain mode, the export row while the host plays, 12 bars",
           pagesView ([] (PagesView& v)
           {
               v.sandbox.get().playState = LumivaneAudioProcessor::playing;
               openMenu (v, chain);
               // No notification is sent when the value is set, so `updateDragButton` is called by
               // hand to make the export row show 12 bars.
               v.menu.settingsList.barsRoller.setValue (12.0, juce::dontSendNotification);
               v.menu.settingsList.updateDragButton();
           }));

    r.add ("parameters.chain", "Assignable parameters, chain mode, first stage, a few bindings",
           pagesView ([] (PagesView& v)
           {
               auto& p = v.sandbox.get();
               // A Rhythm module is added first, so the bindings have a stage to refer to.
               p.manager.addModule (PitchSequencerManager::Rhythm, false);
               p.assignParameter (0, std::nullopt, 0, "Octave");
               p.assignParameter (1, 0, 20, "Sequence length");
               p.assignParameter (3, 1, 0, "Beat parameter");
               openMenu (v, chain);
               v.menu.settingsList.openAssignableParameters();
           }));

    r.add ("parameters.client", "Assignable parameters, Glass Tide, the client's global targets",
           pagesView ([] (PagesView& v)
           {
               auto& p = v.sandbox.get();
               p.destination = LumivaneAudioProcessor::glasstideDestination;
               p.assignParameter (2, std::nullopt, 1, "Glide time");
               openMenu (v, glasstide);
               v.menu.settingsList.openAssignableParameters();
           }));

    r.add ("parameters.popup", "Assignable parameters, chain mode, a box open after a choice in row 3 (disabled here)",
           pagesView ([] (PagesView& v)
           {
               auto& p = v.sandbox.get();
               p.assignParameter (0, std::nullopt, 0, "Octave");
               openMenu (v, chain);
               v.menu.settingsList.openAssignableParameters();
               auto& list = v.parameters.parametersList;
               // A synchronous notification runs the box's handler before the next line, so the
               // list has already reacted to the choice when the other box opens.
               list.boxes[2].setSelectedId (5, juce::sendNotificationSync);
               // The display set-up comes before `showPopup`, so the pop-up has a display to open
               // on; the `PagesView` destructor dismisses it.
               ensureDisplayForPopups();
               list.boxes[1].showPopup();
           }));
}
