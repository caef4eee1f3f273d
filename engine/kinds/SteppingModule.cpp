/*
 * Chooses the modes and progression types a stepping kind accepts, from its fixed Branching value;
 * every kind starts on the timed progression.
 */
#include "SteppingModule.h"

SteppingModule::SteppingModule (ModuleContext* contextToUse, ChangeCallback callback, Branching branchingToUse)
    : MidiModule (contextToUse, std::move (callback), (int) ProgressionType::TimePeriod),
      branching (branchingToUse)
{
}

bool SteppingModule::isProgressionTypeAllowed (int type)
{
    // In Branch mode only a kind marked `none` keeps the full range 1..3; the others may step only
    // by time.
    if (branching != Branching::none && mode.load() == ModuleMode::Branch)
        return type == (int) ProgressionType::TimePeriod;

    return type >= 1 && type <= 3;
}

juce::Array<int> SteppingModule::getAllowedModes()
{
    if (branching == Branching::offered)
        return { (int) ModuleMode::Generate, (int) ModuleMode::Transpose, (int) ModuleMode::Branch };

    return { (int) ModuleMode::Generate, (int) ModuleMode::Transpose };
}
