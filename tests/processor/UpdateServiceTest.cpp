/*
 * Runs UpdateService against a LoopbackHttpServer on the local machine, with a one-thread
 * juce::ThreadPool doing the version checks and downloads in the background. Each test starts the
 * work and then blocks in waitUntilIdle before it asserts, so results are read only after the job
 * has ended. The version check turns a JSON reply into an update flag and download URLs, and
 * replies count as newer only when their version beats runningVersion field by field. The
 * UpdateDownload fixture serves both the version reply and the installer from one server, and a
 * check must succeed before a download because the download takes the advertised URL.
 */
#include "LoopbackHttpServer.h"
#include "PoolWait.h"
#include "TempFolder.h"
#include "UpdateService.h"

#include <gtest/gtest.h>

#include <climits>

using Response = LoopbackHttpServer::Response;

namespace
{
    // The replies below are judged against this running version, whatever
    // the project's own version is.
    const juce::String runningVersion { "1.0.6" };

    // The version is pasted into the JSON unquoted, so callers pass "\"1.0.7\"" for a JSON string
    // and plain 1.1 for a JSON number, which the service does not take as a version.
    juce::String versionReply (const juce::String& version, const juce::String& windowsUrl = "https://dl.example.com/Setup.exe")
    {
        return "{\"version\":" + version + ",\"macos_url\":\"https://dl.example.com/Setup.pkg\",\"windows_url\":\"" + windowsUrl + "\"}";
    }

    // The body is built from raw bytes with an explicit length rather than through juce::String,
    // so malformed text and embedded bytes reach the client exactly as written.
    Response bytesReply (const std::string& body)
    {
        Response r;
        r.body = juce::MemoryBlock (body.data(), body.size());
        return r;
    }

    // The fixed seed makes the installer bytes the same on every run, so a byte-exact comparison
    // of the saved file is repeatable.
    juce::MemoryBlock randomBytes (int size, juce::int64 seed)
    {
        juce::Random r (seed);
        juce::MemoryBlock b ((size_t) size);
        r.fillBitsRandomly (b.getData(), b.getSize());
        return b;
    }
}

