// Per-block processing: playback control by MIDI, the split of incoming
// events, the sequence loop, the chain's spans, the block-boundary edits,
// step recording and host position jumps.

#include "PitchSequencerManager.h"

#include "ManagerInternals.h"
#include "kinds/StepSequencerMidiModule.h"

namespace
{
    enum class ControlRow
    {
        none,
        startNoteOn,       // start
        stopNoteOn,        // stop
        startNoteOff,      // stop, with hold
        ccHigh,            // start
        ccLow              // stop
    };

    bool isStart (ControlRow row) noexcept { return row == ControlRow::startNoteOn || row == ControlRow::ccHigh; }

    bool isNoteOnMessage (const juce::MidiMessageMetadata& m) noexcept
    {
        return m.numBytes >= 3 && (m.data[0] & 0xf0) == 0x90 && m.data[2] > 0;
    }

    bool isNoteOffMessage (const juce::MidiMessageMetadata& m) noexcept
    {
        if (m.numBytes < 3)
            return false;
        const auto status = m.data[0] & 0xf0;
        return status == 0x80 || (status == 0x90 && m.data[2] == 0);
    }

    bool isController (const juce::MidiMessageMetadata& m, int number) noexcept
    {
        return m.numBytes >= 3 && (m.data[0] & 0xf0) == 0xb0 && m.data[1] == number;
    }

    bool hasNote (const juce::MidiMessageMetadata& m, const std::optional<int>& note) noexcept
    {
        return note.has_value() && m.numBytes >= 2 && m.data[1] == *note;
    }

    ControlRow classify (const juce::MidiMessageMetadata& m, const NoteControlSettings& nc, bool playing) noexcept
    {
        if (isNoteOnMessage (m))
        {
            if (hasNote (m, nc.startNote) && ! playing)
                return ControlRow::startNoteOn;
            // One key may be both: it starts while stopped (above) and stops while playing.
            if (hasNote (m, nc.stopNote) && ! nc.hold && playing)
                return ControlRow::stopNoteOn;
            return ControlRow::none;
        }

        if (isNoteOffMessage (m))
            return (hasNote (m, nc.startNote) && nc.hold && playing) ? ControlRow::startNoteOff : ControlRow::none;

        if (nc.ccNumber.has_value() && isController (m, *nc.ccNumber))
        {
            if (m.data[2] >= 63)
                return playing ? ControlRow::none : ControlRow::ccHigh;
            return playing ? ControlRow::ccLow : ControlRow::none;
        }

        return ControlRow::none;
    }

    // Whether `other` cancels a control event of `row` at the same position.
    bool isOpposite (ControlRow row, const juce::MidiMessageMetadata& other, const NoteControlSettings& nc) noexcept
    {
        switch (row)
        {
            case ControlRow::startNoteOn:
                return nc.hold ? (isNoteOffMessage (other) && hasNote (other, nc.startNote))
                               : (isNoteOnMessage (other) && hasNote (other, nc.stopNote));
            case ControlRow::stopNoteOn:
            case ControlRow::startNoteOff:
                return isNoteOnMessage (other) && hasNote (other, nc.startNote);
            case ControlRow::ccHigh:
                return isController (other, *nc.ccNumber) && other.data[2] < 63;
            case ControlRow::ccLow:
                return isController (other, *nc.ccNumber) && other.data[2] >= 63;
            case ControlRow::none:
            default:
                return false;
        }
    }
}

//==============================================================================
int64_t PitchSequencerManager::getLoopLengthInSamples() const
{
    if (context.sequenceLengthType != (int) SequenceLengthType::RestartEveryLoop)
        return 0;

    const auto tempo = context.tempo;
    const auto sampleRate = context.sampleRate;
    const auto barRatio = context.barRatio;

    if (! (tempo > 0.0) || ! (sampleRate > 0.0) || ! (barRatio > 0.0))
        return 0;

    const auto bar = 60.0 / tempo * 4.0 * sampleRate * barRatio;
    if (! std::isfinite (bar))
        return 0;

    const auto barSamples = (int64_t) juce::jmin (bar, (double) std::numeric_limits<int>::max());
    const auto bars = juce::jlimit (minSequenceBars, maxSequenceBars, context.sequenceLengthBars);
    return juce::jmax ((int64_t) 1, barSamples * bars);
}

