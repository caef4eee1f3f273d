#pragma once

// The window a host shows for the plug-in. The content is laid out at the
// design size and shown scaled; the window takes only the design size
// times one of seven scales, and snaps whatever size the user or the host
// asks for to the nearest. The scale the window settles on is remembered in
// the user settings file: the user's at once, the host's once it has stayed
// put for a moment, or when the window closes; hosts pass through sizes of
// their own while they embed a window. In Ableton Live the space bar
// toggles the transport.

#include "LumivaneAudioProcessor.h"
#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/root/ResizableComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Whether a key press in this host toggles the transport: the plain space
// bar, in any Ableton Live.
bool spaceBarTogglesTransport (juce::PluginHostType::HostType hostType, const juce::KeyPress& key) noexcept;

class LumivaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::DragAndDropContainer,
                                     private juce::Timer
{
public:
    LumivaneAudioProcessorEditor (LumivaneAudioProcessor&, juce::AudioProcessorValueTreeState&, juce::UndoManager&,
                                  ClientLink&, PitchSequencerManager&, double scale);
    ~LumivaneAudioProcessorEditor() override;

    // The factory the plug-in installs in the processor.
    static juce::AudioProcessorEditor* create (LumivaneAudioProcessor&);

    void paint (juce::Graphics&) override;
    // Always false: the key goes on to the host.
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    class ResizableCornerLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    private:
        const AppPalette palette {};
    };

    ResizableComponent& getContent() noexcept { return content; }
    juce::ResizableCornerComponent& getCorner() noexcept { return corner; }

    // How long a size the host gives must stay before it counts as settled.
    static constexpr int settleMs = 300;

private:
    LumivaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameterState;
    juce::RangedAudioParameter* toggleTransportParameter = nullptr;

public:
    // Read once; tests set its type.
    juce::PluginHostType hostType;

private:
    // Knows whether the user is dragging the corner; hosts only read its limits.
    struct Constrainer : juce::ComponentBoundsConstrainer
    {
        void resizeStart() override { userDragging = true; }
        void resizeEnd() override { userDragging = false; }
        bool userDragging = false;
    };

    void timerCallback() override;
    float currentScale() const noexcept;

    ResizableComponent content;
    Constrainer constrainer;
    juce::ResizableCornerComponent corner { this, &constrainer };
    ResizableCornerLookAndFeel cornerLook;

    const AppPalette palette {};
    const AppMetrics metrics {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumivaneAudioProcessorEditor)
};
