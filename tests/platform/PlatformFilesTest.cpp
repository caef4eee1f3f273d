/*
 * Tests the file-system helpers. They cover choosing the roaming, socket and private user folders
 * from the XDG and HOME variables; creating and checking 0700 folders; replacing file contents
 * whole; locking through a guard file; creating fresh private files under random names; and
 * removing temporary files left by a killed save. ScopedEnvironmentVariable sets or clears a
 * variable for a single block. Cases that need another owner chown to a second uid, so they only
 * run as root. The concurrency tests race threads or fork processes against the helpers, then
 * count bad reads, final values or leftover files.
 */
#include "platform/PlatformFiles.h"
#include "platform/LocalSockets.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // lstat reports a link's own mode, not its target's. The mask keeps the permission, setuid,
    // setgid and sticky bits, and a failed lstat leaves the zeroed struct, giving 0.
    mode_t modeOf (const juce::File& f)
    {
        struct stat info {};
        ::lstat (f.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 07777;
    }

    constexpr uid_t otherUser = 65534;
}

TEST (RoamingDataFolder, FollowsXdgThenHome)
{
    TempFolder temp;
    auto config = (temp / "cfg").getFullPathName();
    auto home = (temp / "home").getFullPathName();

    {
        // An absolute XDG_CONFIG_HOME is used as given, ahead of HOME.
        ScopedEnvironmentVariable xdg ("XDG_CONFIG_HOME", config.toRawUTF8());
        ScopedEnvironmentVariable h ("HOME", home.toRawUTF8());
        EXPECT_EQ (platform::getRoamingDataFolder().getFullPathName(), config);
    }
    {
        // A relative XDG value is ignored, never used against the current folder.
        ScopedEnvironmentVariable xdg ("XDG_CONFIG_HOME", "relative/config");
        ScopedEnvironmentVariable h ("HOME", home.toRawUTF8());
        EXPECT_EQ (platform::getRoamingDataFolder().getFullPathName(), home + "/.config");
    }
    {
        // With neither variable usable, the test accepts either an empty File or an absolute
        // folder named .config taken from some other source.
        ScopedEnvironmentVariable xdg ("XDG_CONFIG_HOME", nullptr);
        ScopedEnvironmentVariable h ("HOME", "not/absolute");
        auto folder = platform::getRoamingDataFolder();
        EXPECT_TRUE (folder == juce::File() || folder.getFullPathName().startsWithChar ('/'));
        EXPECT_TRUE (folder == juce::File() || folder.getFileName() == ".config");
    }
}

TEST (PrivateFolder, CreatedLevelsAre0700AndChecked)
{
    TempFolder temp;
    auto nested = temp / "a/b/c";

    // Every missing level is created 0700, not just the last one: both a and a/b/c are checked.
    ASSERT_TRUE (platform::createPrivateFolder (nested));
    EXPECT_EQ (modeOf (temp / "a"), 0700u);
    EXPECT_EQ (modeOf (nested), 0700u);
    EXPECT_TRUE (platform::isPrivateFolder (nested));

    EXPECT_FALSE (platform::createPrivateFolder (juce::File()));

    // A regular file in the way is not a folder.
    ASSERT_TRUE ((temp / "file").replaceWithText ("x"));
    // A regular file standing where a parent level should be makes creation fail.
    EXPECT_FALSE (platform::createPrivateFolder (temp / "file/sub"));
}

TEST (PrivateFolder, RefusesOpenLinkedOrForeignFolders)
{
    TempFolder temp;
    auto folder = temp / "f";
    ASSERT_TRUE (platform::createPrivateFolder (folder));
    ASSERT_TRUE (platform::isPrivateFolder (folder));

    ::chmod (folder.getFullPathName().toRawUTF8(), 0770);
    // Any group or other permission bit makes the folder not private, even execute alone as in
    // 0701.
    EXPECT_FALSE (platform::isPrivateFolder (folder));
    ::chmod (folder.getFullPathName().toRawUTF8(), 0701);
    EXPECT_FALSE (platform::isPrivateFolder (folder));
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);

    auto link = temp / "link";
    ASSERT_EQ (::symlink (folder.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // A link to a private folder is still refused, so the check does not follow links.
    EXPECT_FALSE (platform::isPrivateFolder (link));

    if (geteuid() == 0)
    {
        ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), otherUser, otherUser), 0);
        EXPECT_FALSE (platform::isPrivateFolder (folder));
    }
}

