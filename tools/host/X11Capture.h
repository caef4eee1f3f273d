#pragma once

// The little the host needs of the X server directly, kept apart from JUCE
// (Xlib's macros clash with its names): waiting for a window manager and
// reading a window's pixels as they are on screen, child windows included.

#include <cstdint>
#include <vector>

namespace X11Capture
{
    // Waits until the display answers and a window manager announces
    // itself on its root window.
    bool waitForWindowManager (int timeoutMs);

    struct Pixels
    {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> argb;   // opaque, row after row
    };

    // The window's area as shown; false when it cannot be read.
    bool captureWindow (unsigned long window, Pixels& pixels);
}
