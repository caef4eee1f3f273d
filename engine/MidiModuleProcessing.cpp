/*
 * Turns each span of a MIDI buffer into this module's output, in one of three modes: Generate
 * plays its own sequence, Transpose shifts received notes, and Branch runs a clone per received
 * note. processBlock takes the lock and calls processSpan. processSpan either ends the module on a
 * pause or stop request, or caches the span's timing, fills ownOutput, then hands it to
 * finishSpan, which merges it into the caller's buffer. In Generate and Transpose mode,
 * TimelineCursor merges the received events with the step boundaries found by findStepBoundaries,
 * so each step lands on an exact sample. soundingNotes, heldInput with its bit index, and the
 * transposition memo persist across spans, while ownOutput, branchSpan, spanScratch and
 * stepOffsets are rebuilt in every span.
 */
#include "MidiModule.h"

#include "PassingNotes.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Per-span processing of the module base: Generate and Transpose over a
// timeline of received events and step markers, Branch through clones.
//
// Time base: a call handles [s, s + n) of a buffer whose position 0 lies at
// absolute sample time T. Notes remember absolute times, so positions are
// always derived as (time - T) in 64 bits and clamped into the span before
// they are written: an event outside the span would be lost by the caller.

namespace
{
    // The bytes a step marker carries.
    const juce::uint8 stepMarkerBytes[] = { 0xF0, 0xF7 };

    // Inserts into an ascending list, keeping it unique.
    void insertSortedUnique (std::vector<int>& list, int value)
    {
        // lower_bound gives the first element not below value, so equality there means a
        // duplicate. For example, in {3, 7} inserting 7 does nothing, while 5 goes in before 7.
        auto it = std::lower_bound (list.begin(), list.end(), value);
        if (it == list.end() || *it != value)
            list.insert (it, value);
    }

    const juce::MidiMessage& stepMarkerMessage()
    {
        // Built once, on the first call, and returned by reference, so every TimelineEvent for a
        // step is copied from the same message.
        static const juce::MidiMessage marker (stepMarkerBytes, (int) sizeof (stepMarkerBytes));
        return marker;
    }
}

//==============================================================================
void MidiModule::processBlock (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal,
                               int startSample, bool loopEndsHere)
{
    // The lock is held for the whole span, and the getters below take the same lock, so they never
    // see a span half processed.
    const juce::ScopedLock sl (lock);

    // An empty or negative span handles no events; only a loop end still has work, which is
    // releasing the notes that are sounding.
    if (numSamples <= 0)
        endEmptySpan (loopEndsHere);
    else
        processSpan (buffer, numSamples, runningSampleTotal, juce::jmax (0, startSample), loopEndsHere);
}

void MidiModule::processSpan (juce::MidiBuffer& buffer, int n, int64_t T, int s, bool loopEndsHere)
{
    const auto state = runState.load();

    // A pause or stop request skips the timeline and finishSpan, so ownOutput is neither filled
    // nor merged in this span.
    if (state == ModuleRunState::PauseRequested || state == ModuleRunState::StopRequested)
    {
        endForRunRequest (buffer, n, T, s, state);
        return;
    }

    // ownOutput holds only this span's events; finishSpan places them into the buffer.
    ownOutput.clear();
    // Must come before either kind of processing: the period, output channel and gate length it
    // caches are read throughout the span.
    takeSpanTiming();

    if (mode.load() == ModuleMode::Branch)
        processBranchSpan (buffer, n, T, s);
    else
        processTimeline (buffer, n, T, s);

    finishSpan (buffer, n, T, s, loopEndsHere);
}

void MidiModule::endForRunRequest (juce::MidiBuffer& buffer, int n, int64_t T, int s, ModuleRunState request)
{
    {
        // The appender lives in its own scope, which ends before the branch clones write into the
        // same buffer.
        MidiAppender out (buffer);
        stopForRunRequest (out, s, request);
        sendReleasedNotes (out, s);
    }

    // Branches end with their parent, in this same span.
    for (auto& voice : branchVoices)
    {
        auto* branchModule = voice.module.get();
        if (branchModule == nullptr)
            continue;

        {
            const juce::ScopedLock cloneLock (branchModule->lock);
            // A clone that has already stopped owes nothing, so it is not asked to end again.
            if (branchModule->runState.load() == ModuleRunState::Stopped)
                continue;
            // The clone gets the same request, so its own processBlock below goes through
            // endForRunRequest too.
            branchModule->runState = request;
        }

        branchModule->processBlock (buffer, n, T, s, false);
        // The voice is now free for startBranch to reuse.
        voice.active = false;
    }
}

//==============================================================================
void MidiModule::processTimeline (juce::MidiBuffer& buffer, int n, int64_t T, int s)
{
    TimelineCursor cursor (buffer, n, s, findStepBoundaries (n));

    const bool timed = progression.type == ProgressionType::TimePeriod;
    const bool generating = mode.load() == ModuleMode::Generate;
    // prev is the position of the last entry handled, so each gap p - prev both advances the timed
    // progression and expires gates up to p.
    int prev = s;
    SpanEvent entry;

    while (cursor.next (entry))
    {
        const int p = entry.position;

        // Gates that end before this entry close first, so their note-offs go ahead of whatever
        // this entry adds.
        endExpiredNotes (p - prev, T, prev);

        if (timed && runState.load() == ModuleRunState::Running)
        {
            // Step markers sit exactly on period boundaries, so advancing by the gap sets
            // stepPending just as p reaches the boundary.
            advanceTimedProgressionInSpan (p - prev);

            // Clears the sounding notes and restarts the sequence, so the step below plays from
            // the first stage.
            if (generating && generate.resetOnIncomingNotes && ! entry.isStepMarker && entry.isNoteOn())
                restartForIncomingNote (p, T, s);

            if (stepPending)
            {
                stepPending = false;

                if (generating)
                {
                    // maxSteps of -1 means no limit; otherwise no note is generated once stepCount
                    // reaches it.
                    if ((maxSteps == -1 || stepCount < (uint64_t) maxSteps) && isCurrentStageOn())
                        generateNote (ownOutput, p, T);
                }
                else
                {
                    // Every held note is re-sent with the current offset.
                    const bool resend = spanOutputChannel != 0;

                    // The count is taken once because each pass removes the front note and
                    // transposeNote appends its replacement at the back. Looping on the starting
                    // size re-sends each original note exactly once and never the replacements.
                    for (auto count = soundingNotes.size(); count > 0; --count)
                    {
                        const auto note = endNote (0, ownOutput, p);
                        if (resend)
                            transposeNote (ownOutput, note.input, p, T);
                    }
                }
            }
        }

        // Step markers exist only to place steps and are never treated as received MIDI.
        if (! entry.isStepMarker)
            handleReceivedEvent (entry, T, s, n);

        prev = p;
    }

    // Time from the last entry to the span end still counts, so the elapsed samples cover the
    // whole span.
    if (timed && runState.load() == ModuleRunState::Running)
        advanceTimedProgressionInSpan (s + n - prev);
}

