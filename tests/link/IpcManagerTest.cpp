/*
 * Tests the manager's connection life: the hello and acknowledge handshake, the pipe claim in the
 * lock file, periodic presence frames, the watchdog that drops a silent client, closing with and
 * without goodbye, delivery of data frames, and teardown while work is pending. Each test builds a
 * LinkFixture with one fake peer and connects through discovery or connectTo. It then watches both
 * sides: the peer logs every frame with its arrival time, and the CallbackRecord counts
 * disconnects and keeps received messages. Timing bounds come from the fixture's timings, so they
 * follow whatever intervals a test sets.
 */
#include "LinkTestFixture.h"

#include "WireTestUtil.h"

#include <future>
#include <thread>

namespace
{
    // Returns the time between consecutive presence frames; n frames give n-1 gaps, so four frames
    // yield three.
    std::vector<double> presenceGaps (const TestClientPeer& peer)
    {
        std::vector<double> gaps;
        auto frames = peer.getFrames (IpcFrame::Presence);

        for (size_t i = 1; i < frames.size(); ++i)
            gaps.push_back (frames[i].timeMs - frames[i - 1].timeMs);

        return gaps;
    }

    // Holds for the whole period (the manager must not act within it).
    bool staysTrueFor (const CallbackRecord& record, const std::function<bool()>& condition, int periodMs)
    {
        // eventually returns true as soon as the condition fails, so negating its result means the
        // condition held for the whole period.
        return ! record.eventually ([&] { return ! condition(); }, periodMs);
    }
}

TEST (IpcManager, HandshakeClaimsThePipeAndKeepsPresence)
{
    LinkFixture f;
    auto& peer = f.addPeer ("fernhollow", 42);
    auto& manager = f.makeManager();

    auto client = f.discover (42);
    ASSERT_TRUE (client);

    std::optional<ProductType> calledWith;
    std::thread::id calledOn;
    // The callback records its argument and its thread, so the test can show it ran on the calling
    // thread before connectToClient returned.
    ASSERT_TRUE (manager.connectToClient (*client, [&] (ProductType t) { calledWith = t; calledOn = std::this_thread::get_id(); }));

    EXPECT_EQ (calledWith, ProductType::Fernhollow);
    EXPECT_EQ (calledOn, std::this_thread::get_id());
    EXPECT_TRUE (manager.isClientConnected());
    // The handshake alone leaves isLinkUp false even though the client counts as connected.
    EXPECT_FALSE (manager.isLinkUp());
    // The peer id equals the client's id, 42.
    EXPECT_EQ (manager.getPeerId(), 42);
    EXPECT_EQ (manager.getConnectedPipeName(), peer.getPipeName());
    EXPECT_EQ (f.lockLines(), std::vector<std::string> { peer.getPipeName() });
    EXPECT_FALSE (manager.isDiscoveryRunning());

    // The hello on the wire: twenty zero bytes behind the transport header.
    auto hellos = peer.getFrames (IpcFrame::Hello);
    // Exactly one hello went out for the whole connect.
    ASSERT_EQ (hellos.size(), 1u);
    EXPECT_EQ (toVector (hellos[0].body), std::vector<uint8_t> (20, 0));

    ASSERT_TRUE (peer.waitUntil ([&] { return peer.countFrames (IpcFrame::Presence) >= 4; }, generousMs));
    // Gaps may run long but not shorter than 80 percent of the interval; with a 100 ms interval
    // the floor would be 80 ms.
    for (auto gap : presenceGaps (peer))
        EXPECT_GE (gap, f.timings.presenceIntervalMs * 0.8);

    EXPECT_EQ (f.record.disconnectCount(), 0);

    // Connected already: a second attempt changes nothing.
    EXPECT_FALSE (manager.connectToClient (*client));
}

TEST (IpcManager, NoAcknowledgeFailsAfterTheTimeoutAndClaimsNothing)
{
    LinkFixture f;
    auto& peer = f.addPeer();
    peer.setAnswerHello (false);
    auto& manager = f.makeManager();
    auto client = f.discover (42);
    ASSERT_TRUE (client);

    auto started = TestClientPeer::nowMs();
    // The callback fails the test if it runs, since a connect with no acknowledge must not report
    // a product type.
    EXPECT_FALSE (manager.connectToClient (*client, [] (ProductType) { FAIL() << "no link, no callback"; }));
    // The call blocks for about the acknowledge timeout; the 0.9 factor allows for timer slack.
    EXPECT_GE (TestClientPeer::nowMs() - started, f.timings.ackTimeoutMs * 0.9);

    EXPECT_FALSE (manager.isClientConnected());
    EXPECT_FALSE (manager.isConnected());
    EXPECT_EQ (f.record.disconnectCount(), 0);
    EXPECT_TRUE (f.lockLines().empty());
    // The manager closes its side, so the peer's count of open connections falls to zero.
    EXPECT_TRUE (peer.waitUntil ([&] { return peer.openConnections() == 0; }, generousMs));
}

