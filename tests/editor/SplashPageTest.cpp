// The start page inside the editor root: choices hand over to the main
// page, connecting never holds up the message thread, the block-out takes
// the clicks, the layout follows the client count.

#include "FakeSplashServices.h"
#include "RootFixture.h"

#include "editor/pages/SplashPage.h"

#include <thread>

class SplashPageTest : public RootTest
{
protected:
    // The root on a prepared processor, its start page on the fakes.
    SplashPage& makePage()
    {
        // The root is made visible and the processor prepared before the page is switched to the
        // fakes, so its searching, connecting and update checks go through them.
        auto& r = makeRoot();
        r.setVisible (true);
        prepare();
        r.getSplashPage().useServices (fake.link(), fake.updates());
        return r.getSplashPage();
    }

    // What a click at the middle of c (in the root) would reach.
    juce::Component* hitAt (juce::Component& c)
    {
        // Converts c's centre into root coordinates and asks the root which component a click
        // there would reach, so a covering block-out comes back instead of c.
        return root->getComponentAt (root->getLocalPoint (&c, c.getLocalBounds().getCentre()));
    }

    FakeSplashServices fake;
};

TEST_F (SplashPageTest, ConnectingKeepsThePageRunningAndBlocksInputUntilItEnds)
{
    auto& page = makePage();
    fake.setClients ({ makeClient (ProductType::Glasstide, 0x2a) });
    page.startSearching();
    tick();
    ASSERT_EQ (page.getClientList().getNumButtons(), 1);
    auto& button = page.getClientList().getButton (0);
    // The client's number shows as six hex digits: 0x2a becomes 00002A.
    EXPECT_EQ (button.getButtonText(), "Connect to Glass Tide (00002A)");
    EXPECT_EQ (hitAt (button), &button);
    const auto before = render (*root);

    // The click returns while the handshake waits for the test's answer.
    button.onClick();
    // The fake holds its answer back, so the connect stays in progress while the checks below run.
    ASSERT_TRUE (fake.waitForConnectCalls (1));
    EXPECT_TRUE (page.getBlockOut().isVisible());
    EXPECT_EQ (page.getBlockOut().getLabel().getText(), "Connecting to client...");

    const auto dots = page.getSearchingLabel().getText();
    // Twelve ticks later the searching label's dots have changed, so the page's ticks go on while
    // the connect waits.
    tick (12);
    EXPECT_NE (page.getSearchingLabel().getText(), dots);
    EXPECT_TRUE (page.getBlockOut().isVisible());
    // Both buttons lie under the block-out, so hit tests reach it and not them.
    EXPECT_EQ (hitAt (page.getConnectToMidiButton()), &page.getBlockOut());
    EXPECT_EQ (hitAt (button), &page.getBlockOut());

    // Painting goes on, darkened by the block-out.
    const auto during = render (*root);
    // The probe is 60 px below the MIDI button's centre, and its brightness is compared between
    // the renders before and during the connect.
    const auto probe = page.getConnectToMidiButton().getBounds().getCentre().translated (0, 60);
    EXPECT_LT (during.getPixelAt (probe.x, probe.y).getBrightness(), before.getPixelAt (probe.x, probe.y).getBrightness());

    // Even a call past the block-out cannot choose the MIDI chain now.
    page.chooseMidiChain();
    // The destination is still 0 here, unlike the 2 set after the connect below and the 1 set by
    // the MIDI button in a later test.
    EXPECT_EQ (processor->destination.load(), 0);

    fake.answerConnect (true);
    ASSERT_TRUE (fake.waitForConnectsReturned (1));
    // Its thread ends a moment after the call returned.
    ASSERT_TRUE (pumpMessagesUntil ([&] { tick(); return ! page.getRules().isConnecting(); }, generousWaitMs));
    EXPECT_FALSE (page.isVisible());
    EXPECT_TRUE (root->getHomePage().isVisible());
    EXPECT_EQ (root->getHomePage().getPageMode(), HomePage::glasstideMode);
    EXPECT_EQ (processor->destination.load(), 2);
}

