#pragma once

// The per-user settings file, shared by every instance on the machine: the
// editor's window scale and the playback defaults (transport syncing and
// note control). XML with root "config" and one child per key, whose "attr"
// attribute holds the value. The file is replaced whole on every save, so
// no reader ever sees it empty or half-written; an unreadable file is kept
// aside before a fresh one replaces it. Without a user folder the settings
// live in memory for the life of the record.
//
// The same folder holds the user's preset files; the record names them,
// lists them, writes them whole and imports files the user chooses.

#include "engine/NoteControlSettings.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace juce { class FileChooser; }

class UserSettingsFile
{
public:
    static constexpr const char* makerFolderName = "BrisvaleSound";
    static constexpr const char* productFolderName = "Lumivane";
    static constexpr const char* settingsFileName = ".config.user";
    static constexpr const char* presetExtension = ".lumivane";
    static constexpr const char* rootTag = "config";
    static constexpr const char* versionAttribute = "Version";
    static constexpr const char* versionText = "1.0";
    static constexpr const char* valueAttribute = "attr";

    static constexpr const char* windowSize = "windowSize";
    static constexpr const char* transportSyncing = "transportSyncing";
    static constexpr const char* midiControlActive = "midiControlActive";
    static constexpr const char* midiControlStart = "midiControlStart";
    static constexpr const char* midiControlStop = "midiControlStop";
    static constexpr const char* midiControlLatching = "midiControlLatching";
    static constexpr const char* midiControlCC = "midiControlCC";
    static constexpr const char* midiControlPauseOnStop = "midiControlPauseOnStop";

    static constexpr double minWindowScale = 0.5;
    static constexpr double maxWindowScale = 2.0;

    // Playback control by MIDI as the file stores it; an unset note or
    // controller is written as -1.
    using NoteControl = NoteControlSettings;

    // The playback defaults the sequencer manager takes at construction.
    struct PlaybackDefaults
    {
        NoteControl noteControl;
        std::optional<int> playbackSyncing;   // only a stored 0..2
    };

    // The user's roaming data folder holds the maker and product folders.
    UserSettingsFile();
    // Tests and tools name that folder themselves; an empty path means none.
    explicit UserSettingsFile (const juce::File& roamingFolder);

    // The product folder, created (private) when missing; empty without a
    // user folder. Presets live here too.
    juce::File getFolder() const;
    juce::File getPresetFolder() const { return getFolder(); }

    // Where the settings file is; empty without a user folder. The file
    // itself is only ever created whole, by a save.
    juce::File getFile() const;

    // The parsed document, created and saved first when missing or
    // unreadable. Any root element is accepted.
    std::unique_ptr<juce::XmlElement> loadOrCreate();

    // True when the document was written to the file.
    bool save (const juce::XmlElement* document);

    // Every reader takes the first child with the key's tag (any case).
    PlaybackDefaults readPlaybackDefaults();
    bool writePlaybackDefaults (const NoteControl& noteControl, int playbackSyncing);
    bool clearPlaybackDefaults();

    // The stored scale: 1.0 when missing, unreadable, not finite or not
    // above 0; otherwise kept within 0.5..2.0.
    double readWindowScale();

    // Stores a new scale in `windowScale` (kept within range) and writes
    // it when it differs from the old value; true when the file was written.
    bool setWindowScale (double& windowScale, double newScale);

    static double limitWindowScale (double scale) noexcept;

    //==============================================================================
    // Preset files: "<name with blanks as underscores>.lumivane" directly in
    // the folder; shown with underscores as blanks.

    struct PresetFileEntry
    {
        juce::String displayName;
        juce::File file;
    };

    // What an import did: the names written, one message per chosen file
    // that was not, and one per file kept under a new name beside a
    // different preset of its own name.
    struct ImportReport
    {
        juce::StringArray imported;
        juce::StringArray refused;
        juce::StringArray renamed;
    };

    using ImportDone = std::function<void (const ImportReport&)>;
    // Stands in for the file dialog: calls back with the chosen files
    // (none when cancelled).
    using ImportDialog = std::function<void (std::function<void (const juce::Array<juce::File>&)>)>;

    // Preset files and client replies are small; anything larger is refused
    // unread.
    static constexpr juce::int64 maxPresetFileBytes = 16 * 1024 * 1024;

    // How many "<name> (n)" an import tries beside an existing preset.
    static constexpr int maxImportCopies = 99;

    // Whether a name can be stored: not blank, no path separator or control
    // character, and a file name short enough for the file system. A name
    // that passes always names a file directly in the presets folder.
    static juce::Result checkPresetName (const juce::String& name);

