#pragma once

// Runs the headless host on the built plug-in bundle and parses what it
// prints, so tests see the plug-in exactly as a host does.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

struct HostRun
{
    int exitCode = -1;
    juce::String output;
    juce::StringArray lines;

    struct Event
    {
        int64_t sample = 0;
        juce::MidiMessage message;
    };
    std::vector<Event> events;

    // Value of an identity line "key: value", or empty.
    juce::String field (const juce::String& key) const;
};

juce::File builtPluginBundle();

// Runs lumivane-host with the bundle and extra arguments; waits up to
// timeoutMs for it to finish. The plug-in's per-user folders (settings,
// presets, link files, client sockets) are inside `userFolder`, or inside a
// fresh temporary folder when none is given, so a run never touches the
// real user's files. userFolder/config is the roaming folder,
// userFolder/run the runtime folder.
// A launcher (a command and its arguments) runs the host through it.
HostRun runHost (const juce::StringArray& arguments, int timeoutMs = 120000,
                 const juce::File& userFolder = {}, const juce::StringArray& launcher = {});

// tools/host/window-session.sh: runs the host on a private virtual display
// with a window manager, for real editor windows. Empty when a tool it
// needs is missing; `missing` then names it.
juce::StringArray windowSessionLauncher (juce::String& missing);
