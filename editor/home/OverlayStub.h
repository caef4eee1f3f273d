#pragma once

// The smallest form of a main-page overlay: it covers the whole page,
// veils it, shows a card with its title and closes on a press outside the
// card. The overlays that still have this form derive from it and offer the
// operations the page calls; each grows into its full form later.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

class OverlayStub : public juce::Component
{
public:
    explicit OverlayStub (const juce::String& title);

    // Shown in front of the page's other children.
    void open();
    void close();

    juce::Rectangle<int> getCardBounds() const;
    const juce::String& getTitle() const noexcept { return title; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

protected:
    const AppPalette palette {};
    const AppMetrics metrics {};

private:
    const juce::String title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayStub)
};
