// lumivane-stock-presets: makes the state texts of the built-in presets with
// the engine itself, and plays them back for a look at their notes.
//
//   lumivane-stock-presets write resources/presets
//   lumivane-stock-presets report resources/presets
//
// "write" builds every chain with its kinds, modes and settings, saves the
// sequencer state and keeps only what a built-in preset carries
// (StockPresetChains). "report" loads each written text into a fresh
// sequencer and prints the notes it plays: a 4-bar MIDI export for the
// chains that make their own notes, and the answer to a short played phrase
// for those that work on incoming MIDI. The texts are resources of the
// build; run this by hand after changing a chain or the engine, and commit
// what it writes (a test fails while they differ).

#include "StockPresetChains.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <vector>

namespace
{
    using Manager = PitchSequencerManager;
    using StockPresets::stockChains;

    int write (const juce::File& folder)
    {
        if (! folder.createDirectory())
        {
            std::cerr << "cannot create " << folder.getFullPathName() << "\n";
            return 1;
        }

        for (const auto& chain : stockChains())
        {
            const auto file = folder.getChildFile (chain.file);
            if (! file.replaceWithText (StockPresets::textOf (chain), false, false, "\n"))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                return 1;
            }
            std::cout << "wrote " << file.getFileName() << "\n";
        }
        return 0;
    }

    //==============================================================================
    // Report: what each written text plays.

    constexpr double reportTempo = 120.0;
    constexpr double reportRate = 48000.0;
    constexpr int samplesPerSixteenth = 6000;

    struct Player
    {
        Player()
        {
            const juce::ScopedLock pl (manager.processingLock);
            manager.context.tempo = reportTempo;
            manager.context.sampleRate = reportRate;
            manager.context.outputChannelParameters[0] = &channel;
            manager.outputReady = true;
        }

        std::atomic<float> channel { 1.0f };
        juce::CriticalSection mainLock;
        Manager manager { mainLock };
    };

    juce::String noteName (int note)
    {
        static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        return juce::String (names[note % 12]) + juce::String (note / 12 - 2);
    }

    // "bar.sixteenth:note" for every note-on.
    juce::String describe (const std::vector<std::pair<int64_t, int>>& notes)
    {
        juce::StringArray parts;
        for (auto& [time, note] : notes)
        {
            const auto index = time / samplesPerSixteenth;
            const auto rest = time % samplesPerSixteenth;
            parts.add (juce::String (index / 16 + 1) + "." + juce::String (index % 16 + 1)
                       + (rest != 0 ? "+" : "") + ":" + noteName (note));
        }
        return parts.joinIntoString (" ");
    }

    std::vector<std::pair<int64_t, int>> renderFourBars (Manager& m)
    {
        std::vector<std::pair<int64_t, int>> notes;
        const auto path = m.renderMidiFile (4);
        juce::MidiFile file;
        {
            juce::FileInputStream in { juce::File (path) };
            const bool read = path.isNotEmpty() && in.openedOk() && file.readFrom (in);
            juce::File (path).deleteFile();
            if (! read)
                return notes;
        }

        // 960 ticks per quarter note, four sixteenths of 6000 samples each.
        for (auto* e : *file.getTrack (0))
            if (e->message.isNoteOn())
                notes.push_back ({ (int64_t) e->message.getTimeStamp() * 24000 / 960, e->message.getNoteNumber() });
        return notes;
    }

    // A phrase played into the chain: C E G B C as quarter notes, then C E
    // G held together for two bars.
    std::vector<std::pair<int64_t, int>> playPhrase (Manager& m)
    {
        juce::MidiBuffer input;
        const int melody[] = { 60, 64, 67, 71, 72 };
        for (int i = 0; i < 5; ++i)
        {
            input.addEvent (juce::MidiMessage::noteOn (1, melody[i], (juce::uint8) 100), i * 24000 + 1000);
            input.addEvent (juce::MidiMessage::noteOff (1, melody[i]), i * 24000 + 20000);
        }
        for (int note : { 60, 64, 67 })
        {
            input.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 6 * 24000 + 3000);
            input.addEvent (juce::MidiMessage::noteOff (1, note), 14 * 24000);
        }

        std::vector<std::pair<int64_t, int>> notes;
        m.play (false);
        juce::MidiBuffer block;
        constexpr int blockSize = 512;
        for (int64_t t = 0; t < 16 * 24000; t += blockSize)
        {
            block.clear();
            block.addEvents (input, (int) t, blockSize, (int) -t);
            m.processBlock (block, blockSize, true);
            for (const auto e : block)
                if (e.getMessage().isNoteOn())
                    notes.push_back ({ t + e.samplePosition, e.getMessage().getNoteNumber() });
        }
        m.stopAndReset (false);
        return notes;
    }

    int report (const juce::File& folder)
    {
        for (const auto& chain : stockChains())
        {
            const auto file = folder.getChildFile (chain.file);
            const auto data = juce::parseXML (file);
            if (data == nullptr)
            {
                std::cerr << "cannot read " << file.getFullPathName() << "\n";
                return 1;
            }

            std::cout << file.getFileName() << "\n";
            if (chain.forClient)
            {
                std::cout << "  (for a client product)\n";
                continue;
            }

            for (bool withInput : { false, true })
            {
                Player player;
                player.manager.resetForMidiOutput();
                player.manager.readState (data.get(), false);
                const auto notes = withInput ? playPhrase (player.manager) : renderFourBars (player.manager);
                std::cout << (withInput ? "  played: " : "  export: ") << describe (notes) << "\n";
            }
        }
        return 0;
    }
}

int main (int argc, char** argv)
{
    // Modules are timers; they need the message system even when nothing waits.
    juce::ScopedJuceInitialiser_GUI juceInit;

    const juce::String command (argc > 1 ? argv[1] : "");
    if (argc != 3 || (command != "write" && command != "report"))
    {
        std::cout << "usage: lumivane-stock-presets write|report FOLDER\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    return command == "write" ? write (folder) : report (folder);
}
