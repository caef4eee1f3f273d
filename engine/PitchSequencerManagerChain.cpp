// The module factory and every change of the chain: adding and deleting at
// once, and the kind changes, insertions and moves that wait for the next
// block boundary.

#include "PitchSequencerManager.h"

#include "ManagerInternals.h"

#include <algorithm>

namespace ids = SequencerTreeIds;

//==============================================================================
std::unique_ptr<MidiModule> PitchSequencerManager::createModule (int kind, int entryId)
{
    // isKnownKind also guards the index into creatorOverrides below, so an unknown kind yields
    // null instead of reading past the table.
    if (! isKnownKind (kind))
        return nullptr;

    // The callback captures the entry id rather than a slot index, so reports still reach the
    // right entry after moves, inserts and deletions shift its position.
    MidiModule::ChangeCallback callback = [this, entryId] (juce::String stateText, juce::String changeName)
    {
        onModuleConfigChanged (entryId, stateText, changeName);
    };

    // A test override for the kind takes precedence; an empty std::function tests false and falls
    // through to the registered creator.
    if (const auto& creator = creatorOverrides[(size_t) kind])
        return creator (&context, std::move (callback));

    return createRegisteredModule (kind, &context, std::move (callback));
}

bool PitchSequencerManager::canCreate (int kind) const
{
    if (! isKnownKind (kind))
        return false;
    // A kind can be created if either a test override or a registered creator exists for it.
    return creatorOverrides[(size_t) kind] != nullptr || isKindRegistered (kind);
}

void PitchSequencerManager::setModuleCreatorForTesting (int kind, ModuleCreator creator)
{
    // Unknown kinds are ignored; storing an empty creator makes createModule fall back to the
    // registered one again.
    if (isKnownKind (kind))
        creatorOverrides[(size_t) kind] = std::move (creator);
}

int PitchSequencerManager::newEntryId()
{
    // Ids name tree children, so two slots never share one.
    for (;;)
    {
        // Draws repeat until the id is free both in the chain and among the tree's children,
        // because the two can hold different entries while the chain has yet to follow the tree.
        const auto id = drawEntryId();

        if (findEntryIndex (id) < 0 && ! findModuleChild (id).isValid())
            return id;
    }
}

int PitchSequencerManager::drawEntryId()
{
    // nextInt changes the generator's state, so the spin lock keeps concurrent draws from sharing
    // it; the result lies in [0, maxEntryId].
    const juce::SpinLock::ScopedLockType sl (entryIdRandomLock);
    return entryIdRandom.nextInt (maxEntryId + 1);
}

int PitchSequencerManager::findEntryIndex (int entryId) const
{
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i]->id == entryId)
            return (int) i;
    // Linear search by id; -1 means no slot holds it.
    return -1;
}

juce::ValueTree PitchSequencerManager::findModuleChild (int entryId) const
{
    // Children are matched by their moduleId property; an invalid tree comes back when none
    // matches.
    for (const auto& child : modulesTree)
        if (manager_internal::intFromVar (child[ids::moduleId]) == entryId)
            return child;
    return {};
}

juce::ValueTree PitchSequencerManager::makeModuleChild (int id, int kind, const juce::String& stateText) const
{
    juce::ValueTree child (ids::moduleType);
    child.setProperty (ids::moduleId, id, nullptr);

    juce::Array<juce::var> data;
    // The data array holds the kind first and the state text second; changeModuleType reads it
    // back through ids::dataKind and ids::dataStateText.
    data.add (kind);
    data.add (stateText);
    child.setProperty (ids::moduleData, data, nullptr);
    return child;
}

juce::String PitchSequencerManager::refreshedStateText (MidiModule& module)
{
    // Changes made without a report are not in the element until it is saved.
    const juce::ScopedLock sl (module.getLock());
    module.saveState();
    return module.getStateText();
}

void PitchSequencerManager::refreshTreeText (ModuleEntry& entry)
{
    // What undo brings back must include changes made without a report
    // (host parameters); the base value is refreshed outside the undo record.
    auto child = findModuleChild (entry.id);
    // A slot without a tree child leaves the tree untouched.
    if (! child.isValid())
        return;

    juce::Array<juce::var> data;
    data.add (entry.kind);
    data.add (refreshedStateText (*entry.module));

    const TreeWriteScope scope (*this);
    // A null undo manager keeps this rewrite out of the undo history; the step that follows
    // records only the real edit.
    child.setProperty (ids::moduleData, data, nullptr);
}

