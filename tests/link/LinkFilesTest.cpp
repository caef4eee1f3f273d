/*
 * Tests LinkFiles: its pure text helpers (line splitting and joining, registry line pieces, time
 * parsing, freshness, pipe names) and, in a temporary folder, how it creates and rewrites the lock
 * and registry files. The text tests call static functions directly. The on-disk tests build a
 * Files helper, which gives each test its own link folder and a LinkFiles bound to it. The last
 * test shows that separate LinkFiles objects on one folder can add entries at the same time
 * without losing lines.
 */
#include "LinkFiles.h"

#include "platform/PlatformFiles.h"

#include "FileProbes.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace
{
    using Lines = std::vector<std::string>;

    struct Files
    {
        // Paths of the two files inside the link folder; they are built here and not created on
        // disk by these accessors.
        juce::File registry() const { return linkFolder.getChildFile (LinkFiles::registryFileName); }
        juce::File lock() const { return linkFolder.getChildFile (LinkFiles::lockFileName); }

        // Members initialise in declaration order: the temp folder must exist before linkFolder is
        // derived from it, and linkFolder before files is bound to it.
        TempFolder temp;
        juce::File linkFolder = temp / "BrisvaleSound/Lumivane";
        LinkFiles files { linkFolder };
    };
}

// CRLF, a lone CR and a lone LF each end one line, so "a\r\r\nb" splits into "a", "" and "b". A
// trailing line end yields a final empty line, and joining always uses CRLF with no line end after
// the last line.
TEST (LinkText, SplitAndJoinLines)
{
    struct Case { std::string text; Lines lines; };
    const Case cases[] = {
        { "", {} },
        { "a", { "a" } },
        { "a\nb", { "a", "b" } },
        { "a\r\nb", { "a", "b" } },
        { "a\rb", { "a", "b" } },
        { "a\n", { "a", "" } },
        { "\r\n", { "", "" } },
        { "a\n\nb", { "a", "", "b" } },
        { "a\n\r", { "a", "", "" } },          // LF then a lone CR: two line ends
        { "a\r\r\nb", { "a", "", "b" } },
    };

    for (auto& c : cases)
        EXPECT_EQ (LinkFiles::splitLines (c.text), c.lines) << c.text;

    EXPECT_EQ (LinkFiles::joinLines ({}), "");
    EXPECT_EQ (LinkFiles::joinLines ({ "a" }), "a");
    EXPECT_EQ (LinkFiles::joinLines ({ "a", "", "b" }), "a\r\n\r\nb");
}

TEST (LinkText, RegistryLinePiecesAndTimes)
{
    EXPECT_EQ (LinkFiles::splitRegistryLine ("p 12"), (Lines { "p", "12" }));
    // Each single space or tab is a separator, so two spaces in a row leave an empty middle piece.
    EXPECT_EQ (LinkFiles::splitRegistryLine ("p  12"), (Lines { "p", "", "12" }));
    EXPECT_EQ (LinkFiles::splitRegistryLine ("p\t12 x"), (Lines { "p", "12", "x" }));
    EXPECT_EQ (LinkFiles::splitRegistryLine ("p"), (Lines { "p" }));
    EXPECT_EQ (LinkFiles::splitRegistryLine (""), (Lines { "" }));

    struct Case { std::string text; juce::int64 value; };
    // readTime takes an optional sign and the leading digits. Anything that overflows a signed
    // 64-bit value reads 0, as does text with no digits.
    const Case times[] = {
        { "1700000000000", 1700000000000 },
        { "", 0 },
        { "12abc", 12 },
        { "abc", 0 },
        { "-5", -5 },
        { "+7", 7 },
        { "9223372036854775807", std::numeric_limits<juce::int64>::max() },
        { "9223372036854775808", 0 },           // beyond 64 bits
        { "99999999999999999999999", 0 },
    };

    for (auto& c : times)
        EXPECT_EQ (LinkFiles::readTime (c.text), c.value) << c.text;
}

TEST (LinkText, RegistryFreshness)
{
    // The cut-off is 180000 ms: a time 179999 ms old is still fresh and one exactly 180000 ms old
    // is not. Subtracting the minimum int64 from now would overflow, so those cases are expected
    // to come out not fresh.
    const juce::int64 now = 1700000000000;
    const juce::int64 minTime = std::numeric_limits<juce::int64>::min();

    struct Case { juce::int64 now, time; bool fresh; };
    const Case cases[] = {
        { now, now - 179999, true },
        { now, now - 180000, false },
        { now, now, true },
        { now, now + 600000, true },    // a time in the future is fresh
        { now, 0, false },              // a missing time reads 0
        { now, minTime, false },        // no overflow
        { std::numeric_limits<juce::int64>::max(), minTime, false },
    };

    for (auto& c : cases)
        EXPECT_EQ (LinkFiles::isFresh (c.now, c.time), c.fresh) << c.time;
}

