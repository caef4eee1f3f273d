/*
 * Runs a step sequence: stages with a pitch, an on switch, a lock flag and note-length and
 * velocity factors, of which the first `length` play, read by voices that each start at their own
 * offset and step forward, wrapping at the length. StepSequenceData packs to and from a fixed
 * little-endian image; applyStepSequenceData takes the pattern from an image or from another
 * module while keeping each voice's distance from its start, and restorePlayPositions takes the
 * positions and the unlocked pitches. In Branch mode the sounding stage comes from the branch
 * module started last. Access to `data` happens under `lock`, and setters that report a change do
 * so after releasing it.
 */
#include "StepSequencerMidiModule.h"

#include "LittleEndian.h"

#include <cmath>

namespace
{
    // Image layout: one 24-byte record per stage from byte 0 (pitch int32 at +0, on and locked
    // bools at +4 and +5, gate and velocity factors float64 at +8 and +16), the length as int32 at
    // 384, then four bytes per voice for its offset from 388 and its position from 416; stage 3
    // starts at byte 72.
    constexpr size_t stageStride = 24;
    constexpr size_t lengthOffset = 384;
    constexpr size_t voiceOffsetsOffset = 388;
    constexpr size_t voicePositionsOffset = 416;

    bool isStage (int stage) noexcept { return stage >= 0 && stage < StepSequenceData::maxStages; }
    bool isVoice (int voice) noexcept { return voice >= 0 && voice < StepSequenceData::numVoices; }
}

//==============================================================================
juce::MemoryBlock StepSequenceData::toImage() const
{
    LittleEndianWriter w (imageSize);

    for (int i = 0; i < maxStages; ++i)
    {
        const auto base = stageStride * (size_t) i;
        const auto& s = stages[i];
        w.writeInt32 (base, s.pitch);
        w.writeBool (base + 4, s.on);
        w.writeBool (base + 5, s.locked);
        w.writeFloat64 (base + 8, s.gateFactor);
        w.writeFloat64 (base + 16, s.velocityFactor);
    }

    w.writeInt32 (lengthOffset, length);

    for (int v = 0; v < numVoices; ++v)
    {
        w.writeInt32 (voiceOffsetsOffset + 4 * (size_t) v, voiceOffsets[v]);
        w.writeInt32 (voicePositionsOffset + 4 * (size_t) v, voicePositions[v]);
    }

    return w.release();
}

StepSequenceData StepSequenceData::fromImage (const juce::MemoryBlock& block)
{
    // Every field is taken as stored, with no range checks; callers route the result through
    // applyStepSequenceData or restorePlayPositions, which do the limiting.
    StepSequenceData d;
    LittleEndianReader r (block);

    for (int i = 0; i < maxStages; ++i)
    {
        const auto base = stageStride * (size_t) i;
        auto& s = d.stages[i];
        s.pitch = r.readInt32 (base);
        s.on = r.readBool (base + 4);
        s.locked = r.readBool (base + 5);
        s.gateFactor = r.readFloat64 (base + 8);
        s.velocityFactor = r.readFloat64 (base + 16);
    }

    d.length = r.readInt32 (lengthOffset);

    for (int v = 0; v < numVoices; ++v)
    {
        d.voiceOffsets[v] = r.readInt32 (voiceOffsetsOffset + 4 * (size_t) v);
        d.voicePositions[v] = r.readInt32 (voicePositionsOffset + 4 * (size_t) v);
    }

    return d;
}

bool StepSequenceData::operator== (const StepSequenceData& o) const noexcept
{
    for (int i = 0; i < maxStages; ++i)
        if (! (stages[i] == o.stages[i]))
            return false;

    for (int v = 0; v < numVoices; ++v)
        if (voiceOffsets[v] != o.voiceOffsets[v] || voicePositions[v] != o.voicePositions[v])
            return false;

    return length == o.length;
}

void setStepSequenceLength (StepSequenceData& data, int length)
{
    // A length outside 1..maxStages leaves everything unchanged. Otherwise offsets and positions
    // past the new end move to its last stage: shortening to 4 takes an offset of 10 and a
    // position of 12 both to 3.
    if (length < 1 || length > StepSequenceData::maxStages)
        return;

    data.length = length;

    for (int v = 0; v < StepSequenceData::numVoices; ++v)
    {
        if (data.voiceOffsets[v] >= length)
            data.voiceOffsets[v] = length - 1;
        if (data.voicePositions[v] >= length)
            data.voicePositions[v] = length - 1;
    }
}

