// libFuzzer entry for the saved state: the bytes as a host hands them to
// the plug-in, blocks played from what loaded, and the state saved and
// loaded again. Built only by a clang configuration (make fuzz).

#include "FuzzProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static FuzzProcessor instance;

    instance.reset();
    instance.get().setStateInformation (data, (int) juce::jmin (size, (size_t) INT32_MAX));
    instance.play (8);

    juce::MemoryBlock saved;
    instance.get().getStateInformation (saved);
    instance.get().setStateInformation (saved.getData(), (int) saved.getSize());
    instance.play (2);
    return 0;
}
