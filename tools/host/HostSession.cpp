/*
 * Loads a VST3 plug-in through JUCE's hosting, describes it, moves its state in and out of JUCE's
 * VST3 container, and runs its processBlock. It runs either offline in play, with the message loop
 * optionally paced between blocks, or on a thread of its own between startPlaying and stopPlaying.
 * A simulated play head gives each block its transport position. A listener counts the plug-in's
 * state-change reports and, with reloadOnReport, queues reloads that runMessageLoop and
 * answerLateReports answer on the calling thread by getting and then setting the state. Every call
 * other than load does nothing useful until load has succeeded.
 */
#include "HostSession.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace juce
{
    // Defined by juce_events for every platform's message loop.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // Transport as a host reports it: tempo, signature, position and play state.
    class SimulatedPlayHead : public juce::AudioPlayHead
    {
    public:
        // Returns the position that set stored before the current block.
        juce::Optional<PositionInfo> getPosition() const override { return info; }

        // Worked example: at 48000 Hz, 120 bpm and 4/4, position 96000 is 2 s, or 4 quarters; a
        // bar is 4 quarters, so the last bar start is 4 and the bar count is 1. In 6/8 a bar is 6
        // * 4 / 8 = 3 quarters.
        void set (int64_t positionSamples, bool playing, double sampleRate, double bpm, int num, int den)
        {
            const double quarters = (double) positionSamples / sampleRate * bpm / 60.0;
            const double quartersPerBar = (double) num * 4.0 / (double) den;

            // Cleared first, so no field survives from the previous block.
            info = {};
            info.setBpm (bpm);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { num, den });
            info.setTimeInSamples (positionSamples);
            info.setTimeInSeconds ((double) positionSamples / sampleRate);
            info.setPpqPosition (quarters);
            info.setPpqPositionOfLastBarStart (std::floor (quarters / quartersPerBar) * quartersPerBar);
            info.setBarCount ((int64_t) std::floor (quarters / quartersPerBar));
            info.setIsPlaying (playing);
            info.setIsRecording (false);
            info.setIsLooping (false);
        }

    private:
        PositionInfo info;
    };

    // Lists each bus as its name and channel count, joined by commas, for example "Output 2ch"; a
    // bus index with no bus object is skipped, and with no buses it gives "none".
    juce::String busText (const juce::AudioProcessor& p, bool isInput)
    {
        juce::StringArray parts;
        for (int i = 0; i < p.getBusCount (isInput); ++i)
            if (auto* bus = p.getBus (isInput, i))
                parts.add (bus->getName() + " " + juce::String (bus->getNumberOfChannels()) + "ch");
        return parts.isEmpty() ? juce::String ("none") : parts.joinIntoString (", ");
    }
}

// State owned by the audio thread of startPlaying: the plug-in reads the play head, the host sets
// the atomic flag to stop it, and produced is written only by that thread until stopPlaying has
// joined it.
struct HostSession::RealTimePlayer
{
    SimulatedPlayHead playHead;
    std::atomic<bool> stopRequested { false };
    std::vector<HostedEvent> produced;
    std::thread thread;
};

HostSession::HostSession() = default;

// The player stops first because its thread calls into the instance; the listener is removed
// before the instance is destroyed.
HostSession::~HostSession()
{
    stopPlaying();

    if (instance != nullptr)
    {
        instance->removeListener (&reportListener);
        instance->releaseResources();
    }
    instance.reset();
}

bool HostSession::load (const juce::String& pluginPath, double sampleRate, int blockSize, juce::String& error)
{
    // The VST3 format is added only once, so a second load does not register it again.
    if (formatManager.getNumFormats() == 0)
        formatManager.addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat vst3;
    // When a bundle holds several plug-ins, the first description found is the one loaded.
    vst3.findAllTypesForFile (found, pluginPath);

    if (found.isEmpty())
    {
        error = "no VST3 plug-in found in " + pluginPath;
        return false;
    }

    description = *found[0];
    // On failure, createPluginInstance leaves its reason in error, and the caller prints it.
    instance = formatManager.createPluginInstance (description, sampleRate, blockSize, error);
    if (instance == nullptr)
        return false;

    instance->addListener (&reportListener);
    return true;
}

//==============================================================================
// JUCE's hosting turns the plug-in's setDirty into this report; its restart
// requests arrive as program and parameter-info changes, which JUCE's own
// state loads send too, so only the state reports count here.
void HostSession::ReportListener::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Parameter value changes and program or parameter-info changes are ignored; only
    // nonParameterStateChanged counts as a report.
    if (! details.nonParameterStateChanged)
        return;

    // Every report is counted, but a reload is queued only when reloadOnReport is on; both
    // counters are atomics read from other threads.
    ++session.stateReports;
    if (session.reloadOnReport)
        ++session.pendingReloads;
}