void MidiModule::handleReceivedEvent (const SpanEvent& message, int64_t T, int s, int n)
{
    const int p = message.position;

    if (mode.load() == ModuleMode::Generate)
    {
        // In Generate mode, only a NoteReceived progression reacts to received events; otherwise
        // they are ignored here.
        if (progression.type != ProgressionType::NoteReceived)
            return;

        if (message.isNoteOn())
        {
            const auto selected = handleTriggerNote (message.toMessage());
            // Nothing plays unless voice 0 passes its channel filter.
            if (! selected[0])
                return;

            // Under a Hold gate, the oldest note is ended just before p, and the new note may move
            // one sample later.
            const auto position = makeRoomForNote (p, T, s, n);

            if (isCurrentStageOn())
            {
                // The trigger is set only for this call, so generateNote records this key as the
                // note's input, and a Mirror note-off can find it later.
                trigger = makeNoteInfo (message.data, message.numBytes);
                trigger.time = T + p;
                triggerSet = true;
                generateNote (ownOutput, position, T);
                triggerSet = false;
            }
        }
        else if (message.isNoteOff() && generate.gateLengthType == GateLengthType::Mirror)
        {
            const auto channel = message.getChannel();
            // Only voice 0's filter decides, and 0 accepts every channel.
            const auto filter = progression.channelFilter[0];

            if (filter != 0 && filter != channel)
                return;

            if (! soundingNotes.empty())
            {
                // The note this key started; failing that, the oldest.
                endNote (juce::jmax (0, findSoundingByInput (message.getNoteNumber(), channel)), ownOutput, p);
            }
            else if (! generate.keepOriginalNotes)
            {
                // Kept originals already carry it.
                ownOutput.addEvent (message.data, message.numBytes, p);
            }
        }

        return;
    }

    // Transpose.
    if (message.isNoteOn())
    {
        // In Transpose mode a NoteReceived trigger still advances the voices, which moves the
        // offset, but its selection is not used.
        if (progression.type == ProgressionType::NoteReceived)
            handleTriggerNote (message.toMessage());

        const auto channel1 = spanOutputChannel;
        // Only note-ons on the output channel are transposed. Other note-ons never reach
        // ownOutput, and finishSpan drops received in-span events in this mode.
        if (channel1 != 0 && message.getChannel() == channel1)
        {
            auto input = makeNoteInfo (message.data, message.numBytes);
            input.time = T + p;
            transposeNote (ownOutput, input, p, T);
        }
    }
    else if (message.isNoteOff())
    {
        // A note-off ends the transposed note its key started. Any other note-off passes through
        // unchanged at the same position.
        const auto index = findSoundingByInput (message.getNoteNumber(), message.getChannel());

        if (index >= 0)
            endNote (index, ownOutput, p);
        else
            ownOutput.addEvent (message.data, message.numBytes, p);
    }
    else if (message.isAftertouch())
    {
        const auto note = message.getNoteNumber();
        const auto channel = message.getChannel();
        // Polyphonic aftertouch carries the pressure in its third byte.
        const auto pressure = message.data[2];

        for (const auto& sounding : soundingNotes)
        {
            if (sounding.input.note != note || sounding.input.channel != channel)
                continue;

            // The pressure is sent again as polyphonic aftertouch for each sounding note started
            // by this key, at that note's transposed pitch.
            const juce::uint8 bytes[] = { (juce::uint8) (0xA0 + juce::jlimit (0, 15, channel - 1)),
                                          (juce::uint8) juce::jlimit (0, 127, sounding.output.note),
                                          pressure };
            ownOutput.addEvent (bytes, 3, p);
        }
    }
}

//==============================================================================
void MidiModule::processBranchSpan (juce::MidiBuffer& buffer, int n, int64_t T, int s)
{
    // The branches play each stretch between received events on a buffer of
    // that stretch alone, which then joins the own output: the earlier
    // output is never walked again.
    branchSpan.clear();
    // prev marks where the stretch that the branches have not yet played begins.
    int prev = s;

    for (EventStorage::Reader it (buffer, s); it.position() < s + n; it.advance())
    {
        const auto metadata = it.get();
        const int p = metadata.samplePosition;

        // The branches play up to this event before it is handled, so a branch started here begins
        // playing from p in the next stretch.
        processBranches (prev, p, T);

        const auto message = metadata.getMessage();

        if (message.isNoteOn())
        {
            // heldNoteCount counts received keys that are down. Every note-on raises it, whether
            // or not it starts a branch.
            ++heldNoteCount;

            // The note-on passes through only when startBranch says so. Holding it lets its
            // note-off pass too, and no other note-off does.
            if (startBranch (message))
            {
                branchSpan.addEvent (message, p);
                holdInputNote (message);
            }
        }
        else if (message.isNoteOff())
        {
            --heldNoteCount;

            const auto note = message.getNoteNumber();
            const auto channel = message.getChannel();

            if (releaseInputNote (note, channel))
                branchSpan.addEvent (message, p);

            // With gated branches, releasing a key asks its clones to stop. Each one ends during
            // its own next processBlock.
            if (branch.gated)
            {
                for (auto& voice : branchVoices)
                {
                    if (voice.note != note || voice.channel != channel || voice.module == nullptr)
                        continue;

                    const juce::ScopedLock cloneLock (voice.module->lock);
                    voice.module->runState = ModuleRunState::StopRequested;
                }
            }
        }

        prev = p;
    }

    // The last stretch runs from the final event to the span end.
    processBranches (prev, s + n, T);
}

