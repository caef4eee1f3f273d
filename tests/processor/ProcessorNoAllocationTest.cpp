// The audio thread must not allocate once blocks run.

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
    juce::MidiBuffer midi;
    // Reserves 65536 bytes up front, so that copying the events into the host buffer inside the
    // counted scope never grows it and only the processor's allocations are counted.
    midi.ensureSize (1 << 16);

    // Note-ons and note-offs in turn, spread over the block; with
    // `unreleased`, a further note-on that never gets its note-off, on a key
    // that moves on with every block, for a minute of blocks.
    struct Case { int events; bool unreleased; int blocks; };
    // The third case runs 60 * 48000 / 512 = 5625 blocks, a minute at 48 kHz, so the left-over
    // notes pile up well past any small store.
    for (const auto c : { Case { 16, false, 400 }, Case { 512, false, 400 }, Case { 16, true, 60 * 48000 / 512 } })
    {
        juce::MidiBuffer input;
        for (int i = 0; i < c.events; ++i)
        {
            // Each note-on and the note-off after it share a key: i = 0 and 1 give 48, i = 2 and 3
            // give 50. With 512 events the key wraps at i = 144 back to 48, so keys stay in 48 to
            // 118.
            const auto note = 48 + (i - i % 2) % 72;
            input.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 90)
                                       : juce::MidiMessage::noteOff (1, note),
                            i * 512 / c.events);
        }

        int block = 0;
        auto runBlock = [&]
        {
            midi.clear();
            midi.addEvents (input, 0, 512, 0);
            if (c.unreleased)
                midi.addEvent (juce::MidiMessage::noteOn (1, 30 + block * 7 % 90, (juce::uint8) 80), 256);
            processor->processBlock (audio, midi);
            // Moving the play head on by one block keeps the transport advancing as a host would.
            playHead.samples += 512;
            ++block;
        };

        // From the first block on: prepareToPlay sized everything.
        int counted = 0;
        {
            const CountAllocations scope;
            for (int b = 0; b < c.blocks; ++b)
                runBlock();
            // The count is read while the scope is still alive.
            counted = scope.count();
        }

        EXPECT_EQ (counted, 0) << c.events << " events a block" << (c.unreleased ? ", one left unreleased" : "");
    }

    processor->setPlayHead (nullptr);
}

TEST_F (ProcessorTest, SteadyBlocksWithALinkedClientDoNotAllocate)
{
    // A linked client whose first module advances on received notes gets
    // every block's MIDI: frames go out through storage kept for reuse.
    SteadyPlayHead playHead;
    processor->setPlayHead (&playHead);
    linkToPeer();
    processor->connectToClientDestination (2);
    processor->manager.changeModuleType ({ PitchSequencerManager::MidiController, 0, false });
    // Checks the precondition that the first module now steps on received notes; without it the
    // client's MIDI path would not be exercised.
    ASSERT_EQ (processor->manager.getModuleProgression (0).type, ProgressionType::NoteReceived);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer input, midi;
    // Even events are note-ons on 48 + i and odd ones release 47 + i, the key just pressed (i = 1
    // releases 48), 32 samples apart.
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

    // A hundred uncounted blocks first, so the link and the frame storage are set up before
    // counting starts.
    for (int b = 0; b < 100; ++b)
        runBlock();

    // Sent while the client reads them, so the queue never fills.
    int counted = 0;
    for (int round = 0; round < 4; ++round)
    {
        // Four rounds of 100 counted blocks; each waits for the peer to have 100 more frames
        // before the next round starts.
        const auto before = messagesOfType (*peer, QuillonMessage::MidiEvents).size();
        {
            const CountAllocations scope;
            for (int b = 0; b < 100; ++b)
                runBlock();
            counted += scope.count();
        }

        ASSERT_TRUE (peer->waitUntil ([&] { return messagesOfType (*peer, QuillonMessage::MidiEvents).size() >= before + 100; },
                                      generousWaitMs));
    }

    EXPECT_EQ (counted, 0);

    const auto forwarded = messagesOfType (*peer, QuillonMessage::MidiEvents);
    ASSERT_FALSE (forwarded.empty());
    // The last frame carries the block's input bytes exactly as they were given.
    EXPECT_EQ (forwarded.back().midiData, juce::MemoryBlock (input.data.begin(), (size_t) input.data.size()));
    processor->setPlayHead (nullptr);
}

TEST_F (ProcessorTest, BlocksThatForwardEditsToALinkedClientDoNotAllocate)
{
    // Each mark an edit raises is sent by the next block, from storage kept
    // for it: the module image, the pitch classes and the looper directions.
    SteadyPlayHead playHead;
    processor->setPlayHead (&playHead);
    linkToPeer();
    processor->connectToClientDestination (2);
    auto& m = processor->manager;
    m.changeModuleType ({ PitchSequencerManager::StepSequencer, 0, false });
    // Set unordered; the client is expected to receive them sorted as 0, 4, 7.
    m.setScale ({ 7, 0, 4 }, 1);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    auto runBlock = [&]
    {
        midi.clear();
        processor->processBlock (audio, midi);
        playHead.samples += 512;
    };
    for (int b = 0; b < 20; ++b)
        runBlock();

    // Case holds a reference, so copying it in the loop still sets the manager's own flag.
    struct Case { std::atomic<bool>& mark; int type; };
    for (auto c : { Case { m.clientModuleDirty, QuillonMessage::ModuleConfig },
                    Case { m.clientScaleDirty, QuillonMessage::QuantizedPitches },
                    Case { m.clientLooperDirty, QuillonMessage::LooperDirections },
                    Case { m.clientGlideDirty, QuillonMessage::GlideTime } })
    {
        const auto before = messagesOfType (*peer, c.type).size();
        // Raises the mark by hand so the next block is the one that sends it.
        c.mark = true;
        {
            const CountAllocations scope;
            runBlock();
            EXPECT_EQ (scope.count(), 0) << "message type " << c.type;
        }
        // Each case waits until the peer has one more message of its type, so the following case
        // starts with its own message alone outstanding.
        ASSERT_TRUE (peer->waitUntil ([&] { return messagesOfType (*peer, c.type).size() > before; }, generousWaitMs))
            << "message type " << c.type;
    }

    const auto config = messagesOfType (*peer, QuillonMessage::ModuleConfig).back();
    EXPECT_EQ (config.moduleKind, PitchSequencerManager::StepSequencer);
    // The sent image and progression must match module 0 as it stands.
    EXPECT_EQ (config.moduleData, m.getModule (0)->getModuleData());
    EXPECT_EQ (config.progression, m.getModule (0)->getProgression());
    EXPECT_EQ (messagesOfType (*peer, QuillonMessage::QuantizedPitches).back().quantizedPitches,
               juce::Array<int> ({ 0, 4, 7 }));
    processor->setPlayHead (nullptr);
}
