/*
 * Delays incoming note-ons by a swing offset, a random humanize amount or a per-step custom delay,
 * holding each delayed note in one of a fixed set of places until its release is due. A held
 * note's note-off is delayed by the same amount, so the note keeps its length. processSpan merges
 * three position-ordered sources: received events, releases worked out from the places at the
 * span's start, and releases queued by events inside the span. Between them it advances the timed
 * progression and the swing clock over each gap. Output is built in ownOutput and then replaces
 * the span, while the settings in `data` are read and set under the lock.
 */
#include "TimingMidiModule.h"

#include "LittleEndian.h"
#include "PassingNotes.h"
#include "StepJumps.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace
{
    // Room for the releases a span queues (at most one per event).
    constexpr size_t reservedQueueSize = (size_t) EventStorage::reservedEvents;

    // Delays are kept far below what a sample position can hold.
    constexpr double maxDelaySamples = (double) (1 << 28);

    constexpr int leadSamples = 16;   // a note-off that makes room goes this much early
    constexpr int lateSamples = 8;    // a note-on that could not make room goes this much late

    // Modes and divisions outside 1..3 are refused: setters and the loader keep the current value
    // instead of clamping.
    bool isValidTimingMode (int mode) noexcept { return mode >= 1 && mode <= 3; }
    bool isValidDivision (int division) noexcept { return division >= 1 && division <= 3; }

    // Synced note value of a swing division: 1/8, 1/16 or 1/32.
    int syncedIndexOfDivision (int division) noexcept
    {
        // Any division other than 2 or 3, including an invalid one, falls back to index 6.
        switch (division)
        {
            case 2:  return 3;
            case 3:  return 1;
            default: return 6;
        }
    }

    double clampSwingAmount (double amount) noexcept
    {
        // A non-finite amount becomes 0, so NaN from a state or knob can never reach a delay.
        return std::isfinite (amount) ? juce::jlimit (0.0, TimingData::maxSwingAmount, amount) : 0.0;
    }

    int clampHumanizeRange (int ms) noexcept { return juce::jlimit (0, TimingData::maxHumanizeRange, ms); }
    int clampStepDelay (int ms) noexcept { return juce::jlimit (0, TimingData::maxStepDelay, ms); }
    // The length is at least 1, so the custom sequence always has a valid step 0 to fall back on.
    int clampCustomLength (int length) noexcept { return juce::jlimit (1, TimingData::maxSteps, length); }

    bool isCustomProgression (int type) noexcept
    {
        // Custom mode steps only by these two types; Swing and Humanize accept only Never.
        return type == (int) ProgressionType::TimePeriod || type == (int) ProgressionType::NoteReceived;
    }
}

TimingMidiModule::TimingMidiModule (ModuleContext* contextToUse, ChangeCallback callback)
    : ModuleKind (contextToUse, std::move (callback), ModuleMode::Transpose)
{
    // Each place can add at most a note-on and a note-off release per span; reserving here lets
    // push_back within capacity avoid growing the vectors while a span is processed.
    placeReleases.reserve (2 * (size_t) numPlaces);
    queuedReleases.reserve (reservedQueueSize);
    saveState();
}

//==============================================================================
double TimingMidiModule::getSwingPeriod() const
{
    const juce::ScopedLock sl (lock);
    // swingPeriodLocked expects the lock to be held already, so this is the entry point for other
    // callers.
    return swingPeriodLocked();
}

double TimingMidiModule::swingPeriodLocked() const noexcept
{
    // Uses the context's current tempo and sample rate, so the period follows tempo changes from
    // one span to the next.
    const auto period = getSyncedLengthInSamples (syncedIndexOfDivision (data.swingDivision),
                                                  context->tempo, context->sampleRate);

    // Below one sample (or not a number) there is no beat to swing.
    return (std::isfinite (period) && period >= 1.0) ? period : 0.0;
}

