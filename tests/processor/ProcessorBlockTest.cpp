/*
 * Drives the processor block by block against a scripted host transport and checks what it does.
 * The tests cover start and stop by syncing mode, position jumps, tempo and signature, waiting for
 * a position before playing, and capture of the latest note-on. They also cover bindings that
 * follow chain edits, MIDI out and MIDI forwarded to a linked client, the reconnection timeout,
 * and extreme host positions. ProcessorBlockTest installs a TestPlayHead, and blockAt sets it
 * before running one 512-sample block through runBlocks. At the default 120 bpm and 48 kHz a
 * quarter note is 24000 samples, which is how the ppq values below turn into sample positions.
 */
#include "ProcessorFixture.h"

namespace
{
    // At 120 bpm a quarter note lasts half a second, 24000 samples at this rate.
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    // A host transport the test sets before each block; none gives no position.
    class TestPlayHead : public juce::AudioPlayHead
    {
    public:
        // Without a position the host gives an empty Optional, which the tests use to keep the
        // transport out of play.
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! hasPosition)
                return {};
            return info;
        }

        // Starts from an empty PositionInfo so that fields set by an earlier call, or set by a
        // test directly on info, do not carry over; the signature is 4/4.
        void set (double ppq, bool playing, double bpm = 120.0)
        {
            hasPosition = true;
            info = {};
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setPpqPosition (ppq);
            info.setIsPlaying (playing);
        }

        // Public so that a test can drop the position or change info after set.
        bool hasPosition = false;
        PositionInfo info;
    };

    // Pairs are (sample position, message); the MidiBuffer orders them by position.
    juce::MidiBuffer notesAt (std::initializer_list<std::pair<int, juce::MidiMessage>> events)
    {
        juce::MidiBuffer buffer;
        for (auto& e : events)
            buffer.addEvent (e.second, e.first);
        return buffer;
    }
}

class ProcessorBlockTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (rate, block);
    }

    void TearDown() override
    {
        // Cleared before the base TearDown so the processor is not left pointing at this member.
        processor->setPlayHead (nullptr);
        ProcessorTest::TearDown();
    }

    // One block at a host position.
    juce::MidiBuffer blockAt (double ppq, bool playing, const juce::MidiBuffer& input = {})
    {
        playHead.set (ppq, playing);
        return runBlocks (1, input, block);
    }

    TestPlayHead playHead;
};

TEST_F (ProcessorBlockTest, HostStartAndStopBySyncingMode)
{
    processor->selectMidiOutput (false);

    const struct
    {
        int syncing;
        int stateAfterStart, stateAfterStop;
    } cases[] = {
        { 0, 2, 2 },
        { 1, 0, 1 },
        { 2, 0, 2 },
    };

    // Syncing 0 ignores host start and stop, so the state stays 2. Syncing 1 starts on a host
    // start and goes to 1 on a stop. Syncing 2 starts and then goes back to 2. State 0 is the one
    // in which manager.isPlaying() and the PLAY parameter are on.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.syncing);
        // Each case starts from a stopped, reset processor.
        processor->stopAndReset();
        processor->manager.setPlaybackSyncing (c.syncing, true);

        // A stopped block first, so that the next block sees the transport change from stopped to
        // playing.
        blockAt (0.0, false);
        blockAt (0.0, true);
        EXPECT_EQ (processor->playState.load(), c.stateAfterStart);
        EXPECT_EQ (processor->manager.isPlaying(), c.stateAfterStart == 0);
        EXPECT_EQ (processor->getPlayParameter()->get(), c.stateAfterStart == 0);

        // The position moves a little with the transport stopped, so the stop is seen.
        blockAt (0.01, false);
        EXPECT_EQ (processor->playState.load(), c.stateAfterStop);
        EXPECT_FALSE (processor->manager.isPlaying());
    }
}

