/*
 * Runs one local-socket link. It finds client sockets, connects to one with a hello that must be
 * acknowledged, frames and sends messages, and handles frames that arrive on the connection's
 * reader thread. ownSenderCode decides the side it plays: the controller connects and tracks the
 * link in connected, and the answering side tracks it in linkUp after a hello or a presence.
 * Discovery, presence sending, the liveness watchdog and the hello follow-up run as jobs in
 * jobPool, each waiting on an event that the destructor signals after setting shuttingDown. Shared
 * flags are cleared with exchange, so only one thread reports a given disconnection.
 */
#include "IpcManager.h"

#include "WireIO.h"
#include "platform/LocalSockets.h"

#include <algorithm>

namespace
{
    juce::File socketFolderOrDefault (const juce::File& folder)
    {
        // A default-constructed File means no folder was given.
        return folder == juce::File() ? platform::getDefaultSocketFolder() : folder;
    }
}

//==============================================================================
// An output stream over storage kept from one message to the next: writing
// within what it has reserved never allocates.
class IpcManager::FrameWriter : public juce::OutputStream
{
public:
    // std::vector::clear keeps its capacity, so after reset the reserved storage, or whatever a
    // larger message grew it to, is used again.
    explicit FrameWriter (size_t reserveBytes) { bytes.reserve (reserveBytes); }

    void reset() noexcept { bytes.clear(); }
    const char* data() const noexcept { return bytes.data(); }
    size_t size() const noexcept { return bytes.size(); }

    // Overwrites four bytes already written, low byte first, so 0x01020304 becomes 04 03 02 01. At
    // least four bytes must follow position.
    void patchInt32 (size_t position, int32_t value) noexcept
    {
        const auto u = (uint32_t) value;
        for (size_t i = 0; i < 4; ++i)
            bytes[position + i] = (char) (uint8_t) (u >> (8 * i));
    }

    void flush() override {}
    juce::int64 getPosition() override { return (juce::int64) bytes.size(); }
    // Seeking is refused; a field written earlier is changed with patchInt32 instead.
    bool setPosition (juce::int64) override { return false; }

    bool write (const void* data, size_t numBytes) override
    {
        const auto* c = static_cast<const char*> (data);
        bytes.insert (bytes.end(), c, c + numBytes);
        return true;
    }

private:
    std::vector<char> bytes;
};

//==============================================================================
IpcManager::IpcManager (MessageCallback callback)
    : IpcManager (std::move (callback), Timings(), Folders())
{
}

IpcManager::IpcManager (MessageCallback callback, const Timings& t, const Folders& folders)
    : PipeConnection (socketFolderOrDefault (folders.socketFolder)),
      frameWriter (std::make_unique<FrameWriter> (frameWriterReserveBytes)),
      timings (t),
      linkFiles (folders.linkFolder),
      messageCallback (std::move (callback))
{
}

IpcManager::~IpcManager()
{
    // Drops this side's claim on the connected socket, so discovery no longer treats that socket
    // as claimed.
    if (connected)
        linkFiles.removeLockEntry (getConnectedPipeName());

    // Set before the events are signalled, so every job woken below sees it and leaves.
    shuttingDown = true;
    linkFiles.setShuttingDown (true);

    presenceStopEvent.signal();
    helloFollowUpCancelEvent.signal();
    discoveryWakeEvent.signal();
    linkUp = false;
    connected = false;
    discoveryStopRequested = true;
    presenceSeenEvent.signal();
    ackEvent.signal();

    // Every job waits only on the events above, so they all end at once.
    jobPool.removeAllJobs (true, timings.shutdownTimeoutMs);
    // The connection is closed only after the jobs are removed, since the presence job may still
    // be sending on it.
    disconnect (timings.shutdownTimeoutMs, true);
}

//==============================================================================
void IpcManager::setDisconnectedCallback (std::function<void()> callback)
{
    std::lock_guard<std::mutex> guard (callbackLock);
    disconnectedCallback = std::move (callback);
}