TEST (SocketFolder, RuntimeFolderWhenOursElseTmp)
{
    TempFolder temp;
    // The fallback is a fixed folder under /tmp, named with the effective uid.
    const auto fallback = "/tmp/brisvalesound-" + juce::String ((int) geteuid());

    {
        ScopedEnvironmentVariable runtime ("XDG_RUNTIME_DIR", temp.get().getFullPathName().toRawUTF8());
        // An absolute runtime folder owned by us gets the socket folder as a child.
        EXPECT_EQ (platform::getDefaultSocketFolder(), temp / "brisvalesound");
    }
    {
        // A relative value is ignored in favour of the /tmp fallback.
        ScopedEnvironmentVariable runtime ("XDG_RUNTIME_DIR", "run/user");
        EXPECT_EQ (platform::getDefaultSocketFolder().getFullPathName(), fallback);
    }
    if (geteuid() == 0)
    {
        auto foreign = temp / "foreign";
        ASSERT_TRUE (foreign.createDirectory());
        ASSERT_EQ (::chown (foreign.getFullPathName().toRawUTF8(), otherUser, otherUser), 0);
        ScopedEnvironmentVariable runtime ("XDG_RUNTIME_DIR", foreign.getFullPathName().toRawUTF8());
        // A runtime folder owned by another uid is passed over as well.
        EXPECT_EQ (platform::getDefaultSocketFolder().getFullPathName(), fallback);
    }
}

TEST (SocketFolder, PreparedPrivateOrRefused)
{
    TempFolder temp;
    auto folder = temp / "sockets";
    ASSERT_TRUE (platform::prepareSocketFolder (folder));
    EXPECT_EQ (modeOf (folder), 0700u);

    // An existing folder is checked, never repaired.
    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
    // 0777 is refused, not tightened, unlike preparePrivateUserFolder below, which resets its own
    // folder to 0700.
    EXPECT_FALSE (platform::prepareSocketFolder (folder));
    EXPECT_FALSE (platform::prepareSocketFolder (juce::File()));
}

TEST (ReplaceFileContents, ReadersNeverSeeMissingOrPartialFiles)
{
    TempFolder temp;
    auto target = temp / ".connections.registry";

    // Versions of very different sizes make a partial write visible.
    std::vector<std::string> versions;
    // The sizes are 1, 50001, 100001 and 150001 bytes of a, b, c and d. A torn read would
    // therefore give a length or a mix of letters that matches no version.
    for (int i = 0; i < 4; ++i)
        versions.push_back (std::string ((size_t) (1 + i * 50000), (char) ('a' + i)));

    ASSERT_TRUE (platform::replaceFileContents (target, versions[0]));

    std::atomic<bool> done { false };
    std::atomic<int> badReads { 0 }, reads { 0 };

    // The reader loops until all writers have finished. A failed read, or contents equal to no
    // whole version, counts as bad, so any moment with the file missing or partly written would
    // show.
    std::thread reader ([&]
    {
        while (! done)
        {
            std::string contents;

            if (! platform::readFileBytes (target, contents)
                 || std::find (versions.begin(), versions.end(), contents) == versions.end())
                ++badReads;

            ++reads;
        }
    });

    std::vector<std::thread> writers;
    // Three writers make 60 replacements each, starting at different versions so that writes of
    // different sizes overlap.
    for (int w = 0; w < 3; ++w)
        writers.emplace_back ([&, w]
        {
            for (int i = 0; i < 60; ++i)
                EXPECT_TRUE (platform::replaceFileContents (target, versions[(size_t) ((i + w) % 4)]));
        });

    for (auto& t : writers)
        t.join();

    done = true;
    reader.join();

    EXPECT_EQ (badReads.load(), 0);
    EXPECT_GT (reads.load(), 0);
    // Only the target remains, so no temporary file from a replacement was left behind, and the
    // target is 0600.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
    EXPECT_EQ (modeOf (target), 0600u);
}