// parseVersion yields three ints, reads left to right and stops at the first mismatch; fields it
// never reaches stay 0. For "1 .2.3" it reads 1, finds a blank where a point must be and gives {1,
// 0, 0}, and a field too large for int is clamped to INT_MAX.
TEST (VersionService, ParsesVersionsAsScanfDoes)
{
    const struct
    {
        const char* text;
        std::array<int, 3> expected;
    } cases[] = {
        { "1.0.6", { 1, 0, 6 } },
        { "1.1", { 1, 1, 0 } },
        { "2", { 2, 0, 0 } },
        { "abc", { 0, 0, 0 } },
        { "", { 0, 0, 0 } },
        { " 1. 2.3", { 1, 2, 3 } },            // blanks before a number are skipped
        { "1 .2.3", { 1, 0, 0 } },             // but the points must follow at once
        { "1.0.6-beta", { 1, 0, 6 } },
        { "-1.+2.3", { -1, 2, 3 } },
        { "99999999999.0.1", { INT_MAX, 0, 1 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VersionService::parseVersion (c.text), c.expected) << c.text;

    // The base address ends in a slash, and the path and query are added after it without doubling
    // that slash.
    EXPECT_EQ (VersionService::makeCheckUrl ("https://svc.example.com/").toString (true),
               "https://svc.example.com/api/version?product=2&platform=windows");
}

// An update is reported only for a 200 reply that is well-formed JSON holding a quoted version
// greater than 1.0.6 when compared as numbers. For "1.0.10" the last field gives 10 > 6, so it
// counts as newer even though it sorts lower as text. A large number elsewhere in the object does
// not cause the reply to be refused.
TEST (UpdateService, VersionReplies)
{
    const struct
    {
        const char* name;
        Response response;
        bool update;
    } cases[] = {
        { "newer patch", Response::text (200, versionReply ("\"1.0.7\"")), true },
        { "same", Response::text (200, versionReply ("\"1.0.6\"")), false },
        { "older", Response::text (200, versionReply ("\"1.0.5\"")), false },
        { "newer major", Response::text (200, versionReply ("\"2.0\"")), true },
        { "newer minor", Response::text (200, versionReply ("\"1.1\"")), true },
        { "older major", Response::text (200, versionReply ("\"0.9.9\"")), false },
        { "numbers, not text order", Response::text (200, versionReply ("\"1.0.10\"")), true },
        { "version as a number", Response::text (200, versionReply ("1.1")), false },
        { "version not numbers", Response::text (200, versionReply ("\"abc\"")), false },
        { "no version", Response::text (200, "{\"windows_url\":\"https://x/y.exe\"}"), false },
        { "array", Response::text (200, "[\"1.0.7\"]"), false },
        { "not JSON", Response::text (200, "<html>1.0.7</html>"), false },
        { "empty", Response::text (200, ""), false },
        { "not found", Response::text (404, versionReply ("\"1.0.7\"")), false },
        { "server error", Response::text (503, versionReply ("\"1.0.7\"")), false },
        { "deep nesting", Response::text (200, juce::String::repeatedString ("[", 60000) + versionReply ("\"1.0.7\"")), false },
        { "huge body", Response::text (200, versionReply ("\"1.0.7\"") + juce::String::repeatedString (" ", 1 << 20)), false },
        // Hostile replies: refused before the text is made or parsed.
        { "not UTF-8 after the object", bytesReply (std::string ("{}\xf0", 3)), false },
        { "not UTF-8 in the version", bytesReply ("{\"version\":\"1.0.7\xff\"}"), false },
        { "sign at the end", bytesReply ("[-"), false },
        { "sign in a member", bytesReply ("{\"version\":\"1.0.7\",\"x\":-"), false },
        { "escape at the end", bytesReply ("{\"version\":\"\\u"), false },
        { "lone surrogate escape", bytesReply ("{\"version\":\"1.0.7\\ud800\"}"), false },
        { "escaped zero in the version", bytesReply ("{\"version\":\"1.0.7\\u0000\"}"), false },
        { "overflowing number", bytesReply ("{\"n\":99999999999999999999999999,\"version\":\"1.0.7\",\"windows_url\":\"https://dl.example.com/Setup.exe\",\"macos_url\":\"https://dl.example.com/Setup.pkg\"}"), true },
        { "single quotes", bytesReply ("{'version':'1.0.7'}"), false },
        { "trailing garbage", bytesReply (versionReply ("\"1.0.7\"").toStdString() + "x"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The handler captures c by reference, which holds because the server is created and
        // destroyed within the same loop iteration.
        LoopbackHttpServer server ([&] (const LoopbackHttpServer::Request&) { return c.response; });
        juce::ThreadPool pool (1);
        UpdateService updates (pool, server.getAddress(), runningVersion);

        updates.startVersionCheck();
        // The assert ends the test if the check never finishes, rather than letting it read flags
        // while the check is still running.
        ASSERT_TRUE (waitUntilIdle (pool));

        EXPECT_EQ (updates.isUpdateAvailable(), c.update);
        const auto requests = server.getRequests();
        // Each check sends exactly one GET, whatever the reply turns out to be.
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].method, "GET");
        EXPECT_EQ (requests[0].target, "/api/version?product=2&platform=windows");

        if (c.update)
        {
            EXPECT_EQ (updates.getWindowsUpdateUrl().toString (true), "https://dl.example.com/Setup.exe");
            EXPECT_EQ (updates.getMacUpdateUrl().toString (true), "https://dl.example.com/Setup.pkg");
        }
        else
        {
            // Without an update, no download address is kept from the reply.
            EXPECT_TRUE (updates.getWindowsUpdateUrl().isEmpty());
        }
    }
}

// The server is destroyed at the end of the inner block, so the address points at a port nothing
// listens on. The service is built without a running version here.
TEST (UpdateService, RefusedConnectionMeansNoUpdate)
{
    juce::String address;
    {
        LoopbackHttpServer closed ([] (const LoopbackHttpServer::Request&) { return Response::text (200, ""); });
        address = closed.getAddress();
    }

    juce::ThreadPool pool (1);
    UpdateService updates (pool, address);
    updates.startVersionCheck();
    ASSERT_TRUE (waitUntilIdle (pool));
    EXPECT_FALSE (updates.isUpdateAvailable());
}

// Constructing the service sends nothing. Two calls before the pool goes idle and one after it
// still produce a single request.
TEST (UpdateService, ChecksOncePerInstanceAndOnlyWhenAsked)
{
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { return Response::text (200, versionReply ("\"1.0.7\"")); });
    juce::ThreadPool pool (1);
    UpdateService updates (pool, server.getAddress(), runningVersion);

    ASSERT_TRUE (waitUntilIdle (pool));
    EXPECT_EQ (server.getNumRequests(), 0);

    updates.startVersionCheck();
    updates.startVersionCheck();
    ASSERT_TRUE (waitUntilIdle (pool));
    updates.startVersionCheck();
    ASSERT_TRUE (waitUntilIdle (pool));

    EXPECT_EQ (server.getNumRequests(), 1);
    EXPECT_TRUE (updates.isUpdateAvailable());
}

// This server accepts the request and never answers, so only a cancel from the UpdateService
// destructor can end the job. removeAllJobs returns true only if the job finishes within 5000 ms.
TEST (UpdateService, UnansweredCheckDoesNotDelayDestruction)
{
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { Response r; r.hang = true; return r; });
    juce::ThreadPool pool (1);
    {
        UpdateService updates (pool, server.getAddress());
        updates.startVersionCheck();
        // Waiting until the request has reached the server means the destructor has to cancel a
        // job that is already in flight, not one that has not started.
        ASSERT_TRUE (server.waitForRequests (1, 20000));
    }
    // Without the cancel the request would wait out its ten-second time-out.
    EXPECT_TRUE (pool.removeAllJobs (true, 5000));
}

