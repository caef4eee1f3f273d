#include "MidiModule.h"

#include "PassingNotes.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Per-span processing of the module base: Generate and Transpose over a
// timeline of received events and step markers, Branch through clones.
//
// Time base: a call handles [s, s + n) of a buffer whose position 0 lies at
// absolute sample time T. Notes remember absolute times, so positions are
// always derived as (time - T) in 64 bits and clamped into the span before
// they are written: an event outside the span would be lost by the caller.

namespace
{
    // The bytes a step marker carries.
    const juce::uint8 stepMarkerBytes[] = { 0xF0, 0xF7 };

    int clampToInt (int64_t v) noexcept
    {
        return (int) juce::jlimit<int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v);
    }

    // Inserts into an ascending list, keeping it unique.
    void insertSortedUnique (std::vector<int>& list, int value)
    {
        auto it = std::lower_bound (list.begin(), list.end(), value);
        if (it == list.end() || *it != value)
            list.insert (it, value);
    }

    bool isPolyAftertouch (const juce::MidiMessage& m) noexcept
    {
        return m.getRawDataSize() >= 3 && (m.getRawData()[0] & 0xF0) == 0xA0;
    }
}

//==============================================================================
void MidiModule::addNoteOn (juce::MidiBuffer& out, int position, int channel, int note, int velocity)
{
    PassingNotes::addNoteOn (out, channel, note, velocity, juce::jmax (0, position));
}

void MidiModule::addNoteOff (juce::MidiBuffer& out, int position, int channel, int note)
{
    PassingNotes::addNoteOff (out, channel, note, 0, juce::jmax (0, position));
}

//==============================================================================
void MidiModule::processBlock (juce::MidiBuffer& buffer, int numSamples, int64_t runningSampleTotal,
                               int startSample, bool loopEndsHere)
{
    const juce::ScopedLock sl (lock);

    const int n = numSamples;
    const int s = juce::jmax (0, startSample);
    const auto T = runningSampleTotal;

    if (n <= 0)
    {
        endEmptySpan (loopEndsHere);
        return;
    }

    const auto state = runState.load();

    if (state == ModuleRunState::PauseRequested || state == ModuleRunState::StopRequested)
    {
        endForRunRequest (buffer, n, T, s, state);
        return;
    }

    ownOutput.clear();

    if (mode.load() == ModuleMode::Branch)
        processBranchSpan (buffer, n, T, s);
    else
        processTimeline (buffer, n, T, s);

    finishSpan (buffer, n, T, s, loopEndsHere);
}

void MidiModule::endForRunRequest (juce::MidiBuffer& buffer, int n, int64_t T, int s, ModuleRunState request)
{
    for (const auto& note : soundingNotes)
    {
        addNoteOff (buffer, s, note.output.channel, note.output.note);
        --heldNoteCount;
    }
    soundingNotes.clear();

    if (request == ModuleRunState::StopRequested)
        restart();

    runState = ModuleRunState::Stopped;

    sendReleasedNotes (buffer, s);

    // Branches end with their parent, in this same span.
    for (auto& voice : branchVoices)
    {
        auto* branchModule = voice.module.get();
        if (branchModule == nullptr)
            continue;

        {
            const juce::ScopedLock cloneLock (branchModule->lock);
            if (branchModule->runState.load() == ModuleRunState::Stopped)
                continue;
            branchModule->runState = request;
        }

        branchModule->processBlock (buffer, n, T, s, false);
        voice.active = false;
    }
}

