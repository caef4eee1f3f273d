#pragma once

// The main page's decisions as plain functions: transport enablement,
// which navigation buttons show, and the texts of the stage title, stage
// button, progression button, glide and sequence length. The page only
// applies what these answer.

#include "engine/EngineRecords.h"
#include "engine/ProductType.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>

namespace HomePageRules
{
    enum PageMode : int
    {
        noPageMode = ProductTypes::PageMode::none,
        glasstideMode = ProductTypes::PageMode::glasstide,
        fernhollowMode = ProductTypes::PageMode::fernhollow,
        midiChainMode = ProductTypes::PageMode::midiChain
    };

    // Enablement of play, pause and stop.
    struct TransportStates
    {
        bool play = true, pause = false, stop = false;
        bool operator== (const TransportStates&) const noexcept = default;
    };

    // When the page is built, from the processor's play state s: play
    // unless playing (s = 0), pause only while playing, stop unless stopped
    // and reset (s = 2).
    TransportStates transportAtConstruction (int playState) noexcept;
    // When the play state changes: 0 playing, 1 paused, 2 stopped; any
    // other value changes nothing.
    std::optional<TransportStates> transportForPlayState (int playState) noexcept;

    struct NavigationVisibility
    {
        bool previous = false, next = false, append = false, insertBefore = false, insertAfter = false;
    };

    // MIDI chain only: "◂" unless on the first stage, "▸" and "+" after
    // unless on the last, "+" append only on the last, "+" before on every
    // stage. Nothing in other modes, and only "+" append without stages.
    // A full chain offers no "+" at all.
    NavigationVisibility navigationVisibility (int pageMode, int selectedStage, int numStages, bool chainFull) noexcept;

    // "Connected to MIDI", "Connected to Glass Tide", "Connected to Fernhollow".
    juce::String headerText (int pageMode);
    // "Chain" in MIDI chain mode, "Sequencer" for a client.
    juce::String chainColumnTitle (int pageMode);

    // In MIDI chain mode the 1-based stage and ". ", then the kind's short
    // name ("4. Step"); for a client the name alone.
    juce::String stageTitle (int pageMode, int selectedStage, int kind);
    // "(Generate)", "(Transpose)" ("(Rearrange)" for Beat), "(Branch)"; empty
    // for a client and for the kinds without modes to show.
    juce::String stageModeLabel (int pageMode, int kind, int mode);
    // "2. Step — Generate MIDI ▾", "3. Probability — Mask MIDI",
    // "1. Beat — Hold MIDI ▾".
    juce::String stageButtonText (int selectedStage, int kind, int mode, int rearrangeMode);
    // "Every loop ▴", "Every MIDI note ▴", "Every " + a time division, or
    // seconds or milliseconds, + " ▴"; nothing for other types (the button
    // keeps its text).
    std::optional<juce::String> progressionText (const ProgressionSettings&);

    // The number written in its shortest plain form: 250, 1.5, 0.25.
    juce::String shortestNumber (double value);
    // "1.5s glide" from one second up, else milliseconds: "250ms glide",
    // "0ms glide".
    juce::String glideText (double seconds);

    // "1 bar", "4 bars".
    juce::String sequenceLengthText (int bars);
    // Whether "-" and "+" of the sequence-length rocker can be used.
    std::pair<bool, bool> sequenceLengthSteps (int bars) noexcept;
}
