/*
 * Talks to the X server through Xlib directly, and each function opens its own display connection
 * through a guard that closes it on return. Calls share only the error flag. Requests whose
 * failure must not end the program are wrapped the same way: a handler that only sets the flag is
 * installed, the requests run, XSync makes the server report their errors, and then the previous
 * handler is restored and the flag checked. captureWindow reads a viewable window as a ZPixmap
 * image and turns each pixel into opaque ARGB, scaling every colour field from its mask to 0..255.
 * The pointer functions drive the X Test extension in root-window coordinates.
 */
#include "X11Capture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace
{
    struct DisplayConnection
    {
        DisplayConnection() : display (XOpenDisplay (nullptr)) {}
        // Closes only a connection that opened; waitForWindowManager assigns display after
        // construction, so a connection made by a later retry is closed here too.
        ~DisplayConnection()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }
        Display* display;
    };

    // Errors of our own requests are noted instead of ending the program;
    // the previous handler (JUCE's) comes back afterwards.
    bool requestFailed = false;
    // Returning 0 lets Xlib carry on; every caller resets the single namespace-level flag before
    // its guarded requests.
    int noteError (Display*, XErrorEvent*)
    {
        requestFailed = true;
        return 0;
    }

    // Counts the mask's trailing zero bits, and gives 0 for a zero mask; for example 0x00ff00
    // gives 8.
    int shiftOf (unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return shift;
    }

    // For a 5-bit field at mask 0x00f800, shift is 11 and max 31, so a full field gives 31*255/31
    // = 255 and a value of 16 gives 4080/31 = 131. A zero mask returns 0 before any division.
    uint32_t channel (unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;
        const auto shift = shiftOf (mask);
        const auto max = mask >> shift;
        return (uint32_t) (((pixel & mask) >> shift) * 255 / max);
    }
}

bool X11Capture::waitForWindowManager (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    // One connection stays open throughout: a server that resets when its
    // last client leaves would otherwise restart under the manager.
    DisplayConnection c;
    // Retries every 50 ms until the server accepts a connection or the deadline passes.
    while (c.display == nullptr && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        c.display = XOpenDisplay (nullptr);
    }
    if (c.display == nullptr)
        return false;

    // A window manager that follows the EWMH convention puts its check window's id in this root
    // property; one WINDOW item means a manager is running.
    const auto check = XInternAtom (c.display, "_NET_SUPPORTING_WM_CHECK", False);

    for (;;)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const auto status = XGetWindowProperty (c.display, DefaultRootWindow (c.display), check, 0, 1, False, XA_WINDOW,
                                                &type, &format, &count, &after, &data);
        // Property data is freed on every pass, whatever the status.
        if (data != nullptr)
            XFree (data);
        if (status == Success && count == 1)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

bool X11Capture::captureWindow (unsigned long window, Pixels& pixels)
{
    DisplayConnection c;
    if (c.display == nullptr)
        return false;

    // The flag is reset here because it still holds the result of any earlier call.
    requestFailed = false;
    const auto previous = XSetErrorHandler (noteError);

    XWindowAttributes attributes {};
    XImage* image = nullptr;
    // Only a mapped, viewable window is read; otherwise image stays null and the capture reports
    // false.
    if (XGetWindowAttributes (c.display, (Window) window, &attributes) != 0 && attributes.map_state == IsViewable)
        image = XGetImage (c.display, (Window) window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                           AllPlanes, ZPixmap);
    // XSync makes the server report any error of the requests above while noteError is still
    // installed; without it the error could reach the previous handler after the restore.
    XSync (c.display, False);
    XSetErrorHandler (previous);

    if (image == nullptr || requestFailed)
    {
        if (image != nullptr)
            XDestroyImage (image);
        return false;
    }

    pixels.width = image->width;
    pixels.height = image->height;
    // One value per pixel, row-major, at index y * width + x.
    pixels.argb.resize ((size_t) image->width * (size_t) image->height);

    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
        {
            // XGetPixel copes with the image's depth and byte order, so the masks alone decide the
            // channel layout.
            const auto p = XGetPixel (image, x, y);
            pixels.argb[(size_t) y * (size_t) image->width + (size_t) x]
                = 0xff000000u | (channel (p, image->red_mask) << 16) | (channel (p, image->green_mask) << 8)
                  | channel (p, image->blue_mask);
        }

    XDestroyImage (image);
    return true;
}

bool X11Capture::hasFakeInput()
{
    DisplayConnection c;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // True only if the display opens and reports the extension; the version numbers are ignored.
    return c.display != nullptr && XTestQueryExtension (c.display, &eventBase, &errorBase, &major, &minor);
}

bool X11Capture::movePointer (unsigned long window, int x, int y)
{
    DisplayConnection c;
    if (c.display == nullptr)
        return false;

    requestFailed = false;
    const auto previous = XSetErrorHandler (noteError);

    // The extension moves the pointer on the screen; the window may sit
    // anywhere on it.
    int rootX = 0, rootY = 0;
    Window child = None;
    const auto root = DefaultRootWindow (c.display);
    // Window-relative (x, y) becomes root coordinates because the fake motion event places the
    // pointer on the screen; if the translation fails, nothing is sent.
    const bool translated = XTranslateCoordinates (c.display, (Window) window, root, x, y, &rootX, &rootY, &child) != 0;
    if (translated)
        XTestFakeMotionEvent (c.display, DefaultScreen (c.display), rootX, rootY, CurrentTime);
    XSync (c.display, False);
    XSetErrorHandler (previous);
    return translated && ! requestFailed;
}

bool X11Capture::setLeftButton (bool down)
{
    DisplayConnection c;
    if (c.display == nullptr)
        return false;

    // Button 1 is the left button. No error handler is installed here, so false comes only from a
    // display that cannot be opened.
    XTestFakeButtonEvent (c.display, 1, down ? True : False, CurrentTime);
    XSync (c.display, False);
    return true;
}
