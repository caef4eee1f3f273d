/*
 * Implements a blocking HTTP client on libcurl's multi interface. request checks the address and
 * then runs transfer once per hop. It follows redirects itself, so every target must pass
 * isAllowedAddress and keep the first hop's scheme, up to maxRedirects. transfer places an easy
 * handle in a multi handle and registers that multi in activeMultis so cancel can wake its poll.
 * It then loops perform and poll until the transfer is done, fails or is cancelled, while
 * writeBody passes the body to the sink and enforces status and size limits. The outcome then
 * follows from cancellation, the abort reason, the curl code, the status and the length, in that
 * order of precedence.
 */
#include "HttpClient.h"

#include "platform/OutsideText.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace
{
    // Longer than any address the version service or a redirect names.
    constexpr size_t maxRedirectAddressBytes = 8192;

    void ensureCurlInitialised()
    {
        // The function-local static runs curl_global_init once per process, and its initialisation
        // is thread-safe under C++11 rules.
        static const bool initialised = (curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK);
        juce::ignoreUnused (initialised);
    }

    struct UrlParts
    {
        bool valid = false;
        juce::String scheme, host;
    };

    // Parsed the way the transfer will parse it, so the check and the
    // request can never disagree about the host.
    UrlParts parseUrl (const juce::String& url)
    {
        // Stays invalid when curl cannot allocate the handle or cannot parse the URL.
        UrlParts parts;
        auto* handle = curl_url();
        if (handle == nullptr)
            return parts;

        if (curl_url_set (handle, CURLUPART_URL, url.toRawUTF8(), 0) == CURLUE_OK)
        {
            char* scheme = nullptr;
            char* host = nullptr;
            if (curl_url_get (handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
                && curl_url_get (handle, CURLUPART_HOST, &host, 0) == CURLUE_OK)
            {
                // Scheme and host become text only when each is valid UTF-8 within the byte limit;
                // if either fails, parts stays invalid.
                const auto schemeText = platform::stringFromUtf8 (scheme, std::strlen (scheme), maxRedirectAddressBytes);
                const auto hostText = platform::stringFromUtf8 (host, std::strlen (host), maxRedirectAddressBytes);
                parts.valid = schemeText && hostText;
                // Lower-cased so that comparisons with "https", "http" and the first hop's scheme
                // ignore case.
                parts.scheme = schemeText.value_or (juce::String()).toLowerCase();
                parts.host = hostText.value_or (juce::String()).toLowerCase();
            }
            // curl_free returns at once on a null pointer, so this is fine when either get failed.
            curl_free (scheme);
            curl_free (host);
        }

        curl_url_cleanup (handle);
        return parts;
    }

    bool isLoopbackLiteral (const juce::String& host)
    {
        // Accepts only the bracketed IPv6 loopback form.
        if (host == "[::1]")
            return true;

        juce::StringArray octets;
        octets.addTokens (host, ".", {});
        if (octets.size() != 4 || octets[0] != "127")
            return false;

        for (const auto& o : octets)
            if (o.isEmpty() || o.length() > 3 || ! o.containsOnly ("0123456789") || o.getIntValue() > 255)
                return false;
        return true;
    }

    juce::String formBody (const juce::URL& url)
    {
        // Each parameter becomes name=value, with both parts escaped, and the pairs are joined
        // with &. Example: a=1 and b=2 give a=1&b=2.
        juce::StringArray pairs;
        const auto& names = url.getParameterNames();
        const auto& values = url.getParameterValues();
        for (int i = 0; i < names.size(); ++i)
            pairs.add (juce::URL::addEscapeChars (names[i], true) + "=" + juce::URL::addEscapeChars (values[i], true));
        return pairs.joinIntoString ("&");
    }

    // Shared between transfer and writeBody through CURLOPT_WRITEDATA. abortReason records why
    // writeBody returned 0, which curl reports as a write error.
    struct TransferContext
    {
        CURL* easy = nullptr;
        const std::atomic<bool>* cancelled = nullptr;
        const HttpClient::BodySink* sink = nullptr;
        juce::int64 maxBodyBytes = 0;
        juce::int64 received = 0;
        juce::int64 discarded = 0;
        HttpClient::Outcome abortReason = HttpClient::Outcome::ok;
    };

    size_t writeBody (char* data, size_t size, size_t count, void* user)
    {
        auto& ctx = *static_cast<TransferContext*> (user);
        const auto bytes = size * count;

        // Returning 0 makes curl abort the transfer.
        if (ctx.cancelled->load())
        {
            ctx.abortReason = HttpClient::Outcome::cancelled;
            return 0;
        }

        long status = 0;
        // The status of the answer now arriving decides what happens to its body.
        curl_easy_getinfo (ctx.easy, CURLINFO_RESPONSE_CODE, &status);

        if (status >= 300 && status < 400)
        {
            // A redirect's own body is read and dropped, within the limit.
            ctx.discarded += (juce::int64) bytes;
            // Redirect bodies are counted in discarded, apart from received, but against the same
            // maxBodyBytes.
            if (ctx.discarded > ctx.maxBodyBytes)
            {
                ctx.abortReason = HttpClient::Outcome::tooLarge;
                return 0;
            }
            return bytes;
        }

        // Any other non-2xx answer with a body aborts at its first chunk, as httpError.
        if (status < 200 || status >= 300)
        {
            ctx.abortReason = HttpClient::Outcome::httpError;
            return 0;
        }

        curl_off_t announced = -1;
        // announced is -1 when no length is known, and -1 never exceeds the limit. An announced
        // length above the limit aborts before any byte reaches the sink. Example: with a 65536
        // limit and 16384-byte chunks, the fifth chunk would make 81920 and aborts as tooLarge.
        curl_easy_getinfo (ctx.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);

        if ((juce::int64) announced > ctx.maxBodyBytes || ctx.received + (juce::int64) bytes > ctx.maxBodyBytes)
        {
            ctx.abortReason = HttpClient::Outcome::tooLarge;
            return 0;
        }

        // Zero-byte chunks never reach the sink.
        if (bytes > 0 && ! (*ctx.sink) (data, bytes))
        {
            ctx.abortReason = HttpClient::Outcome::sinkFailed;
            return 0;
        }

        ctx.received += (juce::int64) bytes;
        return bytes;
    }
}

HttpClient::HttpClient()
{
    ensureCurlInitialised();
}

HttpClient::~HttpClient()
{
    // Wakes any running transfer so that it stops; this does not wait for that transfer to return.
    cancel();
}

void HttpClient::cancel()
{
    // The flag is set before waking, so a woken poll loop sees it at its next check. It is never
    // reset, so every later request ends as cancelled.
    cancelled = true;
    const std::lock_guard<std::mutex> lock (activeLock);
    for (auto* multi : activeMultis)
        curl_multi_wakeup (static_cast<CURLM*> (multi));
}

bool HttpClient::isAllowedAddress (const juce::String& url)
{
    const auto parts = parseUrl (url);
    if (! parts.valid || parts.host.isEmpty())
        return false;
    if (parts.scheme == "https")
        return true;
    // Plain http passes only for a loopback literal, and every other scheme is refused.
    return parts.scheme == "http" && isLoopbackLiteral (parts.host);
}

HttpClient::Result HttpClient::request (const juce::URL& url, const Options& options, const BodySink& sink)
{
    Result result;
    // For GET the parameters stay in the address. For POST they are left out of it and go into the
    // body instead.
    auto address = url.toString (! options.post);
    const auto postBody = options.post ? formBody (url) : juce::String();
    // The first hop's scheme, which every redirect must keep; an https request therefore cannot be
    // redirected to loopback http.
    const auto scheme = parseUrl (address).scheme;

    // hop counts the redirects followed. With maxRedirects 5, hops 0 to 5 run up to six transfers,
    // and a redirect answer on hop 5 gives tooManyRedirects.
    for (int hop = 0;; ++hop)
    {
        if (cancelled)
        {
            result.outcome = Outcome::cancelled;
            return result;
        }

        if (! isAllowedAddress (address) || parseUrl (address).scheme != scheme)
        {
            result.outcome = Outcome::refusedAddress;
            return result;
        }

        juce::String redirectTarget;
        result = transfer (address, postBody, options, sink, redirectTarget);
        // A failed transfer, or an answer that is not a redirect, ends the loop with that hop's
        // result.
        if (! result.succeeded() || redirectTarget.isEmpty())
            return result;

        if (hop >= options.maxRedirects)
        {
            result.outcome = Outcome::tooManyRedirects;
            return result;
        }
        // CURLINFO_REDIRECT_URL gives an absolute address, so the next hop checks it just like the
        // first.
        address = redirectTarget;
    }
}

HttpClient::Result HttpClient::transfer (const juce::String& address, const juce::String& postBody,
                                         const Options& options, const BodySink& sink, juce::String& redirectTarget)
{
    Result result;
    auto* easy = curl_easy_init();
    auto* multi = curl_multi_init();
    curl_slist* headers = nullptr;

    if (easy == nullptr || multi == nullptr)
    {
        if (easy != nullptr) curl_easy_cleanup (easy);
        if (multi != nullptr) curl_multi_cleanup (multi);
        // Returns the default outcome, connectionFailed.
        return result;
    }

    TransferContext ctx;
    ctx.easy = easy;
    ctx.cancelled = &cancelled;
    ctx.sink = &sink;
    ctx.maxBodyBytes = options.maxBodyBytes;

    // Rounds the connection time-out up to whole seconds, with at least 1, for the low-speed
    // window. Example: 10000 ms gives 10 s, 1500 ms gives 2 s and 0 gives 1 s.
    const auto timeoutSeconds = (long) juce::jmax (1, (options.connectionTimeoutMs + 999) / 1000);
    const juce::String userAgent = juce::String ("Lumivane/") + LUMIVANE_VERSION_STRING;

    curl_easy_setopt (easy, CURLOPT_URL, address.toRawUTF8());
    // curl may speak only these protocols and does not follow redirects itself, so request can
    // check every hop.
    curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Stops curl from using signals for its time-outs, as a multithreaded program needs.
    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) options.connectionTimeoutMs);
    // A server that stops sending for as long as the connection time-out is gone.
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
    // curl also refuses bodies it knows to be over the limit, which is reported as
    // CURLE_FILESIZE_EXCEEDED.
    curl_easy_setopt (easy, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) options.maxBodyBytes);
    curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent.toRawUTF8());
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, &ctx);

    if (options.post)
    {
        headers = curl_slist_append (headers, "Content-Type: application/json");
        curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headers);
        // The size is set before the copy, so curl copies exactly that many bytes and keeps its
        // own buffer.
        curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE, (long) postBody.getNumBytesAsUTF8());
        curl_easy_setopt (easy, CURLOPT_COPYPOSTFIELDS, postBody.toRawUTF8());
    }

    curl_multi_add_handle (multi, easy);
    {
        const std::lock_guard<std::mutex> lock (activeLock);
        // Registered under activeLock so that cancel can wake this multi while it polls.
        activeMultis.push_back (multi);
    }

    CURLcode code = CURLE_OK;
    bool multiFailed = false;

    for (;;)
    {
        // Checked after registering, so a cancel can never slip between.
        if (cancelled)
            break;

        int running = 0;
        if (curl_multi_perform (multi, &running) != CURLM_OK)
        {
            multiFailed = true;
            break;
        }

        // running == 0 means the transfer has ended. Its CURLcode is read from this handle's done
        // message, and code stays CURLE_OK if no such message is found.
        if (running == 0)
        {
            int left = 0;
            while (auto* msg = curl_multi_info_read (multi, &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy)
                    code = msg->data.result;
            break;
        }

        // Waits up to 1000 ms for socket activity; cancel's curl_multi_wakeup ends the wait early.
        if (curl_multi_poll (multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
        {
            multiFailed = true;
            break;
        }
    }

    {
        const std::lock_guard<std::mutex> lock (activeLock);
        // Unregistered before the cleanup below, so cancel never wakes a multi handle that has
        // been freed.
        activeMultis.erase (std::remove (activeMultis.begin(), activeMultis.end(), multi), activeMultis.end());
    }

    long status = 0;
    curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t announced = -1;
    curl_easy_getinfo (easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    char* location = nullptr;
    // The address the redirect names, or null when there is none; it is owned by the easy handle,
    // so it is converted before cleanup.
    curl_easy_getinfo (easy, CURLINFO_REDIRECT_URL, &location);

    result.statusCode = (int) status;
    result.announcedLength = (juce::int64) announced;
    result.receivedBytes = ctx.received;

    // Precedence: cancellation first, then writeBody's own reason, then multi failures, then curl
    // codes, then status, then a mismatch between the received and the announced length.
    if (cancelled)
        result.outcome = Outcome::cancelled;
    else if (ctx.abortReason != Outcome::ok)
        result.outcome = ctx.abortReason;
    else if (multiFailed)
        result.outcome = Outcome::connectionFailed;
    else if (code == CURLE_FILESIZE_EXCEEDED)
        result.outcome = Outcome::tooLarge;
    else if (code == CURLE_PARTIAL_FILE)
        result.outcome = Outcome::lengthMismatch;
    else if (code != CURLE_OK)
        result.outcome = Outcome::connectionFailed;
    else if (status >= 300 && status < 400)
    {
        // A readable Location goes back to request with outcome ok for the next hop. A missing
        // Location, or one that is not UTF-8 within the limit, gives httpError.
        if (location != nullptr && *location != 0)
        {
            const auto target = platform::stringFromUtf8 (location, std::strlen (location), maxRedirectAddressBytes);
            redirectTarget = target.value_or (juce::String());
            result.outcome = target ? Outcome::ok : Outcome::httpError;
        }
        else
        {
            result.outcome = Outcome::httpError;
        }
    }
    else if (status < 200 || status >= 300)
        result.outcome = Outcome::httpError;
    else if (announced >= 0 && (juce::int64) announced != ctx.received)
        result.outcome = Outcome::lengthMismatch;
    else
        result.outcome = Outcome::ok;

    // The handle leaves the multi before either is cleaned up; the header list is freed last and
    // may be null.
    curl_multi_remove_handle (multi, easy);
    curl_easy_cleanup (easy);
    curl_multi_cleanup (multi);
    curl_slist_free_all (headers);
    return result;
}

juce::String HttpClient::fetchText (const juce::URL& url, const Options& options, Result* resultOut)
{
    juce::MemoryOutputStream body;
    const auto result = request (url, options, [&body] (const void* data, size_t size)
    {
        // Collects the whole body in memory; the result is true when the write succeeds.
        return body.write (data, size);
    });

    if (resultOut != nullptr)
        *resultOut = result;

    if (! result.succeeded())
        return {};

    // The body is decoded only on success and only when it is valid UTF-8 within maxBodyBytes;
    // otherwise an empty string is returned.
    return textFromBody (body.getData(), body.getDataSize(), (size_t) options.maxBodyBytes);
}

juce::String HttpClient::textFromBody (const void* data, size_t size, size_t maxBytes)
{
    return platform::stringFromUtf8 (data, size, maxBytes).value_or (juce::String());
}

juce::String fetchUrlText (HttpClient& client, const juce::URL& url, bool post)
{
    // All other options keep their defaults: 10 s time-out, 5 redirects and a 64 KiB body limit.
    HttpClient::Options options;
    options.post = post;
    return client.fetchText (url, options);
}
