#pragma once

// The version check and the update download. Once per instance the service
// asks the maker's version service whether a newer release exists; on the
// user's request it downloads the installer into a folder the user picks.
// The file is only saved, never run. Requests run on the processor's
// background pool and are cancelled when the service goes away.

#include "HttpClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

// What the version service speaks; nothing else in the code names it.
namespace VersionService
{
    inline constexpr const char* defaultAddress = "https://updates.brisvalesound.com";
    inline constexpr const char* path = "/api/version";
    inline constexpr const char* query = "product=2&platform=windows";
    inline constexpr const char* versionKey = "version";
    inline constexpr const char* macUrlKey = "macos_url";
    inline constexpr const char* windowsUrlKey = "windows_url";

    // The check's address for a service at `serviceAddress` (scheme and host).
    juce::URL makeCheckUrl (const juce::String& serviceAddress);

    // "%d.%d.%d": numbers the text does not supply stay 0.
    std::array<int, 3> parseVersion (const juce::String& text) noexcept;
    bool isNewer (const juce::String& candidate, const juce::String& running) noexcept;

    // True when arrays and objects nest no deeper than maxDepth.
    bool jsonNestingWithin (const juce::String& text, int maxDepth) noexcept;

    // The members of a reply that is a JSON object within the limits and
    // whose "version" is text; an address that is not text reads as empty.
    struct Reply
    {
        juce::String version, macUrl, windowsUrl;
    };

    std::optional<Reply> readReply (const juce::String& text);

    constexpr int maxJsonDepth = 32;
    constexpr juce::int64 maxDownloadBytes = (juce::int64) 1 << 30;
}

class UpdateService
{
public:
    enum DownloadState
    {
        notStarted = 0,
        downloading = 1,
        finished = 2,
        failed = 3
    };

    // Jobs go to `pool`, which must outlive the service.
    explicit UpdateService (juce::ThreadPool& pool,
                            const juce::String& serviceAddress = VersionService::defaultAddress,
                            const juce::String& runningVersion = LUMIVANE_VERSION_STRING);
    ~UpdateService();

    // Posts the version check; only the first call of an instance does.
    void startVersionCheck();

    // Message thread: lets the user pick a folder and downloads the Windows
    // installer into it. Does nothing until a newer version is known.
    void downloadUpdate();

    // Completion of the folder chooser (message thread): a chosen existing
    // folder becomes the download folder and the download is posted.
    void onDownloadFolderChosen (const juce::File& chosen, const juce::URL& url);

    // Ends running requests at once and fails every later one. The
    // processor calls it before it empties its pool.
    void cancel();

    bool isUpdateAvailable() const noexcept;
    int getDownloadState() const noexcept;
    juce::String getDownloadFolderPath() const;
    juce::File getDownloadedFile() const;
    juce::URL getMacUpdateUrl() const;
    juce::URL getWindowsUpdateUrl() const;
    juce::URL getVersionCheckUrl() const;
    bool isChoosingFolder() const noexcept { return folderChooser != nullptr; }

    // Name under which a download from `url` is saved: the last path
    // segment with "%20" as a blank, reduced to a plain file name (no
    // separators, no '~', no leading dot, no control characters), which is
    // then used literally inside the chosen folder.
    static juce::String fileNameForUrl (const juce::URL& url);

private:
    struct Shared;
    static void runVersionCheck (Shared&);
    static void runUpdateDownload (Shared&, const juce::File& folder, const juce::URL& url);

    juce::ThreadPool& pool;
    std::shared_ptr<Shared> shared;
    std::shared_ptr<juce::FileChooser> folderChooser;
    std::atomic<bool> checkPosted { false };

    JUCE_DECLARE_NON_COPYABLE (UpdateService)
};
