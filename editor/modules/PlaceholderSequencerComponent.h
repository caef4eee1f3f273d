#pragma once

// The panel of a slot whose kind has no editor of its own yet, or whose
// editor could not be built: it shows the kind's name and nothing else. It
// keeps the page's calling protocol (the kind's compactness and progression
// button; outside changes of the module raise needsSiblingRefresh, so the
// page's stage texts follow undo and loads) and never writes to the module.

#include "editor/look/TextFit.h"
#include "editor/modules/SequencerComponent.h"

class PlaceholderSequencerComponent : public SequencerComponent,
                                      public TextFit::Source
{
public:
    PlaceholderSequencerComponent (PanelLink link, PitchSequencerManager& manager, MidiModule* moduleToEdit, int kind,
                                   int entryId);

    void rebuildFromModule() override {}
    void poll() override;
    bool isCompact() const override;

    void paint (juce::Graphics&) override;
    std::vector<TextFit::Text> textsOf (juce::Component&) override;

    // "Step", "Weight" ...; "Unknown" for a number that names no kind.
    juce::String getShownName() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderSequencerComponent)
};