TEST (ExclusiveFileLock, SerialisesReadModifyWrite)
{
    TempFolder temp;
    auto counter = temp / "counter";
    // The lock is taken on a separate guard file, so the counter itself can be replaced while the
    // lock is held.
    auto guard = temp / "counter.flock";
    ASSERT_TRUE (platform::replaceFileContents (counter, "0"));

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&]
        {
            for (int i = 0; i < 50; ++i)
            {
                // Each increment reads and rewrites the counter under the lock. Four threads times
                // 50 increments give 200, and any overlap would lose an update.
                platform::ExclusiveFileLock lock (guard, 10000);
                ASSERT_TRUE (lock.isLocked());
                std::string text;
                ASSERT_TRUE (platform::readFileBytes (counter, text));
                platform::replaceFileContents (counter, std::to_string (std::stoi (text) + 1));
            }
        });

    for (auto& t : threads)
        t.join();

    std::string text;
    ASSERT_TRUE (platform::readFileBytes (counter, text));
    EXPECT_EQ (text, "200");
}

TEST (ExclusiveFileLock, GivesUpAfterItsTimeout)
{
    TempFolder temp;
    auto guard = temp / "g.flock";
    // A timeout of 0 still locks when no one else holds the guard.
    platform::ExclusiveFileLock first (guard, 0);
    ASSERT_TRUE (first.isLocked());

    // While first holds the guard, second gives up after its timeout and reports that it is not
    // locked.
    platform::ExclusiveFileLock second (guard, 20);
    EXPECT_FALSE (second.isLocked());

    platform::ExclusiveFileLock nowhere (juce::File(), 20);
    EXPECT_FALSE (nowhere.isLocked());
}

TEST (FileHelpers, CreateAndReadRefuseNonFiles)
{
    TempFolder temp;
    auto file = temp / "empty";
    ASSERT_TRUE (platform::createFileIfMissing (file));
    EXPECT_EQ (modeOf (file), 0600u);

    // contents starts out non-empty, so the check shows that readFileBytes replaces it rather than
    // appending to it.
    std::string contents = "stale";
    EXPECT_TRUE (platform::readFileBytes (file, contents));
    EXPECT_TRUE (contents.empty());

    // An existing file is never truncated.
    ASSERT_TRUE (platform::replaceFileContents (file, "kept"));
    // Calling it again on the existing file succeeds and leaves its text in place.
    ASSERT_TRUE (platform::createFileIfMissing (file));
    ASSERT_TRUE (platform::readFileBytes (file, contents));
    EXPECT_EQ (contents, "kept");

    // Both helpers refuse a folder, and a missing file is a failed read.
    EXPECT_FALSE (platform::createFileIfMissing (temp.get()));
    EXPECT_FALSE (platform::readFileBytes (temp.get(), contents));
    EXPECT_FALSE (platform::readFileBytes (temp / "missing", contents));
}

TEST (PrivateUserFolder, RuntimeFolderWhenOursElseCacheMadeOrRepairedTo0700)
{
    TempFolder temp;
    const auto runtime = temp / "run";
    const auto cache = temp / "cache";
    ASSERT_TRUE (platform::createPrivateFolder (runtime));
    // The cache variable is set for the first two blocks; the third block clears it.
    ScopedEnvironmentVariable cacheHome ("XDG_CACHE_HOME", cache.getFullPathName().toRawUTF8());

    {
        ScopedEnvironmentVariable r ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8());
        // Inside a private runtime folder, the child folder is created 0700.
        EXPECT_EQ (platform::preparePrivateUserFolder ("exports"), runtime.getChildFile ("exports"));
        EXPECT_EQ (modeOf (runtime.getChildFile ("exports")), 0700u);

        // Our own folder opened up is closed again.
        ::chmod ((runtime.getChildFile ("exports")).getFullPathName().toRawUTF8(), 0777);
        EXPECT_EQ (platform::preparePrivateUserFolder ("exports"), runtime.getChildFile ("exports"));
        EXPECT_EQ (modeOf (runtime.getChildFile ("exports")), 0700u);
    }
    {
        ScopedEnvironmentVariable r ("XDG_RUNTIME_DIR", "run/user");
        // A relative runtime folder falls back to the cache folder, and the cache folder itself is
        // also created 0700.
        EXPECT_EQ (platform::preparePrivateUserFolder ("exports"), cache.getChildFile ("exports"));
        EXPECT_EQ (modeOf (cache), 0700u);
        EXPECT_EQ (modeOf (cache.getChildFile ("exports")), 0700u);
    }
    {
        ScopedEnvironmentVariable r ("XDG_RUNTIME_DIR", nullptr);
        ScopedEnvironmentVariable c ("XDG_CACHE_HOME", nullptr);
        ScopedEnvironmentVariable h ("HOME", (temp / "home").getFullPathName().toRawUTF8());
        // With neither variable set, the cache folder is HOME/.cache.
        EXPECT_EQ (platform::preparePrivateUserFolder ("exports"), temp / "home/.cache/exports");
    }
}

