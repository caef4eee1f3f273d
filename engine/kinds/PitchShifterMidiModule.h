#pragma once

// Module kind 1, "Shift": one fixed pitch offset per voice, never stepping.
// It stands alone in the chain when a linked client takes the chain's place,
// one voice per looper of the client.

#include "MidiModule.h"

class PitchShifterMidiModule : public MidiModule
{
public:
    static constexpr size_t imageSize = 28;

    PitchShifterMidiModule (ModuleContext* context, ChangeCallback changeCallback);
    ~PitchShifterMidiModule() override;

    bool isProgressionTypeAllowed (int type) override;
    size_t writeModuleData (uint8_t* destination) override;
    void setModuleData (const juce::MemoryBlock& block) override;
    void restorePlayPositions (const juce::MemoryBlock&) override {}
    juce::Array<int> getAllowedModes() override;
    double getVoicePitch (int voice) override;
    void advanceVoice (int) override {}
    void advanceVoicesBy (uint64_t) override {}
    void resetVoices() override {}
    std::unique_ptr<MidiModule> clone() override;

    // Semitones above or below the root for voice 0..6; reported deferred.
    void setPitch (int voice, int offset, bool dontNotify);
    int getPitch (int voice) const;

private:
    void addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries) override;
    bool applyParameter (int index, float value, int destinationCode) override;

    int offsets[numVoices] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShifterMidiModule)
};
