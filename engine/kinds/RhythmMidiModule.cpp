/*
 * Stores a Beat rhythm as a little-endian image, builds Euclidean patterns, and carries out voice
 * 0's stepping, random morphing, state loading and the editor's edits. Editor setters change
 * `data` under the module lock, then report a named change, some at once and some deferred. On the
 * audio side, advanceVoice and advanceVoicesBy move voice 0 and, on each wrap, call
 * countMorphLoop, which flips unlocked steps every `changeFrequency` loops. setModuleData clamps
 * the fixed part of a block and then reads the optional tail field by field while bytes remain.
 */
#include "RhythmMidiModule.h"

#include "LittleEndian.h"
#include "StageSequence.h"
#include "StepJumps.h"

#include <cmath>

namespace
{
    // Layout of the data image.
    constexpr size_t stepStride = 24;
    // The header starts right after the 32 step records of 24 bytes each: 32 × 24 = 768.
    constexpr size_t positionOffset = 768;
    constexpr size_t lengthOffset = 772;
    constexpr size_t euclideanOffset = 776;
    constexpr size_t pulsesOffset = 780;
    constexpr size_t rotationOffset = 784;
    // Equal to rawSize, so the tail starts here and a raw block ends just before it.
    constexpr size_t rearrangeOffset = 792;
    constexpr size_t morphOffset = 796;
    // The morph flag takes one byte, so this int32 and the ones after it sit unaligned.
    constexpr size_t changesOffset = 797;
    constexpr size_t frequencyOffset = 801;
    // One byte per step, 805 to 836; followPitch's byte at 837 makes the 838-byte image.
    constexpr size_t locksOffset = 805;
    constexpr size_t followPitchOffset = 837;

    // Checks only the array bounds, not the current length.
    bool isStep (int step) noexcept { return step >= 0 && step < RhythmSequenceData::maxSteps; }

    bool isRearrangeMode (int mode) noexcept
    {
        return mode >= (int) RearrangeMode::Mask && mode <= (int) RearrangeMode::HoldAll;
    }

    bool isHoldMode (int mode) noexcept
    {
        return mode == (int) RearrangeMode::HoldOne || mode == (int) RearrangeMode::HoldAll;
    }

    // C++ `%` keeps the sign of `value`, so -3 with divisor 8 gives -3 and then 5. The divisor
    // must not be 0.
    int nonNegativeModulo (int value, int divisor) noexcept
    {
        const auto r = value % divisor;
        return r < 0 ? r + divisor : r;
    }

    // One-based, for the change names shown to the user.
    juce::String stepName (int step) { return juce::String (step + 1); }
}

//==============================================================================
juce::MemoryBlock RhythmSequenceData::toImage() const
{
    return imageOf (*this);
}

void RhythmSequenceData::writeImage (LittleEndianWriter& w) const
{

    for (int i = 0; i < maxSteps; ++i)
    {
        // Each step record is the on byte at `base`, the gate factor at +8 and the velocity factor
        // at +16.
        const auto base = stepStride * (size_t) i;
        w.writeBool (base, steps[i].on);
        w.writeFloat64 (base + 8, steps[i].gateFactor);
        w.writeFloat64 (base + 16, steps[i].velocityFactor);
    }

    w.writeInt32 (positionOffset, position);
    w.writeInt32 (lengthOffset, length);
    w.writeBool (euclideanOffset, euclidean);
    w.writeInt32 (pulsesOffset, pulses);
    w.writeInt32 (rotationOffset, rotation);

    w.writeInt32 (rearrangeOffset, rearrangeMode);
    w.writeBool (morphOffset, morph);
    w.writeInt32 (changesOffset, changesPerLoop);
    w.writeInt32 (frequencyOffset, changeFrequency);

    for (int i = 0; i < maxSteps; ++i)
        w.writeBool (locksOffset + (size_t) i, locked[i]);

    w.writeBool (followPitchOffset, followPitch);
}

