// What the editor's pages use beyond the chain edits: reads that never wait
// for a block, and the retired modules kept alive for the editor's panels.

#include "PitchSequencerManager.h"

#include "kinds/RhythmMidiModule.h"

#include <limits>

//==============================================================================
void PitchSequencerManager::collectAcknowledged()
{
    // Quick exit when nothing is retired; otherwise the acknowledged serial is read under the lock
    // and collection runs outside it.
    if (numRetired.load() == 0)
        return;

    uint64_t upTo = 0;
    {
        const juce::SpinLock::ScopedLockType sl (retireLock);
        upTo = acknowledgedSerial;
    }

    collectRetired (upTo);
}

//==============================================================================
void PitchSequencerManager::retire (std::unique_ptr<MidiModule> module, bool tellsEditor)
{
    if (module == nullptr)
        return;

    // Marked retired before it is handed to a list or disposed.
    module->retired = true;

    bool keep = false;
    {
        const juce::SpinLock::ScopedLockType sl (retireLock);

        // With an editor attached the module is kept: if the editor is told, it waits unstamped
        // until stampRetired gives it the serial of the telling event; otherwise it takes the
        // current event serial now.
        if (editorsAttached > 0)
        {
            auto* m = module.release();

            if (tellsEditor)
            {
                m->nextRetired = unstampedRetired;
                unstampedRetired = m;
            }
            else
            {
                // The editor made the change itself: it lets go of the
                // module before it next acknowledges.
                m->retiredTag = editorEventSerial.load();
                m->nextRetired = stampedRetired;
                stampedRetired = m;
            }

            ++numRetired;
            keep = true;
        }
    }

    if (keep)
        return;

    // No editor: nothing points at it. The message thread frees it now;
    // another thread leaves it to the collector.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // With no message manager, or on the message thread, it is disposed at once; elsewhere it gets
    // tag 0, so any later collection frees it.
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        MidiModule::dispose (std::move (module));
        return;
    }

    {
        const juce::SpinLock::ScopedLockType sl (retireLock);
        auto* m = module.release();
        m->retiredTag = 0;
        m->nextRetired = stampedRetired;
        stampedRetired = m;
        ++numRetired;
    }
}

void PitchSequencerManager::retireChain()
{
    for (auto& entry : chain)
        retire (std::move (entry->module), true);

    chain.clear();
}

void PitchSequencerManager::stampRetired (uint64_t serial)
{
    const juce::SpinLock::ScopedLockType sl (retireLock);

    // Every unstamped module moves to the stamped list with this serial.
    while (auto* m = unstampedRetired)
    {
        unstampedRetired = m->nextRetired;
        m->retiredTag = serial;
        m->nextRetired = stampedRetired;
        stampedRetired = m;
    }
}

void PitchSequencerManager::collectRetired (uint64_t upTo)
{
    // The maximum serial is the detach case: everything is freed, unstamped modules included.
    const bool everything = upTo == std::numeric_limits<uint64_t>::max();

    // The lists are taken whole and sorted outside the lock, so a block that
    // retires meanwhile waits only for pointer swaps.
    MidiModule* taken = nullptr;
    {
        const juce::SpinLock::ScopedLockType sl (retireLock);
        taken = stampedRetired;
        stampedRetired = nullptr;

        if (everything)
        {
            // Waiting for their event no more: the editor is gone.
            while (auto* m = unstampedRetired)
            {
                unstampedRetired = m->nextRetired;
                m->nextRetired = taken;
                taken = m;
            }
        }
    }

    MidiModule* toFree = nullptr;
    MidiModule* keptFirst = nullptr;
    MidiModule* keptLast = nullptr;
    int numFreed = 0;

    while (auto* m = taken)
    {
        taken = m->nextRetired;

        // Tags at or below the acknowledged serial are freed; the rest return to the front of the
        // stamped list.
        if (m->retiredTag <= upTo)
        {
            m->nextRetired = toFree;
            toFree = m;
            ++numFreed;
        }
        else
        {
            m->nextRetired = keptFirst;
            keptFirst = m;
            if (keptLast == nullptr)
                keptLast = m;
        }
    }

    if (keptFirst != nullptr)
    {
        const juce::SpinLock::ScopedLockType sl (retireLock);
        keptLast->nextRetired = stampedRetired;
        stampedRetired = keptFirst;
    }

    // The count drops before deletion; modules kept return to the list first.
    numRetired -= numFreed;
    deleteRetired (toFree);
}

void PitchSequencerManager::deleteRetired (MidiModule* first)
{
    while (auto* m = first)
    {
        first = m->nextRetired;
        m->nextRetired = nullptr;
        MidiModule::dispose (std::unique_ptr<MidiModule> (m));
    }
}

void PitchSequencerManager::attachEditor()
{
    {
        const juce::SpinLock::ScopedLockType sl (retireLock);
        // Only the first attach resets events and the acknowledged serial; later ones just count.
        if (editorsAttached++ > 0)
            return;
    }

    // A new page builds its panels from the chain as it is now.
    discardChainEvents (Follower::editor);

    const juce::SpinLock::ScopedLockType sl (retireLock);
    acknowledgedSerial = editorTakenSerial.load();
}

void PitchSequencerManager::detachEditor()
{
    {
        const juce::SpinLock::ScopedLockType sl (retireLock);
        // Detaching with none attached is a no-op; only the last detach frees everything.
        if (editorsAttached == 0)
            return;

        if (--editorsAttached > 0)
            return;
    }

    discardChainEvents (Follower::editor);
    collectRetired (std::numeric_limits<uint64_t>::max());
}

void PitchSequencerManager::releaseRetiredModules()
{
    const auto upTo = editorTakenSerial.load();

    {
        const juce::SpinLock::ScopedLockType sl (retireLock);
        // The acknowledged serial only ever rises.
        acknowledgedSerial = juce::jmax (acknowledgedSerial, upTo);
    }

    if (numRetired.load() > 0)
        collectRetired (upTo);
}

//==============================================================================
ModuleContext PitchSequencerManager::getContextSnapshot() const
{
    const juce::ScopedTryLock pl (processingLock);
    const juce::SpinLock::ScopedLockType sl (contextSnapshotLock);

    // If a block holds the processing lock, the last snapshot is returned instead of waiting.
    if (pl.isLocked())
        *contextSnapshot = context;

    return *contextSnapshot;
}

NoteControlSettings PitchSequencerManager::getNoteControl() const
{
    const juce::ScopedLock pl (processingLock);
    return noteControl;
}

RhythmMidiModule* PitchSequencerManager::getRhythmModule (int index) const
{
    const juce::ScopedLock cl (chainLock);
    if (index < 0 || index >= (int) chain.size())
        return nullptr;
    // Null both for an out-of-range slot and for a module that is not a RhythmMidiModule.
    return dynamic_cast<RhythmMidiModule*> (chain[(size_t) index]->module.get());
}