//==============================================================================
void MidiModule::processTimeline (juce::MidiBuffer& buffer, int n, int64_t T, int s)
{
    buildTimeline (buffer, n, s);

    const bool timed = progression.type == ProgressionType::TimePeriod;
    const bool generating = mode.load() == ModuleMode::Generate;
    int prev = s;

    for (const auto& entry : timeline)
    {
        const int p = entry.position;

        endExpiredNotes (p - prev, T, prev);

        if (timed && runState.load() == ModuleRunState::Running)
        {
            advanceTimedProgression (p - prev, false);

            if (generating && generate.resetOnIncomingNotes && ! entry.isStepMarker && entry.message.isNoteOn())
                restartForIncomingNote (p, T, s);

            if (stepPending)
            {
                stepPending = false;

                if (generating)
                {
                    if ((maxSteps == -1 || stepCount < (uint64_t) maxSteps) && isCurrentStageOn())
                        generateNote (ownOutput, p, T);
                }
                else
                {
                    // Every held note is re-sent with the current offset.
                    const bool resend = getOutputChannel (0) != 0;

                    for (auto count = soundingNotes.size(); count > 0; --count)
                    {
                        const auto note = endNote (0, ownOutput, p);
                        if (resend)
                            transposeNote (ownOutput, note.input, p, T);
                    }
                }
            }
        }

        if (! entry.isStepMarker)
            handleReceivedEvent (entry.message, p, T, s, n);

        prev = p;
    }

    if (timed && runState.load() == ModuleRunState::Running)
        advanceTimedProgression (s + n - prev, false);
}

void MidiModule::handleReceivedEvent (const juce::MidiMessage& message, int p, int64_t T, int s, int n)
{
    if (mode.load() == ModuleMode::Generate)
    {
        if (progression.type != ProgressionType::NoteReceived)
            return;

        if (message.isNoteOn())
        {
            const auto selected = handleTriggerNote (message);
            if (! selected[0])
                return;

            const auto position = makeRoomForNote (p, T, s, n);

            if (isCurrentStageOn())
            {
                trigger = makeNoteInfo (message);
                trigger.time = T + p;
                triggerSet = true;
                generateNote (ownOutput, position, T);
                triggerSet = false;
            }
        }
        else if (message.isNoteOff() && generate.gateLengthType == GateLengthType::Mirror)
        {
            const auto channel = message.getChannel();
            const auto filter = progression.channelFilter[0];

            if (filter != 0 && filter != channel)
                return;

            if (! soundingNotes.empty())
            {
                // The note this key started; failing that, the oldest.
                endNote (juce::jmax (0, findSoundingByInput (message.getNoteNumber(), channel)), ownOutput, p);
            }
            else if (! generate.keepOriginalNotes)
            {
                // Kept originals already carry it.
                ownOutput.addEvent (message, p);
            }
        }

        return;
    }

    // Transpose.
    if (message.isNoteOn())
    {
        if (progression.type == ProgressionType::NoteReceived)
            handleTriggerNote (message);

        const auto channel1 = getOutputChannel (0);
        if (channel1 != 0 && message.getChannel() == channel1)
        {
            auto input = makeNoteInfo (message);
            input.time = T + p;
            transposeNote (ownOutput, input, p, T);
        }
    }
    else if (message.isNoteOff())
    {
        const auto index = findSoundingByInput (message.getNoteNumber(), message.getChannel());

        if (index >= 0)
            endNote (index, ownOutput, p);
        else
            ownOutput.addEvent (message, p);
    }
    else if (isPolyAftertouch (message))
    {
        const auto note = message.getNoteNumber();
        const auto channel = message.getChannel();
        const auto pressure = message.getRawData()[2];

        for (const auto& sounding : soundingNotes)
        {
            if (sounding.input.note != note || sounding.input.channel != channel)
                continue;

            const juce::uint8 bytes[] = { (juce::uint8) (0xA0 + juce::jlimit (0, 15, channel - 1)),
                                          (juce::uint8) juce::jlimit (0, 127, sounding.output.note),
                                          pressure };
            ownOutput.addEvent (bytes, 3, p);
        }
    }
}

