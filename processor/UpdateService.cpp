/*
 * Checks a web service for a newer program version and downloads the update into a folder the user
 * picks. VersionService holds the pure steps: building the check URL, reading the JSON reply and
 * comparing dotted versions. UpdateService runs the check and the download as thread pool jobs
 * that each capture a shared_ptr to Shared, so that state lives on while a job runs. Results come
 * back through atomics and lock-guarded fields read by the getters, and downloadUpdate does
 * nothing until a check has found a newer version.
 */
#include "UpdateService.h"

#include "platform/OutsideText.h"
#include "platform/PlatformFiles.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>

//==============================================================================
juce::URL VersionService::makeCheckUrl (const juce::String& serviceAddress)
{
    // Trailing slashes are trimmed first, so an address given with or without them yields the same
    // URL.
    return juce::URL (serviceAddress.trimCharactersAtEnd ("/") + path + "?" + query);
}

namespace
{
    // One %d of scanf: blanks, an optional sign, at least one digit;
    // saturates instead of overflowing.
    bool scanInt (juce::String::CharPointerType& p, int& out) noexcept
    {
        while (p.isWhitespace())
            ++p;

        bool negative = false;
        if (*p == '+' || *p == '-')
        {
            negative = (*p == '-');
            ++p;
        }

        if (! p.isDigit())
            return false;

        long long value = 0;
        while (p.isDigit())
        {
            // The value stops growing at INT_MAX + 1, which needs long long: a long negative run
            // becomes exactly INT_MIN after negation, and a long positive run is clamped to
            // INT_MAX below.
            value = juce::jmin (value * 10 + (*p - '0'), (long long) INT_MAX + 1);
            ++p;
        }

        out = (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, negative ? -value : value);
        return true;
    }
}

// Reads up to three dot-separated integers, stopping at the first part that does not fit and
// leaving the rest at zero: "1.2.3-beta" gives 1, 2, 3, "1.2" gives 1, 2, 0, and "v1" gives 0, 0,
// 0.
std::array<int, 3> VersionService::parseVersion (const juce::String& text) noexcept
{
    std::array<int, 3> v { 0, 0, 0 };
    auto p = text.getCharPointer();

    for (size_t i = 0; i < v.size(); ++i)
    {
        if (i > 0)
        {
            if (*p != '.')
                break;
            ++p;
        }
        if (! scanInt (p, v[i]))
            break;
    }
    return v;
}

bool VersionService::isNewer (const juce::String& candidate, const juce::String& running) noexcept
{
    // std::array compares element by element, so 1.10.0 is newer than 1.9.5, and equal versions
    // are not newer.
    return parseVersion (candidate) > parseVersion (running);
}

