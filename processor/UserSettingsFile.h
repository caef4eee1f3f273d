#pragma once

// The per-user settings file, shared by every instance on the machine: the
// editor's window scale and the playback defaults (transport syncing and
// note control). XML with root "config" and one child per key, whose "attr"
// attribute holds the value. The file is replaced whole on every save, so
// no reader ever sees it empty or half-written; an unreadable file is kept
// aside before a fresh one replaces it. Without a user folder the settings
// live in memory for the life of the record.

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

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
    struct NoteControl
    {
        bool active = false;
        std::optional<int> startNote;
        std::optional<int> stopNote;
        bool hold = true;
        std::optional<int> ccNumber;
        bool pauseOnStop = false;

        bool operator== (const NoteControl& o) const noexcept
        {
            return active == o.active && startNote == o.startNote && stopNote == o.stopNote && hold == o.hold
                && ccNumber == o.ccNumber && pauseOnStop == o.pauseOnStop;
        }
    };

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
    static bool approximatelyEqual (double a, double b) noexcept;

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

    juce::File getRoamingFolder() const;
    juce::File getLockFile() const;
    std::unique_ptr<juce::XmlElement> makeDefaultDocument() const;
    bool writeDocument (const juce::File& file, const juce::XmlElement& document);

    std::optional<juce::File> roamingOverride;

    juce::CriticalSection memoryLock;
    std::unique_ptr<juce::XmlElement> memoryDocument;   // used when there is no file

    JUCE_DECLARE_NON_COPYABLE (UserSettingsFile)
};