TEST_F (ProcessorBlockTest, NoteControlHoldsTheHostTransportBack)
{
    processor->selectMidiOutput (false);
    processor->manager.setPlaybackSyncing (1, true);
    {
        // The change is made under processingLock so it does not race a block.
        const juce::ScopedLock pl (processor->manager.processingLock);
        processor->manager.noteControl.active = true;
    }

    // A host start while note control is on leaves the state at 2.
    blockAt (0.0, true);
    EXPECT_EQ (processor->playState.load(), 2);

    // Once control is off, the difference seen meanwhile is acted on.
    {
        const juce::ScopedLock pl (processor->manager.processingLock);
        processor->manager.noteControl.active = false;
    }
    blockAt (0.02, true);
    EXPECT_EQ (processor->playState.load(), 0);
}

TEST_F (ProcessorBlockTest, HostPositionJumps)
{
    processor->selectMidiOutput (false);
    processor->manager.setPlaybackSyncing (0, true);   // positions only

    // Stopped: any move resynchronises; no move does not.
    auto position = [&] { return processor->manager.getPlayPosition(); };
    // 4.0 quarter notes × 24000 = 96000 samples.
    blockAt (4.0, false);
    EXPECT_EQ (position(), 96000);
    blockAt (8.0, false);
    EXPECT_EQ (position(), 192000);
    // The same position again: no resync, and nothing advances while stopped.
    blockAt (8.0, false);
    EXPECT_EQ (position(), 192000);

    // Playing at 120 bpm, 48 kHz, 512-sample blocks.
    processor->play();
    blockAt (4.0, true);   // backwards: to 4.0, then one block played
    // 96000 + 512 = 96512.
    EXPECT_EQ (position(), 96000 + block);

    const struct
    {
        double ppq;
        int64_t jump;   // samples beyond the block itself
    } steps[] = {
        { 4.02, 0 },       // 480 samples on: a normal block
        { 4.07, 1200 },    // 1200 samples on: more than two blocks
        { 4.09, 0 },
        { 4.085, -1 },     // any step back
    };

    // Jumps are measured from the previous host ppq. 4.02 − 4.0 = 480 samples, which is no more
    // than two blocks (1024), so the block simply plays. 4.07 − 4.02 = 1200 samples, above 1024,
    // so the 1200 are added before the block.
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.ppq);
        const auto before = position();
        blockAt (s.ppq, true);
        if (s.jump < 0)
            EXPECT_EQ (position(), (int64_t) std::llround (s.ppq * 24000.0) + block);
        else
            EXPECT_EQ (position(), before + s.jump + block);
    }
    // lastHostPpq keeps the latest reported position even after a step back.
    EXPECT_EQ (processor->lastHostPpq.load(), 4.085);
}

TEST_F (ProcessorBlockTest, TempoAndSignatureComeFromTheHostUnlessUnusable)
{
    // 96.5 comes first; each later tempo is zero, negative or not finite and must leave 96.5 in
    // place.
    for (double bpm : { 96.5, 0.0, -10.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity() })
    {
        playHead.set (0.0, false, bpm);
        playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 6, 8 });
        runBlocks (1);
        EXPECT_EQ (processor->manager.getModuleContext().tempo, 96.5) << bpm;
    }

    const auto context = processor->manager.getModuleContext();
    EXPECT_EQ (context.numerator, 6);
    EXPECT_EQ (context.denominator, 8);
    // barRatio is numerator / denominator: 6 / 8 = 0.75.
    EXPECT_EQ (context.barRatio, 0.75);
}

