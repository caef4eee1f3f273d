#pragma once

// The fading dots some panels draw under their knobs when their module has
// just handled a note: the poll restarts the flash when it sees the model's
// flag, and each paint draws the dots at a lower alpha and counts down, so a
// flash lasts `length` paints.

#include <juce_graphics/juce_graphics.h>

class NoteFlash
{
public:
    static constexpr int length = 24;

    void restart() noexcept { counter = length; }
    bool isActive() const noexcept { return counter > 0; }
    int getCounter() const noexcept { return counter; }

    // The dot colour at the current count: alpha counter / length, clamped
    // to 0..1.
    juce::Colour dotColour (juce::Colour base) const;

    // Called once per paint, after the dots are drawn.
    void paintDone() noexcept
    {
        if (counter > 0)
            --counter;
    }

    // The 8 x 8 dot under a knob: centred on its middle column, its top 4
    // pixels above 1.5 x 16 below the knob's middle.
    static juce::Rectangle<float> dotArea (juce::Rectangle<int> knobBounds);

private:
    int counter = 0;
};