void buildEuclideanPattern (RhythmSequenceData& data, int length, int pulses, int rotation)
{
    if (length < 1 || length > RhythmSequenceData::maxSteps || pulses <= 0 || pulses > length)
        return;

    // Stored before the flag is checked, so a non-Euclidean rhythm keeps these numbers for a later
    // switch.
    data.length = length;
    data.pulses = pulses;
    data.rotation = nonNegativeModulo (rotation, length);

    if (! data.euclidean)
        return;

    // Pulse k sits at k * e + min (k, d): the first d gaps are one step longer.
    bool pattern[RhythmSequenceData::maxSteps] {};
    const auto e = length / pulses;
    const auto d = length % pulses;

    // Example: length 8, pulses 3 gives e = 2 and d = 2, so pulses land on 0, 3 and 6. The last
    // index is length - e, always below length. Steps from length up to 31 are never written.
    for (int k = 0; k < pulses; ++k)
        pattern[k * e + juce::jmin (k, d)] = true;

    // Turned forward: pattern place l lands on step l + rotation.
    for (int l = 0; l < length; ++l)
        data.steps[(l + data.rotation) % length].on = pattern[l];
}

//==============================================================================
RhythmMidiModule::RhythmMidiModule (ModuleContext* contextToUse, ChangeCallback callback)
    : ModuleKind (contextToUse, std::move (callback), Branching::none)
{
    // `euclidean` starts true, so the first saved state already holds the 3-in-8 pattern.
    buildEuclideanPattern (data, 8, 3, 0);
    saveState();
}

std::function<void()> RhythmMidiModule::keepLiveNotes()
{
    // Takes copies of the note tables and the last note-on now. The returned function runs the
    // base restorer first and then puts these back.
    return [this, base = MidiModule::keepLiveNotes(), pending = pendingNotes, started = startedNotes,
            hadNoteOn = hasLastNoteOn, noteOn = lastNoteOn]
    {
        base();
        pendingNotes = pending;
        startedNotes = started;
        hasLastNoteOn = hadNoteOn;
        lastNoteOn = noteOn;
    };
}

int RhythmMidiModule::getPosition() const
{
    const juce::ScopedLock sl (lock);
    return data.position;
}

bool RhythmMidiModule::isCurrentStepOn() const noexcept
{
    // Steps past the length count as off, whatever their stored flag.
    return data.position >= 0 && data.position < data.length && isStep (data.position)
        && data.steps[data.position].on;
}

//==============================================================================
double RhythmMidiModule::soundingFactor (Factor which)
{
    // Checks only the array bound, so a position past the length still reads that step's factors.
    return isStep (data.position) ? factorOf (data.steps[data.position], which) : 0.0;
}

bool RhythmMidiModule::isProgressionTypeAllowed (int type)
{
    return type == (int) ProgressionType::TimePeriod || type == (int) ProgressionType::NoteReceived;
}

int RhythmMidiModule::getNumSteps()
{
    const juce::ScopedLock sl (lock);
    return data.length;
}

double RhythmMidiModule::getVoicePitch (int)
{
    // This kind has no pitch of its own; every voice reports 0.
    return 0.0;
}

void RhythmMidiModule::advanceVoice (int voice)
{
    // Only voice 0 walks the rhythm; other voices are ignored.
    if (voice != 0)
        return;

    const juce::ScopedLock sl (lock);

    // >= rather than ==, so a position never runs past the length.
    if (++data.position >= data.length || data.position < 0)
    {
        data.position = 0;
        // Each wrap counts as one completed loop for morphing.
        countMorphLoop();
    }
}

