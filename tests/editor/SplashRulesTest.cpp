// The start page's rules without a window: texts, the client list, the
// search delay, the dots, the update button, the block-out and connecting.

#include "FakeSplashServices.h"

#include "editor/pages/SplashRules.h"

#include <climits>
#include <thread>

// toPaddedHex keeps the number modulo 2^24, as its non-negative residue, in six uppercase hex
// digits. For example 12345678 is 0xBC614E, and -16777215 + 16777216 leaves 1. INT_MIN is -2^31, a
// multiple of 2^24, so it gives 000000.
TEST (SplashText, PaddedHex)
{
    struct Case { int number; const char* text; };
    const Case cases[] = {
        { 0, "000000" },
        { 255, "0000FF" },
        { 42, "00002A" },
        { 12345678, "BC614E" },
        { 0xffffff, "FFFFFF" },
        { 1 << 24, "000000" },              // 2^24 wraps
        { 0x12345678, "345678" },           // only the lowest six digits
        { INT_MAX, "FFFFFF" },
        { -1, "FFFFFF" },                   // the non-negative residue
        { -16777215, "000001" },
        { INT_MIN, "000000" },
    };

    // Each failure prints the number that was tested, because the table itself gives no case
    // names.
    for (const auto& c : cases)
        EXPECT_EQ (toPaddedHex (c.number), c.text) << c.number;
}

