/*
 * Routes incoming notes to up to numOutputs output channels, one per slot, with channel 0 meaning
 * the slot is off. There are four modes: a random active slot, a rotating one, a copy on every
 * active slot, or a shift register whose notes move one active slot along and sound again at each
 * new note-on. processSpan clears its own output, silences the register on pause or stop, and acts
 * on release flags that mode changes leave. It then passes each note-on, note-off and aftertouch
 * to its handler and finally puts its output in place of the span. Per-slot note tables remember
 * each sent note by its input note and channel, so a note-off finds what it must end.
 */
#include "ChannelsMidiModule.h"

#include "LittleEndian.h"
#include "PassingNotes.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
    // Modes are the numbers 1..4; any other number from an image or the editor is refused.
    bool isValidMode (int mode) noexcept { return mode >= 1 && mode <= 4; }
    // 0 marks an output as off; 1..16 are MIDI channels.
    int clampChannel (int channel) noexcept { return juce::jlimit (0, 16, channel); }
}

ChannelsMidiModule::ChannelsMidiModule (ModuleContext* contextToUse, ChangeCallback callback)
    : ModuleKind (contextToUse, std::move (callback), ModuleMode::Transpose)
{
    saveState();
}

//==============================================================================
int ChannelsMidiModule::getActiveCount() const noexcept
{
    // This is recounted into activeCount at each span start, so output edits take effect from the
    // next span.
    int count = 0;
    for (auto channel : data.outputs)
        count += channel != 0 ? 1 : 0;
    return count;
}

int ChannelsMidiModule::getActiveSlot (int n) const noexcept
{
    // n counts from 1 over the outputs that are on, in slot order: with outputs {3, 0, 5}, n = 2
    // gives slot 2. It returns -1 when fewer than n outputs are on; callers pass an n no greater
    // than activeCount.
    for (int slot = 0; slot < numOutputs; ++slot)
        if (data.outputs[slot] != 0 && --n == 0)
            return slot;
    return -1;
}

GeneratedNote ChannelsMidiModule::sendDistributedNote (EventBuffer& out, const EventStorage::View& message,
                                                       int position, int slot, int64_t runningSampleTotal)
{
    // The input side keeps the original note, channel and absolute sample time that note-off
    // lookups match and compare. Only the output copy changes channel.
    GeneratedNote note (message.data, message.numBytes);
    note.input.time = runningSampleTotal + position;
    note.input.velocity = juce::jmin (127, note.input.velocity);
    note.output = note.input;
    note.output.channel = data.outputs[slot];

    PassingNotes::addNoteOn (out, note.output.channel, note.output.note, note.output.velocity, position);
    return note;
}

void ChannelsMidiModule::distributeTo (NoteTable* tables, EventBuffer& out, const EventStorage::View& message,
                                       int p, int slot, int64_t runningSampleTotal)
{
    // A note whose note-off could not find it again would sound for ever.
    auto& table = tables[slot];
    if (table.isFull())
        return;

    const auto note = sendDistributedNote (out, message, p, slot, runningSampleTotal);
    // The table is keyed by the input note and channel, as the note-off will carry them.
    table.add (note.input.note, note.input.channel, note);
}

void ChannelsMidiModule::endRegisterNotes (int position, int64_t runningSampleTotal)
{
    for (const auto& entry : shiftRegister)
    {
        if (! entry.used)
            continue;

        // Never before the note-on it ends, which may lie less than 16
        // samples back.
        const auto sounded = entry.note.output.time - runningSampleTotal;
        // sounded is the note-on's sample position in this buffer. A register note re-sounded at
        // 100, followed by a new note-on at 110, asks for 94, so its note-off goes at 100 instead.
        // The entries stay in the register; only their note-offs are sent.
        const auto at = sounded > position ? (int) sounded : position;
        PassingNotes::addNoteOff (ownOutput, entry.note.output.channel, entry.note.output.note, 0, at);
    }
}

void ChannelsMidiModule::releaseTables (NoteTable* tables, EventBuffer& out, int position)
{
    for (int slot = 0; slot < numOutputs; ++slot)
    {
        // Every held note in every slot gets its note-off at `position` before the table is
        // emptied.
        tables[slot].forEachUsed ([&] (int, NoteTable::Slot& s)
        {
            PassingNotes::addNoteOff (out, s.value.output.channel, s.value.output.note, 0, position);
        });
        tables[slot].clear();
    }
}

