#pragma once

// The list for reordering the chain's stages, in its smallest form: the
// operation the main page calls (open, inherited).

#include "editor/home/OverlayStub.h"

class PitchSequencerManager;

class RearrangeSequencersComponent : public OverlayStub
{
public:
    explicit RearrangeSequencersComponent (PitchSequencerManager& managerToUse)
        : OverlayStub ("Rearrange"), manager (managerToUse) {}

    PitchSequencerManager& manager;
};
