// The module kinds the chain can hold. A new kind is one line in the table.

#include "PitchSequencerManager.h"
#include "kinds/PassingNoteModule.h"

#include "kinds/BrownianMidiModule.h"
#include "kinds/ChannelsMidiModule.h"
#include "kinds/ChordMidiModule.h"
#include "kinds/LimiterMidiModule.h"
#include "kinds/MidiControllerMidiModule.h"
#include "kinds/PitchShifterMidiModule.h"
#include "kinds/ProbabilityMidiModule.h"
#include "kinds/RandomizerMidiModule.h"
#include "kinds/RhythmMidiModule.h"
#include "kinds/SquaresMidiModule.h"
#include "kinds/StepSequencerMidiModule.h"
#include "kinds/TimingMidiModule.h"
#include "kinds/TuringMachineMidiModule.h"

#include <type_traits>

namespace
{
    using Creator = std::unique_ptr<MidiModule> (*) (ModuleContext*, MidiModule::ChangeCallback);

    // Each kind gets its own instantiation of this template, so it can be stored as a plain
    // Creator function pointer. The callback is moved into the module's constructor, which takes
    // the context pointer as well.
    template <typename Kind>
    std::unique_ptr<MidiModule> make (ModuleContext* context, MidiModule::ChangeCallback callback)
    {
        return std::make_unique<Kind> (context, std::move (callback));
    }

    // One table row: the kind number, the name shown for it, the function that builds it, and
    // whether it is a passing kind.
    struct Registration
    {
        int kind;
        const char* name;
        Creator create;
        bool passing;
    };

    // The passing flag is worked out at compile time from whether Kind derives from
    // PassingNoteModule, so a new row never sets it by hand.
    template <typename Kind>
    constexpr Registration registration (int kind, const char* name)
    {
        return { kind, name, make<Kind>, std::is_base_of_v<PassingNoteModule, Kind> };
    }

    // The display name can differ from the type name; for example, TuringMachine is shown as
    // "Morph". Lookups stop at the first row whose kind matches, so a repeated kind number would
    // hide every later row with that number.
    constexpr Registration registeredKinds[] = {
        registration<PitchShifterMidiModule>   (PitchSequencerManager::PitchShifter,   "Shift"),
        registration<MidiControllerMidiModule> (PitchSequencerManager::MidiController, "MIDI"),
        registration<StepSequencerMidiModule>  (PitchSequencerManager::StepSequencer,  "Step"),
        registration<TuringMachineMidiModule>  (PitchSequencerManager::TuringMachine,  "Morph"),
        registration<RandomizerMidiModule>     (PitchSequencerManager::Randomizer,     "Weight"),
        registration<SquaresMidiModule>        (PitchSequencerManager::Squares,        "Sum"),
        registration<BrownianMidiModule>       (PitchSequencerManager::Brownian,       "Brownian"),
        registration<ProbabilityMidiModule>    (PitchSequencerManager::Probability,    "Probability"),
        registration<ChordMidiModule>          (PitchSequencerManager::Chord,          "Chord"),
        registration<LimiterMidiModule>        (PitchSequencerManager::Limiter,        "Limiter"),
        registration<ChannelsMidiModule>       (PitchSequencerManager::Channels,       "Channel"),
        registration<TimingMidiModule>         (PitchSequencerManager::Timing,         "Timing"),
        registration<RhythmMidiModule>         (PitchSequencerManager::Rhythm,         "Beat"),
    };

    // Linear search over the table, returning null for a kind number with no row.
    const Registration* find (int kind)
    {
        for (const auto& r : registeredKinds)
            if (r.kind == kind)
                return &r;
        return nullptr;
    }

    Creator findCreator (int kind)
    {
        const auto* r = find (kind);
        return r != nullptr ? r->create : nullptr;
    }
}

// An unknown kind yields a null module, and the callback is then not moved from.
std::unique_ptr<MidiModule> PitchSequencerManager::createRegisteredModule (int kind, ModuleContext* context,
                                                                           MidiModule::ChangeCallback callback)
{
    if (auto create = findCreator (kind))
        return create (context, std::move (callback));
    return nullptr;
}

// True exactly when the table has a row for this kind.
bool PitchSequencerManager::isKindRegistered (int kind)
{
    return findCreator (kind) != nullptr;
}

// An unknown kind gets an empty name rather than a failure.
juce::String PitchSequencerManager::kindName (int kind)
{
    const auto* r = find (kind);
    return r != nullptr ? juce::String (r->name) : juce::String();
}

// An unknown kind counts as not passing.
bool PitchSequencerManager::isPassingKind (int kind)
{
    const auto* r = find (kind);
    return r != nullptr && r->passing;
}
