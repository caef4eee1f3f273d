/*
 * Tests the pure rules and the fixed-size layout behind the home page, with no component or
 * processor involved. HomePageRules maps a play state to enabled transport buttons, and maps a
 * mode, a selected stage and a chain length to the navigation buttons that show. It also builds
 * the page's texts for glide, length, titles, stage buttons and progression.
 * HomePageLayout::compute turns a size and three open/closed flags into absolute rectangles. Its
 * helpers titleGap and looperCircles derive further positions from the column origins, so the
 * expected pixel values below follow from the 784 by 508 frame.
 */
#include "editor/home/HomePageLayout.h"
#include "editor/home/HomePageRules.h"
#include "engine/music/MusicText.h"
#include "editor/modules/ModuleKinds.h"
#include "engine/PitchSequencerManager.h"

#include <gtest/gtest.h>

using namespace HomePageRules;

TEST (HomePageRules, TransportAtConstructionAndOnPlayStateChanges)
{
    // Built while playing: only pause and stop can be used.
    EXPECT_TRUE ((transportAtConstruction (0) == TransportStates { false, true, true }));
    // State 0 enables pause and stop, state 1 enables play and stop, and state 2 enables play
    // only.
    EXPECT_TRUE ((transportAtConstruction (1) == TransportStates { true, false, true }));
    EXPECT_TRUE ((transportAtConstruction (2) == TransportStates { true, false, false }));

    // A play-state change yields the same button set as a page built in that state, so both paths
    // agree for every valid state.
    for (int s = 0; s <= 2; ++s)
    {
        const auto changed = transportForPlayState (s);
        ASSERT_TRUE (changed.has_value()) << s;
        EXPECT_TRUE (*changed == transportAtConstruction (s)) << s;
    }
    // States outside 0 to 2 give no value, so the caller keeps its current buttons.
    EXPECT_FALSE (transportForPlayState (3).has_value());
    EXPECT_FALSE (transportForPlayState (-1).has_value());
}

TEST (HomePageRules, NavigationByStageAndMode)
{
    // Stages are counted against the manager's chain limit. chainFull is passed separately and,
    // when true, hides every "+".
    constexpr int full = PitchSequencerManager::maxChainLength;
    // The five flags after chainFull are the expected visibilities, in the order previous, next,
    // append, insertBefore, insertAfter.
    struct Case { int mode, selected, count; bool chainFull, previous, next, append, before, after; };
    // Append shows only on the last stage of a chain that is not full. Insert-before shows on any
    // stage of a non-empty chain, and insert-after on any stage but the last. Client modes and the
    // page without a mode show no navigation at all.
    const Case cases[] = {
        { midiChainMode, 0, 1, false, false, false, true,  true, false },   // single stage
        { midiChainMode, 0, 3, false, false, true,  false, true, true  },   // first
        { midiChainMode, 1, 3, false, true,  true,  false, true, true  },   // middle
        { midiChainMode, 2, 3, false, true,  false, true,  true, false },   // last
        { midiChainMode, 0, 0, false, false, false, true,  false, false },  // empty chain: append only
        { midiChainMode, 0, full, true, false, true, false, false, false }, // full: no "+" anywhere
        { midiChainMode, 5, full, true, true, true,  false, false, false },
        { midiChainMode, full - 1, full, true, true, false, false, false, false },
        { glasstideMode, 1, 3, false, false, false, false, false, false },
        { fernhollowMode, 0, 1, false, false, false, false, false, false },
        { noPageMode, 1, 3, false, false, false, false, false, false },
    };

    // The label built below names the failing case, because the table rows carry no names of their
    // own.
    for (const auto& c : cases)
    {
        const auto v = navigationVisibility (c.mode, c.selected, c.count, c.chainFull);
        const auto where = "mode " + std::to_string (c.mode) + " stage " + std::to_string (c.selected) + " of "
                           + std::to_string (c.count);
        EXPECT_EQ (v.previous, c.previous) << where;
        EXPECT_EQ (v.next, c.next) << where;
        EXPECT_EQ (v.append, c.append) << where;
        EXPECT_EQ (v.insertBefore, c.before) << where;
        EXPECT_EQ (v.insertAfter, c.after) << where;
    }
}

