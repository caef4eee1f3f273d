#include "DesktopOpener.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <vector>

extern char** environ;

namespace
{
    std::mutex openersLock;
    std::vector<pid_t> runningOpeners;   // under openersLock

    int reapLocked()
    {
        for (auto it = runningOpeners.begin(); it != runningOpeners.end();)
        {
            // ECHILD: the host reaps its children itself (SIGCHLD ignored).
            const auto r = waitpid (*it, nullptr, WNOHANG);
            if (r == *it || (r < 0 && errno == ECHILD))
                it = runningOpeners.erase (it);
            else
                ++it;
        }
        return (int) runningOpeners.size();
    }

    // The child keeps none of the host's descriptors (sockets, files) and
    // talks to nothing: its standard streams are /dev/null.
    struct SpawnSetup
    {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        bool ok = false;

        SpawnSetup()
        {
            if (posix_spawn_file_actions_init (&actions) != 0)
                return;
            if (posix_spawnattr_init (&attributes) != 0)
            {
                posix_spawn_file_actions_destroy (&actions);
                return;
            }

            ok = posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0) == 0
              && posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0) == 0
              && posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0) == 0;

           #if defined (__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
            ok = ok && posix_spawn_file_actions_addclosefrom_np (&actions, 3) == 0;
           #endif

            // Its own process group: a host's signal to its group (Ctrl+C in
            // a terminal) does not reach the file manager.
            ok = ok && posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP) == 0
                    && posix_spawnattr_setpgroup (&attributes, 0) == 0;
        }

        ~SpawnSetup()
        {
            if (! ok)
                return;
            posix_spawnattr_destroy (&attributes);
            posix_spawn_file_actions_destroy (&actions);
        }
    };
}

bool platform::openWithDesktop (const juce::File& target, const juce::String& opener)
{
    if (target == juce::File() || opener.isEmpty())
        return false;

    const std::string program = opener.toStdString();
    const std::string path = target.getFullPathName().toStdString();
    char* const argv[] = { const_cast<char*> (program.c_str()), const_cast<char*> (path.c_str()), nullptr };

    SpawnSetup setup;
    if (! setup.ok)
        return false;

    const std::lock_guard<std::mutex> guard (openersLock);
    reapLocked();

    pid_t child = 0;
    // posix_spawnp reports a missing program as its result (glibc waits for
    // the exec), so "no opener installed" is a plain false here.
    if (posix_spawnp (&child, program.c_str(), &setup.actions, &setup.attributes, argv, environ) != 0)
        return false;

    runningOpeners.push_back (child);
    return true;
}

int platform::reapDesktopOpeners()
{
    const std::lock_guard<std::mutex> guard (openersLock);
    return reapLocked();
}
