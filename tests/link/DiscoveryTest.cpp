/*
 * Tests discovery in the link manager against fake client peers that listen on local sockets in
 * the fixture's socket folder. Each test adds peers, creates the manager, starts discovery, then
 * polls the CallbackRecord, which counts rounds and keeps the latest client list, before checking
 * which clients were offered and what happened to the lock and registry files. Peers log every
 * connection and frame. That lets a test see that a stale socket was opened and closed without
 * data, or which of two sockets received the hello. makeManager comes before startDiscovery in
 * every test, and the fixture owns both.
 */
#include "LinkTestFixture.h"

#include "platform/LocalSockets.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <unistd.h>

namespace
{
    // Returns a copy of the first entry with the given id, or nullopt when none matches, so a test
    // can ASSERT_TRUE on the result before dereferencing it.
    std::optional<AvailableClient> find (const juce::Array<AvailableClient>& list, int clientId)
    {
        for (auto& c : list)
            if (c.clientId == clientId)
                return c;

        return std::nullopt;
    }

    // Keeps list order, so comparing the result with a vector also checks the order in which
    // discovery reported the clients.
    std::vector<int> ids (const juce::Array<AvailableClient>& list)
    {
        std::vector<int> v;
        for (auto& c : list)
            v.push_back (c.clientId);
        return v;
    }

    // A connection that carried nothing: what closing a stale pipe looks like.
    int emptyConnections (const TestClientPeer& peer)
    {
        // Counts only ended events with zero bytes received; a connection that carried a hello or
        // any frame has a nonzero count and is left out.
        int n = 0;
        for (auto& e : peer.getEvents())
            if (e.kind == TestClientPeer::Event::ended && e.bytesReceived == 0)
                ++n;
        return n;
    }

    std::string fileText (const juce::File& f)
    {
        std::string text;
        // Reads the whole file into a string; the tests compare the result with an empty string to
        // show discovery emptied the link files.
        platform::readFileBytes (f, text);
        return text;
    }
}

TEST (Discovery, OffersLiveClientsWithTheirFlags)
{
    LinkFixture f;
    // The third argument decides the outdated flags checked below: 2 gives neither flag, 1 marks
    // the client outdated and 3 marks the host outdated.
    f.addPeer ("glasstide", 42, 2);
    f.addPeer ("fernhollow", 7, 1);
    // The reference is kept so this peer can be stopped later, while the other two keep running.
    auto& newer = f.addPeer ("glasstide", 9, 3);
    f.makeManager();
    f.startDiscovery();

    // eventually polls the condition until it holds or gives up, so discovery has time for as many
    // rounds as it needs.
    ASSERT_TRUE (f.record.eventually ([&] { return f.record.clients().size() == 3; }));
    auto list = f.record.clients();

    // In the order the sockets are listed (by name).
    EXPECT_EQ (ids (list), (std::vector<int> { 7, 42, 9 }));

    // Each row pairs an id with its expected product type and both outdated flags; the client
    // number must equal the id.
    struct Expect { int id; ProductType product; bool clientOutdated, hostOutdated; };
    for (auto e : { Expect { 42, ProductType::Glasstide, false, false },
                    Expect { 7, ProductType::Fernhollow, true, false },
                    Expect { 9, ProductType::Glasstide, false, true } })
    {
        auto c = find (list, e.id);
        ASSERT_TRUE (c);
        EXPECT_EQ (c->productType, e.product);
        EXPECT_EQ (c->clientNumber, e.id);
        EXPECT_EQ (c->clientOutdated, e.clientOutdated);
        EXPECT_EQ (c->hostOutdated, e.hostOutdated);
    }

    // A client that exits leaves the list within a round.
    newer.stop();
    // Discovery keeps running, so a later round drops id 9 while 7 and 42 stay in their order.
    EXPECT_TRUE (f.record.eventually ([&] { return ids (f.record.clients()) == std::vector<int> { 7, 42 }; }));
    EXPECT_TRUE (f.manager->isDiscoveryRunning());

    f.manager->stopDiscovery();
    // The flag is polled rather than checked at once, so stopDiscovery may return before the loop
    // has finished.
    EXPECT_TRUE (f.record.eventually ([&] { return ! f.manager->isDiscoveryRunning(); }));
}

