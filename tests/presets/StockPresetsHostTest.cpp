// Every built-in chain preset played by the built plug-in in the headless
// host, as a host would restore it: its state under the plug-in's own MIDI
// output. The chains that work on incoming MIDI get a chord held for most of
// the run.

#include "Presets.h"

#include "HostRunner.h"
#include "TempFolder.h"
#include "XmlText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
    bool needsIncomingMidi (const juce::String& name)
    {
        static const juce::StringArray names { "Random Octave Jumps", "Pseudo-Arpeggiator", "Rhythmic Quantizer",
                                               "Add Trills", "Random Chord Extensions", "Remove Every Third Note" };
        return names.contains (name);
    }

    juce::Array<Presets::Preset> stockPresets()
    {
        const Presets store (nullptr, nullptr, nullptr, nullptr);
        return store.getStockPresets();
    }

    std::vector<std::string> chainPresetNames()
    {
        std::vector<std::string> names;
        for (const auto& p : stockPresets())
            if (p.validProducts.contains (1))
                names.push_back (p.name.toStdString());
        return names;
    }

    // C E G from the second beat to the third bar, at 120 BPM.
    bool writeHeldChord (const juce::File& file)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
        for (int note : { 60, 64, 67 })
        {
            track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 960.0);
            track.addEvent (juce::MidiMessage::noteOff (1, note), 960.0 * 12);
        }

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (track);

        juce::FileOutputStream out (file);
        return out.openedOk() && midi.writeTo (out);
    }

    // A saved plug-in state whose destination is the MIDI output and whose
    // sequencer state is the preset's.
    bool writeSession (const Presets::Preset& preset, const juce::File& file)
    {
        const auto data = XmlText::parse (preset.data);
        if (data == nullptr)
            return false;

        juce::XmlElement session ("BVSMorrowset");
        auto* global = session.createNewChildElement ("GLOBAL");
        global->setAttribute ("id", "saveStateCurrentDestination");
        global->setAttribute ("value", 1);
        for (auto* child : data->getChildIterator())
            session.addChildElement (new juce::XmlElement (*child));
        return session.writeTo (file);
    }

    // The module kinds of a sequencer state, in chain order.
    juce::StringArray moduleKinds (const juce::XmlElement& state)
    {
        juce::StringArray kinds;
        for (auto* module : state.getChildWithTagNameIterator ("MODULE"))
            kinds.add (module->getStringAttribute ("value"));
        return kinds;
    }
}

class StockPresetInHost : public ::testing::TestWithParam<std::string> {};

TEST_P (StockPresetInHost, PlaysNotes)
{
    Presets::Preset preset;
    for (const auto& p : stockPresets())
        if (p.name == juce::String (GetParam()))
            preset = p;
    ASSERT_TRUE (preset.data.isNotEmpty());
    TempFolder folder;
    const auto session = folder / "session.xml";
    ASSERT_TRUE (writeSession (preset, session));

    const auto after = folder / "after.state";
    juce::StringArray arguments { "--quiet", "--state-in", session.getFullPathName(), "--bars", "4", "--bpm", "120",
                                  "--state-out", after.getFullPathName() };
    if (needsIncomingMidi (preset.name))
    {
        const auto chord = folder / "chord.mid";
        ASSERT_TRUE (writeHeldChord (chord));
        arguments.addArray ({ "--midi-in", chord.getFullPathName() });
    }

    const auto run = runHost (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    int noteOns = 0;
    for (const auto& e : run.events)
        noteOns += e.message.isNoteOn() ? 1 : 0;
    EXPECT_GT (noteOns, 0) << run.output;

    // What played was the preset's chain (a held chord would also pass
    // through a chain that failed to load).
    juce::MemoryBlock saved;
    ASSERT_TRUE (after.loadFileAsData (saved));
    const auto state = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    const auto data = XmlText::parse (preset.data);
    ASSERT_NE (state, nullptr);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (moduleKinds (*state).joinIntoString (" "), moduleKinds (*data).joinIntoString (" "));
}

INSTANTIATE_TEST_SUITE_P (ChainPresets, StockPresetInHost, ::testing::ValuesIn (chainPresetNames()),
                          [] (const ::testing::TestParamInfo<std::string>& param)
                          {
                              // "Step (Pre-assigned Params)" -> "Step_Pre_assigned_Params"
                              auto name = juce::String (param.param).retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -");
                              return name.trim().replaceCharacters (" -", "__").toStdString();
                          });