void IpcManager::setConnectedCallback (std::function<void()> callback)
{
    std::lock_guard<std::mutex> guard (callbackLock);
    connectedCallback = std::move (callback);
}

// Copied out under the lock and called without it, so a callback may replace the callbacks.
void IpcManager::callDisconnected()
{
    std::function<void()> callback;

    {
        std::lock_guard<std::mutex> guard (callbackLock);
        callback = disconnectedCallback;
    }

    if (callback)
        callback();
}

void IpcManager::callConnected()
{
    std::function<void()> callback;

    {
        std::lock_guard<std::mutex> guard (callbackLock);
        callback = connectedCallback;
    }

    if (callback)
        callback();
}

IpcManager::ClientListCallback IpcManager::getClientListCallback() const
{
    std::lock_guard<std::mutex> guard (callbackLock);
    return clientListCallback;
}

std::string IpcManager::getConnectedPipeName() const
{
    std::lock_guard<std::mutex> guard (pipeNameLock);
    return connectedPipeName;
}

// Empties the stored name as it returns it, so only the first of several paths ending the same
// link gets the name.
std::string IpcManager::takeConnectedPipeName()
{
    std::lock_guard<std::mutex> guard (pipeNameLock);
    std::string name;
    name.swap (connectedPipeName);
    return name;
}

//==============================================================================
template <typename WritePayload>
void IpcManager::sendFrameWith (IpcFrame::Kind kind, int32_t framePeerId, int32_t senderCode, WritePayload&& writePayload)
{
    // The frame writer is shared, and frames are sent from the reader thread, the presence job and
    // callers; the lock keeps one frame at a time in the writer until it is sent.
    const std::lock_guard<std::mutex> guard (sendLock);
    auto& out = *frameWriter;
    out.reset();

    // As IpcFrame::writeTo: kind, peer id, sender code, sequence, then the
    // payload as a sized block.
    wire::writeInt32 (out, kind);
    wire::writeInt32 (out, framePeerId);
    wire::writeInt32 (out, senderCode);
    wire::writeInt32 (out, 0);
    // The size is written as 0 and patched once the payload length is known. A 12-byte payload
    // starts after sizePosition 16, the stream ends at 32, and 32 - 16 - 4 gives 12.
    const auto sizePosition = out.size();
    wire::writeInt32 (out, 0);
    writePayload (static_cast<juce::OutputStream&> (out));
    out.patchInt32 (sizePosition, (int32_t) (out.size() - sizePosition - 4));

    sendMessage (out.data(), out.size());
}

void IpcManager::sendFrame (IpcFrame::Kind kind, int32_t framePeerId, int32_t senderCode, const juce::MemoryBlock& payload)
{
    sendFrameWith (kind, framePeerId, senderCode, [&payload] (juce::OutputStream& out)
    {
        // An empty payload writes nothing and leaves the size at 0.
        if (payload.getSize() > 0)
            out.write (payload.getData(), payload.getSize());
    });
}

void IpcManager::sendData (const juce::MemoryBlock& payload)
{
    // While the connection is down, frames are dropped rather than queued; each send below checks
    // the same way.
    if (isConnected())
        sendFrame (IpcFrame::Data, 0, 0, payload);
}

void IpcManager::sendQuillon (const QuillonMessage& message)
{
    if (isConnected())
        sendFrameWith (IpcFrame::Data, 0, 0, [&message] (juce::OutputStream& out) { message.writeTo (out); });
}

void IpcManager::sendMidiEvents (const juce::MidiBuffer& buffer)
{
    if (isConnected())
        sendFrameWith (IpcFrame::Data, 0, 0, [&buffer] (juce::OutputStream& out)
        {
            // The type goes ahead of the body, as in sendModuleConfig and sendQuantizedPitches,
            // and the body is written straight from the buffer's bytes.
            wire::writeInt32 (out, QuillonMessage::MidiEvents);
            QuillonMessage::writeMidiData (out, buffer.data.begin(), (size_t) buffer.data.size());
        });
}

