#pragma once

// The start page, for now in its smallest form: the "Connect to MIDI"
// choice and the connection-lost notice, with the operations the editor
// root and the main page call. The client list, the searching indicator,
// the update offer and the reconnect block-out come with the full page.

#include "LumivaneAudioProcessor.h"
#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ResizableComponent;

class SplashPage : public juce::Component
{
public:
    SplashPage (LumivaneAudioProcessor&, ClientLink&, PitchSequencerManager&, ResizableComponent* owner);
    ~SplashPage() override;

    // One tick of the page; the root calls it while the page is visible.
    void refresh();

    void showConnectionLost (bool shouldShow);
    bool isConnectionLostShown() const { return connectionLostLabel.isVisible(); }

    // Discovery without a client to reconnect to.
    void startSearching();
    void clearClientButtons() {}

    int getRefreshCount() const noexcept { return refreshCount; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    LumivaneAudioProcessor& processor;
    ClientLink& link;
    ResizableComponent* owner;

    juce::Label headingLabel;
    juce::TextButton connectToMidiButton;
    juce::Label connectionLostLabel;

    bool isSearching = false;
    int refreshCount = 0;

    const AppPalette palette;
    const AppMetrics metrics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplashPage)
};
