/*
 * Tests UserSettingsFile against a settings XML file kept in a temporary root folder. The fixture
 * writes raw text to the same path the class uses, and the tests check how each key is read,
 * clamped and defaulted. Writes are checked for duplicate keys, key order, skipped rewrites,
 * keeping an unreadable file aside, keeping settings in memory when there is no folder, and one
 * writer racing one reader. applyToManager is run against FakeManager, which only records calls,
 * and against a real PitchSequencerManager.
 */
#include "FileProbes.h"
#include "TempFolder.h"
#include "UserSettingsFile.h"
#include "PitchSequencerManager.h"

#include "platform/PlatformFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    // These are the exact bytes expected on first run, CRLF line ends included.
    const char* defaultDocument = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<config Version=\"1.0\"/>\r\n";

    // FakeManager has the members applyToManager reaches. Its pause and stopAndReset record each
    // call with its lock flag as text, and playbackSyncing starts at 1 so an untouched value shows
    // that nothing was copied.
    struct FakeManager
    {
        juce::CriticalSection processingLock;
        struct
        {
            bool active = false;
            std::optional<int> startNote, stopNote;
            bool hold = true;
            std::optional<int> ccNumber;
            bool pauseOnStop = false;
        } noteControl;
        int playbackSyncing = 1;
        juce::StringArray calls;

        void pause (bool alreadyLocked) { calls.add ("pause " + juce::String ((int) alreadyLocked)); }
        void stopAndReset (bool alreadyLocked) { calls.add ("stopAndReset " + juce::String ((int) alreadyLocked)); }
    };
}

struct UserSettings : public ::testing::Test
{
    TempFolder temp;
    UserSettingsFile settings { temp.get() };
    juce::File folder = temp / "BrisvaleSound/Lumivane";
    juce::File file = folder.getChildFile (".config.user");

    // store makes the folder private first and then replaces the whole file, so a case never sees
    // the previous case's keys.
    void store (const std::string& text)
    {
        ASSERT_TRUE (platform::createPrivateFolder (folder));
        ASSERT_TRUE (platform::replaceFileContents (file, text));
    }

    void storeChildren (const std::string& children)
    {
        store ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<config Version=\"1.0\">" + children + "</config>\r\n");
    }
};

// The first read finds no file, so it creates both folders as private along with the default file
// and a lock file beside it. It returns the defaults: hold on, no syncing and a window scale of
// 1.0.
TEST_F (UserSettings, FirstRunCreatesPrivateFoldersAndTheDefaultFile)
{
    const auto defaults = settings.readPlaybackDefaults();
    EXPECT_EQ (defaults.noteControl, UserSettingsFile::NoteControl());
    EXPECT_TRUE (defaults.noteControl.hold);
    EXPECT_FALSE (defaults.playbackSyncing.has_value());
    EXPECT_EQ (settings.readWindowScale(), 1.0);

    EXPECT_EQ (contentsOf (file), defaultDocument);
    EXPECT_TRUE (platform::isPrivateFolder (temp / "BrisvaleSound"));
    EXPECT_TRUE (platform::isPrivateFolder (folder));
    EXPECT_EQ (settings.getFile(), file);
    EXPECT_EQ (settings.getPresetFolder(), folder);
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ({ ".config.user", ".config.user.lock" }));
}

TEST_F (UserSettings, DefaultFolderIsTheUsersConfigFolder)
{
    // The config variable points at the temporary root, so the default constructor should resolve
    // to the same path as the fixture file.
    ScopedEnvironmentVariable config ("XDG_CONFIG_HOME", temp.get().getFullPathName().toRawUTF8());
    UserSettingsFile userSettings;
    EXPECT_EQ (userSettings.getFile(), file);
}

