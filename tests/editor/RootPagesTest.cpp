/*
 * Tests how the editor root chooses between the start page and the main page, and in which mode
 * the main page opens, from the processor's destination and link state. Each test sets flags on
 * the processor (destination, pageRefreshRequested, clientDisconnected, clientReconnected) and
 * then runs the root's timer by hand with tick(). It then checks which page is visible, the main
 * page's mode and which flags were cleared. Until prepareToPlay has run, ticks do nothing at all.
 * Other tests cover the state request sent to a linked client every fourth tick, and how a stored
 * state response reaches the module manager.
 */
#include "RootFixture.h"

#include "editor/root/PageChoice.h"

using Page = PageChoice::Page;
using Mode = PageChoice::Mode;

// The table for PageChoice::forDestination. Without a link, only destination 1 (the MIDI chain)
// leaves the start page. With a link, every destination shows the main page, and destination 0
// keeps whatever mode was there before.
TEST (PageChoice, ByDestinationAndLink)
{
    struct Case { int destination; bool linked; PageChoice expected; };
    const Case cases[] = {
        { 0, false, { Page::start, Mode::unchanged } },
        { 1, false, { Page::home, Mode::midiChain } },
        { 2, false, { Page::start, Mode::unchanged } },
        { 3, false, { Page::start, Mode::unchanged } },
        { 0, true,  { Page::home, Mode::unchanged } },
        { 1, true,  { Page::home, Mode::midiChain } },
        { 2, true,  { Page::home, Mode::glasstide } },
        { 3, true,  { Page::home, Mode::fernhollow } },
    };

    for (const auto& c : cases)
    {
        const auto choice = PageChoice::forDestination (c.destination, c.linked);
        EXPECT_TRUE (choice == c.expected) << "destination " << c.destination << (c.linked ? " linked" : " unlinked");
    }
}

// Before prepare, ten ticks consume no flag, refresh no page and leave the backdrop where it is.
// The first tick after prepare handles all the pending flags at once.
TEST_F (RootTest, NothingMovesAndNoPageIsChosenBeforeTheProcessorIsPrepared)
{
    auto& r = makeRoot();
    ASSERT_TRUE (r.getSplashPage().isVisible());
    ASSERT_FALSE (r.getHomePage().isVisible());
    ASSERT_EQ (r.getBackdrop().getFarLayer().size(), 1u);
    // The far layer starts with one item at a third of the 784-pixel width: 784 × 0.33 = 258.72.
    EXPECT_FLOAT_EQ (r.getBackdrop().getFarLayer()[0].x, 784.0f * 0.33f);
    EXPECT_TRUE (r.getBackdrop().getNearLayer().empty());

    processor->destination = 1;
    processor->pageRefreshRequested = true;
    processor->clientDisconnected = true;
    tick (10);

    EXPECT_TRUE (r.getSplashPage().isVisible());
    EXPECT_FALSE (r.getHomePage().isVisible());
    EXPECT_TRUE (processor->pageRefreshRequested);
    EXPECT_TRUE (processor->clientDisconnected);
    EXPECT_FALSE (r.getSplashPage().isConnectionLostShown());
    EXPECT_EQ (r.getSplashPage().getRefreshCount(), 0);
    EXPECT_EQ (r.getHomePage().getRefreshCount(), 0);
    EXPECT_TRUE (r.getBackdrop().getNearLayer().empty());
    EXPECT_FLOAT_EQ (r.getBackdrop().getFarLayer()[0].x, 784.0f * 0.33f);

    prepare();
    tick();

    EXPECT_TRUE (r.getHomePage().isVisible());
    EXPECT_FALSE (r.getSplashPage().isVisible());
    EXPECT_EQ (r.getHomePage().getPageMode(), HomePage::midiChainMode);
    EXPECT_EQ (r.getHomePage().getRebuildCount(), 1);
    EXPECT_FALSE (processor->pageRefreshRequested);
    EXPECT_FALSE (processor->clientDisconnected);
    // The lost-link flag was taken while the root was on the start page, so the notice is shown
    // there even though the main page is now in front.
    EXPECT_TRUE (r.getSplashPage().isConnectionLostShown());
    EXPECT_EQ (r.getHomePage().getRefreshCount(), 1);
    EXPECT_EQ (r.getBackdrop().getNearLayer().size(), 1u);
    // One prepared tick moves the far item half a pixel left, to 258.22, and adds the first
    // near-layer item.
    EXPECT_FLOAT_EQ (r.getBackdrop().getFarLayer()[0].x, 784.0f * 0.33f - 0.5f);
}

