// What the built-in chains play: each is loaded into a sequencer in C major
// (root C, so octave 3 puts pitch 0 on note 60) and run block by block at
// 120 BPM and 48 kHz, alone or with notes played into it, and its notes are
// checked against what its name and description promise.

#include "Presets.h"

#include "ManagerRunner.h"
#include "XmlText.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
    constexpr int64_t sixteenth = 6000, eighth = 12000, quarter = 24000, bar = 96000;

    struct On
    {
        int64_t time;
        int note;
    };

    juce::String stockText (const juce::String& name)
    {
        const Presets store (nullptr, nullptr, nullptr, nullptr);
        for (const auto& p : store.getStockPresets())
            if (p.name == name)
                return p.data;
        ADD_FAILURE() << "no stock preset " << name;
        return {};
    }

    // Every event the chain sends while it plays `length` samples from the
    // sequence start, with `input` played into it.
    std::vector<TimedMidi> play (const juce::String& name, int64_t length, const std::vector<TimedMidi>& input = {})
    {
        ManagerHarness h;
        h.manager.resetForMidiOutput();
        const auto data = XmlText::parse (stockText (name));
        if (data == nullptr || ! h.manager.readState (data.get(), false))
        {
            ADD_FAILURE() << name << " does not load";
            return {};
        }
        h.manager.play (false);
        return h.runner.run (length, input);
    }

    std::vector<On> noteOns (const std::vector<TimedMidi>& events)
    {
        std::vector<On> ons;
        for (const auto& e : events)
            if (e.message.isNoteOn())
                ons.push_back ({ e.time, e.message.getNoteNumber() });
        return ons;
    }

    std::vector<int> notesOf (const std::vector<On>& ons)
    {
        std::vector<int> notes;
        for (const auto& o : ons)
            notes.push_back (o.note);
        return notes;
    }

    std::vector<int64_t> timesOf (const std::vector<On>& ons)
    {
        std::vector<int64_t> times;
        for (const auto& o : ons)
            times.push_back (o.time);
        return times;
    }

    // Notes started together, by start time.
    std::map<int64_t, std::vector<int>> chordsOf (const std::vector<On>& ons)
    {
        std::map<int64_t, std::vector<int>> chords;
        for (const auto& o : ons)
            chords[o.time].push_back (o.note);
        for (auto& [time, notes] : chords)
            std::sort (notes.begin(), notes.end());
        return chords;
    }

    // How long each note sounds, from its note-on to the next note-off of its
    // key; notes still sounding at the end are left out.
    std::vector<int64_t> durationsOf (const std::vector<TimedMidi>& events)
    {
        std::map<int, std::vector<int64_t>> open;
        std::vector<int64_t> durations;
        for (const auto& e : events)
        {
            const auto note = e.message.getNoteNumber();
            if (e.message.isNoteOn())
                open[note].push_back (e.time);
            else if (e.message.isNoteOff() && ! open[note].empty())
            {
                durations.push_back (e.time - open[note].front());
                open[note].erase (open[note].begin());
            }
        }
        return durations;
    }

    std::vector<int64_t> grid (int64_t start, int64_t spacing, int count)
    {
        std::vector<int64_t> times;
        for (int i = 0; i < count; ++i)
            times.push_back (start + i * spacing);
        return times;
    }

    // Notes played one after another: note i starts at start + i * spacing
    // and lasts `length`.
    std::vector<TimedMidi> played (const std::vector<int>& notes, int64_t start, int64_t spacing, int64_t length)
    {
        std::vector<TimedMidi> events;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            events.push_back (noteOnAt (start + (int64_t) i * spacing, notes[i]));
            events.push_back (noteOffAt (start + (int64_t) i * spacing + length, notes[i]));
        }
        return events;
    }

    // The notes in the order they start; a cycle of `pattern` from the start.
    std::vector<int> cycle (const std::vector<int>& pattern, size_t count)
    {
        std::vector<int> notes;
        for (size_t i = 0; i < count; ++i)
            notes.push_back (pattern[i % pattern.size()]);
        return notes;
    }

    int pitchClass (int note) { return ((note % 12) + 12) % 12; }
}

