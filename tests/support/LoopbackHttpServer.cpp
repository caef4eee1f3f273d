/*
 * Serves HTTP on a kernel-chosen loopback port. The constructor binds and listens, then starts a
 * thread that accepts connections and serves one at a time. Each request's headers and body are
 * parsed and passed to the test's handler. The request is then recorded under the mutex and
 * announced on the condition variable that waitForRequests uses. The response is then written, or
 * the connection is held open when it asks to hang. Every socket wait polls in 20 ms steps against
 * stopping, which the destructor sets before joining.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

LoopbackHttpServer::Response LoopbackHttpServer::Response::text (int status, const juce::String& body)
{
    Response r;
    r.status = status;
    // The body is stored as its UTF-8 bytes, and Content-Type is set to JSON whatever the text.
    r.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    r.headers.set ("Content-Type", "application/json");
    return r;
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::redirect (const juce::String& location, int status)
{
    Response r;
    r.status = status;
    r.headers.set ("Location", location);
    return r;
}

LoopbackHttpServer::LoopbackHttpServer (Handler h)
    : handler (std::move (h))
{
    listenFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    addr.sin_port = 0;

    if (listenFd < 0 || ::bind (listenFd, (sockaddr*) &addr, sizeof (addr)) != 0 || ::listen (listenFd, 16) != 0)
    {
        // On failure no thread starts and port is left unchanged. The destructor still closes a
        // valid socket.
        jassertfalse;
        return;
    }

    socklen_t len = sizeof (addr);
    ::getsockname (listenFd, (sockaddr*) &addr, &len);
    port = ntohs (addr.sin_port);
    // The thread starts last, once listenFd and port are set, because run reads them.
    thread = std::thread ([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // run and serve check stopping between 20 ms polls, so the join returns soon after this is
    // set.
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (listenFd >= 0)
        ::close (listenFd);
}

juce::String LoopbackHttpServer::getAddress() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::getRequests() const
{
    std::lock_guard<std::mutex> l (lock);
    return requests;
}

int LoopbackHttpServer::getNumRequests() const
{
    std::lock_guard<std::mutex> l (lock);
    return (int) requests.size();
}

bool LoopbackHttpServer::waitForRequests (int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> l (lock);
    // Returns true at once if enough requests are already recorded, and false if fewer than count
    // arrive within timeoutMs.
    return requestArrived.wait_for (l, std::chrono::milliseconds (timeoutMs), [&] { return (int) requests.size() >= count; });
}

void LoopbackHttpServer::run()
{
    while (! stopping)
    {
        pollfd p { listenFd, POLLIN, 0 };
        if (::poll (&p, 1, 20) <= 0)
            continue;

        const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;

        serve (fd);
        ::close (fd);
    }
}

namespace
{
    // Waits for the socket in short steps so a stopping server never hangs.
    bool waitFor (int fd, short events, const std::atomic<bool>& stopping, int timeoutMs)
    {
        // waited counts poll steps rather than elapsed time, so 10000 ms means up to 500 polls of
        // 20 ms.
        for (int waited = 0; waited < timeoutMs && ! stopping; waited += 20)
        {
            pollfd p { fd, events, 0 };
            const int r = ::poll (&p, 1, 20);
            if (r > 0)
                return true;
            if (r < 0)
                return false;
        }
        return false;
    }

    bool sendAll (int fd, const void* data, size_t size, const std::atomic<bool>& stopping)
    {
        auto* bytes = static_cast<const char*> (data);
        while (size > 0)
        {
            if (! waitFor (fd, POLLOUT, stopping, 10000))
                return false;
            // MSG_NOSIGNAL makes a closed peer yield an error instead of raising SIGPIPE.
            const auto n = ::send (fd, bytes, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes += n;
            size -= (size_t) n;
        }
        return true;
    }
}

void LoopbackHttpServer::serve (int fd)
{
    std::string data;
    char buffer[4096];
    size_t headerEnd = std::string::npos;

    // Reads until the blank line that ends the headers. Any bytes already read past it are the
    // start of the body.
    while ((headerEnd = data.find ("\r\n\r\n")) == std::string::npos)
    {
        if (! waitFor (fd, POLLIN, stopping, 10000))
            return;
        const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
        if (n <= 0)
            return;
        data.append (buffer, (size_t) n);
    }

    Request request;
    auto lines = juce::StringArray::fromLines (juce::String (data.substr (0, headerEnd)));
    auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});
    request.method = requestLine[0];
    request.target = requestLine[1];
    for (int i = 1; i < lines.size(); ++i)
        request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                             lines[i].fromFirstOccurrenceOf (":", false, false).trim());

    // A missing or negative Content-Length counts as 0, so the body is only what arrived with the
    // headers.
    const auto bodyLength = (size_t) juce::jmax (0, request.headers.getValue ("Content-Length", "0").getIntValue());
    auto body = data.substr (headerEnd + 4);
    while (body.size() < bodyLength)
    {
        if (! waitFor (fd, POLLIN, stopping, 10000))
            return;
        const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
        if (n <= 0)
            return;
        body.append (buffer, (size_t) n);
    }
    request.body = juce::String (body);

    const auto response = handler (request);
    {
        std::lock_guard<std::mutex> l (lock);
        // The request is recorded after the handler returns, so a waiter sees it only once its
        // response is decided.
        requests.push_back (request);
    }
    requestArrived.notify_all();

    if (response.hang)
    {
        // Hold the connection until the client gives up or the server stops.
        while (! stopping)
        {
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, 20) > 0 && ::recv (fd, buffer, sizeof (buffer), 0) <= 0)
                return;
        }
        return;
    }

    juce::String head;
    head << "HTTP/1.1 " << response.status << " Status\r\n";
    if (! response.omitLength)
        head << "Content-Length: "
             << (response.announcedLength >= 0 ? response.announcedLength : (juce::int64) response.body.getSize()) << "\r\n";
    head << "Connection: close\r\n";
    for (const auto& key : response.headers.getAllKeys())
        head << key << ": " << response.headers[key] << "\r\n";
    head << "\r\n";

    // The body is sent only if the whole head went out.
    if (sendAll (fd, head.toRawUTF8(), head.getNumBytesAsUTF8(), stopping) && response.body.getSize() > 0)
        sendAll (fd, response.body.getData(), response.body.getSize(), stopping);

    ::shutdown (fd, SHUT_WR);
}
