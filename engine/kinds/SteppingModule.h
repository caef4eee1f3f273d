#pragma once

// The base of the kinds that step through a sequence of their own (Step,
// Turing, Squares, Randomizer, Brownian, Rhythm): they start on the timed
// progression, take Generate and Transpose mode (Step and Turing Branch
// too) and step by any progression type. A kind states its sequence, its
// data and whatever of the rest is its own.

#include "LittleEndian.h"
#include "MidiModule.h"
#include "ModuleKind.h"

#include <type_traits>

class SteppingModule : public MidiModule
{
public:
    // Types 1..3; where Branch mode steps by time, only TimePeriod in it.
    bool isProgressionTypeAllowed (int type) override;
    juce::Array<int> getAllowedModes() override;

protected:
    enum class Branching
    {
        offered,     // Branch mode is offered and steps by time
        byTimeOnly,  // not offered; should a module be in it anyway, it steps by time
        none         // not offered, and the mode does not limit the steps
    };

    SteppingModule (ModuleContext* context, ChangeCallback changeCallback, Branching branching);

private:
    const Branching branching;
};

// A stepping kind whose sequence is one `Data` with a little-endian image
// (`toImage`): the data is read whole, under the lock, by the editor and
// into states.
template <typename Data>
class SequenceModule : public SteppingModule
{
public:
    static_assert (Data::imageSize <= maxModuleDataSize);

    size_t writeModuleData (uint8_t* destination) override
    {
        const juce::ScopedLock sl (lock);
        LittleEndianWriter w (destination, Data::imageSize);
        data.writeImage (w);
        return Data::imageSize;
    }

    Data getData() const
    {
        const juce::ScopedLock sl (lock);
        return data;
    }

    double getStepGateFactor() override
    {
        const juce::ScopedLock sl (lock);
        return soundingFactor (Factor::gate);
    }

    double getStepVelocityFactor() override
    {
        const juce::ScopedLock sl (lock);
        return soundingFactor (Factor::velocity);
    }

    // Stage factor edits, for kinds whose data has `stages`: reported
    // deferred under the kind's name unless told not to.
    void setStageGateFactor (int stage, double factor, bool dontNotify)
    {
        setStageFactor (stage, &Stage<Data>::gateFactor, factor, dontNotify, " note length #");
    }

    void setStageVelocityFactor (int stage, double factor, bool dontNotify)
    {
        setStageFactor (stage, &Stage<Data>::velocityFactor, factor, dontNotify, " velocity #");
    }

protected:
    // `name` starts the kind's change names ("Step", "Sum"); kinds that
    // report no change from here need none.
    SequenceModule (ModuleContext* contextToUse, ChangeCallback callback, Branching branchingToUse, const char* name = "")
        : SteppingModule (contextToUse, std::move (callback), branchingToUse),
          kindName (name)
    {
    }

    // The stage type of a data with `stages` (a template, so that kinds
    // whose data has none still compile).
    template <typename D>
    using Stage = std::remove_extent_t<decltype (D::stages)>;

    juce::String changeName (const char* what) const { return juce::String (kindName) + what; }

    enum class Factor
    {
        gate,
        velocity
    };

    // The note-length or velocity factor the next generated note takes from
    // the sequence; 1 for kinds whose stages have none. Callers hold the lock.
    virtual double soundingFactor (Factor) { return 1.0; }

    template <typename Stage>
    static double factorOf (const Stage& stage, Factor which) noexcept
    {
        return which == Factor::gate ? stage.gateFactor : stage.velocityFactor;
    }

    // For setModuleData and restorePlayPositions: an image of the data's
    // size (other sizes are ignored) is read whole, then handed to `take`
    // under the lock.
    template <typename Take>
    void takeImage (const juce::MemoryBlock& block, Take&& take)
    {
        if (block.getSize() != Data::imageSize)
            return;

        const auto source = Data::fromImage (block);
        const juce::ScopedLock sl (lock);
        take (source);
    }

    Data data;

private:
    // The name is put together only when reported: step recording sets
    // stages on the audio thread.
    template <typename Field>
    void setStageFactor (int stage, Field field, double factor, bool dontNotify, const char* what)
    {
        setStageValue (data.stages, stage, field, factor);

        if (! dontNotify)
            commitChangeDeferred (changeName (what) + juce::String (stage + 1));
    }

    const char* const kindName;
};

// A sequence whose stage pitches Transpose by degrees reads as scale
// degrees (Weight, Sum): they follow the transposition's units.
template <typename Data>
class DegreeStagesModule : public SequenceModule<Data>
{
protected:
    using SequenceModule<Data>::SequenceModule;

    void convertPitchUnits (bool toScaleDegrees) override
    {
        for (auto& stage : this->data.stages)
            stage.pitch = ::convertPitchUnits (stage.pitch, toScaleDegrees);
    }
};
