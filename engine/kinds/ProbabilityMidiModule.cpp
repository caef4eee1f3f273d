/*
 * Filters the notes of each span by chance. processSpan walks the span's events in order, advances
 * a timed progression up to each event, judges each note-on against the current step's
 * probability, and collects everything that passes in ownOutput, which then replaces the span in
 * the buffer. The held-note table ties each note-off and aftertouch to the outcome of its note-on,
 * and the decision list records every judgement for the editor. Steps move by time or by received
 * notes and wrap within the length.
 */
#include "ProbabilityMidiModule.h"

#include "LittleEndian.h"
#include "StepJumps.h"

#include <cmath>

namespace
{
    // Image layout: the length word at byte 0, then eight 64-bit doubles from byte 4, so 4 + 8 × 8
    // = 68 bytes.
    constexpr size_t lengthOffset = 0;
    constexpr size_t firstProbabilityOffset = 4;

    bool isStep (int step) noexcept { return step >= 0 && step < ProbabilityMidiModule::numProbabilities; }
}

ProbabilityMidiModule::ProbabilityMidiModule (ModuleContext* contextToUse, ChangeCallback callback)
    : ModuleKind (contextToUse, std::move (callback), ModuleMode::Transpose, ProgressionType::TimePeriod)
{
    // Every step starts at probability 1, so all notes pass until a chance is set.
    probabilities.fill (1.0);
    saveState();
}

//==============================================================================
void ProbabilityMidiModule::processSpan (juce::MidiBuffer& buffer, int numSamples, int64_t, int startSample, bool)
{
    // A requested stop goes through restart() before stopping; a requested pause stops at once and
    // keeps the current step.
    const auto state = runState.load();
    if (state == ModuleRunState::StopRequested)
    {
        restart();
        runState = ModuleRunState::Stopped;
    }
    else if (state == ModuleRunState::PauseRequested)
    {
        runState = ModuleRunState::Stopped;
    }

    // ownOutput is cleared first, so it holds only this span's events.
    ownOutput.clear();
    takeSpanTiming();

    const auto spanEnd = startSample + numSamples;
    const bool timed = progression.type == ProgressionType::TimePeriod;
    const bool noteDriven = progression.type == ProgressionType::NoteReceived;
    // last holds the previous event's position, so the progression advances by the gaps between
    // events. For a 512-sample span from 0 with events at 100 and 250, it advances 100, then 150,
    // then 262 after the loop.
    int last = startSample;

    for (EventStorage::Reader it (buffer, startSample); it.position() < spanEnd; it.advance())
    {
        const auto message = it.view();
        const auto p = message.position;

        // A step that falls at or before this event is taken first.
        if (timed && runState.load() == ModuleRunState::Running)
            advanceTimedProgressionInSpan (p - last);

        if (message.isNoteOn())
        {
            // The note is handed to the base's trigger handling before it is judged, so any step
            // change that handling causes applies to this very note.
            if (noteDriven)
                handleTriggerNote (message.toMessage());

            // The draw lies in [0, 1), so a probability of 1 always passes; currentStep must stay
            // below the length, which is at most 8.
            const bool passed = probabilities[(size_t) currentStep] >= getRandom().nextDouble();
            if (passed)
                ownOutput.addEvent (message.data, message.numBytes, p);

            // A full table leaves the note untracked: its note-off then
            // finds no place and passes, so a passed note never hangs.
            heldNotes.add (message.getNoteNumber(), message.getChannel(), passed);
            // Every judged note-on is recorded, whether or not it passed.
            decisions.add ({ message.getNoteNumber(), passed });
        }
        else if (message.isNoteOff())
        {
            // A note-off matches the first held entry with the same note and channel; a negative
            // index means no entry was found.
            const auto index = heldNotes.findFirst (message.getNoteNumber(), message.getChannel());

            if (index >= 0)
            {
                const bool passed = heldNotes[index].value;
                // The entry is removed so that a later note-on of the same key gets its own
                // outcome.
                heldNotes.remove (index);

                if (passed)
                    ownOutput.addEvent (message.data, message.numBytes, p);
            }
            else
            {
                // Its note-on may have passed before this module saw it.
                ownOutput.addEvent (message.data, message.numBytes, p);
            }
        }
        else if (message.isAftertouch())
        {
            const auto index = heldNotes.findFirst (message.getNoteNumber(), message.getChannel());
            // Aftertouch passes only for a tracked note that passed; aftertouch for an untracked
            // note is dropped.
            if (index >= 0 && heldNotes[index].value)
                ownOutput.addEvent (message.data, message.numBytes, p);
        }
        else
        {
            // Everything else passes unchanged, at its original position.
            ownOutput.addEvent (message.data, message.numBytes, p);
        }

        last = p;
    }

    // The progression advances over what is left of the span after the last event, or over the
    // whole span when it holds no events.
    if (timed && runState.load() == ModuleRunState::Running)
        advanceTimedProgressionInSpan (spanEnd - last);

    replaceSpanWithOwnOutput (buffer, startSample, numSamples);
}

//==============================================================================
bool ProbabilityMidiModule::isProgressionTypeAllowed (int type)
{
    return type == (int) ProgressionType::TimePeriod || type == (int) ProgressionType::NoteReceived;
}

