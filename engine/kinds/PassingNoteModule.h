#pragma once

// The base of the kinds that work on the notes passing through the chain
// rather than play voices of their own (Chord, Limiter, Channels,
// Probability, Timing). They have no voice pitches and no play positions,
// take exactly one mode and, unless a kind says otherwise, never step; a
// kind states only its processing, its data and its own settings.

#include "MidiModule.h"
#include "ModuleKind.h"

#include <functional>

class PassingNoteModule : public MidiModule
{
public:
    // Only ProgressionType::Never.
    bool isProgressionTypeAllowed (int type) override;
    juce::Array<int> getAllowedModes() override;
    void restorePlayPositions (const juce::MemoryBlock&) override {}
    double getVoicePitch (int) override { return 0.0; }
    void advanceVoice (int) override {}
    void advanceVoicesBy (uint64_t) override {}
    void resetVoices() override {}

protected:
    // A span of no samples holds no events and has no room for any: a kind
    // that only works on passing notes has nothing to end there.
    void endEmptySpan (bool) override {}

    PassingNoteModule (ModuleContext* context, ChangeCallback changeCallback, ModuleMode onlyMode,
                       ProgressionType initialProgressionType = ProgressionType::Never);

    // keepLiveNotes for a kind whose own note table is one member: the
    // base's notes and a copy of `table` taken now are put back together.
    template <typename Table>
    std::function<void()> keepLiveNotesWith (Table& table)
    {
        return [base = MidiModule::keepLiveNotes(), kept = table, &table]
        {
            base();
            table = kept;
        };
    }

private:
    const ModuleMode onlyMode;
};