bool MidiModule::startBranch (const juce::MidiMessage& noteOn)
{
    // A note that does not branch passes through only when originals are kept.
    bool pass = branch.keepOriginal;

    // Probability 0 never branches, 1 always does.
    if (! (random.nextDouble() < branch.probability))
        return pass;

    // The first idle voice is reused along with its clone.
    int index = -1;
    for (size_t i = 0; i < branchVoices.size(); ++i)
    {
        if (! branchVoices[i].active)
        {
            index = (int) i;
            break;
        }
    }

    if (index < 0)
    {
        // More overlapping branches than voices: one more (its clone is
        // built below).
        branchVoices.emplace_back();
        index = (int) branchVoices.size() - 1;
    }

    auto& voice = branchVoices[(size_t) index];
    lastBranchIndex = index;
    voice.active = true;
    voice.note = noteOn.getNoteNumber();
    voice.channel = noteOn.getChannel();
    voice.velocity = noteOn.getVelocity();

    if (voice.module == nullptr)
    {
        // A new clone already carries this module's sequence.
        voice.module = makeBranchClone();
        if (voice.module == nullptr)
        {
            voice.active = false;
            return pass;
        }
    }
    else
    {
        // The idle clone is brought to what a fresh one would be.
        const juce::ScopedLock cloneLock (voice.module->lock);
        resetBranchClone (*voice.module);
        copyModuleDataTo (*voice.module);
    }

    auto& c = *voice.module;
    const juce::ScopedLock cloneLock (c.lock);
    // The clone restarts before its stage is read, so the check below sees the stage that is
    // really played first.
    c.restart();

    // The received note is held back when the branch's first note repeats
    // it: judged by the stage the branch really plays first.
    const bool firstNoteSounds = c.isCurrentStageOn() && getOutputChannel (0) != 0;

    if (branch.transposed)
    {
        c.transposeToNoteSet = true;
        c.transposeToNote = voice.note;

        // A transposed branch plays the received note plus the pitch offset, so an offset of 0
        // repeats the note and the original is held back.
        if (branch.keepOriginal && firstNoteSounds && c.getVoicePitch (0) == 0.0)
            pass = false;
    }
    else if (branch.keepOriginal && firstNoteSounds
             && quantiseToScale (c.getVoicePitch (0), context->rootNote, context->quantizedPitches, context->octave) == voice.note)
    {
        pass = false;
    }

    // The overrides make every note of the branch use the key's channel and velocity.
    c.channelOverrideSet = true;
    c.channelOverride = voice.channel;
    c.velocityOverrideSet = true;
    c.velocityOverride = voice.velocity;
    // The clone is limited to one pass through its steps. processBranches frees the voice once
    // those steps have played and its notes have ended.
    c.maxSteps = c.getNumSteps();

    c.setMode ((int) ModuleMode::Generate, 0, true);

    // The clone takes this module's progression only where the clone allows that type; otherwise
    // it keeps its own.
    if (c.isProgressionTypeAllowed ((int) progression.type))
    {
        c.progression = progression;
        c.correctGateLengthType();
    }

    c.generate = GenerateSettings();
    // Keeping originals makes each clone's finishSpan leave branchSpan's received events in place,
    // so the parent's passed notes and the other clones' output survive every clone's pass.
    c.generate.keepOriginalNotes = true;
    // Notes passed through in branchSpan must not restart a running branch.
    c.generate.resetOnIncomingNotes = false;
    c.generate.gateLengthType = GateLengthType::Relative;
    c.correctGateLengthType();

    c.runState = ModuleRunState::Running;
    return pass;
}

void MidiModule::processBranches (int from, int to, int64_t T)
{
    for (auto& voice : branchVoices)
    {
        if (! voice.active || voice.module == nullptr)
            continue;

        auto& c = *voice.module;
        // Each active clone processes the same branchSpan over [from, to) as its own span, with
        // the same T, and merges its notes into it.
        c.processBlock (branchSpan, to - from, T, from, false);

        const juce::ScopedLock cloneLock (c.lock);
        // A clone is done once it has used its steps and has no key held and no note sounding. A
        // clone that stopped on a request is freed as well.
        const bool doneStepping = c.maxSteps != -1 && c.stepCount >= (uint64_t) c.maxSteps && c.heldNoteCount <= 0
                                  && c.soundingNotes.empty();

        if (doneStepping || c.runState.load() == ModuleRunState::Stopped)
            voice.active = false;
    }

    // Nothing written later goes before this stretch's events.
    for (EventStorage::Reader m (branchSpan); ! m.atEnd(); m.advance())
        ownOutput.addEvent (m.get());

    // Cleared so the next stretch starts from an empty buffer.
    branchSpan.clear();
}

std::unique_ptr<MidiModule> MidiModule::makeBranchClone()
{
    // clone() can return null, and startBranch then gives up on the branch.
    auto c = clone();
    if (c == nullptr)
        return c;

    // Seeded from the parent, so a seeded parent gives repeatable branches.
    c->random.setSeed (random.nextInt64());
    // The flag makes the clone skip trackHeldInput.
    c->isBranchClone = true;
    return c;
}

