/*
 * Wraps a ClientLink and an UpdateService as the start page's sets of function objects, each
 * lambda holding a reference to the object it calls. It also runs one connection attempt at a time
 * on a worker thread. The worker and the connector each hold the Shared block through a
 * shared_ptr. takeResult polls finished without blocking and waitForResult joins; both then clear
 * shared, so start accepts a new attempt.
 */
#include "editor/pages/SplashServices.h"

#include "editor/pages/DesktopOpener.h"

#include "link/ClientLink.h"
#include "processor/UpdateService.h"

SplashLink SplashLink::to (ClientLink& link)
{
    SplashLink s;
    s.isLinked = [&link] { return link.isLinked(); };
    s.getAvailableClients = [&link] { return link.getAvailableClients(); };
    s.searchForClients = [&link] (int reconnectClientId) { link.searchForClients (reconnectClientId); };
    s.connectToClient = [&link] (const AvailableClient& client, ConnectedCallback onConnected)
    {
        return link.ipcManager.connectToClient (client, std::move (onConnected));
    };
    s.requestClientState = [&link] { link.ipcManager.requestClientState(); };
    return s;
}

SplashUpdates SplashUpdates::to (UpdateService& service)
{
    SplashUpdates s;
    s.isUpdateAvailable = [&service] { return service.isUpdateAvailable(); };
    s.getDownloadState = [&service] { return service.getDownloadState(); };
    s.getDownloadsEnded = [&service] { return service.getDownloadsEnded(); };
    s.getDownloadFolderPath = [&service] { return service.getDownloadFolderPath(); };
    s.downloadUpdate = [&service] { service.downloadUpdate(); };
    s.openFolder = [] (const juce::File& folder) { return DesktopOpener::openFolder (folder); };
    return s;
}

//==============================================================================
ClientConnector::~ClientConnector()
{
    // The thread stays joinable until its result is taken, so an attempt that ended but was never
    // collected is joined here too.
    if (worker.joinable())
        worker.join();
}

bool ClientConnector::start (Connect connect, const AvailableClient& client)
{
    // joinable covers both a running attempt and an ended one whose result was not yet taken.
    if (worker.joinable() || ! connect)
        return false;

    shared = std::make_shared<Shared>();
    worker = std::thread ([state = shared, connect = std::move (connect), client]
    {
        const bool connected = connect (client, [&state] (ProductType type)
        {
            state->reportedProduct = (int) type;
        });

        state->connected = connected;
        // Raised last, so a poller that sees finished also sees connected.
        state->finished = true;
    });
    return true;
}

std::optional<ClientConnector::Result> ClientConnector::takeResult()
{
    if (! worker.joinable() || ! shared->finished)
        return std::nullopt;

    return waitForResult();
}

std::optional<ClientConnector::Result> ClientConnector::waitForResult()
{
    if (! worker.joinable())
        return std::nullopt;

    worker.join();

    Result result;
    result.connected = shared->connected;
    if (result.connected)
        result.productType = (ProductType) shared->reportedProduct.load();
    shared.reset();
    return result;
}
