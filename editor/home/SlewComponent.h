#pragma once

// A client's glide time: one "Glide" knob on a card above the "Looper
// settings" title. Each new value goes to the client at once; the manager
// records "slide change" after a quiet moment. A press outside the card
// hides the panel.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/widgets/StandardKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ClientUpdates;
class PitchSequencerManager;

class SlewComponent : public juce::Component
{
public:
    // Glide edits are told to the updates, which must outlive the panel.
    SlewComponent (PitchSequencerManager&, ClientUpdates&);
    ~SlewComponent() override;

    // Opens the panel over the anchor (the "Looper settings" title).
    void showForAnchor (juce::Rectangle<int> anchor);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Rectangle<float> getCardBounds() const noexcept { return cardBounds; }

    SecondsDialKnobLookAndFeel knobLook;
    StandardKnob knob;
    juce::Label label;

private:
    void followManager();

    PitchSequencerManager& manager;
    ClientUpdates& updates;
    const AppPalette palette {};
    const AppMetrics metrics {};

    juce::Rectangle<int> anchorBounds;
    juce::Rectangle<float> cardBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlewComponent)
};
