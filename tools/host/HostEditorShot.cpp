#include "HostEditorShot.h"

#include "X11Capture.h"

#include <iostream>

namespace juce
{
    // Defined by juce_events for every platform's message loop.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // A bare top-level window that follows the editor's size (the plug-in
    // may resize its view, and the hosted editor follows it).
    class ShotWindow : public juce::Component
    {
    public:
        explicit ShotWindow (juce::AudioProcessorEditor& e) : editor (e)
        {
            setOpaque (true);
            addAndMakeVisible (editor);
            setSize (editor.getWidth(), editor.getHeight());
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
        void childBoundsChanged (juce::Component*) override { setSize (editor.getWidth(), editor.getHeight()); }

    private:
        juce::AudioProcessorEditor& editor;
    };

    juce::Image toImage (const X11Capture::Pixels& pixels)
    {
        juce::Image image (juce::Image::RGB, pixels.width, pixels.height, false);
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                data.setPixelColour (x, y, juce::Colour (pixels.argb[(size_t) y * (size_t) pixels.width + (size_t) x]));
        return image;
    }
}

bool waitForWindowSystem()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::cerr << "--editor-shot needs an X display: run it under tools/host/window-session.sh\n";
        return false;
    }
    if (! X11Capture::waitForWindowManager (10000))
    {
        std::cerr << "--editor-shot needs a display that answers, with a window manager (openbox)\n";
        return false;
    }
    return true;
}

int takeEditorShot (HostSession& session, const HostOptions& hostOptions, const EditorShotOptions& options,
                    std::vector<HostedEvent>& played)
{
    auto* instance = session.getInstance();
    if (instance == nullptr)
        return 1;

    if (! options.clicks.empty() && ! X11Capture::hasFakeInput())
    {
        std::cerr << "--click needs the display's X Test extension\n";
        return 1;
    }

    // Runs the message loop (the plug-in's events and timers come through
    // it too, and the host answers its reports there) for a while.
    const auto runFor = [&session] (int ms) { session.runMessageLoop (juce::Time::getMillisecondCounterHiRes() + ms); };

    // A host prepares the plug-in before it shows the editor; the editor
    // animates only after that.
    instance->setRateAndBufferSizeDetails (hostOptions.sampleRate, hostOptions.blockSize);
    instance->prepareToPlay (hostOptions.sampleRate, hostOptions.blockSize);
    if (hostOptions.reloadOnReport)
        session.startPlaying (hostOptions);

    const auto stop = [&]
    {
        played = session.stopPlaying();
        instance->releaseResources();
    };

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::cerr << "the plug-in has no editor\n";
        stop();
        return 1;
    }

    int result = 1;
    {
        ShotWindow window (*editor);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setTopLeftPosition (0, 0);
        window.setVisible (true);
        runFor (300);

        if (options.scale > 0.0)
        {
            const auto opened = editor->getBounds();
            editor->setSize (juce::roundToInt (opened.getWidth() * options.scale),
                             juce::roundToInt (opened.getHeight() * options.scale));
        }

        // JUCE's hosting asks the plug-in's view to check each size
        // (checkSizeConstraint), takes the answer and gives it (onSize).
        for (const auto& size : options.resizes)
        {
            editor->setSize (size.getWidth(), size.getHeight());
            runFor (options.resizePauseMs);
        }

        auto* peer = window.getPeer();
        const auto windowId = peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0ul;

        // A user's click: the pointer moves there, the button goes down and
        // comes up, each seen by the editor before the next.
        bool clicked = true;
        for (const auto& design : options.clicks)
        {
            runFor (options.clickPauseMs);
            const auto scale = (float) editor->getWidth() / (float) options.designSize.x;
            const auto at = window.getLocalPoint (editor.get(), (design * scale).roundToInt());
            if (windowId == 0 || ! X11Capture::movePointer (windowId, at.x, at.y))
            {
                std::cerr << "cannot move the pointer into the editor window\n";
                clicked = false;
                break;
            }
            runFor (50);
            X11Capture::setLeftButton (true);
            runFor (50);
            X11Capture::setLeftButton (false);
            std::cout << "click: " << design.x << "," << design.y << " at " << at.x << "," << at.y << "\n";
        }
        runFor (options.settleMs);

        X11Capture::Pixels pixels;
        if (windowId != 0 && X11Capture::captureWindow (windowId, pixels))
        {
            const auto image = toImage (pixels);
            juce::FileOutputStream out (options.file);
            juce::PNGImageFormat png;
            if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk() && png.writeImageToStream (image, out))
            {
                out.flush();
                std::cout << "editor: " << editor->getWidth() << "x" << editor->getHeight() << "\n";
                std::cout << "editor shot: " << options.file.getFullPathName() << " " << pixels.width << "x" << pixels.height << "\n";
                result = clicked ? 0 : 1;
            }
            else
            {
                std::cerr << "cannot write " << options.file.getFullPathName() << "\n";
            }
        }
        else
        {
            std::cerr << "cannot read the editor window's pixels\n";
        }

        // The plug-in's view goes while the window it lives in still exists.
        // No message is run after that: JUCE's embedding component posts
        // calls to itself that must not run once it is gone.
        window.removeChildComponent (editor.get());
        editor.reset();
        window.removeFromDesktop();
    }

    stop();
    return result;
}
