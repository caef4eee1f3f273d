#pragma once

// The landscape behind the selected stage panel: one mountain per stage,
// its peak at the stage slider's thumb, drawn into a cached image that is
// redrawn only when its input (values, states, stage count, controls,
// window scale) changed. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class StandardKnob;

struct SequenceVisualKey
{
    static constexpr int maxStages = 16;

    std::array<double, maxStages> values {};
    std::array<int, maxStages> states { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    int n = 0;
    std::array<const void*, maxStages> controls {};
    float scale = 1.0f;
    // Where each mountain's peak lies: a thumb also moves when a range or
    // the panel's layout changes while the values stay.
    std::array<juce::Point<int>, maxStages> peaks {};

    bool operator== (const SequenceVisualKey&) const;
};

struct SequenceVisualState
{
    SequenceVisualKey key;
    bool hasKey = false;           // an empty state matches no key
    juce::Image displayImage;      // what the page paints: drawnImage without its clear bottom row
    juce::Image drawnImage;        // the last finished drawing
    juce::Image workImage;         // drawn into; reused while its size fits
    int drawCount = 0;             // drawings made, for tests and the benchmark
    juce::Image textureSource;     // the texture bakedTexture was made from
    juce::Image bakedTexture;      // that texture with its opacity built in
};

// A stage path slot: what the path was built for and the path.
struct StagePathSlot
{
    juce::Point<int> point;
    int start = -1;
    juce::Rectangle<int> area;
    juce::Path path;
};

// The jagged edge of the mountains: each walks `jitter` (0 to 1, times a
// 20 px drop) from a start of its own. A drawing takes its thread's random
// jitter and starts each stage at its control's address modulo 100 unless
// it is handed a jag.
struct SequenceVisualJag
{
    std::array<float, 100> jitter {};
    std::array<int, SequenceVisualKey::maxStages> starts {};
};

SequenceVisualKey layoutSequenceVisual (const juce::Array<StandardKnob*>& controls, const juce::Array<int>& states,
                                        int n, float scale);

// The peak of a control's mountain in the target's coordinates.
juce::Point<int> stagePeak (const StandardKnob& control, const juce::Component& target);

// The mountain with its peak at p (in the target's coordinates), reusing the
// slot's path while the peak, the start and the area stay.
juce::Path buildStagePath (juce::Point<int> p, StagePathSlot& slot, juce::Rectangle<int> area,
                           const std::array<float, 100>& jitter, int start);

// Stages beyond 16 are not drawn.
void renderSequenceVisual (SequenceVisualState&, juce::Array<StandardKnob*> controls, juce::Array<int> states,
                           const juce::Component* target, int n, juce::Rectangle<int> area, const juce::Image& texture,
                           float scale, const SequenceVisualJag* jag = nullptr);

namespace SequenceVisualRules
{
    // The order stages are drawn in: higher values first, among equal
    // values the middle ones first.
    std::vector<int> drawOrder (const std::vector<double>& values);
    // The fill of stage `index` in state `state`, drawn k-th of n.
    juce::Colour stageColour (int index, int state, int k, int n);
    // The value a slider of any style shows.
    double controlValue (const juce::Slider&);
    // Where a control's mountain starts in the jitter: its address modulo
    // 100, so neighbouring stages differ.
    int jitterStart (const void* control);
}
