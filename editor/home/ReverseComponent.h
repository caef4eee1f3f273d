#pragma once

// A client's per-looper directions, in its smallest form: the operation
// the main page calls.

#include "editor/home/OverlayStub.h"

class ClientLink;
class PitchSequencerManager;

class ReverseComponent : public OverlayStub
{
public:
    ReverseComponent (PitchSequencerManager& managerToUse, ClientLink& linkToUse)
        : OverlayStub ("Looper directions"), manager (managerToUse), link (linkToUse) {}

    // Opens the panel over the anchor (the "Looper settings" title).
    void showForAnchor (juce::Rectangle<int> anchor)
    {
        anchorBounds = anchor;
        open();
    }

    PitchSequencerManager& manager;
    ClientLink& link;
    juce::Rectangle<int> anchorBounds;
};
