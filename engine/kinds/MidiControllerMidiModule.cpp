/*
 * Turns incoming note-ons into voice pitches. handleTriggerNote stores each note's distance from
 * the MIDI root note in every voice whose channel filter accepts it, then passes the message on to
 * the base. getVoicePitch reads those stored offsets back. The 32-byte image holds one pitch word
 * per voice from offset 0 and the root note at offset 28; setModuleData takes only the root from
 * it and restorePlayPositions takes only the pitches. The pitches and the root are read and
 * written under the base's lock.
 */
#include "MidiControllerMidiModule.h"

#include "LittleEndian.h"
#include "music/MusicText.h"

namespace
{
    // Byte offset of the root note in the image, after the per-voice pitch words, which start at 0
    // and take four bytes each.
    constexpr size_t rootNoteOffset = 28;

    bool isMidiNote (int note) noexcept { return note >= 0 && note <= 127; }
}

MidiControllerMidiModule::MidiControllerMidiModule (ModuleContext* contextToUse, ChangeCallback callback)
    : MidiModule (contextToUse, std::move (callback), (int) ProgressionType::NoteReceived)
{
    saveState();
}

MidiControllerMidiModule::~MidiControllerMidiModule()
{
    stopTimer();
}

std::array<bool, MidiModule::numVoices> MidiControllerMidiModule::handleTriggerNote (const juce::MidiMessage& message)
{
    const juce::ScopedLock sl (lock);

    if (message.isNoteOn())
    {
        const auto channel = message.getChannel();
        // With the default root 36, note 43 gives pitch 7 and note 29 gives -7, so notes below the
        // root give negative pitches.
        const auto pitch = message.getNoteNumber() - midiRootNote;

        for (int v = 0; v < numVoices; ++v)
        {
            // A filter of 0 accepts every channel; any other value accepts only the matching
            // channel (JUCE numbers channels 1..16).
            const auto filter = progression.channelFilter[v];
            if (filter == 0 || filter == channel)
                pitches[v] = pitch;
        }
    }

    // Note-offs and other messages reach only the base, and the returned trigger flags always come
    // from the base.
    return MidiModule::handleTriggerNote (message);
}

bool MidiControllerMidiModule::isProgressionTypeAllowed (int type)
{
    return type == (int) ProgressionType::NoteReceived;
}

size_t MidiControllerMidiModule::writeModuleData (uint8_t* destination)
{
    const juce::ScopedLock sl (lock);
    // The writer is bounded to the 32-byte image, so the caller's buffer must hold at least that
    // many bytes.
    LittleEndianWriter w (destination, imageSize);
    for (int v = 0; v < numVoices; ++v)
        w.writeInt32 (4 * (size_t) v, pitches[v]);
    w.writeInt32 (rootNoteOffset, midiRootNote);
    return imageSize;
}

void MidiControllerMidiModule::setModuleData (const juce::MemoryBlock& block)
{
    // A block of any other size is ignored and leaves the root unchanged.
    if (block.getSize() != imageSize)
        return;

    // The root is read before the lock is taken, so the lock covers only the assignment.
    const auto root = LittleEndianReader (block).readInt32 (rootNoteOffset);
    const juce::ScopedLock sl (lock);
    // A root outside 0..127 is dropped and the previous root stays.
    if (isMidiNote (root))
        midiRootNote = root;
}

void MidiControllerMidiModule::restorePlayPositions (const juce::MemoryBlock& block)
{
    if (block.getSize() != imageSize)
        return;

    LittleEndianReader r (block);
    const juce::ScopedLock sl (lock);
    for (int v = 0; v < numVoices; ++v)
        pitches[v] = clampPitchOffset (r.readInt32 (4 * (size_t) v));
}

juce::Array<int> MidiControllerMidiModule::getAllowedModes()
{
    return { (int) ModuleMode::Generate };
}

double MidiControllerMidiModule::getVoicePitch (int voice)
{
    const juce::ScopedLock sl (lock);
    // A voice outside the voice range reads as pitch 0.
    return (voice >= 0 && voice < numVoices) ? (double) pitches[voice] : 0.0;
}

std::unique_ptr<MidiModule> MidiControllerMidiModule::clone()
{
    // The clone shares the context and has no change callback; its constructor starts it with zero
    // pitches and the default root 36.
    return std::make_unique<MidiControllerMidiModule> (context, nullptr);
}

void MidiControllerMidiModule::setRootNote (int note)
{
    {
        // The inner scope releases the lock before commitChange reports the change.
        const juce::ScopedLock sl (lock);
        if (isMidiNote (note))
            midiRootNote = note;
    }

    commitChange ("MIDI root note " + noteNumberToName (note));
}

int MidiControllerMidiModule::getRootNote() const
{
    const juce::ScopedLock sl (lock);
    return midiRootNote;
}
