#pragma once

// What the mode and progression overlays decide, as plain functions: which
// modes and choices they offer, which controls show or act, and the sizes
// of their cards. The components only apply the answers.

#include "engine/ProductType.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace ModePanelRules
{
    constexpr int generateMode = 1;
    constexpr int transposeMode = 2;
    constexpr int branchMode = 3;

    constexpr int beatKind = 11;

    constexpr int cardWidth = 544;
    constexpr int modeButtonWidth = 160;
    constexpr int modeButtonHeight = 60;
    constexpr int modeButtonGap = 16;
    // The band under the card's top that holds the mode buttons: presses
    // there never close the panel.
    constexpr int modeBandHeight = 92;

    struct Item
    {
        int id;
        juce::String text;

        bool operator== (const Item&) const = default;
    };

    // The text of the Transpose mode button: the Beat kind rearranges.
    juce::String transposeButtonText (int kind);
    juce::String resetLabelText (int kind);

    // Note-length types offered under a progression type: relative only
    // while the stage advances on a time period; mirror and hold only
    // while it advances on received notes.
    std::vector<Item> noteLengthItems (int progressionType);

    struct NoteLengthKnobs
    {
        bool relativeVisible = false, relativeEnabled = false, secondsVisible = false, musicalVisible = false;
    };
    NoteLengthKnobs noteLengthKnobs (int gateLengthType);

    // Reset on received notes means nothing when notes advance the stage.
    bool resetEnabled (int progressionType);

    juce::String rearrangeDescription (int rearrangeMode);

    // Card height by mode: 352 Generate, 220 Transpose, 380 Branch.
    int cardHeight (int mode);

    // The mode buttons that show (ascending modes), as one centred row in a
    // card starting at cardX: the x of each.
    std::vector<int> modeButtonXs (int numButtons, int cardX);
}

namespace ProgressionRules
{
    using Item = ModePanelRules::Item;

    // "a time period ends", "a loop finishes" (never in MIDI-chain mode),
    // "a note is received", each only when the module allows the type.
    std::vector<Item> advanceChoices (const std::function<bool (int type)>& isAllowed, int pageMode);

    // 1 with no stage; else 512, widened for the period knobs (type 2) or
    // the channel knob (type 3).
    int cardWidth (bool hasStage, int progressionType);

    // Allow notes after the advance type changed from oldType to newType:
    // a time period lets notes through, received notes are consumed.
    bool keepOriginalNotesAfter (int oldType, int newType, bool keepOriginalNotes);
}
