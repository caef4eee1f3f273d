// What the kinds that pass notes through have in common: when their table of
// held notes is full, the notes they cannot follow still leave nothing
// sounding.

#include "kinds/ChannelsMidiModule.h"
#include "kinds/ChordMidiModule.h"
#include "kinds/LimiterMidiModule.h"
#include "ModuleRunner.h"
#include "kinds/ProbabilityMidiModule.h"
#include "kinds/TimingMidiModule.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // One more note than the tables hold.
    constexpr int notesPlayed = 26;

    int count (const std::vector<TimedMidi>& events, const std::function<bool (const TimedMidi&)>& match)
    {
        return (int) std::count_if (events.begin(), events.end(), match);
    }

    // No note-off without a note-on of its channel and note before it.
    bool everyOffFollowsAnOn (const std::vector<TimedMidi>& events)
    {
        int sounding[17][128] {};
        for (const auto& e : events)
        {
            auto& n = sounding[e.message.getChannel()][e.message.getNoteNumber()];
            if (e.message.isNoteOn())
                ++n;
            else if (e.message.isNoteOff() && n-- == 0)
                return false;
        }
        return true;
    }

    template <typename Kind>
    std::vector<TimedMidi> play (Kind& module, const std::vector<TimedMidi>& input, int samples)
    {
        ModuleRunner runner (module);
        return runner.run (samples, input);
    }
}

TEST (PassingKinds, AFullTableLeavesNoNoteHanging)
{
    struct Case
    {
        const char* kind;
        int firstNote;
        int spacing;   // samples between the note-ons, and between the note-offs
        std::function<std::vector<TimedMidi> (const std::vector<TimedMidi>&, int samples)> run;
        std::function<void (const std::vector<TimedMidi>&)> expect;
    };

    const Case cases[] = {
        { "Chord", 30, 1,
          [] (auto& input, int samples)
          {
              ModuleContext context;
              context.quantizedPitches = { 2, 4, 6, 7, 9, 11, 1 };
              ChordMidiModule chord (&context, nullptr);
              return play (chord, input, samples);
          },
          [] (auto& out)
          {
              // The 26th note passes without its harmonies, its note-off too.
              EXPECT_EQ (count (out, [] (auto& e) { return e.time == 25; }), 1);
              EXPECT_EQ (count (out, [] (auto& e) { return e.time == 125; }), 1);
          } },

        { "Limiter", 70, 1,
          [] (auto& input, int samples)
          {
              ModuleContext context;
              LimiterMidiModule limiter (&context, nullptr);
              return play (limiter, input, samples);
          },
          [] (auto& out)
          {
              // The 26th cannot be remembered, so it is not played; its
              // note-off passes as it came.
              EXPECT_EQ (count (out, [] (auto& e) { return e.message.isNoteOn(); }), 25);
              EXPECT_EQ (describe ({ out.back() }), "off 1:95 @125");
          } },

        { "Channels", 40, 1,
          [] (auto& input, int samples)
          {
              ModuleContext context;
              ChannelsMidiModule channels (&context, nullptr);
              return play (channels, input, samples);
          },
          [] (auto& out)
          {
              // The 26th note can not be followed, so it is not sent.
              EXPECT_EQ (out.size(), 50u);
              EXPECT_TRUE (everyOffFollowsAnOn (out));
          } },

        { "Probability", 40, 10,
          [] (auto& input, int samples)
          {
              ModuleHarness<ProbabilityMidiModule> h;
              h.module.setMode (2, 0, true);
              auto out = h.runner.run (samples, input);
              EXPECT_EQ (h.module.getDecisionCounter(), notesPlayed);
              return out;
          },
          [] (auto& out) { EXPECT_EQ (out.size(), 2u * notesPlayed); } },

        { "Timing", 40, 10,
          [] (auto& input, int samples)
          {
              ModuleHarness<TimingMidiModule> h;
              return h.runner.run (samples, input);
          },
          [] (auto& out) { EXPECT_EQ (out.size(), 2u * notesPlayed); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);

        std::vector<TimedMidi> input;
        for (int i = 0; i < notesPlayed; ++i)
            input.push_back (noteOnAt (c.spacing * i, c.firstNote + i));
        for (int i = 0; i < notesPlayed; ++i)
            input.push_back (noteOffAt (c.spacing * (100 + i), c.firstNote + i));

        const auto out = c.run (input, 256 * c.spacing);
        EXPECT_TRUE (hangingNotes (out).empty());
        c.expect (out);
    }
}