//==============================================================================
void MidiModule::processBranchSpan (juce::MidiBuffer& buffer, int n, int64_t T, int s)
{
    int prev = s;

    for (auto it = buffer.findNextSamplePosition (s); it != buffer.cend(); ++it)
    {
        const auto metadata = *it;
        const int p = metadata.samplePosition;
        if (p >= s + n)
            break;

        processBranches (ownOutput, prev, p, T);

        const auto message = metadata.getMessage();

        if (message.isNoteOn())
        {
            ++heldNoteCount;

            if (startBranch (message))
            {
                ownOutput.addEvent (message, p);
                heldInput.push_back (message);
            }
        }
        else if (message.isNoteOff())
        {
            --heldNoteCount;

            const auto note = message.getNoteNumber();
            const auto channel = message.getChannel();

            for (auto held = heldInput.begin(); held != heldInput.end(); ++held)
            {
                if (held->getNoteNumber() == note && held->getChannel() == channel)
                {
                    heldInput.erase (held);
                    ownOutput.addEvent (message, p);
                    break;
                }
            }

            if (branch.gated)
            {
                for (auto& voice : branchVoices)
                {
                    if (voice.note != note || voice.channel != channel || voice.module == nullptr)
                        continue;

                    const juce::ScopedLock cloneLock (voice.module->lock);
                    voice.module->runState = ModuleRunState::StopRequested;
                }
            }
        }

        prev = p;
    }

    processBranches (ownOutput, prev, s + n, T);
}

bool MidiModule::startBranch (const juce::MidiMessage& noteOn)
{
    bool pass = branch.keepOriginal;

    // Probability 0 never branches, 1 always does.
    if (! (random.nextDouble() < branch.probability))
        return pass;

    int index = -1;
    for (size_t i = 0; i < branchVoices.size(); ++i)
    {
        if (! branchVoices[i].active)
        {
            index = (int) i;
            break;
        }
    }

    if (index < 0)
    {
        // More overlapping branches than voices: one more (its clone is
        // built below).
        branchVoices.emplace_back();
        index = (int) branchVoices.size() - 1;
    }

    auto& voice = branchVoices[(size_t) index];
    lastBranchIndex = index;
    voice.active = true;
    voice.note = noteOn.getNoteNumber();
    voice.channel = noteOn.getChannel();
    voice.velocity = noteOn.getVelocity();

    if (voice.module == nullptr)
    {
        // A new clone already carries this module's sequence.
        voice.module = makeBranchClone();
        if (voice.module == nullptr)
        {
            voice.active = false;
            return pass;
        }
    }
    else
    {
        // The idle clone is brought to what a fresh one would be.
        const juce::ScopedLock cloneLock (voice.module->lock);
        resetBranchClone (*voice.module);
        copyModuleDataTo (*voice.module);
    }

    auto& c = *voice.module;
    const juce::ScopedLock cloneLock (c.lock);
    c.restart();

    // The received note is held back when the branch's first note repeats
    // it: judged by the stage the branch really plays first.
    const bool firstNoteSounds = c.isCurrentStageOn() && getOutputChannel (0) != 0;

    if (branch.transposed)
    {
        c.transposeToNoteSet = true;
        c.transposeToNote = voice.note;

        if (branch.keepOriginal && firstNoteSounds && c.getVoicePitch (0) == 0.0)
            pass = false;
    }
    else if (branch.keepOriginal && firstNoteSounds
             && quantiseToScale (c.getVoicePitch (0), context->rootNote, context->quantizedPitches, context->octave) == voice.note)
    {
        pass = false;
    }

    c.channelOverrideSet = true;
    c.channelOverride = voice.channel;
    c.velocityOverrideSet = true;
    c.velocityOverride = voice.velocity;
    c.maxSteps = c.getNumSteps();

    c.setMode ((int) ModuleMode::Generate, 0, true);

    if (c.isProgressionTypeAllowed ((int) progression.type))
    {
        c.progression = progression;
        c.correctGateLengthType();
    }

    c.generate = GenerateSettings();
    c.generate.keepOriginalNotes = true;
    c.generate.resetOnIncomingNotes = false;
    c.generate.gateLengthType = GateLengthType::Relative;
    c.correctGateLengthType();

    c.runState = ModuleRunState::Running;
    return pass;
}

void MidiModule::processBranches (juce::MidiBuffer& out, int from, int to, int64_t T)
{
    for (auto& voice : branchVoices)
    {
        if (! voice.active || voice.module == nullptr)
            continue;

        auto& c = *voice.module;
        c.processBlock (out, to - from, T, from, false);

        const juce::ScopedLock cloneLock (c.lock);
        const bool doneStepping = c.maxSteps != -1 && c.stepCount >= (uint64_t) c.maxSteps && c.heldNoteCount <= 0
                                  && c.soundingNotes.empty();

        if (doneStepping || c.runState.load() == ModuleRunState::Stopped)
            voice.active = false;
    }
}