TEST (PrivateUserFolder, RefusesALinkAFileOrSomeoneElsesFolder)
{
    TempFolder temp, elsewhere;
    // The runtime folder is a fresh temp folder. elsewhere is opened to 0755, so a chmod made
    // through the link would show.
    ScopedEnvironmentVariable r ("XDG_RUNTIME_DIR", temp.get().getFullPathName().toRawUTF8());
    ::chmod (elsewhere.get().getFullPathName().toRawUTF8(), 0755);

    ASSERT_EQ (::symlink (elsewhere.get().getFullPathName().toRawUTF8(), (temp / "linked").getFullPathName().toRawUTF8()), 0);
    // The link is refused and elsewhere keeps 0755, so the helper did not tighten the folder
    // behind the link.
    EXPECT_EQ (platform::preparePrivateUserFolder ("linked"), juce::File());
    EXPECT_EQ (modeOf (elsewhere.get()), 0755u);

    ASSERT_TRUE ((temp / "plain").replaceWithText ("x"));
    EXPECT_EQ (platform::preparePrivateUserFolder ("plain"), juce::File());
    // A name that climbs out with .. is refused.
    EXPECT_EQ (platform::preparePrivateUserFolder ("../escape"), juce::File());

    if (geteuid() == 0)
    {
        ASSERT_TRUE ((temp / "foreign").createDirectory());
        ASSERT_EQ (::chown ((temp / "foreign").getFullPathName().toRawUTF8(), otherUser, otherUser), 0);
        EXPECT_EQ (platform::preparePrivateUserFolder ("foreign"), juce::File());
    }
}

TEST (NewPrivateFile, WrittenWhole0600UnderAFreshName)
{
    TempFolder temp;
    const std::string bytes (100000, 'm');

    // umask 0277 would clear the owner's write bit along with every group and other bit. The files
    // still come out 0600, so the mode does not depend on the umask.
    const auto oldMask = ::umask (0277);   // would take the owner's write bit
    const auto first = platform::writeNewPrivateFile (temp.get(), "temp_", ".mid", bytes.data(), bytes.size());
    const auto second = platform::writeNewPrivateFile (temp.get(), "temp_", ".mid", bytes.data(), bytes.size());
    ::umask (oldMask);

    ASSERT_TRUE (first.existsAsFile());
    EXPECT_EQ (modeOf (first), 0600u);
    EXPECT_EQ (first.getParentDirectory(), temp.get());
    // The name is the prefix, sixteen random characters and the suffix, and a second call with the
    // same arguments gets a different name.
    EXPECT_TRUE (first.getFileName().matchesWildcard ("temp_????????????????.mid", false));
    EXPECT_NE (first, second);

    std::string read;
    ASSERT_TRUE (platform::readFileBytes (first, read));
    EXPECT_EQ (read, bytes);
}

TEST (NewPrivateFile, EntriesAtTheDrawnNamesAreSkippedNeverFollowed)
{
    TempFolder temp, outside;
    const auto kept = outside / "kept";
    ASSERT_TRUE (kept.replaceWithText ("keep"));

    // The names are f plus the random bits as sixteen hex digits, which is the form
    // writeNewPrivateFile produces for prefix f and no suffix.
    auto name = [] (uint64_t bits) { return juce::String::formatted ("f%016llx", (unsigned long long) bits); };
    auto link = [&] (uint64_t bits, const juce::File& target)
    {
        return ::symlink (target.getFullPathName().toRawUTF8(), (temp / name (bits)).getFullPathName().toRawUTF8()) == 0;
    };

    // Every name the source can give is taken: a dangling link (which a
    // plain create would follow), a link to a file, a file and a folder.
    ASSERT_TRUE (link (0, outside / "made"));
    ASSERT_TRUE (link (1, kept));
    ASSERT_TRUE ((temp / name (2)).replaceWithText ("planted"));
    ASSERT_TRUE ((temp / name (3)).createDirectory());

    uint64_t drawn = 0;
    // This source keeps cycling through the four taken names, 0, 1, 2, 3, 0 and so on, so every
    // attempt hits an existing entry.
    const platform::RandomBits fourNames = [&] { return std::optional<uint64_t> (drawn++ % 4); };
    EXPECT_EQ (platform::writeNewPrivateFile (temp.get(), "f", "", "new", 3, fourNames), juce::File());
    // The writer draws exactly maxNewFileNames times before giving up, and nothing is created
    // through any of the links.
    EXPECT_EQ (drawn, (uint64_t) platform::maxNewFileNames);
    EXPECT_EQ (fileNamesIn (outside.get()), juce::StringArray { "kept" });
    EXPECT_EQ (kept.loadFileAsString(), "keep");
    EXPECT_EQ ((temp / name (2)).loadFileAsString(), "planted");

    // The first free name is taken.
    drawn = 0;
    // Counting up from 0, names 0 to 3 are taken, so 4 is the first free one.
    const auto made = platform::writeNewPrivateFile (temp.get(), "f", "", "new", 3, [&] { return std::optional<uint64_t> (drawn++); });
    EXPECT_EQ (made, temp / name (4));
    EXPECT_EQ (made.loadFileAsString(), "new");
    EXPECT_EQ (fileNamesIn (outside.get()), juce::StringArray { "kept" });

    // No random bits, no file.
    EXPECT_EQ (platform::writeNewPrivateFile (temp.get(), "f", "", "new", 3, [] { return std::optional<uint64_t>(); }), juce::File());
    // Four planted entries plus the one file made; the failed call added nothing.
    EXPECT_EQ (fileNamesIn (temp.get()).size(), 5);
}

