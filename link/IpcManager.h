#pragma once

// The plug-in's end of a link to a client product. The client owns the
// socket; this side finds it (discovery over the registry and lock files),
// connects, shakes hands (hello, acknowledge), keeps the link alive with
// presence frames, drops it when the client falls silent, ends it with a
// goodbye, and carries typed messages inside data frames.
//
// Threads: the connection's reader thread delivers frames and the loss of
// the socket; a three-thread job pool runs discovery, the presence sender,
// the liveness watchdog and the hello follow-up. Sends may come from any
// thread, the audio thread included: they only queue a frame.

#include "AvailableClient.h"
#include "IpcFrame.h"
#include "LinkFiles.h"
#include "QuillonMessage.h"

#include "platform/PipeConnection.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// One usable client socket seen by discovery.
struct ClientPipeEntry
{
    std::string pipeName;
    int32_t productIndex = 0;       // 1 Glasstide, 2 Fernhollow
    int32_t clientId = 0;
    int32_t linkVersion = 0;
    juce::int64 pipeTime = 0;
};

class IpcManager : public platform::PipeConnection
{
public:
    // Real-time periods of the link. Tests may shorten them; the defaults
    // are what sibling products expect.
    struct Timings
    {
        int ackTimeoutMs = 3000;
        int presenceIntervalMs = 1000;
        int livenessTimeoutMs = 2500;
        int helloFollowUpMs = 5000;
        int discoveryIntervalMs = 2000;
        int closeTimeoutMs = 500;
        int shutdownTimeoutMs = 250;
    };

    // Where the link files and the client sockets are; empty paths mean the
    // per-user defaults.
    struct Folders
    {
        juce::File linkFolder;
        juce::File socketFolder;
    };

    using MessageCallback = std::function<void (const QuillonMessage&)>;
    using ClientListCallback = std::function<void (juce::Array<AvailableClient>)>;
    using ConnectedCallback = std::function<void (ProductType)>;

    static constexpr int32_t linkVersion = 2;
    static constexpr int32_t controllerSenderCode = 3;

    explicit IpcManager (MessageCallback messageCallback);
    IpcManager (MessageCallback messageCallback, const Timings& timings, const Folders& folders);

    // Releases this link's lock-file line, wakes every waiting job, empties
    // the job pool and closes the socket; no goodbye is sent.
    ~IpcManager() override;

    //==========================================================================
    // Controller side

    // Connects to a discovered client: claims nothing until the client has
    // acknowledged the hello, then writes the lock-file line, calls the
    // callback (on this thread) and starts presence and the watchdog.
    // Waits for a running discovery round to end first.
    bool connectToClient (const AvailableClient& client, ConnectedCallback callback = nullptr);

    // Goodbye, lock-file line removed, socket closed, and the disconnected
    // callback unless told not to (leaving a client on purpose is no loss).
    void closeLink (bool reportDisconnection = true);

    // Runs discovery rounds on the job pool, reporting each round's list;
    // a reconnection id of 0 or more connects to that client when it
    // appears. Dropped while a loop runs, unless it names a client.
    void startDiscovery (ClientListCallback callback, int reconnectClientId);
    void stopDiscovery();
    bool isDiscoveryRunning() const noexcept { return discoveryRunning; }

    //==========================================================================
    // Sends: each drops its message unless the socket is open.

    // Sends go through one buffer kept from send to send, into the
    // connection's preallocated queue: a steady stream of messages (MIDI
    // forwarded every block, transport, glide, directions, a module image
    // and a sorted pitch list sent from the caller's storage) allocates
    // nothing.
    void sendData (const juce::MemoryBlock& payload);
    // A MidiEvents message holding the buffer's raw event store.
    void sendMidiEvents (const juce::MidiBuffer& buffer);
    void sendModuleConfig (int32_t moduleKind, const ProgressionSettings& progression, const juce::MemoryBlock& moduleData);
    // The same from an image in place: nothing is allocated.
    void sendModuleConfig (int32_t moduleKind, const ProgressionSettings& progression, const void* moduleData,
                           size_t moduleDataSize);
    void requestClientState();
    // The first seven go.
    void sendLooperDirections (const juce::Array<int>& directions);
    void sendLooperDirections (const int* directions, int count);
    void sendGlideTime (double seconds);
    // Sent sorted; a list that comes sorted is sent as it is, without a copy.
    void sendQuantizedPitches (const juce::Array<int>& pitchClasses);
    void sendTransport (int32_t command);
    void sendPlaybackSyncing (int32_t syncing);
    void sendPreset (const juce::String& presetName, const juce::String& clientState);

