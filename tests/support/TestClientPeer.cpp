/*
 * Plays the client side of the IPC link for tests. It listens on a local socket named after
 * product, client id, link version and stamp, and keeps a line for that name in the link folder's
 * registry. A background loop accepts connections, splits their byte streams into frames and
 * records every accept, frame, end and protocol error as an event. With interpretFrames on, the
 * loop answers Hello with an Ack, possibly delayed, answers state and client-state requests with
 * the configured replies, and sends Presence to linked connections. Test threads change these
 * settings through setters under `lock`, send on the newest connection and wait for recorded
 * events with waitUntil; stop joins the loop, then removes the socket file and the registry line.
 */
#include "TestClientPeer.h"

#include "LinkFiles.h"
#include "platform/LocalSockets.h"
#include "platform/PlatformFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    constexpr juce::uint32 magic = IpcFrame::transportMagic;
    // Bodies above this size, or of size 0, end the connection as a protocol error in readFrom.
    constexpr size_t largestBody = 16 * 1024 * 1024;
    // Total time one writeTo may spend, counted from its start, before it gives up on a peer that
    // does not drain its socket.
    constexpr int writeTimeoutMs = 2000;

    // Frames a body for the wire: the magic and the body size as 32-bit little-endian ints, then
    // the body, so a 10-byte body becomes 18 bytes; readFrom takes the same layout apart.
    juce::MemoryBlock withHeader (const juce::MemoryBlock& body)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt ((int) body.getSize());
        out.write (body.getData(), body.getSize());
        return out.getMemoryBlock();
    }
}

// Per-connection state owned by the loop thread: `inbound` holds bytes not yet forming a whole
// frame, `linked` is set by Hello and cleared by Goodbye, and `ackDueMs` holds the time of a
// delayed Ack until it is sent.
struct TestClientPeer::Connection
{
    int fd = -1;
    int number = 0;
    std::vector<char> inbound;
    size_t bytesReceived = 0;
    bool linked = false;
    double nextPresenceMs = 0;
    std::optional<double> ackDueMs;
};

TestClientPeer::TestClientPeer (const Options& o)
    : options (o)
{
    // A non-empty override replaces the built name, so a test can listen under any name.
    pipeName = options.pipeNameOverride.isNotEmpty()
                 ? options.pipeNameOverride.toStdString()
                 : makePipeName (options.productToken, options.clientId, options.linkVersion, options.timeStamp);
}

TestClientPeer::~TestClientPeer()
{
    stop();
}

std::string TestClientPeer::makePipeName (const juce::String& product, int clientId, int linkVersion, juce::int64 stamp)
{
    // Fields are joined by underscores: product P, client 7, version 2 and stamp 123 give the
    // maker token followed by _P_7_2_123.
    return (juce::String (LinkFiles::makerToken) + "_" + product + "_" + juce::String (clientId)
              + "_" + juce::String (linkVersion) + "_" + juce::String (stamp)).toStdString();
}

std::string TestClientPeer::getPipeName() const
{
    return pipeName;
}

double TestClientPeer::nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

bool TestClientPeer::start()
{
    // Fails when already started or when the socket folder cannot be prepared; a second start
    // while running creates nothing.
    if (loop.joinable() || ! platform::prepareSocketFolder (options.socketFolder))
        return false;

    listenFd = platform::listenOnSocket (options.socketFolder, pipeName);
    // A non-blocking counter whose only job is to interrupt the loop's poll when stop or a setter
    // calls wake.
    wakeFd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);

    if (listenFd < 0 || wakeFd < 0)
    {
        platform::closeDescriptor (listenFd);
        platform::closeDescriptor (wakeFd);
        listenFd = wakeFd = -1;
        return false;
    }

    // The registry line is written before the loop runs, so a reader of the registry that connects
    // right away finds the socket already listening.
    refreshRegistryLine();
    stopping = false;
    loop = std::thread ([this] { run(); });
    return true;
}