void MidiModule::resetBranchClone (MidiModule& c)
{
    // A clone is reused only once it is idle; anything it still owes goes out
    // with the parent's next span.
    takeBranchNotes (c);

    c.heldInput.clear();
    c.indexHeldInput();
    c.ownOutput.clear();
    c.transposeToNoteSet = false;
    c.transposeToNote = 0;
    c.channelOverrideSet = false;
    c.channelOverride = 0;
    c.velocityOverrideSet = false;
    // The same values a fresh clone would hold: no overrides, velocity 100 and no step limit.
    c.velocityOverride = 100;
    c.maxSteps = -1;
    c.isBranchClone = true;
}

void MidiModule::copyModuleDataTo (MidiModule& target)
{
    target.setModuleData (getModuleData());
}

//==============================================================================
void MidiModule::finishSpan (juce::MidiBuffer& buffer, int n, int64_t T, int s, bool loopEndsHere)
{
    // Gates ending after the last received event but inside the span end here. processTimeline
    // only reached the last entry.
    endExpiredNotes (n, T, s);

    const auto currentMode = mode.load();
    // Only Generate with kept originals leaves the received in-span events in the buffer.
    const bool keepOriginals = currentMode == ModuleMode::Generate && generate.keepOriginalNotes;

    if (keepOriginals)
        trackHeldInput (buffer, n, s);

    // The loop end's note-offs need not come in time order; their own
    // buffer puts them in it.
    loopEndOutput.clear();
    if (loopEndsHere && currentMode == ModuleMode::Generate)
        endAllNotes (loopEndOutput, n, T, s);

    const int spanEnd = s + n;
    const int last = spanEnd - 1;

    // When the own output is all the span will hold and nothing lies
    // outside it, the own output simply takes the buffer's place.
    if (! keepOriginals && releaseNotes.empty() && loopEndOutput.isEmpty()
        && EventStorage::allWithin (buffer, s, spanEnd)
        && (ownOutput.isEmpty() || (ownOutput.firstPosition() >= s && ownOutput.lastPosition() <= last)))
    {
        ownOutput.giveTo (buffer);
        return;
    }

    // One pass builds the new buffer. At each position of the span come the
    // kept received events, the released note-offs (at the span start: a
    // note-off and a note-on of the same note there must arrive in that
    // order), the own output (kept within the span), then the loop end's.
    spanScratch.clear();
    MidiAppender out (spanScratch);

    constexpr auto none = std::numeric_limits<int>::max();
    EventStorage::Reader received (buffer);

    // Events before the span are copied unchanged.
    for (; received.position() < s; received.advance())
        out.addEvent (received.get());

    // Without kept originals, the received in-span events are skipped and never copied.
    if (! keepOriginals)
        while (received.position() < spanEnd)
            received.advance();

    // Received events at the span start come before the released note-offs.
    for (; received.position() == s; received.advance())
        out.addEvent (received.get());

    sendReleasedNotes (out, s);

    EventStorage::Reader own (ownOutput.getEvents());
    EventStorage::Reader loopEnd (loopEndOutput.getEvents());
    // Own events are clamped into [s, last] when merged, so one that falls outside still ends up
    // in the span. Once ownOutput is exhausted it reports none.
    auto ownPosition = [&own, s, last] { return own.atEnd() ? none : juce::jlimit (s, last, own.position()); };

    for (;;)
    {
        // The smallest next position of the three sources is taken. The loop ends when every
        // source reports none.
        const int p = juce::jmin (received.position() < spanEnd ? received.position() : none,
                                  ownPosition(), loopEnd.position());
        if (p == none)
            break;

        for (; received.position() == p; received.advance())
            out.addEvent (received.get());

        for (; ownPosition() == p; own.advance())
            out.addEvent ({ own.data(), own.numBytes(), p });

        for (; loopEnd.position() == p; loopEnd.advance())
            out.addEvent (loopEnd.get());
    }

    // Events after the span end are copied unchanged.
    for (; ! received.atEnd(); received.advance())
        out.addEvent (received.get());

    // The swap makes the merged events the buffer, and the old contents stay in spanScratch for
    // reuse.
    buffer.swapWith (spanScratch);
}

void MidiModule::trackHeldInput (const juce::MidiBuffer& buffer, int n, int s)
{
    // A clone sees the parent's passed notes in branchSpan; the parent already tracks them.
    if (isBranchClone)
        return;

    for (EventStorage::Reader it (buffer, s); it.position() < s + n; it.advance())
    {
        const auto* d = it.data();
        const auto size = it.numBytes();
        const auto status = d[0] & 0xf0;

        // As juce::MidiMessage tells note-ons and note-offs apart.
        if (size >= 3 && status == 0x90 && d[2] != 0)
            holdInputNote (juce::MidiMessage (d, size, it.position()));
        else if (size >= 2 && (status == 0x80 || (size == 3 && status == 0x90 && d[2] == 0)))
            releaseInputNote (d[1], (d[0] & 0x0f) + 1);
    }
}

namespace
{
    // Note number and channel (1 to 16, 0 for system messages) as
    // juce::MidiMessage reads them from the bytes.
    int heldNoteNumber (const juce::MidiMessage& m) noexcept { return m.getRawDataSize() >= 2 ? m.getRawData()[1] : -1; }

    int heldChannel (const juce::MidiMessage& m) noexcept
    {
        const auto status = m.getRawData()[0];
        return (status & 0xf0) != 0xf0 ? (status & 0x0f) + 1 : 0;
    }

    using HeldKeys = std::array<juce::uint16, 256>;

    // Sets or clears the bit of a note number and channel; nothing for a
    // pair that names no key.
    void markKey (HeldKeys& keys, int note, int channel, bool held) noexcept
    {
        // Note numbers outside 0 to 255 and channels outside 1 to 16 have no bit.
        if (note < 0 || note >= 256 || channel < 1 || channel > 16)
            return;

        // One bit per channel: channel 3 gives 0x0004.
        const auto bit = (juce::uint16) (1u << (channel - 1));
        keys[(size_t) note] = (juce::uint16) (held ? keys[(size_t) note] | bit : keys[(size_t) note] & ~bit);
    }