TEST_F (RootTest, UnlinkedDestinationsAndTheStartPageChoices)
{
    auto& r = makeRoot();
    prepare();

    // mode stays midiChain in every row because the start-page choices carry Mode::unchanged; only
    // destination 1 sets it.
    struct Case { int destination; bool home; int mode; };
    const Case cases[] = { { 1, true, HomePage::midiChainMode }, { 2, false, HomePage::midiChainMode },
                           { 3, false, HomePage::midiChainMode }, { 0, false, HomePage::midiChainMode } };
    for (const auto& c : cases)
    {
        processor->destination = c.destination;
        processor->pageRefreshRequested = true;
        tick();
        EXPECT_EQ (r.getHomePage().isVisible(), c.home) << c.destination;
        EXPECT_EQ (r.getSplashPage().isVisible(), ! c.home) << c.destination;
        EXPECT_EQ (r.getHomePage().getPageMode(), c.mode) << c.destination;
    }

    // The start page is refreshed while it shows, the main page always.
    const auto splashRefreshes = r.getSplashPage().getRefreshCount(), homeRefreshes = r.getHomePage().getRefreshCount();
    tick (3);
    EXPECT_EQ (r.getSplashPage().getRefreshCount(), splashRefreshes + 3);
    EXPECT_EQ (r.getHomePage().getRefreshCount(), homeRefreshes + 3);

    // Only products 2 and 3 are clients.
    for (int productType : { 0, 1, 4 })
    {
        // None of these product types starts a link, so the start page stays and destination stays
        // 0.
        r.connectToClient (productType);
        EXPECT_TRUE (r.getSplashPage().isVisible());
        EXPECT_EQ (processor->destination.load(), 0);
    }

    // Choosing the MIDI chain takes effect at once, without a tick: it sets destination 1, loads
    // modules and shows the main page in midiChain mode.
    r.chooseMidiChain();
    EXPECT_EQ (processor->destination.load(), 1);
    EXPECT_GT (processor->manager.getNumModules(), 0);
    EXPECT_TRUE (r.getHomePage().isVisible());
    EXPECT_FALSE (r.getSplashPage().isVisible());
    EXPECT_EQ (r.getHomePage().getPageMode(), HomePage::midiChainMode);
}

TEST_F (RootTest, LostLinkLeavesTheMainPageAndShowsTheNotice)
{
    // Selecting the MIDI output before the root exists makes the root open on the main page right
    // after prepare. The later check of previousDestination shows that the destination was 1.
    processor->selectMidiOutput (false);
    auto& r = makeRoot();
    prepare();
    ASSERT_TRUE (r.getHomePage().isVisible());

    processor->clientDisconnected = true;
    tick();
    EXPECT_FALSE (r.getHomePage().isVisible());
    EXPECT_TRUE (r.getSplashPage().isVisible());
    EXPECT_TRUE (r.getSplashPage().isConnectionLostShown());
    // The lost link moves the old destination into previousDestination and resets destination to
    // 0.
    EXPECT_EQ (processor->destination.load(), 0);
    EXPECT_EQ (processor->previousDestination.load(), 1);
    EXPECT_FALSE (processor->clientDisconnected);

    // The main page's own disconnect raises the flag too: the next tick
    // only shows the notice again.
    processor->clientDisconnected = true;
    tick();
    EXPECT_TRUE (r.getSplashPage().isVisible());
    EXPECT_TRUE (r.getSplashPage().isConnectionLostShown());
}

// A page left open when the link went is of the old destination: it must
// not come back in front of the next one.
TEST_F (RootTest, LeavingTheMainPageClosesItsOverlays)
{
    processor->selectMidiOutput (false);
    auto& r = makeRoot();
    prepare();
    auto& home = r.getHomePage();
    ASSERT_TRUE (home.isVisible());

    // All ten overlays are forced visible. After the link is lost and the MIDI chain is chosen
    // again, each one must be hidden; a failure names the overlay and its dynamic type.
    const std::initializer_list<juce::Component*> overlays {
        &home.overflowMenu, &home.presetsPage, &home.parametersPage, &home.catalogue, &home.rearrangeList,
        &home.scalePage,    &home.directionPanel, &home.glidePanel, &home.modePanel,  &home.progressionPanel
    };
    for (auto* overlay : overlays)
        overlay->setVisible (true);

    processor->clientDisconnected = true;
    tick();
    r.chooseMidiChain();
    ASSERT_TRUE (home.isVisible());
    for (auto* overlay : overlays)
        EXPECT_FALSE (overlay->isVisible()) << overlay->getName() << " " << typeid (*overlay).name();
}

TEST_F (RootTest, LinkedDestinationsShowTheClientModes)
{
    // The link is made before the root exists, so the root opens directly on the main page with no
    // tick needed.
    linkToPeer();
    auto& r = makeRoot();

    // Linked without a destination: the main page in the mode it had.
    EXPECT_TRUE (r.getHomePage().isVisible());
    EXPECT_EQ (r.getHomePage().getPageMode(), HomePage::noPageMode);

    struct Case { int destination; int mode; };
    // The row order matters. Destination 0 comes after 3, so it shows fernhollowMode, kept from
    // the previous row.
    const Case cases[] = { { 2, HomePage::glasstideMode }, { 3, HomePage::fernhollowMode },
                           { 0, HomePage::fernhollowMode }, { 1, HomePage::midiChainMode } };
    for (const auto& c : cases)
    {
        processor->destination = c.destination;
        processor->pageRefreshRequested = true;
        tick();
        EXPECT_TRUE (r.getHomePage().isVisible()) << c.destination;
        EXPECT_EQ (r.getHomePage().getPageMode(), c.mode) << c.destination;
    }
}

