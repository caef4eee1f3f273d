#pragma once

// MIDI events at absolute sample times, as the engine test runners take and
// return them, with builders and a compact text form for assertions.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct TimedMidi
{
    int64_t time = 0;
    juce::MidiMessage message;
};

inline TimedMidi noteOnAt (int64_t time, int note, int velocity = 100, int channel = 1)
{
    return { time, juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity) };
}

inline TimedMidi noteOffAt (int64_t time, int note, int channel = 1)
{
    return { time, juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0) };
}

inline TimedMidi controllerAt (int64_t time, int controller, int value, int channel = 1)
{
    return { time, juce::MidiMessage::controllerEvent (channel, controller, value) };
}

inline TimedMidi aftertouchAt (int64_t time, int note, int pressure, int channel = 1)
{
    return { time, juce::MidiMessage::aftertouchChange (channel, note, pressure) };
}

// The runners' blocks: the input events of the block [blockStart,
// blockStart + numSamples) of a run that began at `runStart`, each in the
// block that holds its time (events from before the run at the start of its
// first block), and a processed block's events back at absolute times.
inline void addBlockInput (juce::MidiBuffer& block, const std::vector<TimedMidi>& input, int64_t runStart,
                           int64_t blockStart, int numSamples)
{
    for (const auto& e : input)
    {
        const auto at = std::max (e.time, runStart);
        if (at >= blockStart && at < blockStart + numSamples)
            block.addEvent (e.message, (int) (at - blockStart));
    }
}

inline void collectBlockOutput (std::vector<TimedMidi>& output, const juce::MidiBuffer& block, int64_t blockStart)
{
    for (const auto m : block)
        output.push_back ({ blockStart + m.samplePosition, m.getMessage() });
}

// The runners' loop: the next `numSamples` samples from `time`, which it
// moves on, in blocks of at most `blockSize`. Before each block
// `beforeBlock` (when set) gets the block's first sample time; the block's
// input goes into `block`, `process (n)` processes its n samples, and what
// it leaves there is returned at absolute times.
template <typename Process>
std::vector<TimedMidi> runInBlocks (int64_t& time, int64_t numSamples, int blockSize,
                                    const std::function<void (int64_t)>& beforeBlock,
                                    const std::vector<TimedMidi>& input, juce::MidiBuffer& block, Process&& process)
{
    std::vector<TimedMidi> output;
    const auto first = time;
    const auto end = time + numSamples;

    while (time < end)
    {
        const auto n = (int) std::min<int64_t> (blockSize, end - time);

        if (beforeBlock)
            beforeBlock (time);

        block.clear();
        addBlockInput (block, input, first, time, n);
        process (n);
        collectBlockOutput (output, block, time);
        time += n;
    }

    return output;
}

// Notes only (note-on and note-off), in time order.
inline std::vector<TimedMidi> notesOnly (const std::vector<TimedMidi>& events)
{
    std::vector<TimedMidi> result;
    for (const auto& e : events)
        if (e.message.isNoteOnOrOff())
            result.push_back (e);
    return result;
}

// "on 1:60 v100 @0, off 1:60 @480, cc 1:64=127 @0, raw a03c40 @10"; a
// note-on with velocity 0 is written as an off.
inline std::string describe (const std::vector<TimedMidi>& events)
{
    juce::StringArray parts;

    for (const auto& e : events)
    {
        const auto& m = e.message;
        const auto at = " @" + juce::String (e.time);
        const auto where = juce::String (m.getChannel()) + ":";

        if (m.isNoteOn())
            parts.add ("on " + where + juce::String (m.getNoteNumber()) + " v" + juce::String (m.getVelocity()) + at);
        else if (m.isNoteOff())
            parts.add ("off " + where + juce::String (m.getNoteNumber()) + at);
        else if (m.isController())
            parts.add ("cc " + where + juce::String (m.getControllerNumber()) + "=" + juce::String (m.getControllerValue()) + at);
        else
            parts.add ("raw " + juce::String::toHexString (m.getRawData(), m.getRawDataSize()) + at);
    }

    return parts.joinIntoString (", ").toStdString();
}

// Notes still sounding after the events, as "channel:note" (a note-on counts
// once per note-on, so a doubled note-on needs two note-offs).
inline std::vector<std::string> hangingNotes (const std::vector<TimedMidi>& events)
{
    std::map<std::pair<int, int>, int> open;

    for (const auto& e : events)
    {
        const auto key = std::make_pair (e.message.getChannel(), e.message.getNoteNumber());
        if (e.message.isNoteOn())
            ++open[key];
        else if (e.message.isNoteOff() && open[key] > 0)
            --open[key];
    }

    std::vector<std::string> result;
    for (const auto& [key, count] : open)
        for (int i = 0; i < count; ++i)
            result.push_back (std::to_string (key.first) + ":" + std::to_string (key.second));
    return result;
}