TEST_F (SplashPageTest, BlockOutSwallowsClicksWhileReconnecting)
{
    auto& page = makePage();
    fake.setClients ({ makeClient (ProductType::Fernhollow, 1) });
    page.startSearching();
    // The flag is picked up on the next tick, which brings up the block-out with the reconnect
    // text.
    processor->reconnecting = true;
    tick();

    EXPECT_TRUE (page.getBlockOut().isVisible());
    EXPECT_EQ (page.getBlockOut().getLabel().getText(), "Attempting to reconnect to client...");
    EXPECT_EQ (hitAt (page.getConnectToMidiButton()), &page.getBlockOut());
    EXPECT_EQ (hitAt (page.getClientList().getButton (0)), &page.getBlockOut());
    // The whole message shows on its tab.
    const auto& label = page.getBlockOut().getLabel();
    // The label is at least as wide as its text measured in its own font, so the message is not
    // cut.
    EXPECT_GE (label.getWidth(), AppFont::textWidth (label.getFont(), label.getText()));

    processor->reconnecting = false;
    tick();
    EXPECT_FALSE (page.getBlockOut().isVisible());
    EXPECT_EQ (hitAt (page.getConnectToMidiButton()), &page.getConnectToMidiButton());
}

TEST_F (SplashPageTest, LayoutFollowsTheClientCount)
{
    auto& page = makePage();
    page.startSearching();

    // The right-hand buttons keep these bounds whatever the client count.
    EXPECT_EQ (page.getConnectToMidiButton().getBounds(), juce::Rectangle<int> (424, 230, 328, 48));
    EXPECT_EQ (page.getUpdateButton().getBounds(), juce::Rectangle<int> (424, 428, 328, 48));

    struct Case { int clients; int height; juce::Rectangle<int> searching; };
    // Rows of client count, viewport height and searching label bounds. With no clients the label
    // sits at y 230; from one client on it moves to y 456. The viewport is 48 high for one client
    // and 176 from three clients on.
    const Case cases[] = { { 0, 0, { 126, 230, 328, 48 } }, { 1, 48, { 126, 456, 392, 20 } },
                           { 3, 176, { 126, 456, 392, 20 } }, { 5, 176, { 126, 456, 392, 20 } } };

    for (const auto& c : cases)
    {
        juce::Array<AvailableClient> clients;
        for (int i = 0; i < c.clients; ++i)
            clients.add (makeClient (i % 2 == 0 ? ProductType::Glasstide : ProductType::Fernhollow, i));
        fake.setClients (clients);
        tick();

        auto& viewport = page.getViewport();
        // The viewport is centred vertically on the 508-px page: a height of 176 gives y = (508 −
        // 176) / 2 = 166.
        EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (32, (508 - c.height) / 2, 336, c.height)) << c.clients;
        EXPECT_EQ (page.getSearchingLabel().getBounds(), c.searching) << c.clients;
        EXPECT_EQ (page.getClientList().getHeight(), clientListContentHeight (c.clients));
        EXPECT_EQ (page.getClientList().getWidth(), 328);
        // Only more than three clients scroll, because the viewport stops growing at 176.
        EXPECT_EQ (viewport.getVerticalScrollBar().isVisible(), c.clients > 3) << c.clients;
        if (c.clients > 0)
        {
            // The list places each button 64 px below the one before it.
            EXPECT_EQ (page.getClientList().getButton (c.clients - 1).getY(), (c.clients - 1) * 64);
        }
    }
}

TEST_F (SplashPageTest, ConnectToMidiKeepsTheChainAfterADisconnect)
{
    processor->selectMidiOutput (false);
    processor->manager.addModule (8, false);
    const auto modules = processor->manager.getNumModules();
    // A MIDI chain with one added module, then a disconnect, so the page opens while the module is
    // still in the manager.
    processor->disconnectDestination();

    auto& page = makePage();
    ASSERT_TRUE (page.isVisible());
    page.getConnectToMidiButton().onClick();

    EXPECT_FALSE (page.isVisible());
    EXPECT_TRUE (root->getHomePage().isVisible());
    EXPECT_EQ (root->getHomePage().getPageMode(), HomePage::midiChainMode);
    EXPECT_EQ (processor->destination.load(), 1);
    // Choosing MIDI again keeps the module count from before the disconnect.
    EXPECT_EQ (processor->manager.getNumModules(), modules);
}