// A name has five underscore-separated pieces. The second must match a known token exactly and
// selects the first field (1 or 2 here). The id and version must be all digits and fit in 32 bits.
// The last piece uses its leading digits, but a value too large for its type rejects the whole
// name.
TEST (LinkText, PipeNames)
{
    using P = ParsedPipeName;
    struct Case { std::string name; std::optional<P> parsed; };
    const Case cases[] = {
        { "brisvalesound_glasstide_42_2_77", P { 1, 42, 2, 77 } },
        { "brisvalesound_fernhollow_7_1_0", P { 2, 7, 1, 0 } },
        { "brisvalesoundX_glasstide_42_2_77", P { 1, 42, 2, 77 } },      // piece 0 is ignored
        { "brisvalesound_glasstide___", P { 1, 0, 0, 0 } },              // empty pieces read 0
        { "brisvalesound_glasstide_1_2_77xyz", P { 1, 1, 2, 77 } },      // time: leading digits
        { "brisvalesound_glasstide_1_2_x", P { 1, 1, 2, 0 } },
        { "brisvalesound_glasstide_2147483647_2_1", P { 1, 2147483647, 2, 1 } },
        { "brisvalesound_glasstide_42_2", std::nullopt },                // four pieces
        { "brisvalesound_glasstide_42_2_77_1", std::nullopt },
        { "brisvalesound_glasstide_4a_2_1", std::nullopt },              // non-digit id
        { "brisvalesound_glasstide_-1_2_1", std::nullopt },
        { "brisvalesound_glasstide_1_2b_1", std::nullopt },
        { "brisvalesound_Glasstide_1_2_1", std::nullopt },               // case-sensitive
        { "brisvalesound_lumivane_1_2_1", std::nullopt },
        { "Brisvalesound_glasstide_1_2_1", std::nullopt },
        { "brisvalesound_glasstide_2147483648_2_1", std::nullopt },      // beyond 32 bits
        { "brisvalesound_glasstide_1_99999999999_1", std::nullopt },
        { "brisvalesound_glasstide_1_2_99999999999999999999", std::nullopt },
        { "", std::nullopt },
    };

    for (auto& c : cases)
        EXPECT_EQ (LinkFiles::parsePipeName (c.name), c.parsed) << c.name;
}

// getLinkFile creates the link folder and its parent as private folders and leaves an empty file.
// Once shutting down is set, it returns an empty File and addLockEntry writes nothing.
TEST (LinkFilesOnDisk, LinkFileCreatesPrivateFoldersAndAnEmptyFile)
{
    Files f;
    auto file = f.files.getLinkFile (LinkFiles::lockFileName);

    EXPECT_EQ (file, f.lock());
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);
    EXPECT_TRUE (platform::isPrivateFolder (f.linkFolder));
    EXPECT_TRUE (platform::isPrivateFolder (f.linkFolder.getParentDirectory()));

    f.files.setShuttingDown (true);
    EXPECT_EQ (f.files.getLinkFile (LinkFiles::lockFileName), juce::File());
    f.files.addLockEntry ("x");
    EXPECT_EQ (contentsOf (f.lock()), "");
}

TEST (LinkFilesOnDisk, DefaultFolderFollowsTheUserConfigFolder)
{
    TempFolder temp;

    {
        // The variable is restored when xdg leaves this inner scope, before temp is removed.
        ScopedEnvironmentVariable xdg ("XDG_CONFIG_HOME", temp.get().getFullPathName().toRawUTF8());
        EXPECT_EQ (LinkFiles::getDefaultFolder(), temp / "BrisvaleSound/Lumivane");
        LinkFiles files;
        files.addLockEntry ("a");
        EXPECT_EQ (contentsOf (temp / "BrisvaleSound/Lumivane/.connections.lock"), "a");
    }
}