// The name is the last path segment, percent-decoded, with the query and fragment dropped. Leading
// dots and blanks are stripped, and backslashes and '~' are removed; a fixed fallback name is used
// when nothing is left. Example: "%20.bashrc" decodes to " .bashrc", and stripping the leading
// blank and dot leaves "bashrc".
TEST (UpdateService, FileNames)
{
    const struct
    {
        const char* url;
        const char* name;
    } cases[] = {
        { "https://dl.example.com/releases/Setup%20File.exe", "Setup File.exe" },
        { "https://dl.example.com/a%20b%20c.exe?token=abc#part", "a b c.exe" },
        { "https://dl.example.com/releases/", "Lumivane update" },
        { "https://dl.example.com/..", "Lumivane update" },
        { "https://dl.example.com/.hidden.exe", "hidden.exe" },
        { "https://dl.example.com/a\\..\\b.exe", "a..b.exe" },
        { "https://dl.example.com/x%2F..%2Fy.exe", "x%2F..%2Fy.exe" },   // stays one name in the folder
        { "Setup.exe", "Setup.exe" },
        // A leading '~' would resolve to a home folder: no '~' is kept.
        { "https://dl.example.com/~", "Lumivane update" },
        { "https://dl.example.com/~root", "root" },
        { "https://dl.example.com/a~b.exe", "ab.exe" },
        { "https://dl.example.com/.~/..", "Lumivane update" },
        { "https://dl.example.com/%20.bashrc", "bashrc" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateService::fileNameForUrl (juce::URL (c.url)), c.name) << c.url;
}

// The installer is 300 * 1024 + 7 = 307207 bytes. The server handler goes through the files and
// windowsPath members at request time, so a test can reassign them. They are declared before
// server so they already exist when the server starts answering, and updates is declared last so
// it is destroyed before the pool and the server.
struct UpdateDownload : public ::testing::Test
{
    juce::MemoryBlock installer = randomBytes (300 * 1024 + 7, 42);
    std::function<Response (const juce::String& path)> files = [this] (const juce::String& path)
    {
        if (path.startsWith ("/files/Setup%20File.exe"))
        {
            Response r;
            r.body = installer;
            return r;
        }
        return Response::text (404, "<html>no</html>");
    };

    juce::String windowsPath = "/files/Setup%20File.exe";
    LoopbackHttpServer server { [this] (const LoopbackHttpServer::Request& r)
    {
        if (r.target.startsWith ("/api/version"))
            return Response::text (200, versionReply ("\"1.0.7\"", server.url (windowsPath)));
        return files (r.target);
    } };

    TempFolder folder;
    juce::ThreadPool pool { 1 };
    std::unique_ptr<UpdateService> updates;

    // A new service is built each time because a service checks only once per instance.
    void checkForUpdate()
    {
        updates = std::make_unique<UpdateService> (pool, server.getAddress(), runningVersion);
        updates->startVersionCheck();
        ASSERT_TRUE (waitUntilIdle (pool));
        ASSERT_TRUE (updates->isUpdateAvailable());
    }

    // The fixture folder is passed as if a user had picked it, together with the Windows URL taken
    // from the version reply.
    void download()
    {
        updates->onDownloadFolderChosen (folder.get(), updates->getWindowsUpdateUrl());
        ASSERT_TRUE (waitUntilIdle (pool));
    }
};

// The saved name is the decoded last segment: "%20" becomes a blank. downloadsEnded goes from 0 to
// 1 once the download finishes.
TEST_F (UpdateDownload, SavesTheInstallerByteExactlyUnderADecodedName)
{
    checkForUpdate();
    EXPECT_EQ (updates->getDownloadState(), UpdateService::notStarted);
    EXPECT_EQ (updates->getDownloadsEnded(), 0);

    download();
    EXPECT_EQ (updates->getDownloadState(), UpdateService::finished);
    EXPECT_EQ (updates->getDownloadsEnded(), 1);
    EXPECT_EQ (updates->getDownloadFolderPath(), folder.get().getFullPathName());
    EXPECT_EQ (fileNamesIn (folder.get()), juce::StringArray ({ "Setup File.exe" }));

    juce::MemoryBlock saved;
    ASSERT_TRUE ((folder / "Setup File.exe").loadFileAsData (saved));
    EXPECT_EQ (saved, installer);
    EXPECT_EQ (updates->getDownloadedFile(), folder / "Setup File.exe");
}

// The existing file is left alone. Each download takes the next free numbered name, so the first
// is saved as "(2)" and the second as "(3)", and the byte check is made on "(3)".
TEST_F (UpdateDownload, NeverOverwritesOrAppendsToAnExistingFile)
{
    ASSERT_TRUE ((folder / "Setup File.exe").replaceWithText ("mine"));
    checkForUpdate();

    download();
    download();
    EXPECT_EQ (updates->getDownloadState(), UpdateService::finished);
    EXPECT_EQ (fileNamesIn (folder.get()), juce::StringArray ({ "Setup File (2).exe", "Setup File (3).exe", "Setup File.exe" }));
    EXPECT_EQ ((folder / "Setup File.exe").loadFileAsString(), "mine");

    juce::MemoryBlock saved;
    ASSERT_TRUE ((folder / "Setup File (3).exe").loadFileAsData (saved));
    EXPECT_EQ (saved, installer);
}

// Each case replaces the file handler. "short body" announces 100 bytes more than it sends,
// "hang-up mid-body" sends 1000 of an announced 5000 bytes, and an https redirect and a 404 page
// also count as failures.
TEST_F (UpdateDownload, FailuresLeaveNoFileBehind)
{
    const struct
    {
        const char* name;
        std::function<Response()> response;
    } cases[] = {
        { "not found", [] { return Response::text (404, "<html>error page</html>"); } },
        { "short body", [this] { Response r; r.body = installer; r.announcedLength = (juce::int64) installer.getSize() + 100; return r; } },
        { "redirect to https", [this] { return Response::redirect ("https://127.0.0.1:" + juce::String (server.getPort()) + "/x.exe"); } },
        { "hang-up mid-body", [this] { Response r; r.body = installer; r.body.setSize (1000); r.announcedLength = 5000; return r; } },
    };

    ASSERT_TRUE ((folder / "Setup File.exe").replaceWithText ("mine"));
    checkForUpdate();

    int ended = updates->getDownloadsEnded();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The handler captures c by reference and is called only during this iteration's download,
        // while c is still alive.
        files = [&] (const juce::String&) { return c.response(); };
        download();
        EXPECT_EQ (updates->getDownloadState(), UpdateService::failed);
        // Each failure counts as a new outcome, so a retry that fails again
        // is told apart from the one before.
        EXPECT_EQ (updates->getDownloadsEnded(), ++ended);
        // Only the file placed there by the test remains, so a failed download leaves neither a
        // partial file nor a temporary file in the folder.
        EXPECT_EQ (fileNamesIn (folder.get()), juce::StringArray ({ "Setup File.exe" }));
        EXPECT_EQ ((folder / "Setup File.exe").loadFileAsString(), "mine");
    }
}

