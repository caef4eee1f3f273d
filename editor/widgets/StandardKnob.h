#pragma once

// The slider behind every knob and stage slider: an up-down cursor over it
// while enabled, and a callback when the mouse is released. Its look comes
// from the owner through setLookAndFeel (a dial, roller or slider look).

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class StandardKnob : public juce::Slider
{
public:
    StandardKnob();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    std::function<void()> onMouseUp;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandardKnob)
};