// The button reads "Connect to <name> (<number>)", with the client number as padded hex, so 1 <<
// 24 | 0xab shows as 0000AB. Either of the two outdated flags in makeClient puts "Outdated" in
// place of the number. None, MidiOutput and the out-of-range value 4 all give an empty text.
TEST (SplashText, ClientButtonTexts)
{
    using P = ProductType;
    struct Case { AvailableClient client; const char* text; };
    const Case cases[] = {
        { makeClient (P::Glasstide, 0), "Connect to Glass Tide (000000)" },
        { makeClient (P::Fernhollow, 12345678), "Connect to Fernhollow (BC614E)" },
        { makeClient (P::Glasstide, 1 << 24 | 0xab), "Connect to Glass Tide (0000AB)" },
        { makeClient (P::Glasstide, 7, true, false), "Connect to Glass Tide (Outdated)" },
        { makeClient (P::Fernhollow, 7, false, true), "Connect to Fernhollow (Outdated)" },
        { makeClient (P::Fernhollow, 7, true, true), "Connect to Fernhollow (Outdated)" },
        { makeClient (P::None, 7), "" },
        { makeClient (P::MidiOutput, 7), "" },
        { makeClient ((P) 4, 7), "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (clientButtonText (c.client), c.text) << c.text;
}

// The list is 64 n - 16 pixels high, capped at 176. For n = 1 to 3 that is 48, 112 and 176, and
// from four clients on the cap holds.
TEST (SplashText, ClientListHeightAndDots)
{
    // min (176, 64 n - 16), 0 for none: three show, more scroll.
    const int heights[] = { 0, 48, 112, 176, 176, 176 };
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ (clientListHeight (n), heights[n]) << n;
    // The content is not capped: five clients need 64 * 5 - 16 = 304 pixels inside a 176-pixel
    // list, and that difference is what scrolls.
    EXPECT_EQ (clientListContentHeight (5), 304);

    // nextDotsText adds one dot up to three and then starts again at one. A text that is not the
    // base plus dots, here the update text, also restarts at the base with one dot.
    const juce::String base = "Searching for clients";
    struct Case { juce::String from, to; };
    const Case cases[] = { { base, base + "." }, { base + ".", base + ".." }, { base + "..", base + "..." },
                           { base + "...", base + "." }, { "Update available! Download", base + "." } };
    for (const auto& c : cases)
        EXPECT_EQ (nextDotsText (c.from, base), c.to) << c.from;
}

//==============================================================================
class SplashRules : public ::testing::Test
{
protected:
    // Only the return of the last tick in a batch is kept, so lastRebuilt says whether that final
    // tick rebuilt the client list. The reconnecting flag goes to every tick in the batch.
    void tick (int count = 1, bool reconnecting = false)
    {
        for (int i = 0; i < count; ++i)
            lastRebuilt = rules.tick (reconnecting);
    }

    // The connect call has returned; its thread ends a moment later and
    // the first tick after that takes the result.
    void tickUntilConnectionEnds()
    {
        // The ten-second deadline keeps a connection that never ends from hanging the test; the
        // assert after the loop then reports it.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        // One tick comes before the first check, so a result that is already waiting is taken
        // without any sleep.
        tick();
        while (rules.isConnecting() && juce::Time::getMillisecondCounter() < deadline)
        {
            // The short sleep gives the connect thread time to finish between ticks.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            tick();
        }
        ASSERT_FALSE (rules.isConnecting());
    }

    // This starts the search at once instead of waiting out the 48-tick delay. The fake records
    // the argument -1 for each search.
    void startSearchingNow()
    {
        rules.startSearching();
        ASSERT_EQ (fake.getSearches(), std::vector<int> { -1 });
    }

    // The fake is declared before the rules because members are built in declaration order, and
    // the rules take the fake's link and updates.
    FakeSplashServices fake;
    SplashRefresh rules { fake.link(), fake.updates() };
    bool lastRebuilt = false;
};

// The search delay starts at 48 and falls by one per tick. After 48 ticks it reads 0, and the 49th
// tick is the first that starts a search.
TEST_F (SplashRules, DiscoveryStartsOnThe49thTickAndNotWhileLinked)
{
    tick (48);
    EXPECT_FALSE (rules.isSearching());
    EXPECT_TRUE (fake.getSearches().empty());
    EXPECT_EQ (rules.getSearchDelay(), 0);

    tick();
    EXPECT_TRUE (rules.isSearching());
    EXPECT_EQ (fake.getSearches(), std::vector<int> { -1 });

    // Searching lasts; no second search.
    tick (100);
    EXPECT_EQ (fake.getSearches().size(), 1u);
}

// The delay keeps falling while linked, so after 60 ticks it is 48 - 60 = -12. No search starts
// while the fake reports a link.
TEST_F (SplashRules, LinkedDelayKeepsCountingAndTheFirstUnlinkedTickSearches)
{
    fake.linked = true;
    tick (60);
    EXPECT_FALSE (rules.isSearching());
    EXPECT_TRUE (fake.getSearches().empty());
    EXPECT_EQ (rules.getSearchDelay(), -12);

    fake.linked = false;
    // The delay has already passed, so the first tick without a link starts the search at once.
    tick();
    EXPECT_TRUE (rules.isSearching());
    EXPECT_EQ (fake.getSearches(), std::vector<int> { -1 });
}

TEST_F (SplashRules, ClientListFollowsTheLink)
{
    using P = ProductType;
    startSearchingNow();

    // Nothing found: nothing to rebuild.
    tick();
    // An empty list matches the empty options, so the tick reports no rebuild.
    EXPECT_FALSE (lastRebuilt);
    EXPECT_TRUE (rules.getClientOptions().empty());

    // The options follow the list in order. Fernhollow with number 2 becomes option 1, with its
    // number shown as 000002.
    fake.setClients ({ makeClient (P::Glasstide, 1), makeClient (P::Fernhollow, 2) });
    tick();
    ASSERT_TRUE (lastRebuilt);
    ASSERT_EQ (rules.getClientOptions().size(), 2u);
    EXPECT_EQ (rules.getClientOptions()[1].text, "Connect to Fernhollow (000002)");
    EXPECT_TRUE (rules.getClientOptions()[1].enabled);
    EXPECT_EQ (rules.getClientDescription(), SplashText::clientDescription);

    // The list has not changed, so this tick does not rebuild.
    tick();
    EXPECT_FALSE (lastRebuilt);

    // One vanished and another appeared in the same pass: same count,
    // different text.
    fake.setClients ({ makeClient (P::Glasstide, 1), makeClient (P::Fernhollow, 3) });
    // The rules compare the clients themselves, not only how many there are, so a changed number
    // alone causes a rebuild.
    tick();
    EXPECT_TRUE (lastRebuilt);
    EXPECT_EQ (rules.getClientOptions()[1].client.clientNumber, 3);

    // A newer client: disabled, and the description names Lumivane.
    fake.setClients ({ makeClient (P::Glasstide, 1), makeClient (P::Fernhollow, 3, false, true) });
    tick();
    EXPECT_FALSE (rules.getClientOptions()[1].enabled);
    EXPECT_EQ (rules.getClientDescription(), SplashText::hostOutdated);

    // Both flags: the client-outdated message wins.
    fake.setClients ({ makeClient (P::Glasstide, 1, true, true) });
    tick();
    ASSERT_EQ (rules.getClientOptions().size(), 1u);
    EXPECT_EQ (rules.getClientOptions()[0].text, "Connect to Glass Tide (Outdated)");
    EXPECT_FALSE (rules.getClientOptions()[0].enabled);
    EXPECT_EQ (rules.getClientDescription(), "One or more clients are outdated!\nUpdate the client plug-in to connect.");

    // Nothing brings the first description back.
    fake.setClients ({ makeClient (P::Glasstide, 1) });
    tick();
    EXPECT_TRUE (rules.getClientOptions()[0].enabled);
    // The only client is current and its option is enabled, yet the description stays on the
    // client-outdated message.
    EXPECT_EQ (rules.getClientDescription(), SplashText::clientOutdated);

    // Cleared buttons follow the list again on the next tick.
    rules.clearClients();
    EXPECT_TRUE (rules.getClientOptions().empty());
    tick();
    EXPECT_TRUE (lastRebuilt);
    EXPECT_EQ (rules.getClientOptions().size(), 1u);
}

// Dots advance only on every twelfth tick: ticks 12, 24 and 36 give one, two and three dots, and
// tick 48 wraps back to one.
TEST_F (SplashRules, DotsCycleEveryTwelveTicksAndDownloadDotsOnlyWhileDownloading)
{
    fake.updateAvailable = true;
    const juce::String s = SplashText::searching;

    tick (11);
    EXPECT_EQ (rules.getSearchingText(), s);
    tick();
    EXPECT_EQ (rules.getSearchingText(), s + ".");
    tick (12);
    EXPECT_EQ (rules.getSearchingText(), s + "..");
    tick (12);
    EXPECT_EQ (rules.getSearchingText(), s + "...");
    tick (12);
    EXPECT_EQ (rules.getSearchingText(), s + ".");
    EXPECT_EQ (rules.getUpdateText(), SplashText::updateAvailable);

    // The download text also moves on the twelve-tick beat. After 48 ticks, the first beat that
    // falls within the download is tick 60, so eleven more ticks change nothing.
    fake.downloadState = SplashRefresh::downloading;
    tick (11);
    EXPECT_EQ (rules.getUpdateText(), SplashText::updateAvailable);
    tick();
    EXPECT_EQ (rules.getUpdateText(), "Downloading.");
    // Ticks 72 and 84 add the second and third dots, and tick 96 wraps back to one.
    tick (24);
    EXPECT_EQ (rules.getUpdateText(), "Downloading...");
    tick (12);
    EXPECT_EQ (rules.getUpdateText(), "Downloading.");

    // Once the download is idle the text stops advancing and keeps its last value; it is not reset
    // to the update-available text.
    fake.downloadState = SplashRefresh::idle;
    tick (36);
    EXPECT_EQ (rules.getUpdateText(), "Downloading.");
}

TEST_F (SplashRules, UpdateButtonFollowsTheDownload)
{
    // With no update available, the update button stays hidden.
    tick();
    EXPECT_FALSE (rules.isUpdateShown());

    fake.updateAvailable = true;
    tick();
    ASSERT_TRUE (rules.isUpdateShown());
    EXPECT_EQ (rules.getUpdateText(), "Update available! Download");
    EXPECT_TRUE (rules.isUpdateEnabled());

    // A click asks the fake for one download and disables the button while that download runs.
    rules.clickUpdate();
    EXPECT_EQ (fake.downloadRequests, 1);
    EXPECT_FALSE (rules.isUpdateEnabled());

    // A disabled button does nothing.
    rules.clickUpdate();
    EXPECT_EQ (fake.downloadRequests, 1);

    // The download fails: shown as failed, never as downloaded.
    fake.downloadState = SplashRefresh::downloading;
    tick (12);
    fake.downloadState = SplashRefresh::failed;
    ++fake.downloadsEnded;
    tick();
    EXPECT_EQ (rules.getUpdateText(), "Download failed! Retry?");
    EXPECT_TRUE (rules.isUpdateEnabled());
    // After a failure the action is download again, so the next click requests a second download.
    EXPECT_EQ (rules.getUpdateAction(), SplashRefresh::UpdateAction::download);

    // Retry, and the chooser is cancelled: the button waits, disabled.
    rules.clickUpdate();
    EXPECT_EQ (fake.downloadRequests, 2);
    // No new end is counted after this retry, so for 30 ticks the button stays disabled and the
    // failure text stays up.
    tick (30);
    EXPECT_FALSE (rules.isUpdateEnabled());
    EXPECT_EQ (rules.getUpdateText(), "Download failed! Retry?");

    // Retry that fails again before any dot showed: the new failure brings
    // the button back.
    fake.downloadState = SplashRefresh::downloading;
    fake.downloadState = SplashRefresh::failed;
    // The state was already "failed" before this step. The raised end counter is what the next
    // tick takes as a new failure, and that re-enables the button.
    ++fake.downloadsEnded;
    tick();
    EXPECT_TRUE (rules.isUpdateEnabled());
    EXPECT_EQ (rules.getUpdateText(), "Download failed! Retry?");

    rules.clickUpdate();
    // A successful end switches the text, re-enables the button and turns the action into opening
    // the download folder.
    fake.downloadState = SplashRefresh::done;
    ++fake.downloadsEnded;
    tick();
    EXPECT_EQ (rules.getUpdateText(), "Downloaded! Click to open");
    EXPECT_TRUE (rules.isUpdateEnabled());
    EXPECT_EQ (rules.getUpdateAction(), SplashRefresh::UpdateAction::openFolder);
}

// Clicking "open" acts only on an absolute path to a folder that exists. An empty path, a relative
// path and a missing folder are each ignored, and none of them starts a new download.
TEST_F (SplashRules, OpensOnlyAnExistingDownloadFolder)
{
    fake.updateAvailable = true;
    fake.downloadState = SplashRefresh::done;
    tick();
    ASSERT_EQ (rules.getUpdateAction(), SplashRefresh::UpdateAction::openFolder);

    // The temp directory is used as a folder that exists, and a child name inside it as one that
    // does not.
    const auto existing = juce::File::getSpecialLocation (juce::File::tempDirectory);
    for (const juce::String& path : { juce::String(), juce::String ("relative/folder"),
                                     existing.getChildFile ("no-such-folder-here").getFullPathName() })
    {
        fake.downloadFolder = path;
        rules.clickUpdate();
    }
    EXPECT_TRUE (fake.openedFolders.empty());
    EXPECT_EQ (fake.downloadRequests, 0);

    fake.downloadFolder = existing.getFullPathName();
    rules.clickUpdate();
    ASSERT_EQ (fake.openedFolders.size(), 1u);
    EXPECT_EQ (fake.openedFolders[0], existing);
    // After the folder opens, the button stays enabled, so it can be opened again.
    EXPECT_TRUE (rules.isUpdateEnabled());
}

TEST_F (SplashRules, BlockOutFollowsReconnectionTickByTick)
{
    // The block-out follows the reconnecting argument of each tick, appearing and going away on
    // the next tick without any delay.
    tick (1, true);
    EXPECT_TRUE (rules.isBlockOutShown());
    EXPECT_EQ (rules.getBlockOutMessage(), "Attempting to reconnect to client...");
    tick (1, false);
    EXPECT_FALSE (rules.isBlockOutShown());
}

TEST_F (SplashRules, ConnectingRunsOffTheTickAndHandsOverOnSuccess)
{
    const auto glasstide = makeClient (ProductType::Glasstide, 5);
    startSearchingNow();
    fake.setClients ({ glasstide, makeClient (ProductType::Fernhollow, 6, true) });
    tick();

    // An outdated client is refused, and chooseClient returns false without starting a connection.
    EXPECT_FALSE (rules.chooseClient (rules.getClientOptions()[1].client));   // outdated

    // A current client starts the connection on another thread. The block-out shows the connecting
    // message at once, and the fake is then waited on until its connect call has arrived.
    ASSERT_TRUE (rules.chooseClient (glasstide));
    EXPECT_TRUE (rules.isConnecting());
    EXPECT_TRUE (rules.isBlockOutShown());
    EXPECT_EQ (rules.getBlockOutMessage(), "Connecting to client...");
    ASSERT_TRUE (fake.waitForConnectCalls (1));

    // The handshake is still open: ticks go on, dots move.
    const auto dotsBefore = rules.getSearchingText();
    // While the connect call is still blocked, ticks keep running: twelve of them move the dots.
    // There is no hand-over yet, a second choice is refused, and the fake still counts one call.
    tick (12);
    EXPECT_NE (rules.getSearchingText(), dotsBefore);
    EXPECT_TRUE (rules.isBlockOutShown());
    EXPECT_FALSE (rules.takeHandOver());
    EXPECT_FALSE (rules.chooseClient (glasstide));
    EXPECT_EQ (fake.numConnectCalls(), 1u);

    // Once the fake answers yes and its call returns, the tick after the thread ends hides the
    // block-out. The hand-over value can be taken exactly once.
    fake.answerConnect (true);
    ASSERT_TRUE (fake.waitForConnectsReturned (1));
    tickUntilConnectionEnds();
    EXPECT_FALSE (rules.isBlockOutShown());
    EXPECT_EQ (rules.takeHandOver(), std::optional<int> (2));
    EXPECT_FALSE (rules.takeHandOver());
}

TEST_F (SplashRules, FailedOrLostConnectionsLeaveThePage)
{
    const auto fernhollow = makeClient (ProductType::Fernhollow, 9);

    // Refused.
    fake.answerConnect (false);
    ASSERT_TRUE (rules.chooseClient (fernhollow));
    ASSERT_TRUE (fake.waitForConnectsReturned (1));
    tickUntilConnectionEnds();
    // A refused connection gives no hand-over and clears the block-out.
    EXPECT_FALSE (rules.takeHandOver());
    EXPECT_FALSE (rules.isBlockOutShown());

    // Linked, but the link was lost again before the tick.
    fake.answerConnect (true);
    ASSERT_TRUE (rules.chooseClient (fernhollow));
    ASSERT_TRUE (fake.waitForConnectsReturned (2));
    // The connect call succeeded, but the tick finds the link gone, so no hand-over is given.
    fake.linked = false;
    tickUntilConnectionEnds();
    EXPECT_FALSE (rules.takeHandOver());

    // The page goes while a handshake runs: it waits and reports the product.
    ASSERT_TRUE (rules.chooseClient (fernhollow));
    ASSERT_TRUE (fake.waitForConnectCalls (3));
    // finishConnection waits for the running handshake, so the answer has to come from another
    // thread; otherwise this call would never return.
    std::thread answerer ([this] { fake.answerConnect (true); });
    EXPECT_EQ (rules.finishConnection(), std::optional<int> (3));
    answerer.join();
}
