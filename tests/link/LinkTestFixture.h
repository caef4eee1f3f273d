/*
 * Shared helpers for link tests. CallbackRecord gathers what an IpcManager reports, under one
 * mutex, and lets tests wait for a condition. LinkFixture places the link and socket folders in a
 * temporary folder, starts scripted peers there and builds the manager with fast timings, wiring
 * its callbacks into the record. LinkedClient builds on a fixture to bring one ClientLink to the
 * linked state against peer 42, then captures the payloads the peer receives.
 */
#pragma once

// A link manager and scripted client peers in their own folders, with fast
// timings, plus a record of what reached the manager's callbacks.

#include "ClientLink.h"
#include "IpcManager.h"

#include "platform/PlatformFiles.h"

#include "FastLinkTimings.h"
#include "TempFolder.h"
#include "TestClientPeer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

// Upper bound in milliseconds for every wait; passing tests usually finish far sooner.
constexpr int generousMs = 10000;

// Callbacks from any thread; waits re-test their condition on every change
// and at least every 20 ms (for conditions such as file contents).
class CallbackRecord
{
public:
    void onMessage (const QuillonMessage& m) { change ([&] { messages.push_back (m); }); }
    void onDisconnected() { change ([&] { ++disconnects; }); }
    void onClients (const juce::Array<AvailableClient>& list) { change ([&] { lastList = list; ++rounds; }); }

    int disconnectCount() const { std::lock_guard<std::mutex> g (lock); return disconnects; }
    int roundCount() const { std::lock_guard<std::mutex> g (lock); return rounds; }
    juce::Array<AvailableClient> clients() const { std::lock_guard<std::mutex> g (lock); return lastList; }
    std::vector<QuillonMessage> received() const { std::lock_guard<std::mutex> g (lock); return messages; }

    // The lock is released while condition runs, so the condition may call the record's own
    // getters, which take the same mutex, without deadlock. The deadline is checked only after a
    // test, so the condition is evaluated at least once even with a zero timeout. Returns false if
    // it never holds before the deadline.
    bool eventually (const std::function<bool()>& condition, int timeoutMs = generousMs) const
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        std::unique_lock<std::mutex> g (lock);

        for (;;)
        {
            g.unlock();

            if (condition())
                return true;

            g.lock();

            if (std::chrono::steady_clock::now() >= deadline)
                return false;

            changed.wait_for (g, std::chrono::milliseconds (20));
        }
    }

private:
    // Applies fn under the lock, then wakes waiters after releasing it, so a woken eventually can
    // take the lock at once.
    template <typename Fn>
    void change (Fn&& fn)
    {
        {
            std::lock_guard<std::mutex> g (lock);
            fn();
        }

        changed.notify_all();
    }

    // Mutable so that the const getters and eventually can lock and wait.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<QuillonMessage> messages;
    int disconnects = 0, rounds = 0;
    juce::Array<AvailableClient> lastList;
};

struct LinkFixture
{
    LinkFixture()
    {
        folders.linkFolder = temp / "config/BrisvaleSound/Lumivane";
        folders.socketFolder = temp / "sockets";
    }

    // The manager is destroyed first, then the peers, while the record and temp folder its
    // callbacks and files use still exist.
    ~LinkFixture()
    {
        manager.reset();
        peers.clear();
    }

    // adjust runs after the defaults, so it can override any option, including the folders. A
    // failed start is a non-fatal expectation, and the reference is still returned. The reference
    // stays valid as more peers are added, because each peer lives behind its own unique_ptr.
    TestClientPeer& addPeer (const juce::String& product = "glasstide", int clientId = 42, int version = 2,
                             juce::int64 stamp = 1, const std::function<void (TestClientPeer::Options&)>& adjust = nullptr)
    {
        TestClientPeer::Options o;
        o.socketFolder = folders.socketFolder;
        o.linkFolder = folders.linkFolder;
        o.productToken = product;
        o.clientId = clientId;
        o.linkVersion = version;
        o.timeStamp = stamp;
        o.presenceIntervalMs = timings.presenceIntervalMs;

        if (adjust)
            adjust (o);

        peers.push_back (std::make_unique<TestClientPeer> (o));
        EXPECT_TRUE (peers.back()->start());
        return *peers.back();
    }