TEST_F (ProcessorBlockTest, PlayRequestsWaitForAHostPosition)
{
    processor->selectMidiOutput (false);
    processor->manager.setPlaybackSyncing (1, true);

    processor->getPlayParameter()->setValueNotifyingHost (1.0f);
    playHead.hasPosition = false;
    // PLAY is turned on while the host gives no position; three blocks leave the state at 2.
    runBlocks (3);
    EXPECT_EQ (processor->playState.load(), 2);

    // The first block with a position carries out the waiting request, even though the transport
    // is stopped.
    blockAt (0.0, false);
    EXPECT_EQ (processor->playState.load(), 0);
    EXPECT_TRUE (processor->manager.isPlaying());

    // PLAY off pauses by the syncing mode; PLAY on while playing asks nothing.
    processor->getPlayParameter()->setValueNotifyingHost (0.0f);
    // With syncing 1, PLAY off pauses: state 1.
    blockAt (0.0, false);
    EXPECT_EQ (processor->playState.load(), 1);

    // A stop request that finds playback paused is dropped.
    processor->manager.setPlaybackSyncing (2, true);
    processor->play();
    processor->getPlayParameter()->setValueNotifyingHost (0.0f);
    processor->pause();
    // pause() runs before the block sees PLAY off, so the stop request finds playback paused and
    // is dropped; the state stays 1 rather than becoming 2.
    blockAt (0.0, false);
    EXPECT_EQ (processor->playState.load(), 1);
}

TEST_F (ProcessorBlockTest, TheLatestNoteOnIsRecorded)
{
    processor->selectMidiOutput (false);
    processor->manager.noteOnReceived = false;

    // Events at the same position keep the order they were added in, so note 62 on channel 2 is
    // the last note-on at 10. JUCE's isNoteOn() is false for the velocity-0 note-on at 20, and the
    // note-off at 30 is no note-on either.
    blockAt (0.0, false, notesAt ({ { 10, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) },
                                    { 10, juce::MidiMessage::noteOn (2, 62, (juce::uint8) 91) },
                                    { 5, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 92) },
                                    { 20, juce::MidiMessage::noteOn (1, 65, (juce::uint8) 0) },
                                    { 30, juce::MidiMessage::noteOff (1, 62) } }));

    EXPECT_TRUE (processor->manager.noteOnReceived.load());
    const auto last = processor->manager.getLastNoteOn();
    EXPECT_EQ (last.getNoteNumber(), 62);
    EXPECT_EQ (last.getChannel(), 2);
    EXPECT_EQ (last.getTimeStamp(), 10.0);

    processor->manager.noteOnReceived = false;
    // A block with only a note-off leaves the flag cleared.
    blockAt (0.0, false, notesAt ({ { 3, juce::MidiMessage::noteOff (1, 62) } }));
    EXPECT_FALSE (processor->manager.noteOnReceived.load());
}

TEST_F (ProcessorBlockTest, AssignmentsFollowChainEdits)
{
    processor->selectMidiOutput (false);
    for (int i = 0; i < 4; ++i)
        processor->manager.addModule (PitchSequencerManager::StepSequencer, true);
    // The one module the processor starts with, plus four.
    ASSERT_EQ (processor->manager.getNumModules(), 5);

    // Unbinding every slot first keeps the one-slot-per-target rule from refusing a rebind whose
    // target another slot still holds after the previous edit moved it.
    auto bindAll = [&]
    {
        for (int slot = 0; slot < 5; ++slot)
            processor->unassignParameter (slot);
        for (int slot = 0; slot < 5; ++slot)
            processor->assignParameter (slot, slot, 1, "Velocity");
    };
    auto targets = [&]
    {
        std::vector<int> result;
        for (int slot = 0; slot < 5; ++slot)
        {
            const auto a = processor->getAssignment (slot);
            // -1 marks an unbound slot and -2 an active binding without a module index.
            result.push_back (a.active ? a.sequencerIndex.value_or (-2) : -1);
        }
        return result;
    };

    bindAll();
    // Deleting module 2 unbinds slot 2; the slots on modules 3 and 4 now point at 2 and 3.
    processor->manager.deleteModule (2, false);
    blockAt (0.0, false);
    EXPECT_EQ (targets(), (std::vector<int> { 0, 1, -1, 2, 3 }));

    processor->manager.addModule (PitchSequencerManager::StepSequencer, true);
    bindAll();
    // Inserting at 1 moves modules 1 to 5 up by one; the block lets the queued request take
    // effect.
    processor->manager.requestInsertModule (1, PitchSequencerManager::StepSequencer);
    blockAt (0.0, false);
    EXPECT_EQ (targets(), (std::vector<int> { 0, 2, 3, 4, 5 }));

    bindAll();
    // Moving module 3 to 0 puts it first and moves 0 to 2 up by one: the slots read 1, 2, 3, 0, 4.
    processor->manager.requestMoveModule (3, 0);
    blockAt (0.0, false);
    EXPECT_EQ (targets(), (std::vector<int> { 1, 2, 3, 0, 4 }));

    bindAll();
    // Moving module 0 to 2 moves 1 and 2 down by one: 2, 0, 1.
    processor->manager.requestMoveModule (0, 2);
    blockAt (0.0, false);
    EXPECT_EQ (targets(), (std::vector<int> { 2, 0, 1, 3, 4 }));

    bindAll();
    // A type change on module 3 drops slot 3's binding; the other slots keep theirs.
    processor->manager.requestModuleTypeChange (3, PitchSequencerManager::Probability, false);
    blockAt (0.0, false);
    EXPECT_EQ (targets(), (std::vector<int> { 0, 1, 2, -1, 4 }));
}

