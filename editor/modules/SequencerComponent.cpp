/*
 * Implements the shared panel behaviour: switching between overview and open-stage layout,
 * reporting edits and then notifying the client updates, following changes made outside the panel,
 * registering stage sliders, and reading the active looper count. collapse and expand set
 * isExpanded first, so the rebuild, layout and repaint that follow all run in the new mode. Both
 * commit paths end in sendModuleConfigToClient. That call makes its own checks, so callers never
 * need to test the module or the link.
 */
#include "editor/modules/SequencerComponent.h"

#include "engine/PitchSequencerManager.h"
#include "processor/ClientUpdates.h"

SequencerComponent::SequencerComponent (PanelLink linkToUse, PitchSequencerManager& manager, MidiModule* moduleToEdit,
                                        int kind, int id)
    : link (std::move (linkToUse)), sequencerManager (manager), module (moduleToEdit), moduleKind (kind), entryId (id)
{
}

SequencerComponent::~SequencerComponent() = default;

void SequencerComponent::collapse()
{
    // Set before the rebuild so that rebuildFromModule and resized both read the overview mode.
    isExpanded = 0;
    rebuildFromModule();
    resized();
    repaint();
}

void SequencerComponent::expand()
{
    // Same order as collapse, so the rebuild sees the open stage.
    isExpanded = 1;
    rebuildFromModule();
    resized();
    repaint();
}

juce::String SequencerComponent::stageEditName (const juce::String& base, int stageIndex)
{
    // Converts the 0-based stage index to 1-based: index 0 gives "#1".
    return base + "#" + juce::String (stageIndex + 1);
}

void SequencerComponent::commitEdit (const juce::String& name)
{
    // A retired module drops the report, so a late edit of a stale panel
    // never lands on another slot's undo entry.
    if (module != nullptr)
        module->commitChange (name);
    // Runs even when module is null; the call below skips that case itself.
    sendModuleConfigToClient();
}

void SequencerComponent::commitEditDeferred (const juce::String& name)
{
    if (module != nullptr)
        module->commitChangeDeferred (name);
    sendModuleConfigToClient();
}

void SequencerComponent::sendModuleConfigToClient()
{
    // Does nothing for a null module, a retired module, or a link made by PanelLink::none.
    if (module != nullptr && ! module->isRetired() && link.updates != nullptr)
        link.updates->moduleEdited (moduleKind, *module);
}

bool SequencerComponent::followOutsideChange (bool raiseSiblingRefresh)
{
    // exchange reads and clears the flag in one step, so each outside change causes one rebuild. A
    // later poll with no new change returns false here.
    if (module == nullptr || ! module->changed.exchange (false))
        return false;

    rebuildFromModule();
    // Raised only; the page clears it after answering.
    if (raiseSiblingRefresh)
        needsSiblingRefresh = true;
    return true;
}

void SequencerComponent::addStageSlider (StandardKnob& slider, juce::LookAndFeel& look)
{
    // Each slider is appended with a matching 0 state, so stageKnobs and stageStates keep the same
    // length and the same indices.
    stageKnobs.add (&slider);
    stageStates.add (0);
    slider.setLookAndFeel (&look);
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Shows the value bubble while dragging and on hover. The bubble is parented to this panel,
    // and a hover bubble closes after 2000 ms.
    slider.setPopupDisplayEnabled (true, true, this, 2000);
}

int SequencerComponent::activeLooperCount() const
{
    // The snapshot count is clamped, so a negative count reads as 0 and one above numVoices reads
    // as numVoices.
    return juce::jlimit (0, MidiModule::numVoices, sequencerManager.getContextSnapshot().activeLooperOrOutputCount);
}

bool SequencerComponent::looperCountChanged (int& shown) const
{
    const int count = activeLooperCount();
    // With shown equal to the clamped count, nothing is written and the call reports no change.
    if (count == shown)
        return false;
    shown = count;
    return true;
}
