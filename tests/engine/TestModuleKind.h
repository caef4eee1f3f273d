/*
 * Test double for the MidiModule base, plus a ReportLog that collects change reports. Counters
 * record calls and whether setModuleData ran before restorePlayPositions, so tests can check the
 * order the base uses. Accessors expose the base's audio-thread fields for direct setup and
 * inspection.
 */
#pragma once

// A minimal module kind for testing the base: an 8-byte data image holding
// one int32 pitch (applied by setModuleData) and one int32 position (taken
// only by restorePlayPositions). The allowed progression types can be chosen.

#include "MidiModule.h"
#include "LittleEndian.h"

#include <vector>

class TestModuleKind : public MidiModule
{
public:
    // Both setters ignore blocks of any other size.
    static constexpr int dataSize = 8;

    TestModuleKind (ModuleContext* c, ChangeCallback cb, int initialProgressionType = 2,
                    std::vector<int> allowedTypes = { 1, 2, 3 })
        : MidiModule (c, std::move (cb), initialProgressionType),
          allowed (std::move (allowedTypes))
    {
        // Saves state in the constructor, so a state element exists from the start.
        saveState();
    }

    // Stops the base's timer before this object's members are destroyed.
    ~TestModuleKind() override { stopTimer(); }

    bool isProgressionTypeAllowed (int type) override
    {
        return std::find (allowed.begin(), allowed.end(), type) != allowed.end();
    }

    size_t writeModuleData (uint8_t* destination) override
    {
        // Uses the base's lock, which the setters also take.
        const juce::ScopedLock sl (getLock());
        LittleEndianWriter w (destination, dataSize);
        w.writeInt32 (0, pitch);
        w.writeInt32 (4, position);
        return dataSize;
    }

    void setModuleData (const juce::MemoryBlock& block) override
    {
        if (block.getSize() != dataSize)
            return;
        const juce::ScopedLock sl (getLock());
        pitch = LittleEndianReader (block).readInt32 (0);
        ++setDataCalls;
    }

    void restorePlayPositions (const juce::MemoryBlock& block) override
    {
        if (block.getSize() != dataSize)
            return;
        const juce::ScopedLock sl (getLock());
        position = LittleEndianReader (block).readInt32 (4);
        ++restoreCalls;
        // True only if some setModuleData call came before this restore.
        restoredAfterSet = (setDataCalls > 0);
    }

    juce::Array<int> getAllowedModes() override { return { 1, 2, 3 }; }
    double getVoicePitch (int) override { return (double) pitch; }
    // The voice index is not checked.
    void advanceVoice (int voice) override { ++advances[(size_t) voice]; }
    void advanceVoicesBy (uint64_t steps) override
    {
        for (auto& count : advances)
            count += (int) steps;
    }
    void resetVoices() override { ++resets; }

    std::unique_ptr<MidiModule> clone() override
    {
        // The copy gets no callback, and the same progression type and allowed types.
        auto m = std::make_unique<TestModuleKind> (getContext(), nullptr, (int) getProgression().type, allowed);
        // Only the pitch carries over; setModuleData does not take the position.
        m->setModuleData (getModuleData());
        return m;
    }

    // Test access to the base's audio-thread fields.
    std::vector<GeneratedNote>& sounding() { return soundingNotes; }
    std::vector<GeneratedNote>& released() { return releaseNotes; }
    std::vector<juce::MidiMessage>& held() { return heldInput; }
    std::vector<BranchVoice>& voices() { return branchVoices; }
    bool& firstStepFlag() { return firstStep; }
    ProgressionSettings& progressionField() { return progression; }
    GenerateSettings& generateField() { return generate; }

    int pitch = 0;
    int position = 0;
    int setDataCalls = 0;
    int restoreCalls = 0;
    bool restoredAfterSet = false;
    int resets = 0;
    std::array<int, numVoices> advances {};

private:
    std::vector<int> allowed;
};

// Collects change reports.
struct ReportLog
{
    struct Report
    {
        juce::String stateText, name;
    };

    std::vector<Report> reports;

    MidiModule::ChangeCallback callback()
    {
        // The lambda captures this, so the log must outlive any module holding the callback.
        return [this] (juce::String text, juce::String name) { reports.push_back ({ text, name }); };
    }
};
