// The audio thread must not allocate once blocks run steadily.

#include "CountAllocations.h"
#include "ProcessorFixture.h"
#include "SteadyPlayHead.h"

TEST_F (ProcessorTest, SteadyBlocksDoNotAllocate)
{
    SteadyPlayHead playHead;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (48000.0, 512);
    processor->selectMidiOutput (false);
    for (int i = 0; i < 7; ++i)
        processor->manager.addModule (PitchSequencerManager::StepSequencer, true);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer input, midi;
    for (int i = 0; i < 16; ++i)
        input.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, 48 + i, (juce::uint8) 90)
                                   : juce::MidiMessage::noteOff (1, 47 + i),
                        i * 32);
    midi.ensureSize (8192);

    auto runBlock = [&]
    {
        midi.clear();
        midi.addEvents (input, 0, 512, 0);
        processor->processBlock (audio, midi);
        playHead.samples += 512;
    };

    for (int b = 0; b < 200; ++b)
        runBlock();

    int counted = 0;
    {
        const CountAllocations scope;
        for (int b = 0; b < 400; ++b)
            runBlock();
        counted = scope.count();
    }

    EXPECT_EQ (counted, 0);
    processor->setPlayHead (nullptr);
}
