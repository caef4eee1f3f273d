#pragma once

// What the start page uses of the client link and of the update service,
// as small sets of calls (tests and screenshots hand in fakes), and the
// background job that connects to a client so the message thread never
// waits for a handshake.

#include "link/AvailableClient.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class ClientLink;
class UpdateService;

struct SplashLink
{
    using ConnectedCallback = std::function<void (ProductType)>;

    std::function<bool()> isLinked;
    // A copy taken under the link's client-list lock.
    std::function<juce::Array<AvailableClient>()> getAvailableClients;
    // -1: no client to reconnect to.
    std::function<void (int)> searchForClients;
    // Blocks until the handshake succeeded or failed; on success the
    // callback runs first, on the calling thread. Any thread but the
    // message thread.
    std::function<bool (const AvailableClient&, ConnectedCallback)> connectToClient;
    std::function<void()> requestClientState;

    // Calls into the link, which must outlive every user of the result.
    static SplashLink to (ClientLink&);
};

struct SplashUpdates
{
    std::function<bool()> isUpdateAvailable;
    // 0 idle, 1 downloading, 2 done, 3 failed.
    std::function<int()> getDownloadState;
    // Downloads that have ended, either way; each sets its state first.
    std::function<int()> getDownloadsEnded;
    std::function<juce::String()> getDownloadFolderPath;
    // Asks for a folder without waiting for the answer.
    std::function<void()> downloadUpdate;
    // Shows a folder in the desktop's file browser; false when nothing
    // could be started.
    std::function<bool (const juce::File&)> openFolder;

    static SplashUpdates to (UpdateService&);
};

// One connection attempt at a time, on a thread of its own. The owner polls
// for the result on the message thread.
class ClientConnector
{
public:
    struct Result
    {
        bool connected = false;
        // The product the link reported on success, None otherwise.
        ProductType productType = ProductType::None;
    };

    using Connect = std::function<bool (const AvailableClient&, SplashLink::ConnectedCallback)>;

    ClientConnector() = default;
    // Waits for a running attempt: the link is used until it returns.
    ~ClientConnector();

    // False (and nothing started) while an attempt runs or its result has
    // not been taken.
    bool start (Connect connect, const AvailableClient& client);

    // From start until the result is taken.
    bool isBusy() const noexcept { return worker.joinable(); }

    // The result once the attempt has ended (taken only once).
    std::optional<Result> takeResult();

    // Waits for a running attempt and takes its result.
    std::optional<Result> waitForResult();

private:
    struct Shared
    {
        std::atomic<bool> finished { false };
        std::atomic<int> reportedProduct { 0 };
        bool connected = false;     // written before finished is raised
    };

    std::shared_ptr<Shared> shared;
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (ClientConnector)
};
