#pragma once

// Everything inside the editor window, always 784 x 580 in its own
// coordinates (the window scales it). It shows the start page or the main
// page as the processor's destination and the link call for, draws the
// drifting backdrop behind them with the bottom bar, title and logo, keeps
// the application look installed, and drives the whole editor from one
// timer of about 24 ticks a second: the processor's requests, the pages'
// refresh, the linked client's state and the backdrop's motion.
//
// Message thread only. Nothing happens on a tick before the processor has
// first been prepared.

#include "LumivaneAudioProcessor.h"
#include "editor/home/HomePage.h"
#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/SharedAppLook.h"
#include "editor/pages/SplashPage.h"
#include "editor/root/BackdropArt.h"
#include "editor/root/BackdropLayers.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A page that is never shown.
class ModulatorPage : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

private:
    const AppMetrics metrics {};
};

class ResizableComponent : public juce::Component,
                           public juce::Timer
{
public:
    static constexpr int frameRate = 24;
    static constexpr int tickIntervalMs = 1000 / frameRate;   // 41
    // A linked client is asked for its state on every fourth tick.
    static constexpr int ticksPerStateRequest = 4;

    ResizableComponent (LumivaneAudioProcessor&, juce::AudioProcessorValueTreeState&, juce::UndoManager&,
                        ClientLink&, PitchSequencerManager&);
    // With the backdrop's random numbers from the given sources.
    ResizableComponent (LumivaneAudioProcessor&, juce::AudioProcessorValueTreeState&, juce::UndoManager&,
                        ClientLink&, PitchSequencerManager&, std::unique_ptr<BackdropRandom> stripRandom,
                        std::unique_ptr<BackdropRandom> farRandom);
    ~ResizableComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Shows the page the processor's state calls for.
    void selectPageFromProcessor();
    // The start page's choices.
    void chooseMidiChain();
    void connectToClient (int productType);
    // Hands the linked client's last state response to the sequencer.
    void pushClientDataToSequencer();

    SplashPage& getSplashPage() noexcept { return splashPage; }
    HomePage& getHomePage() noexcept { return homePage; }
    const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
    const BackdropLayers& getBackdrop() const noexcept { return backdrop; }
    int getStateRequestTicks() const noexcept { return stateRequestTicks; }

private:
    void showHomePage();

    LumivaneAudioProcessor& processor;
    ClientLink& link;
    PitchSequencerManager& manager;

    // First in, last out: every child lives and dies under the look.
    SharedAppLook appLook;

    const AppPalette palette {};
    const AppMetrics metrics {};

    juce::Label titleLabel;
    SplashPage splashPage;
    HomePage homePage;
    ModulatorPage modulatorPage;

    int stateRequestTicks = 0;

    BackdropImages images;
    BackdropLayers backdrop;
    ScaledBackdrop scaledBackdrop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizableComponent)
};
