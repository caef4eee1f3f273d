#pragma once

// The built-in presets' chains, built with the engine itself, and the state
// texts they make (resources/presets holds them, as written by
// lumivane-stock-presets). A test builds them too and compares.

#include "PitchSequencerManager.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace StockPresets
{
    struct StockChain
    {
        const char* file;
        std::function<void (PitchSequencerManager&)> build;

        bool forClient = false;           // the client products' scale and octave
        int syncing = 2;
        int loopers = 1;
        double glide = 0.0;
        std::array<int, 7> directions {};

        // Pre-assigned parameters of the first module: slot i gets
        // destination firstDestination + i * destinationStep.
        int numAssignments = 0;
        int firstDestination = 0;
        int destinationStep = 1;
    };

    // Every built-in chain, in the order of the list.
    std::vector<StockChain> stockChains();

    // Builds the chain in a fresh sequencer, saves its state and keeps only
    // what a built-in preset carries.
    std::unique_ptr<juce::XmlElement> makeData (const StockChain&);

    // The element's text without a declaration, indented, with a line break
    // before and after it, as the texts are kept.
    juce::String stateText (const juce::XmlElement&);

    // stateText of makeData: the file's text, byte for byte.
    juce::String textOf (const StockChain&);
}
