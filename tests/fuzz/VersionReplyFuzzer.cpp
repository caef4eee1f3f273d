// libFuzzer entry for the version service's reply: the body as the check
// reads it, and the download's file name made from the address it names,
// which must stay a plain name inside the chosen folder. Built only by a
// clang configuration (make fuzz).

#include "UpdateService.h"

#include "platform/PlatformFiles.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::File folder ("/tmp/chosen folder");

    const auto text = HttpClient::textFromBody (data, size, 64 * 1024);
    const auto reply = VersionService::readReply (text);
    if (! reply)
        return 0;

    VersionService::isNewer (reply->version, LUMIVANE_VERSION_STRING);

    for (const auto& address : { reply->macUrl, reply->windowsUrl })
    {
        const auto name = UpdateService::fileNameForUrl (juce::URL (address));
        const auto target = platform::literalChildFile (folder, name);

        if (target == juce::File() || target.getParentDirectory() != folder || name.startsWithChar ('.')
            || name.containsAnyOf ("/\\~"))
            std::abort();
    }
    return 0;
}
