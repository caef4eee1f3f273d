#pragma once

// Module kind 9, "Chord": up to five harmonies in scale degrees added to every
// passing note, snapped to the current scale. Each chord is remembered with
// the note (and channel) that started it, so its harmonies end with that
// note's note-off even when the harmonies change meanwhile.

#include "HeldNoteTable.h"
#include "PassingNoteModule.h"

#include <atomic>

struct ChordHarmony
{
    int interval = 0;   // scale degrees, -14..14
    bool on = false;

    bool operator== (const ChordHarmony&) const noexcept = default;
};

class ChordMidiModule : public ModuleKind<ChordMidiModule, PassingNoteModule>
{
public:
    static constexpr int numHarmonies = 5;
    static constexpr int minInterval = -14;
    static constexpr int maxInterval = 14;
    static constexpr size_t imageSize = 25;

    ChordMidiModule (ModuleContext* context, ChangeCallback changeCallback);

    size_t writeModuleData (uint8_t* destination) override;
    void setModuleData (const juce::MemoryBlock& block) override;
    std::function<void()> keepLiveNotes() override;

    // Editor edits of harmony 0..4: the interval (a knob, reported deferred)
    // and the switch (a button, reported at once), both "Chord harmony #n".
    void setHarmonyInterval (int index, int interval, bool dontNotify);
    void setHarmonyOn (int index, bool on, bool dontNotify);
    // The dial's edit: the interval, and the harmony on exactly when it is
    // not 0, in one locked step; reported deferred as "Chord harmony #n".
    void setHarmony (int index, int interval, bool dontNotify);
    ChordHarmony getHarmony (int index) const;

    // The harmony note for an incoming note, or -1 when it falls outside 0..127.
    int getHarmonyPitch (int note, int interval) const;

    // Set after every incoming note-on; the editor clears it once redrawn.
    std::atomic<bool> chordPlayed { false };

    // Chords waiting for their note-off (test and editor access).
    int getNumHeldChords() const;

private:
    void processSpan (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal, int startSample,
                      bool loopEndsHere) override;
    void addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries) override;
    bool applyParameter (int index, float value, int destinationCode) override;

    struct HeldChord
    {
        int numNotes = 0;
        int notes[numHarmonies] {};
    };

    ChordHarmony harmonies[numHarmonies] { { 2, true }, { 4, true }, { 0, false }, { 0, false }, { 0, false } };
    HeldNoteTable<HeldChord> heldChords;

    // Harmony pitches already worked out, by harmony and received note
    // (unknown where -2), for the intervals and the scale they were made
    // with; checked at the start of each span.
    struct HarmonyMemo
    {
        int intervals[numHarmonies] {};
        int numClasses = -1;   // -1: the scale cannot be kept, nothing is
        std::array<int, 12> classes {};
        std::array<std::array<int8_t, 128>, numHarmonies> pitches {};
    };

    HarmonyMemo harmonyMemo;
    void checkHarmonyMemo() noexcept;
    int harmonyPitch (int harmony, int note);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordMidiModule)
};
