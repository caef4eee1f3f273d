#pragma once

// Opens a plug-in's editor in a real window, as a host shows it, clicks in
// it as a user does when asked, and saves what is on screen as PNG. Needs
// an X display with a window manager (JUCE cannot open windows without
// one): tools/host/window-session.sh runs a command under Xvfb with openbox.

#include "HostSession.h"

#include <vector>

struct EditorShotOptions
{
    juce::File file;            // the PNG written
    double scale = 0.0;         // > 0: the window is resized to the opening size times this
    std::vector<juce::Rectangle<int>> resizes;   // then the window takes these sizes in turn
    int resizePauseMs = 100;    // how long the editor runs after each of them

    // Then left-clicks, in order, each after clickPauseMs: points in the
    // editor's design size, scaled to the window's size at the time.
    std::vector<juce::Point<float>> clicks;
    juce::Point<int> designSize { 784, 580 };
    int clickPauseMs = 1000;

    int settleMs = 1500;        // how long the editor runs before the shot
};

// Waits for the display and its window manager; says why not on failure.
// Call it before JUCE starts.
bool waitForWindowSystem();

// Prints the editor's size and returns 0, or prints why not and returns 1.
// With reloadOnReport in the host's options, the session plays in real time
// while the editor is open, answering the plug-in's reports, and `played`
// gets what it produced.
int takeEditorShot (HostSession& session, const HostOptions& hostOptions, const EditorShotOptions& options,
                    std::vector<HostedEvent>& played);
