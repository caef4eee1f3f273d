/*
 * Adds harmonies to each passing note-on. Each switched-on harmony's interval, in scale degrees,
 * becomes a pitch snapped to the context's quantized pitches, and that pitch is memoised per
 * harmony and received note until the intervals or the scale change. processSpan stores every
 * note-on's harmony pitches in heldChords under its note and channel and sends them beside the
 * note. On the matching note-off or aftertouch it sends those stored pitches again, so later
 * harmony edits cannot strand a sounding note. Settings are read and written under the lock as a
 * 25-byte image.
 */
#include "ChordMidiModule.h"

#include "LittleEndian.h"
#include "PassingNotes.h"

#include <cmath>

namespace
{
    // Each harmony takes five bytes in the image: a 32-bit interval, then its switch at offset 4.
    // Five harmonies fill the 25 bytes, so harmony 2 sits at bytes 10..13 and 14.
    constexpr size_t harmonyStride = 5;

    bool isHarmonyIndex (int index) noexcept { return index >= 0 && index < ChordMidiModule::numHarmonies; }

    int clampInterval (int interval) noexcept
    {
        return juce::jlimit (ChordMidiModule::minInterval, ChordMidiModule::maxInterval, interval);
    }
}

ChordMidiModule::ChordMidiModule (ModuleContext* contextToUse, ChangeCallback callback)
    : ModuleKind (contextToUse, std::move (callback), ModuleMode::Branch)
{
    saveState();
}

//==============================================================================
int ChordMidiModule::getHarmonyPitch (int note, int interval) const
{
    // Each degree sits between the semitones of two scale steps, so the scale
    // decides which one it lands on.
    static constexpr double degreeOffsets[7] = { 0.0, 1.5, 3.5, 5.5, 7.0, 8.5, 10.5 };

    // Floor division splits the interval into whole octaves and a degree 0..6, which also works
    // for negative intervals. From note 60, interval -1 gives octaves -1 and degree 6, so the
    // estimate is 60 - 12 + 10.5 = 58.5. Interval 2 gives 63.5. Either estimate is then snapped by
    // quantisePitch.
    const auto octaves = (int) std::floor ((double) interval / 7.0);
    const auto degree = interval - 7 * octaves;
    const auto estimate = (double) note + 12.0 * octaves + degreeOffsets[degree];
    const auto pitch = quantisePitch (estimate, context->quantizedPitches);

    return (pitch >= 0 && pitch <= 127) ? pitch : -1;
}

void ChordMidiModule::checkHarmonyMemo() noexcept
{
    auto& memo = harmonyMemo;
    const auto& pitches = context->quantizedPitches;
    // The memo keeps at most 12 pitch classes. A larger scale sets numClasses to -1, and
    // harmonyPitch reads that as "do not memoise".
    const int numClasses = pitches.size() <= (int) memo.classes.size() ? pitches.size() : -1;

    bool same = numClasses == memo.numClasses;
    for (int i = 0; same && i < numClasses; ++i)
        same = memo.classes[(size_t) i] == pitches.getUnchecked (i);
    for (int h = 0; same && h < numHarmonies; ++h)
        same = memo.intervals[h] == harmonies[h].interval;

    // When the scale and intervals are unchanged, every remembered pitch is kept. Any difference
    // copies the new values and marks all 5 x 128 entries unknown (-2), since a stored pitch may
    // now be wrong.
    if (same)
        return;

    memo.numClasses = numClasses;
    for (int i = 0; i < numClasses; ++i)
        memo.classes[(size_t) i] = pitches.getUnchecked (i);
    for (int h = 0; h < numHarmonies; ++h)
        memo.intervals[h] = harmonies[h].interval;
    for (auto& row : memo.pitches)
        row.fill (-2);
}

int ChordMidiModule::harmonyPitch (int harmony, int note)
{
    auto& memo = harmonyMemo;
    // With no usable memo, or for a note outside the rows 0..127, the pitch is worked out afresh
    // each time.
    if (memo.numClasses < 0 || note < 0 || note > 127)
        return getHarmonyPitch (note, harmonies[harmony].interval);

    auto& kept = memo.pitches[(size_t) harmony][(size_t) note];
    // -2 means not yet worked out. Both -1 (outside MIDI range) and 0..127 fit in int8_t, so a
    // rejected pitch is remembered as well.
    if (kept == -2)
        kept = (int8_t) getHarmonyPitch (note, harmonies[harmony].interval);
    return kept;
}

