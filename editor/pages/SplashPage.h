#pragma once

// The start page, shown while the plug-in has no destination or its client
// is not linked: on the left one button per client product the link found,
// on the right "Connect to MIDI" and, when a newer version exists, the
// update button; a searching indicator, a connection-lost tab and a
// block-out while a client is being (re)connected.
//
// The root calls refresh on every tick while the page is visible; the page
// runs its rules (SplashRefresh) and mirrors them into its controls. A
// choice hands over to the main page through the root. Connecting to a
// client runs on a thread of its own: the page keeps painting and its
// block-out takes every click until the attempt ends.
//
// Message thread only.

#include "LumivaneAudioProcessor.h"
#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/TextFit.h"
#include "editor/pages/SplashRules.h"
#include "editor/widgets/StandardButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SplashPage : public juce::Component
{
public:
    SplashPage (LumivaneAudioProcessor&, ClientLink&, PitchSequencerManager&);
    // Waits for a connection attempt that still runs; one that succeeded
    // makes the client the processor's destination, so the next editor
    // shows it.
    ~SplashPage() override;

    // Replaces the link and the update service (tests, screenshots). Only
    // before the first tick.
    void useServices (SplashLink, SplashUpdates);

    // One tick of the page; the root calls it while the page is visible.
    void refresh();

    void showConnectionLost (bool shouldShow);
    bool isConnectionLostShown() const { return connectionLostLabel.isVisible(); }

    // Discovery without a client to reconnect to, at once.
    void startSearching();
    void clearClientButtons();
    // Shown again after a client link was left on purpose: an empty list,
    // no "connection lost", searching at once.
    void reopen();

    // The page's two hand-overs, which the root carries out: the MIDI chain
    // was chosen, or a client answered (its product type).
    std::function<void()> onMidiChainChosen;
    std::function<void (int productType)> onClientChosen;

    int getRefreshCount() const noexcept { return refreshCount; }
    const SplashRefresh& getRules() const noexcept { return *rules; }

    // The button actions, as clicks call them.
    void chooseMidiChain();
    void chooseClient (const AvailableClient&);
    void clickUpdate();

    void paint (juce::Graphics&) override;
    void resized() override;

    //==========================================================================
    // The look of the option buttons: a translucent card with a chevron;
    // a client's bracket in a softer colour, or warning when outdated.
    class ClientOptionLookAndFeel : public juce::LookAndFeel_V4,
                                    public TextFit::Source
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        // A plain text, centred clear of the chevron. (A client's text is a
        // wrapped layout of the name and its bracket.)
        std::vector<TextFit::Text> textsOf (juce::Component&) override;

        // Splits a client button's text before its first "(".
        static bool isClientText (const juce::String&);
        juce::AttributedString clientText (const juce::String&) const;

    private:
        const AppPalette palette {};
        const AppMetrics metrics {};
    };

    // The client buttons, one under the other, inside the page's viewport.
    class ClientButtonListComponent : public juce::Component
    {
    public:
        ~ClientButtonListComponent() override;

        void addButton (std::unique_ptr<StandardButton>);
        void clearButtons();
        int getNumButtons() const noexcept { return (int) buttons.size(); }
        StandardButton& getButton (int i) { return *buttons[(size_t) i]; }
        int getContentHeight() const noexcept { return contentHeight; }

        void resized() override;

    private:
        std::vector<std::unique_ptr<StandardButton>> buttons;
        int contentHeight = 0;
        const AppMetrics metrics {};
    };

    // Covers the page and takes every click while shown.
    class BlockOutComponent : public juce::Component
    {
    public:
        explicit BlockOutComponent (const juce::String& message);

        void setMessage (const juce::String&);
        const juce::Label& getLabel() const noexcept { return label; }

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        juce::Label label;
        const AppPalette palette {};
        const AppMetrics metrics {};
    };

    //==========================================================================
    // Read by tests and screenshots.
    juce::Viewport& getViewport() noexcept { return viewport; }
    ClientButtonListComponent& getClientList() noexcept { return clientList; }
    juce::Button& getConnectToMidiButton() noexcept { return connectToMidiButton; }
    juce::Button& getUpdateButton() noexcept { return updateButton; }
    const juce::Label& getSearchingLabel() const noexcept { return searchingLabel; }
    const juce::Label& getClientDescriptionLabel() const noexcept { return clientDescriptionLabel; }
    const juce::Label& getConnectionLostLabel() const noexcept { return connectionLostLabel; }
    BlockOutComponent& getBlockOut() noexcept { return blockOut; }

private:
    void rebuildClientButtons();
    void mirrorRules();
    void handOverToClient (int productType);

    LumivaneAudioProcessor& processor;

    const AppPalette palette {};
    const AppMetrics metrics {};

    // Before every button that uses it; each is detached before it goes.
    ClientOptionLookAndFeel optionLook;

    juce::Label controllerHeading, midiHeading;
    juce::Label clientDescriptionLabel, midiDescriptionLabel;
    StandardButton connectToMidiButton;
    ClientButtonListComponent clientList;
    juce::Viewport viewport;
    juce::Label searchingLabel;
    StandardButton updateButton;
    juce::Label connectionLostLabel;
    BlockOutComponent blockOut { SplashText::reconnecting };

    // Its destructor waits for a connection attempt; the page's own
    // destructor has ended any attempt before the members go.
    std::unique_ptr<SplashRefresh> rules;

    int refreshCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplashPage)
};
