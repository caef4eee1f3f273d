/*
 * Exercises the Unix-domain socket helpers inside a private folder made by prepareSocketFolder:
 * listing sockets by prefix, checking names, listening, connecting, and removing stale socket
 * files. Each test builds its own SocketFolder, whose TempFolder removes everything when the test
 * ends. The ownership cases chown files or run a listener under another uid, so they only run as
 * root. The poll-based helpers put a limit on every wait, so a failing check ends with a timeout
 * value instead of hanging.
 */
#include "platform/LocalSockets.h"
#include "platform/PlatformFiles.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // A uid other than the test's own, used only in the root-only cases to give a file or a
    // listener a foreign owner.
    constexpr uid_t otherUser = 65534;

    // prepared records whether prepareSocketFolder accepted the folder; the tests that depend on
    // that assert on it.
    struct SocketFolder
    {
        SocketFolder()
        {
            folder = temp / "sockets";
            prepared = platform::prepareSocketFolder (folder);
        }

        juce::File path (const std::string& name) const
        {
            return folder.getChildFile (juce::String (name));
        }

        TempFolder temp;
        juce::File folder;
        bool prepared = false;
    };

    // Waits for one readable event and returns what recv then gives.
    ssize_t receiveWithin (int fd, int timeoutMs, char* buffer, size_t size)
    {
        pollfd p { fd, POLLIN, 0 };

        // -2 marks a timeout or poll failure. It is kept apart from recv's -1 for an error and 0
        // for end of stream, which the stale-socket test checks for.
        if (::poll (&p, 1, timeoutMs) <= 0)
            return -2;

        return ::recv (fd, buffer, size, 0);
    }

    int acceptWithin (int listenFd, int timeoutMs)
    {
        pollfd p { listenFd, POLLIN, 0 };

        // On a timeout this returns -1, a negative value that callers treat as failure, just as
        // they treat a failed accept.
        if (::poll (&p, 1, timeoutMs) <= 0)
            return -1;

        return platform::acceptFromSocket (listenFd);
    }

    // A socket file nobody listens on any more.
    void makeOrphan (const juce::File& folder, const std::string& name)
    {
        // Listening creates the socket file; closing the descriptor leaves the file with no
        // listener behind it.
        int fd = platform::listenOnSocket (folder, name);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }
}

TEST (LocalSockets, ListsOwnSocketsWithThePrefixSorted)
{
    SocketFolder s;
    ASSERT_TRUE (s.prepared);

    std::vector<int> fds;
    // The names are given out of order and one lacks the prefix, so the result checks both
    // filtering and sorting.
    for (auto name : { "brisvalesound_b", "brisvalesound_a", "other_c" })
        fds.push_back (platform::listenOnSocket (s.folder, name));

    // A regular file and a symlink to a real socket both carry the prefix, and neither is listed:
    // only actual socket entries count, and links are not followed.
    ASSERT_TRUE (s.path ("brisvalesound_file").replaceWithText ("not a socket"));
    ASSERT_EQ (::symlink (s.path ("brisvalesound_a").getFullPathName().toRawUTF8(),
                          s.path ("brisvalesound_link").getFullPathName().toRawUTF8()), 0);

    if (geteuid() == 0)
    {
        // As root, a socket owned by another uid is added, and it must be left out of the list
        // too.
        fds.push_back (platform::listenOnSocket (s.folder, "brisvalesound_foreign"));
        ASSERT_EQ (::chown (s.path ("brisvalesound_foreign").getFullPathName().toRawUTF8(), otherUser, otherUser), 0);
    }

    auto names = platform::listSockets (s.folder, "brisvalesound");
    EXPECT_EQ (names, (std::vector<std::string> { "brisvalesound_a", "brisvalesound_b" }));

    // A folder others can enter is not trusted at all.
    ::chmod (s.folder.getFullPathName().toRawUTF8(), 0755);
    EXPECT_TRUE (platform::listSockets (s.folder, "brisvalesound").empty());

    for (int fd : fds)
        platform::closeDescriptor (fd);
}

TEST (LocalSockets, NamesMustBePlainAndFitAnAddress)
{
    SocketFolder s;
    // A plain name passes. Empty names, dot-dot names, names with a path part and an empty folder
    // are refused. So is a 120-character name, which with the folder path in front cannot fit
    // sockaddr_un's path field (108 bytes on Linux).
    EXPECT_TRUE (platform::isUsableSocketName (s.folder, "brisvalesound_glasstide_42_2_77"));
    EXPECT_FALSE (platform::isUsableSocketName (s.folder, ""));
    EXPECT_FALSE (platform::isUsableSocketName (s.folder, ".."));
    EXPECT_FALSE (platform::isUsableSocketName (s.folder, "../escape"));
    EXPECT_FALSE (platform::isUsableSocketName (s.folder, std::string (120, 'x')));
    EXPECT_FALSE (platform::isUsableSocketName (juce::File(), "name"));
    // listenOnSocket keeps the same limit and returns -1.
    EXPECT_EQ (platform::listenOnSocket (s.folder, std::string (120, 'x')), -1);
}

TEST (LocalSockets, ConnectsToOwnListener)
{
    SocketFolder s;
    int listener = platform::listenOnSocket (s.folder, "brisvalesound_x");
    ASSERT_GE (listener, 0);

    // A second listener cannot take the same name.
    EXPECT_EQ (platform::listenOnSocket (s.folder, "brisvalesound_x"), -1);

    int client = platform::connectToSocket (s.folder, "brisvalesound_x", 1000);
    ASSERT_GE (client, 0);
    int server = acceptWithin (listener, 5000);
    ASSERT_GE (server, 0);

    // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE in the test process.
    ASSERT_EQ (::send (client, "hi", 2, MSG_NOSIGNAL), 2);
    char buffer[4] {};
    EXPECT_EQ (receiveWithin (server, 5000, buffer, sizeof (buffer)), 2);

    // A name with no socket file behind it gives -1.
    EXPECT_EQ (platform::connectToSocket (s.folder, "brisvalesound_missing", 100), -1);

    for (int fd : { listener, client, server })
        ::close (fd);
}