void PitchSequencerManager::advanceTimedProgression (MidiModule& module, int64_t samples, bool force)
{
    module.advanceTimedProgression (samples, force);
}

int64_t PitchSequencerManager::positionInLoop() const
{
    // Zero and negative positions (before the sequence start) count as the loop's start.
    if (playPosition <= 0)
        return 0;

    const auto loop = getLoopLengthInSamples();
    // With no loop the raw position is used; e.g. a loop of 192000 samples and position 200000
    // give 8000.
    return loop > 0 ? playPosition % loop : playPosition;
}

void PitchSequencerManager::newModuleSetup (MidiModule& module, const ModuleEntry* predecessor, bool force)
{
    // After a Beat module, a module that can follow received notes does.
    if (predecessor != nullptr && predecessor->kind == Rhythm
        && module.isProgressionTypeAllowed ((int) ProgressionType::NoteReceived))
    {
        // The progression is copied, changed and set back whole.
        auto progression = module.getProgression();
        progression.type = ProgressionType::NoteReceived;
        module.setProgression (progression, true);
    }

    const auto type = module.getProgression().type;

    // Only timed and note-driven progressions get these generate settings; keepOriginalNotes is
    // true only for the timed one.
    if (type == ProgressionType::TimePeriod || type == ProgressionType::NoteReceived)
    {
        GenerateSettings settings;
        settings.keepOriginalNotes = type == ProgressionType::TimePeriod;
        settings.resetOnIncomingNotes = false;
        settings.gateLengthType = GateLengthType::Relative;
        settings.relativeLength = 1.0;
        settings.secondsLength = 1.0;
        settings.syncedLength = 9;
        settings.velocity = 0.8;
        module.setGenerateSettings (settings, true);
    }

    // In step with the sequence where it stands now.
    if (type == ProgressionType::TimePeriod)
        advanceTimedProgression (module, positionInLoop(), force);
}

//==============================================================================
OpenNotes& PitchSequencerManager::owedBeforeSlot (size_t index)
{
    // One past the last slot maps to owedAtOutput, the note-offs emitted at the chain's output;
    // any other index names the note-offs injected before that slot's module runs.
    return index < chain.size() ? chain[index]->owedBefore : owedAtOutput;
}

const OpenNotes& PitchSequencerManager::notesBeforeSlot (size_t index) const
{
    // The notes open entering a slot are the previous slot's output; slot 0 or an empty chain
    // gives the chain input, and indices past the end clamp, e.g. index 5 in a chain of 3 gives
    // chain[2]'s output.
    return index == 0 || chain.empty() ? chainInputNotes : chain[juce::jmin (index, chain.size()) - 1]->outputNotes;
}

const OpenNotes& PitchSequencerManager::notesAtChainEnd() const
{
    return notesBeforeSlot (chain.size());
}

void PitchSequencerManager::injectOwedNoteOffs (OpenNotes& owed, int position)
{
    // Ahead of the span's own events: an owed note-off must not end a note
    // that starts on the same sample.
    injectBuffer.clear();
    // The note-offs go into injectBuffer first, so after the merge they come before chainBuffer's
    // own events at the same position; the swap then makes the result the chain buffer.
    owed.endAll (injectBuffer, position);
    EventStorage::merge (injectBuffer, rebuildScratch, chainBuffer);
    chainBuffer.swapWith (injectBuffer);
}

void PitchSequencerManager::takeUnseenNoteOffs (OpenNotes& unseen, int startSample, int numSamples)
{
    // Events outside the span always stay; only note-offs inside it that the unseen set claims go
    // to bypassBuffer, which runModules merges back after the module has run.
    bypassBuffer.clear();
    injectBuffer.clear();
    MidiAppender bypass (bypassBuffer), kept (injectBuffer);

    for (EventStorage::Reader it (chainBuffer); ! it.atEnd(); it.advance())
    {
        const auto m = it.get();
        const bool inSpan = m.samplePosition >= startSample && m.samplePosition < startSample + numSamples;
        (inSpan && unseen.takeNoteOff (m.data, m.numBytes) ? bypass : kept).addEvent (m);
    }

    // injectBuffer now holds everything not bypassed and becomes the chain buffer.
    chainBuffer.swapWith (injectBuffer);
}

