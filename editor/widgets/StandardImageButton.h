#pragma once

// A button drawn as one picture in every state; only its opacity changes.
// Two sets of opacities: undimmed (full, fading as it is hovered and
// pressed) and dimmed (faint, brightening as it is hovered and pressed).
// An owner can switch the hover feedback off by clearing interactive;
// moving to the other dim state switches it back on.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class StandardImageButton : public juce::ImageButton
{
public:
    explicit StandardImageButton (const juce::Image&);

    struct Opacities
    {
        float normal, over, down;
    };
    static Opacities opacitiesFor (bool dimmedSet);

    void setUndimmed();
    void setDimmed();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onMouseUp;
    std::function<void()> onMouseDown;
    const juce::Image image;
    bool interactive = true;
    bool dimmed = false;          // which set is applied

private:
    void applySet (bool dimmedSet);
    // Runs the callback while enabled; false when it deleted this button.
    bool survives (const std::function<void()>& callback);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandardImageButton)
};