void TimingMidiModule::advanceSwingClock (int64_t samples)
{
    // Uses the period fixed at the span's start, so a whole span swings against one beat length.
    const auto period = spanSwingPeriod;
    if (period <= 0.0 || samples <= 0)
        return;

    swingPhase += (double) samples;

    if (swingPhase >= period)
    {
        // Whole periods at once, so that no tempo makes this a long loop.
        const auto periods = std::floor (swingPhase / period);
        swingPhase = juce::jmax (0.0, swingPhase - periods * period);

        // Only an odd count of whole periods flips the beat: with period 100 and phase 90, 30
        // samples give phase 120, one period, phase 20 and a flipped beat; from phase 0, 210
        // samples give two periods, phase 10 and the same beat.
        if (std::fmod (periods, 2.0) == 1.0)
            swingBeat = 1 - swingBeat.load();
    }
}

int TimingMidiModule::positionOf (int64_t time, const Span& span) noexcept
{
    // Turns an absolute sample time into a position in the span; an overdue time lands on the
    // span's start, e.g. total 1000, start 0 and time 990 give 0.
    const auto position = time - span.total;
    return position > span.start ? (int) position : span.start;
}

//==============================================================================
int TimingMidiModule::chooseDelay (const EventStorage::View& message)
{
    // Returns the delay in samples, or -1 to send the note-on at once without taking a place; 0
    // still goes through a place, so its note-off is held too.
    const auto sampleRate = context->sampleRate;
    auto samplesOf = [sampleRate] (double ms)
    {
        const auto samples = ms * sampleRate / 1000.0;
        // Truncated and capped; e.g. 10 ms at 44100 Hz gives 441 samples, and zero, negative or
        // non-finite results give 0.
        return (std::isfinite (samples) && samples > 0.0) ? (int) juce::jmin (maxDelaySamples, std::trunc (samples)) : 0;
    };

    switch (data.mode)
    {
        case TimingMode::Swing:
        {
            // Beat 0 is the on-beat: its notes pass undelayed, and only notes landing in the
            // off-beat half are pushed.
            if (swingBeat.load() == 0)
                return -1;

            // e.g. a period of 12000 samples and an amount of 0.5 delay the note 6000 samples.
            const auto delay = spanSwingPeriod * clampSwingAmount (data.swingAmount);
            return (int) juce::jmin (maxDelaySamples, std::trunc (delay));
        }

        case TimingMode::Humanize:
        {
            const auto range = clampHumanizeRange (data.humanizeRange);
            // nextInt gives 0..range-1 ms, so a 20 ms range at 48000 Hz can give 7 ms, i.e. 336
            // samples.
            return range > 0 ? samplesOf ((double) getRandom().nextInt (range)) : 0;
        }

        case TimingMode::Custom:
        default:
        {
            // Under note progression each note-on moves to the next step;
            // the first after a restart plays the current one.
            if (progression.type == ProgressionType::NoteReceived)
                handleTriggerNote (message.toMessage());

            auto step = customPosition.load();
            // A length shortened since the position was set leaves it past the end; it restarts at
            // step 0 and is stored back.
            if (step < 0 || step >= data.customLength || step >= TimingData::maxSteps)
                step = 0;
            customPosition = step;

            const auto ms = data.stepDelays[step];
            // A step delay of 0 sends the note-on at once rather than through a place.
            return ms > 0 ? samplesOf ((double) ms) : -1;
        }
    }
}

int TimingMidiModule::sendNoteOnAt (int note, int channel, int velocity, int p, const Span& span)
{
    // A note of this pitch that waits only for its delayed note-off ends just
    // before the new one, never before its own note-on.
    int q = p;
    bool late = false;

    // Each earlier note of the same pitch and channel whose note-on is out and which waits only
    // for its note-off is ended here and its place freed, so the same key is never held twice.
    for (int i = 0; i < numPlaces && placesInUse > 0; ++i)
    {
        auto& place = places[i];
        if (! place.used || ! place.noteOnSent || place.note.output.note != note || place.note.output.channel != channel)
            continue;

        // Each further note-off goes another leadSamples earlier: with p 100 and start 0, the
        // first goes at 84 and the second at 68; the result never comes before the span's start or
        // before that note's own note-on.
        const auto at = juce::jmax (q - leadSamples, span.start, positionOf (place.noteOnSentTime, span));
        sendNoteOff (ownOutput, at, place.note.output.channel, place.note.output.note);
        freePlace (place);

        // If the note-off could not come before p (e.g. p 0 and start 0), the new note-on goes
        // lateSamples later, but still inside the span.
        late = late || at >= p;
        q = juce::jmax (q - leadSamples, span.start);
    }

    const auto at = late ? juce::jmin (p + lateSamples, span.end - 1) : p;
    PassingNotes::addNoteOn (ownOutput, channel, note, velocity, at);
    return at;
}