TEST_F (RootTest, AwaitedClientLinkingShowsItsMode)
{
    // A restored state names Glasstide while the link is down.
    processor->destination = 2;
    auto& r = makeRoot();
    prepare();
    // With destination 2 and no link, the start page stays up.
    tick();
    EXPECT_TRUE (r.getSplashPage().isVisible());

    peer = startPeer (folder);
    ASSERT_TRUE (linkProcessorTo (*processor, 42));
    // After linking, the reconnect flag alone, with no page refresh request, is enough for the
    // next tick to show Glasstide mode; that tick also clears the flag.
    processor->clientReconnected = true;
    tick();
    EXPECT_TRUE (r.getHomePage().isVisible());
    EXPECT_EQ (r.getHomePage().getPageMode(), HomePage::glasstideMode);
    EXPECT_FALSE (processor->clientReconnected);
}

TEST_F (RootTest, LinkedClientIsAskedForItsStateEveryFourthTick)
{
    linkToPeer();
    auto& r = makeRoot();
    // Counts the StateRequest messages the peer has received so far.
    const auto requests = [this] { return messagesOfType (*peer, QuillonMessage::StateRequest).size(); };

    tick (3);
    EXPECT_EQ (r.getStateRequestTicks(), 3);
    // A 200 ms pump proves that the three counted ticks sent nothing.
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (requests(), 0u);

    tick();
    EXPECT_EQ (r.getStateRequestTicks(), 0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return requests() == 1; }, generousWaitMs));

    // The count keeps its value while the link is down.
    tick (2);
    processor->clientLink.ipcManager.closeLink();
    ASSERT_FALSE (processor->clientLink.isLinked());
    tick (5);
    EXPECT_EQ (r.getStateRequestTicks(), 2);

    ASSERT_TRUE (linkProcessorTo (*processor, 42));
    tick();
    EXPECT_EQ (r.getStateRequestTicks(), 3);
    tick();
    EXPECT_EQ (r.getStateRequestTicks(), 0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return requests() == 2; }, generousWaitMs));
}

TEST_F (RootTest, ClientStateResponseReachesTheSequencer)
{
    processor->selectMidiOutput (false);
    auto& r = makeRoot();
    ASSERT_GT (processor->manager.getNumModules(), 0);
    // The sequencer value that a stored client state response overwrites.
    const auto before = processor->manager.context.activeLooperOrOutputCount;

    // Nothing stored: nothing changes.
    r.pushClientDataToSequencer();
    EXPECT_EQ (processor->manager.context.activeLooperOrOutputCount, before);

    auto response = std::make_unique<QuillonMessage::StateResponseMessage>();
    response->finalValue = before + 2;
    {
        // latestStateResponse is swapped under the processor's stateResponseLock. The push below
        // reads it and copies its finalValue (before + 2) into the manager's context.
        const juce::ScopedLock sl (processor->stateResponseLock);
        processor->latestStateResponse = std::move (response);
    }
    r.pushClientDataToSequencer();
    EXPECT_EQ (processor->manager.context.activeLooperOrOutputCount, before + 2);
}

TEST_F (RootTest, LeavingTheMainPageReturnsToASearchingStartPage)
{
    linkToPeer();
    processor->destination = 2;
    processor->playState = LumivaneAudioProcessor::playing;
    auto& r = makeRoot();
    processor->pageRefreshRequested = true;
    tick();
    auto& home = r.getHomePage();
    ASSERT_TRUE (home.isVisible());
    ASSERT_EQ (home.getPageMode(), HomePage::glasstideMode);
    // Selecting stage 0 here makes the reset to -1 below visible.
    processor->selectedStage = 0;

    // A disconnect started from the main page itself unlinks the client. It returns to a searching
    // start page without the lost-link notice and saves destination 2 as previousDestination. It
    // also stops playback, clears the selected stage and the manager's client fields, and removes
    // the stage panels, but keeps the page mode.
    home.disconnectFromClient();
    EXPECT_FALSE (home.isVisible());
    EXPECT_EQ (home.getNumStagePanels(), 0);
    EXPECT_EQ (home.getSelectedStage(), 0);
    EXPECT_EQ (home.getPageMode(), HomePage::glasstideMode) << "the mode stays until the next choice";
    EXPECT_TRUE (r.getSplashPage().isVisible());
    EXPECT_FALSE (r.getSplashPage().isConnectionLostShown());
    EXPECT_TRUE (r.getSplashPage().getRules().isSearching());
    EXPECT_FALSE (processor->clientLink.isLinked());
    EXPECT_EQ (processor->destination.load(), 0);
    EXPECT_EQ (processor->previousDestination.load(), 2);
    EXPECT_EQ (processor->playState.load(), (int) LumivaneAudioProcessor::stopped);
    EXPECT_EQ (processor->selectedStage.load(), -1);
    EXPECT_FALSE (processor->manager.connectedToClient.load());
    EXPECT_EQ (processor->manager.connectedClientId.load(), -1);
}
