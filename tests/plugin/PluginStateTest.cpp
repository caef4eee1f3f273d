/*
 * Runs the built plug-in in a host process, first to turn a minimal saved state into a full one
 * that holds a MODULE element. It then runs six more times on damaged copies of that full state,
 * and each run must end with exit code 0. Round % 3 picks the damage: truncation, sixteen
 * overwritten bytes, or an all-random block.
 */
#include "HostRunner.h"
#include "TempFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
    // Packs the document with copyXmlToBinary, the form the plug-in's state takes, so the host can
    // load the file as a saved state.
    juce::MemoryBlock wrap (const juce::XmlElement& document)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (document, block);
        return block;
    }
}

// A host restores whatever chunk it kept; a damaged one must neither crash
// the plug-in nor stop it from playing and saving.
TEST (PluginState, DamagedChunksNeverCrashTheHostedPlugIn)
{
    TempFolder folder;

    // The plug-in completes a minimal state (its MIDI output) into a full one.
    juce::XmlElement minimal ("BVSMorrowset");
    auto* global = minimal.createNewChildElement ("GLOBAL");
    global->setAttribute ("id", "saveStateCurrentDestination");
    global->setAttribute ("value", 1);
    ASSERT_TRUE ((folder / "minimal.state").replaceWithData (wrap (minimal).getData(), wrap (minimal).getSize()));

    auto run = runHost ({ "--bars", "1", "--state-in", (folder / "minimal.state").getFullPathName(),
                          "--state-out", (folder / "full.state").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::MemoryBlock full;
    ASSERT_TRUE ((folder / "full.state").loadFileAsData (full));
    auto document = juce::AudioProcessor::getXmlFromBinary (full.getData(), (int) full.getSize());
    ASSERT_NE (document, nullptr);
    EXPECT_NE (document->getChildByName ("MODULE"), nullptr);

    // A fixed seed gives every round the same damage on each run, so a failing round can be
    // repeated.
    juce::Random random (77);
    for (int round = 0; round < 6; ++round)
    {
        juce::MemoryBlock damaged (full);
        auto* bytes = static_cast<juce::uint8*> (damaged.getData());

        // Rounds 0 and 3 truncate: nextInt (size) yields 0 to size - 1, so at least one byte goes
        // and the block may end up empty. Rounds 1 and 4 overwrite 16 bytes at indexes 8 to size -
        // 2, leaving the first eight bytes alone. Rounds 2 and 5 replace every byte.
        if (round % 3 == 0)
            damaged.setSize ((size_t) random.nextInt ((int) damaged.getSize()));
        else if (round % 3 == 1)
            for (int i = 0; i < 16; ++i)
                bytes[8 + random.nextInt ((int) damaged.getSize() - 9)] = (juce::uint8) random.nextInt (256);
        else
            random.fillBitsRandomly (damaged.getData(), damaged.getSize());

        const auto file = folder / ("damaged" + juce::String (round) + ".state");
        ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));

        run = runHost ({ "--bars", "1", "--state-in", file.getFullPathName(),
                         "--state-out", (folder / "after.state").getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << "round " << round << "\n" << run.output;
    }
}