void PitchSequencerManager::processBlock (juce::MidiBuffer& buffer, int numSamples, bool fromAudioThread)
{
    // The MIDI file render plays a copy of the chain, so blocks go on
    // during a render.
    juce::ignoreUnused (fromAudioThread);

    if (! outputReady.load())
        return;

    numSamples = juce::jmax (0, numSamples);

    const juce::ScopedLock ml (mainLock);
    const juce::ScopedLock pl (processingLock);

    const auto blockTotal = totalSamples;
    const auto& nc = noteControl;

    if (! nc.startNote.has_value() && ! nc.stopNote.has_value() && ! nc.ccNumber.has_value())
    {
        processChain (buffer, numSamples, 0, blockTotal);
        return;
    }

    controlCopyBuffer.clear();
    {
        MidiAppender copy (controlCopyBuffer);
        for (EventStorage::Reader m (buffer, 0); ! m.atEnd(); m.advance())
            copy.addEvent (m.get());
    }

    int last = 0;
    int skip = 0;

    for (auto it = buffer.begin(); it != buffer.end(); ++it)
    {
        const auto event = *it;
        const auto row = classify (event, nc, playing.load());
        if (row == ControlRow::none)
            continue;

        if (skip > 0)
        {
            --skip;
            continue;
        }

        bool cancelled = false;
        for (auto next = std::next (it); next != buffer.end() && (*next).samplePosition == event.samplePosition; ++next)
        {
            if (isOpposite (row, *next, nc))
            {
                cancelled = true;
                break;
            }
        }

        if (cancelled)
        {
            skip = 1;
            continue;
        }

        const auto t = juce::jlimit (last, numSamples, event.samplePosition);
        processChain (controlCopyBuffer, t - last, last, blockTotal);

        if (isStart (row))
            play (true);
        else if (nc.pauseOnStop)
            pause (true);
        else
            stopAndReset (true);

        last = t;
    }

    processChain (controlCopyBuffer, numSamples - last, last, blockTotal);

    buffer.clear();
    MidiAppender out (buffer);
    for (EventStorage::Reader m (controlCopyBuffer, 0); ! m.atEnd(); m.advance())
        out.addEvent (m.get());
}

void PitchSequencerManager::processChain (juce::MidiBuffer& buffer, int numSamples, int startSample, int64_t blockTotal)
{
    const auto n = juce::jmax (0, numSamples);
    const auto start = startSample;
    const auto end = start + n;

    if (recording.load() && recordSteps (buffer, n, start))
    {
        emitPendingNoteOffs (buffer, start);
        return;
    }

    // Split: notes and polyphonic aftertouch go through the chain, less the
    // control notes; everything else passes, less the control controller.
    const auto& nc = noteControl;
    chainBuffer.clear();
    passBuffer.clear();

    {
        const auto goesToChain = [&nc] (const juce::MidiMessageMetadata& m)
        {
            const auto status = m.numBytes > 0 ? (int) m.data[0] : 0;
            return status >= 0x80 && status <= 0xaf
                && ! (hasNote (m, nc.startNote) || (! nc.hold && hasNote (m, nc.stopNote)));
        };

        // The chain takes at most maxSpanEvents of the host's notes (and
        // the note-offs of those sounding).
        int toChainCount = 0;
        if (! EventStorage::surelyHoldsAtMost (buffer, EventStorage::maxSpanEvents))
            for (EventStorage::Reader it (buffer, start); it.position() < end; it.advance())
                toChainCount += goesToChain (it.get()) ? 1 : 0;
        std::optional<SpanLimit> kept;
        if (toChainCount > EventStorage::maxSpanEvents)
            kept.emplace (chainInputNotes, EventStorage::maxSpanEvents);

        MidiAppender toChain (chainBuffer), toPass (passBuffer);

        for (EventStorage::Reader it (buffer, start); it.position() < end; it.advance())
        {
            const auto m = it.get();

            const auto status = m.numBytes > 0 ? (int) m.data[0] : 0;

            if (status >= 0x80 && status <= 0xaf)
            {
                if (! goesToChain (m) || (kept.has_value() && ! kept->admit (m.data, m.numBytes)))
                    continue;
                toChain.addEvent (m);
            }
            else
            {
                if (nc.ccNumber.has_value() && isController (m, *nc.ccNumber))
                    continue;
                toPass.addEvent (m);
            }
        }
    }

    // A module about to be replaced ends its notes in this span.
    for (const auto& request : typeChangeQueue)
        if (request.index >= 0 && request.index < (int) chain.size())
            chain[(size_t) request.index]->module->requestStop();

    // The loop: a span that reaches the loop end is split there. Loops and
    // restarts only happen while playing; before the sequence start (host
    // pre-roll) there is no loop end.
    const auto loop = playing.load() ? getLoopLengthInSamples() : 0;

    if (loop == 0)
    {
        runModules (n, start, blockTotal, false);
    }
    else if (playPosition > 0 && (playPosition % loop) + n >= loop)
    {
        const auto first = (int) (loop - playPosition % loop);
        runModules (first, start, blockTotal, true);
        for (auto& entry : chain)
            restartModule (*entry->module);

        if (n - first > 0)
            runModules (n - first, start + first, blockTotal, false);
    }
    else
    {
        const auto after = playPosition + n;
        const bool ends = after >= 0 && (playPosition >= 0 || after > 0) && after % loop == 0;
        runModules (n, start, blockTotal, ends);

        if (ends)
            for (auto& entry : chain)
                restartModule (*entry->module);
    }

    replaceSpanWithChainOutput (buffer, n, start);

    totalSamples += n;
    if (playing.load())
        playPosition += n;

    applyBoundaryEdits();
    ++chainRuns;

    if (recordArmed.exchange (false))
    {
        const auto target = recordTarget.load();
        if (target >= 0 && target < (int) chain.size() && chain[(size_t) target]->kind == StepSequencer)
            recording = true;
    }
}