//==============================================================================
void ChannelsMidiModule::handleNoteOn (const EventStorage::View& message, int p, int spanStart, int64_t total)
{
    switch (data.mode)
    {
        case ChannelsMode::Random:
        {
            // nextInt(activeCount) gives 0..activeCount-1, shifted to the 1-based index that
            // getActiveSlot takes.
            int slot = 0;
            if (activeCount > 0)
                slot = getActiveSlot (getRandom().nextInt (activeCount) + 1);
            else
                getRandom().nextInt();   // the draw is used up all the same

            distributeTo (distribution, ownOutput, message, p, slot, total);
            lastOutput.store (slot, std::memory_order_relaxed);
            break;
        }

        case ChannelsMode::Rotate:
        {
            // Outputs switched off since the last note can leave the index past the end; it then
            // starts again at the first active output.
            if (rotationIndex >= activeCount)
                rotationIndex = 0;

            const auto slot = activeCount > 0 ? getActiveSlot (rotationIndex + 1) : 0;
            distributeTo (distribution, ownOutput, message, p, slot, total);
            lastOutput.store (slot, std::memory_order_relaxed);

            if (++rotationIndex >= activeCount)
                rotationIndex = 0;
            break;
        }

        case ChannelsMode::Duplicate:
            // Each active output gets its own copy in its own duplicates table, so a note-off
            // later ends one copy per table.
            for (int n = 1; n <= activeCount; ++n)
                distributeTo (duplicates, ownOutput, message, p, getActiveSlot (n), total);
            break;

        case ChannelsMode::ShiftRegister:
        {
            // The register's notes stop just before they sound again, shifted.
            if (! registerReleased)
                endRegisterNotes (juce::jmax (p - 16, spanStart), total);

            // This walks from the last active output backwards, so each entry is copied before it
            // is overwritten, and the last output's old note drops out. With active slots 0, 2 and
            // 5, slot 5 takes slot 2's note, slot 2 takes slot 0's, and slot 0 gets the new note.
            for (int n = activeCount - 1; n >= 1; --n)
            {
                const auto s = getActiveSlot (n + 1);
                auto& entry = shiftRegister[s];
                entry = shiftRegister[getActiveSlot (n)];

                // A shifted note sounds again on its new output's channel, stamped with the
                // current time so its later note-off is not placed before it.
                if (entry.used)
                {
                    entry.note.output.channel = data.outputs[s];
                    entry.note.output.time = total + p;
                    PassingNotes::addNoteOn (ownOutput, entry.note.output.channel, entry.note.output.note,
                                             entry.note.output.velocity, p);
                }
            }

            const auto first = activeCount > 0 ? getActiveSlot (1) : 0;
            shiftRegister[first] = { true, sendDistributedNote (ownOutput, message, p, first, total) };
            // This marks the register as sounding, so the next note-off or note-on ends these
            // notes once.
            registerReleased = false;
            break;
        }
    }

    // The editor reads the flag by exchange, then the output: the flag goes
    // up once the output is stored.
    activity.store (true, std::memory_order_release);
}

void ChannelsMidiModule::handleNoteOff (const EventStorage::View& message, int p, int64_t total)
{
    const auto note = message.getNoteNumber();
    const auto channel = message.getChannel();

    // The matching note that started first; the first in slot order on a tie.
    auto endEarliest = [&] (NoteTable* tables, int fromSlot, int toSlot)
    {
        NoteTable* winnerTable = nullptr;
        int winner = -1;

        for (int slot = fromSlot; slot < toSlot; ++slot)
            for (int i = 0; i < tables[slot].getExtent(); ++i)
            {
                if (tables[slot].holds (i, note, channel)
                    && (winner < 0 || tables[slot][i].value.input.time < (*winnerTable)[winner].value.input.time))
                {
                    winnerTable = &tables[slot];
                    winner = i;
                }
            }

        if (winner >= 0)
        {
            const auto& out = (*winnerTable)[winner].value.output;
            PassingNotes::addNoteOff (ownOutput, out.channel, out.note, 0, p);
            winnerTable->remove (winner);
        }
    };

    switch (data.mode)
    {
        case ChannelsMode::Random:
        case ChannelsMode::Rotate:
            // Random and Rotate send each note to one slot, so one note-off ends one note across
            // all slots. Repeated note-ons of the same key end in the order they started.
            endEarliest (distribution, 0, numOutputs);
            break;

        case ChannelsMode::Duplicate:
            // Duplicate sent a copy to every active slot, so each slot's table ends its own
            // earliest copy.
            for (int slot = 0; slot < numOutputs; ++slot)
                endEarliest (duplicates, slot, slot + 1);
            break;

        case ChannelsMode::ShiftRegister:
            // Any note-off ends every sounding register note, once. The entries remain and sound
            // again, shifted, at the next note-on.
            if (! registerReleased)
            {
                endRegisterNotes (p, total);
                registerReleased = true;
            }
            break;
    }
}