void RhythmMidiModule::advanceVoicesBy (uint64_t steps)
{
    if (steps == 0)
        return;

    const juce::ScopedLock sl (lock);
    // The first step goes through advanceVoice, so a wrap there is counted as a morph loop. The
    // remaining steps - 1 go to step_jumps::cycle, whose result is taken as the number of further
    // wraps.
    advanceVoice (0);
    const auto loops = step_jumps::cycle (data.position, data.length, steps - 1);

    if (! data.morph || loops == 0)
        return;

    // countMorphLoop once per loop; after the first the counter counts from
    // within the frequency. Each morph flips steps anew.
    countMorphLoop();
    const auto morphs = step_jumps::cycle (loopCounter, data.changeFrequency, loops - 1);
    if (data.changesPerLoop > 0)
        for (auto m = juce::jmin (morphs, step_jumps::maxReplayedRandomSteps); m > 0; --m)
            applyMorphChanges();
}

void RhythmMidiModule::resetVoices()
{
    const juce::ScopedLock sl (lock);
    data.position = 0;
    // A reset counts as a completed loop, just as a wrap does.
    countMorphLoop();
}

void RhythmMidiModule::countMorphLoop()
{
    if (! data.morph)
        return;

    // Example with frequency 2: the first loop raises the counter to 1 and nothing changes; the
    // second reaches 2, flips steps and resets it to 0.
    if (++loopCounter >= data.changeFrequency)
    {
        applyMorphChanges();
        loopCounter = 0;
    }
}

void RhythmMidiModule::applyMorphChanges()
{
    const auto numSteps = juce::jlimit (0, RhythmSequenceData::maxSteps, data.length);
    if (numSteps < 1)
        return;

    int n = 0;
    // The unlocked steps among the first `length` are gathered into morphScratch; locked and
    // out-of-length steps are never drawn.
    for (int i = 0; i < numSteps; ++i)
        if (! data.locked[i])
            morphScratch[n++] = i;

    if (n == 0 || data.changesPerLoop <= 0)
        return;

    // Each change flips a different unlocked step: a drawn step is swapped to
    // the end of the list and the list shrinks.
    auto& rng = getRandom();

    // A step is never flipped twice in one pass. When changesPerLoop exceeds the unlocked count,
    // the break at n == 1 stops after every unlocked step has flipped once.
    for (int change = 0; change < data.changesPerLoop; ++change)
    {
        const auto k = rng.nextInt (n);
        const auto s = morphScratch[k];

        if (s >= 0 && s < data.length)
        {
            // Clearing the flag keeps later length changes from rebuilding the pattern over the
            // flipped steps.
            data.euclidean = false;
            data.steps[s].on = ! data.steps[s].on;
        }

        std::swap (morphScratch[k], morphScratch[n - 1]);

        if (n == 1)
            break;

        --n;
    }
}

int RhythmMidiModule::getChangesPerCycle()
{
    const juce::ScopedLock sl (lock);
    return data.changesPerLoop;
}

void RhythmMidiModule::setChangesPerCycle (int changes)
{
    const juce::ScopedLock sl (lock);
    // Stored as given and not reported; applyMorphChanges treats 0 or less as no changes.
    data.changesPerLoop = changes;
}

