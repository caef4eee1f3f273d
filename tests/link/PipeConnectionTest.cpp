/*
 * Tests platform::PipeConnection against a TestClientPeer that reads raw frames (interpretFrames
 * is off). Global operator new and delete are replaced so a test can record the largest single
 * allocation between allocation::start and allocation::stop. RecordingConnection counts connection
 * made and lost callbacks and keeps every received message, waking waiters on each change. Fixture
 * builds one peer and one connection over the same socket folder. The tests cover byte-exact
 * framing in both directions, peer closes, malformed headers, a stalled reader, draining on
 * disconnect, disconnecting from a callback and refusing bad pipe names.
 */
#include "platform/PipeConnection.h"
#include "platform/LocalSockets.h"

#include "TempFolder.h"
#include "TestClientPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <new>

#include <unistd.h>

// The largest single allocation while tracking is on, so tests can show that
// a peer's claimed length costs nothing until its bytes arrive.
namespace allocation
{
    // Atomics, because allocations happen on every thread, including the connection's own.
    std::atomic<bool> tracking { false };
    std::atomic<size_t> largest { 0 };

    void start()
    {
        largest = 0;
        tracking = true;
    }

    // Stops tracking; the largest allocation since start.
    size_t stop()
    {
        tracking = false;
        return largest.load();
    }

    // The compare-exchange loop raises largest only while size is bigger, and retries when another
    // thread has changed it. A zero-byte request is sent to malloc as one byte so a non-null
    // pointer comes back, and a failed malloc throws std::bad_alloc as operator new must.
    void* allocate (size_t size)
    {
        if (tracking.load (std::memory_order_relaxed))
        {
            auto seen = largest.load (std::memory_order_relaxed);
            while (size > seen && ! largest.compare_exchange_weak (seen, size)) {}
        }

        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }
}

// Every new and new[] in the test binary passes through allocate. Every delete form frees with
// std::free to match the malloc there.
void* operator new (size_t size) { return allocation::allocate (size); }
void* operator new[] (size_t size) { return allocation::allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }

namespace
{
    constexpr int generousMs = 10000;

    class RecordingConnection : public platform::PipeConnection
    {
    public:
        using PipeConnection::PipeConnection;

        // Disconnecting here runs while this class's members still exist, so any final callback
        // lands in a live object rather than after they are destroyed.
        ~RecordingConnection() override { disconnect (0, false); }

        std::function<void (const juce::MemoryBlock&)> onMessage;

        int made() const { std::lock_guard<std::mutex> g (lock); return madeCount; }
        int lost() const { std::lock_guard<std::mutex> g (lock); return lostCount; }

        std::vector<juce::MemoryBlock> messages() const
        {
            std::lock_guard<std::mutex> g (lock);
            return received;
        }

        // The predicate unlocks while condition runs, so it may call made, lost or messages. It is
        // re-tested only when bump notifies or at the timeout, so conditions should depend on this
        // connection's state.
        bool waitUntil (const std::function<bool()>& condition, int timeoutMs = generousMs) const
        {
            std::unique_lock<std::mutex> g (lock);
            return changed.wait_for (g, std::chrono::milliseconds (timeoutMs), [&]
            {
                g.unlock();
                bool ok = condition();
                g.lock();
                return ok;
            });
        }

    private:
        void connectionMade() override { bump ([this] { ++madeCount; }); }
        void connectionLost() override { bump ([this] { ++lostCount; }); }

        // onMessage runs outside the lock, so it may call back into the connection, as the
        // disconnect-from-callback test does.
        void messageReceived (const juce::MemoryBlock& m) override
        {
            bump ([&] { received.push_back (m); });

            if (onMessage)
                onMessage (m);
        }

        template <typename Fn>
        void bump (Fn&& fn)
        {
            {
                std::lock_guard<std::mutex> g (lock);
                fn();
            }

            changed.notify_all();
        }

        mutable std::mutex lock;
        mutable std::condition_variable changed;
        int madeCount = 0, lostCount = 0;
        std::vector<juce::MemoryBlock> received;
    };