// Counts the depth of brackets and braces outside string literals and fails as soon as it exceeds
// maxDepth; with maxDepth 2, three nested opening brackets fail, while brackets inside a quoted
// string never count.
bool VersionService::jsonNestingWithin (const juce::String& text, int maxDepth) noexcept
{
    int depth = 0;
    bool inString = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (c == '\\')
            {
                // The escaped character is skipped here and the loop's own increment moves past
                // it, so an escaped quote does not end the string.
                ++p;
                if (p.isEmpty())
                    break;
            }
            else if (c == '"')
            {
                inString = false;
            }
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

namespace
{
    std::optional<juce::String> textMember (const nlohmann::json& object, const char* key)
    {
        const auto found = object.find (key);
        if (found == object.end() || ! found->is_string())
            return std::nullopt;

        // Valid UTF-8 already, but an escaped zero may have been decoded.
        const auto& text = found->get_ref<const std::string&>();
        return platform::stringFromUtf8 (text.data(), text.size(), text.size());
    }
}

std::optional<VersionService::Reply> VersionService::readReply (const juce::String& text)
{
    // The parser is made for hostile input and does not recurse; the depth
    // limit is kept all the same.
    if (text.isEmpty() || ! jsonNestingWithin (text, maxJsonDepth))
        return std::nullopt;

    const auto* utf8 = text.toRawUTF8();
    // With a null callback and exceptions off, a parse error yields a discarded value instead of
    // throwing.
    const auto parsed = nlohmann::json::parse (utf8, utf8 + text.getNumBytesAsUTF8(), nullptr, false);
    if (parsed.is_discarded() || ! parsed.is_object())
        return std::nullopt;

    // Only the version is required; a missing download URL becomes an empty text.
    const auto version = textMember (parsed, versionKey);
    if (! version)
        return std::nullopt;

    return Reply { *version, textMember (parsed, macUrlKey).value_or (juce::String()),
                   textMember (parsed, windowsUrlKey).value_or (juce::String()) };
}

//==============================================================================
struct UpdateService::Shared
{
    HttpClient http;
    juce::URL checkUrl;
    juce::String runningVersion;

    // Set only after the URLs are stored, so a reader that sees true finds them under the lock.
    std::atomic<bool> updateAvailable { false };
    // One of notStarted, downloading, failed or finished; only the download job changes it.
    std::atomic<int> downloadState { notStarted };

    juce::CriticalSection lock;   // the texts below
    juce::URL macUpdateUrl, windowsUpdateUrl;
    juce::String downloadFolderPath;
    juce::File downloadedFile;
};

UpdateService::UpdateService (juce::ThreadPool& p, const juce::String& serviceAddress, const juce::String& runningVersion)
    : pool (p), shared (std::make_shared<Shared>())
{
    shared->checkUrl = VersionService::makeCheckUrl (serviceAddress);
    shared->runningVersion = runningVersion;
}

UpdateService::~UpdateService()
{
    // Jobs keep the shared state alive; cancelling makes them end at once.
    cancel();
}

void UpdateService::cancel()
{
    shared->http.cancel();
}

void UpdateService::startVersionCheck()
{
    // At most one check is ever posted per service, even when it finds nothing or fails.
    if (checkPosted.exchange (true))
        return;

    pool.addJob ([state = shared] { runVersionCheck (*state); });
}

void UpdateService::runVersionCheck (Shared& s)
{
    const auto reply = VersionService::readReply (fetchUrlText (s.http, s.checkUrl, false));

    if (! reply || ! VersionService::isNewer (reply->version, s.runningVersion))
        return;

    {
        const juce::ScopedLock sl (s.lock);
        s.macUpdateUrl = juce::URL (reply->macUrl);
        s.windowsUpdateUrl = juce::URL (reply->windowsUrl);
    }
    s.updateAvailable = true;
}

//==============================================================================
void UpdateService::downloadUpdate()
{
    if (! isUpdateAvailable())
        return;

    const auto url = getWindowsUpdateUrl();

    auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    if (! desktop.isDirectory())
        desktop = juce::File();

    folderChooser = std::make_shared<juce::FileChooser> ("Choose destination folder to save.", desktop, "*", true);

    // The chooser belongs to this service; destroying it drops the callback.
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [this, url] (const juce::FileChooser& chooser)
                                {
                                    onDownloadFolderChosen (chooser.getResult(), url);
                                });
}

void UpdateService::onDownloadFolderChosen (const juce::File& chosen, const juce::URL& url)
{
    // A cancelled chooser yields an empty File, and no job is posted for it.
    if (chosen == juce::File() || ! chosen.isDirectory())
        return;

    {
        const juce::ScopedLock sl (shared->lock);
        shared->downloadFolderPath = chosen.getFullPathName();
    }

    pool.addJob ([state = shared, chosen, url] { runUpdateDownload (*state, chosen, url); });
}