TEST (IpcManager, AcknowledgeCountsOnlyWithinTheWait)
{
    LinkFixture f;
    auto& peer = f.addPeer();
    auto& manager = f.makeManager();
    auto client = f.discover (42);
    ASSERT_TRUE (client);

    // An acknowledge delayed past the timeout arrives after the first attempt has given up.
    peer.setAckDelayMs (f.timings.ackTimeoutMs + 500);
    EXPECT_FALSE (manager.connectToClient (*client));

    // The late acknowledge of the first attempt cannot satisfy a second one.
    ASSERT_TRUE (peer.waitUntil ([&] { return peer.openConnections() == 0; }, generousMs));
    // A quarter of the timeout is well inside the wait, so this attempt succeeds.
    peer.setAckDelayMs (f.timings.ackTimeoutMs / 4);
    EXPECT_TRUE (manager.connectToClient (*client));
    EXPECT_EQ (f.lockLines(), std::vector<std::string> { peer.getPipeName() });
}

TEST (IpcManager, ASilentClientIsDroppedByTheWatchdog)
{
    LinkFixture f;
    auto& peer = f.addPeer();
    auto& manager = f.makeManager();
    ASSERT_TRUE (f.connectTo (42));
    // Two presence frames show the link is running before the peer goes silent.
    ASSERT_TRUE (peer.waitUntil ([&] { return peer.countFrames (IpcFrame::Presence) >= 2; }, generousMs));

    auto silentFrom = TestClientPeer::nowMs();
    peer.setSendPresence (false);

    ASSERT_TRUE (f.record.eventually ([&] { return f.record.disconnectCount() >= 1; }));
    // The bound subtracts one presence interval because the peer's last presence may predate
    // silentFrom by up to that much.
    EXPECT_GE (TestClientPeer::nowMs() - silentFrom, f.timings.livenessTimeoutMs - f.timings.presenceIntervalMs);
    EXPECT_FALSE (manager.isClientConnected());
    EXPECT_TRUE (manager.getConnectedPipeName().empty());
    EXPECT_TRUE (f.lockLines().empty());
    EXPECT_TRUE (peer.waitUntil ([&] { return peer.openConnections() == 0; }, generousMs));
    // A client dropped by the watchdog gets no goodbye.
    EXPECT_EQ (peer.countFrames (IpcFrame::Goodbye), 0);

    // Presence stops with the socket, and the callback ran once.
    auto presences = peer.countFrames (IpcFrame::Presence);
    EXPECT_TRUE (staysTrueFor (f.record, [&] { return peer.countFrames (IpcFrame::Presence) == presences; }, 3 * f.timings.presenceIntervalMs));
    EXPECT_EQ (f.record.disconnectCount(), 1);
}

TEST (IpcManager, CloseLinkSaysGoodbyeThenCloses)
{
    LinkFixture f;
    auto& peer = f.addPeer();
    auto& manager = f.makeManager();
    ASSERT_TRUE (f.connectTo (42));

    // By the time closeLink returns, the claim is cleared and the disconnect reported, as the
    // checks right after it show.
    manager.closeLink();

    EXPECT_FALSE (manager.isClientConnected());
    EXPECT_FALSE (manager.isConnected());
    EXPECT_TRUE (f.lockLines().empty());
    EXPECT_EQ (f.record.disconnectCount(), 1);

    ASSERT_TRUE (peer.waitUntil ([&] { return peer.countEvents (TestClientPeer::Event::ended) == 1; }, generousMs));
    auto events = peer.getEvents();
    ASSERT_GE (events.size(), 2u);
    EXPECT_EQ (events.back().kind, TestClientPeer::Event::ended);
    // The event before the end is the goodbye frame, so the goodbye went out before the connection
    // closed.
    ASSERT_TRUE (events[events.size() - 2].parsed);
    EXPECT_EQ (events[events.size() - 2].parsed->frameKind, IpcFrame::Goodbye);

    // Nothing else ends the link a second time.
    EXPECT_TRUE (staysTrueFor (f.record, [&] { return f.record.disconnectCount() == 1; }, 2 * f.timings.livenessTimeoutMs));
    // A second closeLink on an ended link does not call back again.
    manager.closeLink();
    EXPECT_EQ (f.record.disconnectCount(), 1);
}