// A negative value means none, and a tag without attr reads as 0, so note 0, syncing 0 and flags
// off. Notes and CC numbers above 127 are clamped to 127, even past int range, while a syncing
// value outside the accepted range is dropped. Tags match in any case, and the first matching
// child wins. Example: start "200" reads as 127.
TEST_F (UserSettings, KeyReadings)
{
    using NC = UserSettingsFile::NoteControl;
    // nc starts from a default NoteControl and applies one edit, so each expected value names only
    // the fields that differ.
    auto nc = [] (auto edit) { NC n; edit (n); return n; };

    const struct
    {
        const char* name;
        std::string children;
        NC expected;
        std::optional<int> syncing;
    } cases[] = {
        { "no keys", "", NC(), std::nullopt },
        { "start -1 is none", "<midiControlStart attr=\"-1\"/>", NC(), std::nullopt },
        { "start without attr is note 0", "<midiControlStart/>", nc ([] (NC& n) { n.startNote = 0; }), std::nullopt },
        { "notes above 127 are kept in range", "<midiControlStart attr=\"200\"/><midiControlStop attr=\"99999999999\"/>",
          nc ([] (NC& n) { n.startNote = 127; n.stopNote = 127; }), std::nullopt },
        { "any negative is none", "<midiControlStop attr=\"-40\"/><midiControlCC attr=\"-2\"/>", NC(), std::nullopt },
        { "cc", "<midiControlCC attr=\"64\"/>", nc ([] (NC& n) { n.ccNumber = 64; }), std::nullopt },
        { "cc above 127", "<midiControlCC attr=\"128\"/>", nc ([] (NC& n) { n.ccNumber = 127; }), std::nullopt },
        { "syncing 2", "<transportSyncing attr=\"2\"/>", NC(), 2 },
        { "syncing 7 is ignored", "<transportSyncing attr=\"7\"/>", NC(), std::nullopt },
        { "syncing without attr is 0", "<transportSyncing/>", NC(), 0 },
        { "latching without attr is off", "<midiControlLatching/>", nc ([] (NC& n) { n.hold = false; }), std::nullopt },
        { "latching 0", "<midiControlLatching attr=\"0\"/>", nc ([] (NC& n) { n.hold = false; }), std::nullopt },
        { "flags", "<midiControlActive attr=\"1\"/><midiControlPauseOnStop attr=\"1\"/>",
          nc ([] (NC& n) { n.active = true; n.pauseOnStop = true; }), std::nullopt },
        { "active without attr is off", "<midiControlActive/>", NC(), std::nullopt },
        { "tags match in any case", "<MIDICONTROLACTIVE attr=\"1\"/>", nc ([] (NC& n) { n.active = true; }), std::nullopt },
        { "the first child wins", "<midiControlStart attr=\"5\"/><midiControlStart attr=\"9\"/>",
          nc ([] (NC& n) { n.startNote = 5; }), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        storeChildren (c.children);
        const auto defaults = settings.readPlaybackDefaults();
        EXPECT_EQ (defaults.noteControl, c.expected);
        EXPECT_EQ (defaults.playbackSyncing, c.syncing);
    }

    // Any root element is used.
    store ("<settings><midiControlActive attr=\"1\"/></settings>");
    EXPECT_TRUE (settings.readPlaybackDefaults().noteControl.active);
}

// A missing, zero, negative, NaN, infinite or non-numeric scale reads as 1.0; other values are
// clamped to [0.5, 2.0], so 3 gives 2.0 and 0.1 gives 0.5. Tags match in any case and the first
// one wins, so "WindowSize" 0.75 is used.
TEST_F (UserSettings, WindowScaleReadings)
{
    const struct
    {
        std::string children;
        double expected;
    } cases[] = {
        { "", 1.0 },
        { "<windowSize attr=\"1.25\"/>", 1.25 },
        { "<windowSize/>", 1.0 },                 // a scale of 0 would make the window vanish
        { "<windowSize attr=\"0\"/>", 1.0 },
        { "<windowSize attr=\"-2\"/>", 1.0 },
        { "<windowSize attr=\"nan\"/>", 1.0 },
        { "<windowSize attr=\"inf\"/>", 1.0 },
        { "<windowSize attr=\"wide\"/>", 1.0 },
        { "<windowSize attr=\"3\"/>", 2.0 },
        { "<windowSize attr=\"0.1\"/>", 0.5 },
        { "<WindowSize attr=\"0.75\"/><windowSize attr=\"1.5\"/>", 0.75 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.children);
        storeChildren (c.children);
        EXPECT_EQ (settings.readWindowScale(), c.expected);
    }
}

TEST_F (UserSettings, SavingTheSameScaleTwiceWritesOnce)
{
    // setWindowScale takes the current scale by reference, clamps the new one, writes it back into
    // scale and returns true only when the file was rewritten.
    double scale = settings.readWindowScale();

    EXPECT_TRUE (settings.setWindowScale (scale, 1.25));
    EXPECT_EQ (scale, 1.25);
    const auto written = inodeOf (file);

    EXPECT_FALSE (settings.setWindowScale (scale, 1.25));
    // The inode is unchanged, so the file was not replaced when the value was already stored.
    EXPECT_EQ (inodeOf (file), written);
    EXPECT_EQ (settings.readWindowScale(), 1.25);

    EXPECT_TRUE (settings.setWindowScale (scale, 9.0));
    EXPECT_EQ (scale, 2.0);
    EXPECT_EQ (settings.readWindowScale(), 2.0);

    // Keys written later stand after the others; each key once.
    UserSettingsFile::NoteControl nc;
    ASSERT_TRUE (settings.writePlaybackDefaults (nc, 1));
    EXPECT_TRUE (settings.setWindowScale (scale, 0.75));
    const auto document = settings.loadOrCreate();
    // Playback defaults add seven keys and windowSize makes eight. windowSize was stored before
    // them, yet after being set to 0.75 it sits at index 7.
    EXPECT_EQ (document->getNumChildElements(), 8);
    EXPECT_EQ (document->getChildElement (7)->getTagName(), "windowSize");
    EXPECT_EQ (document->getChildElement (7)->getStringAttribute ("attr"), "0.75");
}

// stopNote 0 is a real note and must not read back as none. A missing CC is stored as "-1".
// Clearing removes the playback keys but leaves windowSize at 1.5.
TEST_F (UserSettings, PlaybackDefaultsWriteReadAndClear)
{
    double scale = 1.0;
    ASSERT_TRUE (settings.setWindowScale (scale, 1.5));

    UserSettingsFile::NoteControl nc;
    nc.active = true;
    nc.startNote = 36;
    nc.stopNote = 0;
    nc.hold = false;
    nc.ccNumber = std::nullopt;
    nc.pauseOnStop = true;

    ASSERT_TRUE (settings.writePlaybackDefaults (nc, 0));
    ASSERT_TRUE (settings.writePlaybackDefaults (nc, 2));   // rewriting never duplicates a key
    const auto defaults = settings.readPlaybackDefaults();
    EXPECT_EQ (defaults.noteControl, nc);
    EXPECT_EQ (defaults.playbackSyncing, 2);

    const auto document = settings.loadOrCreate();
    EXPECT_EQ (document->getNumChildElements(), 8);
    EXPECT_EQ (document->getChildByName ("midiControlCC")->getStringAttribute ("attr"), "-1");
    EXPECT_EQ (document->getChildByName ("midiControlActive")->getStringAttribute ("attr"), "1");

    ASSERT_TRUE (settings.clearPlaybackDefaults());
    EXPECT_EQ (settings.readPlaybackDefaults().noteControl, UserSettingsFile::NoteControl());
    EXPECT_EQ (settings.readWindowScale(), 1.5);
}

// The damaged text is copied to ".unreadable" before the default document replaces it.
TEST_F (UserSettings, UnreadableFileIsKeptAsideBeforeItIsReplaced)
{
    const std::string damaged = "<config Version=\"1.0\"><windowSize attr=\"1.5\"";
    store (damaged);

    EXPECT_EQ (settings.readWindowScale(), 1.0);
    EXPECT_EQ (contentsOf (file), defaultDocument);
    EXPECT_EQ (contentsOf (folder.getChildFile (".config.user.unreadable")), damaged);

    // An empty file holds nothing worth keeping.
    folder.getChildFile (".config.user.unreadable").deleteFile();
    store ("");
    EXPECT_EQ (settings.readWindowScale(), 1.0);
    EXPECT_EQ (contentsOf (file), defaultDocument);
    EXPECT_FALSE (folder.getChildFile (".config.user.unreadable").exists());
}

TEST_F (UserSettings, WithoutAUserFolderSettingsStayInMemory)
{
    const auto before = fileNamesIn (juce::File::getCurrentWorkingDirectory());
    // An empty root gives no folder and no file. The final directory listing shows nothing was
    // written relative to the working directory either.
    UserSettingsFile homeless { juce::File() };

    EXPECT_EQ (homeless.getFolder(), juce::File());
    EXPECT_EQ (homeless.getFile(), juce::File());

    double scale = homeless.readWindowScale();
    EXPECT_FALSE (homeless.setWindowScale (scale, 1.5));   // nothing written...
    EXPECT_EQ (homeless.readWindowScale(), 1.5);           // ...but kept for this instance

    EXPECT_EQ (fileNamesIn (juce::File::getCurrentWorkingDirectory()), before);
}

// A second instance on another thread alternates 1.5 and 0.75 three hundred times, while this
// thread reads the raw file and the parsed document. An empty file or any other value counts as a
// bad read. Afterwards only the file and its lock remain, so no temporary file is left behind.
TEST_F (UserSettings, SaversAndLoadersOnTwoThreadsNeverSeeABrokenFile)
{
    double scale = 1.0;
    ASSERT_TRUE (settings.setWindowScale (scale, 0.75));

    std::atomic<bool> done { false };
    std::atomic<int> badReads { 0 };

    std::thread saver ([&]
    {
        UserSettingsFile other { temp.get() };
        double s = 0.75;
        for (int i = 0; i < 300; ++i)
            other.setWindowScale (s, (i % 2) == 0 ? 1.5 : 0.75);
        done = true;
    });

    int reads = 0;
    // The loop runs until the saver is done and at least 50 reads have been made, so reads still
    // happen if the saver finishes early.
    while (! done || reads < 50)
    {
        ++reads;
        const auto raw = contentsOf (file);
        const auto document = settings.loadOrCreate();
        const auto* child = document != nullptr ? document->getChildByName ("windowSize") : nullptr;
        const auto value = child != nullptr ? child->getStringAttribute ("attr") : juce::String();
        if (raw.empty() || (value != "0.75" && value != "1.5"))
            ++badReads;
    }
    saver.join();

    EXPECT_EQ (badReads.load(), 0);
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ({ ".config.user", ".config.user.lock" }));
}