void IpcManager::sendModuleConfig (int32_t moduleKind, const ProgressionSettings& progression, const juce::MemoryBlock& moduleData)
{
    sendModuleConfig (moduleKind, progression, moduleData.getData(), moduleData.getSize());
}

void IpcManager::sendModuleConfig (int32_t moduleKind, const ProgressionSettings& progression, const void* moduleData,
                                   size_t moduleDataSize)
{
    if (! isConnected())
        return;

    // Only its target index and value are used, so they match what a default ModuleConfig message
    // carries.
    const QuillonMessage defaults (QuillonMessage::ModuleConfig);
    sendFrameWith (IpcFrame::Data, 0, 0, [&] (juce::OutputStream& out)
    {
        wire::writeInt32 (out, QuillonMessage::ModuleConfig);
        QuillonMessage::writeModuleConfig (out, defaults.targetIndex, defaults.targetValue, moduleKind, progression,
                                           moduleData, moduleDataSize);
    });
}

void IpcManager::requestClientState()
{
    sendQuillon (QuillonMessage (QuillonMessage::StateRequest));
}

void IpcManager::sendLooperDirections (const juce::Array<int>& directions)
{
    sendLooperDirections (directions.begin(), directions.size());
}

void IpcManager::sendLooperDirections (const int* directions, int count)
{
    QuillonMessage message (QuillonMessage::LooperDirections);

    // Copies at most numLooperDirections values; slots past count keep what the constructor gave
    // them.
    for (int i = 0; i < QuillonMessage::numLooperDirections && i < count; ++i)
        message.looperDirections[(size_t) i] = directions[i];

    sendQuillon (message);
}

void IpcManager::sendGlideTime (double seconds)
{
    QuillonMessage message (QuillonMessage::GlideTime);
    message.glideTimeSet = true;
    message.glideTimeSeconds = seconds;
    sendQuillon (message);
}

void IpcManager::sendQuantizedPitches (const juce::Array<int>& pitchClasses)
{
    if (pitchClasses.isEmpty())
        return;

    // A sorted copy is sent instead, so {7, 0, 4} goes out as {0, 4, 7}. The copy passes this
    // check, so the call recurses only once.
    if (! std::is_sorted (pitchClasses.begin(), pitchClasses.end()))
    {
        auto sorted = pitchClasses;
        sorted.sort();
        sendQuantizedPitches (sorted);
        return;
    }

    if (isConnected())
        sendFrameWith (IpcFrame::Data, 0, 0, [&pitchClasses] (juce::OutputStream& out)
        {
            wire::writeInt32 (out, QuillonMessage::QuantizedPitches);
            QuillonMessage::writeQuantizedPitches (out, true, pitchClasses);
        });
}

void IpcManager::sendTransport (int32_t command)
{
    QuillonMessage message (QuillonMessage::TransportCommand);
    message.transportCommand = command;
    sendQuillon (message);
}

void IpcManager::sendPlaybackSyncing (int32_t syncing)
{
    QuillonMessage message (QuillonMessage::SyncingMode);
    message.playbackSyncing = syncing;
    sendQuillon (message);
}

void IpcManager::sendPreset (const juce::String& presetName, const juce::String& clientState)
{
    QuillonMessage message (QuillonMessage::PresetLoad);
    message.presetName = presetName;
    message.presetClientState = clientState;
    sendQuillon (message);
}

