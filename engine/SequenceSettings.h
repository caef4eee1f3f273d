#pragma once

// Each sequence-wide setting described once: its key in the state document,
// its property in the settings tree, the values it accepts, what a preset
// does with it, and how a state load, a save and an undo reach the fields.
// Adding a setting means one entry in the table (all()) plus its own setter.

#include "PitchSequencerManager.h"

#include <optional>
#include <vector>

struct SequenceSettings
{
    struct Entry;

    // What reading a state collects before it is applied as a whole.
    struct StateLoad
    {
        bool versionSeen = false;
        bool scalePresent = false;
        std::optional<int> scaleOption;
        std::optional<bool> scaleHasBeenSet;
        bool rootSeen = false;
        std::optional<int> octave;
        juce::Array<int> pitches;
        bool noteControlSeen = false, startSeen = false, stopSeen = false, ccSeen = false;
    };

    // What a save writes, copied first so that no lock is held while writing.
    struct Copy
    {
        ModuleContext context;
        NoteControlSettings noteControl;
        bool connectedToClient = false;
        int connectedClientId = -1;
        int connectedClientType = 0;
        int playbackSyncing = 0;
        double slideTimeSeconds = 0.0;
        std::array<int, PitchSequencerManager::numLoopers> looperDirections {};
    };

    // What a preset does with the setting.
    enum class InPreset { kept, leftOut, leftOutOfMidiChain };

    // Who follows a change that undo or redo makes.
    enum Reach : int
    {
        fieldOnly = 0,
        clientScale = 1,
        clientGlide = 2,
        clientLooper = 4,
        editorSequenceLength = 8,
        editorSyncing = 16,
        clientSyncing = 32
    };

    using Manager = PitchSequencerManager;

    struct Entry
    {
        const char* stateKey;
        const juce::Identifier* treeId;      // null when the settings tree does not hold it
        double minValue, maxValue;           // what a state or an undo step may give
        bool indexed;                        // one numbered element per item
        InPreset inPreset;
        int reach;

        // One element of a state; `value` is its text as a whole number,
        // `index` its index attribute as one.
        void (*read) (Manager&, const Entry&, StateLoad&, const juce::String& text, int value, int index);
        // The values saved, in order; none leaves the key out.
        juce::StringArray (*write) (const Copy&);
        // A tree value set by undo or redo, applied under processingLock;
        // true when it changed the field. Null when the tree does not hold it.
        bool (*undo) (Manager&, const Entry&, const juce::var&);

        bool accepts (double v) const noexcept { return v >= minValue && v <= maxValue; }
    };

    static const juce::String psmTag;
    static const juce::String versionText;

    // In the order a state is written.
    static const std::vector<Entry>& all();

    static const Entry* findByStateKey (const juce::String& key);
    static const Entry* findByTreeId (const juce::Identifier& id);

    // Whether a preset leaves out the setting stored under `key`.
    static bool leftOutOfPreset (const juce::String& key, bool forMidiChain);

    static Copy copyOf (const Manager&);
    static void raise (Manager&, int reach);

private:
    static juce::StringArray one (const juce::String& value) { return juce::StringArray (value); }
    static juce::String boolText (bool value) { return value ? "1" : "0"; }

    template <bool NoteControlSettings::*field>
    static void readFlag (Manager&, const Entry&, StateLoad&, const juce::String&, int, int);
    template <bool NoteControlSettings::*field>
    static juce::StringArray writeFlag (const Copy&);
    template <bool NoteControlSettings::*field>
    static bool undoFlag (Manager&, const Entry&, const juce::var&);

    template <std::optional<int> NoteControlSettings::*field, bool StateLoad::*seen>
    static void readNote (Manager&, const Entry&, StateLoad&, const juce::String&, int, int);
    template <std::optional<int> NoteControlSettings::*field>
    static juce::StringArray writeNote (const Copy&);
    template <std::optional<int> NoteControlSettings::*field>
    static bool undoNote (Manager&, const Entry&, const juce::var&);
};