    void markKey (HeldKeys& keys, const juce::MidiMessage& m, bool held) noexcept
    {
        markKey (keys, heldNoteNumber (m), heldChannel (m), held);
    }

    bool isKeyMarked (const HeldKeys& keys, int note, int channel) noexcept
    {
        return note >= 0 && note < 256 && channel >= 1 && channel <= 16
            && (keys[(size_t) note] & (1u << (channel - 1))) != 0;
    }
}

void MidiModule::indexHeldInput() noexcept
{
    // The bits are rebuilt from heldInput. heldInputIndexed records the size they match, so
    // releaseInputNote can tell when heldInput changed without them.
    heldInputKeys.fill (0);
    for (const auto& held : heldInput)
        markKey (heldInputKeys, held, true);
    heldInputIndexed = heldInput.size();
}

void MidiModule::holdInputNote (const juce::MidiMessage& noteOn)
{
    // A key that is already held is released and replaced. Otherwise, when the list has reached
    // reservedListSize, the oldest held note makes room.
    if (! releaseInputNote (noteOn.getNoteNumber(), noteOn.getChannel()) && (int) heldInput.size() >= reservedListSize)
    {
        markKey (heldInputKeys, heldInput.front(), false);
        heldInput.erase (heldInput.begin());
    }

    heldInput.push_back (noteOn);
    markKey (heldInputKeys, noteOn, true);
    heldInputIndexed = heldInput.size();
}

bool MidiModule::releaseInputNote (int note, int channel)
{
    // The index is rebuilt if heldInput changed size since it was last built.
    if (heldInputIndexed != heldInput.size())
        indexHeldInput();

    // The bit check rules out unheld keys without searching the list.
    if (! isKeyMarked (heldInputKeys, note, channel))
        return false;

    // A key is held at most once (a new note-on replaces it), and a note-off
    // mostly ends a recent note, so the search starts at the newest.
    for (auto held = heldInput.end(); held != heldInput.begin();)
    {
        --held;

        if (heldNoteNumber (*held) == note && heldChannel (*held) == channel)
        {
            heldInput.erase (held);
            markKey (heldInputKeys, note, channel, false);
            heldInputIndexed = heldInput.size();
            return true;
        }
    }

    return false;
}

void MidiModule::replaceSpanWithOwnOutput (juce::MidiBuffer& buffer, int startSample, int numSamples)
{
    // spanScratch serves as the work buffer for PassingNotes.
    PassingNotes::replaceSpan (buffer, spanScratch, ownOutput, startSample, numSamples);
}

void MidiModule::mergeOwnOutputIntoSpan (juce::MidiBuffer& buffer, int startSample, int numSamples)
{
    PassingNotes::mergeIntoSpan (buffer, spanScratch, ownOutput, startSample, numSamples);
}

void MidiModule::endEmptySpan (bool loopEndsHere)
{
    // With no samples, a loop end still releases the notes that Generate left sounding.
    if (loopEndsHere && mode.load() == ModuleMode::Generate)
        releaseSoundingNotes();
}

//==============================================================================
void MidiModule::buildTimeline (const juce::MidiBuffer& buffer, int n, int s)
{
    timeline.clear();

    // Uses the same merge as processTimeline, but stores the entries as TimelineEvent copies.
    TimelineCursor cursor (buffer, n, s, findStepBoundaries (n));
    TimelineEvent entry;

    while (cursor.next (entry))
        timeline.push_back (entry);
}

MidiModule::TimelineCursor::TimelineCursor (const juce::MidiBuffer& buffer, int numSamples, int startSample,
                                            const std::vector<int>& stepOffsets)
    : events (buffer, startSample),
      offsets (stepOffsets),
      start (startSample),
      end (startSample + numSamples)
{
}

bool MidiModule::TimelineCursor::next (SpanEvent& entry) noexcept
{
    // Both inputs are in position order, so merging keeps the buffer's own
    // order among equal positions and needs no sort.
    const int eventPosition = juce::jmin (events.position(), end);
    const bool hasEvent = eventPosition < end;

    // A step on a received event is taken at that event.
    while (nextOffset < offsets.size() && start + offsets[nextOffset] == eventPosition && hasEvent)
        ++nextOffset;

    // A step comes first when it lies before the next event, or when no event is left.
    if (nextOffset < offsets.size() && (! hasEvent || start + offsets[nextOffset] < eventPosition))
    {
        entry.position = start + offsets[nextOffset++];
        entry.isStepMarker = true;
        entry.data = stepMarkerBytes;
        entry.numBytes = (int) sizeof (stepMarkerBytes);
        return true;
    }

    if (! hasEvent)
        return false;

    entry.position = eventPosition;
    entry.isStepMarker = false;
    entry.data = events.data();
    entry.numBytes = events.numBytes();
    events.advance();
    return true;
}

bool MidiModule::TimelineCursor::next (TimelineEvent& entry)
{
    SpanEvent event;
    if (! next (event))
        return false;

    entry.position = event.position;
    entry.isStepMarker = event.isStepMarker;
    // A step marker gets the shared marker message; an event is copied into its own message.
    entry.message = event.isStepMarker ? stepMarkerMessage() : event.toMessage();
    return true;
}

