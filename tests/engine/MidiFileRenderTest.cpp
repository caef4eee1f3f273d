// MIDI export: the chain rendered offline into a Standard MIDI File, read
// back with the framework's reader and with an independent MIDI library,
// and the chain's state and live notes after a render.

#include "kinds/ChordMidiModule.h"
#include "kinds/LimiterMidiModule.h"
#include "ManagerRunner.h"
#include "kinds/StepSequencerMidiModule.h"
#include "TempFolder.h"
#include "kinds/TimingMidiModule.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Holds the fields read back from a file. ok stays false, with every other field at its
    // default, when the file cannot be opened or parsed.
    struct ReadFile
    {
        bool ok = false;
        int format = -1;
        int numTracks = 0;
        int ticksPerQuarterNote = 0;
        std::vector<TimedMidi> events;   // first track, at their ticks
    };

    // Reads the file with JUCE's MidiFile and passes false for creating matching note-offs, so
    // only the messages actually written come back. Timestamps stay in ticks, because nothing
    // converts them to seconds. Only the first track's events are collected, in file order.
    ReadFile readMidiFile (const juce::File& file)
    {
        ReadFile result;
        juce::FileInputStream in (file);
        juce::MidiFile midi;

        // Both a file that cannot be opened and one that fails to parse return with ok still
        // false.
        if (! in.openedOk() || ! midi.readFrom (in, false, &result.format))
            return result;

        result.ok = true;
        result.numTracks = midi.getNumTracks();
        // For a file with a metrical division, getTimeFormat gives ticks per quarter note, such as
        // 960.
        result.ticksPerQuarterNote = midi.getTimeFormat();

        if (auto* track = midi.getTrack (0))
            for (const auto* e : *track)
                result.events.push_back ({ (int64_t) e->message.getTimeStamp(), e->message });

        return result;
    }

    // Gives the hex text of a message's raw bytes, separated by spaces, which is the form of every
    // expected byte string in these tests.
    std::string rawBytes (const juce::MidiMessage& m)
    {
        return juce::String::toHexString (m.getRawData(), m.getRawDataSize()).toStdString();
    }

    // Each test gets its own harness, manager and temporary folder. SetUp resets the chain to a
    // known single module before any test body runs.
    struct MidiFileRender : public ::testing::Test
    {
        ManagerHarness h;   // 120 BPM, 48 kHz: one 4/4 bar is 96000 samples
        PitchSequencerManager& m = h.manager;
        // This is the folder renders write to, unless a test names another.
        TempFolder folder;

        void SetUp() override
        {
            m.resetForMidiOutput();   // one Step module: C5 quarter notes, 23984 samples long
        }

        // Writes the time signature straight into the shared context under processingLock, so no
        // block sees it half set. barRatio must be kept equal to numerator / denominator by hand;
        // for example, 5/8 gives 0.625.
        void setTimeSignature (int numerator, int denominator)
        {
            const juce::ScopedLock pl (m.processingLock);
            m.context.numerator = numerator;
            m.context.denominator = denominator;
            m.context.barRatio = (double) numerator / (double) denominator;
        }

        // Every module's state with changes made without a report included.
        std::vector<juce::String> states()
        {
            std::vector<juce::String> result;
            for (int i = 0; i < m.getNumModules(); ++i)
            {
                auto* module = m.getModule (i);
                // saveState runs under the module's own lock, so the values it captures and the
                // text read back match. Without saveState, edits that were never reported would be
                // missing from the text.
                const juce::ScopedLock sl (module->getLock());
                module->saveState();
                result.push_back (module->getStateText());
            }
            return result;
        }
    };
}

