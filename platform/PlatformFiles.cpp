/*
 * Implements the per-user folder and file helpers on POSIX. Base folders come from XDG variables
 * only when they are absolute, then from $HOME, then from the password database. Checks and
 * changes go through one descriptor (openOwnFolder, openat, fstat), so the folder or file that is
 * checked is the one that is written. Whole-file replacement writes a flock-locked TemporaryFile
 * beside the target, syncs it and renames it over the target. Each new TemporaryFile first runs
 * removeStaleTemporaryFiles, which removes only old, unlocked temporary files whose name still
 * leads to the file it opened. ExclusiveFileLock polls flock until its deadline.
 */
#include "PlatformFiles.h"

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
    namespace
    {
        bool isAbsolute (const char* path) noexcept
        {
            // A null pointer (an unset variable) or a relative path is refused, so no folder is
            // ever resolved against the current directory.
            return path != nullptr && path[0] == '/';
        }

        juce::String homeFromPasswordDatabase()
        {
            // sysconf answers -1 when the system gives no limit; then 16384 bytes are used. If the
            // entry does not fit, getpwuid_r fails and the answer is empty.
            long size = sysconf (_SC_GETPW_R_SIZE_MAX);
            std::vector<char> buffer ((size_t) (size > 0 ? size : 16384));
            passwd entry {};
            passwd* result = nullptr;

            // The entry is looked up for the effective user, and only an absolute home folder is
            // accepted.
            if (getpwuid_r (geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0
                 && result != nullptr && isAbsolute (result->pw_dir))
                return juce::String::fromUTF8 (result->pw_dir);

            return {};
        }

        bool writeAll (int fd, const char* data, size_t size)
        {
            // write may take fewer bytes than asked, so the loop advances past each partial write;
            // EINTR retries and any other error answers false. A size of zero answers true without
            // writing.
            while (size > 0)
            {
                auto written = ::write (fd, data, size);

                if (written < 0)
                {
                    if (errno == EINTR)
                        continue;

                    return false;
                }

                data += written;
                size -= (size_t) written;
            }

            return true;
        }
    }

    juce::File getRoamingDataFolder()
    {
        if (auto* configHome = std::getenv ("XDG_CONFIG_HOME"); isAbsolute (configHome))
            return juce::File (juce::String::fromUTF8 (configHome));

        if (auto* home = std::getenv ("HOME"); isAbsolute (home))
            return juce::File (juce::String::fromUTF8 (home)).getChildFile (".config");

        auto home = homeFromPasswordDatabase();

        if (home.isNotEmpty())
            return juce::File (home).getChildFile (".config");

        return {};
    }

    bool createPrivateFolder (const juce::File& folder)
    {
        auto path = folder.getFullPathName();

        if (path.isEmpty() || ! path.startsWithChar ('/'))
            return false;

        juce::Array<juce::File> missing;

        // Walks upward until a level exists and collects the missing levels, deepest first. For
        // /a/b/c where only /a exists, missing holds /a/b/c, then /a/b. The first existing level
        // must be a directory.
        for (auto level = folder; ; level = level.getParentDirectory())
        {
            struct stat info {};

            if (::stat (level.getFullPathName().toRawUTF8(), &info) == 0)
            {
                if (! S_ISDIR (info.st_mode))
                    return false;

                break;
            }

            // Any error other than ENOENT (EACCES, ENOTDIR and so on) fails at once, and so does
            // reaching the root without finding an existing level.
            if (errno != ENOENT || level.getParentDirectory() == level)
                return false;

            missing.add (level);
        }

        // Creates the levels in reverse, parents first (/a/b before /a/b/c). EEXIST is tolerated
        // when another process made the level first; that level's mode is then left as it is.
        for (int i = missing.size(); --i >= 0;)
        {
            auto levelPath = missing.getReference (i).getFullPathName().toRawUTF8();

            if (::mkdir (levelPath, 0700) == 0)
            {
                // The umask may have taken owner bits away.
                ::chmod (levelPath, 0700);
            }
            else if (errno != EEXIST)
            {
                return false;
            }
        }

        // A final check, because a level that existed (EEXIST) might not be a directory.
        return folder.isDirectory();
    }

    bool isPrivateFolder (const juce::File& folder)
    {
        auto path = folder.getFullPathName();

        if (path.isEmpty())
            return false;

        struct stat info {};

        // lstat does not follow a symbolic link, so a link to a private folder answers false.
        if (::lstat (path.toRawUTF8(), &info) != 0)
            return false;

        // Mode 0700 passes. Mode 0750 fails on the group bits, and 0600 fails because owner
        // execute is missing.
        return S_ISDIR (info.st_mode)
            && info.st_uid == geteuid()
            && (info.st_mode & 077) == 0
            && (info.st_mode & 0700) == 0700;
    }

    namespace
    {
        // Chooses the cache base the same way getRoamingDataFolder chooses the config base; an
        // empty File means none was found.
        juce::File cacheBaseFolder()
        {
            if (auto* cacheHome = std::getenv ("XDG_CACHE_HOME"); isAbsolute (cacheHome))
                return juce::File (juce::String::fromUTF8 (cacheHome));

            if (auto* home = std::getenv ("HOME"); isAbsolute (home))
                return juce::File (juce::String::fromUTF8 (home)).getChildFile (".cache");

            auto home = homeFromPasswordDatabase();
            return home.isNotEmpty() ? juce::File (home).getChildFile (".cache") : juce::File();
        }

        // A descriptor of a real folder (a link is not followed) owned by
        // this user, or -1.
        int openOwnFolder (const juce::File& folder)
        {
            const auto path = folder.getFullPathName();
            if (! path.startsWithChar ('/'))
                return -1;

            // O_NOFOLLOW makes the open fail when the last component is a link, and O_DIRECTORY
            // makes it fail when that component is not a folder; the owner is then checked on the
            // descriptor itself.
            const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                return -1;

            struct stat info {};
            if (::fstat (fd, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
            {
                ::close (fd);
                return -1;
            }

            return fd;
        }
    }

    juce::File preparePrivateUserFolder (const juce::String& name)
    {
        juce::File base;

        // The runtime folder is used only when lstat shows a real directory owned by the effective
        // user; otherwise the cache base is used.
        if (auto* runtime = std::getenv ("XDG_RUNTIME_DIR"); isAbsolute (runtime))
        {
            struct stat info {};
            if (::lstat (runtime, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid())
                base = juce::File (juce::String::fromUTF8 (runtime));
        }

        if (base == juce::File())
            base = cacheBaseFolder();

        // literalChildFile refuses names with separators, "." or "..", so the folder cannot lie
        // outside the base.
        const auto folder = literalChildFile (base, name);
        if (folder == juce::File() || ! createPrivateFolder (folder))
            return {};

        // Checked and repaired through one descriptor, so the folder that is
        // checked is the one that is changed.
        const int fd = openOwnFolder (folder);
        if (fd < 0)
            return {};

        struct stat info {};
        // Masking with 07777 also catches the setuid, setgid and sticky bits. Mode 0700 is left
        // alone, while 0750 or 02700 is changed to 0700 with fchmod.
        const bool ok = ::fstat (fd, &info) == 0
                     && ((info.st_mode & 07777) == 0700 || ::fchmod (fd, 0700) == 0);
        ::close (fd);
        return ok ? folder : juce::File();
    }

    std::optional<uint64_t> systemRandomBits()
    {
        uint64_t bits = 0;

        for (;;)
        {
            // A short count, or an error other than EINTR (such as a kernel without the call),
            // falls through to /dev/urandom.
            const auto got = ::getrandom (&bits, sizeof (bits), 0);
            if (got == (ssize_t) sizeof (bits))
                return bits;
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }

        // Kernels without getrandom.
        const int fd = ::open ("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;

        size_t have = 0;
        auto* bytes = reinterpret_cast<char*> (&bits);

        // Reads until all 8 bytes are in. EINTR retries, while end of file or any other error
        // stops, and only a full 8 bytes counts as success.
        while (have < sizeof (bits))
        {
            const auto got = ::read (fd, bytes + have, sizeof (bits) - have);
            if (got > 0)
                have += (size_t) got;
            else if (! (got < 0 && errno == EINTR))
                break;
        }

        ::close (fd);
        return have == sizeof (bits) ? std::optional<uint64_t> (bits) : std::nullopt;
    }

    juce::File writeNewPrivateFile (const juce::File& folder, const juce::String& prefix, const juce::String& suffix,
                                    const void* data, size_t size, const RandomBits& bits)
    {
        const int folderFd = openOwnFolder (folder);
        if (folderFd < 0)
            return {};

        struct stat info {};
        // The folder must have no group or other bits, and an empty bits function is refused
        // before any file is made.
        if (::fstat (folderFd, &info) != 0 || (info.st_mode & 077) != 0 || ! bits)
        {
            ::close (folderFd);
            return {};
        }

        juce::File made;

        // Each attempt draws fresh bits, printed as 16 zero-padded lowercase hex digits: 0x2a
        // gives "000000000000002a". digits holds 16 characters plus the terminator.
        for (int attempt = 0; attempt < maxNewFileNames; ++attempt)
        {
            const auto drawn = bits();
            if (! drawn)
                break;

            char digits[17] {};
            std::snprintf (digits, sizeof (digits), "%016llx", (unsigned long long) *drawn);
            const auto name = prefix + juce::String (digits) + suffix;
            const auto file = literalChildFile (folder, name);
            if (file == juce::File())
                break;

            const auto nameUtf8 = name.toStdString();
            // Created relative to the checked folder's descriptor. O_CREAT|O_EXCL fails with
            // EEXIST on any existing entry, a dangling link included, and the next name is drawn;
            // other errors end the loop.
            const int fd = ::openat (folderFd, nameUtf8.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

            if (fd < 0)
            {
                if (errno == EEXIST || errno == EINTR)
                    continue;
                break;
            }

            // The umask may have taken owner bits away.
            const bool written = ::fchmod (fd, 0600) == 0 && writeAll (fd, static_cast<const char*> (data), size);
            const bool closed = ::close (fd) == 0;

            // A failed fchmod, write or close unlinks the new file through the same folder
            // descriptor. The loop ends after the first file that was created, whatever happened
            // to it.
            if (written && closed)
                made = file;
            else
                ::unlinkat (folderFd, nameUtf8.c_str(), 0);

            break;
        }

        ::close (folderFd);
        return made;
    }

    bool createFileIfMissing (const juce::File& file)
    {
        auto path = file.getFullPathName();

        if (path.isEmpty())
            return false;

        // Without O_EXCL an existing file is kept, not truncated. O_NONBLOCK keeps the open of an
        // existing FIFO from waiting for a peer; the fstat check then rejects the FIFO.
        int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);

        if (fd < 0)
            return false;

        struct stat info {};
        bool regular = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
        ::close (fd);
        return regular;
    }

    bool readFileBytes (const juce::File& file, std::string& contents, size_t maxBytes)
    {
        contents.clear();
        auto path = file.getFullPathName();

        if (path.isEmpty())
            return false;

        int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

        if (fd < 0)
            return false;

        struct stat info {};

        // The size is checked before reading, so a file that is too large is refused without
        // reading any of it.
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || (uint64_t) info.st_size > maxBytes)
        {
            ::close (fd);
            return false;
        }

        char buffer[16384];

        for (;;)
        {
            auto got = ::read (fd, buffer, sizeof (buffer));

            if (got < 0)
            {
                if (errno == EINTR)
                    continue;

                ::close (fd);
                contents.clear();
                return false;
            }

            if (got == 0)
                break;

            // The file may grow while it is read.
            if ((size_t) got > maxBytes - contents.size())
            {
                ::close (fd);
                contents.clear();
                return false;
            }

            contents.append (buffer, (size_t) got);
        }

        ::close (fd);
        return true;
    }

    bool replaceFileContents (const juce::File& target, const std::string& contents)
    {
        if (target.getFullPathName().isEmpty())
            return false;

        // The temporary file sits in the target's folder, so the rename stays on one file system.
        // Its destructor removes it after any failed step.
        TemporaryFile temporary (target);
        return temporary.isOpen() && temporary.write (contents.data(), contents.size()) && temporary.replace (target);
    }

    juce::File literalChildFile (const juce::File& folder, const juce::String& name)
    {
        const auto folderPath = folder.getFullPathName();

        // A name over 255 UTF-8 bytes is refused as longer than a file name can be.
        if (! folderPath.startsWithChar ('/') || name.isEmpty() || name == "." || name == ".."
            || name.startsWithChar ('~') || name.getNumBytesAsUTF8() > 255)
            return {};

        // Rejects both slashes, control characters below 0x20 and DEL.
        for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p == '/' || *p == '\\' || *p < 0x20 || *p == 0x7f)
                return {};

        // Built as a path, not through getChildFile, which would interpret it.
        const auto child = juce::File (folderPath.trimCharactersAtEnd ("/") + "/" + name);
        // Both checks must survive the framework's own path parsing: folder "/tmp/" is trimmed to
        // "/tmp" and gives "/tmp/x" only if the parent and file name come back unchanged.
        return child.getParentDirectory() == folder && child.getFileName() == name ? child : juce::File();
    }

    //==============================================================================
    namespace
    {
        constexpr const char* temporaryMarker = ".tmp-";
        constexpr size_t temporaryRandomChars = 6;   // what mkostemp fills in

        // "." + a name + ".tmp-" + six letters or digits.
        bool isTemporaryFileName (std::string_view name)
        {
            const auto markerLength = std::char_traits<char>::length (temporaryMarker);
            // The shortest accepted name is 13 characters: a dot, one name character, ".tmp-" and
            // six more, as in ".a.tmp-Ab3xYz".
            if (name.size() < 2 + markerLength + temporaryRandomChars || name[0] != '.')
                return false;

            const auto suffixStart = name.size() - temporaryRandomChars;
            // The marker must end exactly where the six random characters begin.
            if (name.compare (suffixStart - markerLength, markerLength, temporaryMarker) != 0)
                return false;

            for (auto c : name.substr (suffixStart))
                if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                    return false;

            return true;
        }

        juce::int64 modificationMillis (const struct stat& info) noexcept
        {
            // Nanoseconds are truncated to whole milliseconds: 5 s and 999999999 ns give 5999.
            return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) (info.st_mtim.tv_nsec / 1000000);
        }
    }

    int removeStaleTemporaryFiles (const juce::File& folder, juce::int64 maxAgeMs)
    {
        const auto folderPath = folder.getFullPathName();
        if (! folderPath.startsWithChar ('/'))
            return 0;

        // fdopendir takes ownership of this descriptor, so on success closedir closes it; openat
        // below still uses it.
        int folderFd = ::open (folderPath.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0)
            return 0;

        DIR* listing = ::fdopendir (folderFd);
        if (listing == nullptr)
        {
            ::close (folderFd);
            return 0;
        }

        const auto now = currentWallClockMillis();
        int removed = 0;

        while (auto* entry = ::readdir (listing))
        {
            // Names that do not match the pattern are skipped, including "." and "..".
            if (! isTemporaryFileName (entry->d_name))
                continue;

            // O_NOFOLLOW keeps a link with a temporary-looking name from being opened, and
            // O_NONBLOCK keeps a FIFO from blocking the scan.
            const int fd = ::openat (folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;

            struct stat opened {}, named {};

            // A live writer holds its lock until the file is renamed or gone;
            // the name must still be the file that was checked.
            if (::fstat (fd, &opened) == 0 && S_ISREG (opened.st_mode) && opened.st_uid == ::geteuid()
                && now - modificationMillis (opened) > maxAgeMs
                && ::flock (fd, LOCK_EX | LOCK_NB) == 0
                && ::fstatat (folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
                && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino
                && ::unlinkat (folderFd, entry->d_name, 0) == 0)
                ++removed;

            ::close (fd);
        }

        ::closedir (listing);
        return removed;
    }

    TemporaryFile::TemporaryFile (const juce::File& target)
    {
        const auto folder = target.getParentDirectory();
        const auto folderPath = folder.getFullPathName();

        if (! folderPath.startsWithChar ('/') || target.getFileName().isEmpty())
            return;

        // Cleans the folder before a new temporary file joins it.
        removeStaleTemporaryFiles (folder);

        // For target /d/s.json the pattern is "/d/.s.json.tmp-XXXXXX". mkostemp replaces the X
        // characters, which is why the name is a mutable buffer.
        std::string pattern = (folderPath.trimCharactersAtEnd ("/") + "/." + target.getFileName() + temporaryMarker).toStdString()
                            + std::string (temporaryRandomChars, 'X');
        std::vector<char> name (pattern.begin(), pattern.end());
        name.push_back (0);

        // mkostemp creates the file exclusively with owner-only permissions.
        const int handle = ::mkostemp (name.data(), O_CLOEXEC);
        if (handle < 0)
            return;

        // Only a stale file (minutes old) is ever taken by a cleanup, so
        // this fresh one cannot be lost before its lock is held.
        if (::flock (handle, LOCK_EX | LOCK_NB) != 0)
        {
            ::unlink (name.data());
            ::close (handle);
            return;
        }

        // fd is set only once the lock is held, so isOpen answers false after any failure.
        fd = handle;
        file = juce::File (juce::String::fromUTF8 (name.data()));
    }

    TemporaryFile::~TemporaryFile()
    {
        if (fd < 0)
            return;

        // After a successful move the temporary name no longer refers to this file, so the unlink
        // is skipped. Closing the descriptor releases the flock.
        if (! moved)
            ::unlink (file.getFullPathName().toRawUTF8());

        ::close (fd);
    }

    bool TemporaryFile::write (const void* data, size_t size)
    {
        // Writing stops being allowed once the file has been moved onto a target.
        return fd >= 0 && ! moved && writeAll (fd, static_cast<const char*> (data), size);
    }

    bool TemporaryFile::flush()
    {
        // The data is synced before any rename, so the target name never shows content that has
        // not reached the disk.
        return fd >= 0 && ! moved && ::fsync (fd) == 0;
    }

    bool TemporaryFile::replace (const juce::File& destination)
    {
        if (! flush() || destination.getFullPathName().isEmpty())
            return false;

        // rename replaces an existing destination in one step; moved records whether the temporary
        // name is gone.
        moved = ::rename (file.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0;
        return moved;
    }

    bool TemporaryFile::moveToNew (const juce::File& destination)
    {
        if (! flush() || destination.getFullPathName().isEmpty())
            return false;

        const auto src = file.getFullPathName().toStdString();
        const auto dst = destination.getFullPathName().toStdString();

        // RENAME_NOREPLACE fails with EEXIST when the destination exists. EINVAL, ENOSYS or
        // ENOTSUP mean the flag is unsupported and lead to the fallbacks; other errors return with
        // errno kept.
        if (::renameat2 (AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
            return moved = true;

        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return false;

        // File systems without that flag: a hard link cannot replace either.
        if (::link (src.c_str(), dst.c_str()) == 0)
        {
            ::unlink (src.c_str());
            return moved = true;
        }

        if (errno == EEXIST)
            return false;

        struct stat existing {};
        // When linking fails for another reason, an existing destination is reported as EEXIST;
        // otherwise a plain rename is tried.
        if (::lstat (dst.c_str(), &existing) == 0)
        {
            errno = EEXIST;
            return false;
        }

        moved = ::rename (src.c_str(), dst.c_str()) == 0;
        return moved;
    }

    ExclusiveFileLock::ExclusiveFileLock (const juce::File& lockFile, int timeoutMs)
    {
        auto path = lockFile.getFullPathName();

        if (path.isEmpty())
            return;

        // The lock file is created when missing and never removed; O_NONBLOCK stops the open from
        // hanging on a FIFO.
        int handle = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);

        if (handle < 0)
            return;

        // A negative time-out is clamped to 0, which allows a single attempt.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));

        for (;;)
        {
            if (::flock (handle, LOCK_EX | LOCK_NB) == 0)
            {
                fd = handle;
                return;
            }

            if (errno == EINTR)
                continue;

            // EWOULDBLOCK means another holder has the lock, and only that error is retried. With
            // a 10 ms time-out, about five 2 ms sleeps pass before giving up.
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
                break;

            // Holders keep the lock only for one read and one rename.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        ::close (handle);
    }

    ExclusiveFileLock::~ExclusiveFileLock()
    {
        if (fd >= 0)
        {
            ::flock (fd, LOCK_UN);
            ::close (fd);
        }
    }

    juce::int64 currentWallClockMillis() noexcept
    {
        // Delegates to the framework's wall clock, so the value moves when the system clock is
        // set.
        return juce::Time::currentTimeMillis();
    }
}