std::unique_ptr<MidiModule> MidiModule::makeBranchClone()
{
    auto c = clone();
    if (c == nullptr)
        return c;

    // Seeded from the parent, so a seeded parent gives repeatable branches.
    c->random.setSeed (random.nextInt64());
    c->isBranchClone = true;
    return c;
}

void MidiModule::resetBranchClone (MidiModule& c)
{
    // A clone is reused only once it is idle; anything it still owes goes out
    // with the parent's next span.
    takeBranchNotes (c);

    c.heldInput.clear();
    c.ownOutput.clear();
    c.transposeToNoteSet = false;
    c.transposeToNote = 0;
    c.channelOverrideSet = false;
    c.channelOverride = 0;
    c.velocityOverrideSet = false;
    c.velocityOverride = 100;
    c.maxSteps = -1;
    c.isBranchClone = true;
}

void MidiModule::copyModuleDataTo (MidiModule& target)
{
    target.setModuleData (getModuleData());
}

//==============================================================================
void MidiModule::finishSpan (juce::MidiBuffer& buffer, int n, int64_t T, int s, bool loopEndsHere)
{
    endExpiredNotes (n, T, s);

    const auto currentMode = mode.load();
    const bool keepOriginals = currentMode == ModuleMode::Generate && generate.keepOriginalNotes;

    if (keepOriginals)
        trackHeldInput (buffer, n, s);

    // The buffer is rebuilt in reserved storage: removing a range from a
    // MidiBuffer shrinks its storage, which would allocate again next time.
    spanScratch.clear();
    for (const auto metadata : buffer)
    {
        const auto p = metadata.samplePosition;
        if (keepOriginals || p < s || p >= s + n)
            spanScratch.addEvent (metadata.data, metadata.numBytes, p);
    }

    // Released notes first: a note-off and a note-on of the same note at the
    // span start must arrive in that order.
    sendReleasedNotes (spanScratch, s);

    const int last = s + n - 1;
    for (const auto metadata : ownOutput)
        spanScratch.addEvent (metadata.data, metadata.numBytes, juce::jlimit (s, last, metadata.samplePosition));

    if (loopEndsHere && currentMode == ModuleMode::Generate)
        endAllNotes (spanScratch, n, T, s);

    buffer.clear();
    buffer.addEvents (spanScratch, 0, -1, 0);
}

void MidiModule::trackHeldInput (const juce::MidiBuffer& buffer, int n, int s)
{
    if (isBranchClone)
        return;

    for (auto it = buffer.findNextSamplePosition (s); it != buffer.cend(); ++it)
    {
        const auto metadata = *it;
        if (metadata.samplePosition >= s + n)
            break;

        const auto message = metadata.getMessage();

        if (message.isNoteOn())
        {
            heldInput.push_back (message);
        }
        else if (message.isNoteOff())
        {
            const auto note = message.getNoteNumber();
            const auto channel = message.getChannel();

            for (auto held = heldInput.begin(); held != heldInput.end(); ++held)
            {
                if (held->getNoteNumber() == note && held->getChannel() == channel)
                {
                    heldInput.erase (held);
                    break;
                }
            }
        }
    }
}

void MidiModule::replaceSpanWithOwnOutput (juce::MidiBuffer& buffer, int startSample, int numSamples)
{
    PassingNotes::replaceSpan (buffer, spanScratch, ownOutput, startSample, numSamples);
}

void MidiModule::endEmptySpan (bool loopEndsHere)
{
    if (loopEndsHere && mode.load() == ModuleMode::Generate)
        releaseSoundingNotes();
}

void MidiModule::sendReleasedNotes (juce::MidiBuffer& out, int position)
{
    for (const auto& note : releaseNotes)
    {
        addNoteOff (out, position, note.output.channel, note.output.note);
        --heldNoteCount;
    }

    releaseNotes.clear();
}