void ChannelsMidiModule::handleAftertouch (const EventStorage::View& message, int p)
{
    // The register keeps no per-output table, so aftertouch passes through unchanged.
    if (data.mode == ChannelsMode::ShiftRegister)
    {
        ownOutput.addEvent (message.data, message.numBytes, p);
        return;
    }

    const auto note = message.getNoteNumber();
    const auto channel = message.getChannel();
    auto* tables = data.mode == ChannelsMode::Duplicate ? duplicates : distribution;

    // Every held copy of the key, in any slot, gets the pressure on its own output channel.
    for (int slot = 0; slot < numOutputs; ++slot)
        tables[slot].forEachUsed ([&] (int, NoteTable::Slot& s)
        {
            if (s.note == note && s.channel == channel)
                PassingNotes::addAftertouch (ownOutput, s.value.output.channel, note, message.getAfterTouchValue(), p);
        });
}

void ChannelsMidiModule::processSpan (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal,
                                      int startSample, bool)
{
    // ownOutput collects all of this span's output; at the end it takes the place of the span's
    // events in `buffer`.
    ownOutput.clear();
    activeCount = getActiveCount();

    const auto state = runState.load();
    if (state == ModuleRunState::PauseRequested || state == ModuleRunState::StopRequested)
    {
        // Pause and stop silence the register. The span's own notes are then
        // handled as in any span, so that each still finds its note-off.
        if (data.mode == ChannelsMode::ShiftRegister)
        {
            if (! registerReleased)
                endRegisterNotes (startSample, runningSampleTotal);

            for (auto& entry : shiftRegister)
                entry = {};
            registerReleased = false;
        }

        // Storing Stopped consumes the request, so the silencing runs once.
        runState = ModuleRunState::Stopped;
    }

    // Notes a mode change left behind end first, so that none cuts short a
    // new note at the span start.
    if (releaseRegister)
    {
        if (! registerReleased)
            endRegisterNotes (startSample, runningSampleTotal);

        for (auto& entry : shiftRegister)
            entry = {};
        registerReleased = false;
        releaseRegister = false;
    }

    if (releaseDistribution)
    {
        releaseTables (distribution, ownOutput, startSample);
        releaseDistribution = false;
    }

    if (releaseDuplicates)
    {
        releaseTables (duplicates, ownOutput, startSample);
        releaseDuplicates = false;
    }

    const auto spanEnd = startSample + numSamples;

    // Events are read from startSample up to but not including spanEnd; only note-on, note-off and
    // aftertouch are handled.
    for (EventStorage::Reader it (buffer, startSample); it.position() < spanEnd; it.advance())
    {
        const auto metadata = it.get();
        const auto p = metadata.samplePosition;

        const auto message = it.view();

        if (message.isNoteOn())
            handleNoteOn (message, p, startSample, runningSampleTotal);
        else if (message.isNoteOff())
            handleNoteOff (message, p, runningSampleTotal);
        else if (message.isAftertouch())
            handleAftertouch (message, p);
    }

    replaceSpanWithOwnOutput (buffer, startSample, numSamples);
}

//==============================================================================
void ChannelsMidiModule::resetVoices()
{
    const juce::ScopedLock sl (lock);

    // Setting the index to the count makes the next note-on wrap it to 0, so rotation starts again
    // at the first active output.
    if (data.mode == ChannelsMode::Rotate)
        rotationIndex = getActiveCount();
}