//==============================================================================
TEST_F (MidiFileRender, OneBarOfTheDefaultChain)
{
    // At 120 BPM and 48 kHz a quarter note is 24000 samples, so a sample maps to tick samples ×
    // 960 / 24000. A note ending after 23984 samples lands on 959.36, which is kept as 959.
    const juce::File file (m.renderMidiFile (1, folder.get()));

    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), folder.get());
    EXPECT_TRUE (file.getFileName().matchesWildcard ("temp_*.mid", false));
    // After the five characters of "temp_", the rest of the base name may hold only lowercase hex
    // digits.
    EXPECT_TRUE (file.getFileNameWithoutExtension().substring (5).containsOnly ("0123456789abcdef"));

    // Header chunk: format 1, one track, 960 ticks; the track ends with its end-of-track event.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The file must be long enough for the 18 bytes compared next and the 3-byte trailer, with no
    // overlap between them.
    ASSERT_GT (bytes.getSize(), (size_t) 22);
    EXPECT_EQ (juce::String::toHexString (bytes.getData(), 18).toStdString(),
               "4d 54 68 64 00 00 00 06 00 01 00 01 03 c0 4d 54 72 6b");
    // These are the last three bytes of the file, read back from the end of the block.
    EXPECT_EQ (juce::String::toHexString (static_cast<const char*> (bytes.getData()) + bytes.getSize() - 3, 3).toStdString(),
               "ff 2f 00");

    // The same file is read again through JUCE's reader, so the header fields it reports can be
    // checked as well.
    const auto read = readMidiFile (file);
    ASSERT_TRUE (read.ok);
    EXPECT_EQ (read.format, 1);
    EXPECT_EQ (read.numTracks, 1);
    EXPECT_EQ (read.ticksPerQuarterNote, 960);

    // The first three events are the meta events checked next, and the note events follow them.
    ASSERT_GE (read.events.size(), (size_t) 3);
    EXPECT_EQ (rawBytes (read.events[0].message), "ff 51 03 07 a1 20");            // 500000 us per quarter note
    EXPECT_EQ (rawBytes (read.events[1].message), "ff 58 04 04 02 01 60");
    EXPECT_EQ (read.events[2].message.getMetaEventType(), 3);
    EXPECT_EQ (read.events[2].message.getTextFromTextMetaEvent(), "Lumivane - 1 bar");
    // Tick times are never negative, so a zero sum puts all three meta events at tick 0.
    EXPECT_EQ (read.events[0].time + read.events[1].time + read.events[2].time, 0);

    // Samples 0, 24000, 48000, 72000 are ticks 0, 960, 1920, 2880; note-offs
    // 16 samples early truncate to the tick before.
    EXPECT_EQ (describe (notesOnly (read.events)),
               "on 1:72 v101 @0, off 1:72 @959, on 1:72 v101 @960, off 1:72 @1919, "
               "on 1:72 v101 @1920, off 1:72 @2879, on 1:72 v101 @2880, off 1:72 @3839");
}

// Paused part-way, the live chain waits at its third stage; the file still
// starts from the top of the sequence.
TEST_F (MidiFileRender, APausedChainRendersFromTheStartOfTheSequence)
{
    // After SetUp the chain's only module is the Step module, at slot 0.
    auto* step = dynamic_cast<StepSequencerMidiModule*> (m.getModule (0));
    ASSERT_NE (step, nullptr);
    // The four stages get 0, 2, 4 and 5 semitones, so the file should hold notes 72, 74, 76 and
    // 77.
    for (int stage = 0; stage < 4; ++stage)
        step->setStagePitch (stage, stage == 3 ? 5 : 2 * stage, true);   // C D E F
    step->setSequenceLength (4);

    m.play (false);
    h.runner.run (48000 + 512);   // two quarter notes and a little
    // Pausing after 48512 samples leaves the live Step module partway through its sequence, at its
    // third stage.
    m.pause (false);
    // One more block lets the pause take effect before the render.
    h.runner.run (512);

    // The render starts at stage one regardless of the live position, so the first note is 72 and
    // not 76.
    const auto read = readMidiFile (juce::File (m.renderMidiFile (1, folder.get())));
    ASSERT_TRUE (read.ok);
    EXPECT_EQ (describe (notesOnly (read.events)),
               "on 1:72 v101 @0, off 1:72 @959, on 1:74 v101 @960, off 1:74 @1919, "
               "on 1:76 v101 @1920, off 1:76 @2879, on 1:77 v101 @2880, off 1:77 @3839");
}