    // The same size and seed always give the same bytes, so a block can be rebuilt for comparison.
    juce::MemoryBlock randomBlock (size_t size, int seed)
    {
        juce::Random r (seed);
        juce::MemoryBlock b (size);
        for (size_t i = 0; i < size; ++i)
            b[i] = (char) r.nextInt (256);
        return b;
    }

    // temp is declared first, so the sockets folder path exists before connection and peer are
    // built, and the folder outlives both on destruction.
    struct Fixture
    {
        explicit Fixture (platform::PipeConnection::Options options = {})
            : connection (temp / "sockets", options)
        {
            TestClientPeer::Options o;
            o.socketFolder = temp / "sockets";
            o.interpretFrames = false;
            peer = std::make_unique<TestClientPeer> (o);
            started = peer->start();
        }

        bool connect() { return connection.connectToPipe (peer->getPipeName(), 1000); }

        // The peer has taken our connection.
        bool peerAccepted()
        {
            return peer->waitUntil ([&] { return peer->openConnections() == 1; }, generousMs);
        }

        // Counts clean ends and protocol errors together, since either shows the stream is closed.
        bool peerSawEnd (int count = 1)
        {
            return peer->waitUntil ([&] { return peer->countEvents (TestClientPeer::Event::ended)
                                               + peer->countEvents (TestClientPeer::Event::protocolError) >= count; },
                                    generousMs);
        }

        TempFolder temp;
        std::unique_ptr<TestClientPeer> peer;
        RecordingConnection connection;
        bool started = false;
    };
}

// The peer's total byte count should be 1 + 300 + 200000 bodies plus three 8-byte headers, which
// is 200325. With false as its second argument, disconnect is expected to leave lost at 0.
TEST (PipeConnection, CarriesFramesBothWaysByteExactly)
{
    Fixture f;
    ASSERT_TRUE (f.started);
    ASSERT_TRUE (f.connect());
    EXPECT_TRUE (f.connection.isConnected());
    EXPECT_EQ (f.connection.made(), 1);

    const juce::MemoryBlock sent[] = { randomBlock (1, 1), randomBlock (300, 2), randomBlock (200000, 3) };
    for (auto& m : sent)
        ASSERT_TRUE (f.connection.sendMessage (m));

    ASSERT_TRUE (f.peer->waitUntil ([&] { return f.peer->countEvents (TestClientPeer::Event::frame) == 3; }, generousMs));
    auto events = f.peer->getEvents();
    int n = 0;
    for (auto& e : events)
    {
        if (e.kind == TestClientPeer::Event::frame)
        {
            EXPECT_EQ (e.body, sent[n++]);
        }
    }

    // Two frames in one write, and one frame split over many writes.
    auto a = randomBlock (40, 4), b = randomBlock (70000, 5);
    juce::MemoryOutputStream both;
    for (auto* m : { &a, &b })
    {
        // Each frame is the magic value, then the body length, each as one writeInt, then the
        // body.
        both.writeInt ((int) 0xf2b49e2c);
        both.writeInt ((int) m->getSize());
        both << *m;
    }
    ASSERT_TRUE (f.peer->sendRaw (both.getData(), both.getDataSize()));

    auto c = randomBlock (5000, 6);
    juce::MemoryOutputStream split;
    split.writeInt ((int) 0xf2b49e2c);
    split.writeInt ((int) c.getSize());
    split << c;
    // Seven-byte pieces mean even the 8-byte header arrives across two writes.
    for (size_t i = 0; i < split.getDataSize(); i += 7)
        ASSERT_TRUE (f.peer->sendRaw (static_cast<const char*> (split.getData()) + i, juce::jmin ((size_t) 7, split.getDataSize() - i)));

    ASSERT_TRUE (f.connection.waitUntil ([&] { return f.connection.messages().size() == 3; }));
    auto got = f.connection.messages();
    EXPECT_EQ (got[0], a);
    EXPECT_EQ (got[1], b);
    EXPECT_EQ (got[2], c);

    // On the wire: each message behind an eight-byte header, nothing else.
    f.connection.disconnect (1000, false);
    ASSERT_TRUE (f.peerSawEnd());
    auto ended = f.peer->getEvents().back();
    EXPECT_EQ (ended.bytesReceived, (size_t) (1 + 300 + 200000 + 3 * 8));
    EXPECT_EQ (f.connection.lost(), 0);
}

