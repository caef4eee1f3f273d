#pragma once

// Builds the editor panel of one chain slot. Called by the main page under
// the manager's chain lock; the page is the manager's attached editor, so
// the module stays alive until the page has rebuilt the panel after the
// module's replacement. Never throws: a kind without a panel of its own, a slot without a
// module or a module of another class, and a panel whose construction
// fails all give a placeholder panel showing the kind's name, so the
// page's array stays one panel per slot.

#include "editor/modules/SequencerComponent.h"

#include <memory>

class LumivaneAudioProcessor;
class MidiModule;
class PitchSequencerManager;

struct PanelSetup
{
    LumivaneAudioProcessor* processor = nullptr;
    PanelLink link;
    PitchSequencerManager* manager = nullptr;
    int kind = 0;
    int entryId = -1;
    MidiModule* module = nullptr;
    int pageMode = ProductTypes::PageMode::none;
};

std::unique_ptr<SequencerComponent> createSequencerPanel (const PanelSetup& setup);