TEST_F (MidiFileRender, TempoTimeSignatureAndNameFollowTheSettings)
{
    // Each case sets the tempo, rate, time signature and bar count. It then lists the expected
    // tempo and signature bytes, the track name and how many quarter-note onsets fit. A 6/8 bar is
    // three quarters, so two bars give 6 onsets. A 7/12 bar is 7/3 quarters, so only onsets 0, 1
    // and 2 fit. Bar counts of 0 and 33 are held to 1 and 32, giving 4 and 128 onsets. At 3 BPM a
    // quarter note lasts 20 s, which is longer than the three tempo bytes can express.
    const struct
    {
        double tempo, rate;
        int numerator, denominator, bars;
        const char* tempoBytes;
        const char* signatureBytes;
        const char* name;
        int noteOns;
    } cases[] = {
        { 90.0, 48000.0, 4, 4, 1, "ff 51 03 0a 2c 2a", "ff 58 04 04 02 01 60", "Lumivane - 1 bar", 4 },     // 666666 us
        { 120.0, 48000.0, 6, 8, 2, "ff 51 03 07 a1 20", "ff 58 04 06 03 01 60", "Lumivane - 2 bars", 6 },
        { 120.0, 48000.0, 7, 12, 1, "ff 51 03 07 a1 20", "ff 58 04 07 04 01 60", "Lumivane - 1 bar", 3 },   // 2^4 >= 12
        { 120.0, 44100.0, 4, 4, 4, "ff 51 03 07 a1 20", "ff 58 04 04 02 01 60", "Lumivane - 4 bars", 16 },
        { 120.0, 48000.0, 4, 4, 0, "ff 51 03 07 a1 20", "ff 58 04 04 02 01 60", "Lumivane - 1 bar", 4 },    // 1..32 bars
        { 120.0, 48000.0, 4, 4, 33, "ff 51 03 07 a1 20", "ff 58 04 04 02 01 60", "Lumivane - 32 bars", 128 },
        { 3.0, 48000.0, 1, 4, 1, "ff 51 03 ff ff ff", "ff 58 04 01 02 01 60", "Lumivane - 1 bar", 1 },      // beyond three bytes
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tempo) + " BPM, " + juce::String (c.numerator) + "/" + juce::String (c.denominator));

        // Each case starts from a stopped, reset chain.
        m.stopAndReset (false);
        {
            // The tempo and rate are set under the processing lock, the same way the time
            // signature is set below.
            const juce::ScopedLock pl (m.processingLock);
            m.context.tempo = c.tempo;
            m.context.sampleRate = c.rate;
        }
        setTimeSignature (c.numerator, c.denominator);

        // The bar count is passed as given, and the manager keeps it within 1 to 32, as the 0 and
        // 33 cases show.
        const auto read = readMidiFile (juce::File (m.renderMidiFile (c.bars, folder.get())));
        ASSERT_TRUE (read.ok);
        ASSERT_GE (read.events.size(), (size_t) 3);
        EXPECT_EQ (rawBytes (read.events[0].message), c.tempoBytes);
        EXPECT_EQ (rawBytes (read.events[1].message), c.signatureBytes);
        EXPECT_EQ (read.events[2].message.getTextFromTextMetaEvent(), c.name);

        // The Step module plays quarter notes: on every 960th tick, exactly.
        std::vector<int64_t> ons;
        // Collects the tick times of note-ons only, in file order.
        for (const auto& e : read.events)
            if (e.message.isNoteOn())
                ons.push_back (e.time);

        // The count shows that no onset falls past the end of the rendered bars. The 44100 Hz case
        // gives the same ticks as 48000 Hz, so ticks follow the tempo and not the sample rate.
        ASSERT_EQ ((int) ons.size(), c.noteOns);
        for (size_t i = 0; i < ons.size(); ++i)
            EXPECT_EQ (ons[i], 960 * (int64_t) i);
    }
}