TEST (NewPrivateFile, OnlyInARealFolderOfOursClosedToOthers)
{
    TempFolder temp;
    const auto open = temp / "open";
    ASSERT_TRUE (platform::createPrivateFolder (open));
    ::chmod (open.getFullPathName().toRawUTF8(), 0755);
    const auto linked = temp / "linked";
    const auto target = temp / "target";
    ASSERT_TRUE (platform::createPrivateFolder (target));
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), linked.getFullPathName().toRawUTF8()), 0);

    // A 0755 folder, a link to a private folder, a missing folder and an empty File are all
    // refused, and nothing appears in open or behind the link in target.
    EXPECT_EQ (platform::writeNewPrivateFile (open, "f", "", "x", 1), juce::File());
    EXPECT_EQ (platform::writeNewPrivateFile (linked, "f", "", "x", 1), juce::File());
    EXPECT_EQ (platform::writeNewPrivateFile (temp / "missing", "f", "", "x", 1), juce::File());
    EXPECT_EQ (platform::writeNewPrivateFile (juce::File(), "f", "", "x", 1), juce::File());
    EXPECT_TRUE (fileNamesIn (open).isEmpty());
    EXPECT_TRUE (fileNamesIn (target).isEmpty());

    if (geteuid() == 0)
    {
        const auto foreign = temp / "foreign";
        ASSERT_TRUE (platform::createPrivateFolder (foreign));
        ASSERT_EQ (::chown (foreign.getFullPathName().toRawUTF8(), otherUser, otherUser), 0);
        // A private folder owned by another uid is refused too.
        EXPECT_EQ (platform::writeNewPrivateFile (foreign, "f", "", "x", 1), juce::File());
        EXPECT_TRUE (fileNamesIn (foreign).isEmpty());
    }
}

namespace
{
    // Sets both the access and the modification time to that many minutes ago; 10 minutes gives
    // now minus 600 seconds. AT_SYMLINK_NOFOLLOW dates a link itself, not its target.
    void makeOld (const juce::File& f, int minutes)
    {
        const auto seconds = ::time (nullptr) - minutes * 60;
        const struct timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
        ASSERT_EQ (::utimensat (AT_FDCWD, f.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    // A save killed while it wrote: a child process creates, locks and
    // writes a temporary file of ours and is killed before renaming it.
    void killedSave (const juce::File& temporary)
    {
        const auto path = temporary.getFullPathName().toStdString();
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            // O_EXCL creates the file fresh. The child then holds an exclusive flock and has
            // written four bytes when it kills itself, which leaves a partial file whose lock is
            // released when the process dies.
            const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd >= 0 && ::flock (fd, LOCK_EX) == 0 && ::write (fd, "half", 4) == 4)
                ::kill (::getpid(), SIGKILL);
            ::_exit (1);
        }

        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        // If any step fails, the child exits with status 1 instead, and this check catches it.
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);
    }
}

