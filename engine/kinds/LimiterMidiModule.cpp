/*
 * Keeps passing notes inside rangeBottom..rangeTop. In-range note-ons, or all note-ons in Off
 * mode, pass unchanged. An out-of-range note-on is turned by limitNoteLocked into a folded or
 * clamped note and recorded in limitedNotes, and its later note-off and aftertouch are rewritten
 * to that output; unrecorded notes' events pass as they came. Each handled note-on is also added
 * to a short history for the editor. All other events in the span are dropped, and the settings
 * are stored as a 12-byte image of mode, bottom and top.
 */
#include "LimiterMidiModule.h"

#include "LittleEndian.h"
#include "PassingNotes.h"

#include <cmath>

namespace
{
    bool isStorableMode (int mode) noexcept { return mode >= 1 && mode <= 4; }
    int clampNote (int note) noexcept { return juce::jlimit (0, 127, note); }

    // Floor division for the octave counts; the operands are notes, so small.
    int floorDiv (int a, int b) noexcept { return (int) std::floor ((double) a / (double) b); }
}

LimiterMidiModule::LimiterMidiModule (ModuleContext* contextToUse, ChangeCallback callback)
    : ModuleKind (contextToUse, std::move (callback), ModuleMode::Branch)
{
    saveState();
}

//==============================================================================
int LimiterMidiModule::limitNote (int n) const
{
    const juce::ScopedLock sl (lock);
    return limitNoteLocked (n);
}

int LimiterMidiModule::limitNoteLocked (int n) const noexcept
{
    const auto b = rangeBottom;
    const auto t = rangeTop;

    if (n >= b && n <= t)
        return n;

    switch (limiterMode)
    {
        case LimiterMode::Fold:
            if (n > t)
            {
                // Moves the note down by the fewest octaves that bring it to t or below. With
                // 24..60, both 61 and 73 land on 49, one and two octaves down, and 72 lands on 60.
                const auto folded = n - 12 * (floorDiv (n - t - 1, 12) + 1);
                return folded < b ? t : folded;   // a range narrower than an octave
            }
            else
            {
                // Moves the note up the same way: with 24..60, 23 becomes 35 and 10 becomes 34.
                const auto folded = n + 12 * (floorDiv (b - n - 1, 12) + 1);
                return folded > t ? b : folded;
            }

        case LimiterMode::MinMax:
            // Only out-of-range notes reach this point, so a note not below b must be above t.
            return n < b ? b : t;

        case LimiterMode::Omit:
        case LimiterMode::Off:
        default:
            // In Omit mode this unchanged note is what the omitted note's later note-off and
            // aftertouch are sent for.
            return n;
    }
}

int LimiterMidiModule::findLimitedNote (int note, int channel) const
{
    const juce::ScopedLock sl (lock);
    return findLimitedNoteLocked (note, channel);
}

int LimiterMidiModule::findLimitedNoteLocked (int note, int channel) const noexcept
{
    int found = -1;

    for (int i = 0; i < limitedNotes.getExtent(); ++i)
    {
        const auto& slot = limitedNotes[i];
        // Picks the earliest note-on rather than the lowest place, because add reuses the first
        // free place, so place order does not follow age. With equal times, the lower place wins.
        if (slot.used && slot.note == note && slot.channel == channel
            && (found < 0 || slot.value.note.input.time < limitedNotes[found].value.note.input.time))
            found = i;
    }

    return found;
}

void LimiterMidiModule::processSpan (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal,
                                     int startSample, bool)
{
    ownOutput.clear();
    const auto spanEnd = startSample + numSamples;

    // The note-off of a limited note at p (an omitted one's is harmless);
    // the note is forgotten.
    auto endLimited = [this] (int place, int p)
    {
        const auto& out = limitedNotes[place].value.note.output;
        PassingNotes::addNoteOff (ownOutput, out.channel, out.note, 0, p);
        limitedNotes.remove (place);
    };

    for (EventStorage::Reader it (buffer, startSample); it.position() < spanEnd; it.advance())
    {
        const auto message = it.view();
        const auto p = message.position;

        const auto note = message.getNoteNumber();
        const auto channel = message.getChannel();

        if (message.isNoteOn())
        {
            // These notes are not recorded, and nothing is rewritten for them.
            if (limiterMode == LimiterMode::Off || (note >= rangeBottom && note <= rangeTop))
            {
                history.add ({ note, note, true });
                ownOutput.addEvent (message.data, message.numBytes, p);
                continue;
            }

            LimitedNote limited;
            limited.note = GeneratedNote (message.data, message.numBytes);
            // Absolute sample times, which findLimitedNoteLocked compares in order to end the
            // oldest copy first.
            limited.note.input.time = runningSampleTotal + p;
            limited.note.output.time = limited.note.input.time;
            limited.note.output.note = limitNoteLocked (note);
            limited.omitted = limiterMode == LimiterMode::Omit;

            // A limited note that cannot be remembered would never be ended:
            // it is left out, and its note-off passes as it came.
            if (limitedNotes.add (note, channel, limited) < 0 || limited.omitted)
            {
                // add runs before the omitted test, so an omitted note is recorded even though its
                // note-on is dropped, and its note-off is later taken from the table. Only a full
                // table leaves a note unrecorded.
                history.add ({ note, -1, true });
                continue;
            }

            history.add ({ note, limited.note.output.note, true });
            // Sent on the incoming channel, with the velocity capped at 127.
            PassingNotes::addNoteOn (ownOutput, channel, limited.note.output.note,
                                     juce::jmin (127, (int) message.getVelocity()), p);
        }
        else if (message.isNoteOff())
        {
            const auto i = findLimitedNoteLocked (note, channel);
            if (i < 0)
            {
                ownOutput.addEvent (message.data, message.numBytes, p);
                continue;
            }

            // An omitted note still sends its (harmless) note-off, as the
            // note-on it answers was never heard.
            endLimited (i, p);
        }
        else if (message.isAftertouch())
        {
            const auto i = findLimitedNoteLocked (note, channel);
            if (i < 0)
            {
                ownOutput.addEvent (message.data, message.numBytes, p);
                continue;
            }

            const auto& out = limitedNotes[i].value.note.output;
            // The entry stays in the table until the note-off.
            PassingNotes::addAftertouch (ownOutput, out.channel, out.note, message.getAfterTouchValue(), p);
        }
        // Anything else within the span is dropped.
    }

    replaceSpanWithOwnOutput (buffer, startSample, numSamples);
}