TEST (HomePageRules, GlideAndSequenceLengthTexts)
{
    // Below one second the value is shown in milliseconds, for example 0.25 times 1000 gives
    // "250ms".
    EXPECT_EQ (glideText (0.25), "250ms glide");
    EXPECT_EQ (glideText (1.5), "1.5s glide");
    EXPECT_EQ (glideText (0.0), "0ms glide");
    EXPECT_EQ (glideText (0.1), "100ms glide");   // no binary noise from 0.1 x 1000
    // From one second up the value is shown in seconds, and a whole number still keeps one
    // decimal, as in "1.0s".
    EXPECT_EQ (glideText (1.0), "1.0s glide");
    // Millisecond texts keep one decimal when one is needed: 0.0125 gives 12.5 ms.
    EXPECT_EQ (glideText (0.0125), "12.5ms glide");

    EXPECT_EQ (sequenceLengthText (1), "1 bar");
    EXPECT_EQ (sequenceLengthText (4), "4 bars");
    // The pair's first flag is false at the minimum length and its second flag is false at the
    // maximum, so only the step that stays in range is offered.
    EXPECT_EQ (sequenceLengthSteps (PitchSequencerManager::minSequenceBars), std::make_pair (false, true));
    EXPECT_EQ (sequenceLengthSteps (PitchSequencerManager::maxSequenceBars), std::make_pair (true, false));
}

TEST (HomePageRules, StageTextsByModeAndKind)
{
    EXPECT_EQ (headerText (midiChainMode), "Connected to MIDI");
    EXPECT_EQ (chainColumnTitle (midiChainMode), "Chain");
    EXPECT_EQ (chainColumnTitle (glasstideMode), "Sequencer");

    // In chain mode the title is prefixed with the 1-based stage number, so index 3 reads "4.".
    // Fernhollow mode has no prefix.
    EXPECT_EQ (stageTitle (midiChainMode, 3, PitchSequencerManager::StepSequencer), "4. Step");
    EXPECT_EQ (stageTitle (fernhollowMode, 0, PitchSequencerManager::StepSequencer), "Step");
    // The label depends on the kind and the mode value together: StepSequencer gives different
    // labels for mode 2 and mode 3, Rhythm with mode 2 gives "(Rearrange)", and glasstide mode
    // gives no label.
    EXPECT_EQ (stageModeLabel (midiChainMode, PitchSequencerManager::StepSequencer, 2), "(Transpose)");
    EXPECT_EQ (stageModeLabel (midiChainMode, PitchSequencerManager::Rhythm, 2), "(Rearrange)");
    EXPECT_EQ (stageModeLabel (glasstideMode, PitchSequencerManager::StepSequencer, 1), "");

    // An unknown kind has an empty title and does not throw.
    EXPECT_EQ (ModuleKinds::titleName (99), "");
    EXPECT_TRUE (ModuleKinds::isCompactKind (PitchSequencerManager::PitchShifter));
    EXPECT_FALSE (ModuleKinds::isCompactKind (PitchSequencerManager::StepSequencer));
}

TEST (HomePageRules, StageButtonAndProgressionTexts)
{
    using K = PitchSequencerManager::SequencerType;
    // Builds the expected strings from UTF-8 bytes, so that non-ASCII sequences compare as the
    // same text the page produces.
    const auto u = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };

    struct ButtonCase { int stage, kind, mode, rearrange; const char* text; };
    // Fields are stage index, kind, mode value, rearrange value and expected text. For Rhythm in
    // mode 2 the rearrange value chooses between Hold and Mask, while mode 1 gives Generate
    // whatever the rearrange value is. Only some texts carry the trailing sequence.
    const ButtonCase buttons[] = {
        { 1, K::StepSequencer, 1, 1, "2. Step \xe2\x80\x94 Generate MIDI \xe2\x96\xbe" },
        { 2, K::Probability, 1, 1, "3. Probability \xe2\x80\x94 Mask MIDI" },
        { 0, K::Rhythm, 2, 2, "1. Beat \xe2\x80\x94 Hold MIDI \xe2\x96\xbe" },
        { 0, K::Rhythm, 2, 1, "1. Beat \xe2\x80\x94 Mask MIDI \xe2\x96\xbe" },
        { 0, K::Rhythm, 1, 2, "1. Beat \xe2\x80\x94 Generate MIDI \xe2\x96\xbe" },
        { 3, K::Timing, 2, 1, "4. Timing \xe2\x80\x94 Delay MIDI" },
        { 4, K::Channels, 3, 1, "5. Channels \xe2\x80\x94 Add MIDI \xe2\x96\xbe" },
        { 0, K::PitchShifter, 2, 1, "1.  \xe2\x80\x94 Transpose MIDI \xe2\x96\xbe" },
    };
    // The PitchShifter row has an empty title, so its text keeps the stage prefix followed by two
    // spaces.
    for (const auto& c : buttons)
        EXPECT_EQ (stageButtonText (c.stage, c.kind, c.mode, c.rearrange), u (c.text)) << c.text;

    EXPECT_EQ (stageTitle (midiChainMode, 3, K::StepSequencer), "4. Step");
    EXPECT_EQ (stageModeLabel (midiChainMode, K::StepSequencer, 3), "(Branch)");
    EXPECT_EQ (stageModeLabel (midiChainMode, K::Probability, 1), "");

    // Fills only the progression fields that progressionText reads.
    const auto progression = [] (ProgressionType type, bool synced, double seconds, int index)
    {
        ProgressionSettings p;
        p.type = type;
        p.synced = synced;
        p.seconds = seconds;
        p.syncedLengthIndex = index;
        return p;
    };
    const auto arrow = u (" \xe2\x96\xb4");
    EXPECT_EQ (progressionText (progression (ProgressionType::TimePeriod, false, 0.25, 0)), "Every 250 milliseconds" + arrow);
    EXPECT_EQ (progressionText (progression (ProgressionType::TimePeriod, false, 2.0, 0)), "Every 2.0 seconds" + arrow);
    EXPECT_EQ (progressionText (progression (ProgressionType::TimePeriod, true, 2.0, 9)),
               "Every " + timeDivisionLongName (9) + arrow);
    // Types other than TimePeriod ignore seconds and the sync settings.
    EXPECT_EQ (progressionText (progression (ProgressionType::LoopFinishes, false, 2.0, 9)), "Every loop" + arrow);
    // A value cast from 3, with no named enumerator, still gets its own text.
    EXPECT_EQ (progressionText (progression ((ProgressionType) 3, false, 2.0, 9)), "Every MIDI note" + arrow);
    // Never yields no text at all, so the caller can hide the progression button.
    EXPECT_FALSE (progressionText (progression (ProgressionType::Never, false, 2.0, 9)).has_value());
}