TEST (LocalSockets, CloseStaleSocketEndsAConnectionWithNoBytes)
{
    SocketFolder s;
    int listener = platform::listenOnSocket (s.folder, "brisvalesound_live");
    ASSERT_GE (listener, 0);

    // On a socket with a live listener, this only connects and then closes without sending
    // anything. The file is left because the listener is still there.
    platform::closeStaleSocket (s.folder, "brisvalesound_live");

    int server = acceptWithin (listener, 5000);
    ASSERT_GE (server, 0);
    char buffer[4];
    EXPECT_EQ (receiveWithin (server, 5000, buffer, sizeof (buffer)), 0);   // end of stream at once
    EXPECT_TRUE (s.path ("brisvalesound_live").exists());

    ::close (server);
    ::close (listener);
}

TEST (LocalSockets, CloseStaleSocketRemovesOnlyOwnOrphans)
{
    SocketFolder s;
    makeOrphan (s.folder, "brisvalesound_orphan");
    ASSERT_TRUE (s.path ("brisvalesound_orphan").exists());

    // An orphan of ours has no listener, so its file is removed.
    platform::closeStaleSocket (s.folder, "brisvalesound_orphan");
    EXPECT_FALSE (s.path ("brisvalesound_orphan").exists());

    // A regular file of that name is not a socket and stays.
    ASSERT_TRUE (s.path ("brisvalesound_file").replaceWithText ("x"));
    platform::closeStaleSocket (s.folder, "brisvalesound_file");
    EXPECT_TRUE (s.path ("brisvalesound_file").exists());

    if (geteuid() == 0)
    {
        makeOrphan (s.folder, "brisvalesound_foreign");
        ASSERT_EQ (::chown (s.path ("brisvalesound_foreign").getFullPathName().toRawUTF8(), otherUser, otherUser), 0);
        platform::closeStaleSocket (s.folder, "brisvalesound_foreign");
        EXPECT_TRUE (s.path ("brisvalesound_foreign").exists());
    }

    // Outside a private folder nothing is removed.
    makeOrphan (s.folder, "brisvalesound_open");
    ::chmod (s.folder.getFullPathName().toRawUTF8(), 0711);
    // 0711 lets others pass through the folder, so it no longer counts as private and nothing is
    // removed. The mode is put back before the existence check.
    platform::closeStaleSocket (s.folder, "brisvalesound_open");
    ::chmod (s.folder.getFullPathName().toRawUTF8(), 0700);
    EXPECT_TRUE (s.path ("brisvalesound_open").exists());
}

TEST (LocalSockets, RefusesASocketFileOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to change owners";

    SocketFolder s;
    int listener = platform::listenOnSocket (s.folder, "brisvalesound_x");
    ASSERT_GE (listener, 0);
    // The socket file is handed to another uid while our listener keeps running, so the file's
    // owner is the only difference.
    ASSERT_EQ (::chown (s.path ("brisvalesound_x").getFullPathName().toRawUTF8(), otherUser, otherUser), 0);

    EXPECT_EQ (platform::connectToSocket (s.folder, "brisvalesound_x", 1000), -1);
    ::close (listener);
}

TEST (LocalSockets, RefusesAListenerRunningAsAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a listener as another user";

    SocketFolder s;
    auto path = s.path ("brisvalesound_x").getFullPathName().toStdString();
    int ready[2], finish[2];
    ASSERT_EQ (::pipe (ready), 0);
    ASSERT_EQ (::pipe (finish), 0);

    pid_t child = ::fork();
    ASSERT_GE (child, 0);

    // The ready pipe reports whether the child's setup worked. The finish pipe keeps the child,
    // and with it the listener, alive until the parent has tried to connect.
    if (child == 0)
    {
        // Bound as this user, so the file passes the owner check, but
        // listening as another: only the peer check can tell. The listen
        // call fixes the credentials a connecting peer sees.
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        char c = 0;

        // Groups are dropped before the user id, because once the uid is no longer root the
        // process can no longer change its groups.
        if (fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
             && ::setresgid (otherUser, otherUser, otherUser) == 0
             && ::setresuid (otherUser, otherUser, otherUser) == 0
             && ::listen (fd, 4) == 0)
            c = 1;

        [[maybe_unused]] auto w = ::write (ready[1], &c, 1);
        [[maybe_unused]] auto r = ::read (finish[0], &c, 1);
        ::_exit (0);
    }

    ::close (ready[1]);
    ::close (finish[0]);

    char c = 0;
    // c stays 0 if any setup step in the child failed, and the next check reports that.
    ASSERT_EQ (::read (ready[0], &c, 1), 1);
    EXPECT_EQ (c, 1);

    // The file is ours but the peer's credentials belong to the other uid, so the connection is
    // refused.
    EXPECT_EQ (platform::connectToSocket (s.folder, "brisvalesound_x", 1000), -1);

    // Writing to finish releases the child, which then exits, and waitpid collects it.
    [[maybe_unused]] auto w = ::write (finish[1], &c, 1);
    ::waitpid (child, nullptr, 0);
    ::close (ready[0]);
    ::close (finish[1]);
}
