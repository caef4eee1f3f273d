/*
 * Calls openWithDesktop with a small shell script as the opener, which records the arguments it
 * receives. The test checks that a folder path arrives as exactly one argument and is never read
 * by a shell. The script writes under a temporary name and then renames the file, so the test only
 * sees a complete record. Afterwards reapDesktopOpeners is polled until no opener process is left
 * to collect.
 */
#include "platform/DesktopOpener.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // An opener that writes its arguments, one per line, into a file.
    juce::File writeRecordingOpener (const TempFolder& temp, const juce::File& record)
    {
        const auto script = temp / "opener.sh";
        // The first line is the argument count, then one line per argument. Writing to .tmp and
        // moving the file means waitForFile never sees a half-written record.
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.getFullPathName() + ".tmp'\n"
                                "mv '" + record.getFullPathName() + ".tmp' '" + record.getFullPathName() + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        return script;
    }

    bool waitForFile (const juce::File& f)
    {
        // Polls up to 1000 times at 5 ms, about five seconds in all, before giving up.
        for (int i = 0; i < 1000 && ! f.existsAsFile(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return f.existsAsFile();
    }
}

TEST (DesktopOpener, PassesThePathAsOneArgumentWithoutAShell)
{
    TempFolder temp;
    const auto record = temp / "args.txt";
    const auto opener = writeRecordingOpener (temp, record);

    // A folder name a shell would run: quotes, $(...), backticks, ;
    const auto trap = temp / "marker";
    // If any shell parsed this name, the $(touch ...) part would create the marker file; the
    // marker's absence shows the path went through unchanged.
    const juce::String name = "Down \"loads\" $(touch '" + trap.getFullPathName() + "') `id`; x";
    const auto folder = temp / name;
    ASSERT_TRUE (folder.createDirectory());

    ASSERT_TRUE (platform::openWithDesktop (folder, opener.getFullPathName()));
    ASSERT_TRUE (waitForFile (record));

    juce::StringArray lines;
    lines.addLines (record.loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "1");
    EXPECT_EQ (lines[1], folder.getFullPathName());
    EXPECT_FALSE (trap.exists());

    // The opener ended; nothing is left to collect.
    for (int i = 0; i < 1000 && platform::reapDesktopOpeners() > 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_EQ (platform::reapDesktopOpeners(), 0);
}

TEST (DesktopOpener, NoOpenerIsAQuietFailure)
{
    TempFolder temp;
    // A missing opener path, a name not found on PATH, and an empty folder with a real program all
    // fail, and none of them leaves a process to reap.
    EXPECT_FALSE (platform::openWithDesktop (temp.get(), (temp / "no-such-opener").getFullPathName()));
    EXPECT_FALSE (platform::openWithDesktop (temp.get(), "lumivane-no-such-opener-on-path"));
    EXPECT_FALSE (platform::openWithDesktop (juce::File(), "true"));
    EXPECT_EQ (platform::reapDesktopOpeners(), 0);
}
