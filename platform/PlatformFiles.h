#pragma once

// Per-user folders and files shared between processes of the same user.
// Everything here refuses rather than guesses: a folder that cannot be
// found is an empty path, never the current directory.

#include <juce_core/juce_core.h>

#include <string>

namespace platform
{
    // The user's roaming application-data folder: $XDG_CONFIG_HOME when it
    // is set and absolute, else $HOME/.config, else the password database's
    // home with /.config. Empty when none can be found. Not created.
    juce::File getRoamingDataFolder();

    // Creates every missing level of an absolute folder with mode 0700
    // (existing levels are left as they are). False for an empty or
    // relative path or when a level cannot be made.
    bool createPrivateFolder (const juce::File& folder);

    // A real directory (not a symbolic link) owned by this user, with full
    // owner access and no group or other bits.
    bool isPrivateFolder (const juce::File& folder);

    // Creates the file empty (mode 0600) when it is missing; false when it
    // cannot exist as a regular file.
    bool createFileIfMissing (const juce::File& file);

    // Whole contents of a regular file; false when it is missing or
    // unreadable.
    bool readFileBytes (const juce::File& file, std::string& contents);

    // Writes the contents to a new unique file in the same folder, flushes
    // it and renames it over the target, so readers see the old or the new
    // file, never a missing or partial one. The temporary file is removed on
    // every failure.
    bool replaceFileContents (const juce::File& target, const std::string& contents);

    // An exclusive advisory lock (flock) on a side file, held for the
    // object's lifetime. Waits up to timeoutMs for another holder.
    class ExclusiveFileLock
    {
    public:
        ExclusiveFileLock (const juce::File& lockFile, int timeoutMs);
        ~ExclusiveFileLock();

        bool isLocked() const noexcept { return fd >= 0; }

    private:
        int fd = -1;

        JUCE_DECLARE_NON_COPYABLE (ExclusiveFileLock)
    };

    // Milliseconds since 1970-01-01 UTC, as sibling products write them.
    juce::int64 currentWallClockMillis() noexcept;
}
