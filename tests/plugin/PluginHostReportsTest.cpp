#include "HostRunner.h"
#include "TempFolder.h"

#include "engine/PitchSequencerManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// Some Linux hosts answer every report that the plug-in's state changed by
// getting its state and setting it again. The host tool does the same here:
// a state load from the host is never reported back to it as a change, so
// nothing starts over. (Edits, which only the editor makes, are reported in
// the processor's tests to such a host.)

namespace
{
    juce::File exampleSession() { return juce::File (LUMIVANE_SOURCE_DIR).getChildFile ("examples/step-melody.xml"); }

    // A session on the plug-in's MIDI output holding a chain of `kinds`.
    juce::XmlElement chainSession (const std::vector<int>& kinds)
    {
        juce::XmlElement root ("BVSMorrowset");
        auto* global = root.createNewChildElement ("GLOBAL");
        global->setAttribute ("id", "saveStateCurrentDestination");
        global->setAttribute ("value", 1);

        juce::CriticalSection lock;
        PitchSequencerManager manager (lock);
        manager.resetForMidiOutput();
        manager.clearChain();
        for (auto kind : kinds)
            manager.addModule (kind, true);
        manager.writeState (&root);
        return root;
    }

    int count (const HostRun& run, const juce::String& key)
    {
        const auto text = run.field (key);
        EXPECT_TRUE (text.containsOnly ("0123456789") && text.isNotEmpty()) << key << ": " << run.output;
        return text.getIntValue();
    }

    int noteOns (const HostRun& run)
    {
        int n = 0;
        for (auto& e : run.events)
            n += e.message.isNoteOn() ? 1 : 0;
        return n;
    }
}

TEST (PluginHostReports, StatesLoadedByTheHostAreNeverReportedBack)
{
    TempFolder folder;
    using M = PitchSequencerManager;

    struct Case { juce::String name; juce::File file; int modules; };
    std::vector<Case> cases { { "example session", exampleSession(), 1 } };
    const std::pair<const char*, std::vector<int>> chains[] = {
        { "every kind that shares a chain", { M::StepSequencer, M::TuringMachine, M::Randomizer, M::Squares, M::Brownian,
                                              M::Probability, M::Chord, M::Channels, M::Rhythm, M::Limiter, M::Timing } },
        { "pitch shifter", { M::PitchShifter } },
        { "MIDI controller", { M::MidiController } },
    };
    for (auto& [name, kinds] : chains)
    {
        const auto file = folder / (juce::String (name).replaceCharacter (' ', '-') + ".xml");
        ASSERT_TRUE (chainSession (kinds).writeTo (file));
        cases.push_back ({ name, file, (int) kinds.size() });
    }

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto saved = folder / "saved.state";
        const auto run = runHost ({ "--quiet", "--reload-on-report", "--state-in", c.file.getFullPathName(), "--bars", "1",
                                    "--state-out", saved.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (count (run, "state reports"), 0);
        EXPECT_EQ (count (run, "reloads"), 0);

        // The chain was loaded and kept.
        juce::MemoryBlock chunk;
        ASSERT_TRUE (saved.loadFileAsData (chunk));
        const auto document = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        ASSERT_NE (document, nullptr);
        int modules = 0;
        for (auto* module : document->getChildWithTagNameIterator ("MODULE"))
            modules += module != nullptr ? 1 : 0;
        EXPECT_EQ (modules, c.modules);

        // Not restarted by the host around it: the melody's four quarter notes.
        if (c.file == exampleSession())
        {
            EXPECT_EQ (noteOns (run), 4);
        }
    }
}
