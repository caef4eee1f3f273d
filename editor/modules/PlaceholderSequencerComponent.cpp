#include "editor/modules/PlaceholderSequencerComponent.h"

#include "editor/modules/ModuleKinds.h"
#include "engine/PitchSequencerManager.h"

PlaceholderSequencerComponent::PlaceholderSequencerComponent (PanelLink linkToUse, PitchSequencerManager& manager,
                                                              MidiModule* moduleToEdit, int kind, int id)
    : SequencerComponent (std::move (linkToUse), manager, moduleToEdit, kind, id)
{
    showsProgression = kind != PitchSequencerManager::MidiController;
    setInterceptsMouseClicks (false, false);
}

void PlaceholderSequencerComponent::poll()
{
    followOutsideChange();
}

bool PlaceholderSequencerComponent::isCompact() const
{
    return ModuleKinds::isCompactKind (getModuleKind());
}

juce::String PlaceholderSequencerComponent::getShownName() const
{
    const auto name = ModuleKinds::titleName (getModuleKind());
    return name.isEmpty() ? juce::String ("Unknown") : name;
}

void PlaceholderSequencerComponent::paint (juce::Graphics& g)
{
    g.setColour (palette.colour5);
    g.setFont (metrics.font0);
    g.drawText (getShownName(), getLocalBounds(), juce::Justification::centred, false);
}