// Answers a report as some hosts do, by reading the whole state and writing it straight back, and
// counts the reload.
void HostSession::reload()
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    instance->setStateInformation (state.getData(), (int) state.getSize());
    ++reloads;
}

// Answers at most one queued report per call, so the loops that call it can still dispatch
// messages between reloads.
bool HostSession::answerPendingReport()
{
    if (pendingReloads <= 0 || instance == nullptr)
        return false;

    --pendingReloads;
    reload();
    return true;
}

// Runs until the hi-res millisecond counter reaches untilMs. Each pass either answers one queued
// report or dispatches one system message; when neither is pending it sleeps 1 ms.
void HostSession::runMessageLoop (double untilMs)
{
    while (juce::Time::getMillisecondCounterHiRes() < untilMs)
    {
        // Answered here, as a host's own event, not inside the plug-in's call.
        if (answerPendingReport())
            continue;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    // A report heard at the last moment is answered all the same.
    for (auto n = pendingReloads.exchange (0); n > 0 && instance != nullptr; --n)
        reload();
}

// Waits for the plug-in to go quiet. With quietMs 800 and maxMs 5000, it returns once 0.8 s pass
// with no new report, and after 5 s at most, answering queued reports along the way.
void HostSession::answerLateReports (double quietMs, double maxMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto lastChange = start;
    auto seen = stateReports.load();

    for (auto now = start; now - start < maxMs; now = juce::Time::getMillisecondCounterHiRes())
    {
        if (answerPendingReport())
            continue;

        // A new report restarts the quiet interval.
        if (const auto reports = stateReports.load(); reports != seen)
        {
            seen = reports;
            lastChange = now;
        }
        else if (now - lastChange >= quietMs)
        {
            break;
        }

        // A 5 ms poll; a pass that answered a reload skips this sleep through continue.
        juce::Thread::sleep (5);
    }
}

// Each parameter line reads "parameter I: NAME", and the main program filters on that prefix; at
// most maxParameters of them are listed.
juce::StringArray HostSession::describe (int maxParameters) const
{
    juce::StringArray lines;
    if (instance == nullptr)
        return lines;

    lines.add ("name: " + description.name);
    lines.add ("vendor: " + description.manufacturerName);
    lines.add ("category: " + description.category);
    lines.add ("version: " + description.version);
    lines.add ("is instrument: " + juce::String (description.isInstrument ? "yes" : "no"));
    lines.add ("inputs: " + busText (*instance, true));
    lines.add ("outputs: " + busText (*instance, false));
    lines.add ("accepts MIDI: " + juce::String (instance->acceptsMidi() ? "yes" : "no"));
    lines.add ("produces MIDI: " + juce::String (instance->producesMidi() ? "yes" : "no"));

    const auto& params = instance->getParameters();
    lines.add ("parameters: " + juce::String (params.size()));
    for (int i = 0; i < juce::jmin (maxParameters, params.size()); ++i)
        lines.add ("parameter " + juce::String (i) + ": " + params[i]->getName (256));

    return lines;
}

// Wraps the raw component chunk, base64-encoded, in an IComponent child of a VST3PluginState
// element, then in JUCE's binary XML form. Only the component state goes in; no controller state
// is added.
bool HostSession::restoreState (const juce::MemoryBlock& rawChunk)
{
    if (instance == nullptr)
        return false;

    // JUCE's VST3 hosting expects its own container around the component state.
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (rawChunk.toBase64Encoding());

    juce::MemoryBlock container;
    juce::AudioProcessor::copyXmlToBinary (state, container);
    instance->setStateInformation (container.getData(), (int) container.getSize());
    return true;
}

// The inverse of restoreState: it unwraps the binary XML and decodes IComponent. It returns an
// empty block when the container is not that XML or has no IComponent.
juce::MemoryBlock HostSession::saveState()
{
    juce::MemoryBlock raw;
    if (instance == nullptr)
        return raw;

    juce::MemoryBlock container;
    instance->getStateInformation (container);

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (container.getData(), (int) container.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            raw.fromBase64Encoding (component->getAllSubText());

    return raw;
}

std::vector<HostedEvent> HostSession::play (const HostOptions& o, const juce::MidiMessageSequence& input)
{
    std::vector<HostedEvent> produced;
    if (instance == nullptr)
        return produced;

    // Worked example: at 48000 Hz, 120 bpm and 4/4, a bar is 48000 * 0.5 * 4 = 96000 samples, so 4
    // bars give 384000. Bars may be fractional.
    const double samplesPerBar = o.sampleRate * 60.0 / o.bpm * (double) o.timeSigNumerator * 4.0 / (double) o.timeSigDenominator;
    const auto totalSamples = (int64_t) std::llround (samplesPerBar * o.bars);

    SimulatedPlayHead playHead;
    instance->setPlayHead (&playHead);
    instance->setRateAndBufferSizeDetails (o.sampleRate, o.blockSize);
    instance->prepareToPlay (o.sampleRate, o.blockSize);

    const int numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> audio (juce::jmax (1, numChannels), o.blockSize);
    juce::MidiBuffer midi;

    int nextInput = 0;
    size_t nextParam = 0;
    auto params = o.parameterChanges;
    // Sorted by sample so a single forward index can apply them block by block.
    std::sort (params.begin(), params.end(), [] (auto& a, auto& b) { return a.sample < b.sample; });

    bool playing = ! o.startStopped;
    int64_t position = 0;   // transport position, frozen while stopped
    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    for (int64_t blockStart = 0; blockStart < totalSamples; blockStart += o.blockSize)
    {
        // The last block may be short: for 1000 samples in blocks of 512, the second block has
        // 488.
        const int numSamples = (int) juce::jmin<int64_t> (o.blockSize, totalSamples - blockStart);
        const auto blockEnd = blockStart + numSamples;

        // Play starts from the block that contains playAtSample. The transport position still
        // starts at 0 from there, and a negative playAtSample never starts it.
        if (! playing && o.playAtSample >= 0 && o.playAtSample < blockEnd)
            playing = true;

        // A change takes effect before the block that contains its sample, not at the exact sample
        // within it.
        while (nextParam < params.size() && params[nextParam].sample < blockEnd)
        {
            const auto& change = params[nextParam++];
            // An index outside the parameter list yields null from the array, so that change is
            // skipped.
            if (auto* p = instance->getParameters()[change.index])
                p->setValueNotifyingHost (change.value);
        }

        midi.clear();
        while (nextInput < input.getNumEvents())
        {
            const auto& m = input.getEventPointer (nextInput)->message;
            // The input timestamps are already in samples; readMidiFile converts them.
            const auto t = (int64_t) std::llround (m.getTimeStamp());
            if (t >= blockEnd)
                break;
            // An event falling before the block, or past its end, is clamped onto the block's
            // first or last sample.
            midi.addEvent (m, (int) juce::jlimit<int64_t> (0, numSamples - 1, t - blockStart));
            ++nextInput;
        }

        playHead.set (position, playing, o.sampleRate, o.bpm, o.timeSigNumerator, o.timeSigDenominator);
        // Shrinks the buffer for a short last block without reallocating, so the plug-in sees
        // exactly numSamples.
        audio.setSize (audio.getNumChannels(), numSamples, false, false, true);
        // The plug-in is given silence in every block.
        audio.clear();
        instance->processBlock (audio, midi);

        // Output times are host sample times, blockStart plus the offset within the block, and
        // they keep counting while the transport is stopped.
        for (const auto meta : midi)
            produced.push_back ({ blockStart + meta.samplePosition, meta.getMessage() });

        // The transport position freezes while stopped; blockStart keeps advancing.
        if (playing)
            position += numSamples;

        // The host's message loop runs while the block's time passes, so
        // blocks come at the pace of a real audio device.
        if (o.reloadOnReport)
            runMessageLoop (startMs + (double) blockEnd * 1000.0 / o.sampleRate);
    }

    // The play head is a local, so it is detached before this function returns.
    instance->releaseResources();
    instance->setPlayHead (nullptr);

    // Runs the message loop for settleMs more, so reports raised near the end are answered.
    if (o.reloadOnReport)
        runMessageLoop (juce::Time::getMillisecondCounterHiRes() + o.settleMs);
    return produced;
}

// Does nothing without an instance or while a player is already running.
void HostSession::startPlaying (const HostOptions& o)
{
    if (instance == nullptr || player != nullptr)
        return;

    player = std::make_unique<RealTimePlayer>();
    // Reserved up front so that push_back on the audio thread rarely reallocates.
    player->produced.reserve (1 << 16);
    instance->setPlayHead (&player->playHead);

    // The options are copied into the thread, so the caller's HostOptions need not outlive it; p
    // refers to the player, which lives until stopPlaying joins the thread.
    player->thread = std::thread ([this, o, &p = *player]
    {
        const int numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> audio (juce::jmax (1, numChannels), o.blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        bool playing = ! o.startStopped;
        int64_t position = 0;   // transport position, frozen while stopped
        const auto start = std::chrono::steady_clock::now();

        // Every block here has the full block size and runs until a stop is requested; there is no
        // end position.
        for (int64_t blockStart = 0; ! p.stopRequested.load(); blockStart += o.blockSize)
        {
            const auto blockEnd = blockStart + o.blockSize;
            if (! playing && o.playAtSample >= 0 && o.playAtSample < blockEnd)
                playing = true;

            midi.clear();
            audio.clear();
            p.playHead.set (position, playing, o.sampleRate, o.bpm, o.timeSigNumerator, o.timeSigDenominator);
            instance->processBlock (audio, midi);

            for (const auto meta : midi)
                p.produced.push_back ({ blockStart + meta.samplePosition, meta.getMessage() });

            // As in play, the position advances only while playing.
            if (playing)
                position += o.blockSize;

            // The next block is due when this one's time has passed.
            std::this_thread::sleep_until (start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                                       std::chrono::duration<double> ((double) blockEnd / o.sampleRate)));
        }
    });
}

// Returns the events produced and clears the player; it returns an empty list when nothing is
// playing. The join comes before the play head is detached, so no block is still using it.
std::vector<HostedEvent> HostSession::stopPlaying()
{
    if (player == nullptr)
        return {};

    player->stopRequested = true;
    player->thread.join();
    instance->setPlayHead (nullptr);

    auto produced = std::move (player->produced);
    player.reset();
    return produced;
}

// Converts ticks to seconds, then seconds times the sample rate to samples: 0.5 s at 48000 Hz
// becomes 24000. Meta events are dropped, and all tracks are merged into one sequence.
juce::MidiMessageSequence HostSession::readMidiFile (const juce::File& file, double sampleRate, bool& ok)
{
    juce::MidiMessageSequence result;
    juce::FileInputStream in (file);
    juce::MidiFile midiFile;
    ok = in.openedOk() && midiFile.readFrom (in);
    if (! ok)
        return result;

    midiFile.convertTimestampTicksToSeconds();
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (auto* e : *midiFile.getTrack (t))
            if (! e->message.isMetaEvent())
            {
                auto m = e->message;
                m.setTimeStamp (m.getTimeStamp() * sampleRate);
                result.addEvent (m);
            }

    // The merged tracks are interleaved by time, so that play can read them in a single forward
    // pass.
    result.sort();
    return result;
}

bool HostSession::writeMidiFile (const juce::File& file, const std::vector<HostedEvent>& events,
                                 double sampleRate, double bpm, int num, int den)
{
    constexpr int ticksPerQuarter = 960;
    // Worked example: at 48000 Hz and 120 bpm, one tick is 48000 * 0.5 / 960 = 25 samples, so
    // sample 24000 is written at tick 960.
    const double samplesPerTick = sampleRate * 60.0 / bpm / ticksPerQuarter;

    juce::MidiMessageSequence track;
    // Tempo is written in microseconds per quarter note: 120 bpm gives 500000.
    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::llround (60000000.0 / bpm)), 0);
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (num, den), 0);
    for (const auto& e : events)
    {
        auto m = e.message;
        m.setTimeStamp (std::round ((double) e.sample / samplesPerTick));
        track.addEvent (m);
    }
    // Links each note-on to its note-off, as the MIDI writer expects.
    track.updateMatchedPairs();

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (ticksPerQuarter);
    midiFile.addTrack (track);

    // The old file is deleted first, so a shorter new file leaves no trailing bytes from the old
    // one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && midiFile.writeTo (out, 1);
}

juce::String HostSession::formatEvent (const HostedEvent& e)
{
    const auto& m = e.message;
    juce::String hex;
    for (int i = 0; i < m.getRawDataSize(); ++i)
        hex << (i > 0 ? " " : "") << juce::String::toHexString (m.getRawData()[i]).paddedLeft ('0', 2).toUpperCase();

    juce::String text;
    if (m.isNoteOn())
        text << "note-on ch " << m.getChannel() << " note " << m.getNoteNumber() << " vel " << (int) m.getVelocity();
    else if (m.isNoteOff())
        text << "note-off ch " << m.getChannel() << " note " << m.getNoteNumber() << " vel " << (int) m.getVelocity();
    else
        text << m.getDescription();

    return juce::String (e.sample) + "\t" + hex + "\t" + text;
}
