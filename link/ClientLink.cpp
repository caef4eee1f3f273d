/*
 * Connects received link messages and discovery results to the rest of the plug-in. The IpcManager
 * built in the constructor calls handleMessage from its reader thread, and searchForClients gives
 * it a callback that merges each discovery round into the list. Handlers and the list each sit
 * under their own lock and are copied out before use, so no lock is held while a handler runs.
 */
#include "ClientLink.h"

ClientLink::ClientLink()
    : ClientLink (IpcManager::Timings(), IpcManager::Folders())
{
}

// The lambda reaches back into this object; ipcManager is declared last, so it is initialised
// after the members the lambda uses.
ClientLink::ClientLink (const IpcManager::Timings& timings, const IpcManager::Folders& folders)
    : ipcManager ([this] (const QuillonMessage& message) { handleMessage (message); }, timings, folders)
{
}

ClientLink::~ClientLink() = default;

bool ClientLink::isLinked() const noexcept
{
    return linkMode == controllerLinkMode ? ipcManager.isClientConnected() : ipcManager.isLinkUp();
}

void ClientLink::searchForClients (int reconnectClientId)
{
    clearClientList();
    ipcManager.startDiscovery ([this] (juce::Array<AvailableClient> roundList) { mergeClientList (roundList); },
                               reconnectClientId);
}

void ClientLink::clearClientList()
{
    const juce::ScopedLock guard (availableClientsLock);
    availableClients.clear();
}

// Makes the list match the round by isSameClient: it adds round clients not yet held, then drops
// held ones the round lacks. Held {A, B} with round {B, C} gives {A, B, C}, then {B, C}. A client
// already held keeps its entry, so its outdated flags stay as first seen.
void ClientLink::mergeClientList (const juce::Array<AvailableClient>& roundList)
{
    const juce::ScopedLock guard (availableClientsLock);

    for (auto& client : roundList)
    {
        bool held = std::any_of (availableClients.begin(), availableClients.end(),
                                 [&] (auto& c) { return c.isSameClient (client); });

        if (! held)
            availableClients.add (client);
    }

    // Walks backwards so that removing index i leaves the unvisited lower indices in place.
    for (int i = availableClients.size(); --i >= 0;)
    {
        auto& client = availableClients.getReference (i);
        bool seen = std::any_of (roundList.begin(), roundList.end(),
                                 [&] (auto& c) { return c.isSameClient (client); });

        if (! seen)
            availableClients.remove (i);
    }
}

juce::Array<AvailableClient> ClientLink::getAvailableClients() const
{
    const juce::ScopedLock guard (availableClientsLock);
    return availableClients;
}

void ClientLink::setStateResponseHandler (StateResponseHandler handler)
{
    std::lock_guard<std::mutex> guard (handlerLock);
    onStateResponse = std::move (handler);
}

void ClientLink::setClientStateHandler (ClientStateHandler handler)
{
    std::lock_guard<std::mutex> guard (handlerLock);
    onClientState = std::move (handler);
}

void ClientLink::handleMessage (QuillonMessage message)
{
    // Mode 0 is before the processor was first prepared; the answering
    // modes belong to sibling products and have no handlers here.
    if (linkMode != controllerLinkMode)
        return;

    if (message.type == QuillonMessage::StateResponse)
    {
        StateResponseHandler handler;

        {
            std::lock_guard<std::mutex> guard (handlerLock);
            // Copied out and called after the lock is released, so a handler may install another
            // handler without deadlocking on the non-recursive mutex.
            handler = onStateResponse;
        }

        if (handler)
            handler (message.stateResponse);
    }
    else if (message.type == QuillonMessage::ClientState)
    {
        // One message consumes the handler.
        ClientStateHandler handler;

        {
            std::lock_guard<std::mutex> guard (handlerLock);
            // A moved-from std::function has an unspecified state; assigning nullptr makes sure
            // the next message finds no handler.
            handler = std::move (onClientState);
            onClientState = nullptr;
        }

        if (handler)
            handler (message.clientState);
    }
}
