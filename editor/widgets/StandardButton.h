#pragma once

// The editor's text button: a hand cursor over it while it is enabled.
// Its look comes from the owner (one of the button looks, or the default).

#include <juce_gui_basics/juce_gui_basics.h>

class StandardButton : public juce::TextButton
{
public:
    StandardButton();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    juce::MouseCursor hoverCursor { juce::MouseCursor::PointingHandCursor };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandardButton)
};