//==============================================================================
void RhythmMidiModule::setModuleData (const juce::MemoryBlock& block)
{
    const auto size = block.getSize();
    // A block shorter than the raw part changes nothing.
    if (size < RhythmSequenceData::rawSize)
        return;

    LittleEndianReader r (block);
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < RhythmSequenceData::maxSteps; ++i)
    {
        const auto base = stepStride * (size_t) i;
        auto& step = data.steps[i];
        step.on = r.readBool (base);

        // Each factor goes through takeStageFactor together with the value already held.
        step.gateFactor = takeStageFactor (step.gateFactor, r.readFloat64 (base + 8));
        step.velocityFactor = takeStageFactor (step.velocityFactor, r.readFloat64 (base + 16));
    }

    // Stored numbers are pulled into range so that no step index, modulo or
    // pattern can leave the 32 steps.
    data.length = juce::jlimit (1, RhythmSequenceData::maxSteps, r.readInt32 (lengthOffset));
    data.euclidean = r.readBool (euclideanOffset);
    data.pulses = juce::jlimit (1, data.length, r.readInt32 (pulsesOffset));
    data.rotation = juce::jlimit (0, data.length - 1, r.readInt32 (rotationOffset));
    // The position is not read from the block; the current one is wrapped into the new length, so
    // 10 at length 8 becomes 2.
    data.position = nonNegativeModulo (data.position, data.length);

    // The tail, field by field while bytes are left. An unknown rearrange
    // mode ends the reading and leaves the later fields as they are; an
    // int32 cut short reads as 0 and ends it.
    auto left = [size] (size_t offset) { return offset < size ? size - offset : (size_t) 0; };

    if (left (rearrangeOffset) < 4)
        return;

    const auto newMode = r.readInt32 (rearrangeOffset);
    if (! isRearrangeMode (newMode))
        return;

    // May drop waiting notes and end held ones when this switches between Mask and a Hold mode.
    applyRearrangeMode (newMode);

    if (left (morphOffset) == 0)
        return;

    data.morph = r.readBool (morphOffset);

    if (left (changesOffset) == 0)
        return;

    data.changesPerLoop = left (changesOffset) < 4 ? 0 : juce::jlimit (0, RhythmSequenceData::maxSteps, r.readInt32 (changesOffset));

    if (left (changesOffset) < 4 || left (frequencyOffset) == 0)
        return;

    // Below one loop would change the rhythm on every reset and wrap.
    data.changeFrequency = left (frequencyOffset) < 4
                               ? 1
                               : juce::jlimit (1, RhythmSequenceData::maxChangeFrequency, r.readInt32 (frequencyOffset));

    if (left (frequencyOffset) < 4)
        return;

    // A partial lock list updates only the steps whose bytes are present; the rest keep their
    // flags.
    for (int i = 0; i < RhythmSequenceData::maxSteps; ++i)
    {
        if (left (locksOffset + (size_t) i) == 0)
            return;

        data.locked[i] = r.readBool (locksOffset + (size_t) i);
    }

    if (left (followPitchOffset) > 0)
        data.followPitch = r.readBool (followPitchOffset);
}

void RhythmMidiModule::restorePlayPositions (const juce::MemoryBlock& block)
{
    if (block.getSize() != RhythmSequenceData::rawSize)
        return;

    LittleEndianReader r (block);
    const auto position = r.readInt32 (positionOffset);

    const juce::ScopedLock sl (lock);

    // A negative stored position is ignored. Otherwise it is wrapped, so 13 at length 8 becomes 5.
    if (position >= 0)
        data.position = position % data.length;
}

//==============================================================================
void RhythmMidiModule::setSequenceLength (int length, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);

        // For example, 40 becomes 32 and 0 becomes 1.
        const auto newLength = juce::jlimit (1, RhythmSequenceData::maxSteps, length);
        data.length = newLength;
        data.position = nonNegativeModulo (data.position, newLength);

        if (data.euclidean)
        {
            // Pulses and rotation shrink to fit the shorter rhythm before the rebuild.
            data.pulses = juce::jmin (data.pulses, newLength);
            data.rotation = juce::jmin (data.rotation, newLength - 1);
            rebuildEuclidean();
        }
    }

    // Reported after the lock is released.
    if (! dontNotify)
        commitChangeDeferred ("Beat sequence length");
}

void RhythmMidiModule::setStageOn (int step, bool on, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);

        if (step >= 0 && step < data.length && isStep (step))
        {
            // Editing a step by hand ends Euclidean mode, so later length changes no longer
            // rebuild the pattern.
            data.euclidean = false;
            data.steps[step].on = on;
        }
    }

    if (! dontNotify)
        commitChange ("Beat step " + stepName (step) + (on ? " on" : " off"));
}

void RhythmMidiModule::rebuildEuclidean()
{
    const auto length = juce::jlimit (1, RhythmSequenceData::maxSteps, data.length);
    // The clamps keep the pulses between 1 and the length, so buildEuclideanPattern's guard always
    // passes and stores the values. For example, pulses 0 becomes 1.
    buildEuclideanPattern (data, length, juce::jlimit (1, length, data.pulses),
                           juce::jlimit (0, length - 1, data.rotation));
}