TEST (Discovery, StaleOrUnregisteredSocketsAreNotOfferedAndGetClosed)
{
    LinkFixture f;
    // This peer's registry entry is shifted back by the given offset, so discovery treats the
    // entry as stale.
    auto& stale = f.addPeer ("glasstide", 1, 2, 1, [] (auto& o) { o.registryTimeOffsetMs = -180000; });
    // With an empty link folder this peer writes no registry entry, so discovery finds a socket
    // that is not registered.
    auto& unregistered = f.addPeer ("glasstide", 2, 2, 1, [] (auto& o) { o.linkFolder = juce::File(); });
    f.addPeer ("glasstide", 3);

    // A socket file nobody listens on, left by a client that crashed.
    int orphan = platform::listenOnSocket (f.folders.socketFolder, "brisvalesound_fernhollow_4_2_1");
    // The listening descriptor is closed right away, which leaves only the socket file for
    // discovery to find and remove.
    ASSERT_GE (orphan, 0);
    ::close (orphan);

    f.makeManager();
    f.startDiscovery();

    // Three rounds give each stale peer at least two connect-and-close attempts to record.
    ASSERT_TRUE (f.record.eventually ([&] { return f.record.roundCount() >= 3; }));
    EXPECT_EQ (ids (f.record.clients()), std::vector<int> { 3 });

    // Each round connects to the stale ones and closes at once.
    EXPECT_TRUE (stale.waitUntil ([&] { return emptyConnections (stale) >= 2; }, generousMs));
    EXPECT_TRUE (unregistered.waitUntil ([&] { return emptyConnections (unregistered) >= 2; }, generousMs));
    // The orphaned socket file is deleted, not merely skipped.
    EXPECT_FALSE (f.folders.socketFolder.getChildFile ("brisvalesound_fernhollow_4_2_1").exists());
    // The stale peer got no frames: discovery sends no hello to a socket it will not offer.
    EXPECT_TRUE (stale.getFrames().empty());
}

TEST (Discovery, ClaimedSocketsAreNotOffered)
{
    LinkFixture f;
    auto& claimed = f.addPeer ("glasstide", 42);
    f.addPeer ("glasstide", 43);
    f.makeManager();

    // The lock entries are written after makeManager and before discovery starts, so the first
    // round already reads them.
    LinkFiles files (f.folders.linkFolder);
    files.addLockEntry ("brisvalesound_glasstide_99_2_1");     // a socket that is gone
    files.addLockEntry (claimed.getPipeName());

    f.startDiscovery();
    ASSERT_TRUE (f.record.eventually ([&] { return f.record.roundCount() >= 2; }));
    EXPECT_EQ (ids (f.record.clients()), std::vector<int> { 43 });
    // The entry for the missing socket is pruned from the lock file, while the entry for the
    // claimed one stays.
    EXPECT_EQ (f.lockLines(), std::vector<std::string> { claimed.getPipeName() });
    // A claimed socket is not even probed: no empty connection reached it.
    EXPECT_EQ (emptyConnections (claimed), 0);
}

TEST (Discovery, OfTwoSocketsForOneClientTheNewerStays)
{
    // Listed by name, so the newer socket comes first in one case and last
    // in the other.
    struct Case { juce::int64 olderStamp, newerStamp; };

    // Names compare as text. The name ending in 100 sorts before the one ending in 200, so the
    // older socket comes first. The name ending in 10 sorts before the one ending in 9, so the
    // newer socket comes first.
    for (auto c : { Case { 100, 200 }, Case { 9, 10 } })
    {
        // The trace labels any failure with the older stamp, which tells the two cases apart.
        SCOPED_TRACE (c.olderStamp);
        LinkFixture f;
        auto& older = f.addPeer ("glasstide", 42, 2, c.olderStamp);
        auto& newer = f.addPeer ("glasstide", 42, 2, c.newerStamp);
        auto& manager = f.makeManager();

        auto client = f.discover (42);
        ASSERT_TRUE (client);
        EXPECT_EQ (f.record.clients().size(), 1);
        // One pipe entry is kept per client id, the one with the newer stamp, whichever order the
        // sockets were listed in.
        ASSERT_EQ (manager.getPipeEntries().size(), 1u);
        EXPECT_EQ (manager.getPipeEntries()[0].pipeName, newer.getPipeName());
        // The older socket is probed and closed with nothing sent, the same way as a stale one.
        EXPECT_TRUE (older.waitUntil ([&] { return emptyConnections (older) >= 1; }, generousMs));

        // Connecting goes through the kept entry, so the hello reaches only the newer socket.
        ASSERT_TRUE (manager.connectToClient (*client));
        EXPECT_EQ (newer.countFrames (IpcFrame::Hello), 1);
        EXPECT_EQ (older.countFrames (IpcFrame::Hello), 0);
    }
}

