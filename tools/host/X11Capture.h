#pragma once

// The little the host needs of the X server directly, kept apart from JUCE
// (Xlib's macros clash with its names): waiting for a window manager,
// reading a window's pixels as they are on screen, child windows included,
// and moving and pressing the pointer as a user's mouse does.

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

    // Input made by the server's X Test extension, so it reaches whichever
    // window is under the pointer (a plug-in's own child window too) as a
    // real mouse's would. False when the display lacks the extension.
    bool hasFakeInput();
    // Moves the pointer to (x, y) in the window's pixels.
    bool movePointer (unsigned long window, int x, int y);
    // Presses or releases the left button where the pointer is.
    bool setLeftButton (bool down);
}