const std::vector<int>& MidiModule::findStepBoundaries (int n)
{
    stepOffsets.clear();

    // No boundaries are found unless a timed progression is running and the span has samples.
    if (progression.type != ProgressionType::TimePeriod || runState.load() != ModuleRunState::Running || n <= 0)
        return stepOffsets;

    const double P = spanPeriod;
    const double E = elapsedProgressionSamples;

    auto add = [this, n] (double offset)
    {
        // A boundary that rounds up to the span's end is taken at the start
        // of the next span (it then lies less than a sample behind).
        if (offset >= 0.0 && offset < (double) n)
            insertSortedUnique (stepOffsets, (int) offset);
    };

    if (E >= 0.0)
    {
        // a and b are the step indices at the span's start and end. Boundaries fall inside the
        // span only when their whole parts differ.
        const double a = E / P;
        const double b = (E + n) / P;

        if (std::trunc (a) != std::trunc (b))
        {
            // A span longer than a period can hold several boundaries, each at ceil(i * P - E).
            // For P = 100, E = 250 and n = 300, i runs from 3 to 5, giving offsets 50, 150 and
            // 250.
            if ((double) n > P)
            {
                for (double i = std::ceil (a); i < std::ceil (b); i += 1.0)
                {
                    const double offset = std::ceil (i * P - E);
                    if (offset >= (double) n)
                        break;
                    add (offset);
                }
            }
            else
            {
                // A span no longer than a period holds one boundary. For P = 100, E = 250 and n =
                // 80, trunc(b) = 3 gives offset 50.
                add (juce::jlimit (0.0, (double) n, std::ceil (std::trunc (b) * P - E)));
            }
        }

        // A span that starts within a sample of a boundary, or with a step still pending, takes a
        // step at offset 0.
        if (std::abs (std::fmod (E, P)) < 1.0 || stepPending)
            add (0.0);
    }
    else if ((double) n + E > 0.0)
    {
        add (std::trunc (-E));
    }

    return stepOffsets;
}

void MidiModule::takeSpanTiming()
{
    spanPeriod = getProgressionPeriod();
    spanOutputChannel = getOutputChannel (0);

    // The scale the kept transpositions were made with.
    auto& memo = transpositions;
    const auto& pitches = context->quantizedPitches;
    // A scale with more pitch classes than the memo holds gets -1. That turns off caching, because
    // getTransposedPitch keeps results only when numClasses is at least 0.
    const int numClasses = pitches.size() <= (int) memo.classes.size() ? pitches.size() : -1;
    bool sameScale = numClasses == memo.numClasses;
    for (int i = 0; sameScale && i < numClasses; ++i)
        sameScale = memo.classes[(size_t) i] == pitches.getUnchecked (i);

    if (! sameScale)
    {
        memo.numClasses = numClasses;
        for (int i = 0; i < numClasses; ++i)
            memo.classes[(size_t) i] = pitches.getUnchecked (i);
        // A new scale invalidates every cached transposition.
        memo.notes.fill (-1);
    }

    // The pitch offset is checked again on the first transposition of each span.
    memo.offsetCurrent = false;

    switch (generate.gateLengthType)
    {
        // The gate length in samples, before each note's gate factor is applied.
        case GateLengthType::Relative: spanGateLength = spanPeriod * generate.relativeLength; break;
        case GateLengthType::Seconds:  spanGateLength = context->sampleRate * generate.secondsLength; break;
        case GateLengthType::Musical:  spanGateLength = getSyncedLengthInSamples (generate.syncedLength, context->tempo, context->sampleRate); break;
        case GateLengthType::Mirror:
        case GateLengthType::Hold:
        default:                       spanGateLength = 0.0; break;
    }
}

bool MidiModule::advanceTimedProgression (int64_t samples, bool force)
{
    const juce::ScopedLock sl (lock);
    return stepTimedProgression (samples, force, getProgressionPeriod());
}

bool MidiModule::stepTimedProgression (int64_t samples, bool force, double P)
{
    // Nothing moves unless the progression is timed, the module is running (or force is set), and
    // steps remain.
    if (progression.type != ProgressionType::TimePeriod
        || (runState.load() != ModuleRunState::Running && ! force)
        || (maxSteps != -1 && stepCount >= (uint64_t) juce::jmax (0, maxSteps)))
        return false;

    if (samples == 0)
        return stepPending;

    const double old = elapsedProgressionSamples;
    elapsedProgressionSamples += (double) samples;
    const double E = elapsedProgressionSamples;

    // The fast path below is valid only while elapsed time and period are exactly as the last call
    // left them, with no jump and no tempo change.
    const bool continues = old == lastStepElapsed && P == lastStepPeriod;

    // Still short of the next boundary: the same step, no division needed
    // (division rounds monotonically, and the margin covers the rounding).
    if (continues && samples > 0 && old >= 0.0 && E < lastStepBelow)
    {
        lastStepElapsed = E;
        firstStep = false;
        return stepPending;
    }

    const auto a = continues ? lastStepIndex : (int64_t) std::trunc (old / P);
    const auto b = (int64_t) std::trunc (E / P);
    lastStepElapsed = E;
    lastStepPeriod = P;
    lastStepIndex = b;
    // The bound sits a relative 2^-48 below the next boundary. For P = 100 and b = 2, it lies just
    // under 300.
    lastStepBelow = (E >= 0.0 && P > 0.0) ? ((double) b + 1.0) * P * (1.0 - 0x1p-48) : 0.0;

    // Only a jump of the host position gets this far: whole periods are
    // taken off, so the next steps fall where they would, the count keeps
    // whole samples and its step index stays far from overflowing.
    if (E >= farElapsedSamples && P > 0.0)
    {
        elapsedProgressionSamples = std::fmod (E, P);
        lastStepElapsed = elapsedProgressionSamples;
        lastStepIndex = (int64_t) std::trunc (elapsedProgressionSamples / P);
        lastStepBelow = ((double) lastStepIndex + 1.0) * P * (1.0 - 0x1p-48);
    }

    // Only a change of index between non-negative indices is a step. A backward jump moves no
    // voices and adds no count, but still makes the step pending.
    if (a != b && a >= 0 && b >= 0)
    {
        if (b > a)
        {
            advanceVoicesBy ((uint64_t) (b - a));
            stepCount += (uint64_t) (b - a);
        }

        voicesMoved();

        // A forced advance marks the step pending only if it lands within a sample of a boundary.
        stepPending = force ? (std::fmod (E, P) < 1.0) : true;
        firstStep = false;
        return stepPending;
    }

    // Elapsed time between -P and 0 already has index 0, so crossing into 0 leaves a equal to b.
    // For old = -30, E = 34 and P = 100, this case makes the first step pending without moving any
    // voice.
    if (std::trunc (old) < 0.0 && std::trunc (E) >= 0.0)
    {
        stepPending = true;
        return true;
    }

    firstStep = false;
    return stepPending;
}

