// What the editor's pages use of the manager beyond the chain edits: modules
// replaced behind a panel's back stay alive until the editor has answered
// the event, reads that never wait for a block, and the pitch a panel shows.

#include "ChainEventLog.h"
#include "ManagerRunner.h"
#include "MessagePump.h"
#include "kinds/RhythmMidiModule.h"
#include "kinds/StepSequencerMidiModule.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
    using Manager = PitchSequencerManager;
    namespace ids = SequencerTreeIds;

    struct EditorServices : public ::testing::Test
    {
        ManagerHarness h;
        Manager& m = h.manager;

        void SetUp() override
        {
            m.resetForMidiOutput();   // one Step module
            m.addModule (Manager::Rhythm, false);
            m.addModule (Manager::Probability, false);
            m.play (false);
            h.runner.run (1024);
        }

        juce::String treeStateText (int index) const
        {
            const auto child = m.getModulesTree().getChild (index);
            if (auto* data = child[ids::moduleData].getArray())
                return (*data)[ids::dataStateText].toString();
            return {};
        }

        // Takes `count` of the editor's events, or all of them with -1.
        std::string takeEditorEvents (int count = -1)
        {
            std::string result;
            ChainEvent e;
            for (int i = 0; (count < 0 || i < count) && m.takeChainEvent (Manager::Follower::editor, e); ++i)
                result += (result.empty() ? "" : ", ") + describeEvent (e);
            return result;
        }
    };

    // Runs `fn` on a thread of its own, as the host's audio or state thread.
    void onOtherThread (const std::function<void()>& fn)
    {
        std::thread thread (fn);
        thread.join();
    }
}

//==============================================================================
TEST_F (EditorServices, AReplacedModuleLivesUntilTheEditorHasTakenItsEventAndReleased)
{
    juce::XmlElement saved ("STATE");
    m.writeState (&saved);

    struct Case
    {
        const char* what;
        std::function<void()> before;
        int replaced;                        // the slot whose module goes
        std::function<void()> replace;
        const char* events;                  // what the editor is told
    };

    auto nothing = [] {};
    const Case cases[] = {
        { "kind change applied by a block", nothing, 1,
          [&] { m.requestModuleTypeChange (1, Manager::Randomizer, false); h.runner.run (512); }, "kind 1" },
        { "kind change applied on the audio thread", nothing, 2,
          [&] { m.requestModuleTypeChange (2, Manager::Squares, false); onOtherThread ([&] { h.runner.run (512); }); },
          "kind 2" },
        { "state load on the host's thread", nothing, 0,
          [&] { onOtherThread ([&] { m.readState (&saved, false); }); }, "settings, reloaded" },
        { "preset load as a block makes it", nothing, 1,
          [&] { onOtherThread ([&] { const juce::ScopedLock ml (h.mainLock); m.readState (&saved, true); }); },
          "settings, reloaded" },
        { "undo of an addition", [&] { m.addModule (Manager::Chord, false); }, 3, [&] { h.undo(); }, "reloaded" },
        { "fresh chain for the MIDI output", nothing, 2, [&] { m.resetForMidiOutput(); }, "reloaded" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        m.readState (&saved, false);
        const Manager::ScopedEditorAttachment editor (m);
        c.before();

        // What a panel built now holds.
        auto* panelModule = m.getModule (c.replaced);
        ASSERT_NE (panelModule, nullptr);

        c.replace();
        ASSERT_TRUE (panelModule->isRetired());
        EXPECT_GE (m.getNumRetiredModules(), 1);

        // Until its page answered the event, the panel may still use it;
        // releasing before that frees nothing.
        m.releaseRetiredModules();
        EXPECT_FALSE (panelModule->getAllowedModes().isEmpty());
        EXPECT_GT (panelModule->getModuleData().getSize(), (size_t) 0);

        EXPECT_EQ (takeEditorEvents(), c.events);
        m.releaseRetiredModules();
        EXPECT_EQ (m.getNumRetiredModules(), 0);
    }
}

TEST_F (EditorServices, APanelsModuleStaysReadableAndReportsNothingOnceReplaced)
{
    const Manager::ScopedEditorAttachment editor (m);

    auto* step = dynamic_cast<StepSequencerMidiModule*> (m.getModule (0));
    ASSERT_NE (step, nullptr);
    const auto textBefore = treeStateText (0);
    const auto stepsBefore = h.undoNames();

    m.requestModuleTypeChange (0, Manager::Squares, false);
    h.runner.run (512);
    ASSERT_EQ (m.getModuleKind (0), Manager::Squares);
    const auto textAfter = treeStateText (0);
    const auto stepsAfter = h.undoNames();
    EXPECT_EQ (stepsAfter.size(), stepsBefore.size() + 1);

    // The stale panel goes on reading and writing its module until it is
    // rebuilt; nothing it reports reaches the entry, whose kind changed.
    EXPECT_TRUE (step->isRetired());
    EXPECT_EQ (step->getMode(), ModuleMode::Generate);
    step->setStagePitch (0, 5, false);
    step->setStageOn (1, false);
    step->commitChange ("late edit");
    pumpMessagesUntil ([] { return false; }, 400);   // the deferred report's time passes
    EXPECT_EQ (h.undoNames(), stepsAfter);
    EXPECT_EQ (treeStateText (0), textAfter);
    EXPECT_NE (textAfter, textBefore);

    // A report that was on its way when the change landed: it waits for the
    // main lock, which the change holds, and finds its module retired.
    m.requestModuleTypeChange (0, Manager::Randomizer, false);
    auto* squares = m.getModule (0);
    {
        const juce::ScopedLock ml (h.mainLock);
        std::thread panel ([squares] { squares->commitChange ("edit on its way"); });
        juce::Thread::sleep (50);
        m.applyQueuedEdits();
        ASSERT_EQ (m.getModuleKind (0), Manager::Randomizer);

        const juce::ScopedUnlock ul (h.mainLock);
        panel.join();
    }

    EXPECT_FALSE (h.undoNames().contains ("edit on its way"));
    EXPECT_EQ (h.undoNames().size(), stepsAfter.size() + 1);
}

TEST_F (EditorServices, WithoutAnEditorReplacedModulesGoOnTheMessageThread)
{
    // Replaced on this (the message) thread: gone at once.
    m.requestModuleTypeChange (1, Manager::Squares, false);
    m.applyQueuedEdits();
    EXPECT_EQ (m.getNumRetiredModules(), 0);

    // Replaced by the audio thread, which neither frees nor posts: the
    // collector frees them on the message thread.
    m.requestModuleTypeChange (1, Manager::Randomizer, false);
    onOtherThread ([&] { h.runner.run (512); });
    ASSERT_EQ (m.getModuleKind (1), Manager::Randomizer);
    EXPECT_EQ (m.getNumRetiredModules(), 1);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return m.getNumRetiredModules() == 0; }));
}

