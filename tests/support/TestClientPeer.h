#pragma once

// A scripted stand-in for a sibling client product: it creates the link
// socket under the product's pipe name, keeps its registry line, answers
// hello with acknowledge, sends presence once linked, decodes data frames
// as link messages and answers state requests. It can be told to
// misbehave, and it records every frame and connection with its time.
//
// It speaks the transport with its own socket code, not the plug-in's, so
// the two check each other.

#include "IpcFrame.h"
#include "QuillonMessage.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class TestClientPeer
{
public:
    struct Options
    {
        juce::File socketFolder;
        juce::File linkFolder;              // holds the registry; empty: no registry line
        juce::String productToken = "glasstide";
        int clientId = 42;
        int linkVersion = 2;
        juce::int64 timeStamp = 1;
        juce::String pipeNameOverride;      // used as is when not empty

        // The registry line's time is now plus this offset (a large negative
        // value makes it stale).
        juce::int64 registryTimeOffsetMs = 0;

        int presenceIntervalMs = 1000;
        int ownPeerId = 0;
        int ownSenderCode = 1;

        // Off: frames are recorded but never answered (a plain transport
        // peer).
        bool interpretFrames = true;
    };

    struct Event
    {
        enum Kind { accepted, frame, protocolError, ended };

        Kind kind = frame;
        int connection = 0;                 // 1-based, in order of acceptance
        double timeMs = 0;                  // monotonic milliseconds
        juce::MemoryBlock body;             // frame: the bytes after the transport header
        std::optional<IpcFrame> parsed;
        std::optional<QuillonMessage> message;
        size_t bytesReceived = 0;           // ended: bytes the connection delivered
    };

    explicit TestClientPeer (const Options& options);
    ~TestClientPeer();

    // Creates the socket and the registry line, and starts answering.
    bool start();

    // Closes every connection (no goodbye), removes the socket and the
    // registry line.
    void stop();

    std::string getPipeName() const;
    static std::string makePipeName (const juce::String& product, int clientId, int linkVersion, juce::int64 stamp);

    // Registry line with the current time (plus the offset).
    void refreshRegistryLine();
    void removeRegistryLine();

    // Behaviour switches.
    void setAnswerHello (bool shouldAnswer);
    void setAckDelayMs (int delayMs);
    void setSendPresence (bool shouldSend);
    void setReading (bool shouldRead);      // off: the socket is not read at all
    void setStateResponse (const QuillonMessage::StateResponseMessage& response);
    void setClientState (const juce::String& state);

    // Sends to the newest open connection; false when there is none or the
    // bytes could not be written within two seconds.
    bool sendFrame (IpcFrame::Kind kind, const juce::MemoryBlock& payload = {});
    bool sendMessage (const QuillonMessage& message);
    bool sendBody (const juce::MemoryBlock& body);      // with the transport header
    bool sendRaw (const void* data, size_t size);       // exactly these bytes

    // Goodbye frame, connection left open.
    bool sendGoodbye() { return sendFrame (IpcFrame::Goodbye); }

    // Closes every open connection without a goodbye.
    void closeConnections();

    std::vector<Event> getEvents() const;
    std::vector<Event> getFrames (int kind = -1) const;          // parsed frames, optionally of one kind
    std::vector<QuillonMessage> getMessages() const;
    int countEvents (Event::Kind kind) const;
    int countFrames (int kind) const;
    int openConnections() const;

    // Waits until the condition holds, re-testing it whenever the peer's
    // record changes. False after the time-out.
    bool waitUntil (const std::function<bool()>& condition, int timeoutMs) const;

    static double nowMs();

private:
    // Rewrites the registry under its guard: every other peer's line as it
    // was, and this peer's with the current time or none.
    void rewriteRegistry (const juce::File& file, bool withOwnLine);

    struct Connection;

    void run();
    void acceptPending();
    void readFrom (Connection&);
    void handleFrame (Connection&, const juce::MemoryBlock& body);
    bool writeTo (int fd, const void* data, size_t size);
    bool sendFrameTo (Connection&, IpcFrame::Kind, const juce::MemoryBlock& payload);
    void endConnection (Connection&, bool protocolError);
    void record (Event&& event);
    void wake() const;

    Options options;
    std::string pipeName;
    int listenFd = -1;
    int wakeFd = -1;
    std::thread loop;
    std::atomic<bool> stopping { false };

    mutable std::mutex lock;                // guards everything below
    mutable std::condition_variable changed;
    juce::uint64 changes = 0;
    std::vector<Event> events;
    std::vector<std::unique_ptr<Connection>> connections;
    int connectionsAccepted = 0;
    bool answerHello = true;
    int ackDelayMs = 0;
    bool sendPresence = true;
    bool reading = true;
    QuillonMessage::StateResponseMessage stateResponse;
    juce::String clientState;

    std::mutex writeLock;                   // one frame at a time on a socket

    JUCE_DECLARE_NON_COPYABLE (TestClientPeer)
};