void ChordMidiModule::processSpan (juce::MidiBuffer& buffer, int numSamples, int64_t, int startSample, bool)
{
    ownOutput.clear();
    // The memo is checked once, before any harmonyPitch call, so it matches the intervals and
    // scale this whole span uses.
    checkHarmonyMemo();
    const auto spanEnd = startSample + numSamples;

    // The note-offs of a held chord's harmonies at p; the chord is forgotten.
    auto endChord = [this] (int place, int channel, int velocity, int p)
    {
        const auto& chord = heldChords[place].value;
        for (int i = 0; i < chord.numNotes; ++i)
            PassingNotes::addNoteOff (ownOutput, channel, chord.notes[i], velocity, p);

        heldChords.remove (place);
    };

    // Harmonies and their aftertouch fill the span only up to its limit;
    // past it a note passes alone, as when its chord cannot be remembered.
    int room = EventStorage::maxSpanEvents - EventStorage::countSpan (buffer, startSample, spanEnd);

    for (EventStorage::Reader it (buffer, startSample); it.position() < spanEnd; it.advance())
    {
        const auto message = it.view();
        const auto p = message.position;

        const auto channel = message.getChannel();
        const auto note = message.getNoteNumber();

        if (message.isNoteOn())
        {
            // The flag is set before the room and table checks, so it is set even when the
            // harmonies are left out.
            chordPlayed.store (true, std::memory_order_relaxed);   // a hint for the editor

            // A chord that cannot be remembered could never be ended: its
            // harmonies are left out and the note passes alone.
            if (room < numHarmonies)
                continue;
            // Every note-on takes a place, even with all harmonies off, so each note-off finds an
            // entry to end. Two equal held notes take two places, and findFirst ends the first
            // place.
            const auto place = heldChords.add (note, channel, HeldChord {});
            if (place < 0)
                continue;

            auto& chord = heldChords[place].value;
            const auto velocity = juce::jmin (127, (int) message.getVelocity());

            for (int h = 0; h < numHarmonies; ++h)
            {
                if (! harmonies[h].on)
                    continue;

                const auto pitch = harmonyPitch (h, note);
                if (pitch < 0)
                    continue;

                // Two harmonies that snap to the same pitch would double a note-on. Only the first
                // is sent and stored, so numNotes never exceeds numHarmonies.
                bool already = false;
                for (int i = 0; i < chord.numNotes; ++i)
                    already = already || chord.notes[i] == pitch;
                if (already)
                    continue;

                chord.notes[chord.numNotes++] = pitch;
                PassingNotes::addNoteOn (ownOutput, channel, pitch, velocity, p);
                // room drops only for harmonies actually sent. For example, with room 7, a
                // three-note chord leaves 4, and the next note-on then passes alone.
                --room;
            }
        }
        else if (message.isNoteOff())
        {
            const auto place = heldChords.findFirst (note, channel);
            if (place >= 0)
                endChord (place, channel, juce::jmin (127, (int) message.getVelocity()), p);
        }
        else if (message.isAftertouch())
        {
            const auto place = heldChords.findFirst (note, channel);
            if (place < 0)
                continue;

            const auto& chord = heldChords[place].value;
            // Aftertouch goes to all of a chord's notes or to none of them.
            if (room < chord.numNotes)
                continue;
            room -= chord.numNotes;
            for (int i = 0; i < chord.numNotes; ++i)
                PassingNotes::addAftertouch (ownOutput, channel, chord.notes[i], message.getAfterTouchValue(), p);
        }
    }

    // The incoming notes stay; their harmonies go in beside them.
    mergeOwnOutputIntoSpan (buffer, startSample, numSamples);
}

int ChordMidiModule::getNumHeldChords() const
{
    const juce::ScopedLock sl (lock);
    return heldChords.count();
}

//==============================================================================
size_t ChordMidiModule::writeModuleData (uint8_t* destination)
{
    const juce::ScopedLock sl (lock);
    LittleEndianWriter w (destination, imageSize);

    for (int i = 0; i < numHarmonies; ++i)
    {
        w.writeInt32 (harmonyStride * (size_t) i, harmonies[i].interval);
        w.writeBool (harmonyStride * (size_t) i + 4, harmonies[i].on);
    }

    return imageSize;
}

void ChordMidiModule::setModuleData (const juce::MemoryBlock& block)
{
    // Read as a stream: whatever a short block lacks reads as 0 and off.
    LittleEndianReader r (block);
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < numHarmonies; ++i)
    {
        const auto base = harmonyStride * (size_t) i;
        // Stored intervals are clamped to -14..14, like editor edits. The switch is read as
        // stored, so an interval of 0 may still be on.
        harmonies[i].interval = clampInterval (PassingNotes::readStreamInt32 (r, base));
        harmonies[i].on = PassingNotes::readStreamBool (r, base + 4);
    }
}

std::function<void()> ChordMidiModule::keepLiveNotes()
{
    return keepLiveNotesWith (heldChords);
}

//==============================================================================
void ChordMidiModule::addParameterNames (juce::Array<ModuleParameter>& names, bool)
{
    for (int i = 0; i < numHarmonies; ++i)
        names.add ({ i, "Harmony " + juce::String (i + 1) });
}

bool ChordMidiModule::applyParameter (int index, float value, int)
{
    if (! isHarmonyIndex (index))
        return false;

    // Maps 0..1 onto -14..14 in 29 steps, rounding half up. 0 gives -14; 0.5 gives trunc (14.5) -
    // 14 = 0, which is off; 1 gives 14.
    const auto interval = (int) std::trunc (28.0f * value + 0.5f) - 14;
    harmonies[index] = { interval, interval != 0 };
    return true;
}

void ChordMidiModule::setHarmonyInterval (int index, int interval, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        if (isHarmonyIndex (index))
            harmonies[index].interval = clampInterval (interval);
    }

    if (! dontNotify)
        commitChangeDeferred ("Chord harmony #" + juce::String (index + 1));
}

void ChordMidiModule::setHarmony (int index, int interval, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        if (isHarmonyIndex (index))
        {
            harmonies[index].interval = clampInterval (interval);
            harmonies[index].on = harmonies[index].interval != 0;
        }
    }

    if (! dontNotify)
        commitChangeDeferred ("Chord harmony #" + juce::String (index + 1));
}

void ChordMidiModule::setHarmonyOn (int index, bool on, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        if (isHarmonyIndex (index))
            harmonies[index].on = on;
    }

    if (! dontNotify)
        commitChange ("Chord harmony #" + juce::String (index + 1));
}

ChordHarmony ChordMidiModule::getHarmony (int index) const
{
    const juce::ScopedLock sl (lock);
    // An index outside 0..4 answers a default harmony: interval 0, off.
    return isHarmonyIndex (index) ? harmonies[index] : ChordHarmony {};
}