//==============================================================================
// Chains that make their own notes.

TEST (StockPresetsPlay, InitPlaysTheRootOnEveryQuarterNote)
{
    const auto ons = noteOns (play ("Init", 4 * bar));
    EXPECT_EQ (timesOf (ons), grid (0, quarter, 16));
    EXPECT_EQ (notesOf (ons), std::vector<int> (16, 60));
}

TEST (StockPresetsPlay, BasicMorphStartsOnRootsAndMorphsAwayFromThem)
{
    const auto ons = noteOns (play ("Basic Morph", 4 * bar));
    ASSERT_EQ (timesOf (ons), grid (0, eighth, 32));

    // Starting counts as a loop, so one stage may have changed already.
    const auto firstLoop = std::count_if (ons.begin(), ons.begin() + 8, [] (const On& o) { return o.note == 60; });
    EXPECT_GE (firstLoop, 7);
    EXPECT_TRUE (std::any_of (ons.begin() + 8, ons.end(), [] (const On& o) { return o.note != 60; }));
}

TEST (StockPresetsPlay, ImpliedChordProgressionMovesTheArpeggioThroughFourChords)
{
    // A major-seventh arpeggio in eighths on I, vi, IV and V, one bar each.
    const auto ons = noteOns (play ("Implied Chord Progression", 4 * bar));
    EXPECT_EQ (timesOf (ons), grid (0, eighth, 32));
    EXPECT_EQ (notesOf (ons), (std::vector<int> { 60, 67, 64, 71, 72, 79, 76, 83,
                                                  57, 64, 60, 67, 69, 76, 72, 79,
                                                  53, 60, 57, 64, 65, 72, 69, 76,
                                                  55, 62, 59, 65, 67, 74, 71, 77 }));
}

TEST (StockPresetsPlay, PhasingLoopsRunThreeLoopsOfDifferentLengths)
{
    const auto ons = noteOns (play ("Phasing Loops", 4 * bar));

    // Low, middle and high lines: 5 quarter notes, 8 and 7 eighth notes.
    std::vector<On> low, middle, high;
    for (const auto& o : ons)
        (o.note < 60 ? low : o.note < 72 ? middle : high).push_back (o);

    EXPECT_EQ (timesOf (low), grid (0, quarter, 16));
    EXPECT_EQ (timesOf (middle), grid (0, eighth, 32));
    EXPECT_EQ (timesOf (high), grid (0, eighth, 32));
    EXPECT_EQ (notesOf (low), cycle ({ 48, 55, 52, 50, 53 }, 16));
    EXPECT_EQ (notesOf (middle), cycle ({ 60, 62, 64, 67, 69, 67, 64, 62 }, 32));
    EXPECT_EQ (notesOf (high), cycle ({ 72, 79, 76, 84, 74, 79, 77 }, 32));
}

TEST (StockPresetsPlay, PlayAlongWithMeStartsItsPhraseAgainWithEveryNotePlayed)
{
    const std::vector<int> phrase { 72, 67, 64, 67, 69, 67, 64, 62 };

    const auto alone = noteOns (play ("Play Along With Me", 2 * bar));
    EXPECT_EQ (timesOf (alone), grid (0, eighth, 16));
    EXPECT_EQ (notesOf (alone), cycle (phrase, 16));

    // A note played between two steps passes, and the phrase starts there.
    const auto ons = noteOns (play ("Play Along With Me", bar, played ({ 60 }, 30000, bar, 5000)));
    const auto chords = chordsOf (ons);
    ASSERT_TRUE (chords.count (30000));
    EXPECT_EQ (chords.at (30000), (std::vector<int> { 60, 72 }));
    for (int k = 1; 30000 + k * eighth < bar; ++k)
    {
        ASSERT_TRUE (chords.count (30000 + k * eighth)) << k;
        EXPECT_EQ (chords.at (30000 + k * eighth), std::vector<int> { phrase[(size_t) k] }) << k;
    }
}

