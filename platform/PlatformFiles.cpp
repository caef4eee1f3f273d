#include "PlatformFiles.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
    namespace
    {
        bool isAbsolute (const char* path) noexcept
        {
            return path != nullptr && path[0] == '/';
        }

        juce::String homeFromPasswordDatabase()
        {
            long size = sysconf (_SC_GETPW_R_SIZE_MAX);
            std::vector<char> buffer ((size_t) (size > 0 ? size : 16384));
            passwd entry {};
            passwd* result = nullptr;

            if (getpwuid_r (geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0
                 && result != nullptr && isAbsolute (result->pw_dir))
                return juce::String::fromUTF8 (result->pw_dir);

            return {};
        }

        bool writeAll (int fd, const char* data, size_t size)
        {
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

        for (auto level = folder; ; level = level.getParentDirectory())
        {
            struct stat info {};

            if (::stat (level.getFullPathName().toRawUTF8(), &info) == 0)
            {
                if (! S_ISDIR (info.st_mode))
                    return false;

                break;
            }

            if (errno != ENOENT || level.getParentDirectory() == level)
                return false;

            missing.add (level);
        }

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

        return folder.isDirectory();
    }

    bool isPrivateFolder (const juce::File& folder)
    {
        auto path = folder.getFullPathName();

        if (path.isEmpty())
            return false;

        struct stat info {};

        if (::lstat (path.toRawUTF8(), &info) != 0)
            return false;

        return S_ISDIR (info.st_mode)
            && info.st_uid == geteuid()
            && (info.st_mode & 077) == 0
            && (info.st_mode & 0700) == 0700;
    }

    bool createFileIfMissing (const juce::File& file)
    {
        auto path = file.getFullPathName();

        if (path.isEmpty())
            return false;

        int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);

        if (fd < 0)
            return false;

        struct stat info {};
        bool regular = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
        ::close (fd);
        return regular;
    }

    bool readFileBytes (const juce::File& file, std::string& contents)
    {
        contents.clear();
        auto path = file.getFullPathName();

        if (path.isEmpty())
            return false;

        int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

        if (fd < 0)
            return false;

        struct stat info {};

        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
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

            contents.append (buffer, (size_t) got);
        }

        ::close (fd);
        return true;
    }

    bool replaceFileContents (const juce::File& target, const std::string& contents)
    {
        auto path = target.getFullPathName();

        if (path.isEmpty())
            return false;

        auto folder = target.getParentDirectory().getFullPathName();
        std::string pattern = (folder + "/." + target.getFileName() + ".tmp-XXXXXX").toStdString();
        std::vector<char> temporaryName (pattern.begin(), pattern.end());
        temporaryName.push_back (0);

        int fd = ::mkostemp (temporaryName.data(), O_CLOEXEC);

        if (fd < 0)
            return false;

        bool ok = writeAll (fd, contents.data(), contents.size()) && ::fsync (fd) == 0;
        ok = (::close (fd) == 0) && ok;
        ok = ok && ::rename (temporaryName.data(), path.toRawUTF8()) == 0;

        if (! ok)
            ::unlink (temporaryName.data());

        return ok;
    }

    ExclusiveFileLock::ExclusiveFileLock (const juce::File& lockFile, int timeoutMs)
    {
        auto path = lockFile.getFullPathName();

        if (path.isEmpty())
            return;

        int handle = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);

        if (handle < 0)
            return;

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
        return juce::Time::currentTimeMillis();
    }
}