TEST_F (UpdateDownload, NamesFromTheAddressStayInTheChosenFolder)
{
    // A '~' kept in the name would have sent the file to this home folder.
    TempFolder home;
    // HOME points at an empty folder, so a file written through a '~' path would show up there and
    // fail the last check.
    const ScopedEnvironmentVariable homeVariable ("HOME", home.get().getFullPathName().toRawUTF8());
    files = [this] (const juce::String&) { Response r; r.body = installer; return r; };

    const struct
    {
        const char* path;
        const char* name;
    } cases[] = {
        { "/files/~", "Lumivane update" },
        { "/files/~root", "root" },
        { "/files/%20.profile", "profile" },
    };

    juce::StringArray expected;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // windowsPath is read when the version request is served, so the new service created by
        // checkForUpdate advertises this path.
        windowsPath = c.path;
        checkForUpdate();
        download();
        EXPECT_EQ (updates->getDownloadState(), UpdateService::finished);
        EXPECT_EQ (updates->getDownloadedFile(), folder / c.name);

        // The temporary file was in the folder and is gone.
        expected.add (c.name);
        // The expected names are kept sorted so they can be compared with the list returned by
        // fileNamesIn.
        expected.sort (false);
        EXPECT_EQ (fileNamesIn (folder.get()), expected);
    }

    EXPECT_EQ (fileNamesIn (home.get()), juce::StringArray());
}

// downloadUpdate with no update known does not start choosing a folder. After that, an empty File,
// a missing folder and a plain file are each refused as targets.
TEST_F (UpdateDownload, NothingHappensWithoutAnUpdateOrAFolder)
{
    updates = std::make_unique<UpdateService> (pool, server.getAddress());
    updates->downloadUpdate();
    EXPECT_FALSE (updates->isChoosingFolder());

    checkForUpdate();
    for (const auto& chosen : { juce::File(), folder / "missing", folder / "plain-file" })
    {
        (folder / "plain-file").replaceWithText ("x");
        updates->onDownloadFolderChosen (chosen, updates->getWindowsUpdateUrl());
        ASSERT_TRUE (waitUntilIdle (pool));
    }

    EXPECT_EQ (updates->getDownloadState(), UpdateService::notStarted);
    EXPECT_EQ (updates->getDownloadFolderPath(), "");
    EXPECT_EQ (server.getNumRequests(), 1);   // the version check only
}
