/*
 * Works out how a note-flash dot looks: its alpha comes from the remaining count, and its place
 * from the knob's bounds.
 */
#include "editor/modules/NoteFlash.h"

juce::Colour NoteFlash::dotColour (juce::Colour base) const
{
    const auto fraction = juce::jlimit (0.0f, 1.0f, (float) counter / (float) length);
    return base.withAlpha ((juce::uint8) juce::roundToInt (fraction * 255.0f));
}

juce::Rectangle<float> NoteFlash::dotArea (juce::Rectangle<int> knobBounds)
{
    const auto centre = knobBounds.toFloat().getCentre();
    // The int cast truncates before the 4 is subtracted, so a centre at y 40.5 gives 64 and then a
    // top of 60.
    const auto top = (float) ((int) (centre.y + 1.5f * 16.0f) - 4);
    return { centre.x - 4.0f, top, 8.0f, 8.0f };
}