// Copies the pattern (pitches, switches, lock flags, finite factors, length) but not the source's
// positions: each voice keeps its own position, moved by however far its start moves.
void applyStepSequenceData (StepSequenceData& data, const StepSequenceData& source)
{
    for (int i = 0; i < StepSequenceData::maxStages; ++i)
    {
        auto& s = data.stages[i];
        const auto& src = source.stages[i];
        s.pitch = src.pitch;
        s.on = src.on;
        s.locked = src.locked;

        // A factor that is not a number would reach every note it shapes.
        if (std::isfinite (src.gateFactor))
            s.gateFactor = src.gateFactor;
        if (std::isfinite (src.velocityFactor))
            s.velocityFactor = src.velocityFactor;
    }

    // An invalid source length keeps the current one, and the offsets below are checked against
    // whichever length results.
    setStepSequenceLength (data, source.length);
    const auto length = data.length;

    for (int v = 0; v < StepSequenceData::numVoices; ++v)
    {
        // With length 8, old offset 2 and position 5 with new offset 4 give 7; new offset 6 gives
        // 9, past the end, so the voice restarts at 0. An offset outside the length leaves that
        // voice untouched.
        const auto offset = source.voiceOffsets[v];
        if (offset < 0 || offset >= length)
            continue;

        // 64-bit: hostile offsets must not overflow.
        const auto moved = (int64_t) offset + data.voicePositions[v] - data.voiceOffsets[v];
        data.voiceOffsets[v] = offset;
        data.voicePositions[v] = (moved >= 0 && moved < length) ? (int) moved : 0;
    }

    // A position restored against another length may still lie beyond this one.
    for (auto& position : data.voicePositions)
        if (position < 0 || position >= length)
            position = 0;
}

//==============================================================================
StepSequencerMidiModule::StepSequencerMidiModule (ModuleContext* contextToUse, ChangeCallback callback)
    : MidiModule (contextToUse, std::move (callback), (int) ProgressionType::TimePeriod)
{
    saveState();
}

StepSequencerMidiModule::~StepSequencerMidiModule()
{
    stopTimer();
}

int StepSequencerMidiModule::getCurrentStage (int voice)
{
    // When reached from the factor getters this takes the lock a second time, which
    // juce::CriticalSection allows because it is re-entrant; the branch module's lock is then
    // taken while this one is held.
    const juce::ScopedLock sl (lock);

    // In Branch mode the voice argument plays no part: the stage is voice 0's in the branch at
    // lastBranchIndex, clamped into the list, and that module answers the same way if it is itself
    // in Branch mode; no branches, or a module of another kind, give 0.
    if (mode.load() == ModuleMode::Branch)
    {
        if (branchVoices.empty())
            return 0;

        const auto index = (size_t) juce::jlimit (0, (int) branchVoices.size() - 1, lastBranchIndex);
        if (auto* branchModule = dynamic_cast<StepSequencerMidiModule*> (branchVoices[index].module.get()))
            return branchModule->getCurrentStage (0);

        return 0;
    }

    // Outside Branch mode an invalid voice gives stage 0.
    return isVoice (voice) ? data.voicePositions[voice] : 0;
}

// -1 when the stage lies outside the stage array, so the getters below give 0.0 factors and an off
// stage.
int StepSequencerMidiModule::getSoundingStage()
{
    const auto stage = getCurrentStage (0);
    return isStage (stage) ? stage : -1;
}

double StepSequencerMidiModule::getStepGateFactor()
{
    const juce::ScopedLock sl (lock);
    const auto stage = getSoundingStage();
    return stage >= 0 ? data.stages[stage].gateFactor : 0.0;
}

double StepSequencerMidiModule::getStepVelocityFactor()
{
    const juce::ScopedLock sl (lock);
    const auto stage = getSoundingStage();
    return stage >= 0 ? data.stages[stage].velocityFactor : 0.0;
}

bool StepSequencerMidiModule::isCurrentStageOn()
{
    const juce::ScopedLock sl (lock);
    const auto stage = getSoundingStage();
    return stage >= 0 && data.stages[stage].on;
}

bool StepSequencerMidiModule::isProgressionTypeAllowed (int type)
{
    if (mode.load() == ModuleMode::Branch)
        return type == (int) ProgressionType::TimePeriod;

    return type >= 1 && type <= 3;
}

int StepSequencerMidiModule::getNumSteps()
{
    const juce::ScopedLock sl (lock);
    return data.length;
}

// Stage 0's pitch, whatever the length or the voice positions.
int StepSequencerMidiModule::getFirstStagePitch()
{
    const juce::ScopedLock sl (lock);
    return data.stages[0].pitch;
}