void PitchSequencerManager::replaceSpanWithChainOutput (juce::MidiBuffer& buffer, int n, int start)
{
    // The span now holds the chain's output: owed note-offs first, then the
    // modules' events, then the passed events, position by position. An
    // empty span keeps its own events first. The result is built aside in
    // one pass.
    const auto spanEnd = n > 0 ? start + n : start + 1;
    outputBuffer.clear();

    EventStorage::Reader kept (buffer);
    {
        MidiAppender out (outputBuffer);
        for (; kept.position() < (n > 0 ? start : spanEnd); kept.advance())
            out.addEvent (kept.get());
    }

    emitPendingNoteOffs (outputBuffer, start);

    MidiAppender out (outputBuffer);
    EventStorage::Reader chained (chainBuffer, start), passed (passBuffer, start);

    for (;;)
    {
        const bool hasChained = chained.position() < spanEnd;
        const bool hasPassed = passed.position() < start + n;

        if (! hasChained && ! hasPassed)
            break;

        // At one position the chain's events go first.
        auto& from = hasChained && (! hasPassed || chained.position() <= passed.position()) ? chained : passed;
        out.addEvent (from.get());
        from.advance();
    }

    while (kept.position() < spanEnd)
        kept.advance();

    for (; ! kept.atEnd(); kept.advance())
        out.addEvent (kept.get());

    // Storage changes places with a buffer of the manager's own; the
    // caller's buffer gets a copy and keeps its storage.
    if (&buffer == &controlCopyBuffer)
        buffer.swapWith (outputBuffer);
    else
        EventStorage::copy (outputBuffer, buffer);
}

void PitchSequencerManager::runModules (int numSamples, int startSample, int64_t blockTotal, bool loopEndsHere)
{
    chainInputNotes.track (chainBuffer, startSample, numSamples);

    for (auto& entry : chain)
    {
        auto& owed = entry->owedBefore;
        if (owed.isEmpty())
            owed.clear();
        else if (numSamples > 0)
            injectOwedNoteOffs (owed, startSample);

        auto& unseen = entry->unseenInput;
        const bool bypass = ! unseen.isEmpty();
        if (bypass)
            takeUnseenNoteOffs (unseen, startSample, numSamples);
        else
            unseen.clear();

        entry->module->processBlock (chainBuffer, numSamples, blockTotal, startSample, loopEndsHere);

        if (bypass && ! bypassBuffer.isEmpty())
            EventStorage::merge (chainBuffer, rebuildScratch, bypassBuffer);

        // What the next module gets stays bounded, however many notes this
        // one made.
        SpanLimit::apply (chainBuffer, rebuildScratch, entry->outputNotes, startSample, startSample + numSamples,
                          EventStorage::maxSpanEvents);

        entry->outputNotes.track (chainBuffer, startSample, numSamples);
    }
}

