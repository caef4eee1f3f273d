#pragma once

// Per-user folders and files shared between processes of the same user.
// Everything here refuses rather than guesses: a folder that cannot be
// found is an empty path, never the current directory.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>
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

    // The user's folder `name` for files other programs of the same user
    // read later (a dragged file a host opens, for instance): in
    // $XDG_RUNTIME_DIR when that is an absolute folder of this user, else in
    // the cache folder ($XDG_CACHE_HOME when absolute, else ~/.cache). Made
    // with mode 0700 when missing; an existing one of ours loses any group
    // and other access. Empty when no base folder is found, or when the
    // folder is a link, not a folder or someone else's.
    juce::File preparePrivateUserFolder (const juce::String& name);

    // 64 bits from the kernel's cryptographic source (getrandom, else
    // /dev/urandom); nothing when neither can be read.
    std::optional<uint64_t> systemRandomBits();
    using RandomBits = std::function<std::optional<uint64_t>()>;

    // Writes the bytes to a new file of `folder` named prefix + 16
    // hexadecimal digits from `bits` + suffix, mode 0600. The folder must be
    // a real folder of this user with no group or other access; the file is
    // created exclusively in it (O_EXCL, O_NOFOLLOW), so an entry already
    // there, link or not, is never followed nor written: the next name is
    // drawn instead, up to maxNewFileNames names. Answers the file, or
    // nothing (and leaves nothing behind) when no name was free, the random
    // source failed or the folder or the write did.
    constexpr int maxNewFileNames = 64;
    juce::File writeNewPrivateFile (const juce::File& folder, const juce::String& prefix, const juce::String& suffix,
                                    const void* data, size_t size, const RandomBits& bits = systemRandomBits);

    // Creates the file empty (mode 0600) when it is missing; false when it
    // cannot exist as a regular file.
    bool createFileIfMissing (const juce::File& file);

    // Whole contents of a regular file; false when it is missing,
    // unreadable or longer than maxBytes.
    bool readFileBytes (const juce::File& file, std::string& contents, size_t maxBytes = SIZE_MAX);

    // Writes the contents to a new unique file in the same folder, flushes
    // it and renames it over the target, so readers see the old or the new
    // file, never a missing or partial one. The temporary file is removed on
    // every failure.
    bool replaceFileContents (const juce::File& target, const std::string& contents);

    // `name` inside `folder`, taken literally: nothing when the name is
    // empty, "." or "..", holds a separator, a control character or a
    // leading '~' (which the framework's paths would resolve to a home
    // folder), or does not fit a file name.
    juce::File literalChildFile (const juce::File& folder, const juce::String& name);

    // A hidden file beside its target, named "." + the target's name +
    // ".tmp-" + six random letters or digits, mode 0600. It stays locked
    // (flock) while this object holds it open, so the cleanup below never
    // takes a live save of another process; it is removed on destruction
    // unless it was moved onto a target. Creating one first cleans up the
    // folder's stale temporary files.
    class TemporaryFile
    {
    public:
        explicit TemporaryFile (const juce::File& target);
        ~TemporaryFile();

        bool isOpen() const noexcept { return fd >= 0; }
        const juce::File& getFile() const noexcept { return file; }

        bool write (const void* data, size_t size);

        // Flushes to disk and renames over `destination`.
        bool replace (const juce::File& destination);

        // Flushes to disk and renames to `destination` only when nothing is
        // there; errno is EEXIST when something was.
        bool moveToNew (const juce::File& destination);

    private:
        bool flush();

        juce::File file;
        int fd = -1;
        bool moved = false;

        JUCE_DECLARE_NON_COPYABLE (TemporaryFile)
    };

    // Temporary files of a killed save are removed once they are this old
    // and no process holds them. Saves of instances that do not lock their
    // temporary files end within milliseconds, far inside this age.
    constexpr juce::int64 staleTemporaryFileAgeMs = 3 * 60 * 1000;

    // Removes this user's files named like TemporaryFile's in `folder` that
    // are older than maxAgeMs and not locked; returns how many.
    int removeStaleTemporaryFiles (const juce::File& folder, juce::int64 maxAgeMs = staleTemporaryFileAgeMs);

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
