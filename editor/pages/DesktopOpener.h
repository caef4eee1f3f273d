#pragma once

// Shows a folder in the desktop's file browser, or a web address in its
// browser, through xdg-open. The
// program is started directly with the folder as its one argument (no
// shell reads the path), left to run on its own, and never waited for;
// without xdg-open nothing is started at all.

#include <juce_core/juce_core.h>

namespace DesktopOpener
{
    // The first executable file `program` in the folders of searchPath
    // (separated by ':'; relative folders are skipped); none when there is
    // no such file.
    juce::File findProgram (const juce::String& program, const juce::String& searchPath);

    // The PATH of this process, or the usual folders when it is not set.
    juce::String defaultSearchPath();

    // True when the opener was started for an existing folder; false when
    // the folder does not exist, no opener was found, or it could not be
    // started.
    bool openFolder (const juce::File& folder, const juce::String& searchPath = defaultSearchPath());

    // Opens a web address (http or https only) in the desktop's browser;
    // false for any other address or when no opener could be started.
    bool openUrl (const juce::String& address, const juce::String& searchPath = defaultSearchPath());
}
