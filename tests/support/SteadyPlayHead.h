#pragma once

// A host transport that is always playing at 120 BPM in 4/4, at the position
// of `samples`; the caller moves it on after each block.

#include <juce_audio_basics/juce_audio_basics.h>

class SteadyPlayHead : public juce::AudioPlayHead
{
public:
    explicit SteadyPlayHead (double sampleRateToUse = 48000.0) : sampleRate (sampleRateToUse) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition ((double) samples * 2.0 / sampleRate);
        info.setIsPlaying (true);
        return info;
    }

    juce::int64 samples = 0;

private:
    double sampleRate;
};