void TimingMidiModule::releasePlaceNoteOn (int index, int p, const Span& span)
{
    auto& place = places[index];
    const auto& in = place.note.input;
    // Velocity is capped at 127, and the note-on is sent through sendNoteOnAt, so it too ends any
    // same-pitch note still waiting for its note-off.
    const auto at = sendNoteOnAt (in.note, in.channel, juce::jmin (127, in.velocity), p, span);

    // The editor reads the flag by exchange, then the delay.
    const auto sampleRate = context->sampleRate;
    // Reported in milliseconds, e.g. 4800 samples at 48000 Hz give 100 ms; the release store on
    // the flag afterwards makes this value visible to a reader that sees the flag.
    lastDelay.store (sampleRate > 0.0 ? (int) std::trunc ((double) place.delay * 1000.0 / sampleRate) : 0,
                     std::memory_order_relaxed);
    activity.store (true, std::memory_order_release);

    // Once the note-off has been received, the place stays to send it late; noteOnSentTime is
    // absolute, so it stays valid across spans.
    if (place.noteOffReceived)
    {
        place.noteOnSent = true;
        place.noteOnSentTime = span.total + at;
    }
    else
    {
        // Its note-off, when it comes, passes undelayed.
        freePlace (place);
    }
}

void TimingMidiModule::handleNoteOn (const EventStorage::View& message, int p, const Span& span)
{
    const auto delay = chooseDelay (message);

    if (delay < 0)
    {
        sendNoteOnAt (message.getNoteNumber(), message.getChannel(), juce::jmin (127, (int) message.getVelocity()),
                      p, span);
        return;
    }

    int index = -1;
    // The first free place is taken.
    for (int i = 0; i < numPlaces && index < 0; ++i)
        if (! places[i].used)
            index = i;

    if (index < 0)
        return;   // no place left: the note is dropped

    auto& place = places[index];
    // The place is not in use here, so freeing it only clears it and leaves placesInUse alone.
    freePlace (place);
    place.used = true;
    ++placesInUse;
    place.note = GeneratedNote (message.data, message.numBytes);
    place.note.input.time = span.total + p;
    place.note.output = place.note.input;
    place.noteOnTime = span.total + p;
    place.delay = delay;
    // A new serial marks releases queued for an earlier note in this same place as stale, so
    // processSpan skips them.
    place.serial = ++nextSerial;

    // A delay of zero goes out right after the event, not a span later.
    if (p + delay < span.end)
        insertIntoQueue (p + delay, releaseNoteOn, index);
}

void TimingMidiModule::handleNoteOff (const EventStorage::View& message, int p, const Span& span)
{
    const auto note = message.getNoteNumber();
    const auto channel = message.getChannel();

    // Matches the first held note of this pitch and channel, sent or not, that has no note-off
    // yet; with none, the note-off passes through undelayed below.
    for (int i = 0; i < numPlaces && placesInUse > 0; ++i)
    {
        auto& place = places[i];
        if (! place.used || place.noteOffReceived || place.note.output.note != note || place.note.output.channel != channel)
            continue;

        // The note keeps its length: its note-off goes as late as its note-on.
        place.noteOffReceived = true;
        place.hasNoteOffOffset = true;
        // Length plus delay: a note-on at 1000 with delay 300 and this note-off at 1500 give an
        // offset of 800, due at 1800, so it sounds from 1300 to 1800.
        place.noteOffOffset = (span.total + p - place.noteOnTime) + place.delay;

        const auto due = place.noteOnTime + place.noteOffOffset;
        // A due time past this span is left for queuePlaceReleases in a later span.
        if (due < span.total + span.end)
            insertIntoQueue (positionOf (due, span), releaseNoteOff, i);
        return;
    }

    ownOutput.addEvent (message.data, message.numBytes, p);
}

