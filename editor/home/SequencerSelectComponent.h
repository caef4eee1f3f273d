#pragma once

// The catalogue of module kinds (add, insert, change kind, delete), in its
// smallest form: the operation the main page calls.

#include "editor/home/OverlayStub.h"

#include <functional>

class PitchSequencerManager;

class SequencerSelectComponent : public OverlayStub
{
public:
    explicit SequencerSelectComponent (PitchSequencerManager& managerToUse)
        : OverlayStub ("Sequencers"), manager (managerToUse) {}

    // Opens the drawer: the chain's catalogue or a client's; onChoose gets
    // the chosen kind, onDelete runs for the delete (or, adding, cancel)
    // button.
    void show (bool chainCatalogue, std::function<void (int)> choose, std::function<void()> remove, bool adding)
    {
        showsChainCatalogue = chainCatalogue;
        onChoose = std::move (choose);
        onDelete = std::move (remove);
        addMode = adding;
        open();
    }

    PitchSequencerManager& manager;
    std::function<void (int)> onChoose;
    std::function<void()> onDelete;
    bool showsChainCatalogue = true;
    bool addMode = false;
};