TEST (StockPresetsPlay, RhythmicMelodicSequenceStepsTheMorphOnTheBeat)
{
    const auto events = play ("Rhythmic Melodic Sequence", 4 * bar);
    const auto ons = noteOns (events);

    // The beat: 7 pulses spread over 16 sixteenths.
    std::vector<int64_t> beat;
    for (int b = 0; b < 4; ++b)
        for (int step : { 0, 3, 6, 8, 10, 12, 14 })
            beat.push_back (b * bar + step * sixteenth);
    EXPECT_EQ (timesOf (ons), beat);

    // The beat itself is not heard, only the melody it clocks, note for note.
    const auto notes = notesOf (ons);
    EXPECT_GT (std::set<int> (notes.begin(), notes.end()).size(), 3u);
    for (auto d : durationsOf (events))
        EXPECT_LT (d, sixteenth);
}

TEST (StockPresetsPlay, IrregularResetsStartTheMelodyAgainOnEveryBeat)
{
    const std::vector<int> melody { 60, 64, 67, 72, 71, 67, 64, 62 };
    const auto ons = noteOns (play ("Irregular Resets", 4 * bar));
    ASSERT_EQ (timesOf (ons), grid (0, sixteenth, 64));

    // Beats on eighths 0, 6 and 11 of every two bars.
    const std::vector<int64_t> resets { 0, 6 * eighth, 11 * eighth, 2 * bar, 2 * bar + 6 * eighth, 2 * bar + 11 * eighth };
    for (size_t r = 0; r < resets.size(); ++r)
    {
        const auto end = r + 1 < resets.size() ? resets[r + 1] : 4 * bar;
        for (auto t = resets[r]; t < end; t += sixteenth)
            EXPECT_EQ (ons[(size_t) (t / sixteenth)].note, melody[(size_t) ((t - resets[r]) / sixteenth) % 8]) << t;
    }
}

TEST (StockPresetsPlay, BrownianChordsPlayTriadsOverTheirRootAnOctaveDown)
{
    const auto chords = chordsOf (noteOns (play ("Brownian Chords", 4 * bar)));
    ASSERT_EQ (chords.size(), 8u);

    int previousRoot = -1;
    int64_t expectedTime = 0;
    for (const auto& [time, notes] : chords)
    {
        EXPECT_EQ (time, expectedTime);
        expectedTime += 2 * quarter;

        ASSERT_EQ (notes.size(), 4u);
        EXPECT_EQ (notes[1] - notes[0], 12);
        EXPECT_TRUE (notes[2] - notes[1] == 3 || notes[2] - notes[1] == 4);
        EXPECT_TRUE (notes[3] - notes[2] == 3 || notes[3] - notes[2] == 4);

        // The walk never stands still.
        EXPECT_NE (notes[1], previousRoot);
        previousRoot = notes[1];
    }
}

TEST (StockPresetsPlay, RandomlyAdvancingSequenceMovesOnBeatsThatPassAtRandom)
{
    const auto events = play ("Randomly Advancing Sequence", 4 * bar);
    const auto ons = noteOns (events);

    ASSERT_GT (ons.size(), 0u);
    EXPECT_LT (ons.size(), 32u);
    for (size_t i = 0; i < ons.size(); ++i)
    {
        EXPECT_EQ (ons[i].time % eighth, 0);
        // Each beat that passes moves the walk one step on.
        if (i > 0)
        {
            EXPECT_NE (ons[i].note, ons[i - 1].note);
        }
    }
    for (auto d : durationsOf (events))
        EXPECT_LT (d, eighth);
}

TEST (StockPresetsPlay, RandomRhythmicChordsGatherTheWalkIntoChordsOnTheBeat)
{
    const auto events = play ("Random Rhythmic Chords", 4 * bar);
    const auto chords = chordsOf (noteOns (events));

    std::vector<int64_t> beat;
    for (int b = 0; b < 4; ++b)
        for (int step : { 3, 7, 13 })
            beat.push_back (b * bar + step * sixteenth);

    std::vector<int64_t> times;
    size_t largest = 0;
    for (const auto& [time, notes] : chords)
    {
        times.push_back (time);
        largest = std::max (largest, notes.size());
        EXPECT_EQ (std::set<int> (notes.begin(), notes.end()).size(), notes.size()) << "a doubled note at " << time;
    }
    EXPECT_EQ (times, beat);
    EXPECT_GE (largest, 3u);
    for (auto d : durationsOf (events))
        EXPECT_LT (d, sixteenth);
}