//==============================================================================
void TimingMidiModule::insertIntoQueue (int position, int type, int place)
{
    QueuedRelease entry;
    entry.position = position;
    entry.type = type;
    entry.place = place;
    // The place's serial travels with the entry, so a release whose place has since been freed or
    // reused is skipped.
    entry.serial = places[place].serial;
    // The growing order breaks ties between equal positions in the order entries were queued; with
    // isLater the heap's front is the earliest position.
    entry.order = nextQueuedOrder++;

    queuedReleases.push_back (entry);
    std::push_heap (queuedReleases.begin(), queuedReleases.end(), isLater);
}

bool TimingMidiModule::isLater (const QueuedRelease& a, const QueuedRelease& b) noexcept
{
    return a.position != b.position ? a.position > b.position : a.order > b.order;
}

void TimingMidiModule::queuePlaceReleases (const Span& span)
{
    // Rebuilt at every span from the places' absolute times, so releases due in later spans are
    // never carried in a queue.
    placeReleases.clear();
    const auto spanEnd = span.total + span.end;

    for (int i = 0; i < numPlaces && placesInUse > 0; ++i)
    {
        const auto& place = places[i];
        if (! place.used)
            continue;

        QueuedRelease entry;
        entry.place = i;
        entry.serial = place.serial;

        // Overdue releases are clamped to the span's start by positionOf; for each place its
        // note-on entry is added before its note-off entry.
        if (! place.noteOnSent && place.noteOnTime + place.delay < spanEnd)
        {
            entry.position = positionOf (place.noteOnTime + place.delay, span);
            entry.type = releaseNoteOn;
            placeReleases.push_back (entry);
        }

        if (place.noteOffReceived && place.hasNoteOffOffset && place.noteOnTime + place.noteOffOffset < spanEnd)
        {
            entry.position = positionOf (place.noteOnTime + place.noteOffOffset, span);
            entry.type = releaseNoteOff;
            placeReleases.push_back (entry);
        }
    }

    // Stable insertion sort: a few entries, nearly sorted, and a library
    // sort may take a buffer from the heap.
    for (size_t i = 1; i < placeReleases.size(); ++i)
    {
        const auto moving = placeReleases[i];
        auto j = i;
        // The strict comparison keeps equal positions in their gathering order, so a place's
        // note-on stays ahead of its note-off.
        while (j > 0 && placeReleases[j - 1].position > moving.position)
        {
            placeReleases[j] = placeReleases[j - 1];
            --j;
        }
        placeReleases[j] = moving;
    }
}