//==============================================================================
bool IpcManager::connectToClient (const AvailableClient& client, ConnectedCallback callback)
{
    // Refuses a second link and any start during shutdown; the same test runs again once
    // discoveryLock is held.
    if (connected || shuttingDown)
        return false;

    std::string pipeName;

    {
        // The socket must be among the entries discovery last listed; otherwise there is nothing
        // to connect to.
        std::lock_guard<std::mutex> guard (pipeEntriesLock);
        auto it = std::find_if (pipeEntries.begin(), pipeEntries.end(),
                                [&] (auto& e) { return e.clientId == client.clientId; });

        if (it == pipeEntries.end())
            return false;

        pipeName = it->pipeName;
    }

    // A positive count makes a running discovery round's stop test true, so that round ends and
    // frees discoveryLock.
    ++connectsWaiting;

    if (discoveryRunning)
        discoveryStopRequested = true;

    // Waits for a running discovery loop to end its round; re-entered when
    // discovery itself reconnects.
    const juce::ScopedLock discoveryGuard (discoveryLock);
    // The count drops once the lock is held, so later discovery rounds can run again.
    --connectsWaiting;

    if (connected || shuttingDown)
        return false;

    // A failed connect restarts discovery with the last list callback. When the call came from
    // discovery itself, startDiscovery returns at once because discovery is still running, and
    // that loop carries on.
    if (! connectToPipe (juce::String (pipeName), -1))
    {
        startDiscovery (getClientListCallback(), -1);
        return false;
    }

    peerId = client.clientNumber;

    // Only an acknowledge of this hello counts. Shutdown signals the event
    // after setting its flag, so a signal cleared here is seen below.
    ackReceived = false;
    ackEvent.reset();

    if (! shuttingDown)
    {
        sendFrame (IpcFrame::Hello);
        // The Ack arrives on the reader thread, which sets ackReceived before it signals; a
        // timeout leaves the flag false.
        ackEvent.wait (timings.ackTimeoutMs);
    }

    if (! ackReceived || shuttingDown)
    {
        disconnect (shuttingDown ? 0 : -1, true);
        return false;
    }

    // Marks the socket as claimed; discovery drops claimed sockets from its lists.
    linkFiles.addLockEntry (pipeName);

    {
        std::lock_guard<std::mutex> guard (pipeNameLock);
        connectedPipeName = pipeName;
    }

    // Counting each start lets a watchdog that is already waiting tell this link apart from the
    // silence of an earlier one.
    ++linkStarts;
    // Set after the name and lock entry are stored, so any path that clears connected finds them
    // to remove.
    connected = true;

    if (callback)
        callback (client.productType);

    // The watchdog watches connected, so the flag must already be true here.
    startPresenceSender();
    startLivenessWatchdog();
    return true;
}

void IpcManager::closeLink (bool reportDisconnection)
{
    // isConnected is the socket's state and connected is this side's link flag; both must hold.
    if (! isConnected() || ! connected)
        return;

    // Goodbye is sent while the socket is still open; the other side clears its link when it
    // receives it.
    sendFrame (IpcFrame::Goodbye);

    // Whoever clears the flag ends the link and reports it, once.
    if (! connected.exchange (false))
        return;

    linkFiles.removeLockEntry (takeConnectedPipeName());
    // Wakes the watchdog so it checks the link again and leaves.
    presenceSeenEvent.signal();
    disconnect (timings.closeTimeoutMs, true);

    if (reportDisconnection)
        callDisconnected();
}

//==============================================================================
void IpcManager::connectionLost()
{
    // Each flag is cleared with exchange, so a link the watchdog or closeLink already ended is not
    // reported a second time.
    if (linkUp.exchange (false))
    {
        linkFiles.removeLockEntry (answerLockLine);
        callDisconnected();
    }

    if (connected.exchange (false))
    {
        linkFiles.removeLockEntry (takeConnectedPipeName());
        peerId = -1;
        callDisconnected();
    }
}