//==============================================================================
void MidiModule::buildTimeline (const juce::MidiBuffer& buffer, int n, int s)
{
    timeline.clear();

    const auto& offsets = findStepBoundaries (n);
    size_t next = 0;

    auto addMarker = [this] (int position)
    {
        TimelineEvent marker;
        marker.position = position;
        marker.isStepMarker = true;
        marker.message = juce::MidiMessage (stepMarkerBytes, (int) sizeof (stepMarkerBytes));
        timeline.push_back (std::move (marker));
    };

    // Both inputs are in position order, so merging keeps the buffer's own
    // order among equal positions and needs no sort.
    for (auto it = buffer.findNextSamplePosition (s); it != buffer.cend(); ++it)
    {
        const auto metadata = *it;
        const int p = metadata.samplePosition;
        if (p >= s + n)
            break;

        while (next < offsets.size() && s + offsets[next] < p)
            addMarker (s + offsets[next++]);

        // A step on a received event is taken at that event.
        while (next < offsets.size() && s + offsets[next] == p)
            ++next;

        TimelineEvent entry;
        entry.position = p;
        entry.message = metadata.getMessage();
        timeline.push_back (std::move (entry));
    }

    while (next < offsets.size())
        addMarker (s + offsets[next++]);
}

const std::vector<int>& MidiModule::findStepBoundaries (int n)
{
    stepOffsets.clear();

    if (progression.type != ProgressionType::TimePeriod || runState.load() != ModuleRunState::Running || n <= 0)
        return stepOffsets;

    const double P = getProgressionPeriod();
    const double E = elapsedProgressionSamples;

    auto add = [this, n] (double offset)
    {
        // A boundary that rounds up to the span's end is taken at the start
        // of the next span (it then lies less than a sample behind).
        if (offset >= 0.0 && offset < (double) n)
            insertSortedUnique (stepOffsets, (int) offset);
    };

    if (E >= 0.0)
    {
        const double a = E / P;
        const double b = (E + n) / P;

        if (std::trunc (a) != std::trunc (b))
        {
            if ((double) n > P)
            {
                for (double i = std::ceil (a); i < std::ceil (b); i += 1.0)
                {
                    const double offset = std::ceil (i * P - E);
                    if (offset >= (double) n)
                        break;
                    add (offset);
                }
            }
            else
            {
                add (juce::jlimit (0.0, (double) n, std::ceil (std::trunc (b) * P - E)));
            }
        }

        if (std::abs (std::fmod (E, P)) < 1.0 || stepPending)
            add (0.0);
    }
    else if ((double) n + E > 0.0)
    {
        add (std::trunc (-E));
    }

    return stepOffsets;
}

bool MidiModule::advanceTimedProgression (int64_t samples, bool force)
{
    const juce::ScopedLock sl (lock);

    if (progression.type != ProgressionType::TimePeriod
        || (runState.load() != ModuleRunState::Running && ! force)
        || (maxSteps != -1 && stepCount >= (uint64_t) juce::jmax (0, maxSteps)))
        return false;

    if (samples == 0)
        return stepPending;

    const double P = getProgressionPeriod();
    const double old = elapsedProgressionSamples;
    elapsedProgressionSamples += (double) samples;
    const double E = elapsedProgressionSamples;

    const auto a = (int64_t) std::trunc (old / P);
    const auto b = (int64_t) std::trunc (E / P);

    if (a != b && a >= 0 && b >= 0)
    {
        for (auto crossed = b - a; crossed > 0; --crossed)
        {
            for (int v = 0; v < numVoices; ++v)
                advanceVoice (v);
            ++stepCount;
        }

        stepPending = force ? (std::fmod (E, P) < 1.0) : true;
        firstStep = false;
        return stepPending;
    }

    if (std::trunc (old) < 0.0 && std::trunc (E) >= 0.0)
    {
        stepPending = true;
        return true;
    }

    firstStep = false;
    return stepPending;
}

//==============================================================================
int MidiModule::getOutputPitch (int voice)
{
    if (transposeToNoteSet)
        return getTransposedPitch (transposeToNote);

    return quantiseToScale (getVoicePitch (voice), context->rootNote, context->quantizedPitches, context->octave);
}