TEST_F (SplashPageTest, UpdateButtonAndConnectionLostTab)
{
    auto& page = makePage();
    tick();
    EXPECT_FALSE (page.getUpdateButton().isVisible());

    fake.updateAvailable = true;
    tick();
    EXPECT_TRUE (page.getUpdateButton().isVisible());
    page.getUpdateButton().onClick();
    EXPECT_EQ (fake.downloadRequests, 1);
    // The click asks the fake for one download and disables the button until the download ends.
    EXPECT_FALSE (page.getUpdateButton().isEnabled());

    fake.downloadState = SplashRefresh::failed;
    ++fake.downloadsEnded;
    // A failed state together with a raised end count makes this tick show the retry text and
    // enable the button again.
    tick();
    EXPECT_EQ (page.getUpdateButton().getButtonText(), "Download failed! Retry?");
    EXPECT_TRUE (page.getUpdateButton().isEnabled());

    // The notice hangs from the top edge, wide enough for its text.
    const auto without = render (*root);
    page.showConnectionLost (true);
    const auto& label = page.getConnectionLostLabel();
    EXPECT_EQ (label.getBounds().getCentreX(), 392);
    EXPECT_GE (label.getWidth(), AppFont::textWidth (label.getFont(), label.getText()));
    const auto with = render (*root);
    // The pixel 4 px inside the label's left edge at row 2 changes once the notice shows, so the
    // notice reaches the top edge; that pixel's colour then serves as the background for the text
    // check inside the label.
    EXPECT_NE (with.getPixelAt (label.getX() + 4, 2), without.getPixelAt (label.getX() + 4, 2));
    EXPECT_TRUE (hasInk (with, label.getBounds().reduced (8, 4), with.getPixelAt (label.getX() + 4, 2)));
}

TEST_F (SplashPageTest, ClosingTheEditorDuringTheHandshakeKeepsTheClient)
{
    auto& page = makePage();
    ASSERT_TRUE (page.getRules().getClientOptions().empty());
    page.chooseClient (makeClient (ProductType::Fernhollow, 3));
    ASSERT_TRUE (fake.waitForConnectCalls (1));

    std::thread answerer ([this] { fake.answerConnect (true); });
    root.reset();
    // The root is destroyed while another thread answers the pending connect; the checks after
    // join show that the connect still reached the processor: destination 3 and one state request.
    answerer.join();

    EXPECT_EQ (processor->destination.load(), 3);
    EXPECT_EQ (fake.stateRequests.load(), 1);
}

TEST_F (SplashPageTest, FindsAndConnectsARealClientThroughTheLink)
{
    auto& r = makeRoot();
    r.setVisible (true);
    prepare();
    // A real peer in the test folder with number 77, which the button shows as 00004D. Its
    // acknowledgement comes 300 ms late, so the connecting state can be seen before the link
    // forms.
    peer = startPeer (folder, "fernhollow", 77);
    peer->setAckDelayMs (300);
    auto& page = r.getSplashPage();

    // Discovery starts on the 49th tick, then the button follows the link.
    tick (49);
    ASSERT_TRUE (page.getRules().isSearching());
    ASSERT_TRUE (pumpMessagesUntil ([&] { tick(); return page.getClientList().getNumButtons() == 1; }, generousWaitMs));
    EXPECT_EQ (page.getClientList().getButton (0).getButtonText(), "Connect to Fernhollow (00004D)");

    page.getClientList().getButton (0).onClick();
    EXPECT_TRUE (page.getRules().isConnecting());
    // Straight after the click the rules report connecting and the link is not yet made, because
    // the peer's acknowledgement is delayed.
    EXPECT_FALSE (processor->clientLink.isLinked());

    ASSERT_TRUE (pumpMessagesUntil ([&] { tick(); return r.getHomePage().isVisible(); }, generousWaitMs));
    EXPECT_EQ (r.getHomePage().getPageMode(), HomePage::fernhollowMode);
    EXPECT_EQ (processor->destination.load(), 3);
    EXPECT_TRUE (processor->clientLink.isLinked());
    // Once the home page shows, the peer must receive a state request over the link within the
    // wait.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! messagesOfType (*peer, QuillonMessage::StateRequest).empty(); },
                                    generousWaitMs));
}
