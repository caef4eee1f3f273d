#pragma once

// A mouse event on a component, for calling its mouse handlers directly.
// (Real events need a window; JUCE's own button and combo handling still
// runs, reading the real mouse, which is never over anything here.)

#include <juce_gui_basics/juce_gui_basics.h>

inline juce::MouseEvent mouseEventFor (juce::Component& component, juce::Point<float> position = { 2.0f, 2.0f })
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, {},
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false };
}