void TestClientPeer::stop()
{
    if (! loop.joinable())
        return;

    // The flag is set before the wake, so after its poll returns the loop sees it and leaves
    // before reading anything more.
    stopping = true;
    wake();
    loop.join();

    // Descriptors are closed only after the join, so the loop never polls a closed or reused
    // descriptor.
    platform::closeDescriptor (listenFd);
    platform::closeDescriptor (wakeFd);
    listenFd = wakeFd = -1;
    ::unlink (options.socketFolder.getChildFile (juce::String (pipeName)).getFullPathName().toRawUTF8());
    removeRegistryLine();
}

void TestClientPeer::wake() const
{
    const uint64_t one = 1;
    // Adding 1 to the eventfd counter makes it readable; the loop reads it back to zero after each
    // poll.
    [[maybe_unused]] auto ignored = ::write (wakeFd, &one, sizeof (one));
}

void TestClientPeer::refreshRegistryLine()
{
    // With no link folder set, or one that cannot be created, no registry line is written.
    if (options.linkFolder == juce::File() || ! platform::createPrivateFolder (options.linkFolder))
        return;

    rewriteRegistry (options.linkFolder.getChildFile (LinkFiles::registryFileName), true);
}

void TestClientPeer::removeRegistryLine()
{
    if (options.linkFolder == juce::File())
        return;

    auto file = options.linkFolder.getChildFile (LinkFiles::registryFileName);

    if (file.existsAsFile())
        rewriteRegistry (file, false);
}

// Under an exclusive lock on the registry's guard file (waiting up to 5000 ms), rewrites the
// registry without every line whose first field is this pipe name, then, if asked, adds one line
// of the name and the wall-clock time shifted by registryTimeOffsetMs; two refreshes therefore
// leave a single line.
void TestClientPeer::rewriteRegistry (const juce::File& file, bool withOwnLine)
{
    platform::ExclusiveFileLock guard (LinkFiles::getGuardFile (file), 5000);
    std::string text;
    platform::readFileBytes (file, text);

    std::vector<std::string> lines;
    for (auto& line : LinkFiles::splitLines (text))
        if (LinkFiles::splitRegistryLine (line)[0] != pipeName)
            lines.push_back (line);

    if (withOwnLine)
        lines.push_back (pipeName + " " + std::to_string (juce::Time::currentTimeMillis() + options.registryTimeOffsetMs));

    platform::replaceFileContents (file, LinkFiles::joinLines (lines));
}

void TestClientPeer::setAnswerHello (bool shouldAnswer)
{
    std::lock_guard<std::mutex> guard (lock);
    answerHello = shouldAnswer;
}

void TestClientPeer::setAckDelayMs (int delayMs)
{
    std::lock_guard<std::mutex> guard (lock);
    ackDelayMs = delayMs;
}

void TestClientPeer::setSendPresence (bool shouldSend)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        sendPresence = shouldSend;
    }

    // Wakes the loop so its next poll timeout includes or drops presence deadlines at once.
    wake();
}

void TestClientPeer::setReading (bool shouldRead)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        reading = shouldRead;
    }

    // Wakes the loop so it polls again with or without read interest on the connections.
    wake();
}

void TestClientPeer::setStateResponse (const QuillonMessage::StateResponseMessage& response)
{
    std::lock_guard<std::mutex> guard (lock);
    stateResponse = response;
}

void TestClientPeer::setClientState (const juce::String& state)
{
    std::lock_guard<std::mutex> guard (lock);
    clientState = state;
}

// Sends all `size` bytes with non-blocking sends; when the socket is full it polls for writability
// until the shared deadline, and fails on any other send error. writeLock keeps frames from the
// test thread and from the loop from interleaving on a socket.
bool TestClientPeer::writeTo (int fd, const void* data, size_t size)
{
    std::lock_guard<std::mutex> guard (writeLock);
    auto* bytes = static_cast<const char*> (data);
    auto deadline = nowMs() + writeTimeoutMs;

    while (size > 0)
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
        auto sent = ::send (fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (sent > 0)
        {
            bytes += sent;
            size -= (size_t) sent;
            continue;
        }

        if (sent < 0 && errno == EINTR)
            continue;

        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;

        auto left = deadline - nowMs();

        if (left <= 0)
            return false;

        pollfd p { fd, POLLOUT, 0 };
        ::poll (&p, 1, (int) left + 1);
    }

    return true;
}

