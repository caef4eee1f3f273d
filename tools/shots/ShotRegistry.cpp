/*
 * Keeps views in a vector in the order added and finds one by a linear scan of names.
 */
#include "ShotRegistry.h"

void ShotRegistry::add (const juce::String& name, const juce::String& description,
                        std::function<std::unique_ptr<juce::Component>()> create)
{
    // Checked only where jassert is active; otherwise a duplicate is appended and find returns the
    // first.
    jassert (find (name) == nullptr);   // names are unique
    all.push_back ({ name, description, std::move (create) });
}

const ShotView* ShotRegistry::find (const juce::String& name) const
{
    for (auto& view : all)
        if (view.name == name)
            return &view;
    return nullptr;
}
