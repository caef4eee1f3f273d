// The per-block routine: reconnection, client updates, the host transport,
// the chain or the forwarding of MIDI to a client, queued presets and the
// assignment slots following chain edits.

#include "LumivaneAudioProcessor.h"

#include "engine/ApproximatelyEqual.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr double clientWaitSeconds = 10.0;

    bool isNoteOnWithVelocity (const juce::MidiMessageMetadata& m) noexcept
    {
        return m.numBytes >= 3 && (m.data[0] & 0xf0) == 0x90 && m.data[2] > 0;
    }
}

void LumivaneAudioProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto numSamples = audio.getNumSamples();

    const juce::ScopedLock ml (mainLock);

    // A queued preset starts from a stopped sequencer, and the play state
    // and PLAY say so.
    if (presetPending && destination == midiOutputDestination)
        stopAndReset();

    finishPendingReconnection (numSamples);

    // While no client is linked the marks stay for the first linked block
    // (asked here first only to spare unlinked blocks a call).
    if (clientLink.isLinked())
        clientUpdates.sendMarked();

    followHostTransport();
    recordLatestNoteOn (midi);

    if (destination == midiOutputDestination)
    {
        manager.processBlock (midi, numSamples, true);
    }
    else
    {
        forwardMidiToClient (midi);

        if (endChainNotes.exchange (false) && destination == noDestination)
        {
            // No input reaches the chain: only the note-offs it owes come out.
            endingNotes.clear();
            manager.processBlock (endingNotes, numSamples, true);
            for (const auto m : endingNotes)
                if (m.getMessage().isNoteOff())
                    midi.addEvent (m.data, m.numBytes, m.samplePosition);
        }
    }

    applyPendingPreset();
    followChainEdits();
}

//==============================================================================
void LumivaneAudioProcessor::finishPendingReconnection (int numSamples)
{
    if (! awaitingSavedClient)
        return;

    if (clientLink.isLinked())
    {
        awaitingSavedClient = false;
        reconnecting = false;

        if (awaitedClientId == clientLink.ipcManager.getPeerId())
        {
            clientUpdates.sendFullState();
            clientReconnected = true;
        }
    }
    else if ((double) clientWaitSamples >= sampleRate * clientWaitSeconds)
    {
        // The display gives up; the wait goes on, so a late client still
        // gets the full state.
        reconnecting = false;
    }

    if (clientWaitSamples < std::numeric_limits<juce::int64>::max() - numSamples)
        clientWaitSamples += juce::jmax (0, numSamples);
}

void LumivaneAudioProcessor::followHostTransport()
{
    auto* hostPlayHead = getPlayHead();
    if (hostPlayHead == nullptr)
        return;

    const auto position = hostPlayHead->getPosition();
    if (! position.hasValue())
        return;

    bool controlActive = false, pauseOnStop = false;
    double tempo = 0.0;

    {
        const juce::ScopedLock pl (manager.processingLock);

        // Tempos that are zero, negative or not finite are not tempos.
        if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
            manager.context.tempo = *bpm;

        if (const auto signature = position->getTimeSignature();
            signature.hasValue() && signature->numerator > 0 && signature->denominator > 0)
        {
            manager.context.barRatio = (double) signature->numerator / (double) signature->denominator;
            manager.context.numerator = signature->numerator;
            manager.context.denominator = signature->denominator;
        }

        controlActive = manager.noteControl.active;
        pauseOnStop = manager.noteControl.pauseOnStop;
        tempo = manager.context.tempo;
    }

    // Jumps of the host position, while the host transport is followed.
    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq) && ! controlActive)
    {
        const auto previous = lastHostPpq.load();

        if (! lastHostPlaying)
        {
            if (! approximatelyEqual (*ppq, previous))
                manager.syncToHostPosition (previous, *ppq);
        }
        else
        {
            const auto distance = std::nearbyint (std::abs (*ppq - previous) * 60.0 / tempo * sampleRate);

            if (previous > *ppq || distance > 2.0 * (double) blockSize)
                manager.syncToHostPosition (previous, *ppq);
        }

        lastHostPpq = *ppq;
    }

    // Host start and stop, by the syncing mode.
    const auto hostPlaying = position->getIsPlaying();
    if (hostPlaying != lastHostPlaying && ! controlActive)
    {
        const auto syncing = manager.playbackSyncing.load();
        if (syncing != (int) PlaybackSyncing::Ignore)
        {
            if (hostPlaying)
                play();
            else if (syncing == (int) PlaybackSyncing::PlayAndPause)
                pause();
            else
                stopAndReset();
        }

        lastHostPlaying = hostPlaying;
    }

    // Requests from the PLAY parameter.
    if (playRequested.exchange (false) && playState != playing)
        play();

    if (stopRequested.exchange (false) && playState == playing)
    {
        if (controlActive)
        {
            if (pauseOnStop)
                pause();
            else
                stopAndReset();
        }
        else
        {
            const auto syncing = manager.playbackSyncing.load();
            if (syncing == (int) PlaybackSyncing::PlayAndPause)
                pause();
            else if (syncing == (int) PlaybackSyncing::StopAndReset)
                stopAndReset();
        }
    }
}