TEST (IpcManager, LeavingAClientOnPurposeIsNoLoss)
{
    LinkFixture f;
    auto& peer = f.addPeer();
    auto& manager = f.makeManager();
    ASSERT_TRUE (f.connectTo (42));

    // The page leaves the client itself: the link ends as it always does,
    // but nobody is told it was lost.
    manager.closeLink (false);

    EXPECT_FALSE (manager.isClientConnected());
    EXPECT_TRUE (f.lockLines().empty());
    ASSERT_TRUE (peer.waitUntil ([&] { return peer.countFrames (IpcFrame::Goodbye) == 1; }, generousMs));
    ASSERT_TRUE (peer.waitUntil ([&] { return peer.countEvents (TestClientPeer::Event::ended) == 1; }, generousMs));
    // Twice the liveness timeout passes with no disconnect reported, neither from closeLink nor
    // from the watchdog.
    EXPECT_TRUE (staysTrueFor (f.record, [&] { return f.record.disconnectCount() == 0; }, 2 * f.timings.livenessTimeoutMs));
}

TEST (IpcManager, AClientThatClosesEndsTheLinkOnce)
{
    LinkFixture f;
    auto& peer = f.addPeer();
    auto& manager = f.makeManager();
    ASSERT_TRUE (f.connectTo (42));

    // The peer closes its end; the manager must notice and end the link itself.
    peer.closeConnections();

    ASSERT_TRUE (f.record.eventually ([&] { return f.record.disconnectCount() == 1; }));
    EXPECT_FALSE (manager.isClientConnected());
    // Once the link ends the peer id reads -1.
    EXPECT_EQ (manager.getPeerId(), -1);
    EXPECT_TRUE (f.lockLines().empty());
    // A later watchdog tick must not report the same loss a second time.
    EXPECT_TRUE (staysTrueFor (f.record, [&] { return f.record.disconnectCount() == 1; }, 2 * f.timings.livenessTimeoutMs));
}

TEST (IpcManager, DataFramesReachTheMessageCallback)
{
    LinkFixture f;
    auto& peer = f.addPeer();
    auto& manager = f.makeManager();
    ASSERT_TRUE (f.connectTo (42));

    QuillonMessage state (QuillonMessage::ClientState);
    state.clientState = "<state/>";
    // The state message goes first, so the order of delivery can be checked.
    ASSERT_TRUE (peer.sendMessage (state));
    ASSERT_TRUE (peer.sendMessage (QuillonMessage (QuillonMessage::TransportCommand)));

    // A frame of an unknown kind, and a data frame with an unknown type,
    // reach nobody.
    ASSERT_TRUE (peer.sendBody (Bytes().i32 (7).i32 (0).i32 (0).i32 (0).i32 (0).block()));
    ASSERT_TRUE (peer.sendFrame (IpcFrame::Data, Bytes().i32 (12).block()));

    // The first two messages delivered are the two valid ones, in the order they were sent.
    ASSERT_TRUE (f.record.eventually ([&] { return f.record.received().size() >= 2; }));
    auto got = f.record.received();
    EXPECT_EQ (got[0], state);
    EXPECT_EQ (got[1].type, QuillonMessage::TransportCommand);
    EXPECT_TRUE (manager.isClientConnected());

    // The peer decodes the payload as a message, which it reads as a state request.
    manager.sendData (Bytes().i32 (1).block());
    ASSERT_TRUE (peer.waitUntil ([&] { return ! peer.getMessages().empty(); }, generousMs));
    EXPECT_EQ (peer.getMessages()[0].type, QuillonMessage::StateRequest);
}