int ProbabilityMidiModule::getNumSteps()
{
    const juce::ScopedLock sl (lock);
    return length;
}

void ProbabilityMidiModule::advanceVoice (int voice)
{
    const juce::ScopedLock sl (lock);

    // The step wraps to 0 after the last one: with length 4, step 3 goes to 0. A negative step
    // also goes to 0.
    if (voice == 0)
        currentStep = (currentStep + 1 >= length || currentStep < 0) ? 0 : currentStep + 1;
}

void ProbabilityMidiModule::advanceVoicesBy (uint64_t steps)
{
    if (steps == 0)
        return;

    const juce::ScopedLock sl (lock);
    // The first step goes through advanceVoice, which fixes an out-of-range step;
    // step_jumps::cycle then moves the remaining steps − 1 within the length. The lock is a
    // reentrant CriticalSection, so advanceVoice can take it again.
    advanceVoice (0);
    step_jumps::cycle (currentStep, length, steps - 1);
}

void ProbabilityMidiModule::resetVoices()
{
    const juce::ScopedLock sl (lock);
    currentStep = 0;
}

std::function<void()> ProbabilityMidiModule::keepLiveNotes()
{
    // The held-note table is copied now and put back after the base's own notes are restored.
    return keepLiveNotesWith (heldNotes);
}

//==============================================================================
size_t ProbabilityMidiModule::writeModuleData (uint8_t* destination)
{
    const juce::ScopedLock sl (lock);
    LittleEndianWriter w (destination, imageSize);
    w.writeInt32 (lengthOffset, length);

    for (int k = 0; k < numProbabilities; ++k)
        w.writeFloat64 (firstProbabilityOffset + 8 * (size_t) k, probabilities[(size_t) k]);

    return imageSize;
}

void ProbabilityMidiModule::setModuleData (const juce::MemoryBlock& block)
{
    const LittleEndianReader r (block);

    // Chances outside 0..1 judge like 0 or 1; one that is not a number would
    // block every note, so it leaves the current one.
    auto take = [this] (int step, double value)
    {
        if (std::isfinite (value))
            probabilities[(size_t) step] = juce::jlimit (0.0, 1.0, value);
    };

    const juce::ScopedLock sl (lock);

    // The 8-byte form is one double at byte 0 and sets the length to 1; the other seven chances
    // are left untouched.
    if (block.getSize() == singleProbabilityImageSize)
    {
        take (0, r.readFloat64 (0));
        length = 1;
    }
    else if (block.getSize() == imageSize)
    {
        // A length beyond the eight probabilities would read past them.
        length = juce::jlimit (1, numProbabilities, (int) r.readInt32 (lengthOffset));

        for (int k = 0; k < numProbabilities; ++k)
            take (k, r.readFloat64 (firstProbabilityOffset + 8 * (size_t) k));
    }
    else
    {
        return;
    }

    // A shorter length brings a step that now lies past the end back to 0.
    if (currentStep >= length)
        currentStep = 0;
}

//==============================================================================
void ProbabilityMidiModule::setProbability (int step, double probability, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        if (isStep (step) && std::isfinite (probability))
            probabilities[(size_t) step] = juce::jlimit (0.0, 1.0, probability);
    }

    if (! dontNotify)
        commitChangeDeferred ("Probability " + juce::String (step + 1));
}

void ProbabilityMidiModule::setLength (int newLength)
{
    const juce::ScopedLock sl (lock);
    // A length of 0 becomes 1, and a length of 12 becomes 8.
    length = juce::jlimit (1, numProbabilities, newLength);

    if (currentStep >= length)
        currentStep = 0;
}

double ProbabilityMidiModule::getProbability (int step) const
{
    const juce::ScopedLock sl (lock);
    return isStep (step) ? probabilities[(size_t) step] : 0.0;
}

int ProbabilityMidiModule::getCurrentStep() const
{
    const juce::ScopedLock sl (lock);
    return currentStep;
}

ProbabilityMidiModule::Decisions ProbabilityMidiModule::getDecisions() const
{
    const juce::ScopedLock sl (lock);
    return decisions.get();
}

int ProbabilityMidiModule::getDecisionCounter() const
{
    const juce::ScopedLock sl (lock);
    // This count moves on with every decision added, even when older entries have dropped out of
    // the ten that are kept.
    return decisions.numAdded();
}

ProbabilityMidiModule::Decisions ProbabilityMidiModule::takeNewDecisions (int& numNew)
{
    const juce::ScopedLock sl (lock);
    return decisions.take (numNew);
}

//==============================================================================
void ProbabilityMidiModule::addParameterNames (juce::Array<ModuleParameter>& names, bool)
{
    // Names are numbered from 1, while applyParameter takes indices 0..7 for the same steps.
    for (int k = 0; k < numProbabilities; ++k)
        names.add ({ k, "Probability " + juce::String (k + 1) });
}

bool ProbabilityMidiModule::applyParameter (int index, float value, int)
{
    // An index outside 0..7 is refused with false, so the caller knows nothing was applied.
    if (! isStep (index))
        return false;

    probabilities[(size_t) index] = (double) value;

    return true;
}