// Every refusal must return an empty path and write no file. It must also leave the rendering flag
// false, keep the play position and leave every module's state as it was.
TEST_F (MidiFileRender, RefusedWhilePlayingOrWithoutTempoOrRate)
{
    // The states are taken once, before any case runs, because no case may change module state.
    const auto before = states();

    // The cases run in order and build on each other. The second case stops the playback the first
    // one began. The third restores the tempo the second zeroed, then zeroes the sample rate.
    const struct
    {
        const char* what;
        std::function<void()> setUp;
    } cases[] = {
        { "playing", [&] { m.play (false); } },
        { "no tempo", [&] { m.stopAndReset (false); const juce::ScopedLock pl (m.processingLock); m.context.tempo = 0.0; } },
        { "no sample rate", [&] { const juce::ScopedLock pl (m.processingLock); m.context.tempo = 120.0; m.context.sampleRate = 0.0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.setUp();
        // The position is read after the set-up, so the check covers only what the render call
        // does.
        const auto position = m.getPlayPosition();

        EXPECT_EQ (m.renderMidiFile (1, folder.get()), juce::String());
        EXPECT_TRUE (fileNamesIn (folder.get()).isEmpty());
        EXPECT_FALSE (m.rendering.load());
        EXPECT_EQ (m.getPlayPosition(), position);
        EXPECT_EQ (states(), before);
    }

    // The host's blocks reach the chain again.
    {
        // Restores the sample rate. A stopped, reset chain that then plays must produce its first
        // note at sample 0.
        const juce::ScopedLock pl (m.processingLock);
        m.context.sampleRate = 48000.0;
    }
    m.stopAndReset (false);
    m.play (false);
    // A note-on in the first 512-sample block shows that a refused render did not leave the chain
    // blocked.
    EXPECT_EQ (describe (notesOnly (h.runner.run (512))), "on 1:72 v101 @0");
}

TEST_F (MidiFileRender, TheLiveChainIsLeftAsItWasIncludingUnreportedChanges)
{
    // Chord and Timing join the Step module, so three kinds of module must come through the render
    // unchanged.
    m.addModule (PitchSequencerManager::Chord, true);
    m.addModule (PitchSequencerManager::Timing, true);

    // Stores each slot's run state, to be compared after the render.
    std::vector<ModuleRunState> runStates;
    for (int i = 0; i < m.getNumModules(); ++i)
        runStates.push_back (m.getModule (i)->getRunState());

    const auto before = states();
    // Renders two bars at 120 BPM in 4/4.
    ASSERT_TRUE (juce::File (m.renderMidiFile (2, folder.get())).existsAsFile());
    EXPECT_EQ (states(), before);

    // The render played a copy: the live chain did not move.
    EXPECT_FALSE (m.isPlaying());
    EXPECT_FALSE (m.rendering.load());
    // The chain is still stopped at position 0, so nothing the render played moved the live
    // transport.
    EXPECT_EQ (m.getPlayPosition(), 0);

    for (int i = 0; i < m.getNumModules(); ++i)
    {
        EXPECT_EQ (m.getModule (i)->getRunState(), runStates[(size_t) i]);
        // The render leaves no module flagged as changed.
        EXPECT_FALSE (m.getModule (i)->changed.load());
    }

    // A host parameter shortens the Step sequence to one stage without a
    // report; the render keeps it.
    auto* step = dynamic_cast<StepSequencerMidiModule*> (m.getModule (0));
    ASSERT_NE (step, nullptr);
    // This parameter call changes the sequence length on the module directly, so no report is
    // made. The render must keep both the length and the module's whole data.
    step->setParameter (20, 0.0f, 0);
    ASSERT_EQ (step->getData().length, 1);
    // Takes a base64 image of the module data, to be compared after the render.
    const auto image = step->getModuleData().toBase64Encoding();

    ASSERT_TRUE (juce::File (m.renderMidiFile (1, folder.get())).existsAsFile());
    EXPECT_EQ (step->getData().length, 1);
    EXPECT_EQ (step->getModuleData().toBase64Encoding(), image);
}

TEST_F (MidiFileRender, EditsWaitingForABlockBoundaryLandBeforeTheRender)
{
    m.addModule (PitchSequencerManager::Chord, true);
    auto* step = m.getModule (0);
    auto* chord = m.getModule (1);
    // The states are taken in the original slot order, with Step first.
    const auto before = states();

    // Queued, as no block has run since; the render's first block would
    // otherwise move the slots under the states it puts back.
    m.requestMoveModule (0, 1);
    // The move waits in the queue until a block boundary applies it.
    ASSERT_TRUE (m.hasQueuedEdits());

    // The render applies the queued move before it saves and puts back the states, so the states
    // come back in the new order.
    const auto read = readMidiFile (juce::File (m.renderMidiFile (1, folder.get())));
    ASSERT_TRUE (read.ok);
    EXPECT_FALSE (m.hasQueuedEdits());
    ASSERT_EQ (m.getModule (0), chord);
    ASSERT_EQ (m.getModule (1), step);
    // Each state moves along with its module.
    EXPECT_EQ (states(), (std::vector<juce::String> { before[1], before[0] }));

    // The chord came first, so only the Step notes are in the file.
    EXPECT_EQ (describe (notesOnly (read.events)),
               "on 1:72 v101 @0, off 1:72 @959, on 1:72 v101 @960, off 1:72 @1919, "
               "on 1:72 v101 @1920, off 1:72 @2879, on 1:72 v101 @2880, off 1:72 @3839");
}

// Each case gets a fresh harness and folder. The two chains differ only in their second module.
TEST (MidiFileRenderChains, RenderedNotesNeverReachTheLiveOutput)
{
    const struct
    {
        const char* chain;
        std::function<void (PitchSequencerManager&)> addModule;
    } cases[] = {
        // Timing still holds back the note-on of 48000, delayed 250 ms to 60000.
        { "Step, Timing", [] (PitchSequencerManager& m)
          {
              // Sets up a custom Timing pattern of length one, with its single step delayed by
              // 250.
              m.addModule (PitchSequencerManager::Timing, true);
              auto* timing = dynamic_cast<TimingMidiModule*> (m.getModule (1));
              ASSERT_NE (timing, nullptr);
              timing->setTimingMode ((int) TimingMode::Custom);
              timing->setCustomLength (1, true);
              timing->setStepDelay (0, 250, true);
          } },
        // Branches of the render's notes still sound.
        { "Step, Step in Branch mode", [] (PitchSequencerManager& m)
          {
              // A second Step module in Branch mode makes branches from the notes the first one
              // plays.
              m.addModule (PitchSequencerManager::StepSequencer, true);
              m.getModule (1)->setMode ((int) ModuleMode::Branch, 0, true);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chain);
        ManagerHarness h;
        TempFolder folder;
        h.manager.resetForMidiOutput();
        c.addModule (h.manager);

        // 5/8: the render ends at 60000 while a Step note sounds.
        {
            // A 5/8 bar is 0.625 × 96000 = 60000 samples. The third Step note begins at 48000 and
            // would last to 71984, past the end of the render.
            const juce::ScopedLock pl (h.manager.processingLock);
            h.manager.context.numerator = 5;
            h.manager.context.denominator = 8;
            h.manager.context.barRatio = 0.625;
        }

        const auto read = readMidiFile (juce::File (h.manager.renderMidiFile (1, folder.get())));
        ASSERT_TRUE (read.ok);
        // The render did produce notes, so the silence checked next is not just an empty chain.
        EXPECT_FALSE (notesOnly (read.events).empty());

        // Stopped, the chain stays silent: no held-back note-on, no note-off
        // for a note only the file has.
        EXPECT_EQ (describe (h.runner.run (48000)), "");
    }
}

TEST (MidiFileRenderChains, LiveNotesKeepTheirNoteOffsAcrossARender)
{
    // Kinds that remember passing notes, with the number they remember.
    const struct
    {
        const char* kind;
        int type;
        std::function<int (MidiModule&)> remembered;
        // These are the live events expected when the key goes down.
        const char* keyDown;
    } cases[] = {
        { "Chord", PitchSequencerManager::Chord,
          [] (MidiModule& m) { return dynamic_cast<ChordMidiModule&> (m).getNumHeldChords(); },
          "on 1:72 v100 @0, on 1:76 v100 @0, on 1:79 v100 @0" },
        { "Limiter", PitchSequencerManager::Limiter,
          [] (MidiModule& m) { return dynamic_cast<LimiterMidiModule&> (m).getNumLimitedNotes(); },
          "on 1:60 v100 @0" },   // folded into 24..60
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        ManagerHarness h;
        TempFolder folder;
        auto& m = h.manager;
        m.resetForMidiOutput();
        // The module under test sits at slot 1, after the Step module.
        m.addModule (c.type, true);

        // A key held while stopped; the render plays the same note and ends
        // with it sounding (5/8: the last quarter outlasts the bar).
        {
            // With the same 5/8 bar, the note that starts at 48000 is still sounding at 60000 when
            // the render ends.
            const juce::ScopedLock pl (m.processingLock);
            m.context.numerator = 5;
            m.context.denominator = 8;
            m.context.barRatio = 0.625;
        }

        // Key 72 goes down at sample 0 while the chain is stopped. The module passes it on and
        // remembers it.
        auto live = h.runner.run (512, { noteOnAt (0, 72) });
        EXPECT_EQ (describe (live), c.keyDown);
        const auto remembered = c.remembered (*m.getModule (1));
        // There is exactly one remembered entry, for the one key held.
        EXPECT_EQ (remembered, 1);

        ASSERT_TRUE (juce::File (m.renderMidiFile (1, folder.get())).existsAsFile());
        // The render's own notes must neither add to nor clear what the live module remembers.
        EXPECT_EQ (c.remembered (*m.getModule (1)), remembered);

        // Nothing until the key goes up, then its notes end.
        EXPECT_EQ (describe (h.runner.run (24000)), "");
        // Releases key 72 at the runner's current sample.
        const auto release = h.runner.run (512, { noteOffAt (h.runner.now(), 72) });
        // The module must now send note-offs for the notes it remembered.
        EXPECT_FALSE (release.empty());

        live.insert (live.end(), release.begin(), release.end());
        // With both halves joined, every note-on has its note-off.
        EXPECT_TRUE (hangingNotes (live).empty());
    }
}

TEST_F (MidiFileRender, FilesThatCannotBeWrittenGiveNoPath)
{
    // Creates a plain file where a folder is expected.
    const auto notAFolder = folder / "plain-file";
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    EXPECT_EQ (m.renderMidiFile (1, notAFolder), juce::String());
    // This folder does not exist, and the render must not create it.
    EXPECT_EQ (m.renderMidiFile (1, folder / "missing"), juce::String());
    // The fixture folder holds only the plain file, so neither call left a file behind.
    EXPECT_EQ (fileNamesIn (folder.get()).size(), 1);
    EXPECT_FALSE ((folder / "missing").exists());
}

TEST_F (MidiFileRender, EntriesPlantedAtEveryNameAreNeverFollowedNorReplaced)
{
    // The names the export can draw, made known by a source of our own: a
    // link, a file or a folder at each is left as it is, and nothing outside
    // the export folder is touched.
    TempFolder outside;
    const auto exports = folder / "exports";
    // The export folder sits inside the fixture folder, while the links point into a second,
    // separate temporary folder.
    ASSERT_TRUE (platform::createPrivateFolder (exports));
    const auto kept = outside / "kept";
    ASSERT_TRUE (kept.replaceWithText ("keep"));

    // There are eight names in all.
    constexpr uint64_t numNames = 8;
    uint64_t drawn = 0;
    // This source cycles through 0xabc0 + drawn % 8 without end. The render must give up rather
    // than keep drawing, since every name it can get is taken.
    const platform::RandomBits cycling = [&] { return std::optional<uint64_t> (0xabc0 + drawn++ % numNames); };
    // Builds the name for given bits: "temp_", then 16 lowercase hex digits, then ".mid".
    auto nameOf = [] (uint64_t bits) { return juce::String::formatted ("temp_%016llx.mid", (unsigned long long) bits); };
    // Plants a symbolic link at the export name for index i. It returns true only if symlink
    // succeeds.
    auto plant = [&] (uint64_t i, const juce::File& target)
    {
        return ::symlink (target.getFullPathName().toRawUTF8(), exports.getChildFile (nameOf (0xabc0 + i)).getFullPathName().toRawUTF8()) == 0;
    };

    // Links to files that do not exist yet, which a plain open would create.
    for (uint64_t i = 0; i < numNames; ++i)
        ASSERT_TRUE (plant (i, outside / ("made-" + juce::String ((int) i))));

    // Every name is a dangling link, and following any of them would create a file outside the
    // export folder. The render returns an empty path instead.
    ASSERT_EQ (m.renderMidiFile (1, exports, cycling), juce::String());
    // Only "kept" exists outside, so none of the eight "made-" targets was created.
    EXPECT_EQ (fileNamesIn (outside.get()), juce::StringArray { "kept" });

    // Links to an existing file, a plain file and a folder.
    for (uint64_t i = 0; i < numNames; ++i)
        exports.getChildFile (nameOf (0xabc0 + i)).deleteFile();
    // Six names become links to kept, and the last two become a plain file and a folder.
    for (uint64_t i = 0; i < numNames - 2; ++i)
        ASSERT_TRUE (plant (i, kept));
    ASSERT_TRUE (exports.getChildFile (nameOf (0xabc0 + numNames - 2)).replaceWithText ("planted"));
    ASSERT_TRUE (exports.getChildFile (nameOf (0xabc0 + numNames - 1)).createDirectory());

    // Resets the cycling source so it starts again from its first name.
    drawn = 0;
    EXPECT_EQ (m.renderMidiFile (1, exports, cycling), juce::String());
    EXPECT_EQ (kept.loadFileAsString(), "keep");
    EXPECT_EQ (exports.getChildFile (nameOf (0xabc0 + numNames - 2)).loadFileAsString(), "planted");
    EXPECT_EQ (fileNamesIn (outside.get()), juce::StringArray { "kept" });
    // The export folder still holds exactly its eight planted entries, so no file was added.
    EXPECT_EQ (fileNamesIn (exports).size(), (int) numNames);

    // With one name left free, that one is taken.
    uint64_t next = 0;
    // This counting source does not wrap. After the eight taken names, its ninth draw, 0xabc8, is
    // free.
    const auto path = m.renderMidiFile (1, exports, [&] { return std::optional<uint64_t> (0xabc0 + next++); });
    EXPECT_EQ (path, exports.getChildFile (nameOf (0xabc0 + numNames)).getFullPathName());
    // The file at the free name is a MIDI file that can be read back.
    EXPECT_TRUE (readMidiFile (juce::File (path)).ok);
    EXPECT_EQ (kept.loadFileAsString(), "keep");
    EXPECT_EQ (fileNamesIn (outside.get()), juce::StringArray { "kept" });
}

TEST_F (MidiFileRender, ExportsArePrivateFilesInThePrivateExportFolder)
{
    // lstat reads the entry itself, so a link would show its own mode rather than its target's.
    // Masking with 07777 keeps only the permission, setuid, setgid and sticky bits.
    auto modeOf = [] (const juce::File& f)
    {
        struct stat info {};
        ::lstat (f.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 07777;
    };

    // With XDG_RUNTIME_DIR pointed at the fixture folder, a render given no folder writes into the
    // subfolder checked below.
    ScopedEnvironmentVariable runtime ("XDG_RUNTIME_DIR", folder.get().getFullPathName().toRawUTF8());
    // A zero umask masks no bits off, so the modes seen are the ones the export code itself sets.
    const auto oldMask = ::umask (0);
    const juce::File first (m.renderMidiFile (1));
    // Two renders in a row must draw different names.
    const juce::File second (m.renderMidiFile (1));
    ::umask (oldMask);

    ASSERT_TRUE (first.existsAsFile());
    EXPECT_EQ (first.getParentDirectory(), folder / "lumivane-midi");
    // The folder must have mode 0700 and each file mode 0600.
    EXPECT_EQ (modeOf (first.getParentDirectory()), 0700u);
    EXPECT_EQ (modeOf (first), 0600u);
    EXPECT_EQ (modeOf (second), 0600u);
    EXPECT_NE (first, second);
    // There must be sixteen characters between "temp_" and ".mid".
    EXPECT_TRUE (first.getFileName().matchesWildcard ("temp_????????????????.mid", false)) << first.getFileName();
}

TEST_F (MidiFileRender, EveryExportedFileStaysAfterNewerOnesAndTheManager)
{
    juce::File first, second;

    {
        // A host may import a dropped file by reference: none is removed.
        ManagerHarness other;
        // A second harness whose manager is destroyed at the closing brace, before the final
        // checks.
        other.manager.resetForMidiOutput();

        first = juce::File (other.manager.renderMidiFile (1, folder.get()));
        // The second, newer render must not remove the first file.
        second = juce::File (other.manager.renderMidiFile (2, folder.get()));

        ASSERT_TRUE (second.existsAsFile());
        EXPECT_NE (first, second);
        EXPECT_TRUE (first.existsAsFile());
    }

    // With the manager gone, both files remain and nothing else was written.
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (second.existsAsFile());
    EXPECT_EQ (fileNamesIn (folder.get()).size(), 2);
}

TEST_F (MidiFileRender, AnIndependentMidiLibraryReadsTheFile)
{
    // Debian's python3-mido; the interpreter on PATH may be another one.
    const juce::String python ("/usr/bin/python3");
    {
        juce::ChildProcess probe;
        // The probe checks only that the interpreter exists and can import mido within 60 s. Any
        // failure skips the test rather than failing it.
        if (! juce::File (python).existsAsFile() || ! probe.start (juce::StringArray { python, "-c", "import mido" })
            || ! probe.waitForProcessToFinish (60000) || probe.getExitCode() != 0)
            GTEST_SKIP() << "mido cannot be imported by " << python;
    }

    const auto path = m.renderMidiFile (1, folder.get());
    ASSERT_TRUE (juce::File (path).existsAsFile());

    // The script prints the file type, ticks per beat and track count. It then prints each message
    // of the first track at its absolute tick: mido stores delta times, so the script sums them.
    // Fields are printed sorted by key, so their order is fixed.
    const char* script = R"PY(
import sys, mido
f = mido.MidiFile(sys.argv[1])
print(f.type, f.ticks_per_beat, len(f.tracks))
tick = 0
for msg in f.tracks[0]:
    tick += msg.time
    d = msg.dict()
    d.pop('time')
    print(tick, ' '.join('%s=%s' % (k, d[k]) for k in sorted(d)))
)PY";

    juce::ChildProcess reader;
    ASSERT_TRUE (reader.start (juce::StringArray { python, "-c", script, path }));
    // All output is read first, and the wait then confirms that the child process ended.
    const auto output = reader.readAllProcessOutput();
    ASSERT_TRUE (reader.waitForProcessToFinish (60000));
    // The output is printed on failure, so a script error shows up.
    ASSERT_EQ (reader.getExitCode(), 0u) << output;

    // The note ticks match the JUCE reading. end_of_track falls at 3839, the same tick as the last
    // note-off.
    const auto expected = juce::StringArray {
        "1 960 1",
        "0 tempo=500000 type=set_tempo",
        "0 clocks_per_click=1 denominator=4 notated_32nd_notes_per_beat=96 numerator=4 type=time_signature",
        "0 name=Lumivane - 1 bar type=track_name",
        "0 channel=0 note=72 type=note_on velocity=101",
        "959 channel=0 note=72 type=note_off velocity=0",
        "960 channel=0 note=72 type=note_on velocity=101",
        "1919 channel=0 note=72 type=note_off velocity=0",
        "1920 channel=0 note=72 type=note_on velocity=101",
        "2879 channel=0 note=72 type=note_off velocity=0",
        "2880 channel=0 note=72 type=note_on velocity=101",
        "3839 channel=0 note=72 type=note_off velocity=0",
        "3839 type=end_of_track",
    }.joinIntoString ("\n");

    // The lines are trimmed and joined again with "\n", so differences in line endings do not
    // matter.
    EXPECT_EQ (juce::StringArray::fromLines (output.trim()).joinIntoString ("\n").toStdString(), expected.toStdString());
}