void PitchSequencerManager::emitPendingNoteOffs (juce::MidiBuffer& buffer, int position)
{
    // Everything still owed at the output ends at this position.
    owedAtOutput.endAll (buffer, position);
}

//==============================================================================
bool PitchSequencerManager::addModule (int kind, bool silent)
{
    // Main, processing, then chain lock: deleteModule, clearChain and insertModule take them in
    // this same order.
    const juce::ScopedLock ml (mainLock);
    const juce::ScopedLock pl (processingLock);
    const juce::ScopedLock cl (chainLock);

    // Shift and MIDI stand alone in a chain.
    if (! canCreate (kind) || (isSingleOnlyKind (kind) && ! chain.empty())
        || (! chain.empty() && isSingleOnlyKind (chain.front()->kind)) || isChainFull())
        return false;

    // isChainFull also counts inserts still waiting, so a queued insert reserves its place.
    const auto id = newEntryId();
    auto module = createModule (kind, id);
    if (module == nullptr)
        return false;

    // Set running at once during playback so the new module joins the sequence.
    if (playing.load())
        module->requestRun();

    // The predecessor is the last slot, and force is true here, unlike in an insert.
    newModuleSetup (*module, chain.empty() ? nullptr : chain.back().get(), true);
    // The first module generates; any later one transposes.
    module->setMode ((int) (chain.empty() ? ModuleMode::Generate : ModuleMode::Transpose), 0, true);

    // The text is taken after setup, so the tree child records the configured settings.
    const auto stateText = refreshedStateText (*module);

    auto entry = std::make_unique<ModuleEntry> (kind, id, std::move (module));
    // The entry learns which notes are already open at the chain end, where it now stands, since
    // it never received their note-ons.
    entry->enterWithOpenInput (notesAtChainEnd());
    chain.push_back (std::move (entry));

    const TreeWriteScope scope (*this);
    if (! silent)
        beginStep ("add module");
    // A silent add opens no undo step and passes no undo manager, so it cannot be undone.
    modulesTree.appendChild (makeModuleChild (id, kind, stateText), silent ? nullptr : undoManager);
    return true;
}

void PitchSequencerManager::deleteModule (int index, bool fromUndo)
{
    const juce::ScopedLock ml (mainLock);
    const juce::ScopedLock pl (processingLock);
    const juce::ScopedLock cl (chainLock);

    if (index < 0 || index >= (int) chain.size())
        return;

    // The id is kept to find the tree child after the entry is erased.
    const auto id = chain[(size_t) index]->id;
    // Undo of this deletion must bring back unreported settings too, so the tree text is refreshed
    // first; an undo or redo leaves the tree as it already is.
    if (! fromUndo)
        refreshTreeText (*chain[(size_t) index]);

    // The notes the slot started end where they went: in the next slot.
    // Those it passed on still get their note-offs from before it.
    owedBeforeSlot ((size_t) index + 1).addExcess (chain[(size_t) index]->outputNotes, notesBeforeSlot ((size_t) index));
    // Undo and redo tell the editor (the tree listener reports the reload);
    // the editor's own delete drops its panel itself.
    retire (std::move (chain[(size_t) index]->module), fromUndo);
    // Erased only after its open notes have been handed on and its module retired.
    chain.erase (chain.begin() + index);

    const auto target = recordTarget.load();
    // A deleted target ends recording; a later target moves down one, e.g. target 3 becomes 2 when
    // slot 1 goes.
    if (target == index)
        cancelStepRecording();
    else if (target > index)
        recordTarget = target - 1;

    // Runs after the erase, so queued indices are reconciled against the shortened chain.
    followRemovalInQueues (index);

    if (! fromUndo)
    {
        const TreeWriteScope scope (*this);
        beginStep ("delete module");
        // Removing the child is the undoable step; in undo or redo the tree already lost it.
        if (auto child = findModuleChild (id); child.isValid())
            modulesTree.removeChild (child, undoManager);
    }

    // The editor removed the stage itself; only a removal by undo or redo
    // rebuilds its panels (reported by the tree listener).
    report ({ ChainEvent::moduleRemoved, index }, true, false);
}