TEST_F (ProcessorBlockTest, TheChainPlaysOnTheMidiOutput)
{
    processor->selectMidiOutput (false);

    juce::MidiBuffer all;
    for (int b = 0; b < 200; ++b)
    {
        // b × 512 / 24000 quarter notes is exactly where the previous block ended, so the host
        // position never jumps.
        const auto out = blockAt (b * block / 24000.0, true);
        // Each block's events are offset by b × 512 to collect them on one timeline.
        all.addEvents (out, 0, block, b * block);
    }

    int noteOns = 0;
    for (const auto m : all)
        if (m.getMessage().isNoteOn())
            ++noteOns;
    EXPECT_GT (noteOns, 0);

    // With no destination the host's MIDI passes through; of the chain, only
    // the note-offs it owes come out, in the first block.
    processor->disconnectDestination();
    const auto input = notesAt ({ { 7, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) } });
    // The host's note-on at sample 7 passes; every other event must be a note-off the chain still
    // owes.
    auto out = blockAt (500.0, true, input);
    for (const auto m : out)
        EXPECT_TRUE (m.samplePosition == 7 || m.getMessage().isNoteOff());
    out = blockAt (501.0, true, input);
    // One block later nothing of the chain is left: only the host's note-on.
    ASSERT_EQ (out.getNumEvents(), 1);
    EXPECT_EQ ((*out.begin()).samplePosition, 7);
}