void LumivaneAudioProcessor::recordLatestNoteOn (const juce::MidiBuffer& midi)
{
    const juce::uint8* data = nullptr;
    int numBytes = 0;
    int position = -1;

    for (const auto meta : midi)
    {
        if (isNoteOnWithVelocity (meta) && meta.samplePosition >= position)
        {
            data = meta.data;
            numBytes = meta.numBytes;
            position = meta.samplePosition;
        }
    }

    if (data == nullptr)
        return;

    manager.setLastNoteOn (juce::MidiMessage (data, numBytes, (double) position));
    manager.noteOnReceived = true;
}

void LumivaneAudioProcessor::forwardMidiToClient (const juce::MidiBuffer& midi)
{
    if (midi.isEmpty() || ! clientLink.isLinked())
        return;

    if (manager.getNumModules() == 0 || manager.getModuleProgression (0).type != ProgressionType::NoteReceived)
        return;

    // The events also stay in the buffer for the host.
    clientLink.ipcManager.sendMidiEvents (midi);
}

void LumivaneAudioProcessor::applyPendingPreset()
{
    if (! presetPending || pendingPreset == nullptr)
        return;

    undoManager.beginNewTransaction ("preset load");
    manager.readState (pendingPreset.get(), true, std::move (pendingPresetChain));
    loadAssignments (pendingPreset.get(), true);

    if (clientLink.isLinked())
        clientUpdates.sendFullState();

    // The element stays until the next preset replaces it.
    presetPending = false;
}

void LumivaneAudioProcessor::followChainEdits()
{
    // Each edit moves the slots as the chain was when it was applied, so
    // they are taken in order; slots that name no module stay as they are.
    const juce::ScopedLock ml (mainLock);

    auto forEachModuleSlot = [this] (auto&& fn)
    {
        for (auto& slot : assignmentSlots)
            if (slot.active && slot.sequencerIndex)
                fn (slot, *slot.sequencerIndex);
    };

    auto clear = [] (AssignableParameterSlot& slot)
    {
        slot.active = false;
        slot.sequencerIndex.reset();
        slot.destinationId = -1;
    };

    ChainEvent event;
    while (manager.takeChainEvent (PitchSequencerManager::Follower::processor, event))
    {
        switch (event.kind)
        {
            case ChainEvent::moduleRemoved:
                // The module's bindings go; those of the modules after it
                // follow them down one place.
                forEachModuleSlot ([&] (AssignableParameterSlot& slot, int index)
                {
                    if (index == event.index)
                        clear (slot);
                    else if (index > event.index)
                        slot.sequencerIndex = index - 1;
                });
                break;

            case ChainEvent::moduleKindChanged:
                // A new module in the same place: its parameters are others.
                forEachModuleSlot ([&] (AssignableParameterSlot& slot, int index)
                {
                    if (index == event.index)
                        clear (slot);
                });
                break;

            case ChainEvent::moduleInserted:
                forEachModuleSlot ([&] (AssignableParameterSlot& slot, int index)
                {
                    if (index >= event.index)
                        slot.sequencerIndex = index + 1;
                });
                break;

            case ChainEvent::chainReordered:
            {
                const auto from = event.index, to = event.to;
                if (from < 0 || to < 0)
                    break;

                forEachModuleSlot ([&] (AssignableParameterSlot& slot, int index)
                                   { slot.sequencerIndex = indexAfterMove (index, from, to); });
                break;
            }

            case ChainEvent::settingsReloaded:
            case ChainEvent::chainReloaded:
            default:
                // A load brings its own assignments, or keeps the slots.
                break;
        }
    }
}
