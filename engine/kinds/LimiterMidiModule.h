#pragma once

// Module kind 12, "Limiter": keeps passing notes inside a note range by
// folding them in by octaves, clamping them to the nearer limit, or leaving
// them out. A limited note is remembered until its note-off, which is then
// rewritten to end the note that actually sounded.

#include "HeldNoteTable.h"
#include "PassingNoteModule.h"
#include "RecentEntries.h"

#include <array>

enum class LimiterMode : int
{
    Fold = 1,
    Omit = 2,
    MinMax = 3,
    Off = 4   // only from stored data: notes pass unchanged
};

// One note-on the Limiter handled, as its editor lists it.
struct LimiterHistoryEntry
{
    int note = 0;        // as received
    int played = -1;     // as sent on; -1 when left out
    bool valid = false;

    bool operator== (const LimiterHistoryEntry&) const noexcept = default;
};

class LimiterMidiModule : public ModuleKind<LimiterMidiModule, PassingNoteModule>
{
public:
    static constexpr size_t imageSize = 12;
    static constexpr int editorLowestNote = 12;
    static constexpr int editorHighestNote = 96;
    static constexpr int historySize = 5;

    using History = RecentEntries<LimiterHistoryEntry, historySize>::Entries;   // oldest first

    LimiterMidiModule (ModuleContext* context, ChangeCallback changeCallback);

    size_t writeModuleData (uint8_t* destination) override;
    void setModuleData (const juce::MemoryBlock& block) override;
    std::function<void()> keepLiveNotes() override;

    // The note a note-on outside the range plays as, with the current settings.
    int limitNote (int note) const;

    // The limited note with this input note and channel that started first, or -1.
    int findLimitedNote (int note, int channel) const;

    // Editor edits: the range from its two sliders (reported deferred) and
    // the method (reported at once).
    void setRange (int bottom, int top, bool dontNotify);
    void setLimiterMode (int mode, bool dontNotify);

    LimiterMode getLimiterMode() const;
    int getRangeBottom() const;
    int getRangeTop() const;
    int getNumLimitedNotes() const;

    // The last five note-ons handled, newest last, with the number added
    // since the last call, which starts the count again (the editor's poll).
    // A change of method empties it.
    History takeHistory (int& numNew);

private:
    void processSpan (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal, int startSample,
                      bool loopEndsHere) override;
    void addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries) override;
    bool applyParameter (int index, float value, int destinationCode) override;

    struct LimitedNote
    {
        GeneratedNote note;
        bool omitted = false;
    };

    // The two above for callers that hold the lock.
    int limitNoteLocked (int note) const noexcept;
    int findLimitedNoteLocked (int note, int channel) const noexcept;

    LimiterMode limiterMode = LimiterMode::Fold;
    int rangeBottom = 24;
    int rangeTop = 60;
    HeldNoteTable<LimitedNote> limitedNotes;

    RecentEntries<LimiterHistoryEntry, historySize> history;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterMidiModule)
};