TEST (TemporaryFiles, AKilledSavesFileGoesAtTheNextWriteALiveOneNever)
{
    TempFolder temp;
    // The killed-save names start with a dot and end in .tmp- plus six letters or digits, as in
    // Ab12Cd and 000000.
    const auto killedSettings = temp / "..config.user.tmp-Ab12Cd";
    const auto killedPreset = temp / ".Dense verb.lumivane.tmp-000000";
    killedSave (killedSettings);
    killedSave (killedPreset);

    // A live save of another instance, as old as any stale file.
    platform::TemporaryFile live (temp / "Other.lumivane");
    // The test keeps this temporary file open; its name is a dot, the target's name and .tmp-.
    ASSERT_TRUE (live.isOpen());
    EXPECT_EQ (live.getFile().getParentDirectory(), temp.get());
    EXPECT_TRUE (live.getFile().getFileName().startsWith (".Other.lumivane.tmp-"));

    // Young files (a save of an instance that does not lock), names not of
    // our form, a folder and a link are left alone.
    const auto young = temp / ".young.tmp-aaaaaa";
    // A missing leading dot, only five characters, or a '!' each keep a name out of the temporary
    // form.
    const auto notOurs = { temp / "notes.tmp-abcdef", temp / ".notes.tmp-abcde", temp / ".notes.tmp-abcde!" };
    const auto folderLike = temp / ".d.tmp-abcdef";
    const auto linkLike = temp / ".l.tmp-abcdef";
    const auto linked = temp / "linked";
    ASSERT_TRUE (young.replaceWithText ("y"));
    for (const auto& f : notOurs)
        ASSERT_TRUE (f.replaceWithText ("n"));
    ASSERT_TRUE (folderLike.createDirectory());
    ASSERT_TRUE (linked.replaceWithText ("kept"));
    ASSERT_EQ (::symlink (linked.getFullPathName().toRawUTF8(), linkLike.getFullPathName().toRawUTF8()), 0);

    // Everything except young is made ten minutes old. The live file and the killed files
    // therefore differ only in whether a process still holds their lock.
    for (const auto& f : { killedSettings, killedPreset, live.getFile(), folderLike, linkLike })
        makeOld (f, 10);
    for (const auto& f : notOurs)
        makeOld (f, 10);

    // The next write into the folder.
    ASSERT_TRUE (platform::replaceFileContents (temp / "a", "1"));
    // Writing any file into the folder sets off the removal, and both killed saves are gone.
    EXPECT_FALSE (killedSettings.exists());
    EXPECT_FALSE (killedPreset.exists());
    EXPECT_TRUE (live.getFile().existsAsFile());
    EXPECT_TRUE (young.existsAsFile());
    for (const auto& f : notOurs)
        EXPECT_TRUE (f.existsAsFile());
    EXPECT_TRUE (folderLike.isDirectory());
    // The link itself stays and its target keeps its text, so the removal does not follow links.
    EXPECT_TRUE (linkLike.isSymbolicLink());
    EXPECT_EQ (linked.loadFileAsString(), "kept");

    // The live save still completes.
    ASSERT_TRUE (live.write ("new", 3));
    // The live temporary file can still be written and moved onto its target.
    ASSERT_TRUE (live.replace (temp / "Other.lumivane"));
    EXPECT_EQ ((temp / "Other.lumivane").loadFileAsString(), "new");
}

TEST (TemporaryFiles, LiteralChildNames)
{
    const juce::File folder ("/tmp/chosen");
    // An ordinary name, even one with a space, gives the same File as getChildFile.
    EXPECT_EQ (platform::literalChildFile (folder, "Setup File.exe"), folder.getChildFile ("Setup File.exe"));
    // A tilde inside a name, and a name that only starts with two dots, are kept literally.
    EXPECT_EQ (platform::literalChildFile (folder, "a~b").getFullPathName(), "/tmp/chosen/a~b");
    EXPECT_EQ (platform::literalChildFile (folder, "..x").getFullPathName(), "/tmp/chosen/..x");

    // Empty and dot names, names starting with a tilde, names containing any slash, backslash or
    // newline, and absolute paths all give an empty File.
    for (const char* name : { "", ".", "..", "~", "~root", "a/b", "a\\b", "a\nb", "/etc" })
        EXPECT_EQ (platform::literalChildFile (folder, name), juce::File()) << name;
    // A 256-character name is refused as too long, and so is an empty folder.
    EXPECT_EQ (platform::literalChildFile (folder, juce::String::repeatedString ("x", 256)), juce::File());
    EXPECT_EQ (platform::literalChildFile (juce::File(), "x"), juce::File());
}
