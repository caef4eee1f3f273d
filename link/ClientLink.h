#pragma once

// Everything the rest of the plug-in uses of the link: the one connection,
// the link mode, the handlers for received messages and the clients that
// discovery found. It never calls the processor or the editor except
// through the handlers they install.

#include "IpcManager.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <algorithm>
#include <mutex>

class ClientLink
{
public:
    using StateResponseHandler = std::function<void (const QuillonMessage::StateResponseMessage&)>;
    using ClientStateHandler = std::function<void (const juce::String&)>;

    // 1 is the controller mode the processor selects when first prepared;
    // 0 (before that) ignores every received message.
    static constexpr int controllerLinkMode = 1;

    ClientLink();
    ClientLink (const IpcManager::Timings& timings, const IpcManager::Folders& folders);
    ~ClientLink();

    // In the controller mode, whether this side connected to a client; in
    // any other mode, whether a link was answered.
    bool isLinked() const noexcept;

    void setLinkMode (int mode) noexcept { linkMode = mode; }
    int getLinkMode() const noexcept { return linkMode; }

    // Empties the list and starts discovery, which merges each round's list
    // into it; a client id of 0 or more is reconnected to automatically.
    void searchForClients (int reconnectClientId);

    void clearClientList();
    void mergeClientList (const juce::Array<AvailableClient>& roundList);
    juce::Array<AvailableClient> getAvailableClients() const;

    // Dispatches a received message by link mode (reader thread).
    void handleMessage (QuillonMessage message);

    // Receives every state response while the link mode is the
    // controller's.
    void setStateResponseHandler (StateResponseHandler handler);

    // Receives the next client-state message only.
    void setClientStateHandler (ClientStateHandler handler);

private:
    std::atomic<int> linkMode { 0 };

    std::mutex handlerLock;
    StateResponseHandler onStateResponse;
    ClientStateHandler onClientState;

    juce::CriticalSection availableClientsLock;
    juce::Array<AvailableClient> availableClients;

public:
    // The connection, with the send operations. Declared last, so it is
    // destroyed first: its threads call back into the members above until
    // it has stopped.
    IpcManager ipcManager;

private:
    JUCE_DECLARE_NON_COPYABLE (ClientLink)
};
