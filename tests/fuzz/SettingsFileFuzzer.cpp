// libFuzzer entry for the user settings file: the bytes as the file, read
// by every reader and written back by every writer. Built only by a clang
// configuration (make fuzz).

#include "UserSettingsFile.h"

#include "PitchSequencerManager.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    juce::File makeFolder()
    {
        std::string pattern = "/dev/shm/lumivane-fuzz-XXXXXX";
        std::vector<char> name (pattern.begin(), pattern.end());
        name.push_back (0);
        if (::mkdtemp (name.data()) == nullptr)
            std::abort();
        return juce::File (juce::String (name.data()));
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto folder = makeFolder();
    static UserSettingsFile settings (folder);
    static const auto file = settings.getFile();

    // What the previous input left aside goes, so every input starts alike.
    file.getSiblingFile (file.getFileName() + ".unreadable").deleteFile();
    if (! file.replaceWithData (data, size))
        std::abort();

    static juce::CriticalSection mainLock;
    static PitchSequencerManager manager (mainLock);
    settings.applyToManager (manager);
    settings.readWindowScale();
    double scale = 1.0;
    settings.setWindowScale (scale, 1.5);

    if (! file.replaceWithData (data, size))
        std::abort();
    const auto defaults = settings.readPlaybackDefaults();
    settings.writePlaybackDefaults (defaults.noteControl, defaults.playbackSyncing.value_or (1));
    settings.clearPlaybackDefaults();
    return 0;
}
