#pragma once

// Where everything on the main page goes, in the page's own pixels (the
// editor scales the whole content). A plain value computed from the page
// size and the few states that move things, so the numbers can be checked
// without a window; the page only applies them.

#include "editor/look/AppMetrics.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

struct HomePageLayout
{
    struct State
    {
        bool stageOpen = false;
        bool firstStageSelected = true;   // the left column is one full-height "+"
        bool rearrangeShown = false;      // chain "Change" shares its cell with "Rearrange"
    };

    static HomePageLayout compute (const AppMetrics&, int pageWidth, int pageHeight, const State&);

    // Top row.
    juce::Rectangle<int> play, pause, stop, record, menu, header, stageButton;
    // Bottom row (open stage).
    juce::Rectangle<int> back, editStages, viewButton, progressionButton;
    // The panel area, the scrim over it, and where the stage panels go.
    juce::Rectangle<int> panelArea, scrim, stagePanel;
    // Side columns.
    juce::Rectangle<int> insertBefore, previous, insertAfter, next, append;

    // A label drawn a quarter turn counter-clockwise about the bottom-left
    // corner of its bounds, so it reads upwards in the left column.
    struct RotatedLabel
    {
        juce::Rectangle<int> bounds;
        juce::Point<int> pivot;
        juce::Rectangle<int> covered;   // what it covers once turned
    };
    RotatedLabel noteLengthLabel, velocityLabel, secondaryViewLabel;

    // The lower block: three columns, each a box with its title over the
    // box's top edge.
    static constexpr int numColumns = 3;
    enum Column { scaleColumn = 0, chainColumn = 1, thirdColumn = 2 };
    int blockTop = 0, blockHeight = 0, columnWidth = 0;
    std::array<int, numColumns> columnX {};
    std::array<juce::Rectangle<int>, numColumns> columnTitles {};
    // The outline of each column box (stroked 2 wide, corner 8).
    std::array<juce::Rectangle<float>, numColumns> columnBoxes {};

    juce::Rectangle<int> scaleName, scaleChange;
    juce::Rectangle<int> stageTitle, stageModeLabel, chainChange, rearrange;
    bool chainChangePaired = false;
    juce::Rectangle<int> reverse, glide, resetToggle, rocker, glideText;

    // The gap cut into a column box's top edge under its title.
    static int titleGapWidth (int column, bool chainMode) noexcept;
    juce::Rectangle<int> titleGap (int column, bool chainMode) const;

    // The looper-direction circles of the third column (client modes): one
    // per active looper, 16 across with gaps of 8, centred in the column.
    enum class CircleFill { none, leftHalf, rightHalf };
    struct LooperCircle
    {
        juce::Rectangle<float> bounds;
        CircleFill fill = CircleFill::none;
    };
    // Looper i (below 7; Auto beyond) with direction 2 (Reverse) gets its
    // left half filled, 1 (Forward) its right half, 0 (Auto) nothing.
    std::vector<LooperCircle> looperCircles (int count, const std::array<int, 7>& directions) const;
    static CircleFill fillForDirection (int direction) noexcept;

    int margin = 16;
};