TEST (StockPresetsPlay, AddedGlitterBranchesIntoOctavesAboveTheSequence)
{
    const auto ons = noteOns (play ("Added Glitter", 4 * bar));
    const auto chords = chordsOf (ons);

    // The morph's own notes on the quarters; now and then one starts a run
    // an octave and two octaves up, in sixteenths.
    int runs = 0;
    for (int64_t t = 0; t < 4 * bar; t += quarter)
    {
        ASSERT_TRUE (chords.count (t)) << t;
        const auto& here = chords.at (t);
        if (here.size() < 2)
            continue;

        ASSERT_EQ (here.size(), 2u) << t;
        const auto note = here[0];
        EXPECT_EQ (here[1], note + 12);
        EXPECT_EQ (chords.count (t + sixteenth) ? chords.at (t + sixteenth) : std::vector<int>(), std::vector<int> { note + 24 });
        EXPECT_EQ (chords.count (t + 2 * sixteenth) ? chords.at (t + 2 * sixteenth) : std::vector<int>(), std::vector<int> { note + 12 });
        EXPECT_EQ (chords.count (t + 3 * sixteenth) ? chords.at (t + 3 * sixteenth) : std::vector<int>(), std::vector<int> { note + 24 });
        ++runs;
    }
    EXPECT_GT (runs, 0);
    EXPECT_EQ (ons.size(), (size_t) (16 + 4 * runs));
}

//==============================================================================
// Chains that work on the notes played into them. Every note they start
// also ends once the playing stops.

TEST (StockPresetsPlay, RandomOctaveJumpsMoveEachNoteByOctaves)
{
    const std::vector<int> melody { 60, 64, 67, 71, 72, 67, 64, 60, 62, 65, 69, 72, 71, 67, 62, 60 };
    const auto events = play ("Random Octave Jumps", 5 * bar, played (melody, 1000, quarter, 20000));
    const auto ons = noteOns (events);

    ASSERT_EQ (ons.size(), melody.size());
    std::set<int> octaves;
    for (size_t i = 0; i < ons.size(); ++i)
    {
        EXPECT_EQ (ons[i].time, 1000 + (int64_t) i * quarter);
        const auto jump = ons[i].note - melody[i];
        EXPECT_EQ (jump % 12, 0) << i;
        EXPECT_TRUE (jump >= -12 && jump <= 24) << i;
        octaves.insert (jump);
    }
    EXPECT_GE (octaves.size(), 2u);
    EXPECT_TRUE (hangingNotes (events).empty());
}

TEST (StockPresetsPlay, PseudoArpeggiatorReplaysAHeldNoteUpTheArpeggio)
{
    const auto events = play ("Pseudo-Arpeggiator", 2 * bar, played ({ 60 }, 0, bar, bar - 1000));
    const auto ons = noteOns (events);

    EXPECT_EQ (timesOf (ons), grid (0, sixteenth, 16));
    EXPECT_EQ (notesOf (ons), cycle ({ 60, 64, 67, 71, 72, 76, 79, 83 }, 16));
    EXPECT_TRUE (hangingNotes (events).empty());
}

TEST (StockPresetsPlay, RhythmicQuantizerMovesNotesOntoTheNextBeat)
{
    // Beats on eighths 0, 2, 4, 6 and 7 of every bar.
    const std::vector<TimedMidi> input { noteOnAt (1000, 60), noteOffAt (5000, 60),
                                         noteOnAt (30000, 64), noteOffAt (34000, 64),
                                         noteOnAt (75000, 67), noteOffAt (76000, 67) };
    const auto events = play ("Rhythmic Quantizer", 2 * bar, input);
    const auto ons = noteOns (events);

    EXPECT_EQ (timesOf (ons), (std::vector<int64_t> { 2 * eighth, 4 * eighth, 7 * eighth }));
    EXPECT_EQ (notesOf (ons), (std::vector<int> { 60, 64, 67 }));
    // Each lasts as long as it was held.
    EXPECT_EQ (durationsOf (events), (std::vector<int64_t> { 4000, 4000, 1000 }));
    EXPECT_TRUE (hangingNotes (events).empty());
}

