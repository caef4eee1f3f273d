// Chain edits while notes sound: whatever a slot started ends when the slot
// goes or changes kind, and a module that comes in while notes sound lets
// their note-offs pass to the slots that saw them start, whatever its kind
// does with note-offs of notes it never saw (Beat and Channels drop them).

#include "ManagerRunner.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    using Manager = PitchSequencerManager;

    struct Edit
    {
        const char* name;
        std::function<void (Manager&, int kind)> apply;
    };

    const Edit edits[] = {
        { "add at the end",        [] (Manager& m, int kind) { m.addModule (kind, false); } },
        { "retype the last slot",  [] (Manager& m, int kind) { m.requestModuleTypeChange (m.getNumModules() - 1, kind, false); } },
        { "retype the first slot", [] (Manager& m, int kind) { m.requestModuleTypeChange (0, kind, false); } },
        { "insert at 1",           [] (Manager& m, int kind) { m.requestInsertModule (1, kind); } },
        { "delete the last slot",  [] (Manager& m, int) { m.deleteModule (m.getNumModules() - 1, false); } },
        { "delete the first slot", [] (Manager& m, int) { m.deleteModule (0, false); } },
        { "move the last first",   [] (Manager& m, int) { m.requestMoveModule (m.getNumModules() - 1, 0); } },
        { "load a state",          [] (Manager& m, int kind)
          {
              juce::XmlElement state ("STATE");
              m.writeState (&state);
              m.requestModuleTypeChange (0, kind, false);
              m.applyQueuedEdits();
              m.readState (&state, false);
          } },
    };

    // Input notes held across the edit, and one that starts after it.
    std::vector<TimedMidi> input (int64_t editAt)
    {
        return { noteOnAt (100, 60), noteOffAt (editAt + 3000, 60),
                 noteOnAt (editAt + 200, 64), noteOffAt (editAt + 9000, 64) };
    }

    std::vector<TimedMidi> from (const std::vector<TimedMidi>& events, int64_t time)
    {
        std::vector<TimedMidi> result;
        for (const auto& e : events)
            if (e.time >= time)
                result.push_back (e);
        return result;
    }
}

TEST (ManagerEditNotes, NoEditLeavesANoteHanging)
{
    // Upstream of the edit: a Step alone, or followed by a kind that starts
    // notes of its own (Chord), re-channels them (Channels) or delays them
    // (Timing).
    const int secondKinds[] = { 0, Manager::Chord, Manager::Channels, Manager::Timing };

    for (const auto& edit : edits)
    {
        for (auto second : secondKinds)
        {
            for (int kind = Manager::StepSequencer; kind <= Manager::Timing; ++kind)
            {
                for (const int64_t editAt : { 512, 24064 })
                {
                    ManagerHarness h;
                    auto& m = h.manager;
                    m.resetForMidiOutput();
                    m.turnOnReset (1);
                    if (second != 0)
                        m.addModule (second, false);
                    m.play (false);

                    const auto notes = input (editAt);
                    auto out = h.runner.run (editAt, notes);
                    edit.apply (m, kind);
                    const auto after = h.runner.run (48000, from (notes, editAt));
                    out.insert (out.end(), after.begin(), after.end());

                    m.stopAndReset (false);
                    const auto tail = h.runner.run (48000);
                    out.insert (out.end(), tail.begin(), tail.end());

                    EXPECT_TRUE (hangingNotes (out).empty())
                        << edit.name << ", second slot " << second << ", kind " << kind << " at " << editAt << ": "
                        << ::testing::PrintToString (hangingNotes (out));
                }
            }
        }
    }
}

TEST (ManagerEditNotes, AModuleAddedWhileANoteSoundsLetsItEndOnTime)
{
    // A Beat added at the end while the Step's note sounds (it lasts until
    // the loop ends) neither cuts that note short nor keeps it from ending
    // when the Step ends it.
    auto firstNoteOff = [] (bool addBeat) -> int64_t
    {
        ManagerHarness h;
        h.manager.resetForMidiOutput();
        h.manager.turnOnReset (1);
        h.manager.play (false);
        auto out = h.runner.run (512);
        if (addBeat)
            h.manager.addModule (Manager::Rhythm, false);
        const auto after = h.runner.run (96000);
        out.insert (out.end(), after.begin(), after.end());

        EXPECT_EQ (describe ({ out.front() }), "on 1:72 v101 @0");
        for (const auto& e : out)
            if (e.message.isNoteOff() && e.message.getNoteNumber() == 72)
                return e.time;
        return -1;
    };

    const auto plain = firstNoteOff (false);
    ASSERT_GT (plain, 512);
    EXPECT_EQ (firstNoteOff (true), plain);
}
