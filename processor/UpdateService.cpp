#include "UpdateService.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

//==============================================================================
juce::URL VersionService::makeCheckUrl (const juce::String& serviceAddress)
{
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
            value = juce::jmin (value * 10 + (*p - '0'), (long long) INT_MAX + 1);
            ++p;
        }

        out = (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, negative ? -value : value);
        return true;
    }
}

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
    return parseVersion (candidate) > parseVersion (running);
}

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

//==============================================================================
struct UpdateService::Shared
{
    HttpClient http;
    juce::URL checkUrl;
    juce::String runningVersion;

    std::atomic<bool> updateAvailable { false };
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
    if (checkPosted.exchange (true))
        return;

    pool.addJob ([state = shared] { runVersionCheck (*state); });
}

void UpdateService::runVersionCheck (Shared& s)
{
    const auto reply = fetchUrlText (s.http, s.checkUrl, false);

    // The parser recurses per level: a hostile nesting never reaches it.
    if (reply.isEmpty() || ! VersionService::jsonNestingWithin (reply, VersionService::maxJsonDepth))
        return;

    juce::var parsed;
    if (juce::JSON::parse (reply, parsed).failed())
        return;

    const auto version = parsed.getProperty (VersionService::versionKey, {});
    const auto macUrl = parsed.getProperty (VersionService::macUrlKey, {});
    const auto windowsUrl = parsed.getProperty (VersionService::windowsUrlKey, {});

    if (! version.isString() || ! VersionService::isNewer (version.toString(), s.runningVersion))
        return;

    {
        const juce::ScopedLock sl (s.lock);
        s.macUpdateUrl = juce::URL (macUrl.toString());
        s.windowsUpdateUrl = juce::URL (windowsUrl.toString());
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
    if (chosen == juce::File() || ! chosen.isDirectory())
        return;

    {
        const juce::ScopedLock sl (shared->lock);
        shared->downloadFolderPath = chosen.getFullPathName();
    }

    pool.addJob ([state = shared, chosen, url] { runUpdateDownload (*state, chosen, url); });
}

juce::String UpdateService::fileNameForUrl (const juce::URL& url)
{
    // Parameters and the fragment are not part of the file's name.
    auto text = url.toString (false).upToFirstOccurrenceOf ("#", false, false)
                                     .upToFirstOccurrenceOf ("?", false, false);
    auto name = text.fromLastOccurrenceOf ("/", false, false).replace ("%20", " ");

    name = juce::File::createLegalFileName (name).trim();
    while (name.startsWithChar ('.'))
        name = name.substring (1).trimStart();

    return name.isNotEmpty() ? name : juce::String ("Lumivane update");
}

namespace
{
    // Renames without ever replacing an existing file; errno tells why not.
    bool renameNoReplace (const juce::File& from, const juce::File& to)
    {
        const auto src = from.getFullPathName().toRawUTF8();
        const auto dst = to.getFullPathName().toRawUTF8();

        if (::renameat2 (AT_FDCWD, src, AT_FDCWD, dst, RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return false;

        // File systems without that flag: a hard link cannot replace either.
        if (::link (src, dst) == 0)
        {
            ::unlink (src);
            return true;
        }
        if (errno == EEXIST)
            return false;

        if (to.exists())
        {
            errno = EEXIST;
            return false;
        }
        return ::rename (src, dst) == 0;
    }

    juce::File moveToFreeName (const juce::File& source, const juce::File& folder, const juce::String& name)
    {
        const auto wanted = folder.getChildFile (name);
        const auto stem = wanted.getFileNameWithoutExtension();
        const auto extension = wanted.getFileExtension();

        for (int n = 1; n <= 1000; ++n)
        {
            const auto target = n == 1 ? wanted : folder.getChildFile (stem + " (" + juce::String (n) + ")" + extension);
            if (renameNoReplace (source, target))
                return target;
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

    // The body goes to a hidden temporary file beside the target, which
    // becomes the download only when everything arrived.
    juce::TemporaryFile temp (folder.getChildFile (name), juce::TemporaryFile::useHiddenFile);
    bool ok = false;
    juce::File saved;

    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (out.openedOk())
        {
            HttpClient::Options options;
            options.maxRedirects = 3;
            options.maxBodyBytes = VersionService::maxDownloadBytes;

            const auto result = s.http.request (url, options, [&out] (const void* data, size_t size)
            {
                return out.write (data, size);
            });

            out.flush();
            ok = result.succeeded() && out.getStatus().wasOk()
              && (result.announcedLength < 0 || result.announcedLength == result.receivedBytes);
        }
    }

    if (ok)
        saved = moveToFreeName (temp.getFile(), folder, name);

    temp.getFile().deleteFile();

    if (saved == juce::File())
    {
        s.downloadState = failed;
        return;
    }

    {
        const juce::ScopedLock sl (s.lock);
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