TEST_F (ProcessorBlockTest, ClientDestinationGetsChangedSettingsAndReceivedMidi)
{
    peer = startPeer (folder);
    ASSERT_TRUE (linkProcessorTo (*processor, 42));
    processor->connectToClientDestination (2);
    // Waits for the first TransportCommand so that the message counts below start from a known
    // point.
    ASSERT_TRUE (peer->waitUntil ([&] { return messagesOfType (*peer, QuillonMessage::TransportCommand).size() == 1; },
                                  generousWaitMs));

    // Marks set by undo and redo go out with the next block, once.
    processor->manager.clientScaleDirty = true;
    processor->manager.clientGlideDirty = true;
    // Two blocks, so that a second send of the marked settings would show.
    blockAt (0.0, true);
    blockAt (0.0, true);
    EXPECT_FALSE (processor->manager.clientScaleDirty.load());
    ASSERT_TRUE (peer->waitUntil ([&] { return messagesOfType (*peer, QuillonMessage::GlideTime).size() == 2; },
                                  generousWaitMs));
    EXPECT_EQ (messagesOfType (*peer, QuillonMessage::QuantizedPitches).size(), 2u);

    // MIDI is forwarded only while the first module advances on notes.
    const auto input = notesAt ({ { 3, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) },
                                  { 9, juce::MidiMessage::noteOff (1, 60) } });
    auto out = blockAt (0.0, true, input);
    // The host's two events come out, and the first module does not yet advance on notes.
    EXPECT_EQ (out.getNumEvents(), 2);

    // A first module that advances on received notes.
    processor->manager.clearChain();
    processor->manager.addModule (PitchSequencerManager::StepSequencer, true);
    {
        const juce::ScopedLock cl (processor->manager.chainLock);
        auto* module = processor->manager.getModule (0);
        auto progression = module->getProgression();
        progression.type = ProgressionType::NoteReceived;
        module->setProgression (progression, true);
        ASSERT_EQ (module->getProgression().type, ProgressionType::NoteReceived);
    }

    // Two blocks with input and one empty block between them: each block with input should send
    // one MidiEvents message.
    out = blockAt (0.0, true, input);
    out = blockAt (0.0, true);   // nothing to forward
    out = blockAt (0.0, true, input);
    EXPECT_EQ (out.getNumEvents(), 2);   // the host keeps its MIDI

    ASSERT_TRUE (peer->waitUntil ([&] { return messagesOfType (*peer, QuillonMessage::MidiEvents).size() >= 2; },
                                  generousWaitMs));
    // Gives an unwanted third message time to arrive before the count is checked.
    juce::Thread::sleep (50);
    const auto forwarded = messagesOfType (*peer, QuillonMessage::MidiEvents);
    ASSERT_EQ (forwarded.size(), 2u);
    // The forwarded bytes are the raw data of the input MidiBuffer.
    EXPECT_EQ (forwarded[0].midiData, juce::MemoryBlock (input.data.begin(), (size_t) input.data.size()));
}

TEST_F (ProcessorBlockTest, ReconnectionDisplayEndsAfterTenSecondsButTheWaitGoesOn)
{
    processor->selectMidiOutput (false);
    auto document = documentOf (saveState());
    // The saved state is marked as connected to client 77 and loaded back, so the processor starts
    // reconnecting.
    for (auto* psm : document->getChildWithTagNameIterator ("PSM"))
    {
        if (psm->getStringAttribute ("id") == "saveStateConnectedToClient")
            psm->setAttribute ("value", "1");
        if (psm->getStringAttribute ("id") == "saveStateConnectedClientId")
            psm->setAttribute ("value", "77");
    }
    loadDocument (*document);
    ASSERT_TRUE (processor->reconnecting.load());

    // 480000 samples / 512 = 937.5, cut to 937 blocks = 479744 samples, just under ten seconds;
    // two more blocks (480768 samples) pass it.
    const int tenSeconds = (int) (rate * 10.0) / block;
    // No position, so the transport plays no part.
    playHead.hasPosition = false;
    runBlocks (tenSeconds);
    EXPECT_TRUE (processor->reconnecting.load());
    runBlocks (2);
    EXPECT_FALSE (processor->reconnecting.load());
    // The reconnection display ends, but the processor still waits for the saved client.
    EXPECT_TRUE (processor->awaitingSavedClient.load());
}