// Writes only to the most recently accepted connection; with none open it returns false.
bool TestClientPeer::sendRaw (const void* data, size_t size)
{
    int fd = -1;

    {
        // A duplicate stays valid even if the loop closes the connection.
        std::lock_guard<std::mutex> guard (lock);

        if (! connections.empty())
            fd = ::dup (connections.back()->fd);
    }

    if (fd < 0)
        return false;

    bool ok = writeTo (fd, data, size);
    ::close (fd);
    return ok;
}

bool TestClientPeer::sendBody (const juce::MemoryBlock& body)
{
    auto bytes = withHeader (body);
    return sendRaw (bytes.getData(), bytes.getSize());
}

bool TestClientPeer::sendFrame (IpcFrame::Kind kind, const juce::MemoryBlock& payload)
{
    IpcFrame frame;
    frame.frameKind = kind;
    frame.peerId = options.ownPeerId;
    // Frames sent by the test carry the own peer id on every kind, but the sender code only on
    // Ack.
    frame.senderCode = kind == IpcFrame::Ack ? options.ownSenderCode : 0;
    frame.payload = payload;
    return sendBody (frame.write());
}

bool TestClientPeer::sendMessage (const QuillonMessage& message)
{
    return sendFrame (IpcFrame::Data, message.write());
}

bool TestClientPeer::sendFrameTo (Connection& c, IpcFrame::Kind kind, const juce::MemoryBlock& payload)
{
    IpcFrame frame;
    frame.frameKind = kind;
    // Replies from the loop carry peer id and sender code only on Ack; other kinds carry zeros.
    frame.peerId = kind == IpcFrame::Ack ? options.ownPeerId : 0;
    frame.senderCode = kind == IpcFrame::Ack ? options.ownSenderCode : 0;
    frame.payload = payload;
    auto bytes = withHeader (frame.write());
    return writeTo (c.fd, bytes.getData(), bytes.getSize());
}

void TestClientPeer::closeConnections()
{
    std::lock_guard<std::mutex> guard (lock);

    // The loop sees the end of each stream and closes the descriptors.
    for (auto& c : connections)
        ::shutdown (c->fd, SHUT_RDWR);
}

// Bumps `changes` under the lock before notifying, which lets waitUntil notice an event that lands
// while its condition is being checked.
void TestClientPeer::record (Event&& event)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        events.push_back (std::move (event));
        ++changes;
    }

    changed.notify_all();
}

std::vector<TestClientPeer::Event> TestClientPeer::getEvents() const
{
    std::lock_guard<std::mutex> guard (lock);
    return events;
}

// A negative kind selects every parsed frame; bodies that IpcFrame::read rejected are never
// included.
std::vector<TestClientPeer::Event> TestClientPeer::getFrames (int kind) const
{
    std::vector<Event> frames;

    for (auto& e : getEvents())
        if (e.kind == Event::frame && e.parsed && (kind < 0 || e.parsed->frameKind == kind))
            frames.push_back (e);

    return frames;
}

std::vector<QuillonMessage> TestClientPeer::getMessages() const
{
    std::vector<QuillonMessage> messages;

    for (auto& e : getEvents())
        if (e.message)
            messages.push_back (*e.message);

    return messages;
}

int TestClientPeer::countEvents (Event::Kind kind) const
{
    std::lock_guard<std::mutex> guard (lock);
    return (int) std::count_if (events.begin(), events.end(), [kind] (auto& e) { return e.kind == kind; });
}

int TestClientPeer::countFrames (int kind) const
{
    return (int) getFrames (kind).size();
}

int TestClientPeer::openConnections() const
{
    std::lock_guard<std::mutex> guard (lock);
    return (int) connections.size();
}

// Evaluates the condition without holding `lock`, since conditions usually call getEvents or
// countFrames, which take it. The change count is read before each check, so an event recorded
// during the check makes wait_until return at once instead of sleeping to the deadline; on timeout
// the condition gets one last try.
bool TestClientPeer::waitUntil (const std::function<bool()>& condition, int timeoutMs) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        auto seen = changes;
        guard.unlock();

        if (condition())
            return true;

        guard.lock();

        if (! changed.wait_until (guard, deadline, [&] { return changes != seen; }))
        {
            guard.unlock();
            return condition();
        }
    }
}

