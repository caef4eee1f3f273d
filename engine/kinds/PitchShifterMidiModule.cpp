/*
 * Keeps one fixed pitch offset per voice, set through setPitch or through a knob parameter and
 * read back through getVoicePitch. The module never steps, so its advance and reset calls do
 * nothing. Its image is the offsets as little-endian 32-bit words, four bytes per voice, and
 * setModuleData reads them back through clampPitchOffset.
 */
#include "PitchShifterMidiModule.h"

#include "LittleEndian.h"
#include "ProductType.h"
#include "StageSequence.h"

#include <cmath>

PitchShifterMidiModule::PitchShifterMidiModule (ModuleContext* contextToUse, ChangeCallback callback)
    : MidiModule (contextToUse, std::move (callback), (int) ProgressionType::Never)
{
    saveState();
}

PitchShifterMidiModule::~PitchShifterMidiModule()
{
    stopTimer();
}

bool PitchShifterMidiModule::isProgressionTypeAllowed (int type)
{
    return type == (int) ProgressionType::Never;
}

size_t PitchShifterMidiModule::writeModuleData (uint8_t* destination)
{
    const juce::ScopedLock sl (lock);
    LittleEndianWriter w (destination, imageSize);
    for (int v = 0; v < numVoices; ++v)
        w.writeInt32 (4 * (size_t) v, offsets[v]);
    return imageSize;
}

void PitchShifterMidiModule::setModuleData (const juce::MemoryBlock& block)
{
    // A block that is not exactly 28 bytes is ignored, and the offsets stay as they were.
    if (block.getSize() != imageSize)
        return;

    LittleEndianReader r (block);
    const juce::ScopedLock sl (lock);
    for (int v = 0; v < numVoices; ++v)
        offsets[v] = clampPitchOffset (r.readInt32 (4 * (size_t) v));
}

juce::Array<int> PitchShifterMidiModule::getAllowedModes()
{
    return { (int) ModuleMode::Generate };
}

void PitchShifterMidiModule::addParameterNames (juce::Array<ModuleParameter>& names, bool)
{
    for (int v = 0; v < numVoices; ++v)
        names.add ({ v, "Pitch " + juce::String (v + 1) });
}

bool PitchShifterMidiModule::applyParameter (int index, float value, int destinationCode)
{
    // An index outside the voices is refused, and false tells the caller that nothing was applied.
    if (index < 0 || index >= numVoices)
        return false;

    // The destination code picks the product type, and that type's pitch range bounds the
    // knob-to-pitch mapping.
    offsets[index] = knobToStagePitch (value, ProductTypes::pitchRange (ProductTypes::forDestinationCode (destinationCode)));

    return true;
}

double PitchShifterMidiModule::getVoicePitch (int voice)
{
    return (double) getPitch (voice);
}

int PitchShifterMidiModule::getPitch (int voice) const
{
    const juce::ScopedLock sl (lock);
    // A voice outside the voice range reads as offset 0.
    return (voice >= 0 && voice < numVoices) ? offsets[voice] : 0;
}

void PitchShifterMidiModule::setPitch (int voice, int offset, bool dontNotify)
{
    {
        // The lock is released at the end of this scope, before the change is reported.
        const juce::ScopedLock sl (lock);
        if (voice >= 0 && voice < numVoices)
            offsets[voice] = offset;
    }

    if (! dontNotify)
        commitChangeDeferred ("Shift pitch #" + juce::String (voice + 1));
}

std::unique_ptr<MidiModule> PitchShifterMidiModule::clone()
{
    // The clone shares the context and has no change callback; all its offsets start at 0.
    return std::make_unique<PitchShifterMidiModule> (context, nullptr);
}