// Adding does not check for duplicates. Removing drops every line that matches exactly, and the
// file stays on disk even when emptied.
TEST (LinkFilesOnDisk, LockEntriesAddAndRemove)
{
    Files f;
    f.files.addLockEntry ("p1");
    f.files.addLockEntry ("p2");
    f.files.addLockEntry ("p1");
    EXPECT_EQ (contentsOf (f.lock()), "p1\r\np2\r\np1");

    f.files.removeLockEntry ("p1");     // every equal line
    EXPECT_EQ (contentsOf (f.lock()), "p2");
    f.files.removeLockEntry ("P2");     // exact, case-sensitive
    EXPECT_EQ (contentsOf (f.lock()), "p2");
    f.files.removeLockEntry ("p2");
    EXPECT_EQ (contentsOf (f.lock()), "");
    EXPECT_TRUE (f.lock().existsAsFile());
}

// Only lines naming a pipe in the given list survive, and blank lines go too. The file is
// rewritten with CRLF and no trailing line end, and pipes listed but absent from the file are not
// added.
TEST (LinkFilesOnDisk, ReadLockEntriesDropsLinesForUnlistedPipes)
{
    Files f;
    ASSERT_TRUE (platform::createPrivateFolder (f.linkFolder));
    ASSERT_TRUE (platform::replaceFileContents (f.lock(), "gone\r\nkept\r\n\r\nalso\n"));

    auto entries = f.files.readLockEntries ({ "kept", "also", "notlocked" });
    EXPECT_EQ (entries, (Lines { "kept", "also" }));
    EXPECT_EQ (contentsOf (f.lock()), "kept\r\nalso");

    // No pipes at all: every line goes.
    EXPECT_TRUE (f.files.readLockEntries ({}).empty());
    EXPECT_EQ (contentsOf (f.lock()), "");
}

// "b  200" splits into "b", "" and "200", so b's time comes from the empty second piece and reads
// 0. The line itself is still kept unchanged.
TEST (LinkFilesOnDisk, ReadRegistryKeepsListedLinesAndRewritesOnlyWhenNeeded)
{
    Files f;
    ASSERT_TRUE (platform::createPrivateFolder (f.linkFolder));
    ASSERT_TRUE (platform::replaceFileContents (f.registry(), "a 100\r\nb  200\r\nc 300 extra"));

    // Every line names a listed pipe: the file is not written.
    auto before = inodeOf (f.registry());
    auto pairs = f.files.readRegistry ({ "a", "b", "c" });
    using Pairs = std::vector<std::pair<std::string, juce::int64>>;
    EXPECT_EQ (pairs, (Pairs { { "a", 100 }, { "b", 0 }, { "c", 300 } }));
    // An unchanged inode shows that the registry was not replaced when nothing had to be dropped.
    EXPECT_EQ (inodeOf (f.registry()), before);

    // An unlisted pipe and a one-piece line are dropped, the rest kept as written.
    ASSERT_TRUE (platform::replaceFileContents (f.registry(), "a 100\r\nx 5\r\nlonely\r\nc 300 extra\r\n"));
    pairs = f.files.readRegistry ({ "a", "c" });
    EXPECT_EQ (pairs, (Pairs { { "a", 100 }, { "c", 300 } }));
    EXPECT_EQ (contentsOf (f.registry()), "a 100\r\nc 300 extra");

    EXPECT_TRUE (f.files.readRegistry ({}).empty());
    EXPECT_EQ (contentsOf (f.registry()), "");
}

// Four objects each add 25 distinct entries, so 100 lines must survive however their writes
// interleave.
TEST (LinkFilesOnDisk, ConcurrentInstancesNeverLoseLines)
{
    Files f;
    constexpr int perThread = 25;
    std::vector<std::thread> threads;

    // Separate objects, as separate plug-in instances would be.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t]
        {
            LinkFiles own (f.linkFolder);

            for (int i = 0; i < perThread; ++i)
                own.addLockEntry ("pipe" + std::to_string (t) + "_" + std::to_string (i));
        });

    for (auto& t : threads)
        t.join();

    auto lines = LinkFiles::splitLines (contentsOf (f.lock()));
    EXPECT_EQ (lines.size(), (size_t) (4 * perThread));

    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < perThread; ++i)
            EXPECT_NE (std::find (lines.begin(), lines.end(), "pipe" + std::to_string (t) + "_" + std::to_string (i)), lines.end());

    // Only the two files and their guards; no temporary file is left behind.
    auto children = f.linkFolder.findChildFiles (juce::File::findFiles, false, "*");
    // Besides the lock file, only its ".flock" guard may exist; any leftover temporary file from a
    // rewrite would fail here.
    for (auto& c : children)
        EXPECT_TRUE (c.getFileName() == ".connections.lock" || c.getFileName() == ".connections.lock.flock")
            << c.getFileName();
}