int MidiModule::getTransposedPitch (int baseNote)
{
    double x = getVoicePitch (0);

    if (mode.load() == ModuleMode::Transpose && transposeType.load() == 1 && std::isfinite (x))
    {
        // Scale degrees; each falls nearer the scale step above than below.
        static constexpr double degrees[] = { 0.0, 1.5, 3.5, 5.5, 7.0, 8.5, 10.5 };
        const auto d = (int64_t) juce::jlimit (-1.0e6, 1.0e6, std::trunc (x));
        const auto octave = d >= 0 ? d / 7 : -((-d + 6) / 7);
        x = 12.0 * (double) octave + degrees[d - 7 * octave];
    }

    return quantisePitch ((double) baseNote + x, context->quantizedPitches);
}

void MidiModule::generateNote (juce::MidiBuffer& out, int position, int64_t T)
{
    const auto channel1 = getOutputChannel (0);
    if (channel1 == 0)
        return;

    const double base = velocityOverrideSet ? (double) velocityOverride : generate.velocity * 127.0;
    const double scaled = std::trunc (getStepVelocityFactor() * std::trunc (base));
    const int velocity = std::isfinite (scaled) ? (int) juce::jlimit (1.0, 127.0, scaled) : 1;

    double gate = getStepGateFactor();
    gate = std::isfinite (gate) ? juce::jlimit (0.01, 2.0, gate) : 1.0;

    GeneratedNote note;
    note.output.note = getOutputPitch (0);
    note.output.time = T + position;
    note.output.channel = channelOverrideSet ? channelOverride : channel1;
    note.output.velocity = velocity;
    note.input = note.output;
    note.gateFactor = gate;

    if (triggerSet)
    {
        // A mirror gate ends the note when this key is released.
        note.input.note = trigger.note;
        note.input.channel = trigger.channel;
    }

    ++heldNoteCount;
    startNote (out, note, position);
}

void MidiModule::startNote (juce::MidiBuffer& out, GeneratedNote note, int position)
{
    if (getOutputChannel (0) == 0)
        return;

    note.output.note = juce::jlimit (0, 127, note.output.note);
    note.output.velocity = juce::jmin (127, note.output.velocity);
    note.output.channel = juce::jlimit (1, 16, channelOverrideSet ? channelOverride : note.output.channel);

    soundingNotes.push_back (note);
    addNoteOn (out, position, note.output.channel, note.output.note, note.output.velocity);
}

void MidiModule::transposeNote (juce::MidiBuffer& out, NoteInfo input, int position, int64_t T)
{
    const auto channel1 = getOutputChannel (0);
    if (channel1 == 0)
        return;

    GeneratedNote note;
    note.input = input;
    note.output.note = getTransposedPitch (input.note);
    note.output.time = T + position;
    note.output.channel = channelOverrideSet ? channelOverride : channel1;
    note.output.velocity = input.velocity;
    startNote (out, note, position);
}

GeneratedNote MidiModule::endNote (int index, juce::MidiBuffer& out, int position)
{
    if (index < 0 || index >= (int) soundingNotes.size())
        return {};

    const auto note = soundingNotes[(size_t) index];
    soundingNotes.erase (soundingNotes.begin() + index);

    addNoteOff (out, position, note.output.channel, note.output.note);
    --heldNoteCount;
    return note;
}

void MidiModule::endExpiredNotes (int k, int64_t T, int q)
{
    if (mode.load() != ModuleMode::Generate)
        return;

    const auto gateType = generate.gateLengthType;
    double length = 0.0;

    switch (gateType)
    {
        case GateLengthType::Relative: length = getProgressionPeriod() * generate.relativeLength; break;
        case GateLengthType::Seconds:  length = context->sampleRate * generate.secondsLength; break;
        case GateLengthType::Musical:  length = getSyncedLengthInSamples (generate.syncedLength, context->tempo, context->sampleRate); break;
        case GateLengthType::Mirror:
        case GateLengthType::Hold:
        default: return;
    }

    const bool timed = progression.type == ProgressionType::TimePeriod;
    const double period = timed ? getProgressionPeriod() : 0.0;
    const int64_t spanEnd = (int64_t) q + juce::jmax (0, k);
    const int lastPosition = juce::jmax (q, q + k - 1);

    for (size_t i = 0; i < soundingNotes.size();)
    {
        const auto& note = soundingNotes[i];
        double len = length * note.gateFactor;

        // Ends at least the lead before the next step.
        if (timed)
            len = juce::jmin (period - (double) noteOffLead, len);

        if (! std::isfinite (len))
            len = 0.0;

        // The note-off falls on the first whole sample after the gate ends,
        // and is due in the sub-span that holds that sample, whatever the
        // block size.
        const auto started = note.output.time - T;   // buffer position of its note-on
        const auto end = started + (int64_t) std::ceil (juce::jlimit (-1.0e15, 1.0e15, len));

        if (end < spanEnd)
        {
            endNote ((int) i, ownOutput, (int) juce::jlimit<int64_t> (q, lastPosition, end));
        }
        else
        {
            ++i;
        }
    }
}