double StepSequencerMidiModule::getVoicePitch (int voice)
{
    const juce::ScopedLock sl (lock);

    // An invalid voice, or a position outside the stage array, gives 0.0.
    if (! isVoice (voice))
        return 0.0;

    const auto position = data.voicePositions[voice];
    return isStage (position) ? (double) data.stages[position].pitch : 0.0;
}

void StepSequencerMidiModule::advanceVoice (int voice)
{
    const juce::ScopedLock sl (lock);

    if (! isVoice (voice))
        return;

    auto& position = data.voicePositions[voice];
    // Wraps once the next stage would reach the length, and a negative position also restarts at
    // 0: with length 4, position 3 goes to 0 and 1 goes to 2.
    position = (position + 1 >= data.length || position < 0) ? 0 : position + 1;
}

void StepSequencerMidiModule::resetVoices()
{
    const juce::ScopedLock sl (lock);

    // Each voice goes back to its own start offset rather than to stage 0.
    for (int v = 0; v < StepSequenceData::numVoices; ++v)
        data.voicePositions[v] = data.voiceOffsets[v];
}

juce::Array<int> StepSequencerMidiModule::getAllowedModes()
{
    return { (int) ModuleMode::Generate, (int) ModuleMode::Transpose, (int) ModuleMode::Branch };
}

//==============================================================================
juce::MemoryBlock StepSequencerMidiModule::getModuleData()
{
    const juce::ScopedLock sl (lock);
    return data.toImage();
}

void StepSequencerMidiModule::setModuleData (const juce::MemoryBlock& block)
{
    // Blocks of any other size are dropped; parsing happens before the lock, so only the apply
    // runs under it.
    if (block.getSize() != StepSequenceData::imageSize)
        return;

    const auto source = StepSequenceData::fromImage (block);
    const juce::ScopedLock sl (lock);
    applyStepSequenceData (data, source);
}

void StepSequencerMidiModule::restorePlayPositions (const juce::MemoryBlock& block)
{
    if (block.getSize() != StepSequenceData::imageSize)
        return;

    const auto source = StepSequenceData::fromImage (block);
    const juce::ScopedLock sl (lock);

    // A position is judged by the length it was saved with (applied right
    // after when a state loads), or by ours when that length is no length.
    const auto sourceLength = (source.length >= 1 && source.length <= StepSequenceData::maxStages)
                                  ? source.length : data.length;

    // A saved position outside that length leaves the voice where it is.
    for (int v = 0; v < StepSequenceData::numVoices; ++v)
    {
        const auto position = source.voicePositions[v];
        if (position >= 0 && position < sourceLength)
            data.voicePositions[v] = position;
    }

    // Unlocked stages take the saved pitch; locked ones keep this module's.
    for (int i = 0; i < StepSequenceData::maxStages; ++i)
        if (! data.stages[i].locked)
            data.stages[i].pitch = source.stages[i].pitch;
}

std::unique_ptr<MidiModule> StepSequencerMidiModule::clone()
{
    // The pattern comes through the image, but the copy's voice positions are not taken from it:
    // applyStepSequenceData moves the copy's own by the change in each offset.
    auto copy = std::make_unique<StepSequencerMidiModule> (context, nullptr);
    copy->setModuleData (getModuleData());
    return copy;
}

void StepSequencerMidiModule::copyModuleDataTo (MidiModule& target)
{
    auto* step = dynamic_cast<StepSequencerMidiModule*> (&target);
    // A target of another kind, or this module itself, goes through the base-class copy.
    if (step == nullptr || step == this)
    {
        MidiModule::copyModuleDataTo (target);
        return;
    }

    // No image: this runs on the audio thread whenever a branch starts.
    const juce::ScopedLock sl (lock);
    // This module's lock is held before the target's is taken.
    const juce::ScopedLock targetLock (step->lock);
    applyStepSequenceData (step->data, data);
}

StepSequenceData StepSequencerMidiModule::getData() const
{
    const juce::ScopedLock sl (lock);
    return data;
}

//==============================================================================
void StepSequencerMidiModule::setStagePitch (int stage, int pitch, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        if (isStage (stage))
            data.stages[stage].pitch = pitch;
    }

    if (! dontNotify)
        commitChangeDeferred ("Step pitch #" + juce::String (stage + 1));
}

void StepSequencerMidiModule::setStageGateFactor (int stage, double factor, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        if (isStage (stage) && std::isfinite (factor))
            data.stages[stage].gateFactor = factor;
    }

    if (! dontNotify)
        commitChangeDeferred ("Step note length #" + juce::String (stage + 1));
}