void TimingMidiModule::processSpan (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal,
                                    int startSample, bool)
{
    const auto state = runState.load();

    // On pause or stop no events are processed: places are settled, the run state becomes Stopped
    // and the buffer only gets note-offs appended.
    if (state == ModuleRunState::PauseRequested || state == ModuleRunState::StopRequested)
    {
        const auto stop = state == ModuleRunState::StopRequested;

        // Sounding notes end; waiting ones wait out a pause, and a stop drops them.
        MidiAppender out (buffer);

        for (auto& place : places)
        {
            if (! place.used)
                continue;

            if (place.noteOnSent)
            {
                // A note whose note-on is already out gets its note-off at the span's start, so
                // nothing is left hanging.
                sendNoteOff (out, startSample, place.note.output.channel, place.note.output.note);
                freePlace (place);
            }
            else if (stop)
            {
                freePlace (place);
            }
        }

        if (stop)
            restart();

        runState = ModuleRunState::Stopped;
        return;
    }

    ownOutput.clear();
    takeSpanTiming();
    // Fixed for the whole span: advanceSwingClock and the swing delay both read this value.
    spanSwingPeriod = swingPeriodLocked();

    const Span span { runningSampleTotal, startSample, startSample + numSamples };
    // The swing clock advances only while Running; the timed progression advances in every state
    // that reaches this point.
    const auto running = state == ModuleRunState::Running;

    queuePlaceReleases (span);
    // Cleared after the place releases are built, since every release still due was worked out
    // again from the places.
    queuedReleases.clear();
    nextQueuedOrder = 0;

    TimelineCursor cursor (buffer, numSamples, startSample, findStepBoundaries (numSamples));
    SpanEvent event;
    bool hasEvent = cursor.next (event);
    size_t nextPlaceRelease = 0;
    auto prev = startSample;

    for (;;)
    {
        // At one position: received events, then the places' releases, then
        // the queued ones.
        enum class Source { none, received, place, queued } source = Source::none;
        int p = std::numeric_limits<int>::max();

        // Strict less-than comparisons decide ties: a place release must be earlier than a
        // received event to win, and a queued one earlier than both.
        if (hasEvent)
        {
            source = Source::received;
            p = event.position;
        }

        if (nextPlaceRelease < placeReleases.size() && placeReleases[nextPlaceRelease].position < p)
        {
            source = Source::place;
            p = placeReleases[nextPlaceRelease].position;
        }

        if (! queuedReleases.empty() && queuedReleases.front().position < p)
        {
            source = Source::queued;
            p = queuedReleases.front().position;
        }

        if (source == Source::none)
            break;

        // Queued positions are never earlier than the event that queued them, and place releases
        // are sorted, so p never goes back and each gap is at least 0.
        advanceTimedProgressionInSpan (p - prev);
        if (running)
            advanceSwingClock (p - prev);

        if (source == Source::received)
        {
            // Step markers only move the cursor and produce no output.
            if (! event.isStepMarker)
            {
                if (event.isNoteOn())
                    handleNoteOn (event, p, span);
                else if (event.isNoteOff())
                    handleNoteOff (event, p, span);
                else
                    ownOutput.addEvent (event.data, event.numBytes, p);
            }

            hasEvent = cursor.next (event);
        }
        else
        {
            QueuedRelease entry;

            if (source == Source::place)
            {
                entry = placeReleases[nextPlaceRelease++];
            }
            else
            {
                std::pop_heap (queuedReleases.begin(), queuedReleases.end(), isLater);
                entry = queuedReleases.back();
                queuedReleases.pop_back();
            }

            auto& place = places[entry.place];

            if (entry.type == releaseNoteOn)
            {
                // Skipped when the place was freed or reused, or when its note-on was already sent
                // through another entry.
                if (place.used && place.serial == entry.serial && ! place.noteOnSent)
                    releasePlaceNoteOn (entry.place, p, span);
            }
            else if (place.used && place.serial == entry.serial)
            {
                // The note-off uses the input note and channel, the same ones its delayed note-on
                // was sent with.
                PassingNotes::addNoteOff (ownOutput, place.note.input.channel, place.note.input.note, 0, p);
                freePlace (place);
            }
        }

        prev = p;
    }

    // The rest of the span after the last event still counts for the progression and the swing
    // clock.
    advanceTimedProgressionInSpan (span.end - prev);
    if (running)
        advanceSwingClock (span.end - prev);

    // Every received event was either added to ownOutput or taken by a place, so the built output
    // can replace the span.
    replaceSpanWithOwnOutput (buffer, startSample, numSamples);
}

void TimingMidiModule::freePlace (DelayedNote& place) noexcept
{
    // An empty place made once: a fresh one would draw a note id.
    static const DelayedNote empty {};

    // Only a used place lowers the count, so freeing an empty place is harmless.
    if (place.used)
        --placesInUse;
    place = empty;
}

int TimingMidiModule::getNumWaitingNotes() const
{
    const juce::ScopedLock sl (lock);
    int count = 0;
    // Counts by scanning every place rather than trusting placesInUse.
    for (const auto& place : places)
        count += place.used ? 1 : 0;
    return count;
}

//==============================================================================
void TimingMidiModule::advanceVoice (int voice)
{
    // Only voice 0 carries the custom position; other voices have no effect.
    if (voice != 0)
        return;

    const juce::ScopedLock sl (lock);
    const auto next = customPosition.load() + 1;
    // Wraps at the length: with length 4, step 3 moves to 0.
    customPosition = (next >= data.customLength || next < 0) ? 0 : next;
}