//==============================================================================
bool PitchSequencerManager::recordSteps (juce::MidiBuffer& buffer, int numSamples, int startSample)
{
    const auto target = recordTarget.load();
    auto* step = (target >= 0 && target < (int) chain.size() && chain[(size_t) target]->kind == StepSequencer)
                   ? dynamic_cast<StepSequencerMidiModule*> (chain[(size_t) target]->module.get())
                   : nullptr;

    if (step == nullptr)
    {
        recording = false;
        return false;
    }

    const auto end = startSample + numSamples;

    for (auto it = buffer.findNextSamplePosition (startSample); it != buffer.cend(); ++it)
    {
        const auto m = *it;
        if (m.samplePosition >= end)
            break;
        if (! isNoteOnMessage (m))
            continue;

        // The offset that plays this very note back in the current root and
        // octave (a module plays root + 12 * (octave + 2) + offset).
        const auto pitch = (int) m.data[1] - 12 * (context.octave + 2) - context.rootNote;

        // Written silently: the report allocates and writes the undo tree, so
        // the timer makes it on the message thread.
        const juce::ScopedLock sl (step->getLock());
        const auto stage = step->getCurrentStage (0);
        step->setStagePitch (stage, pitch, true);
        step->advanceVoice (0);
        recordedEntryId = chain[(size_t) target]->id;
        recordedStage = stage;

        if (step->getCurrentStage (0) == 0)
            recording = false;
    }

    return true;
}

void PitchSequencerManager::armStepRecording (int index)
{
    if (recording.load() || recordArmed.load())
        return;

    const juce::ScopedLock pl (processingLock);

    if (index < 0 || index >= (int) chain.size() || chain[(size_t) index]->kind != StepSequencer)
        return;

    playPosition = 0;
    playing = false;
    for (auto& entry : chain)
        entry->module->requestStop();

    recordTarget = index;
    recordArmed = true;

    // Polls for recorded steps while recording is armed or runs.
    startTimer (deferredStepMs);
}

void PitchSequencerManager::cancelStepRecording()
{
    recording = false;
    recordArmed = false;
}

//==============================================================================
void PitchSequencerManager::syncToHostPosition (double previousPpq, double currentPpq)
{
    const juce::ScopedLock pl (processingLock);

    const auto tempo = context.tempo;
    const auto sampleRate = context.sampleRate;
    if (! (tempo > 0.0) || ! (sampleRate > 0.0) || ! std::isfinite (previousPpq) || ! std::isfinite (currentPpq))
        return;

    // Quarter notes to samples, nearest (halves to even). Positions beyond
    // 2^62 samples (three million years at 48 kHz) are taken as that far.
    constexpr auto limit = (double) (int64_t { 1 } << 62);
    auto samples = [tempo, sampleRate] (double ppq) -> int64_t
    {
        const auto s = roundHalfEven (ppq * 60.0 / tempo * sampleRate);
        return (int64_t) juce::jlimit (-limit, limit, s);
    };

    const auto loop = getLoopLengthInSamples();
    const auto current = samples (currentPpq);

    // Before the sequence start the position is negative, so pre-roll never
    // moves the loop end. Jump after jump forward stays that far too.
    if (currentPpq < 0.0 || currentPpq < previousPpq)
        playPosition = current;
    else
        playPosition = (int64_t) juce::jlimit (-limit, limit, (double) playPosition + (double) samples (currentPpq - previousPpq));

    for (auto& entry : chain)
    {
        auto& module = *entry->module;
        const bool timed = module.getProgression().type == ProgressionType::TimePeriod;

        // Realigning must not re-randomise stages as if cycles had passed.
        const auto cycleChanges = module.getChangesPerCycle();
        if (cycleChanges >= 0)
            module.setChangesPerCycle (0);

        if (currentPpq < 0.0)
        {
            restartModule (module);

            if (timed)
            {
                // The first timed step falls when the host reaches zero.
                const juce::ScopedLock sl (module.getLock());
                const auto delay = -current;
                module.elapsedProgressionSamples -= (double) delay;
                if (delay > 0)
                    module.stepPending = false;
            }
        }
        else if (currentPpq < previousPpq)
        {
            restartModule (module);

            if (timed)
                advanceTimedProgression (module, loop > 0 ? manager_internal::floorMod64 (current, loop) : current, true);
        }
        else if (timed)
        {
            if (loop == 0)
            {
                advanceTimedProgression (module, samples (currentPpq - previousPpq), true);
            }
            else
            {
                const auto a = manager_internal::floorMod64 (samples (previousPpq), loop);
                const auto b = manager_internal::floorMod64 (current, loop);

                if (b >= a)
                {
                    advanceTimedProgression (module, b - a, true);
                }
                else
                {
                    restartModule (module);
                    advanceTimedProgression (module, b, true);
                }
            }
        }

        if (cycleChanges > 0)
            module.setChangesPerCycle (cycleChanges);
    }
}
