#pragma once

// A framed, bidirectional message connection over a local socket, shaped
// like the framework's interprocess connection: each message travels as a
// magic number, a byte count and the bytes (all little-endian), callbacks
// arrive on the connection's own reader thread, and a vanished peer is
// reported once.
//
// Sending never blocks: whole frames go into a bounded queue that one
// writer thread drains, so a peer that stops reading costs dropped frames,
// not a stalled caller. A write that cannot finish in time ends the link.

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform
{
    class PipeConnection
    {
    public:
        struct Options
        {
            juce::uint32 magicNumber = 0xf2b49e2c;
            // Larger claimed lengths are a protocol error: nothing is
            // allocated for them.
            size_t maxMessageBytes = 4 * 1024 * 1024;
            int sendQueueFrames = 256;
            // Each queued frame's room, reserved up front: frames up to this
            // size are queued without allocating (a larger one grows its
            // place in the queue once).
            size_t queuedFrameBytes = 2048;
            // One frame must be written within this time, or the link is lost.
            int writeTimeoutMs = 2000;
            // How long disconnect with a negative time-out lets queued
            // frames go out.
            int defaultFlushTimeoutMs = 1000;
        };

        explicit PipeConnection (const juce::File& socketFolder);
        PipeConnection (const juce::File& socketFolder, const Options& options);

        // A derived class must call disconnect in its own destructor, so no
        // callback can reach a half-destroyed object.
        virtual ~PipeConnection();

        // Closes any previous connection (with notification), then connects
        // to the named socket in the folder.
        bool connectToPipe (const juce::String& pipeName, int timeoutMs);

        // Takes over a connected socket descriptor (the accepting side).
        bool connectToSocket (int fd);

        // Lets queued frames go out for up to timeoutMs (a negative value
        // means the default flush time), then closes the socket and joins the
        // connection's threads. With notify, connectionLost runs on the
        // calling thread unless the loss was reported already. May be called
        // from the connection's own callbacks.
        void disconnect (int timeoutMs = -1, bool notify = true);

        bool isConnected() const noexcept;

        // Queues one message; false when not connected, the message is empty
        // or too large, or the queue is full. Never blocks on the socket.
        bool sendMessage (const juce::MemoryBlock& message);
        bool sendMessage (const void* data, size_t size);

        const juce::File& getSocketFolder() const noexcept { return socketFolder; }

    protected:
        virtual void connectionMade() = 0;
        virtual void connectionLost() = 0;
        virtual void messageReceived (const juce::MemoryBlock& message) = 0;

    private:
        struct Session;

        bool startSession (int fd);
        void stopSession (Session&, int timeoutMs, bool notify, bool joinReader);
        void endSessionAfterFailure (Session&);
        void closeQueue (juce::uint64 generation);
        void reapRetired();
        bool isReaderThread() const;
        void readLoop (Session&);
        void writeLoop (Session&);

        const juce::File socketFolder;
        const Options options;

        std::mutex connectLock;             // serialises connects and disconnects
        mutable std::mutex sessionLock;     // guards session and retired (briefly)
        std::unique_ptr<Session> session;
        std::vector<std::unique_ptr<Session>> retired;
        std::atomic<juce::uint64> liveGeneration { 0 };
        juce::uint64 lastGeneration = 0;

        std::mutex queueLock;
        std::condition_variable queueChanged;
        // A queued frame: magic, length and message, in room kept for reuse.
        struct QueuedFrame
        {
            std::vector<char> bytes;
        };

        std::vector<QueuedFrame> queue;   // the frame at queueHead stays counted while it is written
        size_t queueHead = 0, queueCount = 0;
        bool writerBusy = false;
        juce::uint64 queueGeneration = 0;   // the session whose frames are accepted

        JUCE_DECLARE_NON_COPYABLE (PipeConnection)
    };
}