void IpcManager::messageReceived (const juce::MemoryBlock& message)
{
    if (shuttingDown)
        return;

    auto frame = IpcFrame::read (message);

    // Frames that cannot be decoded are dropped.
    if (! frame)
        return;

    switch (frame->frameKind)
    {
        case IpcFrame::Hello:
            // When a hello is answered, the Ack carries this side's peer id and sender code and
            // the link counts as up. Presence starts at once, and the watchdog only after the
            // follow-up delay.
            sendFrame (IpcFrame::Ack, peerId, ownSenderCode);
            ++linkStarts;
            linkUp = true;
            callConnected();
            startPresenceSender();
            startHelloFollowUp();
            break;

        case IpcFrame::Ack:
            // The flag is set before the signal, so connectToClient sees it as soon as its wait
            // returns.
            ackReceived = true;
            ackEvent.signal();
            break;

        case IpcFrame::Goodbye:
            linkUp = false;
            linkFiles.removeLockEntry (answerLockLine);
            callDisconnected();
            // Wakes the watchdog so it checks the link it watches.
            presenceSeenEvent.signal();
            break;

        case IpcFrame::Presence:
            // While a link is up, presence only feeds the watchdog. On a side that is not the
            // controller and has no link, a presence starts one without a hello.
            if (linkUp || connected)
            {
                presenceSeenEvent.signal();
            }
            else if (ownSenderCode != controllerSenderCode)
            {
                ++linkStarts;
                linkUp = true;
                callConnected();
                startLivenessWatchdog();
                startPresenceSender();
            }
            break;

        case IpcFrame::Data:
            // Payloads that do not parse as a QuillonMessage are dropped.
            if (auto received = QuillonMessage::read (frame->payload); received && messageCallback)
                messageCallback (*received);
            break;

        default:
            // Ping and its reply belong to roles this product never takes.
            break;
    }
}

//==============================================================================
void IpcManager::startPresenceSender()
{
    // exchange lets only one caller add the sender job.
    if (! shuttingDown && ! presenceSenderRunning.exchange (true))
        jobPool.addJob ([this] { presenceLoop(); });
}

void IpcManager::presenceLoop()
{
    for (;;)
    {
        // Sends a presence each interval until the stop event is signalled or the socket closes.
        while (! presenceStopEvent.wait (timings.presenceIntervalMs) && isConnected())
            sendFrame (IpcFrame::Presence);

        // Cleared before the check below, so a start that arrives after this point adds a fresh
        // job, and this one then leaves.
        presenceSenderRunning = false;

        // A link that came up while this sender was leaving found it still
        // running; serve it rather than leave it without presence.
        if (shuttingDown || ! isConnected() || presenceSenderRunning.exchange (true))
            return;
    }
}

void IpcManager::startLivenessWatchdog()
{
    // One watchdog at a time: two would share one presence signal and drop a
    // live link.
    if (! shuttingDown && ! livenessRunning.exchange (true))
        jobPool.addJob ([this] { livenessLoop(); });
}

void IpcManager::livenessLoop()
{
    // The controller watches connected and the answering side watches linkUp.
    auto watched = [this] { return ownSenderCode == controllerSenderCode ? connected.load() : linkUp.load(); };

    for (;;)
    {
        while (watched() && ! shuttingDown)
        {
            const auto startsBefore = linkStarts.load();

            // A presence in time keeps the watch going, unless the socket has closed or shutdown
            // has begun.
            if (presenceSeenEvent.wait (timings.livenessTimeoutMs))
            {
                if (shuttingDown || ! isConnected())
                    break;

                continue;
            }

            // A link started during the wait, so the silence belongs to the earlier link and
            // watching begins again.
            if (linkStarts.load() != startsBefore)
                continue;

            // Silent for too long: the link is dead.
            if (ownSenderCode == controllerSenderCode)
            {
                // exchange makes this the only reporter if closeLink or connectionLost races it.
                if (connected.exchange (false))
                {
                    linkFiles.removeLockEntry (takeConnectedPipeName());

                    // The controller also closes the socket; the answering side below only clears
                    // linkUp and its lock entry and leaves the socket open.
                    if (isConnected())
                        disconnect (timings.closeTimeoutMs, true);

                    callDisconnected();
                }
            }
            else if (linkUp.exchange (false))
            {
                linkFiles.removeLockEntry (answerLockLine);
                callDisconnected();
            }

            break;
        }

        // The same hand-over as the presence sender: the flag is cleared, then claimed again only
        // while the link is still watched and the socket is open.
        livenessRunning = false;

        if (shuttingDown || ! watched() || ! isConnected() || livenessRunning.exchange (true))
            return;
    }
}

