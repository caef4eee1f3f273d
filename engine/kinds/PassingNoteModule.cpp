/*
 * Holds the rules shared by the passing-note kinds: the single mode given at construction is the
 * only mode allowed, and only the Never progression type is allowed.
 */
#include "PassingNoteModule.h"

PassingNoteModule::PassingNoteModule (ModuleContext* contextToUse, ChangeCallback callback, ModuleMode onlyModeToUse,
                                      ProgressionType initialProgressionType)
    : MidiModule (contextToUse, std::move (callback), (int) initialProgressionType),
      onlyMode (onlyModeToUse)
{
}

bool PassingNoteModule::isProgressionTypeAllowed (int type)
{
    // Kinds that do step, such as Probability, override this with their own types.
    return type == (int) ProgressionType::Never;
}

juce::Array<int> PassingNoteModule::getAllowedModes()
{
    return { (int) onlyMode };
}
