/*
 * Runs the built plug-in in the host tool and compares its MIDI output with an expected melody,
 * both turned into text so a mismatch shows sample, note, velocity and channel line by line. The
 * three tests cover plain playback of the example session, a transport that starts stopped and is
 * started at bar 2, and host automation of an assignable slot bound to the Step module's velocity.
 * The automation test checks both the played velocities and the saved state.
 */
#include "HostRunner.h"
#include "TempFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
    juce::File exampleSession() { return juce::File (LUMIVANE_SOURCE_DIR).getChildFile ("examples/step-melody.xml"); }

    // Writes one line per event as "sample on|off|? note vVelocity chChannel". Expected and actual
    // events both pass through here, so a single string comparison checks order, timing and
    // content together.
    juce::String describe (const std::vector<HostRun::Event>& events)
    {
        juce::StringArray lines;
        for (auto& e : events)
        {
            const auto& m = e.message;
            lines.add (juce::String (e.sample) + (m.isNoteOn() ? " on " : m.isNoteOff() ? " off " : " ? ")
                       + juce::String (m.getNoteNumber()) + " v" + juce::String ((int) m.getVelocity())
                       + " ch" + juce::String (m.getChannel()));
        }
        return lines.joinIntoString ("\n");
    }

    // The example melody, one quarter note (24000 samples at 120 BPM and
    // 48 kHz) per step; notes end 16 samples before the next one starts.
    juce::String melody (int64_t firstStepSample, int velocity, int64_t until)
    {
        const int notes[] = { 72, 74, 76, 79, 77, 76, 74, 72 };
        std::vector<HostRun::Event> events;
        // Steps continue while their start is before `until`. With until = 4 × 96000 = 384000 that
        // gives steps 0 to 15, since step 16 would start exactly at 384000.
        for (int s = 0; firstStepSample + s * 24000 < until; ++s)
        {
            const auto start = firstStepSample + s * 24000;
            // The eighth step of each pass is held for half a quarter. For example, s = 7 starts
            // at 168000 and ends at 180000, while s = 0 ends at 23984.
            const auto end = s % 8 == 7 ? start + 12000 : start + 24000 - 16;
            events.push_back ({ start, juce::MidiMessage::noteOn (1, notes[s % 8], (juce::uint8) velocity) });
            // A note-off at or after `until` lies past the end of the run, so it is not expected.
            if (end < until)
                events.push_back ({ end, juce::MidiMessage::noteOff (1, notes[s % 8], (juce::uint8) 0) });
        }
        return describe (events);
    }
}

TEST (PluginPlayback, ExampleSessionPlaysItsMelodyToTheSample)
{
    const auto run = runHost ({ "--quiet", "--state-in", exampleSession().getFullPathName(),
                                "--bars", "4", "--bpm", "120", "--rate", "48000", "--block", "512" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // One bar is four quarters of 24000 samples, so four bars end at 384000. The example plays at
    // velocity 101.
    EXPECT_EQ (describe (run.events), melody (0, 101, 4 * 96000));
}

TEST (PluginPlayback, PlaybackFollowsTheHostTransport)
{
    // The transport starts stopped and is started at bar 2: the melody
    // starts there from its beginning.
    const auto run = runHost ({ "--quiet", "--state-in", exampleSession().getFullPathName(),
                                "--bars", "3", "--start-stopped", "--play-at", "96000" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_FALSE (run.events.empty());
    // Play is pressed in the block that holds sample 96000.
    const auto first = run.events.front().sample;
    // Sample 96000 is the first sample of bar 2. The first note may fall anywhere in the 256
    // samples up to it, depending on where the block that holds sample 96000 begins.
    EXPECT_GE (first, 95744);
    EXPECT_LE (first, 96000);
    // The expected melody is laid out from the observed first note. This proves it restarted from
    // its first step rather than resuming mid-pattern.
    EXPECT_EQ (describe (run.events), melody (first, 101, 3 * 96000));
}

TEST (PluginPlayback, HostAutomationOfAnAssignedParameterChangesWhatIsPlayed)
{
    TempFolder folder;

    // The example with slot 1 bound to the Step module's velocity, at 0.8.
    auto document = juce::parseXML (exampleSession());
    ASSERT_NE (document, nullptr);
    auto* value = document->createNewChildElement ("PARAM");
    value->setAttribute ("id", "assignableParameterId1");
    value->setAttribute ("value", 0.8);
    auto* assignment = document->createNewChildElement ("ASSIGNMENT");
    assignment->setAttribute ("id", 0);
    assignment->setAttribute ("destination", 1);
    assignment->setAttribute ("name", "1: Velocity");
    assignment->setAttribute ("sequencer", 0);
    const auto state = folder / "bound.xml";
    ASSERT_TRUE (document->writeTo (state));

    // Host parameter 1 is "assignableParameterId1"; it goes to 0.25 at bar 2.
    const auto run = runHost ({ "--state-in", state.getFullPathName(), "--bars", "4", "--param", "1=0.25@96000",
                                "--state-out", (folder / "after.state").getFullPathName(), "--names-after-state" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The host sees the bound parameter under its destination's name.
    EXPECT_EQ (run.field ("parameter 1"), "Assignable (1)");
    // "--names-after-state" has the host read the names again once the state is loaded. Only then
    // does the bound slot carry its assignment's name.
    EXPECT_EQ (run.field ("after parameter 1"), "1: Velocity");
    EXPECT_EQ (run.field ("after parameter 2"), "Assignable (2)");

    std::vector<int> velocities;
    for (auto& e : run.events)
        if (e.message.isNoteOn())
            velocities.push_back (e.message.getVelocity());
    // Four bars of quarter notes make 16 note-ons. The four in bar 1 keep 101, and those from
    // sample 96000 on follow the automated value.
    ASSERT_EQ (velocities.size(), 16u);
    for (size_t i = 0; i < velocities.size(); ++i)
        EXPECT_EQ (velocities[i], i < 4 ? 101 : 31) << "note " << i;

    // The binding and the automated value are saved with the state.
    juce::MemoryBlock saved;
    ASSERT_TRUE ((folder / "after.state").loadFileAsData (saved));
    const auto after = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (after, nullptr);
    auto* kept = after->getChildByName ("ASSIGNMENT");
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getStringAttribute ("name"), "1: Velocity");
    for (auto* param : after->getChildWithTagNameIterator ("PARAM"))
    {
        // Every saved parameter must carry a value, not only the automated one.
        EXPECT_TRUE (param->hasAttribute ("value")) << param->getStringAttribute ("id");
        if (param->getStringAttribute ("id") == "assignableParameterId1")
        {
            EXPECT_EQ (param->getDoubleAttribute ("value"), 0.25);
        }
    }
}
