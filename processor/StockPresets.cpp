// The built-in presets. Their state texts are resources (resources/presets),
// made with the engine by tools/stock-presets; the two client parameter sets
// there are written by hand.

#include "Presets.h"

#include "StockPresetTexts.h"

#include <cstring>

namespace
{
    // The product types as plain ints, the form in which each entry's products list and a preset's
    // validProducts hold them.
    constexpr int midiChain = ProductTypes::toInt (ProductType::MidiOutput);
    constexpr int glasstide = ProductTypes::toInt (ProductType::Glasstide);
    constexpr int fernhollow = ProductTypes::toInt (ProductType::Fernhollow);

    // One built-in preset: the name and optional description shown for it, the products it may be
    // loaded for, and the resource file names of its engine state and of its optional client
    // state.
    struct StockEntry
    {
        const char* name;
        const char* description;          // null: none
        // Any number of products; an entry listing both glasstide and fernhollow yields one preset
        // valid for either.
        std::initializer_list<int> products;
        const char* stateFile;
        const char* clientFile;           // null: no client state
    };

    // The order here is the order of the list makeStockPresets returns. Only the first two entries
    // carry a client state file, and every stateFile and clientFile must equal a name in
    // StockPresetTexts::originalFilenames exactly.
    const StockEntry stockEntries[] = {
        { "(FH) Dense Pseudo-verb", nullptr, { fernhollow }, "01-fh-dense-pseudo-verb.xml", "fernhollow-set.xml" },
        { "(GT) Sliding Loops", nullptr, { glasstide }, "02-gt-sliding-loops.xml", "glasstide-set.xml" },
        { "Random Octave per Loop", nullptr, { glasstide, fernhollow }, "03-random-octave-per-loop.xml", nullptr },
        { "Pseudo-shimmer", nullptr, { glasstide, fernhollow }, "04-pseudo-shimmer.xml", nullptr },
        { "Octaves are Reversed", nullptr, { glasstide, fernhollow }, "05-octaves-are-reversed.xml", nullptr },
        { "Offset Looper Positions", nullptr, { glasstide, fernhollow }, "06-offset-looper-positions.xml", nullptr },
        { "Hemiolic Sequence", nullptr, { glasstide, fernhollow }, "07-hemiolic-sequence.xml", nullptr },
        { "Init", nullptr, { midiChain }, "08-init.xml", nullptr },
        { "Basic Morph", "Generative Morph sequencer initialized to root notes", { midiChain },
          "09-basic-morph.xml", nullptr },
        { "Implied Chord Progression", "Transposing generative sequencer", { midiChain },
          "10-implied-chord-progression.xml", nullptr },
        { "Random Octave Jumps", "Transposes incoming MIDI", { midiChain }, "11-random-octave-jumps.xml", nullptr },
        { "Phasing Loops", "Complex generative sequencer", { midiChain }, "12-phasing-loops.xml", nullptr },
        { "Play Along With Me", "Generative sequencer following incoming MIDI", { midiChain },
          "13-play-along-with-me.xml", nullptr },
        { "Pseudo-Arpeggiator", "Transposes incoming MIDI", { midiChain }, "14-pseudo-arpeggiator.xml", nullptr },
        { "Rhythmic Melodic Sequence", "Beat clocking another sequencer", { midiChain },
          "15-rhythmic-melodic-sequence.xml", nullptr },
        { "Irregular Resets", "Beat resetting another sequencer", { midiChain }, "16-irregular-resets.xml", nullptr },
        { "Rhythmic Quantizer", "Conforms incoming MIDI to a rhythm", { midiChain },
          "17-rhythmic-quantizer.xml", nullptr },
        { "Add Trills", "Transposing incoming MIDI", { midiChain }, "18-add-trills.xml", nullptr },
        { "Brownian Chords", "Generates random chords", { midiChain }, "19-brownian-chords.xml", nullptr },
        { "Randomly Advancing Sequence", "Generative sequencer progressing randomly", { midiChain },
          "20-randomly-advancing-sequence.xml", nullptr },
        { "Random Chord Extensions", "Adds random chords to incoming MIDI", { midiChain },
          "21-random-chord-extensions.xml", nullptr },
        { "Random Rhythmic Chords", "Turns random sequence into chords", { midiChain },
          "22-random-rhythmic-chords.xml", nullptr },
        { "Added Glitter", "Adds branching octaves to generative sequence", { midiChain },
          "23-added-glitter.xml", nullptr },
        { "Remove Every Third Note", "Affects incoming MIDI", { midiChain }, "24-remove-every-third-note.xml", nullptr },
        { "Rearrange Chord Voicing", "Transposes chord voicing randomly", { midiChain },
          "25-rearrange-chord-voicing.xml", nullptr },
        { "Step (Pre-assigned Params)", nullptr, { midiChain }, "26-step-pre-assigned-params.xml", nullptr },
        { "Morph (Pre-assigned Params)", nullptr, { midiChain }, "27-morph-pre-assigned-params.xml", nullptr },
        { "Weight (Pre-assigned Params)", nullptr, { midiChain }, "28-weight-pre-assigned-params.xml", nullptr },
        { "Sum (Pre-assigned Params)", nullptr, { midiChain }, "29-sum-pre-assigned-params.xml", nullptr },
    };

    // The text of a resource by its file name; empty when it is missing,
    // which a test of the stock list catches.
    juce::String resourceText (const char* fileName)
    {
        // A linear search comparing each resource's original file name byte for byte; it runs once
        // for every file on each call of makeStockPresets.
        for (int i = 0; i < StockPresetTexts::namedResourceListSize; ++i)
        {
            if (std::strcmp (StockPresetTexts::originalFilenames[i], fileName) != 0)
                continue;

            int size = 0;
            // getNamedResource fills size with the byte count, so the text is decoded from exactly
            // that many bytes rather than up to a terminating zero. A match whose data comes back
            // null falls through to the next resource.
            if (const auto* bytes = StockPresetTexts::getNamedResource (StockPresetTexts::namedResourceList[i], size))
                return juce::String::fromUTF8 (bytes, size);
        }

        // Reached when no resource matches; release builds skip the assertion and return an empty
        // text.
        jassertfalse;
        return {};
    }
}

// Builds a fresh array on each call, copying every resource text into its preset, so callers may
// change the result freely.
juce::Array<Presets::Preset> Presets::makeStockPresets()
{
    juce::Array<Preset> presets;

    for (const auto& entry : stockEntries)
    {
        Preset preset;
        preset.name = entry.name;
        // A null description leaves the preset's description at its default.
        if (entry.description != nullptr)
            preset.description = juce::String (entry.description);
        for (auto product : entry.products)
            preset.validProducts.add (product);
        // An unknown file name gives an empty data text here rather than an error.
        preset.data = resourceText (entry.stateFile);

        if (entry.clientFile != nullptr)
        {
            // hasClientData follows the entry alone, so it stays true even when the client
            // resource text came back empty.
            preset.clientData = resourceText (entry.clientFile);
            preset.hasClientData = true;
        }

        presets.add (preset);
    }

    return presets;
}
