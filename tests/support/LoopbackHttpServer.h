#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for tests: an ephemeral port, one
// connection at a time, every answer closes the connection. A handler
// chooses each answer; requests are recorded.

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class LoopbackHttpServer
{
public:
    struct Request
    {
        juce::String method, target, body;
        juce::StringPairArray headers;
    };

    struct Response
    {
        int status = 200;
        juce::StringPairArray headers;       // besides Content-Length and Connection
        juce::MemoryBlock body;
        juce::int64 announcedLength = -1;    // Content-Length sent; -1: the body's size
        bool omitLength = false;             // no Content-Length: the body ends with the connection
        bool hang = false;                   // read the request and never answer

        static Response text (int status, const juce::String& body);
        static Response redirect (const juce::String& location, int status = 302);
    };

    using Handler = std::function<Response (const Request&)>;

    explicit LoopbackHttpServer (Handler handler);
    ~LoopbackHttpServer();

    int getPort() const noexcept { return port; }
    juce::String getAddress() const;                       // http://127.0.0.1:port
    juce::String url (const juce::String& pathAndQuery) const { return getAddress() + pathAndQuery; }

    std::vector<Request> getRequests() const;
    int getNumRequests() const;
    bool waitForRequests (int count, int timeoutMs) const;

private:
    void run();
    void serve (int fd);

    Handler handler;
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::thread thread;

    mutable std::mutex lock;
    mutable std::condition_variable requestArrived;
    std::vector<Request> requests;
};