// Takes the URL's last path segment, so one ending in /get/My%20App.zip?x=1#top gives "My
// App.zip". Control characters, DEL and tildes are dropped, the rest made legal, and leading dots
// removed: ".hidden" becomes "hidden".
juce::String UpdateService::fileNameForUrl (const juce::URL& url)
{
    constexpr size_t maxFileNameBytes = 240;

    // Parameters and the fragment are not part of the file's name.
    auto text = url.toString (false).upToFirstOccurrenceOf ("#", false, false)
                                     .upToFirstOccurrenceOf ("?", false, false);
    auto name = text.fromLastOccurrenceOf ("/", false, false).replace ("%20", " ");

    juce::String plain;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x20 && *p != 0x7f && *p != '~')
            plain += *p;

    name = juce::File::createLegalFileName (plain).trim();
    while (name.startsWithChar ('.'))
        name = name.substring (1).trimStart();

    // Room for the temporary file's longer name beside it.
    if (name.isEmpty() || name.getNumBytesAsUTF8() > maxFileNameBytes)
        return "Lumivane update";
    return name;
}

namespace
{
    // Moves the temporary file to the wanted name or, when that is taken, to "stem (2).ext", "stem
    // (3).ext" and so on, up to 1000 names; it returns an empty File when none could be used.
    juce::File moveToFreeName (platform::TemporaryFile& source, const juce::File& folder, const juce::String& name)
    {
        const auto wanted = platform::literalChildFile (folder, name);
        if (wanted == juce::File())
            return {};

        const auto stem = wanted.getFileNameWithoutExtension();
        const auto extension = wanted.getFileExtension();

        for (int n = 1; n <= 1000; ++n)
        {
            const auto target = n == 1 ? wanted : platform::literalChildFile (folder, stem + " (" + juce::String (n) + ")" + extension);
            if (target == juce::File())
                break;
            if (source.moveToNew (target))
                return target;
            // Any failure other than the name already being taken, as errno reports it, ends the
            // search.
            if (errno != EEXIST)
                break;
        }
        return {};
    }
}

void UpdateService::runUpdateDownload (Shared& s, const juce::File& folder, const juce::URL& url)
{
    const auto name = fileNameForUrl (url);
    s.downloadState = downloading;

    // The body goes to a hidden temporary file in the chosen folder, which
    // becomes the download only when everything arrived.
    juce::File saved;

    if (const auto target = platform::literalChildFile (folder, name); target != juce::File())
    {
        platform::TemporaryFile temp (target);

        if (temp.isOpen())
        {
            HttpClient::Options options;
            options.maxRedirects = 3;
            options.maxBodyBytes = VersionService::maxDownloadBytes;

            const auto result = s.http.request (url, options, [&temp] (const void* data, size_t size)
            {
                return temp.write (data, size);
            });

            // A negative announced length means none was given and is accepted; otherwise the
            // counts must match, so a server announcing 1000 bytes that sends 900 leaves the
            // download failed.
            if (result.succeeded() && (result.announcedLength < 0 || result.announcedLength == result.receivedBytes))
                saved = moveToFreeName (temp, folder, name);
        }
    }

    if (saved == juce::File())
    {
        s.downloadState = failed;
        return;
    }

    {
        const juce::ScopedLock sl (s.lock);
        // Stored before the state turns finished, so a reader that sees finished gets the file.
        s.downloadedFile = saved;
    }
    s.downloadState = finished;
}

//==============================================================================
bool UpdateService::isUpdateAvailable() const noexcept { return shared->updateAvailable.load(); }
int UpdateService::getDownloadState() const noexcept { return shared->downloadState.load(); }

juce::String UpdateService::getDownloadFolderPath() const
{
    const juce::ScopedLock sl (shared->lock);
    return shared->downloadFolderPath;
}

juce::File UpdateService::getDownloadedFile() const
{
    const juce::ScopedLock sl (shared->lock);
    return shared->downloadedFile;
}

juce::URL UpdateService::getMacUpdateUrl() const
{
    const juce::ScopedLock sl (shared->lock);
    return shared->macUpdateUrl;
}

juce::URL UpdateService::getWindowsUpdateUrl() const
{
    const juce::ScopedLock sl (shared->lock);
    return shared->windowsUpdateUrl;
}

juce::URL UpdateService::getVersionCheckUrl() const
{
    return shared->checkUrl;
}
