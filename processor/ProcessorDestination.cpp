// Destination, transport and the updates sent to a linked client.

#include "LumivaneAudioProcessor.h"

#include <utility>

namespace
{
    // This must match the transaction name applyPendingPreset begins. changeListenerCallback
    // compares it with the newest undo and redo descriptions.
    const juce::String presetLoadStepName { "preset load" };
}

//==============================================================================
void LumivaneAudioProcessor::play()
{
    manager.play (false);
    // The play state is set before PLAY, so if PLAY's change reaches parameterChanged it finds
    // them agreeing and queues no request. The same order holds in pause and stopAndReset.
    playState = playing;
    if (playParameter != nullptr)
        playParameter->setValueNotifyingHost (1.0f);
    if (clientLink.isLinked())
        clientLink.ipcManager.sendTransport (0);
}

void LumivaneAudioProcessor::pause()
{
    manager.pause (false);
    playState = paused;
    if (playParameter != nullptr)
        playParameter->setValueNotifyingHost (0.0f);
    if (clientLink.isLinked())
        clientLink.ipcManager.sendTransport (1);
}

void LumivaneAudioProcessor::stopAndReset()
{
    manager.stopAndReset (false);
    playState = stopped;
    if (playParameter != nullptr)
        playParameter->setValueNotifyingHost (0.0f);
    if (clientLink.isLinked())
        clientLink.ipcManager.sendTransport (2);
}

//==============================================================================
void LumivaneAudioProcessor::unassignAllParameters()
{
    // Each slot becomes its own undo step and its own host notice.
    for (int slot = 0; slot < numAssignableParameters; ++slot)
        unassignParameter (slot);
}

void LumivaneAudioProcessor::clearUndoHistory (HistoryClear cause)
{
    const juce::ScopedLock ml (mainLock);
    undoManager.clearUndoHistory();
    // changeListenerCallback reads this flag under the same lock to decide whether an emptied
    // history came from a host load.
    historyClearedByHostLoad = cause == HistoryClear::byHostLoad;
}

void LumivaneAudioProcessor::selectMidiOutput (bool keepChain)
{
    auto& ipc = clientLink.ipcManager;
    if (ipc.isDiscoveryRunning())
        ipc.stopDiscovery();

    // Example: coming from Glasstide without keepChain, the chain is reset. With keepChain or from
    // MIDI output, it is kept unless it is empty. An empty chain is reset either way.
    if ((! keepChain && previousDestination != midiOutputDestination) || manager.getNumModules() == 0)
    {
        unassignAllParameters();
        manager.resetForMidiOutput();
        // Only a state load keeps the chain.
        clearUndoHistory (keepChain ? HistoryClear::byHostLoad : HistoryClear::byEdit);
    }

    manager.setActiveLooperOrOutputCount (1);

    {
        const juce::ScopedLock pl (manager.processingLock);
        // Each output channel's raw parameter pointer is stored, and outputReady is set under the
        // same lock, so the audio side never sees it ready with pointers missing.
        for (int i = 0; i < numOutputChannels; ++i)
            manager.context.outputChannelParameters[(size_t) i]
                = parameterState.getRawParameterValue (LumivaneIds::midiOutputChannelIds[(size_t) i]);
        manager.outputReady = true;
    }

    // The destination switches only after the context is prepared.
    destination = midiOutputDestination;
}

void LumivaneAudioProcessor::connectToClientDestination (int productType)
{
    // Leaving MIDI output clears the chain, so the empty-chain branch below then resets it for the
    // client.
    if (previousDestination == midiOutputDestination)
        manager.clearChain();

    if (manager.getNumModules() == 0)
    {
        unassignAllParameters();
        manager.resetForClient();
        clearUndoHistory (HistoryClear::byEdit);
    }

    const auto peer = clientLink.ipcManager.getPeerId();
    destination = productType;

    manager.setActiveLooperOrOutputCount (3);
    {
        const juce::ScopedLock pl (manager.processingLock);
        manager.context.rootNote = 0;
    }
    manager.clearOctave();

    manager.connectedToClient = true;
    manager.connectedClientId = peer;
    // Any product type other than Fernhollow is treated as Glasstide.
    manager.connectedClientType = productType == fernhollowDestination ? fernhollowDestination : glasstideDestination;

    // The full state goes out before play() sends transport code 0.
    clientUpdates.sendFullState();

    // Connecting starts playback.
    play();
}

void LumivaneAudioProcessor::disconnectDestination()
{
    // The manager is stopped directly, so PLAY is not changed and no transport code is sent.
    manager.stopAndReset (false);

    // Leaving MIDI output lets the next blocks emit the note-offs the chain still owes while the
    // destination is none.
    if (destination.load() == midiOutputDestination)
        endChainNotes = true;
    // The previous destination is recorded for the next select or connect to decide whether the
    // chain is kept.
    previousDestination = destination.load();
    destination = noDestination;

    manager.connectedToClient = false;
    manager.connectedClientType = noDestination;
    manager.connectedClientId = -1;

    selectedStageExpanded = false;
    selectedStage = -1;
    playState = stopped;
}

//==============================================================================
void LumivaneAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &undoManager)
        return;

    juce::String newest, newestUndone;
    bool emptiedByHostLoad = false;
    {
        const juce::ScopedLock ml (mainLock);
        newest = undoManager.getUndoDescription();
        newestUndone = undoManager.getRedoDescription();
        // The host is only spared a report when the history is empty both ways and its last clear
        // came from a host load.
        emptiedByHostLoad = historyClearedByHostLoad && ! undoManager.canUndo() && ! undoManager.canRedo();
    }

    // Reporting a host's own load back to it would mark its project as
    // modified, and a host that answers reports by setting the state again
    // would never stop.
    if (! emptiedByHostLoad)
        reportStateChangeToHost();

    // Undoing a preset load still shows the preset; any other step drops it.
    // A redoable "preset load" means it was the step just undone, since any
    // new step clears what can be redone.
    if (newest != presetLoadStepName && newestUndone != presetLoadStepName)
        presetStore.currentPresetName = juce::String();
}

void LumivaneAudioProcessor::reportStateChangeToHost()
{
    // The first report goes out at once. Those arriving within the interval only mark one pending
    // report, which the timer sends.
    if (hostReportTimer.isTimerRunning())
    {
        hostReportTimer.reportPending = true;
        return;
    }

    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
    hostReportTimer.startTimer (hostReportIntervalMs);
}

void LumivaneAudioProcessor::HostReportTimer::timerCallback()
{
    // A tick with nothing pending stops the timer, so the next report is immediate again.
    if (! std::exchange (reportPending, false))
    {
        stopTimer();
        return;
    }

    processor.updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}
