#include "editor/pages/SplashPage.h"

#include "editor/root/ResizableComponent.h"

SplashPage::SplashPage (LumivaneAudioProcessor& p, ClientLink& l, PitchSequencerManager&, ResizableComponent* o)
    : processor (p), link (l), owner (o)
{
    for (auto* label : { &headingLabel, &connectionLostLabel })
    {
        label->setColour (juce::Label::textColourId, palette.colour5);
        label->setJustificationType (juce::Justification::centred);
    }

    headingLabel.setText ("MIDI", juce::dontSendNotification);
    headingLabel.setFont (metrics.font0);
    addAndMakeVisible (headingLabel);

    connectToMidiButton.setButtonText ("Connect to MIDI");
    connectToMidiButton.setColour (juce::TextButton::buttonColourId, palette.colour3);
    connectToMidiButton.setColour (juce::TextButton::textColourOffId, palette.colour5);
    connectToMidiButton.onClick = [this]
    {
        if (owner != nullptr)
            owner->chooseMidiChain();
    };
    addAndMakeVisible (connectToMidiButton);

    connectionLostLabel.setText ("Connection with client lost!", juce::dontSendNotification);
    connectionLostLabel.setFont (metrics.font4);
    addChildComponent (connectionLostLabel);
}

SplashPage::~SplashPage() = default;

void SplashPage::refresh()
{
    ++refreshCount;
}

void SplashPage::showConnectionLost (bool shouldShow)
{
    connectionLostLabel.setVisible (shouldShow);
}

void SplashPage::startSearching()
{
    link.searchForClients (-1);
    isSearching = true;
}

void SplashPage::paint (juce::Graphics&)
{
}

void SplashPage::resized()
{
    auto right = getLocalBounds().removeFromRight (getWidth() / 2).reduced (metrics.margin * 2, metrics.margin * 3);
    headingLabel.setBounds (right.removeFromTop (metrics.size7));
    right.removeFromTop (metrics.margin);
    connectToMidiButton.setBounds (right.removeFromTop (metrics.size7).reduced (metrics.margin * 2, 0));

    connectionLostLabel.setBounds (getLocalBounds().removeFromBottom (metrics.size6 * 2).reduced (metrics.margin, 0));
}