TEST (Discovery, MalformedNamesAreSkipped)
{
    LinkFixture f;
    // In turn, these names lack a field, carry a non-numeric id, name an unknown product, and
    // carry an id too large for an int.
    for (auto name : { "brisvalesound_glasstide_42_2", "brisvalesound_glasstide_4a_2_1",
                       "brisvalesound_lumivane_5_2_1", "brisvalesound_glasstide_99999999999_2_1" })
        f.addPeer ("glasstide", 0, 2, 1, [=] (auto& o) { o.pipeNameOverride = name; });

    // A well-formed peer shows that listing goes on past the bad names instead of stopping at
    // them.
    f.addPeer ("glasstide", 8);
    f.makeManager();
    f.startDiscovery();

    ASSERT_TRUE (f.record.eventually ([&] { return f.record.roundCount() >= 2; }));
    EXPECT_EQ (ids (f.record.clients()), std::vector<int> { 8 });
}

TEST (Discovery, WithNoSocketsTheLinkFilesAreEmptied)
{
    LinkFixture f;
    LinkFiles files (f.folders.linkFolder);
    // These lock and registry entries name sockets that do not exist in the socket folder.
    files.addLockEntry ("brisvalesound_glasstide_1_2_1");
    files.addLockEntry ("brisvalesound_glasstide_2_2_1");
    // Registry lines end in CRLF, and each pairs a pipe name with a number.
    ASSERT_TRUE (platform::replaceFileContents (f.folders.linkFolder.getChildFile (LinkFiles::registryFileName),
                                                "brisvalesound_glasstide_1_2_1 1\r\nbrisvalesound_glasstide_2_2_1 2\r\n"));

    f.makeManager();
    f.startDiscovery();
    ASSERT_TRUE (f.record.eventually ([&] { return f.record.roundCount() >= 1; }));

    EXPECT_TRUE (f.record.clients().isEmpty());
    // After the first round both files hold no text.
    EXPECT_EQ (fileText (f.folders.linkFolder.getChildFile (LinkFiles::lockFileName)), "");
    EXPECT_EQ (fileText (f.folders.linkFolder.getChildFile (LinkFiles::registryFileName)), "");
}

TEST (Discovery, ReconnectsToARememberedClient)
{
    LinkFixture f;
    f.addPeer ("fernhollow", 7);
    auto& remembered = f.addPeer ("glasstide", 42);
    auto& manager = f.makeManager();

    // Passing an id asks discovery to reconnect to that client as soon as a round finds it.
    f.startDiscovery (42);

    ASSERT_TRUE (f.record.eventually ([&] { return manager.isClientConnected(); }));
    EXPECT_EQ (manager.getConnectedPipeName(), remembered.getPipeName());
    // The reconnection claims the pipe by writing its name to the lock file.
    EXPECT_EQ (f.lockLines(), std::vector<std::string> { remembered.getPipeName() });

    // That round reported the others, not the client it connected to, and
    // discovery ended with it.
    ASSERT_TRUE (f.record.eventually ([&] { return ! manager.isDiscoveryRunning() && f.record.roundCount() >= 1; }));
    // Only client 7 is listed: the client it connected to is left out of the report.
    EXPECT_EQ (ids (f.record.clients()), std::vector<int> { 7 });
    auto rounds = f.record.roundCount();
    // No further round runs within three intervals, so the loop stopped after the reconnection.
    EXPECT_FALSE (f.record.eventually ([&] { return f.record.roundCount() > rounds; }, 3 * f.timings.discoveryIntervalMs));
}

TEST (Discovery, AFailedReconnectionEndsDiscoveryAfterItsRound)
{
    LinkFixture f;
    // A short acknowledge timeout keeps the failed reconnection quick.
    f.timings.ackTimeoutMs = 300;
    auto& mute = f.addPeer ("glasstide", 42);
    // This peer never acknowledges, so reconnecting to it fails once the timeout passes.
    mute.setAnswerHello (false);
    f.addPeer ("glasstide", 50);
    auto& manager = f.makeManager();

    f.startDiscovery (42);

    ASSERT_TRUE (f.record.eventually ([&] { return f.record.roundCount() >= 1 && ! manager.isDiscoveryRunning(); }));
    EXPECT_FALSE (manager.isClientConnected());

    // The list stops after the client that was tried.
    EXPECT_EQ (ids (f.record.clients()), std::vector<int> { 42 });
    // Exactly one round ran, and the failed connection left no lock entry.
    EXPECT_EQ (f.record.roundCount(), 1);
    EXPECT_TRUE (f.lockLines().empty());
}

