/*
 * Exercises HttpClient against a LoopbackHttpServer, whose handler chooses a response from each
 * request's target. The tests cover the address policy, the outcome for redirects, size limits,
 * length mismatches and error statuses, how parameters travel in POST and GET requests, and how
 * cancel ends a hanging request. The server counts the requests it receives, so a refused address
 * or redirect can be shown never to have been followed.
 */
#include "HttpClient.h"
#include "LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <future>

using Outcome = HttpClient::Outcome;
using Response = LoopbackHttpServer::Response;

TEST (HttpClient, AddressPolicy)
{
    // Allowed here: https to any host, http only to a literal loopback address (any 127.x.x.x or
    // [::1]) and an uppercase scheme. Host names, other schemes and malformed text are refused.
    const struct
    {
        const char* url;
        bool allowed;
    } cases[] = {
        { "https://updates.example.com/api/version", true },
        { "HTTPS://updates.example.com/x", true },
        { "http://127.0.0.1:8080/x", true },
        { "http://127.1.2.3/x", true },
        { "http://[::1]:9/x", true },
        { "http://localhost/x", false },          // a name could resolve anywhere
        { "http://192.0.2.1/x", false },
        { "http://127.0.0.1.example.com/x", false },
        { "ftp://127.0.0.1/x", false },
        { "file:///etc/passwd", false },
        { "https://", false },
        { "", false },
        { "not a url", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HttpClient::isAllowedAddress (c.url), c.allowed) << c.url;

    // A refused address is never contacted.
    HttpClient client;
    HttpClient::Result result;
    // A refused address gives empty text and the refusedAddress outcome.
    EXPECT_EQ (client.fetchText (juce::URL ("http://192.0.2.1/api/version"), {}, &result), "");
    EXPECT_EQ (result.outcome, Outcome::refusedAddress);
}

TEST (HttpClient, AnswersRedirectsAndLimits)
{
    std::unique_ptr<LoopbackHttpServer> server;
    // Declared before being assigned, so the handler can call getPort on its own server when
    // building the https redirect.
    server = std::make_unique<LoopbackHttpServer> ([&] (const LoopbackHttpServer::Request& r) -> Response
    {
        const auto path = r.target;
        if (path == "/a") return Response::redirect ("/b");
        if (path == "/b") return Response::text (200, "arrived");
        if (path == "/to-https") return Response::redirect ("https://127.0.0.1:" + juce::String (server->getPort()) + "/b");
        if (path == "/to-file") return Response::redirect ("file:///etc/passwd");
        if (path == "/to-remote") return Response::redirect ("http://192.0.2.1/b", 301);
        if (path == "/loop") return Response::redirect ("/loop", 307);
        if (path == "/no-location") return Response::text (302, "");
        if (path == "/big") return Response::text (200, juce::String::repeatedString ("x", 100 * 1024));
        // The server announces 1000 bytes but sends 10, which must give lengthMismatch.
        if (path == "/short") { auto s = Response::text (200, "0123456789"); s.announcedLength = 1000; return s; }
        // The response is sent without a length, and the full body is still accepted.
        if (path == "/unannounced") { auto s = Response::text (200, "streamed"); s.omitLength = true; return s; }
        // A 500 status gives httpError and empty text even though the body holds valid content.
        if (path == "/server-error") return Response::text (500, "{\"version\":\"9.9.9\"}");
        return Response::text (404, "<html>not here</html>");
    });

    const struct
    {
        const char* path;
        Outcome outcome;
        const char* body;
        int requests;
    } cases[] = {
        { "/b", Outcome::ok, "arrived", 1 },
        { "/a", Outcome::ok, "arrived", 2 },
        { "/to-https", Outcome::refusedAddress, "", 1 },
        { "/to-file", Outcome::refusedAddress, "", 1 },
        { "/to-remote", Outcome::refusedAddress, "", 1 },
        { "/loop", Outcome::tooManyRedirects, "", 6 },   // the first request and five redirects
        { "/no-location", Outcome::httpError, "", 1 },
        { "/big", Outcome::tooLarge, "", 1 },
        { "/short", Outcome::lengthMismatch, "", 1 },
        { "/unannounced", Outcome::ok, "streamed", 1 },
        { "/server-error", Outcome::httpError, "", 1 },
        { "/missing", Outcome::httpError, "", 1 },
    };

    HttpClient client;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto before = server->getNumRequests();
        HttpClient::Result result;
        EXPECT_EQ (client.fetchText (juce::URL (server->url (c.path)), {}, &result), c.body);
        EXPECT_EQ (result.outcome, c.outcome);
        // Request deltas show how many hops were followed: /a takes 2, the loop takes 6, and
        // refused redirects take only the first request.
        EXPECT_EQ (server->getNumRequests() - before, c.requests);
    }
}

TEST (HttpClient, PostSendsParametersAsBody)
{
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { return Response::text (200, "{}"); });
    HttpClient client;

    const auto url = juce::URL (server.url ("/api/version")).withParameter ("product", "2").withParameter ("platform", "windows");
    // With true the parameters go as a POST body; with false they go as a GET query string.
    EXPECT_EQ (fetchUrlText (client, url, true), "{}");
    EXPECT_EQ (fetchUrlText (client, url, false), "{}");

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].target, "/api/version");
    EXPECT_EQ (requests[0].body, "product=2&platform=windows");
    EXPECT_EQ (requests[0].headers["Content-Type"], "application/json");
    EXPECT_EQ (requests[1].method, "GET");
    EXPECT_EQ (requests[1].target, "/api/version?product=2&platform=windows");
}

TEST (HttpClient, CancelEndsARequestThatGetsNoAnswer)
{
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { Response r; r.hang = true; return r; });
    HttpClient client;

    HttpClient::Options options;
    // A two-minute timeout, so only the cancel can end the request within the 20-second wait
    // below.
    options.connectionTimeoutMs = 120000;   // only the cancel can end it in time

    // Runs the request on another thread with a sink that accepts every chunk, so only the
    // server's silence holds it open.
    auto pending = std::async (std::launch::async, [&] { return client.request (juce::URL (server.url ("/")), options, [] (const void*, size_t) { return true; }); });
    // Cancels only after the server has received the request, so the cancel hits a request in
    // flight.
    ASSERT_TRUE (server.waitForRequests (1, 20000));

    client.cancel();
    ASSERT_EQ (pending.wait_for (std::chrono::seconds (20)), std::future_status::ready);
    EXPECT_EQ (pending.get().outcome, Outcome::cancelled);

    // Later requests are refused at once.
    HttpClient::Result result;
    // The client stays cancelled: this request ends at once and the server count stays at 1.
    client.fetchText (juce::URL (server.url ("/")), {}, &result);
    EXPECT_EQ (result.outcome, Outcome::cancelled);
    EXPECT_EQ (server.getNumRequests(), 1);
}
