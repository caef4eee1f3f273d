#pragma once

// Module kind 10, "Channel": spreads passing notes over up to five output MIDI
// channels, at random, in turn, to all of them, or as a shift register in
// which every new note pushes the earlier ones one output further on. It
// remembers where each note went, so its note-off and aftertouch follow it.

#include "HeldNoteTable.h"
#include "PassingNoteModule.h"

#include <atomic>

enum class ChannelsMode : int
{
    Random = 1,
    Rotate = 2,
    Duplicate = 3,
    ShiftRegister = 4
};

struct ChannelsData
{
    static constexpr int numOutputs = 5;
    static constexpr size_t imageSize = 24;

    ChannelsMode mode = ChannelsMode::Rotate;
    int outputs[numOutputs] { 1, 0, 0, 0, 0 };   // channel 1..16, 0 = not used
};

class ChannelsMidiModule : public ModuleKind<ChannelsMidiModule, PassingNoteModule>
{
public:
    static constexpr int numOutputs = ChannelsData::numOutputs;

    ChannelsMidiModule (ModuleContext* context, ChangeCallback changeCallback);

    size_t writeModuleData (uint8_t* destination) override;
    void setModuleData (const juce::MemoryBlock& block) override;
    // Rotate starts again from the first active output.
    void resetVoices() override;
    std::function<void()> keepLiveNotes() override;

    // Editor edits. A new mode is reported at once ("Channels mode"); an
    // output channel (0..16) is reported deferred ("Channels output").
    void setDistributionMode (int mode, bool dontNotify = false);
    void setOutputChannel (int output, double channel, bool dontNotify = false);

    ChannelsData getData() const;

    // Set whenever a note-on was handled; the editor reads and clears it.
    std::atomic<bool> activity { false };
    // Output slot that Random or Rotate used last, -1 before the first note.
    std::atomic<int> lastOutput { -1 };

private:
    void processSpan (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal, int startSample,
                      bool loopEndsHere) override;
    struct RegisterEntry
    {
        bool used = false;
        GeneratedNote note;
    };

    using NoteTable = HeldNoteTable<GeneratedNote>;

    int getActiveCount() const noexcept;
    // Slot of the n-th active output (n from 1), or -1.
    int getActiveSlot (int n) const noexcept;

    // Mode change with the releases that keep every sounding note ending.
    void applyMode (ChannelsMode newMode) noexcept;

    // Sends the note-on on output slot `slot` and answers the note to record.
    GeneratedNote sendDistributedNote (EventBuffer& out, const EventStorage::View& noteOnMessage, int position,
                                       int slot, int64_t runningSampleTotal);
    // Sends and records a note-on in output slot `slot` of `tables`; a note
    // that cannot be recorded is not sent.
    void distributeTo (NoteTable* tables, EventBuffer& out, const EventStorage::View& message, int p, int slot,
                       int64_t runningSampleTotal);

    void handleNoteOn (const EventStorage::View& message, int p, int spanStart, int64_t runningSampleTotal);
    void handleNoteOff (const EventStorage::View& message, int p, int64_t runningSampleTotal);
    void handleAftertouch (const EventStorage::View& message, int p);

    // Note-offs for the register's notes at `position`, or at their own
    // note-on when that comes later.
    void endRegisterNotes (int position, int64_t runningSampleTotal);
    static void releaseTables (NoteTable* tables, EventBuffer& out, int position);

    ChannelsData data;
    int activeCount = 0;   // taken once per span
    int rotationIndex = 0;

    NoteTable distribution[numOutputs];
    NoteTable duplicates[numOutputs];
    RegisterEntry shiftRegister[numOutputs];

    bool releaseDistribution = false;
    bool releaseDuplicates = false;
    bool releaseRegister = false;   // the register's notes end at the next span
    bool registerReleased = false;  // they were ended by a note-off since the last note-on

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelsMidiModule)
};
