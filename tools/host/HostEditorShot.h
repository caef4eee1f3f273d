#pragma once

// Opens a plug-in's editor in a real window, as a host shows it, and saves
// what is on screen as PNG. Needs an X display with a window manager (JUCE
// cannot open windows without one): tools/host/window-session.sh runs a
// command under Xvfb with openbox.

#include "HostSession.h"

#include <vector>

struct EditorShotOptions
{
    juce::File file;            // the PNG written
    double scale = 0.0;         // > 0: the window is resized to the opening size times this
    std::vector<juce::Rectangle<int>> resizes;   // then the window takes these sizes in turn
    int resizePauseMs = 100;    // how long the editor runs after each of them
    int settleMs = 1500;        // how long the editor runs before the shot
};

// Waits for the display and its window manager; says why not on failure.
// Call it before JUCE starts.
bool waitForWindowSystem();

// Prints the editor's size and returns 0, or prints why not and returns 1.
int takeEditorShot (HostSession& session, double sampleRate, int blockSize, const EditorShotOptions& options);