void StepSequencerMidiModule::setStageVelocityFactor (int stage, double factor, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        if (isStage (stage) && std::isfinite (factor))
            data.stages[stage].velocityFactor = factor;
    }

    if (! dontNotify)
        commitChangeDeferred ("Step velocity #" + juce::String (stage + 1));
}

void StepSequencerMidiModule::setStageOn (int stage, bool on)
{
    {
        const juce::ScopedLock sl (lock);
        if (isStage (stage))
            data.stages[stage].on = on;
    }

    commitChange ("Step stage #" + juce::String (stage + 1) + (on ? " on" : " off"));
}

void StepSequencerMidiModule::setStagePitchFromKnob (int stage, float value, int destinationCode)
{
    if (! isStage (stage) || ! std::isfinite (value))
        return;

    value = juce::jlimit (0.0f, 1.0f, value);
    // Destination code 1 gives -12..12 and any other code -24..24; a value of 0.75 gives
    // trunc(18.5) - 12 = 6 for code 1 and trunc(36.5) - 24 = 12 otherwise.
    const auto pitch = destinationCode == 1 ? (int) std::trunc (24.0f * value + 0.5f) - 12
                                            : (int) std::trunc (48.0f * value + 0.5f) - 24;

    // setParameter calls this while already holding the lock, which the re-entrant lock allows;
    // direct callers get it here.
    const juce::ScopedLock sl (lock);
    data.stages[stage].pitch = pitch;
}

void StepSequencerMidiModule::setSequenceLength (int length)
{
    const juce::ScopedLock sl (lock);
    // The caller reports the change; a length out of range is ignored.
    setStepSequenceLength (data, length);
}

void StepSequencerMidiModule::setVoiceOffset (int voice, int offset)
{
    const juce::ScopedLock sl (lock);

    // Ignored for an invalid voice or an offset outside the current length.
    if (! isVoice (voice) || offset < 0 || offset >= data.length)
        return;

    // The position moves as far as the offset, as in applyStepSequenceData; with length 8, moving
    // the offset from 1 to 3 takes position 6 to 8, past the end, so it restarts at 0.
    const auto moved = data.voicePositions[voice] + offset - data.voiceOffsets[voice];
    data.voiceOffsets[voice] = offset;
    data.voicePositions[voice] = (moved >= 0 && moved < data.length) ? moved : 0;
}

//==============================================================================
juce::Array<ModuleParameter> StepSequencerMidiModule::getParameterNames (bool withModeEntries)
{
    const juce::ScopedLock sl (lock);
    juce::Array<ModuleParameter> names;
    const auto currentMode = mode.load();

    if (withModeEntries && currentMode == ModuleMode::Generate)
    {
        names.add ({ 0, "Note length" });
        names.add ({ 1, "Velocity" });
    }

    if (progression.type == ProgressionType::TimePeriod)
        names.add ({ 2, "Sequence speed" });

    // Index 3 appears only in Branch mode with mode entries and 20 always; stage pitches follow at
    // stage + 4, so the first stage uses 4.
    if (withModeEntries && currentMode == ModuleMode::Branch)
        names.add ({ 3, "Branching probability" });

    names.add ({ 20, "Sequence length" });

    for (int stage = 0; stage < StepSequenceData::maxStages; ++stage)
        names.add ({ stage + 4, "Step " + juce::String (stage + 1) + " pitch" });

    return names;
}

void StepSequencerMidiModule::setParameter (int index, float value, int destinationCode)
{
    if (! std::isfinite (value))
        return;

    // Non-finite values were dropped above, so the clamp only has real numbers to bound.
    value = juce::jlimit (0.0f, 1.0f, value);

    {
        const juce::ScopedLock sl (lock);

        // Index 3 sets the branching probability, 4 to 19 a stage pitch using the destination
        // code, and 20 the length, which the clamp keeps in 1..16 (a value of 0 gives 1, a value
        // of 1 gives 16); any other index returns without marking a change.
        if (index == 0)
            setGateLengthFromKnob (value);
        else if (index == 1)
            generate.velocity = (double) value;
        else if (index == 2)
            setProgressionPeriodFromKnob (value);
        else if (index == 3)
            branch.probability = (double) value;
        else if (index >= 4 && index <= 19)
            setStagePitchFromKnob (index - 4, value, destinationCode);
        else if (index == 20)
            setStepSequenceLength (data, juce::jlimit (1, 16, (int) roundHalfEven ((double) (15.0f * value + 1.0f))));
        else
            return;
    }

    // Reached only when an index matched, after the lock is released.
    changed = true;
}