TEST (Discovery, ARunningLoopIsReplacedOnlyForAReconnection)
{
    // Declared first: the manager (in the fixture) calls them until it goes.
    CallbackRecord first, second, third;
    LinkFixture f;
    f.addPeer ("glasstide", 42);
    auto& manager = f.makeManager();

    // An id of -1 asks for no reconnection, so this loop keeps running rounds.
    manager.startDiscovery ([&] (auto list) { first.onClients (list); }, -1);
    ASSERT_TRUE (first.eventually ([&] { return first.roundCount() >= 1 && manager.isDiscoveryRunning(); }));

    // Dropped while a loop runs.
    manager.startDiscovery ([&] (auto list) { second.onClients (list); }, -1);
    // The first loop runs three more rounds while the second callback gets none, which shows the
    // second request was dropped, not queued.
    auto firstRounds = first.roundCount();
    ASSERT_TRUE (first.eventually ([&] { return first.roundCount() >= firstRounds + 3; }));
    EXPECT_EQ (second.roundCount(), 0);

    // An id replaces the loop (and here reconnects at once).
    manager.startDiscovery ([&] (auto list) { third.onClients (list); }, 42);
    ASSERT_TRUE (third.eventually ([&] { return manager.isClientConnected(); }));
    ASSERT_TRUE (third.eventually ([&] { return ! manager.isDiscoveryRunning(); }));
    // The first loop's round count stays frozen after the reconnection, so it was replaced rather
    // than left running beside the third.
    firstRounds = first.roundCount();
    EXPECT_FALSE (first.eventually ([&] { return first.roundCount() > firstRounds; }, 3 * f.timings.discoveryIntervalMs));
    EXPECT_EQ (second.roundCount(), 0);
}

TEST (Discovery, ConnectingWithoutAnEntryFailsAtOnce)
{
    LinkFixture f;
    auto& manager = f.makeManager();
    // A client built by hand has no pipe entry from any round.
    AvailableClient unknown;
    unknown.clientId = 5;
    unknown.productType = ProductType::Glasstide;
    EXPECT_FALSE (manager.connectToClient (unknown));
    // A connect that fails for want of an entry does not start discovery.
    EXPECT_FALSE (manager.isDiscoveryRunning());
}

TEST (Discovery, AVanishedSocketRestartsDiscovery)
{
    LinkFixture f;
    auto& peer = f.addPeer ("glasstide", 42);
    auto& manager = f.makeManager();
    auto client = f.discover (42);
    ASSERT_TRUE (client);

    // The socket goes between the round and the click.
    peer.stop();
    // The entry is still known but its socket is gone, so the connect fails.
    EXPECT_FALSE (manager.connectToClient (*client));

    auto rounds = f.record.roundCount();
    // A new round reports an empty list, showing the failed connect restarted discovery.
    EXPECT_TRUE (f.record.eventually ([&] { return f.record.roundCount() > rounds && f.record.clients().isEmpty(); }));
}

TEST (Discovery, AConnectIsNeverShutOutByADiscoveryQueuedBehindTheLoop)
{
    // A finishing loop clears the stop request; a loop queued behind it
    // must still give way to the connect that asked first.
    for (int round = 0; round < 8; ++round)
    {
        CallbackRecord queued;
        LinkFixture f;
        f.addPeer ("glasstide", 42);
        auto& manager = f.makeManager();
        auto client = f.discover (42);
        ASSERT_TRUE (client);

        // discover leaves the loop running, so the start with an id below is queued behind it.
        ASSERT_TRUE (manager.isDiscoveryRunning());
        manager.startDiscovery ([&] (auto list) { queued.onClients (list); }, 99);

        std::atomic<bool> returned { false }, linked { false };
        // The connect runs on its own thread, so the test can still act if that connect never
        // returns.
        std::thread connector ([&] { linked = manager.connectToClient (*client); returned = true; });
        const bool ended = queued.eventually ([&] { return returned.load(); });

        // Stopping discovery frees a connect that was shut out, so join returns and the failure is
        // reported instead of hanging.
        if (! ended)
            manager.stopDiscovery();

        connector.join();
        ASSERT_TRUE (ended) << "round " << round;
        // Whether or not the connect linked, the manager's state must match what connectToClient
        // returned.
        EXPECT_EQ (manager.isClientConnected(), linked.load());
    }
}
