#include "editor/pages/DesktopOpener.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace DesktopOpener
{
    juce::File findProgram (const juce::String& program, const juce::String& searchPath)
    {
        if (program.isEmpty() || program.containsChar ('/'))
            return {};

        for (const auto& folder : juce::StringArray::fromTokens (searchPath, ":", {}))
        {
            if (! juce::File::isAbsolutePath (folder))
                continue;

            const auto candidate = juce::File (folder).getChildFile (program);
            if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate;
        }

        return {};
    }

    juce::String defaultSearchPath()
    {
        const auto* path = std::getenv ("PATH");
        return path != nullptr ? juce::String (path) : juce::String ("/usr/local/bin:/usr/bin:/bin");
    }

    namespace
    {
        bool launch (const juce::String& target, const juce::String& searchPath)
        {
            const auto opener = findProgram ("xdg-open", searchPath);
            if (opener == juce::File())
                return false;

            // A short-lived shell starts the opener in the background and ends at
            // once, so it is reaped here and the opener is left to the system.
            // The paths reach the shell as its arguments "$1" and "$2", never as
            // part of the command, so no character in them is interpreted.
            std::vector<std::string> args { "/bin/sh", "-c", "\"$1\" \"$2\" </dev/null >/dev/null 2>&1 &", "sh",
                                             opener.getFullPathName().toStdString(), target.toStdString() };
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back (a.data());
            argv.push_back (nullptr);

            pid_t pid = 0;
            if (posix_spawn (&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0)
                return false;

            int status = 0;
            while (waitpid (pid, &status, 0) < 0)
                if (errno != EINTR)
                    return false;

            return WIFEXITED (status) && WEXITSTATUS (status) == 0;
        }
    }

    bool openFolder (const juce::File& folder, const juce::String& searchPath)
    {
        if (folder == juce::File() || ! folder.isDirectory())
            return false;

        return launch (folder.getFullPathName(), searchPath);
    }

    bool openUrl (const juce::String& address, const juce::String& searchPath)
    {
        // Only web addresses: a "file:" or option-like argument would make the
        // opener do something else than show a page.
        if (! (address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://"))
            || address.containsAnyOf (" \t\r\n"))
            return false;

        return launch (address, searchPath);
    }
}