TEST_F (EditorServices, TheEditorsOwnDeleteAndDetachingFreeWithoutEvents)
{
    {
        const Manager::ScopedEditorAttachment editor (m);

        // The page removed the stage and its panel itself: no event, and the
        // module goes at its next release.
        m.deleteModule (1, false);
        EXPECT_EQ (takeEditorEvents(), "");
        EXPECT_EQ (m.getNumRetiredModules(), 1);
        m.releaseRetiredModules();
        EXPECT_EQ (m.getNumRetiredModules(), 0);

        // Unanswered replacements go with the editor.
        m.requestModuleTypeChange (1, Manager::Chord, false);
        h.runner.run (512);
        EXPECT_EQ (m.getNumRetiredModules(), 1);
    }

    EXPECT_EQ (m.getNumRetiredModules(), 0);
    EXPECT_EQ (m.pendingChainEvents (Manager::Follower::editor), 0);
}

TEST_F (EditorServices, AnEditorFarBehindRebuildsAndThenFreesEverything)
{
    const Manager::ScopedEditorAttachment editor (m);

    // More kind changes than the editor's queue holds, none answered.
    const int kinds[] = { Manager::Squares, Manager::Randomizer };
    for (int i = 0; i < ChainEventQueue::capacity + 6; ++i)
    {
        m.requestModuleTypeChange (1, kinds[i % 2], false);
        h.runner.run (512);
    }

    EXPECT_EQ (m.getNumRetiredModules(), ChainEventQueue::capacity + 6);

    const auto events = takeEditorEvents();
    EXPECT_EQ (events.rfind ("settings, reloaded", 0), 0u) << events;
    m.releaseRetiredModules();
    EXPECT_EQ (m.getNumRetiredModules(), 0);
}