TEST (IpcManager, RepeatedHellosLeaveThePoolFreeAndTheLinkUp)
{
    LinkFixture f;
    f.timings.helloFollowUpMs = 60000;     // a follow-up would hold a pool thread for a minute
    auto& peer = f.addPeer();
    auto& manager = f.makeManager();
    ASSERT_TRUE (f.connectTo (42));

    // Twenty hellos arrive on a link that is already up, and each must be acknowledged.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE (peer.sendFrame (IpcFrame::Hello));

    // Every hello is answered, and the link lives on: one watchdog, fed by
    // the peer's presence.
    ASSERT_TRUE (peer.waitUntil ([&] { return peer.countFrames (IpcFrame::Ack) == 20; }, generousMs));
    for (auto& ack : peer.getFrames (IpcFrame::Ack))
    {
        EXPECT_EQ (ack.parsed->peerId, 42);
        // Each ack carries the peer's id and the manager's own sender code.
        EXPECT_EQ (ack.parsed->senderCode, IpcManager::controllerSenderCode);
    }

    EXPECT_TRUE (manager.isLinkUp());
    // The link survives three liveness timeouts while the peer keeps sending presence.
    EXPECT_TRUE (staysTrueFor (f.record, [&] { return manager.isClientConnected(); }, 3 * f.timings.livenessTimeoutMs));

    // The pool still has room for discovery.
    manager.closeLink();
    auto rounds = f.record.roundCount();
    f.startDiscovery();
    // A round within three seconds shows a pool thread was still free for discovery.
    EXPECT_TRUE (f.record.eventually ([&] { return f.record.roundCount() > rounds; }, 3000));
}

TEST (IpcManager, BeforeTheFirstPrepareTheWatchdogWatchesNothing)
{
    LinkFixture f;
    auto& peer = f.addPeer();
    // The manager is made with sender code 0; the peer then goes silent, and the link must still
    // stand after three liveness timeouts.
    auto& manager = f.makeManager (0);
    ASSERT_TRUE (f.connectTo (42));

    peer.setSendPresence (false);
    EXPECT_TRUE (staysTrueFor (f.record, [&] { return manager.isClientConnected() && f.record.disconnectCount() == 0; },
                               3 * f.timings.livenessTimeoutMs));
}

TEST (IpcManager, UnsetCallbacksAreNeverCalled)
{
    LinkFixture f;
    auto& peer = f.addPeer();
    // The second argument leaves the callbacks unset; the test passes when a message, a goodbye
    // and a close all arrive without any callback.
    auto& manager = f.makeManager (IpcManager::controllerSenderCode, false);
    ASSERT_TRUE (f.connectTo (42));

    ASSERT_TRUE (peer.sendMessage (QuillonMessage (QuillonMessage::ClientState)));
    ASSERT_TRUE (peer.sendGoodbye());
    peer.closeConnections();

    EXPECT_TRUE (f.record.eventually ([&] { return ! manager.isConnected() && ! manager.isClientConnected(); }));
}

TEST (IpcManager, DestructionDuringAnAcknowledgeWaitIsPrompt)
{
    LinkFixture f;
    // A one-minute acknowledge timeout would stall destruction if the manager waited it out.
    f.timings.ackTimeoutMs = 60000;
    auto& peer = f.addPeer();
    peer.setAnswerHello (false);
    f.makeManager();

    // Discovery reconnects on its own to the remembered client and waits
    // for an acknowledge that never comes.
    f.startDiscovery (42);
    ASSERT_TRUE (peer.waitUntil ([&] { return peer.countFrames (IpcFrame::Hello) == 1; }, generousMs));

    // Destroying the manager on another thread lets the test bound the wait at five seconds
    // instead of hanging.
    auto result = std::async (std::launch::async, [&] { f.manager.reset(); });
    ASSERT_EQ (result.wait_for (std::chrono::milliseconds (5000)), std::future_status::ready);

    EXPECT_TRUE (peer.waitUntil ([&] { return peer.openConnections() == 0; }, generousMs));
    EXPECT_TRUE (f.lockLines().empty());
    // Destruction is not reported as a disconnect, and the claim is gone.
    EXPECT_EQ (f.record.disconnectCount(), 0);
}

TEST (IpcManager, DestructionReleasesTheClaimWithoutGoodbye)
{
    LinkFixture f;
    auto& peer = f.addPeer();
    f.makeManager();
    ASSERT_TRUE (f.connectTo (42));
    ASSERT_EQ (f.lockLines().size(), 1u);

    // Destroying the manager releases the lock entry and closes the socket, without sending a
    // goodbye.
    f.manager.reset();

    EXPECT_TRUE (f.lockLines().empty());
    EXPECT_TRUE (peer.waitUntil ([&] { return peer.openConnections() == 0; }, generousMs));
    EXPECT_EQ (peer.countFrames (IpcFrame::Goodbye), 0);
    EXPECT_EQ (f.record.disconnectCount(), 0);
}