void PitchSequencerManager::clearChain()
{
    const juce::ScopedLock ml (mainLock);
    const juce::ScopedLock pl (processingLock);
    const juce::ScopedLock cl (chainLock);

    // The notes sounding at the chain's end still need note-offs once every module is gone, so
    // they are owed at the output.
    owedAtOutput.add (notesAtChainEnd());
    retireChain();
    // Queues are cleared after the chain is retired, since every slot they name is gone.
    clearQueues();
    cancelStepRecording();

    // Those who clear the chain unbind every assignment themselves.
    report ({ ChainEvent::chainReloaded }, false, true);
}

void PitchSequencerManager::followRemovalInQueues (int removed)
{
    // Waiting edits name slots of the chain as it was: they keep naming the
    // same modules, and those that named the removed one go.
    auto shifted = [removed] (int index) { return index > removed ? index - 1 : index; };
    // The count is taken after the erase, so it is the new chain length.
    const auto count = (int) chain.size();

    // E.g. with slot 1 removed, requests for 0, 1 and 3 become 0 and 2.
    typeChangeQueue.erase (std::remove_if (typeChangeQueue.begin(), typeChangeQueue.end(),
                                           [removed] (const TypeChangeRequest& r) { return r.index == removed; }),
                           typeChangeQueue.end());
    for (auto& r : typeChangeQueue)
        r.index = shifted (r.index);

    if (pendingMove.has_value() && pendingMove->from == removed)
    {
        pendingMove.reset();
    }
    else if (pendingMove.has_value())
    {
        pendingMove->from = shifted (pendingMove->from);
        // The destination is clamped to the new last slot; in an emptied chain this gives -1,
        // which applyMove rejects.
        pendingMove->to = juce::jmin (shifted (pendingMove->to), count - 1);
    }

    // An insertion before the removed module goes before the one after it.
    for (auto& r : insertQueue)
        r.index = shifted (r.index);
}

void PitchSequencerManager::clearQueues()
{
    // Waiting edits name slots of a chain that is gone.
    typeChangeQueue.clear();
    insertQueue.clear();
    // With no inserts waiting, isChainFull counts the chain alone again; the resume flags are left
    // for resumeAfterQueuedEdit.
    insertsWaiting = 0;
    pendingMove.reset();
    chainFollowsTree = false;
}

bool PitchSequencerManager::isTypeChangeAllowed (int index, int newKind) const
{
    // Out-of-range slots and a change to the same kind are refused.
    if (index < 0 || index >= (int) chain.size() || newKind == chain[(size_t) index]->kind)
        return false;

    // A single-only kind may replace only slot 0 of a chain with at most one module.
    return ! isSingleOnlyKind (newKind) || (index == 0 && chain.size() <= 1);
}

void PitchSequencerManager::requestModuleTypeChange (int index, int newKind, bool fromUndo)
{
    {
        const juce::ScopedLock pl (processingLock);
        const juce::ScopedLock cl (chainLock);

        if (! isTypeChangeAllowed (index, newKind))
            return;

        // No pause here: processChain asks the queued slot's module to stop in the span before it
        // is replaced.
        typeChangeQueue.push_back ({ newKind, index, fromUndo });
    }

    startWatchdog();
}

void PitchSequencerManager::pauseForQueuedEdit (bool& resumeFlag)
{
    // The flag is only ever set here, so several requests before one boundary still resume once;
    // it stays set until resumeAfterQueuedEdit.
    if (playing.load())
        resumeFlag = true;

    // Every module is asked to pause until the edit is applied at the block boundary.
    playing = false;
    for (auto& entry : chain)
        entry->module->requestPause();
}

void PitchSequencerManager::requestInsertModule (int index, int kind)
{
    {
        const juce::ScopedLock pl (processingLock);
        const juce::ScopedLock cl (chainLock);

        // The index must name an existing slot, since the insertion goes before it; appending is
        // left to addModule.
        if (index < 0 || index >= (int) chain.size() || isChainFull())
            return;

        insertQueue.push_back ({ kind, index, std::nullopt, std::nullopt, false });
        // Mirrors the queue length so isChainFull counts inserts not yet made.
        insertsWaiting = (int) insertQueue.size();
        pauseForQueuedEdit (resumeAfterInsert);
    }

    startWatchdog();
}