    //==========================================================================
    // State

    // This side connected to a client and got its acknowledge.
    bool isClientConnected() const noexcept { return connected; }

    // A link started on the answering path (a received hello, or presence
    // under a role other than the controller's).
    bool isLinkUp() const noexcept { return linkUp; }

    int32_t getPeerId() const noexcept { return peerId; }
    std::string getConnectedPipeName() const;

    // 0 until the processor is first prepared, then the controller's 3.
    void setOwnSenderCode (int32_t code) noexcept { ownSenderCode = code; }
    int32_t getOwnSenderCode() const noexcept { return ownSenderCode; }

    // Called on the reader thread or a pool thread when a link ends.
    void setDisconnectedCallback (std::function<void()> callback);
    void setConnectedCallback (std::function<void()> callback);

    //==========================================================================
    // Discovery's building blocks

    std::vector<std::string> listPipes() const;
    void closeStalePipe (const std::string& pipeName) const;
    std::vector<ClientPipeEntry> getPipeEntries() const;
    const LinkFiles& getLinkFiles() const noexcept { return linkFiles; }
    const Timings& getTimings() const noexcept { return timings; }

protected:
    void connectionMade() override {}
    void connectionLost() override;
    void messageReceived (const juce::MemoryBlock& message) override;

private:
    void sendFrame (IpcFrame::Kind kind, int32_t framePeerId = 0, int32_t senderCode = 0,
                    const juce::MemoryBlock& payload = {});
    void sendQuillon (const QuillonMessage& message);
    // Writes one frame whose payload `writePayload` writes, and queues it.
    template <typename WritePayload>
    void sendFrameWith (IpcFrame::Kind kind, int32_t framePeerId, int32_t senderCode, WritePayload&& writePayload);

    class FrameWriter;
    static constexpr size_t frameWriterReserveBytes = 16 * 1024;
    std::mutex sendLock;
    std::unique_ptr<FrameWriter> frameWriter;   // under sendLock

    void startPresenceSender();
    void startLivenessWatchdog();
    void startHelloFollowUp();
    void presenceLoop();
    void livenessLoop();
    void helloFollowUp();
    void runDiscovery (ClientListCallback callback, int reconnectClientId);
    void updatePipeEntries (const std::vector<std::string>& pipes);

    std::string takeConnectedPipeName();
    void callDisconnected();
    void callConnected();
    ClientListCallback getClientListCallback() const;

    const Timings timings;
    LinkFiles linkFiles;
    const MessageCallback messageCallback;

    std::atomic<bool> linkUp { false };
    std::atomic<bool> connected { false };
    std::atomic<int32_t> ownSenderCode { 0 };
    std::atomic<int32_t> peerId { -1 };

    mutable std::mutex pipeEntriesLock;
    std::vector<ClientPipeEntry> pipeEntries;

    // The answering side's lock-file line; this product never answers, so
    // removing it only drops empty lines.
    const std::string answerLockLine;

    mutable std::mutex pipeNameLock;
    std::string connectedPipeName;

    juce::WaitableEvent ackEvent, presenceSeenEvent, presenceStopEvent,
                        helloFollowUpCancelEvent, discoveryWakeEvent;
    std::atomic<bool> ackReceived { false };

    // Counts links started, so a watchdog whose wait began before a new link
    // never blames that link for the old one's silence.
    std::atomic<juce::uint32> linkStarts { 0 };

    std::atomic<bool> presenceSenderRunning { false };
    std::atomic<bool> livenessRunning { false };
    std::atomic<bool> helloFollowUpPending { false };

    mutable std::mutex callbackLock;
    std::function<void()> connectedCallback, disconnectedCallback;
    ClientListCallback clientListCallback;

    juce::CriticalSection discoveryLock;
    std::atomic<bool> discoveryRunning { false };
    std::atomic<bool> discoveryStopRequested { false };
    // Connects waiting for the discovery lock. A finishing discovery clears
    // the stop request, so a discovery queued behind it would otherwise run
    // on and keep a waiting connect out for good.
    std::atomic<int> connectsWaiting { 0 };
    std::atomic<bool> shuttingDown { false };

    // Last, so it goes first: its jobs use everything above.
    juce::ThreadPool jobPool { 3 };

    JUCE_DECLARE_NON_COPYABLE (IpcManager)
};
