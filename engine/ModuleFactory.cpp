// The module kinds the chain can hold. A new kind is one line in the table.

#include "PitchSequencerManager.h"

#include "BrownianMidiModule.h"
#include "ChannelsMidiModule.h"
#include "ChordMidiModule.h"
#include "LimiterMidiModule.h"
#include "MidiControllerMidiModule.h"
#include "PitchShifterMidiModule.h"
#include "ProbabilityMidiModule.h"
#include "RandomizerMidiModule.h"
#include "RhythmMidiModule.h"
#include "SquaresMidiModule.h"
#include "StepSequencerMidiModule.h"
#include "TimingMidiModule.h"
#include "TuringMachineMidiModule.h"

namespace
{
    using Creator = std::unique_ptr<MidiModule> (*) (ModuleContext*, MidiModule::ChangeCallback);

    template <typename Kind>
    std::unique_ptr<MidiModule> make (ModuleContext* context, MidiModule::ChangeCallback callback)
    {
        return std::make_unique<Kind> (context, std::move (callback));
    }

    struct Registration
    {
        int kind;
        Creator create;
    };

    const Registration registeredKinds[] = {
        { PitchSequencerManager::PitchShifter,   make<PitchShifterMidiModule> },
        { PitchSequencerManager::MidiController, make<MidiControllerMidiModule> },
        { PitchSequencerManager::StepSequencer,  make<StepSequencerMidiModule> },
        { PitchSequencerManager::TuringMachine,  make<TuringMachineMidiModule> },
        { PitchSequencerManager::Randomizer,     make<RandomizerMidiModule> },
        { PitchSequencerManager::Squares,        make<SquaresMidiModule> },
        { PitchSequencerManager::Brownian,       make<BrownianMidiModule> },
        { PitchSequencerManager::Probability,    make<ProbabilityMidiModule> },
        { PitchSequencerManager::Chord,          make<ChordMidiModule> },
        { PitchSequencerManager::Limiter,        make<LimiterMidiModule> },
        { PitchSequencerManager::Channels,       make<ChannelsMidiModule> },
        { PitchSequencerManager::Timing,         make<TimingMidiModule> },
        { PitchSequencerManager::Rhythm,         make<RhythmMidiModule> },
    };

    Creator findCreator (int kind)
    {
        for (const auto& r : registeredKinds)
            if (r.kind == kind)
                return r.create;
        return nullptr;
    }
}

std::unique_ptr<MidiModule> PitchSequencerManager::createRegisteredModule (int kind, ModuleContext* context,
                                                                           MidiModule::ChangeCallback callback)
{
    if (auto create = findCreator (kind))
        return create (context, std::move (callback));
    return nullptr;
}

bool PitchSequencerManager::isKindRegistered (int kind)
{
    return findCreator (kind) != nullptr;
}
