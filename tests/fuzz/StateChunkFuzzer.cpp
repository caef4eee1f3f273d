// libFuzzer entry for the saved state: the bytes as a host hands them to
// the plug-in, the state saved and loaded again (a save of a load must load
// back as it was saved), then blocks played from what loaded. Built only by
// a clang configuration (make fuzz).

#include "FuzzProcessor.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static FuzzProcessor instance;

    instance.reset();
    auto& processor = instance.get();
    processor.setStateInformation (data, (int) juce::jmin (size, (size_t) INT32_MAX));

    juce::MemoryBlock first, second;
    processor.getStateInformation (first);
    processor.setStateInformation (first.getData(), (int) first.getSize());
    processor.getStateInformation (second);
    if (first != second)
    {
        auto text = [] (const juce::MemoryBlock& b) { return juce::String::fromUTF8 ((const char*) b.getData() + 8, (int) b.getSize() - 9); };
        std::fprintf (stderr, "a saved state loaded back differently:\n%s\n%s\n", text (first).toRawUTF8(), text (second).toRawUTF8());
        std::abort();
    }

    instance.play (8);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    instance.play (2);
    return 0;
}
