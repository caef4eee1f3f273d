#pragma once

// When a press closes an overlay that covers a page (an option card, a side
// drawer): only a press on the overlay itself, outside the part that stays
// open. Presses on children that the overlay listens to never close it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <type_traits>

namespace OverlayPress
{
    // Outside the card; an integer card is tested at the rounded position.
    template <typename T>
    bool closesCard (const juce::MouseEvent& e, const juce::Component& overlay, juce::Rectangle<T> card) noexcept
    {
        if (e.eventComponent != &overlay)
            return false;
        if constexpr (std::is_integral_v<T>)
            return ! card.contains (e.getPosition());
        else
            return ! card.contains (e.position);
    }

    // Left of a drawer that runs from x = drawerLeft to the overlay's right.
    inline bool closesDrawer (const juce::MouseEvent& e, const juce::Component& overlay, int drawerLeft) noexcept
    {
        return e.eventComponent == &overlay && e.x < drawerLeft;
    }
}
