#pragma once

// The main page, for now in its smallest form: its page mode with a
// header, and the operations the editor root calls. The stage panels, the
// transport, the sequence visual and the option panels come with the full
// page.

#include "LumivaneAudioProcessor.h"
#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ResizableComponent;
class SplashPage;

class HomePage : public juce::Component
{
public:
    enum PageMode : int
    {
        noPageMode = 0,
        glasstideMode = 1,
        fernhollowMode = 2,
        midiChainMode = 3
    };

    HomePage (LumivaneAudioProcessor&, juce::AudioProcessorValueTreeState&, juce::UndoManager&, ClientLink&,
              PitchSequencerManager&, ResizableComponent* owner, SplashPage* startPage);
    ~HomePage() override;

    // The periodic update; the root calls it every tick, shown or not.
    void refresh();

    // Ends a client link from this page and returns to the start page.
    void disconnectFromClient();

    void showMidiChain();
    void showGlasstideClient();
    void showFernhollowClient();

    // Recreates the stage panels; called right before the page shows.
    void rebuildAllStages();

    // The root's paint calls this between its backdrop layers. Nothing to
    // draw until the stage panels exist.
    void drawSequenceVisual (juce::Graphics&);

    int getPageMode() const noexcept { return pageMode; }
    int getRefreshCount() const noexcept { return refreshCount; }
    int getRebuildCount() const noexcept { return rebuildCount; }

    // Guards the stage panels and the root's drawing of the visual.
    juce::CriticalSection panelLock;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void setPageMode (int mode, const juce::String& header);

    LumivaneAudioProcessor& processor;
    ClientLink& link;
    SplashPage* startPage;

    juce::Label headerLabel;

    int pageMode = noPageMode;
    int refreshCount = 0;
    int rebuildCount = 0;

    const AppPalette palette;
    const AppMetrics metrics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HomePage)
};
