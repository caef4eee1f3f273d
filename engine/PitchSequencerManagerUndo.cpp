// The two undo trees: change recording, the deferred knob steps, and the
// listener that applies what undo and redo change back to fields and chain.

#include "PitchSequencerManager.h"

#include "ManagerInternals.h"
#include "SequenceSettings.h"

#include <algorithm>
#include <array>

namespace ids = SequencerTreeIds;
using manager_internal::intFromVar;

namespace
{
    // A child of the modules tree as the chain takes it: its id and its
    // ModuleData [kind 1..13, state text]; nothing when either is malformed.
    struct ChainChild
    {
        int id = 0;
        int kind = 0;
        juce::String stateText;
    };

    std::optional<ChainChild> readChainChild (const juce::ValueTree& child)
    {
        const auto id = intFromVar (child[ids::moduleId]);
        const auto* items = child[ids::moduleData].getArray();
        if (! id.has_value() || items == nullptr || items->size() <= ids::dataStateText)
            return std::nullopt;

        const auto kind = intFromVar (items->getReference (ids::dataKind));
        if (! kind.has_value() || ! PitchSequencerManager::isKnownKind (*kind))
            return std::nullopt;

        return ChainChild { *id, *kind, items->getReference (ids::dataStateText).toString() };
    }
}

//==============================================================================
void PitchSequencerManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    const juce::ScopedLock ml (mainLock);

    if (ownTreeWrites > 0)
        return;

    if (tree == settingsTree)
    {
        const auto* setting = SequenceSettings::findByTreeId (property);
        if (setting == nullptr || setting->undo == nullptr)
            return;

        const auto value = settingsTree[property];
        const juce::ScopedLock pl (processingLock);

        if (setting->undo (*this, *setting, value))
            SequenceSettings::raise (*this, setting->reach);
        return;
    }

    if (property == ids::moduleData)
        applyModuleData (tree);
}

void PitchSequencerManager::applyModuleData (juce::ValueTree& child)
{
    const auto data = readChainChild (child);
    if (! data)
        return;

    const juce::ScopedLock pl (processingLock);
    const juce::ScopedLock cl (chainLock);

    const auto index = findEntryIndex (data->id);
    if (index < 0)
        return;

    auto& entry = *chain[(size_t) index];

    // What the tree says now replaces a change of kind that undo or redo
    // queued for this slot and no block has applied yet.
    typeChangeQueue.erase (std::remove_if (typeChangeQueue.begin(), typeChangeQueue.end(),
                                           [index] (const TypeChangeRequest& r) { return r.fromUndo && r.index == index; }),
                           typeChangeQueue.end());

    // Another kind: the change of kind loads the text into the new module.
    if (data->kind != entry.kind)
    {
        requestModuleTypeChange (index, data->kind, true);
        return;
    }

    if (refreshedStateText (*entry.module) != data->stateText)
    {
        entry.module->loadStateFromText (data->stateText);
        clientModuleDirty = true;
    }
}

void PitchSequencerManager::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    const juce::ScopedLock ml (mainLock);

    if (ownTreeWrites > 0 || parent != modulesTree)
        return;

    const auto added = readChainChild (child);
    if (! added)
        return;

    const auto n = parent.indexOf (child);

    const juce::ScopedLock pl (processingLock);
    const juce::ScopedLock cl (chainLock);

    // A client plays the first module: one brought back may be it.
    clientModuleDirty = true;

    // Last in the tree, behind a chain that has followed it, it joins at once
    // (unless the chain is full: a child past the longest chain is kept in
    // the tree but plays no part).
    if (! chainFollowsTree && n == parent.getNumChildren() - 1)
    {
        if ((int) chain.size() < maxChainLength)
            appendFromTree (added->kind, added->id, added->stateText);
        return;
    }

    if (! chainMatchesTree())
        followTreeAtBoundary();
}

