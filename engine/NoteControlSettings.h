#pragma once

// Playback control by MIDI notes and a controller: what the sequencer
// manager follows and what the user settings file stores as defaults.

#include <optional>

struct NoteControlSettings
{
    bool active = false;
    std::optional<int> startNote;
    std::optional<int> stopNote;
    bool hold = true;                 // playback lasts while the start note is held
    std::optional<int> ccNumber;
    bool pauseOnStop = false;         // a stop pauses instead of stopping and resetting

    bool operator== (const NoteControlSettings&) const noexcept = default;
};
