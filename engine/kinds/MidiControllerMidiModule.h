#pragma once

// Module kind 2, "MIDI": received notes set the voice pitches relative to a
// root note, so played notes come out in the sequencer's root, octave and
// scale. Each voice listens to the channel its progression filter names.

#include "MidiModule.h"

class MidiControllerMidiModule : public MidiModule
{
public:
    static constexpr size_t imageSize = 32;
    static constexpr int defaultRootNote = 36;

    MidiControllerMidiModule (ModuleContext* context, ChangeCallback changeCallback);
    ~MidiControllerMidiModule() override;

    std::array<bool, numVoices> handleTriggerNote (const juce::MidiMessage& message) override;
    bool isProgressionTypeAllowed (int type) override;
    size_t writeModuleData (uint8_t* destination) override;
    // Takes only the root note; the pitches come with restorePlayPositions.
    void setModuleData (const juce::MemoryBlock& block) override;
    void restorePlayPositions (const juce::MemoryBlock& block) override;
    juce::Array<int> getAllowedModes() override;
    double getVoicePitch (int voice) override;
    void advanceVoice (int) override {}
    void advanceVoicesBy (uint64_t) override {}
    void resetVoices() override {}
    std::unique_ptr<MidiModule> clone() override;

    // Stored when 0..127; reported at once either way.
    void setRootNote (int note);
    int getRootNote() const;

private:
    int pitches[numVoices] {};
    int midiRootNote = defaultRootNote;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiControllerMidiModule)
};
