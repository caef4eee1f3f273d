#include "editor/home/HomePage.h"

#include "editor/pages/SplashPage.h"

HomePage::HomePage (LumivaneAudioProcessor& p, juce::AudioProcessorValueTreeState&, juce::UndoManager&, ClientLink& l,
                    PitchSequencerManager&, ResizableComponent*, SplashPage* start)
    : processor (p), link (l), startPage (start)
{
    headerLabel.setColour (juce::Label::textColourId, palette.colour5);
    headerLabel.setJustificationType (juce::Justification::centred);
    headerLabel.setFont (metrics.font2);
    addAndMakeVisible (headerLabel);
}

HomePage::~HomePage() = default;

void HomePage::refresh()
{
    ++refreshCount;
}

void HomePage::disconnectFromClient()
{
    if (link.isLinked())
        link.ipcManager.closeLink();

    processor.disconnectDestination();
    processor.awaitingSavedClient = false;

    setVisible (false);
    if (startPage != nullptr)
    {
        startPage->clearClientButtons();
        startPage->showConnectionLost (false);
        startPage->setVisible (true);
        startPage->startSearching();
    }
}

void HomePage::setPageMode (int mode, const juce::String& header)
{
    pageMode = mode;
    headerLabel.setText (header, juce::dontSendNotification);
}

void HomePage::showMidiChain()        { setPageMode (midiChainMode, "Connected to MIDI"); }
void HomePage::showGlasstideClient()  { setPageMode (glasstideMode, "Connected to Glass Tide"); }
void HomePage::showFernhollowClient() { setPageMode (fernhollowMode, "Connected to Fernhollow"); }

void HomePage::rebuildAllStages()
{
    const juce::ScopedLock sl (panelLock);
    ++rebuildCount;
}

void HomePage::drawSequenceVisual (juce::Graphics&)
{
    const juce::ScopedLock sl (panelLock);
}

void HomePage::paint (juce::Graphics&)
{
}

void HomePage::resized()
{
    headerLabel.setBounds (getLocalBounds().removeFromTop (metrics.size7).reduced (metrics.margin, 0));
}
