#include "editor/modules/SequencerComponent.h"

#include "editor/modules/ModuleKinds.h"
#include "engine/PitchSequencerManager.h"
#include "link/ClientLink.h"

PanelLink PanelLink::to (ClientLink& clientLink)
{
    return { [&clientLink] { return clientLink.isLinked(); },
             [&clientLink] (int kind, const ProgressionSettings& progression, const juce::MemoryBlock& data)
             {
                 clientLink.ipcManager.sendModuleConfig (kind, progression, data);
             } };
}

PanelLink PanelLink::none()
{
    return { [] { return false; }, [] (int, const ProgressionSettings&, const juce::MemoryBlock&) {} };
}

//==============================================================================
SequencerComponent::SequencerComponent (PanelLink linkToUse, PitchSequencerManager& manager, int kind, int id)
    : link (std::move (linkToUse)), sequencerManager (manager), moduleKind (kind), entryId (id)
{
}

SequencerComponent::~SequencerComponent() = default;

void SequencerComponent::collapse()
{
    isExpanded = 0;
    rebuildFromModule();
    resized();
    repaint();
}

void SequencerComponent::expand()
{
    isExpanded = 1;
    rebuildFromModule();
    resized();
    repaint();
}

MidiModule* SequencerComponent::findModule() const
{
    const juce::ScopedLock cl (sequencerManager.chainLock);
    const int count = sequencerManager.getNumModules();
    for (int i = 0; i < count; ++i)
        if (sequencerManager.getModuleEntryId (i) == entryId)
            return sequencerManager.getModuleKind (i) == moduleKind ? sequencerManager.getModule (i) : nullptr;
    return nullptr;
}

juce::String SequencerComponent::stageEditName (const juce::String& base, int stageIndex)
{
    return base + "#" + juce::String (stageIndex + 1);
}

void SequencerComponent::commitEdit (const juce::String& name)
{
    // A panel whose slot is gone edits nothing: its report would land on
    // another slot's undo entry.
    if (auto* module = findModule())
        module->commitChange (name);
    sendModuleConfigToClient();
}

void SequencerComponent::commitEditDeferred (const juce::String& name)
{
    if (auto* module = findModule())
        module->commitChangeDeferred (name);
    sendModuleConfigToClient();
}

void SequencerComponent::sendModuleConfigToClient()
{
    if (! ModuleKinds::isPitchSourceKind (moduleKind) || link.isLinked == nullptr || ! link.isLinked())
        return;

    // Copied under the chain lock, sent after it is released.
    ProgressionSettings progression;
    juce::MemoryBlock firstModuleData;
    {
        const juce::ScopedLock cl (sequencerManager.chainLock);
        auto* module = findModule();
        if (module == nullptr)
            return;
        progression = module->getProgression();
        if (sequencerManager.getNumModules() > 0)
            if (auto* first = sequencerManager.getModule (0))
                firstModuleData = first->getModuleData();
    }

    if (link.sendModuleConfig != nullptr)
        link.sendModuleConfig (moduleKind, progression, firstModuleData);
}

bool SequencerComponent::followOutsideChange (bool raiseSiblingRefresh)
{
    auto* module = findModule();
    if (module == nullptr || ! module->changed.exchange (false))
        return false;

    rebuildFromModule();
    if (raiseSiblingRefresh)
        needsSiblingRefresh = true;
    return true;
}