void IpcManager::startHelloFollowUp()
{
    // Repeated hellos leave at most one follow-up waiting in the pool.
    if (! shuttingDown && ! helloFollowUpPending.exchange (true))
        jobPool.addJob ([this] { helloFollowUp(); });
}

void IpcManager::helloFollowUp()
{
    // The wait returns true only when it is cancelled.
    const bool cancelled = helloFollowUpCancelEvent.wait (timings.helloFollowUpMs);
    // Cleared before the watchdog starts, so a later hello can schedule another follow-up.
    helloFollowUpPending = false;

    if (! cancelled && ! shuttingDown)
        startLivenessWatchdog();
}

//==============================================================================
std::vector<std::string> IpcManager::listPipes() const
{
    return platform::listSockets (getSocketFolder(), LinkFiles::makerToken);
}

void IpcManager::closeStalePipe (const std::string& pipeName) const
{
    platform::closeStaleSocket (getSocketFolder(), pipeName);
}

std::vector<ClientPipeEntry> IpcManager::getPipeEntries() const
{
    std::lock_guard<std::mutex> guard (pipeEntriesLock);
    return pipeEntries;
}

void IpcManager::startDiscovery (ClientListCallback callback, int reconnectClientId)
{
    // A plain start is ignored while discovery runs; a reconnect request always queues a job, and
    // that job stops the running loop.
    if (shuttingDown || (discoveryRunning && reconnectClientId == -1))
        return;

    {
        std::lock_guard<std::mutex> guard (callbackLock);
        // Kept so that connectToClient can restart discovery with the same callback after a failed
        // connect.
        clientListCallback = callback;
    }

    jobPool.addJob ([this, callback = std::move (callback), reconnectClientId]
    {
        runDiscovery (callback, reconnectClientId);
    });
}

void IpcManager::stopDiscovery()
{
    if (discoveryRunning)
        discoveryStopRequested = true;
}

void IpcManager::updatePipeEntries (const std::vector<std::string>& pipes)
{
    std::vector<std::string> staleNames;

    {
        std::lock_guard<std::mutex> guard (pipeEntriesLock);

        // Entries whose socket is gone are removed first.
        pipeEntries.erase (std::remove_if (pipeEntries.begin(), pipeEntries.end(), [&] (auto& e)
                           {
                               return std::find (pipes.begin(), pipes.end(), e.pipeName) == pipes.end();
                           }),
                           pipeEntries.end());

        for (auto& name : pipes)
        {
            auto parsed = LinkFiles::parsePipeName (name);

            if (! parsed)
                continue;

            ClientPipeEntry entry { name, parsed->productIndex, parsed->clientId, parsed->linkVersion, parsed->pipeTime };

            // This looks for another entry with the same client id but a different socket, and the
            // newer pipeTime wins while the loser's socket is closed. A held entry at 100 is
            // replaced by a new one at 150 and the 100 socket goes stale; a new one at 90 is
            // itself closed.
            auto sameClient = std::find_if (pipeEntries.begin(), pipeEntries.end(), [&] (auto& e)
            {
                return e.clientId == entry.clientId
                    && (e.pipeName != entry.pipeName || e.productIndex != entry.productIndex || e.pipeTime != entry.pipeTime);
            });

            if (sameClient != pipeEntries.end())
            {
                // Two sockets for one client: the newer one stays.
                if (entry.pipeTime > sameClient->pipeTime)
                {
                    staleNames.push_back (sameClient->pipeName);
                    *sameClient = entry;
                }
                else
                {
                    staleNames.push_back (entry.pipeName);
                }

                continue;
            }

            // An identical entry is kept only once, so repeated rounds add no duplicates.
            auto equal = std::find_if (pipeEntries.begin(), pipeEntries.end(), [&] (auto& e)
            {
                return e.pipeName == entry.pipeName && e.productIndex == entry.productIndex
                    && e.clientId == entry.clientId && e.pipeTime == entry.pipeTime;
            });

            if (equal == pipeEntries.end())
                pipeEntries.push_back (entry);
        }
    }

    // Sockets are closed after the entries lock is released.
    for (auto& name : staleNames)
        closeStalePipe (name);
}

