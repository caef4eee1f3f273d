#include "RhythmMidiModule.h"

// Per-span processing of the Beat kind.
//
// Time base as in the module base: a call handles [s, s + n) of a buffer
// whose position 0 lies at absolute sample time T. Everything this kind
// writes lands inside the span, since the chain drops what lies outside.
//
// In the Hold modes a note's gate factor holds its held length in samples:
// 0 while its key is down, then the time from its start to its note-off.

namespace
{
    bool isNoteOnWithVelocity (const juce::MidiMessage& m) noexcept
    {
        return m.isNoteOn();   // velocity 0 counts as a note-off
    }

    bool isHoldMode (int mode) noexcept
    {
        return mode == (int) RearrangeMode::HoldOne || mode == (int) RearrangeMode::HoldAll;
    }

    bool isSameNote (const GeneratedNote& a, const GeneratedNote& b) noexcept
    {
        return a.randomId == b.randomId && a.output.note == b.output.note
            && a.output.channel == b.output.channel && a.output.time == b.output.time;
    }
}

//==============================================================================
void RhythmMidiModule::processSpan (juce::MidiBuffer& buffer, int n, int64_t T, int s, bool loopEndsHere)
{
    ownOutput.clear();
    takeSpanTiming();

    const auto state = runState.load();

    // Unlike the base, the span is still worked after a run request: its
    // incoming notes are handled and the span is finished as any other.
    if (state == ModuleRunState::PauseRequested || state == ModuleRunState::StopRequested)
        stopForRunRequest (ownOutput, s, state);

    if (mode.load() == ModuleMode::Transpose)
        processTranspose (buffer, n, T, s);
    else
        processGenerate (buffer, n, T, s);

    // Notes of the Hold modes end by their held length (Transpose only; the
    // gates the span's end runs out are Generate's).
    if (mode.load() == ModuleMode::Transpose && isHoldMode (data.rearrangeMode))
        endHeldLengthNotes (T, s, n);

    finishSpan (buffer, n, T, s, loopEndsHere);
}

//==============================================================================
void RhythmMidiModule::processGenerate (juce::MidiBuffer& buffer, int n, int64_t T, int s)
{
    const bool running = runState.load() == ModuleRunState::Running;

    if (progression.type == ProgressionType::TimePeriod && running)
    {
        TimelineCursor cursor (buffer, n, s, findStepBoundaries (n));
        SpanEvent entry;
        int prev = s;

        while (cursor.next (entry))
        {
            const int p = entry.position;
            const bool noteOn = ! entry.isStepMarker && entry.isNoteOn();

            endExpiredNotes (p - prev, T, prev);

            if (noteOn)
            {
                lastNoteOn = entry.toMessage();
                hasLastNoteOn = true;
            }

            advanceTimedProgressionInSpan (p - prev);

            if (noteOn && generate.resetOnIncomingNotes)
                restartForIncomingNote (p, T, s);

            if (stepPending)
            {
                stepPending = false;
                playCurrentStep (p, T);
            }

            prev = p;
        }

        advanceTimedProgressionInSpan (s + n - prev);
        return;
    }

    if (progression.type != ProgressionType::NoteReceived)
        return;

    for (EventStorage::Reader it (buffer, s); it.position() < s + n; it.advance())
    {
        const auto metadata = it.get();
        const int p = metadata.samplePosition;

        const auto message = metadata.getMessage();

        if (isNoteOnWithVelocity (message))
        {
            lastNoteOn = message;
            hasLastNoteOn = true;

            if (! handleTriggerNote (message)[0])
                continue;

            playCurrentStep (makeRoomForNote (p, T, s, n), T);
        }
        else if (message.isNoteOff() && generate.gateLengthType == GateLengthType::Mirror)
        {
            const auto channel = message.getChannel();
            const auto filter = progression.channelFilter[0];

            if ((filter != 0 && filter != channel) || soundingNotes.empty())
                continue;

            // The note this key started (follow pitch); failing that, the oldest.
            endSounding (juce::jmax (0, findSoundingByInput (message.getNoteNumber(), channel)), p);
        }
    }
}

void RhythmMidiModule::playCurrentStep (int p, int64_t T)
{
    if (! isCurrentStepOn())
        return;

    if (data.followPitch && hasLastNoteOn)
    {
        if (spanOutputChannel == 0)
            return;

        GeneratedNote note;
        note.input = makeNoteInfo (lastNoteOn);
        note.input.time = T + p;
        note.output = note.input;
        note.gateFactor = 1.0;

        ++heldNoteCount;
        startNote (ownOutput, note, p);
        return;
    }

    generateNote (ownOutput, p, T);
}

