// libFuzzer entry for preset files: the bytes as the only file of the
// user's preset folder, listed as the preset page lists it, each preset
// loaded into the instance and played, and imported as a file the user
// chose. Built only by a clang configuration (make fuzz).

#include "FuzzProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static FuzzProcessor instance;
    auto& processor = instance.get();
    static const auto presetFile = processor.settingsFile.getPresetFile ("Fuzz");
    static const auto importFile = instance.getFolder().getChildFile ("Chosen.lumivane");

    instance.reset();

    if (! presetFile.replaceWithData (data, size) || ! importFile.replaceWithData (data, size))
        std::abort();

    for (const auto& preset : processor.presetStore.getUserPresets())
    {
        processor.queuePresetLoad (preset.name, preset.data, preset.clientData);
        instance.play (4);
    }

    processor.settingsFile.importPresetFiles ({ importFile });
    return 0;
}