void PitchSequencerManager::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    const juce::ScopedLock ml (mainLock);

    if (ownTreeWrites > 0 || parent != modulesTree)
        return;

    const auto id = intFromVar (child[ids::moduleId]);
    if (! id)
        return;

    // Found by id: a waiting insert may have shifted the indices.
    const juce::ScopedLock pl (processingLock);
    const auto index = findEntryIndex (*id);
    if (index < 0)
        return;

    deleteModule (index, true);
    report ({ ChainEvent::chainReloaded }, false, true);
    if (index == 0)
        clientModuleDirty = true;

    // A child past the longest chain may now be within it (only a tree that
    // still holds that many can have one).
    if (modulesTree.getNumChildren() >= maxChainLength && ! chainMatchesTree())
        followTreeAtBoundary();
}

void PitchSequencerManager::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    const juce::ScopedLock ml (mainLock);

    if (ownTreeWrites > 0 || parent != modulesTree)
        return;

    const juce::ScopedLock pl (processingLock);

    if (! chainMatchesTree())
        followTreeAtBoundary();
}

//==============================================================================
bool PitchSequencerManager::chainMatchesTree() const
{
    size_t slot = 0;
    for (const auto& child : modulesTree)
    {
        if (slot >= (size_t) maxChainLength)
            break;

        const auto read = readChainChild (child);
        if (! read)
            continue;

        if (slot >= chain.size() || chain[slot]->id != read->id)
            return false;
        ++slot;
    }

    return slot == chain.size();
}

void PitchSequencerManager::followTreeAtBoundary()
{
    {
        // The user's waiting move names slots of the chain as it was: it
        // would take another module than the one dragged, so it goes. Inserts
        // and kind changes keep their places, which still exist.
        const juce::ScopedLock cl (chainLock);
        pendingMove.reset();

        chainFollowsTree = true;
        pauseForQueuedEdit (resumeAfterFollow);
    }

    startWatchdog();
}

void PitchSequencerManager::followTree()
{
    // Slot by slot, the chain takes the module the tree names there: moved
    // there from further on, or made from the child when the chain has none.
    // Children the listener would refuse are passed over, as it does.
    const auto slotInTree = [this] (int entryId)
    {
        int slot = 0;
        for (const auto& child : modulesTree)
        {
            const auto read = readChainChild (child);
            if (! read)
                continue;
            if (read->id == entryId)
                return slot;
            ++slot;
        }
        return -1;
    };

    // The chain holds the first maxChainLength modules of the tree: a full
    // chain makes room for one of them by dropping a module the tree has
    // further on (or no more).
    const auto dropOneUnwanted = [this]
    {
        std::array<int, maxChainLength> wantedIds {};
        int numWanted = 0;
        const auto isWanted = [&] (int id)
        { return std::find (wantedIds.begin(), wantedIds.begin() + numWanted, id) != wantedIds.begin() + numWanted; };

        for (const auto& child : modulesTree)
        {
            if (numWanted >= maxChainLength)
                break;
            if (const auto read = readChainChild (child); read && ! isWanted (read->id))
                wantedIds[(size_t) numWanted++] = read->id;
        }

        for (auto i = (int) chain.size() - 1; i >= 0; --i)
        {
            if (! isWanted (chain[(size_t) i]->id))
            {
                deleteModule (i, true);
                return true;
            }
        }
        return false;
    };

    int slot = 0;
    for (const auto& child : modulesTree)
    {
        if (slot >= maxChainLength)
            break;

        const auto wanted = readChainChild (child);
        if (! wanted)
            continue;

        const auto id = wanted->id;
        const auto at = findEntryIndex (id);
        if (at >= 0 && at < slot)
            continue;   // a second child with a slot's id

        if (at > slot)
        {
            // Where one module moved, it goes back in one move: the module
            // in this slot moves on when the one it hides is the one wanted.
            const auto back = slotInTree (chain[(size_t) slot]->id);
            if (back > slot && back < (int) chain.size() && chain[(size_t) slot + 1]->id == id)
                applyMove ({ slot, back, true });
            else
                applyMove ({ at, slot, true });
        }
        else if (at < 0)
        {
            if ((int) chain.size() >= maxChainLength && ! dropOneUnwanted())
                break;

            if (slot < (int) chain.size())
                insertModule ({ wanted->kind, slot, id, wanted->stateText, true });
            else
                appendFromTree (wanted->kind, id, wanted->stateText);
        }

        if (findEntryIndex (id) == slot)
            ++slot;
    }
}