void RhythmMidiModule::setRhythmType (RhythmType type)
{
    {
        const juce::ScopedLock sl (lock);

        // Custom clears both flags; each other type sets only its own flag.
        data.euclidean = (type == RhythmType::Euclidean);
        data.morph = (type == RhythmType::Morph);

        if (data.euclidean)
            rebuildEuclidean();
    }

    // The rebuilt pattern is in this report: no second one for it.
    commitChange ("Beat Euclidean mode");
}

RhythmMidiModule::RhythmType RhythmMidiModule::getRhythmType() const
{
    const juce::ScopedLock sl (lock);

    if (data.euclidean)
        return RhythmType::Euclidean;

    return data.morph ? RhythmType::Morph : RhythmType::Custom;
}

void RhythmMidiModule::setEuclideanPulses (int pulses)
{
    const juce::ScopedLock sl (lock);
    // Stored raw and clamped by the rebuild: 12 pulses at length 8 become 8.
    data.pulses = pulses;
    rebuildEuclidean();
    commitChangeDeferred ("Beat Euclidean rhythm");
}

void RhythmMidiModule::setEuclideanRotation (int rotation)
{
    const juce::ScopedLock sl (lock);
    data.rotation = rotation;
    rebuildEuclidean();
    commitChangeDeferred ("Beat Euclidean rhythm");
}

void RhythmMidiModule::setChangesPerLoop (int changes)
{
    const juce::ScopedLock sl (lock);
    // Not clamped here; morphing treats 0 or less as no changes.
    data.changesPerLoop = changes;
    commitChangeDeferred ("Beat changes per loop");
}

void RhythmMidiModule::setChangeFrequency (int frequency)
{
    const juce::ScopedLock sl (lock);
    // At least one loop between changes.
    data.changeFrequency = juce::jmax (1, frequency);
    commitChangeDeferred ("Beat change frequency");
}

void RhythmMidiModule::setStepGateFactor (int step, double factor)
{
    const juce::ScopedLock sl (lock);

    // Non-finite factors and out-of-range steps are ignored.
    if (isStep (step) && std::isfinite (factor))
        data.steps[step].gateFactor = factor;

    commitChangeDeferred ("Beat note length " + stepName (step));
}

void RhythmMidiModule::setStepVelocityFactor (int step, double factor)
{
    const juce::ScopedLock sl (lock);

    if (isStep (step) && std::isfinite (factor))
        data.steps[step].velocityFactor = factor;

    commitChangeDeferred ("Beat velocity " + stepName (step));
}

void RhythmMidiModule::toggleStepLocked (int step)
{
    // Any step from 0 to 31 can be locked, even past the current length.
    if (! isStep (step))
        return;

    bool nowLocked;

    {
        const juce::ScopedLock sl (lock);
        nowLocked = data.locked[step] = ! data.locked[step];
    }

    commitChange ("Beat step " + stepName (step) + (nowLocked ? " locked" : " unlocked"));
}

void RhythmMidiModule::applyRearrangeMode (int newMode)
{
    if (! isRearrangeMode (newMode))
        return;

    // Only a switch between Mask and a Hold mode flushes the notes; moving between Hold one and
    // Hold all keeps both tables.
    if (isHoldMode (newMode) != isHoldMode (data.rearrangeMode))
    {
        // Waiting notes have not started yet, so they are simply dropped.
        pendingNotes.clear();

        // Their note-offs go out at the start of the next span; the sounding
        // entries go with them so that no note is ended twice.
        startedNotes.forEachUsed ([this] (int, NoteTable::Slot& slot)
        {
            const auto sounding = findSounding (slot.value);
            if (sounding < 0)
                return;   // already ended

            soundingNotes.erase (soundingNotes.begin() + sounding);
            releaseNotes.push_back (slot.value);
        });

        startedNotes.clear();
    }

    data.rearrangeMode = newMode;
}