void TimingMidiModule::advanceVoicesBy (uint64_t steps)
{
    if (steps == 0)
        return;

    const juce::ScopedLock sl (lock);
    // juce::CriticalSection is re-entrant, so advanceVoice's own lock does not block here; its
    // single step also brings a stale position back into range before cycling the remaining
    // steps-1.
    advanceVoice (0);
    auto position = customPosition.load();
    step_jumps::cycle (position, data.customLength, steps - 1);
    customPosition = position;
}

void TimingMidiModule::resetVoices()
{
    const juce::ScopedLock sl (lock);
    // Back to the on-beat with no phase, so the next note-on after a reset passes undelayed in
    // Swing mode.
    swingBeat = 0;
    swingPhase = 0.0;
    customPosition = 0;
}

bool TimingMidiModule::isProgressionTypeAllowed (int type)
{
    const juce::ScopedLock sl (lock);
    return data.mode == TimingMode::Custom ? isCustomProgression (type) : type == (int) ProgressionType::Never;
}

std::function<void()> TimingMidiModule::keepLiveNotes()
{
    struct Kept
    {
        DelayedNote places[numPlaces];
    } kept;

    // The struct lets the lambda capture the whole array by value as it stands now.
    std::copy (std::begin (places), std::end (places), std::begin (kept.places));

    return [this, base = MidiModule::keepLiveNotes(), kept]
    {
        base();
        std::copy (std::begin (kept.places), std::end (kept.places), std::begin (places));

        // placesInUse is not part of the copy, so it is counted again from the restored places.
        placesInUse = 0;
        for (const auto& place : places)
            placesInUse += place.used ? 1 : 0;
    };
}

//==============================================================================
size_t TimingMidiModule::writeModuleData (uint8_t* destination)
{
    const juce::ScopedLock sl (lock);
    LittleEndianWriter w (destination, TimingData::imageSize);
    // Layout: mode at 0, division at 4, swing amount as float64 at 8, humanize range at 16, length
    // at 20, then one int32 step delay every 4 bytes from 24.
    w.writeInt32 (0, (int32_t) data.mode);
    w.writeInt32 (4, data.swingDivision);
    w.writeFloat64 (8, data.swingAmount);
    w.writeInt32 (16, data.humanizeRange);
    w.writeInt32 (20, data.customLength);
    for (int i = 0; i < TimingData::maxSteps; ++i)
        w.writeInt32 (24 + 4 * (size_t) i, data.stepDelays[i]);
    return TimingData::imageSize;
}

void TimingMidiModule::setModuleData (const juce::MemoryBlock& block)
{
    // Read as a stream: what a short block lacks reads as 0. Every value is
    // brought into its range, so nothing loaded can stall or overflow.
    LittleEndianReader r (block);
    // Parsing happens before the lock is taken, so the lock is held only while values are stored.
    const auto storedMode = PassingNotes::readStreamInt32 (r, 0);
    const auto storedDivision = PassingNotes::readStreamInt32 (r, 4);

    const juce::ScopedLock sl (lock);
    const auto oldMode = data.mode;

    // An invalid mode or division keeps the current one; a non-finite swing amount becomes 0,
    // unlike setSwingAmount, which keeps the current amount.
    if (isValidTimingMode (storedMode))
        data.mode = (TimingMode) storedMode;
    if (isValidDivision (storedDivision))
        data.swingDivision = storedDivision;

    data.swingAmount = clampSwingAmount (PassingNotes::readStreamFloat64 (r, 8));
    data.humanizeRange = clampHumanizeRange (PassingNotes::readStreamInt32 (r, 16));
    data.customLength = clampCustomLength (PassingNotes::readStreamInt32 (r, 20));
    for (int i = 0; i < TimingData::maxSteps; ++i)
        data.stepDelays[i] = clampStepDelay (PassingNotes::readStreamInt32 (r, 24 + 4 * (size_t) i));

    if (data.mode != oldMode)
        followTimingMode (oldMode);
}