void PitchSequencerManager::requestMoveModule (int from, int to)
{
    {
        const juce::ScopedLock pl (processingLock);
        const juce::ScopedLock cl (chainLock);

        const auto count = (int) chain.size();
        if (from < 0 || from >= count || to < 0 || to >= count)
            return;

        // A move waits alone; a newer one replaces it. While the chain has
        // still to follow undo or redo, the slots the user sees are not yet
        // the chain's: the move is refused.
        if (chainFollowsTree)
            return;

        // Only one move waits: this replaces any earlier one.
        pendingMove = MoveRequest { from, to, false };

        pauseForQueuedEdit (resumeAfterMove);
    }

    startWatchdog();
}

void PitchSequencerManager::insertModule (const InsertRequest& request)
{
    const juce::ScopedLock ml (mainLock);
    const juce::ScopedLock pl (processingLock);

    const auto index = request.index;
    // Checked again because the chain may have changed since the request; the raw length is
    // compared, since isChainFull would count this waiting insert as well.
    if (index < 0 || index >= (int) chain.size() || (int) chain.size() >= maxChainLength || ! canCreate (request.kind)
        || isSingleOnlyKind (request.kind) || isSingleOnlyKind (chain.front()->kind))
        return;

    // A request that carries an entry id keeps it; otherwise a fresh one is drawn.
    const auto id = request.entryId.has_value() ? *request.entryId : newEntryId();
    auto module = createModule (request.kind, id);
    if (module == nullptr)
        return;

    // The predecessor is the slot the new module will follow.
    newModuleSetup (*module, index > 0 ? chain[(size_t) index - 1].get() : nullptr, false);

    // The new module takes the mode of the one it goes before, except that Branch becomes
    // Transpose.
    auto mode = chain[(size_t) index]->module->getMode();
    module->setMode ((int) mode, 0, true);
    if (module->getMode() == ModuleMode::Branch)
        module->setMode ((int) ModuleMode::Transpose, 0, true);

    // Loaded state replaces the settings made above.
    if (request.moduleXml.has_value())
        module->loadStateFromText (*request.moduleXml);

    const auto stateText = refreshedStateText (*module);

    {
        auto entry = std::make_unique<ModuleEntry> (request.kind, id, std::move (module));
        // Taken before the insertion, while the slot before is still at index - 1.
        entry->enterWithOpenInput (notesBeforeSlot ((size_t) index));

        // The chain lock covers only the vector change, so readers under it see the chain whole.
        const juce::ScopedLock cl (chainLock);
        chain.insert (chain.begin() + index, std::move (entry));
    }

    // A target at or after the insertion point moves up one with its module.
    if (recordTarget.load() >= index)
        recordTarget = recordTarget.load() + 1;

    report ({ ChainEvent::moduleInserted, index }, true, true);

    if (! request.fromUndo)
    {
        const TreeWriteScope scope (*this);
        beginStep ("module insert");
        // The undoable step; in undo or redo the tree already holds the child.
        modulesTree.addChild (makeModuleChild (id, request.kind, stateText), index, undoManager);
    }
}