void MidiModule::endAllNotes (juce::MidiBuffer& out, int n, int64_t T, int s)
{
    const int last = s + juce::jmax (1, n) - 1;

    for (const auto& note : soundingNotes)
    {
        const auto started = note.output.time - T;
        const int position = (started >= s && started < (int64_t) s + n)
                                 ? clampToInt (juce::jmin<int64_t> (started + 1, last))
                                 : s + juce::jmax (n - noteOffLead, 0);

        addNoteOff (out, juce::jmax (0, position), note.output.channel, note.output.note);
        --heldNoteCount;
    }

    soundingNotes.clear();
}

int MidiModule::noteOffBefore (int p, const GeneratedNote& note, int64_t T, int s) const
{
    int position = juce::jmax (p - noteOffLead, s);

    // Never before the note's own note-on.
    const auto started = note.output.time - T;
    if (started >= position)
        position = clampToInt (juce::jmin<int64_t> (started + 1, p));

    return juce::jmax (0, position);
}

int MidiModule::makeRoomForNote (int p, int64_t T, int s, int n)
{
    if (generate.gateLengthType != GateLengthType::Hold || soundingNotes.empty())
        return p;

    const auto off = noteOffBefore (p, soundingNotes.front(), T, s);
    endNote (0, ownOutput, off);

    // A note-off on the same sample goes first; the new note one sample
    // later, if the span has room.
    return (off == p && p + 1 < s + n) ? p + 1 : p;
}

void MidiModule::restartForIncomingNote (int p, int64_t T, int s)
{
    while (! soundingNotes.empty())
        endNote (0, ownOutput, noteOffBefore (p, soundingNotes.front(), T, s));

    restart();
}

int MidiModule::findSoundingByInput (int note, int channel) const noexcept
{
    for (size_t i = 0; i < soundingNotes.size(); ++i)
        if (soundingNotes[i].input.note == note && soundingNotes[i].input.channel == channel)
            return (int) i;

    return -1;
}

//==============================================================================
int MidiModule::getNumSoundingNotes() const
{
    const juce::ScopedLock sl (lock);
    return (int) soundingNotes.size();
}

int MidiModule::getHeldNoteCount() const
{
    const juce::ScopedLock sl (lock);
    return heldNoteCount;
}

uint64_t MidiModule::getStepCount() const
{
    const juce::ScopedLock sl (lock);
    return stepCount;
}

double MidiModule::getElapsedProgressionSamples() const
{
    const juce::ScopedLock sl (lock);
    return elapsedProgressionSamples;
}

bool MidiModule::isStepPending() const
{
    const juce::ScopedLock sl (lock);
    return stepPending;
}

//==============================================================================
std::array<bool, MidiModule::numVoices> MidiModule::handleTriggerNote (const juce::MidiMessage& message)
{
    std::array<bool, numVoices> selected {};

    const juce::ScopedLock sl (lock);

    if (progression.type != ProgressionType::NoteReceived || ! message.isNoteOn())
        return selected;

    const int channel = message.getChannel();
    bool heldBack = false;

    for (int v = 0; v < numVoices; ++v)
    {
        const auto filter = progression.channelFilter[v];
        if (filter != 0 && filter != channel)
            continue;

        // The first trigger after a restart plays the current stages.
        if (firstStep)
            heldBack = true;
        else
            advanceVoice (v);

        selected[(size_t) v] = true;
    }

    if (heldBack)
        firstStep = false;

    return selected;
}
