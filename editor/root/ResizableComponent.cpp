/*
 * Builds the window's content, keeps all three pages as hidden children, and picks which one
 * shows. A single timer then drives everything else. On each tick it reads the processor's request
 * flags, refreshes the pages, asks a linked client for its state and passes that state to the
 * sequencer. It also advances the backdrop and repaints. Painting stacks the backdrop around the
 * main page's sequence visual, so some strips pass behind it and some in front.
 */
#include "editor/root/ResizableComponent.h"

#include "editor/root/PageChoice.h"

void ModulatorPage::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.fillRect (metrics.quarterWidth, 0, metrics.quarterWidth, metrics.pageHeight);
}

//==============================================================================
ResizableComponent::ResizableComponent (LumivaneAudioProcessor& p, juce::AudioProcessorValueTreeState& state,
                                        juce::UndoManager& undo, ClientLink& l, PitchSequencerManager& m)
    : ResizableComponent (p, state, undo, l, m, std::make_unique<SeededBackdropRandom>(),
                          std::make_unique<SeededBackdropRandom>())
{
}

ResizableComponent::ResizableComponent (LumivaneAudioProcessor& p, juce::AudioProcessorValueTreeState& state,
                                        juce::UndoManager& undo, ClientLink& l, PitchSequencerManager& m,
                                        std::unique_ptr<BackdropRandom> stripRandom,
                                        std::unique_ptr<BackdropRandom> farRandom)
    : processor (p),
      link (l),
      manager (m),
      splashPage (p, l, m),
      homePage (p, state, undo, l, m),
      images (BackdropImages::load()),
      backdrop (images.layerSources(), std::move (stripRandom), std::move (farRandom)),
      scaledBackdrop (images, palette, metrics)
{
    // Always the design size; the editor window scales this component rather than resizing it.
    setSize (metrics.windowWidth, metrics.windowHeight);

    titleLabel.setText ("Lumivane", juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, palette.colour5);
    addAndMakeVisible (titleLabel);

    // The lambdas capture this; the pages are members, so they cannot outlive it.
    splashPage.onMidiChainChosen = [this] { chooseMidiChain(); };
    splashPage.onClientChosen = [this] (int productType) { connectToClient (productType); };
    homePage.onLeftClient = [this] { splashPage.reopen(); };

    // Added hidden; selectPageFromProcessor below decides which page becomes visible.
    addChildComponent (splashPage);
    addChildComponent (homePage);
    addChildComponent (modulatorPage);

    backdrop.start (metrics.windowWidth);
    startTimer (tickIntervalMs);
    // Runs last, after the callbacks are wired and the pages are children, because it can rebuild
    // and show the main page.
    selectPageFromProcessor();
}

ResizableComponent::~ResizableComponent()
{
    // The Timer base is destroyed after the members, so the timer is stopped here, before any
    // member is torn down.
    stopTimer();
}

void ResizableComponent::resized()
{
    titleLabel.setBounds ((metrics.bottomBarHeight - metrics.size1) / 2, metrics.windowHeight - metrics.size1 - 14,
                          metrics.windowWidth / 2, metrics.size1);
    const auto titleFont = metrics.font3.withExtraKerningFactor (-0.01f);
    // Set only when it differs, so repeated resizes don't reset the label's font every time.
    if (titleLabel.getFont() != titleFont)
        titleLabel.setFont (titleFont);

    // All pages share the same area, full width and pageHeight tall from the top; only one is
    // visible at a time.
    for (auto* page : { (juce::Component*) &splashPage, (juce::Component*) &homePage, (juce::Component*) &modulatorPage })
        page->setBounds (0, 0, metrics.windowWidth, metrics.pageHeight);
}

void ResizableComponent::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Taken from the context on each paint, so the backdrop follows the scale at which the window
    // really draws.
    scaledBackdrop.setPixelScale (ScaledBackdrop::pixelScaleOf (g));

    scaledBackdrop.drawBackground (g);
    scaledBackdrop.drawFarLayer (g, backdrop.getFarLayer());

    auto& nearLayer = backdrop.getNearLayer();
    // Strips not marked inFront go first and sit behind the main page's sequence visual.
    for (auto& strip : nearLayer)
        if (! strip.inFront)
            scaledBackdrop.drawStrip (g, strip);

    if (homePage.isVisible())
    {
        // The saved state keeps any clip or transform the visual sets from leaking into the front
        // strips drawn next.
        const juce::Graphics::ScopedSaveState saved (g);
        homePage.drawSequenceVisual (g);
    }

    for (auto& strip : nearLayer)
        if (strip.inFront)
            scaledBackdrop.drawStrip (g, strip);

    scaledBackdrop.drawDecorations (g);
    // Drawn last so the bottom bar covers every layer beneath it.
    scaledBackdrop.drawBottomBar (g);
}

