#include "HostRunner.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
    constexpr int timedOutExitCode = 124;   // coreutils' timeout

#if LUMIVANE_SANITIZED
    // The host's stderr is not read, so in a sanitizer build its reports go
    // to files in the run's folder; any report fails the calling test.
    struct SanitizerLogs
    {
        explicit SanitizerLogs (const juce::File& folder)
            : prefix (folder.getChildFile ("sanitizer-report"))
        {
            for (auto* name : { "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS" })
            {
                juce::String options (std::getenv (name));
                if (options.isNotEmpty())
                    options << ':';
                options << "log_path=" << prefix.getFullPathName();
                variables.push_back (std::make_unique<ScopedEnvironmentVariable> (name, options.toRawUTF8()));
            }
        }

        juce::String collect() const
        {
            juce::String reports;
            for (auto& file : prefix.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                         prefix.getFileName() + ".*"))
                reports << file.loadFileAsString();
            return reports;
        }

        juce::File prefix;
        std::vector<std::unique_ptr<ScopedEnvironmentVariable>> variables;
    };
#endif
}

juce::String HostRun::field (const juce::String& key) const
{
    const auto prefix = key + ": ";
    for (auto& line : lines)
        if (line.startsWith (prefix))
            return line.substring (prefix.length());
    return {};
}

juce::File builtPluginBundle()
{
    return juce::File (LUMIVANE_VST3_BUNDLE);
}

juce::StringArray windowSessionLauncher (juce::String& missing)
{
    const auto path = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});
    for (auto* tool : { "xvfb-run", "Xvfb", "openbox", "xauth" })
    {
        const auto found = std::any_of (path.begin(), path.end(), [tool] (const juce::String& folder)
                                        { return juce::File (folder).getChildFile (tool).existsAsFile(); });
        if (! found)
        {
            missing = tool;
            return {};
        }
    }
    return { juce::File (LUMIVANE_SOURCE_DIR).getChildFile ("tools/host/window-session.sh").getFullPathName() };
}

HostRun runHost (const juce::StringArray& arguments, int timeoutMs, const juce::File& userFolder,
                 const juce::StringArray& launcher)
{
    HostRun run;

    TempFolder ownFolder;
    const auto folder = userFolder != juce::File() ? userFolder : ownFolder.get();
    const auto config = folder.getChildFile ("config");
    const auto runtime = folder.getChildFile ("run");
    config.createDirectory();
    runtime.createDirectory();

    // The child inherits the environment.
    const ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
    const ScopedEnvironmentVariable runtimeDir ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8());

    // The host's output stays open while it runs, so a host that hangs
    // would keep the reading below waiting for ever: coreutils' timeout
    // stops it, and everything it started (a window session's display
    // server too), when the time is up.
    const auto seconds = juce::jmax (1, timeoutMs / 1000);
    juce::StringArray command { "timeout", "--kill-after=5", juce::String (seconds) };
    command.addArray (launcher);
    command.add (LUMIVANE_HOST_EXE);
    command.add (builtPluginBundle().getFullPathName());
    command.addArray (arguments);

#if LUMIVANE_SANITIZED
    TempFolder logFolder;
    const SanitizerLogs sanitizerLogs (logFolder.get());
#endif

    // Through a launcher, its complaints and the host's go with the output,
    // so a failing window session says why.
    juce::ChildProcess process;
    const auto streams = launcher.isEmpty() ? juce::ChildProcess::wantStdOut
                                            : juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr;
    if (! process.start (command, streams))
        return run;

    run.output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return run;
    }
    run.exitCode = (int) process.getExitCode();
    if (run.exitCode == timedOutExitCode || run.exitCode == 128 + 9)
        run.output << "\nthe host did not finish within " << seconds << " s and was stopped\n";

#if LUMIVANE_SANITIZED
    if (const auto reports = sanitizerLogs.collect(); reports.isNotEmpty())
    {
        ADD_FAILURE() << "sanitizer report in the host:\n" << reports;
        run.output << reports;
    }
#endif
    run.lines.addLines (run.output);

    // Event lines: sample <TAB> hex bytes <TAB> text.
    for (auto& line : run.lines)
    {
        juce::StringArray parts;
        parts.addTokens (line, "\t", {});
        if (parts.size() != 3 || ! parts[0].containsOnly ("0123456789"))
            continue;

        juce::StringArray hex;
        hex.addTokens (parts[1], " ", {});
        juce::MemoryBlock bytes;
        for (auto& h : hex)
        {
            const auto b = (uint8_t) h.getHexValue32();
            bytes.append (&b, 1);
        }
        if (bytes.getSize() == 0)
            continue;
        run.events.push_back ({ parts[0].getLargeIntValue(),
                                juce::MidiMessage (bytes.getData(), (int) bytes.getSize()) });
    }
    return run;
}