void PitchSequencerManager::appendFromTree (int kind, int id, const juce::String& stateText)
{
    auto module = createModule (kind, id);
    if (module == nullptr)
        return;

    module->loadStateFromText (stateText);
    if (playing.load())
        module->requestRun();

    auto entry = std::make_unique<ModuleEntry> (kind, id, std::move (module));
    entry->enterWithOpenInput (notesAtChainEnd());
    {
        const juce::ScopedLock cl (chainLock);
        chain.push_back (std::move (entry));
    }
    report ({ ChainEvent::chainReordered }, false, true);
}

//==============================================================================
void PitchSequencerManager::onModuleConfigChanged (int entryId, const juce::String& stateText,
                                                   const juce::String& changeName)
{
    const juce::ScopedLock ml (mainLock);

    // A module retired while its report waited for the lock speaks for no
    // entry now (a changed kind keeps the entry's id).
    if (const auto* reporter = MidiModule::getReportingModule(); reporter != nullptr && reporter->isRetired())
        return;

    auto child = findModuleChild (entryId);
    if (! child.isValid())
        return;

    const auto* items = child[ids::moduleData].getArray();
    if (items == nullptr || items->size() <= ids::dataStateText)
        return;

    auto copy = *items;
    copy.set (ids::dataStateText, stateText);

    const TreeWriteScope scope (*this);
    beginStep (changeName.isEmpty() ? juce::String ("module config") : changeName);
    child.setProperty (ids::moduleData, copy, undoManager);
}

void PitchSequencerManager::reportRecordedStep()
{
    const auto stage = recordedStage.exchange (-1);
    if (stage < 0)
        return;

    juce::String stateText;
    const auto entryId = recordedEntryId.load();

    {
        const juce::ScopedLock cl (chainLock);
        const auto index = findEntryIndex (entryId);
        if (index < 0)
            return;   // the slot went while the report waited
        stateText = refreshedStateText (*chain[(size_t) index]->module);
    }

    onModuleConfigChanged (entryId, stateText, "Step pitch #" + juce::String (stage + 1));
}

//==============================================================================
void PitchSequencerManager::setSlideTimeDeferred (double seconds)
{
    if (! std::isfinite (seconds))
        return;

    slideTimeSeconds = juce::jlimit (0.0, maxSlideTimeSeconds, seconds);
    pendingSlideTime = true;
    startTimer (deferredStepMs);
}

void PitchSequencerManager::setOctaveDeferred (int newOctave)
{
    {
        const juce::ScopedLock pl (processingLock);
        context.octave = juce::jlimit (0, maxOctave, newOctave);
    }

    pendingOctave = true;
    startTimer (deferredStepMs);
}

void PitchSequencerManager::setNoteControlDeferred (const NoteControlSettings& settings)
{
    {
        const juce::ScopedLock pl (processingLock);
        const bool turningOn = settings.active && ! noteControl.active;
        noteControl = settings;

        // Switched on, playback waits for the start note or controller.
        if (turningOn)
        {
            if (settings.pauseOnStop)
                pause (true);
            else
                stopAndReset (true);
        }
    }

    pendingNoteControl = true;
    startTimer (deferredStepMs);
}

void PitchSequencerManager::timerCallback()
{
    // Step recording keeps the timer polling until it ends.
    if (! (recording.load() || recordArmed.load()))
        stopTimer();

    reportRecordedStep();

    const juce::ScopedLock ml (mainLock);

    if (pendingSlideTime.exchange (false))
    {
        beginStep ("slide change");
        writeSetting (ids::slideTime, slideTimeSeconds.load());
    }

    if (pendingOctave.exchange (false))
    {
        int octave;
        {
            const juce::ScopedLock pl (processingLock);
            octave = context.octave;
        }

        beginStep ("octave change");
        writeSetting (ids::octave, octave);
    }

    if (pendingNoteControl.exchange (false))
    {
        const juce::ScopedLock pl (processingLock);
        beginStep ("syncing setting");
        writeNoteControlProperties();
    }
}