    // Replaces any earlier manager. Without callbacks, the message callback stays empty and no
    // disconnect callback is set.
    IpcManager& makeManager (int senderCode = IpcManager::controllerSenderCode, bool withCallbacks = true)
    {
        IpcManager::MessageCallback callback;

        if (withCallbacks)
            callback = [this] (const QuillonMessage& m) { record.onMessage (m); };

        manager = std::make_unique<IpcManager> (callback, timings, folders);
        manager->setOwnSenderCode (senderCode);

        if (withCallbacks)
            manager->setDisconnectedCallback ([this] { record.onDisconnected(); });

        return *manager;
    }

    void startDiscovery (int reconnectId = -1)
    {
        manager->startDiscovery ([this] (juce::Array<AvailableClient> list) { record.onClients (list); }, reconnectId);
    }

    // Runs discovery until a round lists the client, and returns it.
    std::optional<AvailableClient> discover (int clientId)
    {
        startDiscovery();
        std::optional<AvailableClient> found;
        record.eventually ([&]
        {
            for (auto& c : record.clients())
                if (c.clientId == clientId)
                    found = c;

            return found.has_value();
        });
        return found;
    }

    // Discovers the client and connects the manager to it.
    bool connectTo (int clientId)
    {
        auto client = discover (clientId);
        // Connection is attempted only when discovery found the client.
        return client && manager->connectToClient (*client);
    }

    // A missing lock file leaves text empty, which splits into no lines.
    std::vector<std::string> lockLines() const
    {
        std::string text;
        platform::readFileBytes (folders.linkFolder.getChildFile (LinkFiles::lockFileName), text);
        return LinkFiles::splitLines (text);
    }

    TempFolder temp;
    IpcManager::Folders folders;
    IpcManager::Timings timings = fastLinkTimings();
    CallbackRecord record;
    std::vector<std::unique_ptr<TestClientPeer>> peers;
    std::unique_ptr<IpcManager> manager;
};

// A client link in controller mode connected to one scripted peer of
// `product`, client 42; `preparePeer` (when given) sets the peer up before
// the link looks for it.
struct LinkedClient
{
    // Does not fail on its own: connected records whether the link became linked within
    // generousMs, and tests check it.
    explicit LinkedClient (const juce::String& product = "glasstide",
                           const std::function<void (TestClientPeer&)>& preparePeer = nullptr)
    {
        peer = &fixture.addPeer (product, 42);
        if (preparePeer)
            preparePeer (*peer);

        link = std::make_unique<ClientLink> (fixture.timings, fixture.folders);
        link->setLinkMode (ClientLink::controllerLinkMode);
        link->ipcManager.setOwnSenderCode (IpcManager::controllerSenderCode);
        link->searchForClients (42);
        connected = fixture.record.eventually ([&] { return link->isLinked(); });
    }

    // The link goes before the fixture that owns its folders and peer.
    ~LinkedClient() { link.reset(); }

    // The payload of the next data frame the peer receives after send.
    std::optional<juce::MemoryBlock> payloadOf (const std::function<void()>& send)
    {
        auto seen = peer->countFrames (IpcFrame::Data);
        send();

        if (! peer->waitUntil ([&] { return peer->countFrames (IpcFrame::Data) > seen; }, generousMs))
            return std::nullopt;

        return peer->getFrames (IpcFrame::Data)[(size_t) seen].parsed->payload;
    }

    LinkFixture fixture;
    TestClientPeer* peer = nullptr;
    std::unique_ptr<ClientLink> link;
    bool connected = false;
};
