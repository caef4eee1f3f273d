#pragma once

// The scale page's decisions as plain functions: the scale presets, what a
// preset or a pitch-class press turns into, the names shown, what a refresh
// selects, and where everything sits. The page component only forwards to
// these.

#include "engine/music/MusicText.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// One entry of the scale box: its id is the manager's scale option (1..8),
// its pitch classes are relative to the root.
struct ScalePreset
{
    juce::String name;
    int id = 0;
    juce::Array<int> pitchClasses;
};

namespace QuantizerRules
{
    constexpr int customId = 8;

    // All eight presets in id order.
    std::vector<ScalePreset> chainPresets();
    // "None", "Octaves", "Octaves and fifths", "Custom".
    std::vector<ScalePreset> clientPresets();

    // The preset with that id; the list's first when none has it.
    const ScalePreset& findPreset (const std::vector<ScalePreset>& presets, int id);
    ScalePreset& findPreset (std::vector<ScalePreset>& presets, int id);

    // The rocker's text for a root 0..11 (wrapped): "C", "C#/Db" ...
    juce::String rootName (int root);

    // What the manager gets for a preset: each class moved by the root (in
    // the MIDI chain, never for "Custom"), wrapped into 0..11, sorted.
    juce::Array<int> appliedPitchClasses (const ScalePreset& preset, int root, bool chainMode);

    // The custom set after pressing one pitch class: its first occurrence
    // removed, or the class appended.
    juce::Array<int> toggled (juce::Array<int> custom, int pitchClass);

    // The scale's name as the home page shows it: the root's name before
    // every named scale of the MIDI chain ("D Major"), the name alone for
    // "None", "Custom" and in client mode.
    juce::String displayName (const std::vector<ScalePreset>& presets, int scaleOption, int root, bool chainMode);

    // What a refresh selects for the manager's scale option: that option
    // when the list offers it, else the mode's fallback ("Major" in the
    // MIDI chain, "Octaves and fifths" for a client), which is then
    // committed.
    struct RefreshChoice
    {
        int selectedId = 0;
        bool commit = false;
    };
    RefreshChoice choiceOnRefresh (const std::vector<ScalePreset>& presets, int scaleOption, bool chainMode);

    // The root can be stepped unless "Custom" is selected.
    bool rootStepsEnabled (int selectedId);

    // Pitch button i's text: the note name in the MIDI chain, the number for
    // a client.
    juce::String pitchButtonText (int pitchClass, bool chainMode);

    // Where the card and its controls sit, in page coordinates, for the
    // anchor (the bounds of the label showing the scale name).
    struct Layout
    {
        juce::Rectangle<int> card;
        std::array<juce::Rectangle<int>, 12> pitchButtons;
        juce::Rectangle<int> rocker, rootLabel, box, scaleLabel;
        juce::Rectangle<int> separator;      // one pixel high, under the keyboard
        std::array<juce::Point<float>, 3> pointer;
    };
    Layout layoutFor (juce::Rectangle<int> anchor, bool chainMode);
}