void PitchSequencerManager::changeModuleType (const TypeChangeRequest& request)
{
    const juce::ScopedLock ml (mainLock);
    const juce::ScopedLock pl (processingLock);

    const auto index = request.index;
    if (! isTypeChangeAllowed (index, request.newKind) || ! canCreate (request.newKind))
        return;

    auto& entry = *chain[(size_t) index];
    // The fresh module keeps the entry id, so its callback and the tree child still refer to this
    // slot.
    auto fresh = createModule (request.newKind, entry.id);
    if (fresh == nullptr)
        return;

    auto& old = *entry.module;
    // Refreshed before the old module goes, so undo restores its unreported settings.
    if (! request.fromUndo)
        refreshTreeText (entry);

    // These settings of the old module are carried over to the new one below.
    const auto oldMode = old.getMode();
    const auto oldGenerate = old.getGenerateSettings();
    const auto oldTransposeType = old.getTransposeType();
    auto oldBranch = old.getBranchSettings();
    const auto oldProgression = old.getProgression();

    // The notes the old module started end in the slots after it; the new
    // one lets the note-offs of those it passed on go round it.
    owedBeforeSlot ((size_t) index + 1).addExcess (entry.outputNotes, notesBeforeSlot ((size_t) index));
    // The entry now starts from the notes open at its input, as if newly inserted.
    entry.enterWithOpenInput (notesBeforeSlot ((size_t) index));

    {
        const juce::ScopedLock cl (chainLock);
        entry.kind = request.newKind;
        // After the swap, fresh holds the old module, which is retired next and tells the editor.
        std::swap (entry.module, fresh);
    }

    retire (std::move (fresh), true);
    auto& module = *entry.module;

    if (playing.load())
        module.requestRun();

    // The old progression is kept only if the new kind allows its type.
    if (module.isProgressionTypeAllowed ((int) oldProgression.type))
        module.setProgression (oldProgression, true);

    module.setGenerateSettings (oldGenerate, true);
    module.setTransposeType (oldTransposeType, true, true);

    {
        const juce::ScopedLock sl (module.getLock());
        // Branch settings are carried over with polyphonic forced on.
        oldBranch.polyphonic = true;
        module.setBranchSettings (oldBranch, true);
    }

    // A timed progression is put in step with the loop position without forcing.
    if (module.getProgression().type == ProgressionType::TimePeriod)
        advanceTimedProgression (module, positionInLoop(), false);

    const auto allowed = module.getAllowedModes();
    // The old mode survives if allowed; otherwise slot 0 generates and any other transposes.
    const auto mode = allowed.contains ((int) oldMode) ? oldMode
                                                      : (index == 0 ? ModuleMode::Generate : ModuleMode::Transpose);
    module.setMode ((int) mode, 0, true);

    // Undo and redo bring the kind back with its own settings, which the
    // tree still holds.
    if (request.fromUndo)
    {
        const auto child = findModuleChild (entry.id);
        const auto* data = child[ids::moduleData].getArray();

        // Stored state is loaded only when the array holds the state text and its kind matches the
        // new kind; otherwise the carried-over settings stay.
        if (data != nullptr && data->size() > ids::dataStateText
            && manager_internal::intFromVar (data->getReference (ids::dataKind)) == request.newKind)
            module.loadStateFromText (data->getReference (ids::dataStateText).toString());
    }

    report ({ ChainEvent::moduleKindChanged, index }, true, true);
    // Set for every completed kind change, undo or not.
    clientModuleDirty = true;

    if (! request.fromUndo)
    {
        // Taken after every setting above, so the tree child holds the module's final state.
        const auto stateText = refreshedStateText (module);

        const TreeWriteScope scope (*this);
        beginStep ("change module type");

        if (auto child = findModuleChild (entry.id); child.isValid())
        {
            juce::Array<juce::var> data;
            data.add (request.newKind);
            data.add (stateText);
            // Recorded with the undo manager, unlike refreshTreeText's rewrite.
            child.setProperty (ids::moduleData, data, undoManager);
        }
    }
}

bool PitchSequencerManager::applyMove (const MoveRequest& request)
{
    const auto count = (int) chain.size();
    const auto from = request.from;
    const auto to = request.to;

    if (from < 0 || from >= count || to < 0 || to >= count)
        return false;

    if (from != to)
    {
        // As a deletion at `from` and an insertion at `to`.
        auto& moved = *chain[(size_t) from];
        // The moved module's own notes end in the slot after it; those it passed on keep getting
        // note-offs from before it.
        owedBeforeSlot ((size_t) from + 1).addExcess (moved.outputNotes, notesBeforeSlot ((size_t) from));
        {
            const juce::ScopedLock cl (chainLock);
            // Removal and reinsertion happen under one chain lock, so readers never see the entry
            // missing.
            auto entry = std::move (chain[(size_t) from]);
            chain.erase (chain.begin() + from);
            chain.insert (chain.begin() + to, std::move (entry));
        }

        // Computed after reinsertion, so it is the output of the slot now before it.
        moved.enterWithOpenInput (notesBeforeSlot ((size_t) to));

        // An armed recording keeps its module, wherever it went.
        recordTarget = indexAfterMove (recordTarget.load(), from, to);
    }

    if (! request.fromUndo)
    {
        const TreeWriteScope scope (*this);
        beginStep ("rearrange");

        const auto children = modulesTree.getNumChildren();
        // The tree move is skipped when from lies beyond the tree's children, and its destination
        // is clamped to them.
        if (from != to && from < children)
            modulesTree.moveChild (from, juce::jmin (to, children - 1), undoManager);
    }

    if (from != to)
    {
        report ({ ChainEvent::chainReordered, from, to }, true, true);
        chainMoved = true;
    }

    return true;
}