void RhythmMidiModule::setRearrangeMode (int newMode)
{
    // Checked before the lock, so an unknown mode sends no report.
    if (! isRearrangeMode (newMode))
        return;

    {
        const juce::ScopedLock sl (lock);
        applyRearrangeMode (newMode);
    }

    commitChange ("Beat rearrange mode");
}

void RhythmMidiModule::toggleFollowPitch()
{
    {
        const juce::ScopedLock sl (lock);
        data.followPitch = ! data.followPitch;

        // Turning follow-pitch off leaves the generate flags as they are.
        if (data.followPitch)
        {
            // Passed-through notes must still end once the input is replaced.
            if (generate.keepOriginalNotes)
                releaseHeldNotes();

            generate.keepOriginalNotes = false;
            generate.resetOnIncomingNotes = false;
        }
    }

    commitChange ("Beat follow pitch mode");
}

void RhythmMidiModule::addStartedNote (const GeneratedNote& note)
{
    const juce::ScopedLock sl (lock);
    // The table is keyed by the note's output note and channel.
    startedNotes.add (note.output.note, note.output.channel, note);
}

//==============================================================================
void RhythmMidiModule::addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries)
{
    addSequenceParameterNames (names, withModeEntries, false);
    // Indices 35 to 39 hold the pattern settings, and the loop below gives steps 3 to 34.
    names.add ({ 35, "Sequence length" });
    names.add ({ 36, "Euclid steps" });
    names.add ({ 37, "Euclid rotation" });
    names.add ({ 38, "Number of changes" });
    names.add ({ 39, "Frequency of changes" });

    for (int step = 0; step < RhythmSequenceData::maxSteps; ++step)
        names.add ({ step + 3, "Step " + stepName (step) + " note on" });
}

bool RhythmMidiModule::applyParameter (int index, float value, int)
{
    // Only indices 0 to 39 are handled.
    if (index < 0 || index >= 40)
        return false;

    // Read before any branch; only the index 35 branch changes the length, and it does not use
    // this value.
    const auto numSteps = data.length;

    if (index >= 3 && index <= 34)
    {
        const auto step = index - 3;
        // Step parameters past the current length are ignored.
        if (step < data.length)
        {
            data.steps[step].on = value >= 0.5f;
            data.euclidean = false;
        }
    }
    else if (index == 35)
    {
        // Maps 0 to 1 and 1 to 32. A value of 0.5 gives 16.5, which roundHalfEven takes to 16.
        const auto n = (int) roundHalfEven ((double) (value * 31.0f + 1.0f));
        setSequenceLength (n, true);
    }
    else if (index == 36)
    {
        // For 8 steps and a value of 0.5, 7 × 0.5 + 1 = 4.5 truncates to 4 pulses.
        data.pulses = juce::jlimit (1, numSteps, (int) std::trunc ((float) (numSteps - 1) * value + 1.0f));
        rebuildEuclidean();
    }
    else if (index == 37)
    {
        // For 8 steps a value of 1 gives rotation 7; 0 gives 0.
        data.rotation = juce::jlimit (0, numSteps - 1, (int) std::trunc ((float) (numSteps - 1) * value));
        rebuildEuclidean();
    }
    else if (index == 38)
    {
        // For 8 steps, 8 × 0.5 + 0.5 = 4.5 truncates to 4 changes.
        data.changesPerLoop = (int) std::trunc ((float) numSteps * value + 0.5f);
    }
    else if (index == 39)
    {
        // Maps 0 to 1 and 1 to 8. A value of 0.5 gives 4, so 5 loops.
        data.changeFrequency = (int) std::trunc (7.0f * value + 0.5f) + 1;
    }
    else
    {
        // The remaining indices, 0 to 2, go to the shared sequence parameters.
        setSequenceParameter (index, value, false);
    }

    return true;
}