void ChannelsMidiModule::applyMode (ChannelsMode newMode) noexcept
{
    const auto oldMode = data.mode;
    if (newMode == oldMode)
        return;

    // Each table's notes end at the next span once no note-off can reach
    // them any more.
    if (newMode == ChannelsMode::Duplicate)
        releaseDistribution = true;
    else
        releaseDuplicates = true;

    if (newMode == ChannelsMode::ShiftRegister)
        releaseDistribution = true;

    if (oldMode == ChannelsMode::ShiftRegister)
        releaseRegister = true;

    // The flags are acted on by the next processSpan, which sends the note-offs in the audio span.
    data.mode = newMode;
}

void ChannelsMidiModule::setDistributionMode (int newMode, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        // An invalid or unchanged mode returns before any change is reported.
        if (! isValidMode (newMode) || (ChannelsMode) newMode == data.mode)
            return;

        applyMode ((ChannelsMode) newMode);
    }

    if (! dontNotify)
        commitChange ("Channels mode");
}

void ChannelsMidiModule::setOutputChannel (int output, double channel, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        // The channel is truncated, so 3.9 gives 3 and anything past 16 gives 16. A bad output
        // index or a non-finite channel changes nothing, yet the change is still reported.
        if (output >= 0 && output < numOutputs && std::isfinite (channel))
            data.outputs[output] = (int) juce::jlimit (0.0, 16.0, std::trunc (channel));
    }

    if (! dontNotify)
        commitChangeDeferred ("Channels output");
}

ChannelsData ChannelsMidiModule::getData() const
{
    const juce::ScopedLock sl (lock);
    return data;
}

//==============================================================================
size_t ChannelsMidiModule::writeModuleData (uint8_t* destination)
{
    const juce::ScopedLock sl (lock);
    // The caller's buffer must hold ChannelsData::imageSize bytes: the mode is the first int32,
    // then one int32 per output at 4 + 4 * i.
    LittleEndianWriter w (destination, ChannelsData::imageSize);
    w.writeInt32 (0, (int32_t) data.mode);
    for (int i = 0; i < numOutputs; ++i)
        w.writeInt32 (4 + 4 * (size_t) i, data.outputs[i]);
    return ChannelsData::imageSize;
}

void ChannelsMidiModule::setModuleData (const juce::MemoryBlock& block)
{
    LittleEndianReader r (block);
    const auto storedMode = PassingNotes::readStreamInt32 (r, 0);

    // Without four bytes holding a valid mode, the whole block is ignored and the current settings
    // stay.
    if (! PassingNotes::hasBytes (r, 0, 4) || ! isValidMode (storedMode))
        return;

    const juce::ScopedLock sl (lock);
    // Going through applyMode flags the old mode's notes for release, as an editor change would.
    applyMode ((ChannelsMode) storedMode);

    for (int i = 0; i < numOutputs; ++i)
        data.outputs[i] = clampChannel (PassingNotes::readStreamInt32 (r, 4 + 4 * (size_t) i));
}

std::function<void()> ChannelsMidiModule::keepLiveNotes()
{
    struct Kept
    {
        NoteTable distribution[numOutputs];
        NoteTable duplicates[numOutputs];
        RegisterEntry shiftRegister[numOutputs];
        bool releaseDistribution, releaseDuplicates, releaseRegister, registerReleased;
    };

    // The snapshot copies the note tables, the register and the release flags by value.
    Kept kept { {}, {}, {}, releaseDistribution, releaseDuplicates, releaseRegister, registerReleased };
    std::copy (std::begin (distribution), std::end (distribution), std::begin (kept.distribution));
    std::copy (std::begin (duplicates), std::end (duplicates), std::begin (kept.duplicates));
    std::copy (std::begin (shiftRegister), std::end (shiftRegister), std::begin (kept.shiftRegister));

    // Calling the returned function puts back the base module's notes and then these, so notes
    // sounding at the snapshot still meet their note-offs and pending releases. It holds `this`,
    // so it must be called while the module exists.
    return [this, base = MidiModule::keepLiveNotes(), kept]
    {
        base();
        std::copy (std::begin (kept.distribution), std::end (kept.distribution), std::begin (distribution));
        std::copy (std::begin (kept.duplicates), std::end (kept.duplicates), std::begin (duplicates));
        std::copy (std::begin (kept.shiftRegister), std::end (kept.shiftRegister), std::begin (shiftRegister));
        releaseDistribution = kept.releaseDistribution;
        releaseDuplicates = kept.releaseDuplicates;
        releaseRegister = kept.releaseRegister;
        registerReleased = kept.registerReleased;
    };
}