//==============================================================================
int MidiModule::getOutputPitch (int voice)
{
    // A branch transposed to its key plays that key moved by the offset, instead of the voice
    // pitch.
    if (transposeToNoteSet)
        return getTransposedPitch (transposeToNote);

    return quantiseToScale (getVoicePitch (voice), context->rootNote, context->quantizedPitches, context->octave);
}

int MidiModule::getTransposedPitch (int baseNote)
{
    auto& memo = transpositions;

    if (! memo.offsetCurrent)
    {
        const auto offset = getVoicePitch (0);
        const bool degrees = mode.load() == ModuleMode::Transpose && transposeType.load() == 1;

        // The negated equality also counts a NaN offset as changed.
        if (! (offset == memo.offset) || degrees != memo.degrees)
        {
            memo.offset = offset;
            memo.degrees = degrees;
            memo.notes.fill (-1);
        }

        memo.offsetCurrent = true;
    }

    // Results are cached only for notes inside the memo and while the scale fits it.
    const bool kept = baseNote >= 0 && baseNote < (int) memo.notes.size() && memo.numClasses >= 0;
    if (kept && memo.notes[(size_t) baseNote] >= 0)
        return memo.notes[(size_t) baseNote];

    double x = memo.offset;

    if (memo.degrees && std::isfinite (x))
    {
        // Scale degrees; each falls nearer the scale step above than below.
        static constexpr double degrees[] = { 0.0, 1.5, 3.5, 5.5, 7.0, 8.5, 10.5 };
        // Whole scale degrees, clamped. The next line divides with floor rounding, so degree -1
        // gives octave -1 and index 6, which is -1.5 semitones, and degree 9 gives 12 + 3.5.
        const auto d = (int64_t) juce::jlimit (-1.0e6, 1.0e6, std::trunc (x));
        const auto octave = d >= 0 ? d / 7 : -((-d + 6) / 7);
        x = 12.0 * (double) octave + degrees[d - 7 * octave];
    }

    const auto pitch = quantisePitch ((double) baseNote + x, context->quantizedPitches);

    // A negative result is not cached and is worked out again on every call.
    if (kept && pitch >= 0)
        memo.notes[(size_t) baseNote] = pitch;

    return pitch;
}

void MidiModule::generateNote (EventBuffer& out, int position, int64_t T)
{
    const auto channel1 = spanOutputChannel;
    if (channel1 == 0)
        return;

    // Without an override, velocity comes from generate.velocity scaled to 127. For 0.8 and a step
    // factor of 0.5, 101.6 truncates to 101 and then 50.5 to 50.
    const double base = velocityOverrideSet ? (double) velocityOverride : generate.velocity * 127.0;
    const double scaled = std::trunc (getStepVelocityFactor() * std::trunc (base));
    const int velocity = std::isfinite (scaled) ? (int) juce::jlimit (1.0, 127.0, scaled) : 1;

    double gate = getStepGateFactor();
    // A non-finite gate factor falls back to 1; any other is held between 0.01 and 2.
    gate = std::isfinite (gate) ? juce::jlimit (0.01, 2.0, gate) : 1.0;

    GeneratedNote note;
    note.output.note = getOutputPitch (0);
    note.output.time = T + position;
    note.output.channel = channelOverrideSet ? channelOverride : channel1;
    note.output.velocity = velocity;
    // The input is the note itself unless a key triggered it, so lookups by input find generated
    // notes too.
    note.input = note.output;
    note.gateFactor = gate;

    if (triggerSet)
    {
        // A mirror gate ends the note when this key is released.
        note.input.note = trigger.note;
        note.input.channel = trigger.channel;
    }

    // endNote decrements this count, so each generated note counts until it ends.
    ++heldNoteCount;
    startNote (out, note, position);
}

void MidiModule::startNote (EventBuffer& out, GeneratedNote note, int position)
{
    if (spanOutputChannel == 0)
        return;

    // Pitch, velocity and channel are limited to valid MIDI ranges, and a channel override takes
    // precedence.
    note.output.note = juce::jlimit (0, 127, note.output.note);
    note.output.velocity = juce::jmin (127, note.output.velocity);
    note.output.channel = juce::jlimit (1, 16, channelOverrideSet ? channelOverride : note.output.channel);

    // With the list full, the oldest note ends at the same position to make room.
    if ((int) soundingNotes.size() >= reservedListSize)
        endNote (0, out, position);

    soundingNotes.push_back (note);
    addNoteOn (out, position, note.output.channel, note.output.note, note.output.velocity);
}

void MidiModule::transposeNote (EventBuffer& out, NoteInfo input, int position, int64_t T)
{
    const auto channel1 = spanOutputChannel;
    if (channel1 == 0)
        return;

    // A key struck again ends the transposed note it is still sounding before the new one starts.
    const auto held = findSoundingByInput (input.note, input.channel);
    if (held >= 0)
        endNote (held, out, position);

    GeneratedNote note;
    note.input = input;
    note.output.note = getTransposedPitch (input.note);
    note.output.time = T + position;
    note.output.channel = channelOverrideSet ? channelOverride : channel1;
    note.output.velocity = input.velocity;
    startNote (out, note, position);
}

GeneratedNote MidiModule::endNote (int index, EventBuffer& out, int position)
{
    // An index out of range returns an empty note and changes no count.
    if (index < 0 || index >= (int) soundingNotes.size())
        return {};

    const auto note = soundingNotes[(size_t) index];
    soundingNotes.erase (soundingNotes.begin() + index);

    addNoteOff (out, position, note.output.channel, note.output.note);
    --heldNoteCount;
    return note;
}