//==============================================================================
void RhythmMidiModule::processTranspose (juce::MidiBuffer& buffer, int n, int64_t T, int s)
{
    const bool timed = progression.type == ProgressionType::TimePeriod
                       && runState.load() == ModuleRunState::Running;
    const bool hold = isHoldMode (data.rearrangeMode);

    TimelineCursor cursor (buffer, n, s, findStepBoundaries (n));
    SpanEvent entry;
    int prev = s;

    // Every note that arrives on the sample of a step that fired belongs to
    // that step, not only the first.
    int firedAt = -1;

    while (cursor.next (entry))
    {
        const int p = entry.position;

        if (timed)
        {
            advanceTimedProgressionInSpan (p - prev);

            if (stepPending)
            {
                stepPending = false;
                firedAt = p;

                if (hold)
                {
                    endStartedNotes (p, T, s);

                    if (isCurrentStepOn())
                        startPendingNotes (p, T, true);
                }
            }
        }

        const bool stepFired = (firedAt == p);
        prev = p;

        if (entry.isStepMarker)
            continue;

        const auto& message = entry;

        // As juce::MidiMessage::isNoteOnOrOff tells them.
        if (message.status() != 0x90 && message.status() != 0x80)
        {
            ownOutput.addEvent (message.data, message.numBytes, p);
            continue;
        }

        // Velocity 0 counts as a note-off.
        const bool noteOn = message.isNoteOn();

        if (noteOn && progression.type == ProgressionType::NoteReceived)
            if (handleTriggerNote (message.toMessage())[0] && isCurrentStepOn())
                startPendingNotes (p, T, false);

        const auto note = message.getNoteNumber();
        const auto channel = message.getChannel();

        if (! hold)
        {
            if (noteOn)
            {
                if (isCurrentStepOn())
                {
                    auto input = makeNoteInfo (message.data, message.numBytes);
                    input.time = T + p;
                    transposeNote (ownOutput, input, p, T);
                }
            }
            else
            {
                // Matched on note and channel; a note the mask dropped has
                // nothing to end.
                const auto index = findSoundingByInput (note, channel);
                if (index >= 0)
                    endSounding (index, p);
            }

            continue;
        }

        if (noteOn)
        {
            GeneratedNote held;
            held.input = makeNoteInfo (message.data, message.numBytes);
            held.input.time = T + p;
            held.output = held.input;
            held.gateFactor = 0.0;

            if (stepFired && isCurrentStepOn())
            {
                startNote (ownOutput, held, p);

                if (findSounding (held) >= 0)
                    startedNotes.add (held.output.note, held.output.channel, held);
                continue;
            }

            if (data.rearrangeMode == (int) RearrangeMode::HoldOne)
                pendingNotes.clear();

            if (pendingNotes.findFirst (held.output.note, held.output.channel) < 0)
                pendingNotes.add (held.output.note, held.output.channel, held);   // dropped when full
        }
        else
        {
            // The key's held length, for the note it started or is waiting with.
            const auto now = T + p;

            const auto sounding = findHeldSounding (note, channel);
            if (sounding >= 0)
                soundingNotes[(size_t) sounding].gateFactor = juce::jmax (1.0, (double) (now - soundingNotes[(size_t) sounding].input.time));

            for (int i = 0; i < pendingNotes.getExtent(); ++i)
            {
                auto& slot = pendingNotes[i];
                if (slot.used && slot.note == note && slot.channel == channel && slot.value.gateFactor == 0.0)
                {
                    slot.value.gateFactor = juce::jmax (1.0, (double) (now - slot.value.input.time));
                    break;
                }
            }
        }
    }

    if (timed)
        advanceTimedProgressionInSpan (s + n - prev);
}

void RhythmMidiModule::startPendingNotes (int p, int64_t T, bool intoStartedTable)
{
    pendingNotes.forEachUsed ([&] (int index, NoteTable::Slot& slot)
    {
        auto note = slot.value;
        note.input.time = note.output.time = T + p;
        startNote (ownOutput, note, p);

        if (intoStartedTable && findSounding (note) >= 0)
            startedNotes.add (note.output.note, note.output.channel, note);

        pendingNotes.remove (index);
    });
}

void RhythmMidiModule::endStartedNotes (int p, int64_t T, int s)
{
    startedNotes.forEachUsed ([&] (int index, NoteTable::Slot& slot)
    {
        // Ended meanwhile (its held length ran out, a pause): nothing to send.
        const auto sounding = findSounding (slot.value);
        if (sounding >= 0)
            endSounding (sounding, noteOffBefore (p, slot.value, T, s));

        startedNotes.remove (index);
    });
}

void RhythmMidiModule::endHeldLengthNotes (int64_t T, int s, int n)
{
    const auto spanEnd = T + s + n;

    for (size_t i = 0; i < soundingNotes.size();)
    {
        const auto& note = soundingNotes[i];
        const auto length = (int64_t) note.gateFactor;
        const auto end = note.output.time + length;

        if (length > 0 && end < spanEnd)
        {
            removeStarted (note);
            endSounding ((int) i, (int) juce::jmax<int64_t> (s, end - T));
        }
        else
        {
            ++i;
        }
    }
}

//==============================================================================
int RhythmMidiModule::findSounding (const GeneratedNote& note) const noexcept
{
    for (size_t i = 0; i < soundingNotes.size(); ++i)
        if (isSameNote (soundingNotes[i], note))
            return (int) i;
    return -1;
}

int RhythmMidiModule::findHeldSounding (int note, int channel) const noexcept
{
    for (size_t i = 0; i < soundingNotes.size(); ++i)
    {
        const auto& s = soundingNotes[i];
        if (s.input.note == note && s.input.channel == channel && s.gateFactor == 0.0)
            return (int) i;
    }
    return -1;
}

void RhythmMidiModule::removeStarted (const GeneratedNote& note) noexcept
{
    for (int i = 0; i < startedNotes.getExtent(); ++i)
        if (startedNotes[i].used && isSameNote (startedNotes[i].value, note))
            startedNotes.remove (i);
}

void RhythmMidiModule::endSounding (int index, int position)
{
    endNote (index, ownOutput, position);
}
