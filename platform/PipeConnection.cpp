/*
 * Carries length-framed messages over one connected socket per session: a writer thread drains a
 * fixed ring of outgoing frames, and a reader thread reassembles incoming frames and hands each
 * body to messageReceived. Each frame is an 8-byte little-endian header (magic number, then body
 * length) followed by the body. Every session gets a fresh generation number held in
 * liveGeneration and queueGeneration, and a session that finds them changed stops touching the
 * shared queue. Stopping writes the session's eventfd, which both threads poll, and shuts the
 * socket down; connectionLost is called at most once per session through lossReported.
 */
#include "PipeConnection.h"
#include "LocalSockets.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform
{
    namespace
    {
        // done: all bytes moved; stopped: the wake descriptor fired; failed: an error, end of
        // stream or write time-out.
        enum class IoResult { done, stopped, failed };

        // The step by which the reader grows its body buffer, and the most capacity it keeps
        // between messages.
        constexpr size_t readChunkBytes = 64 * 1024;
    }

    struct PipeConnection::Session
    {
        ~Session()
        {
            // Threads are joined before a session goes; this only guards
            // against terminating the process if that ever failed.
            if (writer.joinable())
                writer.detach();

            if (reader.joinable())
                reader.detach();

            closeDescriptor (fd);
            closeDescriptor (wakeFd);
        }

        // The eventfd counter is never read back, so once written it stays readable and every
        // later poll by either thread returns at once.
        void wake() const noexcept
        {
            const uint64_t one = 1;
            [[maybe_unused]] auto ignored = ::write (wakeFd, &one, sizeof (one));
        }

        int fd = -1;
        int wakeFd = -1;        // readable once the session is being stopped
        // Nonzero for a started session; 0 stands for no live session or a closed queue.
        juce::uint64 generation = 0;
        std::thread reader, writer;
        // Set by the reader thread itself when it starts; isReaderThread and disconnect compare
        // the calling thread against it.
        std::atomic<std::thread::id> readerId {};
        std::atomic<bool> stopping { false };
        std::atomic<bool> lossReported { false };
    };

    PipeConnection::PipeConnection (const juce::File& folder)
        : PipeConnection (folder, Options())
    {
    }

    PipeConnection::PipeConnection (const juce::File& folder, const Options& opts)
        : socketFolder (folder), options (opts)
    {
        // At least one slot. Reserving each frame's storage lets sendMessage resize without
        // allocating while a frame, header included, fits in queuedFrameBytes.
        queue.resize ((size_t) juce::jmax (1, options.sendQueueFrames));
        for (auto& frame : queue)
            frame.bytes.reserve (options.queuedFrameBytes);
    }

    PipeConnection::~PipeConnection()
    {
        std::unique_ptr<Session> s;

        {
            std::lock_guard<std::mutex> guard (sessionLock);
            // Taken out under sessionLock and stopped without it, since stopping joins the reader,
            // whose callbacks may lock sessionLock.
            s = std::move (session);
        }

        // The derived class should have disconnected; its callbacks are gone.
        jassert (s == nullptr);

        // notify is false, so connectionLost is not called while the object is being destroyed;
        // the reader is still joined.
        if (s != nullptr)
            stopSession (*s, 0, false, true);

        std::lock_guard<std::mutex> guard (connectLock);
        // Readers of sessions retired from callbacks are joined before the object goes.
        reapRetired();
    }

    bool PipeConnection::connectToPipe (const juce::String& pipeName, int timeoutMs)
    {
        disconnect();

        // On failure no session is started and the connection stays disconnected.
        int fd = platform::connectToSocket (socketFolder, pipeName.toStdString(), timeoutMs);

        if (fd < 0)
            return false;

        return startSession (fd);
    }

    bool PipeConnection::connectToSocket (int fd)
    {
        if (fd < 0)
            return false;

        // From here the session owns fd: it is closed when the session is destroyed, also when
        // startSession fails.
        disconnect();
        return startSession (fd);
    }

    bool PipeConnection::startSession (int fd)
    {
        // Connecting from the connection's own callbacks is not supported.
        jassert (! isReaderThread());

        std::lock_guard<std::mutex> guard (connectLock);
        // Readers retired by earlier callback-side disconnects are joined first so their sessions
        // do not pile up.
        reapRetired();

        std::unique_ptr<Session> previous;

        {
            std::lock_guard<std::mutex> sessionGuard (sessionLock);
            previous = std::move (session);
        }

        // Timeout 0: the previous session is stopped without waiting for its queue to drain, and
        // its loss is reported.
        if (previous != nullptr)
            stopSession (*previous, 0, true, true);

        auto s = std::make_unique<Session>();
        s->fd = fd;
        s->wakeFd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);

        // The socket descriptor is closed along with s on this return.
        if (s->wakeFd < 0)
            return false;

        s->generation = ++lastGeneration;

        {
            std::lock_guard<std::mutex> queueGuard (queueLock);
            // The ring is emptied and bound to the new generation, so frames queued for an earlier
            // session are never sent on this one.
            queueHead = queueCount = 0;
            writerBusy = false;
            queueGeneration = s->generation;
        }

        // Set before connectionMade so the callback already sees isConnected and can queue
        // messages, which the writer sends once it starts.
        liveGeneration = s->generation;
        connectionMade();

        // Held until session is set, so a reader callback that calls disconnect or isReaderThread
        // waits here and then finds its own session.
        std::lock_guard<std::mutex> sessionGuard (sessionLock);
        auto* raw = s.get();

        try
        {
            raw->writer = std::thread ([this, raw] { writeLoop (*raw); });
            raw->reader = std::thread ([this, raw] { readLoop (*raw); });
        }
        catch (const std::system_error&)
        {
            // Only the writer can have started; it is stopped as stopSession would, and the loss
            // reported unless already reported.
            raw->stopping = true;
            auto expected = raw->generation;
            liveGeneration.compare_exchange_strong (expected, 0);
            closeQueue (raw->generation);
            raw->wake();

            if (raw->writer.joinable())
                raw->writer.join();

            if (! raw->lossReported.exchange (true))
                connectionLost();

            return false;
        }

        session = std::move (s);
        return true;
    }

    void PipeConnection::disconnect (int timeoutMs, bool notify)
    {
        // own means the caller is this session's reader; otherwise it is a retired session's
        // reader and may join the current one.
        if (isReaderThread())
        {
            // Called from a callback: this thread cannot join itself, so its
            // session is retired first (where any later caller reaps it by
            // joining this thread) and then stopped.
            std::unique_ptr<Session> other;
            Session* s = nullptr;
            bool own = false;

            {
                std::lock_guard<std::mutex> guard (sessionLock);

                if (session == nullptr)
                    return;

                s = session.get();
                own = s->readerId.load() == std::this_thread::get_id();

                if (own)
                    retired.push_back (std::move (session));
                else
                    other = std::move (session);
            }

            // The reader is not joined for the caller's own session; reapRetired later joins that
            // thread.
            stopSession (*s, timeoutMs, notify, ! own);
            return;
        }

        std::lock_guard<std::mutex> guard (connectLock);
        reapRetired();

        std::unique_ptr<Session> s;

        {
            std::lock_guard<std::mutex> sessionGuard (sessionLock);
            s = std::move (session);
        }

        if (s != nullptr)
            stopSession (*s, timeoutMs, notify, true);
    }

    void PipeConnection::stopSession (Session& s, int timeoutMs, bool notify, bool joinReader)
    {
        // Marking the loss as already reported also keeps the reader from calling connectionLost.
        if (! notify)
            s.lossReported = true;

        // Flush wait: timeoutMs 0 skips it, negative uses options.defaultFlushTimeoutMs, positive
        // waits that long. It ends early once the ring is empty with no frame in flight, or the
        // queue has been closed or taken by another generation.
        if (timeoutMs != 0)
        {
            auto flushMs = timeoutMs < 0 ? options.defaultFlushTimeoutMs : timeoutMs;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (flushMs);
            std::unique_lock<std::mutex> lock (queueLock);
            queueChanged.wait_until (lock, deadline, [&]
            {
                return queueGeneration != s.generation || (queueCount == 0 && ! writerBusy);
            });
        }

        s.stopping = true;
        auto expected = s.generation;
        // Cleared only if it still names this session, so stopping an old session never marks a
        // newer one disconnected.
        liveGeneration.compare_exchange_strong (expected, 0);
        closeQueue (s.generation);

        // The peer sees the end at once, even if the descriptor is closed
        // later.
        ::shutdown (s.fd, SHUT_RDWR);
        s.wake();

        // The writer is always joined; the reader only when joinReader, since a reader cannot join
        // itself.
        if (s.writer.joinable())
            s.writer.join();

        if (joinReader && s.reader.joinable())
            s.reader.join();

        if (notify && ! s.lossReported.exchange (true))
            connectionLost();
    }

    // Used by the session's own threads when I/O fails: marks it no longer live and wakes both
    // threads, but leaves stopping false so the reader reports the loss.
    void PipeConnection::endSessionAfterFailure (Session& s)
    {
        auto expected = s.generation;
        liveGeneration.compare_exchange_strong (expected, 0);
        closeQueue (s.generation);
        ::shutdown (s.fd, SHUT_RDWR);
        s.wake();
    }

    void PipeConnection::closeQueue (juce::uint64 generation)
    {
        {
            std::lock_guard<std::mutex> guard (queueLock);

            // A stale generation leaves a newer session's ring untouched.
            if (queueGeneration == generation)
            {
                queueGeneration = 0;
                queueHead = queueCount = 0;
            }
        }

        // Wakes the writer's wait and any flush wait in stopSession.
        queueChanged.notify_all();
    }

    void PipeConnection::reapRetired()
    {
        std::vector<std::unique_ptr<Session>> finished;

        {
            std::lock_guard<std::mutex> guard (sessionLock);
            finished.swap (retired);
        }

        // A session whose reader is the calling thread is not joined; ~Session then detaches it.
        for (auto& s : finished)
            if (s->reader.joinable() && s->reader.get_id() != std::this_thread::get_id())
                s->reader.join();
    }

    bool PipeConnection::isReaderThread() const
    {
        const auto self = std::this_thread::get_id();
        std::lock_guard<std::mutex> guard (sessionLock);

        if (session != nullptr && session->readerId.load() == self)
            return true;

        for (auto& s : retired)
            if (s->readerId.load() == self)
                return true;

        return false;
    }

    bool PipeConnection::isConnected() const noexcept
    {
        return liveGeneration.load() != 0;
    }

    bool PipeConnection::sendMessage (const juce::MemoryBlock& message)
    {
        return sendMessage (message.getData(), message.getSize());
    }

    bool PipeConnection::sendMessage (const void* data, size_t size)
    {
        // Never blocks: false when the data is empty, too large or not connected, or when the ring
        // is full.
        if (data == nullptr || size == 0 || size > options.maxMessageBytes || liveGeneration.load() == 0)
            return false;

        // Swapped on big-endian hosts so the memcpy below writes little-endian bytes, which
        // readLoop decodes with littleEndianInt.
        const auto magic = juce::ByteOrder::swapIfBigEndian (options.magicNumber);
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) size);

        {
            std::lock_guard<std::mutex> guard (queueLock);

            // Checked again under queueLock because a stop may have closed the queue since the
            // first test.
            if (queueGeneration == 0 || queueGeneration != liveGeneration.load()
                 || queueCount == queue.size())
                return false;

            // Copied into the frame's own room; the writer never touches a
            // place that is not yet counted.
            auto& bytes = queue[(queueHead + queueCount) % queue.size()].bytes;
            // The slot is (queueHead + queueCount) % size: with 4 slots, head 3 and 2 queued, the
            // frame goes to slot 1. It holds size + 8 bytes.
            bytes.resize (size + 8);
            std::memcpy (bytes.data(), &magic, 4);
            std::memcpy (bytes.data() + 4, &length, 4);
            std::memcpy (bytes.data() + 8, data, size);
            ++queueCount;
        }

        queueChanged.notify_all();
        return true;
    }

    void PipeConnection::writeLoop (Session& s)
    {
        auto writeFrame = [&] (const std::vector<char>& frame)
        {
            auto* data = frame.data();
            auto left = frame.size();
            // The limit covers the whole frame, not each send: a peer that reads nothing for
            // writeTimeoutMs ends the session.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (options.writeTimeoutMs);

            while (left > 0)
            {
                // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE; MSG_DONTWAIT
                // puts any waiting into poll, where the wake descriptor can cut it short.
                auto sent = ::send (s.fd, data, left, MSG_NOSIGNAL | MSG_DONTWAIT);

                if (sent > 0)
                {
                    data += sent;
                    left -= (size_t) sent;
                    continue;
                }

                if (sent < 0 && errno == EINTR)
                    continue;

                if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    return IoResult::failed;

                auto remaining = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

                if (remaining <= 0)
                    return IoResult::failed;

                pollfd fds[2] = { { s.fd, POLLOUT, 0 }, { s.wakeFd, POLLIN, 0 } };

                if (::poll (fds, 2, (int) remaining) < 0 && errno != EINTR)
                    return IoResult::failed;

                // A stop wins even when the socket has also become writable.
                if (fds[1].revents != 0)
                    return IoResult::stopped;
            }

            return IoResult::done;
        };

        for (;;)
        {
            const std::vector<char>* frame = nullptr;

            {
                std::unique_lock<std::mutex> lock (queueLock);
                // Sleeps until a frame is queued or this session's queue is closed; a closed queue
                // ends the writer even with frames left.
                queueChanged.wait (lock, [&] { return queueGeneration != s.generation || queueCount > 0; });

                if (queueGeneration != s.generation)
                    return;

                // Written in place: the frame stays counted, so no sender
                // reuses its room meanwhile.
                frame = &queue[queueHead].bytes;
                // writerBusy keeps stopSession's flush wait going while this frame is sent.
                writerBusy = true;
            }

            auto result = writeFrame (*frame);

            {
                std::lock_guard<std::mutex> guard (queueLock);
                writerBusy = false;

                // The frame is popped whether or not it was fully sent, but only when the queue
                // was not closed or reset meanwhile.
                if (queueGeneration == s.generation && queueCount > 0)
                {
                    queueHead = (queueHead + 1) % queue.size();
                    --queueCount;
                }
            }

            queueChanged.notify_all();

            if (result == IoResult::stopped)
                return;

            if (result == IoResult::failed)
            {
                // The reader then sees the end of the stream and reports it.
                endSessionAfterFailure (s);
                return;
            }
        }
    }

    void PipeConnection::readLoop (Session& s)
    {
        // Set first so callbacks made from this thread are recognised by isReaderThread.
        s.readerId = std::this_thread::get_id();

        auto readExact = [&] (char* destination, size_t count)
        {
            while (count > 0)
            {
                pollfd fds[2] = { { s.fd, POLLIN, 0 }, { s.wakeFd, POLLIN, 0 } };

                // No time-out: the reader waits until data arrives, the peer closes or the session
                // is woken.
                if (::poll (fds, 2, -1) < 0)
                {
                    if (errno == EINTR)
                        continue;

                    return IoResult::failed;
                }

                if (fds[1].revents != 0)
                    return IoResult::stopped;

                auto got = ::recv (s.fd, destination, count, MSG_DONTWAIT);

                if (got > 0)
                {
                    destination += got;
                    count -= (size_t) got;
                    continue;
                }

                // Zero bytes means the stream ended, from the peer or after a shutdown on this
                // side.
                if (got == 0)
                    return IoResult::failed;

                if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
                    return IoResult::failed;
            }

            return IoResult::done;
        };

        std::vector<char> body;

        for (;;)
        {
            char header[8];

            if (readExact (header, sizeof (header)) != IoResult::done)
                break;

            const auto magic = juce::ByteOrder::littleEndianInt (header);
            const auto size = (size_t) juce::ByteOrder::littleEndianInt (header + 4);

            // A wrong magic number, an empty frame or an oversized length ends the session, since
            // the stream cannot be resynchronised.
            if (magic != options.magicNumber || size == 0 || size > options.maxMessageBytes)
                break;

            // The buffer grows only as bytes arrive, so a claimed length
            // costs nothing until the peer actually sends it.
            body.clear();
            bool complete = true;

            while (body.size() < size)
            {
                auto offset = body.size();
                // For example a 150000-byte body is read as 65536, 65536 and 18928 bytes.
                auto chunk = juce::jmin (size - offset, readChunkBytes);
                body.resize (offset + chunk);

                if (readExact (body.data() + offset, chunk) != IoResult::done)
                {
                    complete = false;
                    break;
                }
            }

            // A body completed after a stop began is dropped, not delivered.
            if (! complete || s.stopping)
                break;

            messageReceived (juce::MemoryBlock (body.data(), body.size()));

            // A buffer grown past one chunk is released so one large message does not keep its
            // memory.
            if (body.capacity() > readChunkBytes)
                std::vector<char>().swap (body);
        }

        // A stop in progress reports the loss itself from stopSession.
        if (s.stopping)
            return;

        // The writer may already have run this after a failed send; the generation checks leave
        // the state as it was.
        endSessionAfterFailure (s);

        // stopping is read again in case a disconnect began meanwhile, which then does the
        // reporting.
        if (! s.stopping && ! s.lossReported.exchange (true))
            connectionLost();
    }
}