void ResizableComponent::timerCallback()
{
    // Until the processor has been prepared, the flags are left raised and the backdrop does not
    // move.
    if (! processor.prepared)
        return;

    // Each request flag is taken before it is acted on, so one raised while
    // acting is seen on the next tick.
    if (processor.clientDisconnected.exchange (false))
    {
        if (homePage.isVisible())
            homePage.disconnectFromClient();
        splashPage.showConnectionLost (true);
    }

    // A reconnect and a refresh request both re-run the page choice, so one tick may select the
    // page twice.
    if (processor.clientReconnected.exchange (false))
        selectPageFromProcessor();

    if (processor.pageRefreshRequested.exchange (false))
        selectPageFromProcessor();

    if (splashPage.isVisible())
        splashPage.refresh();

    if (link.isLinked())
    {
        // The counter runs 0, 1, 2, 3; at 3 a request goes out and it restarts, so with 4 ticks
        // that is a request every fourth tick, about six a second at 24 ticks. It keeps its count
        // while unlinked.
        if (stateRequestTicks < ticksPerStateRequest - 1)
        {
            ++stateRequestTicks;
        }
        else
        {
            link.ipcManager.requestClientState();
            stateRequestTicks = 0;
        }

        // Runs on every linked tick, even when no new response has arrived, so the sequencer keeps
        // getting the last one.
        pushClientDataToSequencer();
    }

    // Runs even while the main page is hidden.
    homePage.refresh();

    // Also told whether the start page is showing.
    backdrop.tick (getWidth(), splashPage.isVisible());
    repaint();
}

void ResizableComponent::pushClientDataToSequencer()
{
    // Copied out under the response's own lock; the sequencer's lock is
    // taken after it is released, so the two never nest.
    int32_t outputCount = 0;
    juce::MemoryBlock positions;
    {
        const juce::ScopedLock sl (processor.stateResponseLock);
        const auto* response = processor.latestStateResponse.get();
        // With no response yet the method returns early and leaves the sequencer untouched.
        if (response == nullptr)
            return;
        outputCount = response->finalValue;
        positions = response->entries[0].entryData;
    }

    const juce::ScopedLock pl (manager.processingLock);
    // The count is set even when there are no modules; the play positions go only to the first
    // module.
    manager.context.activeLooperOrOutputCount = outputCount;
    if (manager.getNumModules() > 0)
        if (auto* module = manager.getModule (0))
            module->restorePlayPositions (positions);
}

void ResizableComponent::selectPageFromProcessor()
{
    // Both pages are hidden first, so a choice never leaves the old page showing alongside the new
    // one.
    homePage.setVisible (false);
    splashPage.setVisible (false);

    const auto choice = PageChoice::forDestination (processor.destination, link.isLinked());
    // The mode is applied before the main page is rebuilt and shown. A start-page choice always
    // carries Mode::unchanged, so nothing is applied then.
    switch (choice.mode)
    {
        case PageChoice::Mode::midiChain:  homePage.showMidiChain(); break;
        case PageChoice::Mode::glasstide:  homePage.showGlasstideClient(); break;
        case PageChoice::Mode::fernhollow: homePage.showFernhollowClient(); break;
        case PageChoice::Mode::unchanged:  break;
    }

    if (choice.page == PageChoice::Page::start)
    {
        splashPage.setVisible (true);
        return;
    }

    showHomePage();
}

void ResizableComponent::showHomePage()
{
    // Rebuilt before it becomes visible, so the first paint shows the stages for the current mode.
    homePage.rebuildAllStages();
    splashPage.setVisible (false);
    homePage.setVisible (true);
}

void ResizableComponent::chooseMidiChain()
{
    processor.selectMidiOutput (false);
    homePage.showMidiChain();
    showHomePage();
}

void ResizableComponent::connectToClient (int productType)
{
    const auto product = ProductTypes::fromInt (productType);
    // Anything that is not a client product is ignored, and nothing changes.
    if (! ProductTypes::isClient (product))
        return;

    processor.connectToClientDestination (productType);
    // Asked at once, not on the tick counter, so a response can arrive before the fourth tick.
    link.ipcManager.requestClientState();
    // Any client other than Glasstide gets the Fernhollow mode.
    if (product == ProductType::Glasstide)
        homePage.showGlasstideClient();
    else
        homePage.showFernhollowClient();
    showHomePage();
}