TEST (PipeConnection, PeerCloseIsReportedOncePromptly)
{
    Fixture f;
    ASSERT_TRUE (f.connect());
    ASSERT_TRUE (f.peerAccepted());

    // Keep sending while the peer goes away: no signal may end the process.
    std::atomic<bool> stopSending { false };
    std::thread sender ([&]
    {
        auto m = randomBlock (1024, 7);
        while (! stopSending)
            f.connection.sendMessage (m);
    });

    f.peer->closeConnections();
    ASSERT_TRUE (f.connection.waitUntil ([&] { return f.connection.lost() == 1; }));
    EXPECT_FALSE (f.connection.isConnected());
    EXPECT_FALSE (f.connection.sendMessage (randomBlock (4, 8)));

    stopSending = true;
    sender.join();

    // A further disconnect after the loss must not report it again.
    f.connection.disconnect();
    EXPECT_EQ (f.connection.lost(), 1);

    // The same object connects again.
    ASSERT_TRUE (f.connect());
    EXPECT_EQ (f.connection.made(), 2);
    f.connection.disconnect (0, true);
    EXPECT_EQ (f.connection.lost(), 2);
}

// A frame is accepted with the right magic and a length from 1 to 4194304 (4 MiB). Each case
// breaks one rule, and the link must drop with no allocation reaching 256 KiB.
TEST (PipeConnection, HostileHeadersDropTheLinkWithoutLargeAllocations)
{
    struct Case { const char* what; juce::uint32 magic; juce::uint32 size; };
    const Case cases[] = {
        { "wrong magic", 0x12345678u, 4 },
        { "zero length", 0xf2b49e2cu, 0 },
        { "just above the cap", 0xf2b49e2cu, 4u * 1024 * 1024 + 1 },
        { "four gigabytes", 0xf2b49e2cu, 0xffffffffu },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        ASSERT_TRUE (f.connect());
        ASSERT_TRUE (f.peerAccepted());

        allocation::start();
        juce::MemoryOutputStream header;
        header.writeInt ((int) c.magic);
        header.writeInt ((int) c.size);
        ASSERT_TRUE (f.peer->sendRaw (header.getData(), header.getDataSize()));

        EXPECT_TRUE (f.connection.waitUntil ([&] { return f.connection.lost() == 1; }));
        EXPECT_LT (allocation::stop(), (size_t) 256 * 1024);
        EXPECT_FALSE (f.connection.isConnected());
        EXPECT_TRUE (f.peerSawEnd());      // our side closed the stream
        EXPECT_TRUE (f.connection.messages().empty());
    }
}

// A length exactly at the cap is accepted, but only ten body bytes follow before the peer closes.
// Keeping the largest allocation under 256 KiB shows the buffer does not grow to 4194304 bytes
// from the header alone.
TEST (PipeConnection, AClaimedLengthCostsNothingUntilItsBytesArrive)
{
    Fixture f;
    ASSERT_TRUE (f.connect());
    ASSERT_TRUE (f.peerAccepted());

    allocation::start();
    juce::MemoryOutputStream header;
    header.writeInt ((int) 0xf2b49e2c);
    header.writeInt (4 * 1024 * 1024);      // at the cap, then only ten bytes
    header << randomBlock (10, 9);
    ASSERT_TRUE (f.peer->sendRaw (header.getData(), header.getDataSize()));
    f.peer->closeConnections();

    EXPECT_TRUE (f.connection.waitUntil ([&] { return f.connection.lost() == 1; }));
    EXPECT_LT (allocation::stop(), (size_t) 256 * 1024);
    EXPECT_TRUE (f.connection.messages().empty());
}