void PitchSequencerManager::resumeAfterQueuedEdit (bool& resumeFlag)
{
    // Only a paused edit resumes playback; the flag is cleared either way.
    if (resumeFlag)
    {
        playing = true;
        for (auto& entry : chain)
            entry->module->requestRun();
    }

    resumeFlag = false;
}

void PitchSequencerManager::applyBoundaryEdits()
{
    const juce::ScopedLock ml (mainLock);

    // Indexed loop over the whole queue; each request is checked again inside changeModuleType.
    for (size_t i = 0; i < typeChangeQueue.size(); ++i)
        changeModuleType (typeChangeQueue[i]);
    typeChangeQueue.clear();

    // Kind changes name the slots as they are; the user's moves and inserts
    // name them as they are after undo and redo have reached the chain.
    if (chainFollowsTree)
        followTree();
    // Cleared even when nothing was followed, before moves and inserts use the slots.
    chainFollowsTree = false;
    resumeAfterQueuedEdit (resumeAfterFollow);

    if (pendingMove.has_value())
        applyMove (*pendingMove);
    pendingMove.reset();
    resumeAfterQueuedEdit (resumeAfterMove);

    // Each index is used as queued, against the chain as earlier inserts in this loop left it;
    // out-of-range requests are skipped.
    for (size_t i = 0; i < insertQueue.size(); ++i)
    {
        const auto& request = insertQueue[i];
        if (request.index >= 0 && request.index < (int) chain.size())
            insertModule (request);
    }
    insertQueue.clear();
    // Reset together with the queue so isChainFull counts the chain alone.
    insertsWaiting = 0;
    resumeAfterQueuedEdit (resumeAfterInsert);
}

void PitchSequencerManager::applyQueuedEdits()
{
    const juce::ScopedLock ml (mainLock);
    const juce::ScopedLock pl (processingLock);

    // Edits wait while step recording runs.
    if (recording.load())
        return;

    applyBoundaryEdits();
}

bool PitchSequencerManager::hasQueuedEdits() const
{
    const juce::ScopedLock pl (processingLock);
    // A pause still waiting to resume also counts as a queued edit.
    return ! typeChangeQueue.empty() || ! insertQueue.empty() || pendingMove.has_value()
        || chainFollowsTree || resumeAfterMove || resumeAfterInsert || resumeAfterFollow;
}

//==============================================================================
ProgressionSettings PitchSequencerManager::getModuleProgression (int index) const
{
    const juce::ScopedLock cl (chainLock);
    if (index < 0 || index >= (int) chain.size())
        return {};
    return chain[(size_t) index]->module->getProgression();
}

int PitchSequencerManager::getModuleMode (int index) const
{
    const juce::ScopedLock cl (chainLock);
    if (index < 0 || index >= (int) chain.size())
        return (int) ModuleMode::Generate;
    return (int) chain[(size_t) index]->module->getMode();
}

int PitchSequencerManager::getNumModules() const
{
    const juce::ScopedLock cl (chainLock);
    return (int) chain.size();
}

bool PitchSequencerManager::isChainFull() const
{
    const juce::ScopedLock cl (chainLock);
    // Waiting inserts count toward the limit.
    return (int) chain.size() + insertsWaiting.load() >= maxChainLength;
}

int PitchSequencerManager::getModuleKind (int index) const
{
    const juce::ScopedLock cl (chainLock);
    if (index < 0 || index >= (int) chain.size())
        return 0;
    return chain[(size_t) index]->kind;
}

int PitchSequencerManager::getModuleEntryId (int index) const
{
    const juce::ScopedLock cl (chainLock);
    if (index < 0 || index >= (int) chain.size())
        return -1;
    return chain[(size_t) index]->id;
}

MidiModule* PitchSequencerManager::getModule (int index) const
{
    const juce::ScopedLock cl (chainLock);
    if (index < 0 || index >= (int) chain.size())
        return nullptr;
    // The lock covers only the lookup; the pointer is returned after it is released.
    return chain[(size_t) index]->module.get();
}
