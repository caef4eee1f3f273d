#pragma once

// Module kind 13, "Timing": moves passing notes later in time, by swing (the
// off-beats of a note division), by a random humanising delay, or by a custom
// sequence of per-step delays. A delayed note waits in one of 25 places until
// its time comes; a note-off that arrives before its note-on went out is
// delayed by the same amount, so the note keeps its length.

#include "PassingNoteModule.h"

#include <atomic>

enum class TimingMode : int
{
    Swing = 1,
    Humanize = 2,
    Custom = 3
};

struct TimingData
{
    static constexpr int maxSteps = 16;
    static constexpr size_t imageSize = 88;

    static constexpr double maxSwingAmount = 0.8;
    static constexpr int maxHumanizeRange = 500;   // ms
    static constexpr int maxStepDelay = 250;       // ms

    TimingMode mode = TimingMode::Swing;
    int swingDivision = 2;         // 1 eighth, 2 sixteenth, 3 thirty-second
    double swingAmount = 0.0;      // fraction of the division's note value, 0..0.8
    int humanizeRange = 25;        // ms; delays are whole ms below it
    int customLength = 8;          // 1..16
    int stepDelays[maxSteps] {};   // ms
};

class TimingMidiModule : public ModuleKind<TimingMidiModule, PassingNoteModule>
{
public:
    static constexpr int numPlaces = 25;

    TimingMidiModule (ModuleContext* context, ChangeCallback changeCallback);

    bool isProgressionTypeAllowed (int type) override;
    size_t writeModuleData (uint8_t* destination) override;
    void setModuleData (const juce::MemoryBlock& block) override;
    // Voice 0 walks the custom steps.
    void advanceVoice (int voice) override;
    void advanceVoicesBy (uint64_t steps) override;
    // Swing clock and custom position back to the start.
    void resetVoices() override;
    std::function<void()> keepLiveNotes() override;

    // Editor edits, each under the lock. Mode and division are reported at
    // once, the others deferred.
    void setTimingMode (int mode);
    void setSwingDivision (int division);
    void setRandomRange (int milliseconds, bool dontNotify);
    void setSwingAmount (double amount, bool dontNotify = false);
    void setStepDelay (int step, int milliseconds, bool dontNotify = false);
    void setCustomLength (int length, bool dontNotify = false);
    // The custom delay step that plays next.
    int getCustomPosition() const noexcept { return customPosition.load(); }

    TimingData getData() const;

    // Swing period in samples at the context's tempo and rate; 0 when there
    // is none to speak of.
    double getSwingPeriod() const;

    int getNumWaitingNotes() const;

    // Read by the editor without the lock.
    std::atomic<bool> activity { false };   // a delayed note-on went out
    std::atomic<int> lastDelay { 0 };       // ms of the last one
    std::atomic<int> swingBeat { 0 };       // 0 on the beat, 1 off the beat
    std::atomic<int> customPosition { 0 };

private:
    void processSpan (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal, int startSample,
                      bool loopEndsHere) override;
    void addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries) override;
    bool applyParameter (int index, float value, int destinationCode) override;

    struct DelayedNote
    {
        bool used = false;
        GeneratedNote note;
        int64_t noteOnTime = 0;        // when the note-on arrived
        int delay = 0;                 // samples
        bool noteOffReceived = false;
        bool hasNoteOffOffset = false;
        int64_t noteOffOffset = 0;     // from the note-on time to the delayed note-off
        bool noteOnSent = false;       // only the delayed note-off is still to come
        int64_t noteOnSentTime = 0;
        uint32_t serial = 0;           // tells a reused place from its earlier note
    };

    enum ReleaseType
    {
        releaseNoteOn = 2,
        releaseNoteOff = 3
    };

    // A place's note-on or note-off due at `position` of the span.
    struct QueuedRelease
    {
        int position = 0;
        int type = releaseNoteOn;
        int place = 0;
        uint32_t serial = 0;
        uint32_t order = 0;   // among releases queued during the span
    };

    struct Span
    {
        int64_t total;   // running sample total at buffer position 0
        int start, end;
    };

    // The releases of the places that fall due within the span, in time
    // order and, at one position, in place order.
    void queuePlaceReleases (const Span& span);
    // A release that falls due later in the span, after everything already
    // due at or before its position.
    void insertIntoQueue (int position, int type, int place);
    // Heap order of the queued releases: the later one sinks.
    static bool isLater (const QueuedRelease& a, const QueuedRelease& b) noexcept;

    // Where a delayed time falls in the span: never before its start.
    static int positionOf (int64_t time, const Span& span) noexcept;

    void handleNoteOn (const EventStorage::View& message, int p, const Span& span);
    void handleNoteOff (const EventStorage::View& message, int p, const Span& span);
    void releasePlaceNoteOn (int place, int p, const Span& span);

    // The delay for a note-on at p, in samples, or -1 when it passes at once.
    int chooseDelay (const EventStorage::View& message);

    // Sends a note-on at p, first ending the waiting notes of the same pitch
    // that already sound; answers the position it went to.
    int sendNoteOnAt (int note, int channel, int velocity, int p, const Span& span);

    // The note-off of the Timing kind, at max(position, 0). `Buffer` is an
    // EventBuffer or a MidiAppender.
    template <typename Buffer>
    void sendNoteOff (Buffer& out, int position, int channel, int note)
    {
        PassingNotes::addNoteOff (out, channel, note, 0, juce::jmax (position, 0));
        --heldNoteCount;
    }

    void advanceSwingClock (int64_t samples);
    // getSwingPeriod for callers that hold the lock.
    double swingPeriodLocked() const noexcept;

    // Keeps the progression type in line with the timing mode after `from`
    // changed to the current one.
    void followTimingMode (TimingMode from) noexcept;

    TimingData data;
    double swingPhase = 0.0;
    int savedProgressionType = (int) ProgressionType::NoteReceived;

    DelayedNote places[numPlaces];
    int placesInUse = 0;   // searches of the places stop once none is left
    uint32_t nextSerial = 0;

    // Empties a place (a place is taken in handleNoteOn).
    void freePlace (DelayedNote& place) noexcept;

    // A span walks its received events and step markers, the releases due
    // from the places, and the releases queued meanwhile (a heap, earliest
    // and then first queued on top), taking at one position the events
    // first, then the places' releases, then the queued ones.
    std::vector<QueuedRelease> placeReleases;
    std::vector<QueuedRelease> queuedReleases;
    uint32_t nextQueuedOrder = 0;
    double spanSwingPeriod = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimingMidiModule)
};