void MidiModule::endExpiredNotes (int k, int64_t T, int q)
{
    if (soundingNotes.empty() || mode.load() != ModuleMode::Generate)
        return;

    const auto gateType = generate.gateLengthType;
    // Only gates with a length in time expire here. Mirror and Hold notes end on other events.
    if (gateType != GateLengthType::Relative && gateType != GateLengthType::Seconds && gateType != GateLengthType::Musical)
        return;

    const double length = spanGateLength;
    const bool timed = progression.type == ProgressionType::TimePeriod;
    const double period = timed ? spanPeriod : 0.0;
    const int64_t spanEnd = (int64_t) q + juce::jmax (0, k);
    const int lastPosition = juce::jmax (q, q + k - 1);

    for (size_t i = 0; i < soundingNotes.size();)
    {
        const auto& note = soundingNotes[i];
        double len = length * note.gateFactor;

        // Ends at least the lead before the next step.
        if (timed)
            len = juce::jmin (period - (double) noteOffLead, len);

        if (! std::isfinite (len))
            len = 0.0;

        // The note-off falls on the first whole sample after the gate ends,
        // and is due in the sub-span that holds that sample, whatever the
        // block size.
        const auto started = note.output.time - T;   // buffer position of its note-on
        // Started at 10 with a length of 99.5, a note ends at 110. In a sub-span ending at 128,
        // its note-off is written at 110, clamped into [q, lastPosition].
        const auto end = started + (int64_t) std::ceil (juce::jlimit (-1.0e15, 1.0e15, len));

        if (end < spanEnd)
        {
            // The note is erased from the list, so the index stays put and reaches the next note.
            endNote ((int) i, ownOutput, (int) juce::jlimit<int64_t> (q, lastPosition, end));
        }
        else
        {
            ++i;
        }
    }
}

void MidiModule::endAllNotes (EventBuffer& out, int n, int64_t T, int s)
{
    const int last = s + juce::jmax (1, n) - 1;

    for (const auto& note : soundingNotes)
    {
        const auto started = note.output.time - T;
        // A note started in this span ends one sample after its note-on. An older note ends
        // noteOffLead before the span end.
        const int position = (started >= s && started < (int64_t) s + n)
                                 ? clampToInt (juce::jmin<int64_t> (started + 1, last))
                                 : s + juce::jmax (n - noteOffLead, 0);

        addNoteOff (out, juce::jmax (0, position), note.output.channel, note.output.note);
        --heldNoteCount;
    }

    soundingNotes.clear();
}

int MidiModule::noteOffBefore (int p, const GeneratedNote& note, int64_t T, int s) const
{
    // The note-off normally falls noteOffLead before p, but never before the span start.
    int position = juce::jmax (p - noteOffLead, s);

    // Never before the note's own note-on.
    const auto started = note.output.time - T;
    // A note-on on or after that spot moves the note-off to one sample after it, capped at p.
    if (started >= position)
        position = clampToInt (juce::jmin<int64_t> (started + 1, p));

    return juce::jmax (0, position);
}

int MidiModule::makeRoomForNote (int p, int64_t T, int s, int n)
{
    // Only a Hold gate limits the module to one note, by ending the oldest before a new one
    // starts.
    if (generate.gateLengthType != GateLengthType::Hold || soundingNotes.empty())
        return p;

    const auto off = noteOffBefore (p, soundingNotes.front(), T, s);
    endNote (0, ownOutput, off);

    // A note-off on the same sample goes first; the new note one sample
    // later, if the span has room.
    return (off == p && p + 1 < s + n) ? p + 1 : p;
}

void MidiModule::restartForIncomingNote (int p, int64_t T, int s)
{
    // All sounding notes end before p, in order, before the sequence restarts.
    while (! soundingNotes.empty())
        endNote (0, ownOutput, noteOffBefore (p, soundingNotes.front(), T, s));

    restart();
}

int MidiModule::findSoundingByInput (int note, int channel) const noexcept
{
    // The search runs oldest first and returns the first match.
    for (size_t i = 0; i < soundingNotes.size(); ++i)
        if (soundingNotes[i].input.note == note && soundingNotes[i].input.channel == channel)
            return (int) i;

    return -1;
}

//==============================================================================
int MidiModule::getNumSoundingNotes() const
{
    const juce::ScopedLock sl (lock);
    return (int) soundingNotes.size();
}

int MidiModule::getHeldNoteCount() const
{
    const juce::ScopedLock sl (lock);
    return heldNoteCount;
}

uint64_t MidiModule::getStepCount() const
{
    const juce::ScopedLock sl (lock);
    return stepCount;
}

double MidiModule::getElapsedProgressionSamples() const
{
    const juce::ScopedLock sl (lock);
    return elapsedProgressionSamples;
}

bool MidiModule::isStepPending() const
{
    const juce::ScopedLock sl (lock);
    return stepPending;
}

//==============================================================================
std::array<bool, MidiModule::numVoices> MidiModule::handleTriggerNote (const juce::MidiMessage& message)
{
    std::array<bool, numVoices> selected {};

    // JUCE's CriticalSection is re-entrant, so this also works when called from within
    // processBlock.
    const juce::ScopedLock sl (lock);

    // An empty selection means no voice was triggered.
    if (progression.type != ProgressionType::NoteReceived || ! message.isNoteOn())
        return selected;

    const int channel = message.getChannel();
    bool heldBack = false;

    for (int v = 0; v < numVoices; ++v)
    {
        const auto filter = progression.channelFilter[v];
        if (filter != 0 && filter != channel)
            continue;

        // The first trigger after a restart plays the current stages.
        if (firstStep)
            heldBack = true;
        else
            advanceVoice (v);

        voicesMoved();

        // A voice is selected whether it advanced or was held back.
        selected[(size_t) v] = true;
    }

    if (heldBack)
        firstStep = false;

    return selected;
}