// 5000 sends of 4096 bytes, 20480000 bytes in all, with the peer not reading. The sending loop
// must still finish within generousMs, with some sends refused once the 64-frame queue is full and
// the 300 ms write timeout has passed.
TEST (PipeConnection, AStalledPeerNeverBlocksASender)
{
    platform::PipeConnection::Options options;
    options.writeTimeoutMs = 300;
    options.sendQueueFrames = 64;
    Fixture f (options);
    ASSERT_TRUE (f.connect());
    ASSERT_TRUE (f.peerAccepted());
    f.peer->setReading (false);

    // Far more than the socket and the queue can hold.
    auto result = std::async (std::launch::async, [&]
    {
        auto m = randomBlock (4096, 10);
        int accepted = 0;
        for (int i = 0; i < 5000; ++i)
            accepted += f.connection.sendMessage (m) ? 1 : 0;
        return accepted;
    });

    ASSERT_EQ (result.wait_for (std::chrono::milliseconds (generousMs)), std::future_status::ready);
    EXPECT_LT (result.get(), 5000);

    // The writer gives up on the stalled peer, and that ends the link.
    EXPECT_TRUE (f.connection.waitUntil ([&] { return f.connection.lost() == 1; }));
    EXPECT_FALSE (f.connection.isConnected());
}

// Fifty 2000-byte frames are queued, then disconnect waits up to generousMs for them to go out.
// The peer must see all 50 before the end of the stream.
TEST (PipeConnection, DisconnectLetsQueuedFramesGoOutFirst)
{
    Fixture f;
    ASSERT_TRUE (f.connect());

    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE (f.connection.sendMessage (randomBlock (2000, i)));

    f.connection.disconnect (generousMs, true);
    EXPECT_EQ (f.connection.lost(), 1);
    EXPECT_FALSE (f.connection.isConnected());

    ASSERT_TRUE (f.peerSawEnd());
    EXPECT_EQ (f.peer->countEvents (TestClientPeer::Event::frame), 50);
    EXPECT_EQ (f.peer->getEvents().back().kind, TestClientPeer::Event::ended);

    // A second disconnect has nothing left to report.
    f.connection.disconnect();
    EXPECT_EQ (f.connection.lost(), 1);
}

// exchange makes only the first message trigger the disconnect.
TEST (PipeConnection, DisconnectFromItsOwnCallback)
{
    Fixture f;
    std::atomic<bool> first { true };
    f.connection.onMessage = [&] (const juce::MemoryBlock&)
    {
        if (first.exchange (false))
            f.connection.disconnect (100, true);
    };
    ASSERT_TRUE (f.connect());

    ASSERT_TRUE (f.peerAccepted());
    ASSERT_TRUE (f.peer->sendBody (randomBlock (16, 11)));

    EXPECT_TRUE (f.connection.waitUntil ([&] { return f.connection.lost() == 1; }));
    EXPECT_FALSE (f.connection.isConnected());
    EXPECT_TRUE (f.peerSawEnd());

    // The retired session is reaped by the next connect.
    ASSERT_TRUE (f.connect());
    EXPECT_TRUE (f.connection.isConnected());
    EXPECT_EQ (f.connection.lost(), 1);
}

// The first name has no socket behind it, and the second tries to reach the peer's socket through
// a relative path; both are expected to be refused. When running as root, the socket is handed to
// another owner id and the connection must refuse it as well.
TEST (PipeConnection, RefusesMissingOrForeignSockets)
{
    Fixture f;
    EXPECT_FALSE (f.connection.connectToPipe ("brisvalesound_none_1_2_3", 1000));
    EXPECT_FALSE (f.connection.connectToPipe ("../sockets/" + juce::String (f.peer->getPipeName()), 1000));

    if (geteuid() == 0)
    {
        auto path = (f.temp / "sockets").getChildFile (juce::String (f.peer->getPipeName()));
        ASSERT_EQ (::chown (path.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        EXPECT_FALSE (f.connect());
    }

    EXPECT_EQ (f.connection.made(), 0);
    EXPECT_FALSE (f.connection.isConnected());
    EXPECT_FALSE (f.connection.sendMessage (randomBlock (4, 12)));
}
