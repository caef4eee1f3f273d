/*
 * Creates, finds, connects to and cleans up Unix-domain stream sockets kept in one per-user
 * folder. Every entry point builds its address with makeAddress, which accepts only a plain file
 * name under an absolute folder. Connecting, listening, listing and stale-socket removal also
 * first require the folder to pass isPrivateFolder. A connection is kept only when SO_PEERCRED
 * shows the peer runs under this process's effective user id, and every descriptor handed back is
 * close-on-exec and non-blocking.
 */
#include "LocalSockets.h"
#include "PlatformFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform
{
    namespace
    {
        // Used when connectToSocket is given a negative timeout.
        constexpr int defaultConnectTimeoutMs = 2000;

        // Rejects names that could leave the folder or be cut short: empty, "." or "..", any
        // slash, any embedded zero byte. The path plus its terminator must fit sun_path, which
        // holds 108 bytes on Linux, so the longest accepted path is 107 bytes. The length counts
        // the terminator; on Linux sun_path starts 2 bytes in, so a 20-byte path gives 2 + 20 + 1
        // = 23.
        bool makeAddress (const juce::File& folder, const std::string& name, sockaddr_un& address, socklen_t& length)
        {
            if (name.empty() || name == "." || name == ".."
                 || name.find ('/') != std::string::npos || name.find ('\0') != std::string::npos)
                return false;

            auto folderPath = folder.getFullPathName().toStdString();

            // A relative folder would make the socket's location depend on the working directory.
            if (folderPath.empty() || folderPath.front() != '/')
                return false;

            auto path = folderPath + "/" + name;

            if (path.size() >= sizeof (address.sun_path))
                return false;

            std::memset (&address, 0, sizeof (address));
            address.sun_family = AF_UNIX;
            std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
            length = (socklen_t) (offsetof (sockaddr_un, sun_path) + path.size() + 1);
            return true;
        }

        // lstat does not follow links, so a symbolic link to a socket is rejected, as is a socket
        // owned by another user.
        bool isOwnSocket (const char* path)
        {
            struct stat info {};
            return ::lstat (path, &info) == 0 && S_ISSOCK (info.st_mode) && info.st_uid == geteuid();
        }

        bool setNonBlocking (int fd)
        {
            int flags = ::fcntl (fd, F_GETFL);
            return flags >= 0 && ::fcntl (fd, F_SETFL, flags | O_NONBLOCK) == 0;
        }
    }

    // Negative values are ignored, so an unset descriptor (-1) may be passed.
    void closeDescriptor (int fd) noexcept
    {
        if (fd >= 0)
            ::close (fd);
    }

    juce::File getDefaultSocketFolder()
    {
        // The runtime folder is used only when it is absolute, a real directory rather than a
        // link, and owned by this effective user; otherwise the fallback under /tmp carries the
        // uid so users do not share one name.
        if (auto* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        {
            struct stat info {};

            if (::lstat (runtime, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == geteuid())
                return juce::File (juce::String::fromUTF8 (runtime)).getChildFile ("brisvalesound");
        }

        return juce::File ("/tmp/brisvalesound-" + juce::String ((juce::int64) geteuid()));
    }

    bool prepareSocketFolder (const juce::File& folder)
    {
        auto path = folder.getFullPathName();

        if (path.isEmpty() || ! path.startsWithChar ('/'))
            return false;

        // chmod runs only when mkdir created the folder, undoing the umask; an existing folder
        // keeps its mode and is judged by isPrivateFolder alone.
        if (::mkdir (path.toRawUTF8(), 0700) == 0)
            ::chmod (path.toRawUTF8(), 0700);

        return isPrivateFolder (folder);
    }

    bool isUsableSocketName (const juce::File& folder, const std::string& name)
    {
        sockaddr_un address {};
        socklen_t length = 0;
        return makeAddress (folder, name, address, length);
    }

    std::vector<std::string> listSockets (const juce::File& folder, const std::string& prefix)
    {
        std::vector<std::string> names;

        if (! isPrivateFolder (folder))
            return names;

        // O_NOFOLLOW and O_DIRECTORY refuse a link or a non-folder at this path; entries are then
        // checked with fstatat relative to this descriptor rather than by path.
        int folderFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);

        if (folderFd < 0)
            return names;

        // On success the listing owns folderFd and closedir closes it; on failure it is closed
        // here.
        DIR* listing = ::fdopendir (folderFd);

        if (listing == nullptr)
        {
            ::close (folderFd);
            return names;
        }

        while (auto* entry = ::readdir (listing))
        {
            std::string name (entry->d_name);

            // An empty prefix matches every name; "." and ".." fail isUsableSocketName, as does
            // any name too long for an address.
            if (name.compare (0, prefix.size(), prefix) != 0 || ! isUsableSocketName (folder, name))
                continue;

            struct stat info {};

            if (::fstatat (folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                 && S_ISSOCK (info.st_mode) && info.st_uid == geteuid())
                names.push_back (std::move (name));
        }

        ::closedir (listing);
        // readdir order is unspecified, so names are sorted to give callers a stable order.
        std::sort (names.begin(), names.end());
        return names;
    }

    // SO_PEERCRED gives the credentials the peer had when the connection was made; a short reply
    // counts as a mismatch.
    bool peerIsSameUser (int fd)
    {
        ucred credentials {};
        socklen_t size = sizeof (credentials);

        return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
            && size == sizeof (credentials)
            && credentials.uid == geteuid();
    }

    int connectToSocket (const juce::File& folder, const std::string& name, int timeoutMs)
    {
        sockaddr_un address {};
        socklen_t length = 0;

        if (! isPrivateFolder (folder) || ! makeAddress (folder, name, address, length)
             || ! isOwnSocket (address.sun_path))
            return -1;

        int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return -1;

        // A blocking connect to a local socket only waits while the
        // listener's backlog is full; the send time-out bounds that wait.
        auto waitMs = timeoutMs < 0 ? defaultConnectTimeoutMs : juce::jmax (1, timeoutMs);
        // For example 2500 ms gives 2 s and 500000 us; a negative timeout gives 2 s and 0 us; zero
        // becomes 1 ms, because a zero limit would mean no limit at all.
        timeval limit { waitMs / 1000, (waitMs % 1000) * 1000 };
        ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof (limit));

        int result;

        do
            result = ::connect (fd, reinterpret_cast<sockaddr*> (&address), length);
        while (result != 0 && errno == EINTR);

        // Cleared again so later sends on this descriptor are not bounded by the connect wait.
        timeval none {};
        ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof (none));

        // Non-blocking mode is set only after connect, so the connect itself honours the send
        // time-out.
        if (result != 0 || ! peerIsSameUser (fd) || ! setNonBlocking (fd))
        {
            ::close (fd);
            return -1;
        }

        return fd;
    }

    int listenOnSocket (const juce::File& folder, const std::string& name)
    {
        sockaddr_un address {};
        socklen_t length = 0;

        if (! isPrivateFolder (folder) || ! makeAddress (folder, name, address, length))
            return -1;

        // Non-blocking, so acceptFromSocket returns -1 at once when nothing is pending.
        int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

        if (fd < 0)
            return -1;

        // bind fails when any file already has this name, stale or live; closeStaleSocket is what
        // removes a dead one.
        if (::bind (fd, reinterpret_cast<sockaddr*> (&address), length) != 0)
        {
            ::close (fd);
            return -1;
        }

        // bind has already created the socket file, so a failed listen removes it again. Up to 16
        // connections may wait unaccepted.
        if (::listen (fd, 16) != 0)
        {
            ::unlink (address.sun_path);
            ::close (fd);
            return -1;
        }

        return fd;
    }

    int acceptFromSocket (int listenFd)
    {
        int fd;

        // Retries only after a signal; EAGAIN from the non-blocking listener means nothing is
        // pending and gives -1.
        do
            fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        while (fd < 0 && errno == EINTR);

        if (fd < 0)
            return -1;

        if (! peerIsSameUser (fd))
        {
            ::close (fd);
            return -1;
        }

        return fd;
    }

    void closeStaleSocket (const juce::File& folder, const std::string& name)
    {
        sockaddr_un address {};
        socklen_t length = 0;

        if (! isPrivateFolder (folder) || ! makeAddress (folder, name, address, length)
             || ! isOwnSocket (address.sun_path))
            return;

        // Non-blocking, so a listener with a full backlog answers EAGAIN instead of making this
        // wait; only ECONNREFUSED counts as nobody listening.
        int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

        if (fd < 0)
            return;

        int result;

        do
            result = ::connect (fd, reinterpret_cast<sockaddr*> (&address), length);
        while (result != 0 && errno == EINTR);

        bool nobodyListens = result != 0 && errno == ECONNREFUSED;
        ::close (fd);

        // Only a socket file that is still ours is removed; a busy listener
        // (full backlog) is alive and left alone.
        if (nobodyListens && isOwnSocket (address.sun_path))
            ::unlink (address.sun_path);
    }
}
