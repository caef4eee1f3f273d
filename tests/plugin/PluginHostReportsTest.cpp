#include "HostRunner.h"
#include "TempFolder.h"

#include "engine/PitchSequencerManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// Some Linux hosts answer every report that the plug-in's state changed by
// getting its state and setting it again. The host tool does the same here:
// a state load from the host is never reported back to it as a change, so
// nothing starts over, and a user's edits in the editor are reported a few
// times, not once per reload.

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

    std::vector<int> moduleKinds (const juce::File& savedState)
    {
        std::vector<int> kinds;
        juce::MemoryBlock chunk;
        if (! savedState.loadFileAsData (chunk))
            return kinds;
        if (const auto document = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
            for (auto* module : document->getChildWithTagNameIterator ("MODULE"))
                kinds.push_back (module->getIntAttribute ("value"));
        return kinds;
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

// A user's edits in the editor's real window while the host plays in real
// time and reloads the state on every report: the start page's "Connect to
// MIDI" (a new chain, which clears the undo history), then "+" and a kind
// from the catalogue (a new stage, one undo step). Both are reported, the
// reloads they bring are not, and the host ends with the user's chain.
TEST (PluginHostReports, EditsInTheEditorAreReportedAFewTimesWhileTheHostReloads)
{
    juce::String missing;
    const auto launcher = windowSessionLauncher (missing);
    if (launcher.isEmpty())
        GTEST_SKIP() << "no virtual display for real windows: " << missing
                     << " is missing (tools/install-deps.sh window installs it)";

    using M = PitchSequencerManager;

    // Points in the editor's 784 x 580 design, from its layout code; the
    // pages fill the 784 x 508 above the bottom bar.
    // The start page's option buttons: x from half + 2 margins (424), 328
    // wide, 48 high, centred in the page's height.
    const juce::String connectToMidi ("588,254");
    // The main page's "+" after the last stage: the column right of the
    // panel area (x 752, 32 wide), from y 36, 314 high.
    const juce::String append ("768,193");
    // The catalogue's drawer over the left half: under a 52 high heading,
    // Step (60 high), Morph (100), then Weight (80) from y 212.
    const juce::String weight ("196,252");

    TempFolder folder;
    const auto shot = folder / "edited.png";
    const auto saved = folder / "saved.state";
    const auto run = runHost ({ "--quiet", "--reload-on-report", "--editor-shot", shot.getFullPathName(), "--scale", "0.75",
                                "--click", connectToMidi, "--click", append, "--click", weight,
                                "--state-out", saved.getFullPathName() },
                              120000, {}, launcher);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.field ("editor"), "588x435");

    // The clicks took effect: the plug-in plays its own MIDI output with a
    // Step stage and the added Weight stage.
    const auto kinds = moduleKinds (saved);
    EXPECT_EQ (kinds, (std::vector<int> { M::StepSequencer, M::Randomizer })) << run.output;
    EXPECT_GT (noteOns (run), 0) << run.output;

    // The edits came more than the half second apart in which reports are
    // gathered, so each was reported, at most twice; a reload that was
    // reported back would have gone on every half second to the end.
    const auto reports = count (run, "state reports");
    EXPECT_GE (reports, 2) << run.output;
    EXPECT_LE (reports, 4) << run.output;
    EXPECT_EQ (count (run, "reloads"), reports);
}