// Accepts until acceptFromSocket returns a negative value, numbering connections from 1 in order
// of acceptance under the lock.
void TestClientPeer::acceptPending()
{
    for (;;)
    {
        int fd = platform::acceptFromSocket (listenFd);

        if (fd < 0)
            return;

        auto c = std::make_unique<Connection>();
        c->fd = fd;

        Event e;
        e.kind = Event::accepted;
        e.timeMs = nowMs();

        {
            std::lock_guard<std::mutex> guard (lock);
            c->number = ++connectionsAccepted;
            e.connection = c->number;
            connections.push_back (std::move (c));
        }

        record (std::move (e));
    }
}

// Loop thread only: closes the descriptor and destroys the Connection, so the event copies its
// number and byte count first and callers must not touch `c` afterwards.
void TestClientPeer::endConnection (Connection& c, bool protocolError)
{
    Event e;
    e.kind = protocolError ? Event::protocolError : Event::ended;
    e.connection = c.number;
    e.timeMs = nowMs();
    e.bytesReceived = c.bytesReceived;

    {
        std::lock_guard<std::mutex> guard (lock);
        ::close (c.fd);
        auto it = std::find_if (connections.begin(), connections.end(), [&] (auto& p) { return p.get() == &c; });
        connections.erase (it);     // c is gone from here on
    }

    record (std::move (e));
}

// One non-blocking recv per call; EAGAIN, EWOULDBLOCK or EINTR change nothing, while end of stream
// or any other error ends the connection.
void TestClientPeer::readFrom (Connection& c)
{
    char buffer[65536];
    auto got = ::recv (c.fd, buffer, sizeof (buffer), MSG_DONTWAIT);

    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;

    if (got <= 0)
    {
        endConnection (c, false);
        return;
    }

    c.bytesReceived += (size_t) got;
    c.inbound.insert (c.inbound.end(), buffer, buffer + got);

    // Takes every complete frame out of `inbound`: if one recv brought two frames and half of a
    // third, both are handled and the half waits for more bytes.
    while (c.inbound.size() >= 8)
    {
        auto m = juce::ByteOrder::littleEndianInt (c.inbound.data());
        auto size = (size_t) juce::ByteOrder::littleEndianInt (c.inbound.data() + 4);

        // A wrong magic or an impossible size ends the connection as a protocol error, and nothing
        // after it is parsed.
        if (m != magic || size == 0 || size > largestBody)
        {
            endConnection (c, true);
            return;
        }

        if (c.inbound.size() < size + 8)
            return;

        juce::MemoryBlock body (c.inbound.data() + 8, size);
        c.inbound.erase (c.inbound.begin(), c.inbound.begin() + 8 + (long) size);
        handleFrame (c, body);
    }
}

// Records the frame, parsed or not, before any answer, so a test sees the request ahead of its
// effects.
void TestClientPeer::handleFrame (Connection& c, const juce::MemoryBlock& body)
{
    Event e;
    e.kind = Event::frame;
    e.connection = c.number;
    e.timeMs = nowMs();
    e.body = body;
    e.parsed = IpcFrame::read (body);

    if (e.parsed && e.parsed->frameKind == IpcFrame::Data)
        e.message = QuillonMessage::read (e.parsed->payload);

    auto parsed = e.parsed;
    auto message = e.message;
    record (std::move (e));

    if (! options.interpretFrames || ! parsed)
        return;

    bool answer;
    int delay;
    QuillonMessage::StateResponseMessage response;
    juce::String state;

    {
        // Settings are copied under the lock so that the answers below, whose writes may block up
        // to the write timeout, run without holding it.
        std::lock_guard<std::mutex> guard (lock);
        answer = answerHello;
        delay = ackDelayMs;
        response = stateResponse;
        state = clientState;
    }

    switch (parsed->frameKind)
    {
        case IpcFrame::Hello:
            c.linked = true;
            c.nextPresenceMs = nowMs() + options.presenceIntervalMs;

            // Without answerHello no Ack is ever sent; with a positive delay the loop sends it
            // once ackDueMs has passed.
            if (answer && delay <= 0)
                sendFrameTo (c, IpcFrame::Ack, {});
            else if (answer)
                c.ackDueMs = nowMs() + delay;

            break;

        case IpcFrame::Goodbye:
            c.linked = false;
            break;

        case IpcFrame::Data:
            // Only StateRequest and ClientStateRequest get replies; other data messages are just
            // recorded.
            if (message && message->type == QuillonMessage::StateRequest)
            {
                QuillonMessage reply (QuillonMessage::StateResponse);
                reply.stateResponse = response;
                sendFrameTo (c, IpcFrame::Data, reply.write());
            }
            else if (message && message->type == QuillonMessage::ClientStateRequest)
            {
                QuillonMessage reply (QuillonMessage::ClientState);
                reply.clientState = state;
                sendFrameTo (c, IpcFrame::Data, reply.write());
            }
            break;

        default:
            break;
    }
}

