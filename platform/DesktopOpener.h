#pragma once

// Hands a folder or document to the desktop's opener (xdg-open), the way a
// file manager would open it. The path travels as one argument of the
// opener, never through a shell, so no character of it can become a
// command. The opener is started and left to run; this never waits for it.

#include <juce_core/juce_core.h>

namespace platform
{
    inline constexpr const char* desktopOpener = "xdg-open";

    // False when the opener could not be started (none installed, say).
    // `opener` is looked up on PATH unless it holds a slash.
    bool openWithDesktop (const juce::File& target, const juce::String& opener = desktopOpener);

    // Collects openers that have ended, so none stays a zombie of the host.
    // openWithDesktop does this too; returns how many are still running.
    int reapDesktopOpeners();
}
