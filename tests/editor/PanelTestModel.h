#pragma once

// A real sequencer manager with an undo history, for module panel tests:
// modules are added to its chain, panel edits become its undo steps, and
// client updates with a recording link show what a client is sent.

#include "ClientRecorder.h"

#include "editor/modules/SequencerComponent.h"
#include "engine/MidiModule.h"
#include "engine/PitchSequencerManager.h"

#include <stdexcept>
#include <vector>

struct FakePanelLink : ClientRecorder
{
    using ClientRecorder::ClientRecorder;

    PanelLink link() { return PanelLink::to (updates); }
};

struct PanelTestModel
{
    juce::CriticalSection mainLock;
    juce::UndoManager undoManager;
    PitchSequencerManager manager { mainLock, &undoManager };
    FakePanelLink fake { manager };

    // Appends a module of `kind` without an undo step. MIDI (and Shift)
    // stand alone in a chain.
    template <typename Module>
    Module& add (int kind)
    {
        manager.addModule (kind, true);
        undoManager.clearUndoHistory();
        const juce::ScopedLock cl (manager.chainLock);
        auto* m = dynamic_cast<Module*> (manager.getModule (manager.getNumModules() - 1));
        if (m == nullptr)
            throw std::logic_error ("the chain refused the module");   // e.g. a second module beside MIDI
        return *m;
    }

    int entryIdOf (const MidiModule& module) const
    {
        const juce::ScopedLock cl (manager.chainLock);
        for (int i = 0; i < manager.getNumModules(); ++i)
            if (manager.getModule (i) == &module)
                return manager.getModuleEntryId (i);
        return -1;
    }

    // The page's tick: under the chain lock.
    void poll (SequencerComponent& panel)
    {
        const juce::ScopedLock cl (manager.chainLock);
        panel.poll();
    }

    // Sends a deferred report now, as its timer would.
    static juce::String flushDeferred (MidiModule& module)
    {
        const auto name = module.getPendingChangeName();
        if (module.isTimerRunning())
            module.timerCallback();
        return name;
    }

    // Newest first.
    juce::StringArray undoNames()
    {
        const juce::ScopedLock sl (mainLock);
        return undoManager.getUndoDescriptions();
    }

    juce::String lastStep()
    {
        const juce::ScopedLock sl (mainLock);
        return undoManager.getUndoDescription();
    }

    bool undo()
    {
        const juce::ScopedLock sl (mainLock);
        return undoManager.undo();
    }

    bool redo()
    {
        const juce::ScopedLock sl (mainLock);
        return undoManager.redo();
    }
};
