#pragma once

// The base of the kinds that step through a sequence of their own (Step,
// Turing, Squares, Randomizer, Brownian, Rhythm): they start on the timed
// progression, take Generate and Transpose mode (Step and Turing Branch
// too) and step by any progression type. A kind states its sequence, its
// data and whatever of the rest is its own.

#include "MidiModule.h"
#include "ModuleKind.h"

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
    juce::MemoryBlock getModuleData() override
    {
        const juce::ScopedLock sl (lock);
        return data.toImage();
    }

    Data getData() const
    {
        const juce::ScopedLock sl (lock);
        return data;
    }

protected:
    using SteppingModule::SteppingModule;

    Data data;
};