    // "My preset" -> "My_preset.lumivane"; nothing else is changed.
    static juce::String presetFileNameFor (const juce::String& name);

    // "My_preset.lumivane" -> "My preset".
    static juce::String presetDisplayName (const juce::File& file);

    // The file of a name in the presets folder (created when missing); empty
    // when the name cannot be stored or there is no folder. The file itself
    // is not created: it only ever appears whole, written by a save.
    juce::File getPresetFile (const juce::String& name) const;

    // Every "*.lumivane" file directly in the folder, in listing order.
    juce::Array<PresetFileEntry> findPresetFiles() const;

    // Writes the document (declaration, 60 columns, CR LF) as the preset
    // file of the name, replacing it whole; says why when it could not.
    juce::Result writePresetFile (const juce::String& name, const juce::XmlElement& document) const;

    // Reads and parses a preset-sized XML file; empty with the reason set
    // when it cannot be read or parsed.
    static std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::String& reason);

    // Opens the import dialog and returns at once; onDone runs on the
    // message thread when it closes, also when it was cancelled.
    void importPresets (ImportDone onDone);

    // Imports chosen files: each must parse as XML and hold a "Data"
    // element; it is written under its own name (without extension). An
    // existing preset of that name is never replaced: a file holding the
    // same document is already there, a different one is kept beside it as
    // "<name> (2)", "<name> (3)" and so on. Files that would land on the
    // same preset as an earlier one in the list are refused.
    ImportReport importPresetFiles (const juce::Array<juce::File>& files) const;

    // Keeps the open dialog alive.
    std::shared_ptr<juce::FileChooser> presetChooser;

    // Tests replace the dialog; empty means the system's file dialog.
    ImportDialog importDialog;

    // Applies the stored playback defaults to the sequencer manager, once,
    // when the processor is built. Turning note control on stops (or pauses)
    // playback so that it waits for the start note or controller.
    template <typename Manager>
    void applyToManager (Manager& manager)
    {
        const auto defaults = readPlaybackDefaults();
        {
            const juce::ScopedLock sl (manager.processingLock);
            const bool turningOn = defaults.noteControl.active && ! manager.noteControl.active;
            copyNoteControl (defaults.noteControl, manager.noteControl);

            if (turningOn)
            {
                if (defaults.noteControl.pauseOnStop)
                    manager.pause (true);
                else
                    manager.stopAndReset (true);
            }
        }

        if (defaults.playbackSyncing)
            manager.playbackSyncing = *defaults.playbackSyncing;
    }

    // Stores the manager's current transport syncing and note control as
    // the defaults of later instances; true when the file was written.
    template <typename Manager>
    bool saveSyncingDefaults (const Manager& manager)
    {
        const auto current = manager.getNoteControl();
        NoteControl noteControl;
        noteControl.active = current.active;
        noteControl.startNote = current.startNote;
        noteControl.stopNote = current.stopNote;
        noteControl.hold = current.hold;
        noteControl.ccNumber = current.ccNumber;
        noteControl.pauseOnStop = current.pauseOnStop;
        return writePlaybackDefaults (noteControl, manager.playbackSyncing.load());
    }

private:
    template <typename Target>
    static void copyNoteControl (const NoteControl& from, Target& to)
    {
        to.active = from.active;
        assignOptional (to.startNote, from.startNote);
        assignOptional (to.stopNote, from.stopNote);
        to.hold = from.hold;
        assignOptional (to.ccNumber, from.ccNumber);
        to.pauseOnStop = from.pauseOnStop;
    }

    static void assignOptional (std::optional<int>& to, std::optional<int> from) { to = from; }
    static void assignOptional (int& to, std::optional<int> from) { to = from.value_or (-1); }

    // Whether the file holds exactly the text.
    static bool holdsText (const juce::File& file, const std::string& text);
    // The name an imported document is stored under: its own, or the first
    // free numbered copy; a name whose file already holds the same text
    // counts as free. Nothing when none is left.
    std::optional<juce::String> freeImportName (const juce::String& name, const std::string& text) const;

    juce::File getRoamingFolder() const;
    juce::File getLockFile() const;
    std::unique_ptr<juce::XmlElement> makeDefaultDocument() const;
    bool writeDocument (const juce::File& file, const juce::XmlElement& document);

    std::optional<juce::File> roamingOverride;

    juce::CriticalSection memoryLock;
    std::unique_ptr<juce::XmlElement> memoryDocument;   // used when there is no file

    JUCE_DECLARE_NON_COPYABLE (UserSettingsFile)
};
