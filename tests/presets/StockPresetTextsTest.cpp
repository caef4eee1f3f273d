// The committed texts of the built-in presets are what the maker writes with
// today's engine: a change to the engine or to a chain that is not followed
// by `lumivane-stock-presets write resources/presets` fails here.

#include "StockPresetChains.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    const juce::File presetsFolder { LUMIVANE_PRESETS_DIR };

    // Where two texts part, by line, for a readable failure.
    std::string firstDifference (const juce::String& committed, const juce::String& made)
    {
        juce::StringArray a, b;
        a.addLines (committed);
        b.addLines (made);
        for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
            if (a[i] != b[i])
                return "line " + std::to_string (i + 1) + "\n  committed: " + a[i].toStdString()
                     + "\n  made:      " + b[i].toStdString();
        return "the line ends or the final line break";
    }
}

TEST (StockPresetTexts, AreWhatTheMakerWrites)
{
    for (const auto& chain : StockPresets::stockChains())
    {
        const auto file = presetsFolder.getChildFile (chain.file);
        juce::MemoryBlock committed;
        ASSERT_TRUE (file.loadFileAsData (committed)) << chain.file;

        const auto made = StockPresets::textOf (chain);
        const std::string committedBytes (static_cast<const char*> (committed.getData()), committed.getSize());
        EXPECT_TRUE (committedBytes == made.toStdString())
            << chain.file << " differs from what lumivane-stock-presets writes, at "
            << firstDifference (committed.toString(), made);
    }
}

TEST (StockPresetTexts, EveryNumberedTextHasItsChain)
{
    std::set<juce::String> made;
    for (const auto& chain : StockPresets::stockChains())
        made.insert (chain.file);
    EXPECT_EQ (made.size(), 29u);

    std::set<juce::String> committed;
    for (const auto& file : presetsFolder.findChildFiles (juce::File::findFiles, false, "[0-9][0-9]-*.xml"))
        committed.insert (file.getFileName());
    EXPECT_EQ (committed, made);
}
