// The sequencer state document: PSM elements for the sequencer-wide
// settings, then one MODULE element per chain slot.

#include "PitchSequencerManager.h"

#include "ManagerInternals.h"
#include "ModuleState.h"
#include "SequenceSettings.h"

namespace ids = SequencerTreeIds;

//==============================================================================
void PitchSequencerManager::writeState (juce::XmlElement* parent) const
{
    if (parent == nullptr)
        return;

    struct SavedModule
    {
        int kind;
        std::unique_ptr<juce::XmlElement> state;
    };

    // The copy: plain values and each module's element, saved first so that
    // changes made without a report are in it.
    SequenceSettings::Copy settings;
    std::vector<SavedModule> modules;

    {
        const juce::ScopedLock pl (processingLock);
        const juce::ScopedLock cl (chainLock);

        settings = SequenceSettings::copyOf (*this);

        modules.reserve (chain.size());
        for (auto& entry : chain)
        {
            auto& module = *entry->module;
            const juce::ScopedLock sl (module.getLock());
            module.saveState();
            modules.push_back ({ entry->kind, module.createStateElementCopy() });
        }
    }

    if (stateCopiedForTesting != nullptr)
        stateCopiedForTesting();

    for (const auto& setting : SequenceSettings::all())
    {
        const auto values = setting.write (settings);
        for (int i = 0; i < values.size(); ++i)
            setModuleParam (parent, SequenceSettings::psmTag, setting.stateKey, values[i],
                            setting.indexed ? std::optional<juce::String> (juce::String (i)) : std::nullopt);
    }

    for (size_t i = 0; i < modules.size(); ++i)
    {
        auto* element = setModuleParam (parent, ModuleStateKeys::moduleTag, ModuleStateKeys::moduleType,
                                        juce::String (modules[i].kind), juce::String ((int) i));
        for (auto* child : modules[i].state->getChildIterator())
            element->addChildElement (new juce::XmlElement (*child));
    }
}

//==============================================================================
std::unique_ptr<PitchSequencerManager::PreparedChain> PitchSequencerManager::prepareChain (const juce::XmlElement& parent)
{
    using namespace ModuleStateKeys;

    auto prepared = std::make_unique<PreparedChain>();

    for (auto* element : parent.getChildWithTagNameIterator (moduleTag))
    {
        // A longer chain keeps its first modules; the rest is not even read.
        if ((int) prepared->entries.size() >= maxChainLength)
            break;

        if (element->getStringAttribute (idAttribute) != moduleType)
            continue;

        // A kind that is unknown, or that cannot stand where it stands, is
        // skipped; the rest of the chain still loads.
        const auto kind = intFromText (element->getStringAttribute (valueAttribute));
        const auto& entries = prepared->entries;
        if (! canCreate (kind) || (isSingleOnlyKind (kind) && ! entries.empty())
            || (! entries.empty() && isSingleOnlyKind (entries.front().entry->kind)))
            continue;

        // Ids name tree children: the chain being loaded replaces the live
        // one, so they need only differ from each other.
        int id = drawEntryId();
        auto taken = [&entries] (int candidate)
        {
            for (auto& e : entries)
                if (e.entry->id == candidate)
                    return true;
            return false;
        };
        while (taken (id))
            id = drawEntryId();

        auto module = createModule (kind, id);
        if (module == nullptr)
            continue;

        module->loadState (element);
        const auto stateText = refreshedStateText (*module);
        prepared->entries.push_back ({ std::make_unique<ModuleEntry> (kind, id, std::move (module)),
                                       makeModuleChild (id, kind, stateText) });
    }

    return prepared;
}

bool PitchSequencerManager::readState (const juce::XmlElement* parent, bool undoable, std::unique_ptr<PreparedChain> prepared)
{
    using namespace ModuleStateKeys;

    if (parent == nullptr)
        return false;

    // The modules are built before the locks are taken.
    if (prepared == nullptr)
        prepared = prepareChain (*parent);

    const juce::ScopedLock ml (mainLock);
    const juce::ScopedLock pl (processingLock);
    const juce::ScopedLock cl (chainLock);

    auto* const savedUndoManager = undoManager;
    if (undoable)
        loadingState = true;
    else
        undoManager = nullptr;

    SequenceSettings::StateLoad load;

    for (auto* element : parent->getChildWithTagNameIterator (SequenceSettings::psmTag))
    {
        const auto* setting = SequenceSettings::findByStateKey (element->getStringAttribute (idAttribute));
        if (setting == nullptr)
            continue;

        const auto text = element->getStringAttribute (valueAttribute);
        setting->read (*this, *setting, load, text, intFromText (text),
                       intFromText (element->getStringAttribute (indexAttribute)));
    }

    // A state that holds note control leaves out the notes and controller
    // that are unset; they must not survive from before the load.
    if (load.noteControlSeen)
    {
        if (! load.startSeen)
            noteControl.startNote.reset();
        if (! load.stopSeen)
            noteControl.stopNote.reset();
        if (! load.ccSeen)
            noteControl.ccNumber.reset();
    }

    if (load.scalePresent)
    {
        setScale (load.pitches, load.scaleOption.value_or ((int) ScaleOption::None));
    }
    else if (load.rootSeen)
    {
        // The root moved the classes in place; a loaded scale is sorted, and
        // so is this one, or saving and loading it again would sort it then.
        context.quantizedPitches.sort();
        writeSetting (ids::quantizedPitches, manager_internal::toVar (context.quantizedPitches));
    }
    if (load.scaleHasBeenSet)
        context.scaleHasBeenSet = *load.scaleHasBeenSet;

    // Older states counted octaves from one higher.
    if (load.versionSeen)
        context.octave = juce::jlimit (-1, maxOctave, load.octave.value_or (context.octave));
    else
        context.octave = (int) juce::jlimit<int64_t> (0, maxOctave, (int64_t) load.octave.value_or (context.octave) - 1);
    writeSetting (ids::octave, context.octave);

    // The tree mirrors every loaded setting, so undoing a load restores it.
    writeNoteControlProperties();
    {
        juce::Array<int> directions;
        for (auto& d : looperDirections)
            directions.add (d.load());
        writeSetting (ids::looperReverse, manager_internal::toVar (directions));
    }

    owedAtOutput.add (notesAtChainEnd());
    retireChain();
    clearQueues();
    cancelStepRecording();

    {
        const TreeWriteScope scope (*this);
        modulesTree.removeAllChildren (undoManager);
    }

    for (auto& item : prepared->entries)
    {
        if (playing.load())
            item.entry->module->requestRun();

        chain.push_back (std::move (item.entry));

        const TreeWriteScope scope (*this);
        modulesTree.appendChild (item.child, undoManager);
    }

    report ({ ChainEvent::settingsReloaded }, true, true);
    report ({ ChainEvent::chainReloaded }, true, true);

    undoManager = savedUndoManager;
    loadingState = false;
    return true;
}
