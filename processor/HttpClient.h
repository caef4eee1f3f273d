#pragma once

// Small blocking HTTP client for the version service and the update
// download. Only HTTPS is spoken, except plain HTTP to a loopback address;
// every redirect is checked the same way and may not change the scheme.
// Non-2xx answers are failures and bodies are size-limited. Any thread may
// cancel: a running request then returns at once, and later ones fail.

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class HttpClient
{
public:
    enum class Outcome
    {
        ok,
        refusedAddress,     // not HTTPS (or loopback HTTP), or a redirect changed the scheme
        connectionFailed,   // no connection, time-out, transfer error
        httpError,          // an answer outside 200..299
        tooManyRedirects,
        tooLarge,           // body above the limit
        lengthMismatch,     // body shorter or longer than announced
        sinkFailed,         // the receiver of the body refused it
        cancelled
    };

    struct Options
    {
        int connectionTimeoutMs = 10000;
        int maxRedirects = 5;
        juce::int64 maxBodyBytes = 64 * 1024;
        bool post = false;   // parameters in the body, as JSON content type
    };

    struct Result
    {
        Outcome outcome = Outcome::connectionFailed;
        int statusCode = 0;
        juce::int64 announcedLength = -1;   // Content-Length of the final answer, or -1
        juce::int64 receivedBytes = 0;

        bool succeeded() const noexcept { return outcome == Outcome::ok; }
    };

    // Gets the body in pieces; returning false aborts the request.
    using BodySink = std::function<bool (const void* data, size_t size)>;

    HttpClient();
    ~HttpClient();

    Result request (const juce::URL& url, const Options& options, const BodySink& sink);

    // The whole body as text (UTF-8), or empty when the request failed or
    // the body is not UTF-8.
    juce::String fetchText (const juce::URL& url, const Options& options, Result* result = nullptr);

    // A body as text: empty unless it is valid UTF-8 of at most maxBytes.
    static juce::String textFromBody (const void* data, size_t size, size_t maxBytes);

    void cancel();
    bool isCancelled() const noexcept { return cancelled.load(); }

    // HTTPS anywhere, plain HTTP only to a literal loopback address.
    static bool isAllowedAddress (const juce::String& url);

private:
    Result transfer (const juce::String& address, const juce::String& postBody, const Options& options,
                     const BodySink& sink, juce::String& redirectTarget);

    std::atomic<bool> cancelled { false };
    std::mutex activeLock;
    std::vector<void*> activeMultis;

    JUCE_DECLARE_NON_COPYABLE (HttpClient)
};

// The blocking text request of the version check: GET, or POST with the
// URL's parameters as the body; empty text when no valid answer came.
juce::String fetchUrlText (HttpClient& client, const juce::URL& url, bool post);