TEST (StockPresetsPlay, AddTrillsTrillsHeldNotesWithTheScaleStepAbove)
{
    // E, with F above it in C major.
    const auto events = play ("Add Trills", 2 * bar, played ({ 64 }, 0, bar, bar - 1000));
    const auto notes = notesOf (noteOns (events));

    ASSERT_GE (notes.size(), 30u);
    EXPECT_EQ (std::set<int> (notes.begin(), notes.end()), (std::set<int> { 64, 65 }));
    int repeats = 0;
    for (size_t i = 1; i < notes.size(); ++i)
    {
        // The upper note always falls back; the note itself rarely stays.
        EXPECT_FALSE (notes[i] == 65 && notes[i - 1] == 65) << i;
        repeats += notes[i] == notes[i - 1] ? 1 : 0;
    }
    EXPECT_LT (repeats, 12);
    EXPECT_TRUE (hangingNotes (events).empty());
}

TEST (StockPresetsPlay, RandomChordExtensionsKeepEachNoteAndAddSomeOfItsChord)
{
    const auto events = play ("Random Chord Extensions", 7 * bar, played (std::vector<int> (24, 60), 1000, quarter, 10000));
    const auto chords = chordsOf (noteOns (events));

    ASSERT_EQ (chords.size(), 24u);
    std::set<std::vector<int>> kinds;
    size_t added = 0;
    for (const auto& [time, notes] : chords)
    {
        ASSERT_FALSE (notes.empty());
        EXPECT_EQ (notes[0], 60) << time;
        for (size_t i = 1; i < notes.size(); ++i)
            EXPECT_TRUE (notes[i] == 64 || notes[i] == 67 || notes[i] == 71 || notes[i] == 74) << notes[i];
        added += notes.size() - 1;
        kinds.insert (notes);
    }
    EXPECT_GT (added, 0u);
    EXPECT_LT (added, 4u * 24u);
    EXPECT_GT (kinds.size(), 1u);
    EXPECT_TRUE (hangingNotes (events).empty());
}

TEST (StockPresetsPlay, RemoveEveryThirdNoteDropsEveryThirdNotePlayed)
{
    const auto events = play ("Remove Every Third Note", 3 * bar,
                              played ({ 60, 62, 64, 65, 67, 69, 71, 72, 74 }, 1000, quarter, 20000));
    EXPECT_EQ (notesOf (noteOns (events)), (std::vector<int> { 60, 62, 65, 67, 71, 72 }));
    EXPECT_TRUE (hangingNotes (events).empty());
}

TEST (StockPresetsPlay, RearrangeChordVoicingSpreadsTheChordOverOctaves)
{
    const auto chords = chordsOf (noteOns (play ("Rearrange Chord Voicing", 4 * bar)));

    // The beat: quarters 0, 3 and 6 of every two bars.
    std::vector<int64_t> times;
    std::set<std::vector<int>> voicings;
    for (const auto& [time, notes] : chords)
    {
        times.push_back (time);
        ASSERT_EQ (notes.size(), 3u) << time;

        std::set<int> classes;
        for (auto n : notes)
        {
            classes.insert (pitchClass (n));
            EXPECT_TRUE (n >= 48 && n < 84) << n;
        }
        EXPECT_EQ (classes, (std::set<int> { 0, 4, 7 })) << time;
        voicings.insert (notes);
    }
    EXPECT_EQ (times, (std::vector<int64_t> { 0, 3 * quarter, 6 * quarter, 2 * bar, 2 * bar + 3 * quarter, 2 * bar + 6 * quarter }));
    EXPECT_GT (voicings.size(), 1u);
}
