/*
 * Shows only the name of its module kind, centred and unsqueezed, in a panel that lets mouse
 * clicks pass through and never edits the module. textsOf builds that single text and paint draws
 * it, so what is drawn is exactly what the panel reports as its text. Each poll only follows
 * outside changes of the module.
 */
#include "editor/modules/PlaceholderSequencerComponent.h"

#include "editor/modules/ModuleKinds.h"
#include "engine/PitchSequencerManager.h"

PlaceholderSequencerComponent::PlaceholderSequencerComponent (PanelLink linkToUse, PitchSequencerManager& manager,
                                                              MidiModule* moduleToEdit, int kind, int id)
    : SequencerComponent (std::move (linkToUse), manager, moduleToEdit, kind, id)
{
    // Every kind except MidiController sets showsProgression.
    showsProgression = kind != PitchSequencerManager::MidiController;
    // Neither this panel nor its children take clicks, so presses reach whatever lies behind it.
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
    // textsOf always returns exactly one entry, so front() is the name.
    textsOf (*this).front().draw (g);
}

std::vector<TextFit::Text> PlaceholderSequencerComponent::textsOf (juce::Component&)
{
    TextFit::Text t;
    t.text = getShownName();
    t.font = metrics.font0;
    t.area = getLocalBounds();
    // A scale of 1.0 means the name is never squeezed horizontally to fit the area.
    t.minimumHorizontalScale = 1.0f;
    return { t };
}
