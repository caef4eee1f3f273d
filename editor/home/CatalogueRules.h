#pragma once

// The rules of the module catalogue, without a component: which kinds each
// catalogue offers, their texts, where each entry sits, and what the
// drawer's delete button shows.

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace CatalogueRules
{
    // An entry: its kind and its text, the name before "|" and a
    // description after it.
    struct Entry
    {
        int kind;
        juce::String text;
    };

    // The twelve entries, in the order the list builds them. In an Ableton
    // Live host the Channel entry carries a note on multi-channel output.
    std::vector<Entry> entries (bool abletonHost);

    // Name and description of an entry's text, split at the first "|".
    std::pair<juce::String, juce::String> splitText (const juce::String& text);

    // The kinds a catalogue offers: the chain's (five sequencers, five
    // utilities) or a client's (seven, without groups).
    std::vector<int> offeredKinds (bool chainCatalogue);

    struct Layout
    {
        std::vector<std::pair<int, juce::Rectangle<int>>> entries;   // kind, bounds
        std::optional<juce::Rectangle<int>> sequencersLabel, utilitiesLabel;
        int contentHeight = 0;

        std::optional<juce::Rectangle<int>> boundsOf (int kind) const;
    };

    // The list's layout for its width.
    Layout layout (bool chainCatalogue, bool abletonHost, int width);

    // The delete button: shown while the chain holds more than one module,
    // or always when the drawer adds a stage (then it cancels).
    bool deleteButtonVisible (int chainCount, bool addMode) noexcept;
    juce::String deleteButtonText (bool addMode);

    // The drawer's geometry: its half of the page, and where the viewport
    // and the delete button sit for the drawer's height.
    constexpr int listWidth = 392;
    constexpr int scrollBarThickness = 6;
    constexpr int drawerWidth = listWidth + scrollBarThickness;
    constexpr int deleteButtonHeight = 36;
    constexpr int drawerMargin = 16;

    juce::Rectangle<int> viewportBounds (int drawerHeight, bool deleteShown) noexcept;
    juce::Rectangle<int> deleteButtonBounds (int drawerHeight, bool deleteShown) noexcept;

    // A press beyond the list's width closes the drawer, except on the
    // list's scroll bar.
    bool pressClosesDrawer (juce::Point<float> position, bool onScrollBar) noexcept;
}