// Each pass polls the listener, the wake descriptor and every connection, then accepts, reads and
// sends whatever is due; it ends when stopping is set or poll fails with anything but EINTR.
void TestClientPeer::run()
{
    while (! stopping)
    {
        bool shouldRead, presence;

        {
            std::lock_guard<std::mutex> guard (lock);
            shouldRead = reading;
            presence = sendPresence;
        }

        // Only this thread adds or removes connections, so it may walk the
        // list without the lock.
        std::vector<Connection*> current;
        for (auto& c : connections)
            current.push_back (c.get());

        // Slots 0 and 1 are the listener and the wake descriptor; connection i of `current` sits
        // at slot i + 2.
        std::vector<pollfd> fds { { listenFd, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
        double nextDue = -1;
        auto now = nowMs();

        for (auto* c : current)
        {
            // With reading off no input is requested, but poll still reports hang-ups and errors,
            // which end the connection below.
            fds.push_back ({ c->fd, (short) (shouldRead ? POLLIN : 0), 0 });

            if (c->linked && presence)
                nextDue = nextDue < 0 ? c->nextPresenceMs : juce::jmin (nextDue, c->nextPresenceMs);

            if (c->ackDueMs)
                nextDue = nextDue < 0 ? *c->ackDueMs : juce::jmin (nextDue, *c->ackDueMs);
        }

        // Sleeps until the earliest presence or ack deadline plus 1 ms so the loop does not wake
        // just short of it: due 10.4 ms from now gives 11. With no deadline poll waits for a
        // descriptor or a wake.
        int timeout = nextDue < 0 ? -1 : juce::jmax (0, (int) (nextDue - now) + 1);

        if (::poll (fds.data(), (nfds_t) fds.size(), timeout) < 0 && errno != EINTR)
            break;

        if (fds[1].revents != 0)
        {
            uint64_t value;
            [[maybe_unused]] auto ignored = ::read (wakeFd, &value, sizeof (value));
        }

        if (stopping)
            break;

        // Reading may have been turned off while polling: once setReading
        // (false) has returned, nothing more is read.
        {
            std::lock_guard<std::mutex> guard (lock);
            shouldRead = shouldRead && reading;
        }

        // Connections accepted here are not in `current`, so they are first polled on the next
        // pass.
        if (fds[0].revents != 0)
            acceptPending();

        std::vector<Connection*> ended;

        for (size_t i = 0; i < current.size(); ++i)
        {
            auto* c = current[i];

            if ((fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && shouldRead)
            {
                // readFrom may call endConnection, which shrinks `connections`; the change in size
                // is the only sign that `c` no longer exists.
                auto before = connections.size();
                readFrom (*c);

                if (connections.size() != before)
                    continue;   // it ended
            }
            else if ((fds[i + 2].revents & (POLLHUP | POLLERR)) != 0)
            {
                endConnection (*c, false);
                continue;
            }

            now = nowMs();

            // Ack and presence deadlines are checked for every surviving connection on each pass,
            // whether or not it had input.
            if (c->ackDueMs && now >= *c->ackDueMs)
            {
                c->ackDueMs.reset();
                sendFrameTo (*c, IpcFrame::Ack, {});
            }

            if (c->linked && presence && now >= c->nextPresenceMs)
            {
                c->nextPresenceMs = now + options.presenceIntervalMs;
                sendFrameTo (*c, IpcFrame::Presence, {});
            }
        }
    }

    // Ends every remaining connection, so each gets an ended event once the loop stops.
    while (! connections.empty())
        endConnection (*connections.back(), false);
}
