#pragma once

// What the overflow menu decides, without a window: the Disconnect text,
// the keys and presses that close it, the rollers' texts and where every
// entry of its settings list goes.

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace OverflowMenuRules
{
    // "Disconnect from " and the client of the page mode; the MIDI output
    // for every other mode.
    juce::String disconnectText (int pageMode);

    // Escape without Shift, Ctrl or Alt.
    bool isCloseKey (const juce::KeyPress& key);

    // A press left of the panel closes the overlay.
    constexpr int panelLeft = 392;

    // The rollers' texts, for the value truncated to an integer.
    juce::String barsText (double value);
    juce::String midiNoteText (double value);   // "None" outside 0..127, else the name of value - 12
    juce::String ccText (double value);         // "None" outside 0..127, else "CC n"

    // Transport syncing steps 0 -> 1 -> 2 -> 0; any other value stays.
    int nextPlaybackSyncing (int syncing) noexcept;

    // A note or controller roller's value as the model keeps it: absent
    // below 0 (and above 127).
    std::optional<int> rollerSetting (double value) noexcept;

    // What the defaults buttons read after a save or a clear: the
    // confirmation only when the settings file was written.
    juce::String saveDefaultsResultText (bool written);
    juce::String clearDefaultsResultText (bool written);

    // The manuals on the maker's file server.
    inline constexpr const char* fileServerAddress = "https://files.brisvalesound.com";
    juce::String manualAddress();
    juce::String videoManualAddress();

    // Whether the text, wrapped at the width as a label wraps it, fits the
    // height (one line when wrap is off).
    bool textFits (const juce::Font& font, const juce::String& text, int width, int height, bool wrap);

    // The first font of the list in which the text fits, else the last.
    juce::Font largestFittingFont (const juce::Array<juce::Font>& fonts, const juce::String& text, int width, int height,
                                   bool wrap);

    // What the list shows besides its fixed entries.
    struct ListVisibility
    {
        bool chainMode = false;     // the MIDI export and MIDI channel entries
        bool midiControl = false;   // the note-control rows instead of transport syncing
        bool hold = true;           // hides the stop-note row
    };

    // Every entry's bounds in the list (hidden entries get an empty
    // rectangle) and the height the list needs.
    struct ListLayout
    {
        juce::Rectangle<int> presets, assignableParameters, undo, redo;
        juce::Rectangle<int> exportLabel, dragButton, barsRoller;
        juce::Rectangle<int> syncingLabel, transportSwitcher, midiMessagesSwitcher;
        juce::Rectangle<int> transportSyncingLabel, transportSyncingButton, transportSyncingDescription;
        juce::Rectangle<int> startNoteLabel, startNoteRoller, stopNoteLabel, stopNoteRoller, startStopDescription;
        juce::Rectangle<int> holdLabel, holdButton, holdDescription;
        juce::Rectangle<int> ccLabel, ccRoller, ccDescription;
        juce::Rectangle<int> stopBehaviourLabel, stopBehaviourButton;
        juce::Rectangle<int> saveDefaults, clearDefaults, parameterNote;
        juce::Rectangle<int> channelLabel, channelRoller;
        juce::Rectangle<int> manual, videoManual;
        int separatorY = 0;         // the line above the channel or manual row
        int contentHeight = 0;
    };

    ListLayout layoutList (const ListVisibility& visible);
}