//==============================================================================
namespace
{
    HomePageLayout layoutFor (HomePageLayout::State state)
    {
        // Fixed at the page size with default metrics, so every expected rectangle below is in
        // absolute page pixels.
        return HomePageLayout::compute (AppMetrics(), 784, 508, state);
    }
}

TEST (HomePageLayout, BoundsOfTheFrame)
{
    using R = juce::Rectangle<int>;
    // Overview has all three state flags false and open has all three true. Each case below reads
    // the layout it names.
    const auto overview = layoutFor ({ false, false, false });
    const auto open = layoutFor ({ true, true, true });

    struct Case { const char* name; R actual, expected; };
    // Paired buttons split a column box: 113 + 1 + 113 = 227, so chain change ends at 391 and
    // rearrange starts at 392 and ends at 505, the same as the lone chain change at 278 + 227.
    const Case cases[] = {
        { "play", overview.play, { 0, 0, 36, 36 } },
        { "record", overview.record, { 120, 0, 36, 36 } },
        { "menu", overview.menu, { 748, 0, 36, 36 } },
        { "header", overview.header, { 267, 0, 250, 36 } },
        { "stage button", overview.stageButton, { 264, 0, 256, 36 } },
        { "back", overview.back, { 0, 472, 96, 36 } },
        { "view button", overview.viewButton, { 656, 472, 128, 36 } },
        { "progression", overview.progressionButton, { 242, 472, 300, 36 } },
        { "panel area", overview.stagePanel, { 32, 36, 720, 314 } },
        { "open panel", open.stagePanel, { 32, 36, 720, 436 } },
        { "scrim", overview.scrim, { 32, 36, 720, 314 } },
        { "insert before", overview.insertBefore, { 0, 36, 32, 78 } },
        { "insert before, first stage", open.insertBefore, { 0, 36, 32, 314 } },
        { "previous", overview.previous, { 0, 114, 32, 234 } },
        { "insert after", overview.insertAfter, { 752, 36, 32, 78 } },
        { "next", overview.next, { 752, 114, 32, 234 } },
        { "append", overview.append, { 752, 36, 32, 314 } },
        { "scale title", overview.columnTitles[0], { 32, 358, 229, 20 } },
        { "scale name", overview.scaleName, { 32, 368, 229, 91 } },
        { "scale change", overview.scaleChange, { 33, 457, 227, 34 } },
        { "stage title", overview.stageTitle, { 277, 368, 229, 91 } },
        { "stage mode", overview.stageModeLabel, { 277, 429, 229, 20 } },
        { "chain change alone", overview.chainChange, { 278, 457, 227, 34 } },
        { "chain change paired", open.chainChange, { 278, 457, 113, 34 } },
        { "rearrange", open.rearrange, { 392, 457, 113, 34 } },
        { "reverse", overview.reverse, { 523, 457, 113, 34 } },
        { "glide", overview.glide, { 637, 457, 113, 34 } },
        { "reset toggle", overview.resetToggle, { 523, 457, 227, 34 } },
        { "rocker", overview.rocker, { 538, 391, 197, 44 } },
        { "glide text", overview.glideText, { 522, 429, 229, 20 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.name << ": " << c.actual.toString() << " vs " << c.expected.toString();

    // An open stage's panel meets the bottom row.
    EXPECT_EQ (open.stagePanel.getBottom(), open.back.getY());
    // The columns are 229 wide with 16 between them: 32 + 229 + 16 = 277, and 277 + 229 + 16 =
    // 522.
    EXPECT_EQ (overview.columnX, (std::array<int, 3> { 32, 277, 522 }));
    EXPECT_EQ (overview.columnBoxes[1], (juce::Rectangle<float> (278.0f, 367.0f, 227.0f, 124.0f)));
}

TEST (HomePageLayout, RotatedLabelsCoverTheLeftColumn)
{
    // Only the first state flag is set here.
    const auto l = layoutFor ({ true, false, false });
    EXPECT_EQ (l.noteLengthLabel.pivot, (juce::Point<int> (32, 192)));
    // The note-length label covers from the panel top at 36 down to its pivot at 36 + 156 = 192.
    EXPECT_EQ (l.noteLengthLabel.covered, (juce::Rectangle<int> (0, 36, 32, 156)));
    // The velocity label starts two pixels below, at 194, and ends at 194 + 156 = 350, the bottom
    // of the overview panel (36 + 314).
    EXPECT_EQ (l.velocityLabel.covered, (juce::Rectangle<int> (0, 194, 32, 156)));
    EXPECT_EQ (l.secondaryViewLabel.covered, (juce::Rectangle<int> (0, 36, 32, 314)));
}

TEST (HomePageLayout, TitleGapsByModeAndColumn)
{
    // A default state is enough, because title gaps depend only on the column origins.
    const auto l = layoutFor ({});
    struct Case { int column; bool chainMode; int width; };
    const Case cases[] = { { 0, true, 64 }, { 0, false, 64 }, { 1, true, 64 }, { 1, false, 88 },
                           { 2, true, 136 }, { 2, false, 128 } };
    for (const auto& c : cases)
    {
        // The width depends on both the column and the mode. For column 0 at width 64 the centre
        // is 32 + (229 - 64) / 2 + 32 = 32 + 82 + 32 = 146, using integer division.
        const auto gap = l.titleGap (c.column, c.chainMode);
        EXPECT_EQ (gap.getWidth(), c.width) << c.column << " " << c.chainMode;
        // Centred over the column, across the box's top edge.
        EXPECT_EQ (gap.getCentreX(), l.columnX[(size_t) c.column] + (229 - c.width) / 2 + c.width / 2);
        EXPECT_EQ (gap.getY(), 365);
        EXPECT_EQ (gap.getHeight(), 4);
    }
}

TEST (HomePageLayout, LooperCirclesAreCentredAndFilledByDirection)
{
    // Looper circles are placed in the third column, whose origin is 522.
    const auto l = layoutFor ({});
    // Direction 2 fills the left half and 1 fills the right half. The remaining zeros draw empty
    // circles.
    const std::array<int, 7> directions { 2, 1, 0, 0, 0, 0, 0 };

    const auto seven = l.looperCircles (7, directions);
    ASSERT_EQ (seven.size(), 7u);
    // 7 x 16 + 6 x 8 = 160 wide, centred in the column at 522.
    EXPECT_EQ (seven.front().bounds, (juce::Rectangle<float> (556.0f, 405.0f, 16.0f, 16.0f)));
    // The free space (229 - 160) / 2 = 34.5 is rounded down, so the row starts at 556 and ends at
    // 716.
    EXPECT_FLOAT_EQ (seven.back().bounds.getRight(), 556.0f + 160.0f);
    // Because of that rounding the row's centre sits half a pixel left of the column centre at
    // 636.5.
    EXPECT_FLOAT_EQ ((seven.front().bounds.getX() + seven.back().bounds.getRight()) / 2.0f, 522.0f + 229.0f / 2.0f - 0.5f);
    EXPECT_EQ (seven[0].fill, HomePageLayout::CircleFill::leftHalf);
    EXPECT_EQ (seven[1].fill, HomePageLayout::CircleFill::rightHalf);
    for (size_t i = 2; i < 7; ++i)
        EXPECT_EQ (seven[i].fill, HomePageLayout::CircleFill::none) << i;

    const auto one = l.looperCircles (1, directions);
    ASSERT_EQ (one.size(), 1u);
    // One circle gets an offset of (229 - 16) / 2 = 106.5, rounded down to 106.
    EXPECT_EQ (one[0].bounds.getX(), 522.0f + 106.0f);

    // More than seven: those beyond the directions stay Auto.
    const auto nine = l.looperCircles (9, { 2, 2, 2, 2, 2, 2, 2 });
    ASSERT_EQ (nine.size(), 9u);
    // Only seven directions exist, so circles 0 to 6 take theirs and circles from index 7 on have
    // none.
    EXPECT_EQ (nine[6].fill, HomePageLayout::CircleFill::leftHalf);
    EXPECT_EQ (nine[7].fill, HomePageLayout::CircleFill::none);
    // A count of zero yields no circles rather than an error.
    EXPECT_TRUE (l.looperCircles (0, directions).empty());
}