// Values are copied even when note control stays off. When the settings turn note control on for a
// manager that is off, the manager gets pause(true) if pauseOnStop is set and stopAndReset(true)
// otherwise; a manager that is already on gets no call. Syncing 7 leaves the manager's 1 in place.
TEST_F (UserSettings, ApplyToManager)
{
    const struct
    {
        const char* name;
        std::string children;
        bool managerActive;
        juce::StringArray calls;
        int syncing;
    } cases[] = {
        { "first run", "", false, {}, 1 },
        { "note control on, stop", "<midiControlActive attr=\"1\"/><midiControlStart attr=\"48\"/>", false, { "stopAndReset 1" }, 1 },
        { "note control on, pause", "<midiControlActive attr=\"1\"/><midiControlPauseOnStop attr=\"1\"/>", false, { "pause 1" }, 1 },
        { "already on", "<midiControlActive attr=\"1\"/>", true, {}, 1 },
        { "off, values still copied", "<midiControlStart attr=\"48\"/><transportSyncing attr=\"0\"/>", false, {}, 0 },
        { "syncing out of range", "<transportSyncing attr=\"7\"/>", false, {}, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The first-run case deletes the whole folder, so it reads from a freshly created default
        // file rather than from an empty config.
        if (c.children.empty())
            folder.deleteRecursively();
        else
            storeChildren (c.children);

        FakeManager manager;
        manager.noteControl.active = c.managerActive;
        settings.applyToManager (manager);

        const auto expected = settings.readPlaybackDefaults().noteControl;
        EXPECT_EQ (manager.calls, c.calls);
        EXPECT_EQ (manager.playbackSyncing, c.syncing);
        EXPECT_EQ (manager.noteControl.active, expected.active);
        EXPECT_EQ (manager.noteControl.startNote, expected.startNote);
        EXPECT_EQ (manager.noteControl.hold, expected.hold);
        EXPECT_EQ (manager.noteControl.pauseOnStop, expected.pauseOnStop);
    }
}

// On the real manager, turning note control on stops the playback started here, and CC "-1" reads
// as no CC number.
TEST_F (UserSettings, ApplyToSequencerManager)
{
    storeChildren ("<midiControlActive attr=\"1\"/><midiControlStart attr=\"48\"/><midiControlLatching attr=\"0\"/>"
                   "<midiControlCC attr=\"-1\"/><transportSyncing attr=\"2\"/>");

    juce::CriticalSection mainLock;
    PitchSequencerManager manager (mainLock);
    manager.play (false);

    settings.applyToManager (manager);

    EXPECT_TRUE (manager.noteControl.active);
    EXPECT_EQ (manager.noteControl.startNote, 48);
    EXPECT_FALSE (manager.noteControl.stopNote.has_value());
    EXPECT_FALSE (manager.noteControl.hold);
    EXPECT_FALSE (manager.noteControl.ccNumber.has_value());
    EXPECT_EQ (manager.playbackSyncing.load(), 2);
    EXPECT_FALSE (manager.isPlaying());   // waits for the start note
}
