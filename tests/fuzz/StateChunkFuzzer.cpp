// libFuzzer entry for the saved state: the bytes as a host hands them to
// the plug-in, the state saved and loaded again (a save of a load must load
// back as it was saved), then blocks played from what loaded. The same
// holds for a chain loaded into an instance whose chain has played: after
// the input's own chain, and after a fixed chain of every kind with notes
// held and waiting, nothing of what played carries into the loaded chain.
// Built only by a clang configuration (make fuzz).

#include "FuzzProcessor.h"

#include <algorithm>
#include <cstdio>

namespace
{
    juce::String textOf (const juce::MemoryBlock& b)
    {
        return juce::String::fromUTF8 ((const char*) b.getData() + 8, (int) b.getSize() - 9);
    }

    bool broughtItsOwnChain (const std::vector<const MidiModule*>& before, const std::vector<const MidiModule*>& after)
    {
        return std::none_of (after.begin(), after.end(), [&before] (const MidiModule* m)
                             { return std::find (before.begin(), before.end(), m) != before.end(); });
    }

    // Loads the bytes; then the first save must load back as it was saved.
    // After a chain has played, that holds when the load brought a chain of
    // its own: one that did not load keeps the chain that played, whose Beat
    // position a save records and a full Beat image never restores.
    void loadAndCheck (FuzzProcessor& instance, const uint8_t* data, size_t size, bool played, const char* when)
    {
        auto& processor = instance.get();
        const auto before = instance.chainModules();
        processor.setStateInformation (data, (int) juce::jmin (size, (size_t) INT32_MAX));

        if (played && ! broughtItsOwnChain (before, instance.chainModules()))
            return;

        juce::MemoryBlock first, second;
        processor.getStateInformation (first);
        processor.setStateInformation (first.getData(), (int) first.getSize());
        processor.getStateInformation (second);
        if (first != second)
        {
            std::fprintf (stderr, "a saved state loaded %s loaded back differently:\n%s\n%s\n", when,
                          textOf (first).toRawUTF8(), textOf (second).toRawUTF8());
            std::abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static FuzzProcessor instance;
    auto& processor = instance.get();

    instance.reset();
    loadAndCheck (instance, data, size, false, "into a fresh instance");
    instance.play (8);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    instance.play (2);

    loadAndCheck (instance, data, size, true, "after its own chain played");

    instance.reset();
    instance.playEarlierChain();
    loadAndCheck (instance, data, size, true, "after another chain played");
    instance.play (2);
    return 0;
}