TEST_F (ProcessorBlockTest, FarHostPositionsAndBackStaySane)
{
    // Every kind in the chain, each stepping every 1/64 bar and running
    // free, so that a jump of the host position crosses every step between.
    auto& m = processor->manager;
    processor->selectMidiOutput (false);
    m.setPlaybackSyncing (0, true);
    auto buildChain = [] (PitchSequencerManager& manager)
    {
        // One module of each kind from TuringMachine through Timing.
        for (int kind = PitchSequencerManager::TuringMachine; kind <= PitchSequencerManager::Timing; ++kind)
            manager.addModule (kind, true);
        manager.turnOffReset();
        for (int i = 0; i < manager.getNumModules(); ++i)
        {
            auto progression = manager.getModule (i)->getProgression();
            progression.type = ProgressionType::TimePeriod;
            progression.synced = true;
            progression.syncedLengthIndex = 0;
            manager.getModule (i)->setProgression (progression, true);
        }
    };
    buildChain (m);
    processor->play();

    // Out to 10^300 quarter notes and back, with positions that are no
    // numbers among them (a host's broken transport).
    std::vector<double> positions;
    // 10^0 up to 10^300 in steps of 5 in the exponent, then down in steps of 7 to 10^6.
    for (int e = 0; e <= 300; e += 5)
        positions.push_back (std::pow (10.0, e));
    for (int e = 300; e >= 0; e -= 7)
        positions.push_back (std::pow (10.0, e));
    const double odd[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), -1.0e300, std::numeric_limits<double>::max(), 2.0 };
    positions.insert (positions.end(), std::begin (odd), std::end (odd));
    // One last far jump, then 8.0, the position at which the chain is compared below.
    positions.push_back (1.0e12);
    positions.push_back (8.0);

    // 2^62 samples are taken as the farthest; the blocks played go on from there.
    constexpr auto farthest = (double) (int64_t { 1 } << 62);
    int blocksPlayed = 0;
    for (const auto ppq : positions)
    {
        SCOPED_TRACE (ppq);
        const auto out = blockAt (ppq, true);
        ++blocksPlayed;
        for (const auto e : out)
            EXPECT_TRUE (e.samplePosition >= 0 && e.samplePosition < block);

        // The play position never goes beyond 2^62 samples plus the blocks played since.
        EXPECT_LE (std::abs ((double) m.getPlayPosition()), farthest + blocksPlayed * block);
        for (int i = 0; i < m.getNumModules(); ++i)
        {
            const auto elapsed = m.getModule (i)->getElapsedProgressionSamples();
            // No module's elapsed time may become infinite, NaN or larger than 2^62 samples.
            EXPECT_TRUE (std::isfinite (elapsed) && std::abs (elapsed) <= farthest) << i << ": " << elapsed;
        }
    }

    // Back at 8 quarter notes, the chain steps as one that went there
    // straight from the start.
    TempFolder otherFolder;
    // A second processor in its own folder, built the same way, that starts straight at 8.0.
    auto other = std::make_unique<LumivaneAudioProcessor> (testEnvironment (otherFolder));
    TestPlayHead otherHead;
    other->setPlayHead (&otherHead);
    other->prepareToPlay (rate, block);
    other->selectMidiOutput (false);
    other->manager.setPlaybackSyncing (0, true);
    buildChain (other->manager);
    other->play();
    otherHead.set (8.0, true);
    juce::AudioBuffer<float> audio (2, block);
    juce::MidiBuffer midi;
    // Its first block, at 8.0, matches the last block the first processor played at 8.0.
    other->processBlock (audio, midi);

    for (int b = 1; b <= 40; ++b)
    {
        // Both run the same 40 consecutive positions.
        const auto ppq = 8.0 + b * block / 24000.0;
        blockAt (ppq, true);
        otherHead.set (ppq, true);
        midi.clear();
        other->processBlock (audio, midi);
    }

    EXPECT_EQ (m.getPlayPosition(), other->manager.getPlayPosition());
    for (int i = 0; i < m.getNumModules(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (m.getModule (i)->getStepCount(), other->manager.getModule (i)->getStepCount());
        EXPECT_EQ (m.getModule (i)->getElapsedProgressionSamples(), other->manager.getModule (i)->getElapsedProgressionSamples());
    }
    EXPECT_EQ (m.getModule (0)->getModuleData(), other->manager.getModule (0)->getModuleData());
    // otherHead was declared after other and is destroyed first, so the pointer is cleared before
    // that happens.
    other->setPlayHead (nullptr);
}