TEST_F (EditorServices, StateLoadModulesWaitForTheReloadNotTheSettings)
{
    juce::XmlElement saved ("STATE");
    m.writeState (&saved);
    const Manager::ScopedEditorAttachment editor (m);

    onOtherThread ([&] { m.readState (&saved, false); });
    const auto retired = m.getNumRetiredModules();
    EXPECT_EQ (retired, 3);

    // The settings event alone does not make the page rebuild its panels.
    EXPECT_EQ (takeEditorEvents (1), "settings");
    m.releaseRetiredModules();
    EXPECT_EQ (m.getNumRetiredModules(), retired);

    EXPECT_EQ (takeEditorEvents (1), "reloaded");
    m.releaseRetiredModules();
    EXPECT_EQ (m.getNumRetiredModules(), 0);
}

//==============================================================================
TEST_F (EditorServices, PageReadsThatNeverWaitForABlock)
{
    m.setScale ({ 0, 3, 7 }, (int) ScaleOption::Custom);
    EXPECT_EQ (m.getContextSnapshot().quantizedPitches, juce::Array<int> ({ 0, 3, 7 }));

    // A block holds the processing lock while the page holds the chain lock:
    // the page gets the last copy at once, and the current one afterwards.
    juce::WaitableEvent held, release;
    std::thread block ([&]
    {
        const juce::ScopedLock pl (m.processingLock);
        m.context.rootNote = 5;
        held.signal();
        release.wait (5000);
    });

    ASSERT_TRUE (held.wait (5000));
    {
        const juce::ScopedLock cl (m.chainLock);
        EXPECT_EQ (m.getContextSnapshot().rootNote, 0);
        EXPECT_EQ (m.getContextSnapshot().quantizedPitches, juce::Array<int> ({ 0, 3, 7 }));
    }
    release.signal();
    block.join();
    EXPECT_EQ (m.getContextSnapshot().rootNote, 5);

    NoteControlSettings control;
    control.active = true;
    control.startNote = 60;
    control.ccNumber = 7;
    m.setNoteControlDeferred (control);
    EXPECT_EQ (m.getNoteControl(), control);

    // The Beat module of a slot, else none.
    const juce::ScopedLock cl (m.chainLock);
    EXPECT_EQ (m.getRhythmModule (1), dynamic_cast<RhythmMidiModule*> (m.getModule (1)));
    EXPECT_NE (m.getRhythmModule (1), nullptr);
    for (int index : { -1, 0, 2, 3 })
        EXPECT_EQ (m.getRhythmModule (index), nullptr) << index;
}

TEST_F (EditorServices, OutputPitchIsThePlayedNoteForTheGivenSettings)
{
    m.deleteModule (2, false);
    m.deleteModule (1, false);
    m.turnOnReset (1);
    m.stopAndReset (false);
    h.runner.run (512);

    auto* step = dynamic_cast<StepSequencerMidiModule*> (m.getModule (0));
    ASSERT_NE (step, nullptr);
    step->setStagePitch (0, 2, true);
    step->setStagePitch (1, 6, true);

    // C major, octave 4: what the module plays is what a panel shows.
    const auto shown = step->getOutputPitch (0, m.getModuleContext());
    m.play (false);
    const auto out = notesOnly (h.runner.run (512));

    ASSERT_FALSE (out.empty());
    EXPECT_EQ (out.front().message.getNoteNumber(), shown);

    // The panel's copy decides, not the live context.
    struct Case { int root, octave; juce::Array<int> scale; int stage; int expected; };
    const Case cases[] = {
        { 0, 4, { 0, 2, 4, 5, 7, 9, 11 }, 0, 74 },   // 12 x (4 + 2) + 2
        { 2, 3, { 0, 2, 4, 5, 7, 9, 11 }, 0, 64 },   // D, octave 3: 2 + 60 + 2
        { 0, 4, { 0, 7 }, 1, 79 },                   // 78 drawn to the nearer fifth
        { 0, -1, { 0, 2, 4, 5, 7, 9, 11 }, 0, 2 },   // a client's: the offset itself
    };

    for (const auto& c : cases)
    {
        ModuleContext settings;
        settings.rootNote = c.root;
        settings.octave = c.octave;
        settings.quantizedPitches = c.scale;
        step->restart();
        for (int i = 0; i < c.stage; ++i)
            step->advanceVoice (0);
        EXPECT_EQ (step->getOutputPitch (0, settings), c.expected) << c.root << " " << c.octave;
    }
}