void TimingMidiModule::followTimingMode (TimingMode from) noexcept
{
    // Only a type the new mode refuses is changed: a state being loaded
    // brings its own progression along.
    const auto type = (int) progression.type;

    // e.g. loading Custom over Swing with progression Never restores the saved custom type or
    // falls back to NoteReceived; loading Humanize over Custom with TimePeriod saves TimePeriod
    // and sets Never.
    if (data.mode == TimingMode::Custom)
    {
        if (! isCustomProgression (type))
            progression.type = isCustomProgression (savedProgressionType) ? (ProgressionType) savedProgressionType
                                                                          : ProgressionType::NoteReceived;
    }
    else if (type != (int) ProgressionType::Never)
    {
        if (from == TimingMode::Custom && isCustomProgression (type))
            savedProgressionType = type;
        progression.type = ProgressionType::Never;
    }
}

TimingData TimingMidiModule::getData() const
{
    const juce::ScopedLock sl (lock);
    return data;
}

//==============================================================================
void TimingMidiModule::setTimingMode (int newMode)
{
    // An invalid or unchanged mode returns early, with nothing reported.
    if (! isValidTimingMode (newMode))
        return;

    {
        const juce::ScopedLock sl (lock);
        const auto oldMode = data.mode;
        if ((TimingMode) newMode == oldMode)
            return;

        data.mode = (TimingMode) newMode;

        if (data.mode == TimingMode::Custom)
        {
            // Unlike followTimingMode, entering Custom always takes the saved type, and leaving it
            // always saves the current one; switching between Swing and Humanize leaves the
            // progression alone.
            progression.type = isCustomProgression (savedProgressionType) ? (ProgressionType) savedProgressionType
                                                                          : ProgressionType::NoteReceived;
        }
        else if (oldMode == TimingMode::Custom)
        {
            savedProgressionType = (int) progression.type;
            progression.type = ProgressionType::Never;
        }
    }

    // Reported after the lock is released.
    commitChange ("Timing mode");
}

void TimingMidiModule::setSwingDivision (int division)
{
    {
        const juce::ScopedLock sl (lock);
        // An invalid division keeps the current one.
        if (isValidDivision (division))
            data.swingDivision = division;
    }

    commitChange ("Timing swing duration");
}

void TimingMidiModule::setRandomRange (int milliseconds, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        // Clamped into 0..maxHumanizeRange ms; a range of 0 makes chooseDelay return 0.
        data.humanizeRange = clampHumanizeRange (milliseconds);
    }

    if (! dontNotify)
        commitChangeDeferred ("Timing random range");
}

void TimingMidiModule::setSwingAmount (double amount, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        // A non-finite amount keeps the current one.
        if (std::isfinite (amount))
            data.swingAmount = clampSwingAmount (amount);
    }

    if (! dontNotify)
        commitChangeDeferred ("Timing swing amount");
}

void TimingMidiModule::setStepDelay (int step, int milliseconds, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        // Step numbers outside the sequence change nothing.
        if (step >= 0 && step < TimingData::maxSteps)
            data.stepDelays[step] = clampStepDelay (milliseconds);
    }

    if (! dontNotify)
        commitChangeDeferred ("Timing delay amount");
}

void TimingMidiModule::setCustomLength (int length, bool dontNotify)
{
    {
        const juce::ScopedLock sl (lock);
        // Clamped to 1..maxSteps; customPosition is not moved, and chooseDelay restarts at step 0
        // if it is now past the end.
        data.customLength = clampCustomLength (length);
    }

    if (! dontNotify)
        commitChangeDeferred ("Timing sequence length");
}

//==============================================================================
void TimingMidiModule::addParameterNames (juce::Array<ModuleParameter>& names, bool)
{
    // Index 0 is swing, 1 humanize, and 2 onwards the step delays, which is the order
    // applyParameter decodes.
    names.add ({ 0, "Swing" });
    names.add ({ 1, "Humanize" });
    for (int step = 0; step < TimingData::maxSteps; ++step)
        names.add ({ step + 2, "Step " + juce::String (step + 1) + " delay" });
}

bool TimingMidiModule::applyParameter (int index, float value, int)
{
    if (index < 0 || index >= 2 + TimingData::maxSteps)
        return false;

    if (index == 0)
        data.swingAmount = clampSwingAmount ((double) value * 0.8);
    else if (index == 1)
        data.humanizeRange = clampHumanizeRange ((int) std::trunc (value * 500.0f));
    else
        data.stepDelays[index - 2] = clampStepDelay ((int) std::trunc (value * 250.0f));

    return true;
}