int LimiterMidiModule::getNumLimitedNotes() const
{
    const juce::ScopedLock sl (lock);
    return limitedNotes.count();
}

LimiterMidiModule::History LimiterMidiModule::takeHistory (int& numNew)
{
    const juce::ScopedLock sl (lock);
    return history.take (numNew);
}

//==============================================================================
size_t LimiterMidiModule::writeModuleData (uint8_t* destination)
{
    const juce::ScopedLock sl (lock);
    LittleEndianWriter w (destination, imageSize);
    w.writeInt32 (0, (int32_t) limiterMode);
    w.writeInt32 (4, rangeBottom);
    w.writeInt32 (8, rangeTop);
    return imageSize;
}

void LimiterMidiModule::setModuleData (const juce::MemoryBlock& block)
{
    LittleEndianReader r (block);
    // The mode is applied only when its four bytes are present and it names a mode 1..4. Otherwise
    // the current mode stays, while the range is always replaced.
    const auto storedMode = PassingNotes::readStreamInt32 (r, 0);

    // Notes outside MIDI's range would only overflow the octave arithmetic,
    // and a reversed range is taken as the range it spans.
    auto bottom = clampNote (PassingNotes::readStreamInt32 (r, 4));
    auto top = clampNote (PassingNotes::readStreamInt32 (r, 8));
    if (top < bottom)
        std::swap (bottom, top);

    // Parsing uses no shared state, so the lock covers only the stores.
    const juce::ScopedLock sl (lock);

    if (PassingNotes::hasBytes (r, 0, 4) && isStorableMode (storedMode))
        limiterMode = (LimiterMode) storedMode;

    rangeBottom = bottom;
    rangeTop = top;
}

std::function<void()> LimiterMidiModule::keepLiveNotes()
{
    return keepLiveNotesWith (limitedNotes);
}

//==============================================================================
void LimiterMidiModule::addParameterNames (juce::Array<ModuleParameter>& names, bool)
{
    names.add ({ 0, "Range bottom" });
    names.add ({ 1, "Range top" });
}

bool LimiterMidiModule::applyParameter (int index, float value, int)
{
    if (index != 0 && index != 1)
        return false;

    // The editor's slider range, 12..96; a limit never passes the other one.
    const auto note = editorLowestNote + juce::roundToInt (value * (float) (editorHighestNote - editorLowestNote));

    if (index == 0)
        rangeBottom = juce::jmin (note, rangeTop);
    else
        rangeTop = juce::jmax (note, rangeBottom);

    return true;
}

void LimiterMidiModule::setRange (int bottom, int top, bool dontNotify)
{
    bottom = clampNote (bottom);
    top = clampNote (top);
    // Same clamping and ordering as stored data, so setRange (80, 30) keeps 30..80.
    if (top < bottom)
        std::swap (bottom, top);

    {
        const juce::ScopedLock sl (lock);
        rangeBottom = bottom;
        rangeTop = top;
    }

    if (! dontNotify)
        commitChangeDeferred ("Limiter range");
}

void LimiterMidiModule::setLimiterMode (int newMode, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        // Only a mode 1..4 that differs from the current one is stored, so choosing the same mode
        // again keeps the history.
        if (isStorableMode (newMode) && limiterMode != (LimiterMode) newMode)
        {
            limiterMode = (LimiterMode) newMode;

            // What was handled under the old method no longer says anything.
            history.clear();
        }
    }

    if (! dontNotify)
        commitChange ("Limiter mode");
}

LimiterMode LimiterMidiModule::getLimiterMode() const
{
    const juce::ScopedLock sl (lock);
    return limiterMode;
}

int LimiterMidiModule::getRangeBottom() const
{
    const juce::ScopedLock sl (lock);
    return rangeBottom;
}

int LimiterMidiModule::getRangeTop() const
{
    const juce::ScopedLock sl (lock);
    return rangeTop;
}