void IpcManager::runDiscovery (ClientListCallback callback, int reconnectClientId)
{
    // A newer run asks the running loop to stop and then waits for its lock, so only one loop runs
    // at a time.
    if (discoveryRunning)
        discoveryStopRequested = true;

    const juce::ScopedLock discoveryGuard (discoveryLock);
    discoveryRunning = true;

    {
        std::lock_guard<std::mutex> guard (pipeEntriesLock);
        pipeEntries.clear();
    }

    // A pending connectToClient also ends the round, so that it can take discoveryLock.
    auto stopAsked = [this] { return discoveryStopRequested || connectsWaiting > 0 || shuttingDown; };
    bool endedByWake = false;

    while (! stopAsked() && ! connected)
    {
        auto pipes = listPipes();
        auto claimed = linkFiles.readLockEntries (pipes);
        auto registry = linkFiles.readRegistry (pipes);
        auto now = juce::Time::currentTimeMillis();

        // Walks backwards so that erasing index i leaves the unvisited entries in place. Sockets
        // without a fresh registry line are closed and dropped; claimed ones are only dropped.
        for (auto i = (int) pipes.size(); --i >= 0 && ! stopAsked();)
        {
            auto& name = pipes[(size_t) i];
            bool fresh = std::any_of (registry.begin(), registry.end(), [&] (auto& line)
            {
                return line.first == name && LinkFiles::isFresh (now, line.second);
            });

            if (! fresh)
            {
                closeStalePipe (name);
                pipes.erase (pipes.begin() + i);
            }
            else if (std::find (claimed.begin(), claimed.end(), name) != claimed.end())
            {
                pipes.erase (pipes.begin() + i);
            }
        }

        updatePipeEntries (pipes);

        juce::Array<AvailableClient> clients;

        for (auto& entry : getPipeEntries())
        {
            if (stopAsked())
                break;

            AvailableClient client;
            client.productType = LinkFiles::productTypeFor (entry.productIndex);
            client.clientId = entry.clientId;
            client.clientNumber = entry.clientId;
            // When the versions are equal, both flags stay false.
            client.clientOutdated = entry.linkVersion < linkVersion;
            client.hostOutdated = entry.linkVersion > linkVersion;

            // The reconnect target is tried once. On failure the target is cleared so later rounds
            // do not retry it, and the client is listed like any other.
            if (reconnectClientId >= 0 && reconnectClientId == client.clientId)
            {
                if (connectToClient (client))
                {
                    // On success the loop ends, and the callback below still receives the clients
                    // listed so far.
                    discoveryRunning = false;
                    discoveryStopRequested = true;
                    break;
                }

                reconnectClientId = -1;
            }

            clients.add (client);
        }

        if (callback)
            callback (clients);

        if (stopAsked() || connected)
            break;

        // The wait returns true only when the event is woken, which the destructor does; a timeout
        // starts the next round.
        if (discoveryWakeEvent.wait (timings.discoveryIntervalMs))
        {
            endedByWake = true;
            break;
        }
    }

    // A stop request is used up here so the next discovery can run; after a wake the flag is kept.
    if (! endedByWake)
        discoveryStopRequested = false;

    discoveryRunning = false;
}
