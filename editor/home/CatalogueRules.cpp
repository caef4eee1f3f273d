/*
 * Describes the module catalogue as plain data, with no component. `entries` builds each text as
 * the kind's name, a "|" and a description, and `splitText` cuts it apart again at the first bar.
 * `layout` stacks full-width rows downward from a running y. The chain catalogue is a labelled
 * sequencer group followed by a labelled utility group; the other catalogue is one ungrouped
 * column. `offeredKinds` reads its kinds back out of that same layout, so the offered kinds and
 * their positions come from one place. The drawer helpers derive the viewport and the delete
 * button from the drawer's height, with the button one margin below the viewport.
 */
#include "editor/home/CatalogueRules.h"

#include "engine/PitchSequencerManager.h"

namespace CatalogueRules
{
namespace
{
    using Kind = PitchSequencerManager::SequencerType;

    constexpr int u = 20;
    constexpr int m = 16;
    // A group label starts m (16) below its group's top and is 24 tall, so it ends at 40. Entries
    // start 52 below the group's top, leaving 12 px under the label.
    constexpr int labelHeight = 24;

    // The sequencers, in the order both catalogues stack them, with their
    // heights.
    constexpr std::pair<int, int> sequencers[] = {
        { Kind::StepSequencer, 3 * u }, { Kind::TuringMachine, 5 * u }, { Kind::Randomizer, 4 * u },
        { Kind::Squares, 6 * u }, { Kind::Brownian, 5 * u }
    };
}

// Twelve entries come back in this fixed order for either host. Only the Channels description
// changes with the flag, gaining one sentence when it is set.
std::vector<Entry> entries (bool abletonHost)
{
    juce::String channel ("A utility for distributing notes to different MIDI channels based on a variety of logical options.");
    if (abletonHost)
        channel << " Note: In Ableton Live, multi-channel output will only work from within the provided Max4Live wrapper.";

    // Each text leads with the kind's own name.
    const auto entry = [] (int kind, const juce::String& description)
    {
        // A name cannot contain a bar, because `splitText` cuts at the first one. A description
        // may contain bars, since everything after the first bar is kept.
        return Entry { kind, PitchSequencerManager::kindName (kind) + "|" + description };
    };

    return {
        entry (Kind::PitchShifter, "A simple utility for changing the pitch of each looper independently."),
        entry (Kind::Randomizer, "A random-based sequencer for defining a set of unique pitches and the chance that each occurs."),
        entry (Kind::StepSequencer, "A traditional step sequencer of variable length."),
        entry (Kind::TuringMachine, "A step sequencer that morphs randomly over time, replacing stages with a random value after a certain number of loops."),
        entry (Kind::MidiController, "A utility allowing for looper pitches to be assigned based on MIDI keyboard input to Lumivane."),
        entry (Kind::Squares, "An accumulating sequence based around stages 'flipping' on and off at independent rates, and summing the active stages to get the current pitch."),
        entry (Kind::Brownian, "A semi-random sequencer based on Brownian motion, in which your melody has a chance to ascend or descend from the current pitch."),
        entry (Kind::Rhythm, "A utility sequencer for defining a rhythm, which can be used to progress other sequencers down the chain or affect the timing of notes coming down the chain to this module."),
        entry (Kind::Probability, "A utility sequencer for defining the probability of notes passing through or being removed."),
        entry (Kind::Channels, channel),
        entry (Kind::Chord, "Adds harmonies to each note received."),
        entry (Kind::Timing, "Delay the timing of MIDI notes via swing, custom sequences, or random amounts."),
    };
}

std::pair<juce::String, juce::String> splitText (const juce::String& text)
{
    // `indexOfChar` gives -1 when there is no bar, and the whole text then becomes the name with
    // an empty description. For "Chord|Adds harmonies", bar is 5, giving "Chord" and "Adds
    // harmonies".
    const int bar = text.indexOfChar ('|');
    if (bar < 0)
        return { text, {} };
    return { text.substring (0, bar), text.substring (bar + 1) };
}

std::vector<int> offeredKinds (bool chainCatalogue)
{
    std::vector<int> kinds;
    // The layout is taken with the host flag off. That flag only changes the Channels height, not
    // which kinds appear. Kinds therefore come out in stacking order: five sequencers then Rhythm,
    // Timing, Probability, Channels and Chord for the chain; PitchShifter, the five sequencers and
    // MidiController otherwise.
    for (const auto& e : layout (chainCatalogue, false, listWidth).entries)
        kinds.push_back (e.first);
    return kinds;
}

std::optional<juce::Rectangle<int>> Layout::boundsOf (int kind) const
{
    // This is a linear search. Each kind is stacked at most once per catalogue, and a kind the
    // catalogue does not offer yields nullopt.
    for (const auto& e : entries)
        if (e.first == kind)
            return e.second;
    return std::nullopt;
}

Layout layout (bool chainCatalogue, bool abletonHost, int w)
{
    Layout l;
    int y = 0;
    // Every row spans the full width w and follows the previous one with no gap. The running y
    // ends as the content height less the bottom margin.
    const auto stack = [&] (int kind, int height)
    {
        l.entries.push_back ({ kind, { 0, y, w, height } });
        y += height;
    };

    if (chainCatalogue)
    {
        l.sequencersLabel = juce::Rectangle<int> (12, m, w, labelHeight);
        // The sequencers start at 52, under the label placed at 16..40.
        y = 52;
        for (const auto& [kind, height] : sequencers)
            stack (kind, height);

        // The utility group mirrors the top group, measured from where the sequencers end. The
        // sequencers total 23u = 460, so y is 512, the label sits at 528, and the utilities start
        // at 564.
        l.utilitiesLabel = juce::Rectangle<int> (12, y + m, w, labelHeight);
        y += 52;
        stack (Kind::Rhythm, 7 * u);
        stack (Kind::Timing, 4 * u);
        stack (Kind::Probability, 4 * u);
        // Channels is 140 instead of 80 when the host flag is set, to hold the added sentence.
        stack (Kind::Channels, abletonHost ? 7 * u : 4 * u);
        stack (Kind::Chord, 3 * u);
    }
    else
    {
        y = m;
        stack (Kind::PitchShifter, 4 * u);
        for (const auto& [kind, height] : sequencers)
            stack (kind, height);
        stack (Kind::MidiController, 4 * u);
    }

    // For the chain, utilities of 22u (440) end at 1004, giving a content height of 1020; with the
    // flag, 25u ends at 1064, giving 1080. The client column runs 16 + 80 + 460 + 80 = 636, giving
    // 652.
    l.contentHeight = y + m;
    return l;
}

bool deleteButtonVisible (int chainCount, bool addMode) noexcept
{
    // In add mode the button cancels, so it shows even for a single module. Otherwise it is
    // offered only when deleting would leave at least one module.
    return addMode || chainCount > 1;
}

juce::String deleteButtonText (bool addMode)
{
    return addMode ? "Cancel" : "Delete this sequencer";
}

juce::Rectangle<int> viewportBounds (int drawerHeight, bool deleteShown) noexcept
{
    // With the button shown, the viewport gives up 52 px (36 + 16); without it, only the 16 px
    // margin. jmax stops a very short drawer from producing a negative height. A 600 px drawer
    // gives 548 or 584.
    const int below = deleteShown ? deleteButtonHeight + drawerMargin : drawerMargin;
    return { 0, 0, drawerWidth, juce::jmax (0, drawerHeight - below) };
}

juce::Rectangle<int> deleteButtonBounds (int drawerHeight, bool deleteShown) noexcept
{
    // The button starts one margin under the viewport's bottom: for a 600 px drawer with it shown,
    // y = 564 and it ends at 600. It is listWidth wide, so it stops short of the scroll bar strip.
    return { 0, viewportBounds (drawerHeight, deleteShown).getHeight() + drawerMargin, listWidth, deleteButtonHeight };
}

bool pressClosesDrawer (juce::Point<float> position, bool onScrollBar) noexcept
{
    // x is rounded before the comparison, so a press at 392.4 keeps the drawer open and one at
    // 392.6 closes it. The caller's flag exempts the scroll bar, which lies past listWidth but
    // inside drawerWidth.
    return juce::roundToInt (position.x) > listWidth && ! onScrollBar;
}
}
