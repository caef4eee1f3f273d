// Undo trees: every edit is one named step, and undo and redo bring the
// chain and the settings back exactly, with blocks processed in between.

#include "ChainEventLog.h"
#include "ManagerRunner.h"
#include "ManagerTestKinds.h"
#include "MessagePump.h"
#include "kinds/RandomizerMidiModule.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = SequencerTreeIds;

    // kindA accepts all three progression types; kindB is registered in SetUp with type 2 only,
    // which the change-of-kind test relies on.
    constexpr int kindA = PitchSequencerManager::Randomizer;   // 5
    constexpr int kindB = PitchSequencerManager::Squares;      // 6

    // Each test gets a fresh harness whose manager builds probes for both kinds, so no modules or
    // undo steps carry over between tests.
    struct ManagerUndo : public ::testing::Test
    {
        ManagerHarness h;
        PitchSequencerManager& m = h.manager;

        void SetUp() override
        {
            registerProbe (m, kindA);
            registerProbe (m, kindB, 2, { 2 });
        }

        // Gives module `index` a pitch and reports it as a named change.
        void setPitch (int index, int pitch, const juce::String& name = "Probe pitch")
        {
            // The assert returns from this helper only, not from the test. The pitch is written
            // under the module's lock before commitChange, so the reported change already includes
            // the new pitch.
            auto* p = probeAt (m, index);
            ASSERT_NE (p, nullptr);
            {
                const juce::ScopedLock sl (p->getLock());
                p->pitch = pitch;
            }
            p->commitChange (name);
        }

        int pitchAt (int index)
        {
            auto* p = probeAt (m, index);
            // -999 marks an empty slot or one that is not a probe, so a comparison with a real
            // pitch fails instead of dereferencing null.
            return p != nullptr ? p->pitch : -999;
        }

        // Entry ids in the order of the manager's slots; tests compare them with treeIds to check
        // that the chain and the tree agree.
        std::vector<int> ids()
        {
            std::vector<int> result;
            for (int i = 0; i < m.getNumModules(); ++i)
                result.push_back (m.getModuleEntryId (i));
            return result;
        }

        // Ids in the order of the modules tree's children, read from each child's moduleId
        // property.
        std::vector<int> treeIds()
        {
            std::vector<int> result;
            for (const auto& child : m.getModulesTree())
                result.push_back ((int) child[ids::moduleId]);
            return result;
        }

        // One 512-sample block; edits that wait for a block boundary are applied while it runs.
        void block() { h.runner.run (512); }
    };
}

//==============================================================================
TEST_F (ManagerUndo, AddUndoneAndRedone)
{
    m.addModule (kindA, false);
    m.addModule (kindA, false);
    // The newest steps are now the pitch and then the second add, so two undos leave the one
    // module added first.
    setPitch (1, 17);
    const auto before = ids();
    const auto text = m.getModule (1)->getStateText();

    ASSERT_TRUE (h.undo());   // the pitch
    ASSERT_TRUE (h.undo());   // the add
    EXPECT_EQ (m.getNumModules(), 1);
    EXPECT_EQ (editorEvents (m), "reloaded");
    // No block has run, yet the removal has already reached the processor, while the editor
    // reloaded as a whole.
    EXPECT_EQ (processorEvents (m), "removed 1");

    // Redo appends at once, with the same id and state.
    m.play (false);
    ASSERT_TRUE (h.redo());
    ASSERT_TRUE (h.redo());
    EXPECT_EQ (ids(), before);
    EXPECT_EQ (treeIds(), before);
    EXPECT_EQ (pitchAt (1), 17);
    EXPECT_EQ (m.getModule (1)->getStateText(), text);
    EXPECT_EQ (editorEvents (m), "appended");
    // The processor log stays empty for the redone add, unlike the removal above.
    EXPECT_EQ (processorEvents (m), "");

    // Brought back while playing, it plays.
    EXPECT_EQ (m.getModule (1)->getRunState(), ModuleRunState::Running);
}

TEST_F (ManagerUndo, DeleteOfMiddleSlotUndoneAndRedone)
{
    for (int i = 0; i < 3; ++i)
        m.addModule (kindA, false);
    setPitch (1, 42);
    const auto before = ids();

    m.play (false);
    // Playback is running and one block has been processed, so the later edits meet a running
    // chain.
    block();

    m.deleteModule (1, false);
    block();
    EXPECT_EQ (m.getNumModules(), 2);

    // Undo queues the insertion and pauses until the next block boundary.
    ASSERT_TRUE (h.undo());
    EXPECT_EQ (m.getNumModules(), 2);
    // While the insertion waits, isPlaying reads false and the remaining modules are only asked to
    // pause.
    EXPECT_FALSE (m.isPlaying());
    EXPECT_EQ (m.getModule (0)->getRunState(), ModuleRunState::PauseRequested);

    block();
    EXPECT_EQ (ids(), before);
    EXPECT_EQ (treeIds(), before);
    EXPECT_EQ (pitchAt (1), 42);
    EXPECT_TRUE (m.isPlaying());
    EXPECT_EQ (m.getModule (1)->getRunState(), ModuleRunState::Running);
    EXPECT_EQ (editorEvents (m), "inserted 1");
    // The processor log lists the earlier deletion and the restoring insertion in that order; the
    // editor log shows only the insertion.
    EXPECT_EQ (processorEvents (m), "removed 1, inserted 1");

    // Redo deletes it again; undo brings it back once more.
    ASSERT_TRUE (h.redo());
    // Redo of the deletion reaches the slots with no block, unlike the undo above, which needed
    // one.
    EXPECT_EQ (ids(), (std::vector<int> { before[0], before[2] }));
    EXPECT_EQ (editorEvents (m), "reloaded");
    ASSERT_TRUE (h.undo());
    block();
    EXPECT_EQ (ids(), before);

    // The restored module's later edits are steps of its own child.
    setPitch (1, 43, "Probe again");
    // The new edit is a fresh step with its own name, so the restored module still reports into
    // the history.
    EXPECT_EQ (h.undoManager.getUndoDescription(), "Probe again");
    ASSERT_TRUE (h.undo());
    // Undo goes back to 42, the pitch the module came back with, not to a default.
    EXPECT_EQ (pitchAt (1), 42);
    ASSERT_TRUE (h.redo());
    EXPECT_EQ (pitchAt (1), 43);
}

TEST_F (ManagerUndo, MovesUndoneAndRedone)
{
    for (int i = 0; i < 3; ++i)
        m.addModule (kindA, false);
    const auto a = ids();

    m.play (false);

    // Two requests in one block: only the second moves.
    m.requestMoveModule (0, 1);
    m.requestMoveModule (0, 2);
    EXPECT_FALSE (m.isPlaying());
    // The module at slot 2 is asked to pause while the move waits for the block.
    EXPECT_EQ (m.getModule (2)->getRunState(), ModuleRunState::PauseRequested);
    block();

    // Move 0>2 takes a[0] to the end and shifts the other two down by one.
    const std::vector<int> moved { a[1], a[2], a[0] };
    EXPECT_EQ (ids(), moved);
    EXPECT_EQ (treeIds(), moved);
    EXPECT_TRUE (m.isPlaying());
    EXPECT_EQ (m.getModule (0)->getRunState(), ModuleRunState::Running);
    EXPECT_EQ (editorEvents (m), "moved 0>2");
    EXPECT_EQ (processorEvents (m), "moved 0>2");
    // exchange(false) both checks and clears the flag, so a later check sees only new moves.
    EXPECT_TRUE (m.chainMoved.exchange (false));
    // Newest first: a single rearrange step for the two requests, above the three adds.
    EXPECT_EQ (h.undoNames(), juce::StringArray ({ "rearrange", "add module", "add module", "add module" }));

    ASSERT_TRUE (h.undo());
    block();
    EXPECT_EQ (ids(), a);
    EXPECT_EQ (treeIds(), a);

    ASSERT_TRUE (h.redo());
    block();
    EXPECT_EQ (ids(), moved);
    // Undo and redo each moved the chain once: 2>0 put a[0] back in front, then 0>2 moved it back
    // to the end.
    EXPECT_EQ (processorEvents (m), "moved 2>0, moved 0>2");

    // Out-of-range moves are refused and report nothing.
    m.requestMoveModule (0, 3);
    m.requestMoveModule (-1, 0);
    block();
    EXPECT_EQ (processorEvents (m), "");
    // Editor events since the last read are only the undo and redo moves; the refused requests
    // added none.
    EXPECT_EQ (editorEvents (m), "moved 2>0, moved 0>2");
    EXPECT_EQ (ids(), moved);
}

TEST_F (ManagerUndo, UndoneMovesAllReachTheChainBeforeTheNextBlock)
{
    for (int i = 0; i < 4; ++i)
        m.addModule (kindA, false);
    const auto a = ids();

    // Each move gets its own block, so the history holds two rearrange steps to undo.
    m.requestMoveModule (0, 3);
    block();
    m.requestMoveModule (0, 1);
    block();
    // Both moves must have landed, with tree and slots in agreement, before the undos begin.
    ASSERT_EQ (treeIds(), ids());
    ASSERT_NE (ids(), a);

    // Undo and redo move the tree at once and the chain at the next block:
    // two of them before a block both land.
    ASSERT_TRUE (h.undo());
    ASSERT_TRUE (h.undo());
    block();
    EXPECT_EQ (ids(), a);
    EXPECT_EQ (treeIds(), a);

    // A user's move while one of theirs waits is refused, not put in its
    // place; one waiting when theirs comes gives way.
    ASSERT_TRUE (h.redo());
    // The user's move is requested while the redo's move still waits; afterwards the slots must
    // match the tree, whichever way the clash was settled.
    m.requestMoveModule (3, 0);
    block();
    EXPECT_EQ (ids(), treeIds());

    m.requestMoveModule (3, 0);
    ASSERT_TRUE (h.redo());
    block();
    EXPECT_EQ (ids(), treeIds());
    // With the user's move queued first and the redo second, the block still leaves nothing
    // queued.
    EXPECT_FALSE (m.hasQueuedEdits());
}

// A Weight module's default pitches (an octave on its second stage) are semitones: a chain transposing by
// degrees gets them converted, one by semitones as they are, whether the
// module is added or comes from a change of kind; and the undo history
// holds what the module holds.
TEST (ManagerUndoKinds, NewWeightPitchesTakeTheChainsTranspositionUnits)
{
    using Manager = PitchSequencerManager;
    ManagerHarness h;
    auto& m = h.manager;
    const auto block = [&h] { h.runner.run (512); };
    // Fails early if the default second-stage pitch changes, since the expectations below assume
    // 12.
    ASSERT_EQ (RandomizerMidiModule (nullptr, nullptr).getData().stages[1].pitch, 12);
    const auto octavePitch = [&m] (int index)
    {
        auto* weight = dynamic_cast<RandomizerMidiModule*> (m.getModule (index));
        return weight != nullptr ? weight->getData().stages[1].pitch : -999;
    };

    m.addModule (Manager::StepSequencer, false);
    m.addModule (Manager::Randomizer, false);   // Transpose, by degrees
    // The octave of 12 semitones is stored as 7 in a chain that transposes by degrees.
    EXPECT_EQ (octavePitch (1), 7);
    ASSERT_TRUE (h.undo());
    ASSERT_TRUE (h.redo());
    block();
    // Undo and redo of the add bring back the converted 7, not the default 12.
    EXPECT_EQ (octavePitch (1), 7);

    // Transpose type 1 expects the converted 7, and type 0 keeps 12 as it is.
    for (const int type : { 0, 1 })
    {
        SCOPED_TRACE (type);
        m.addModule (Manager::StepSequencer, false);
        const int index = m.getNumModules() - 1;
        m.getModule (index)->setTransposeType (type, false, false);
        // The change of kind is queued; the block that follows applies it.
        m.requestModuleTypeChange (index, Manager::Randomizer, false);
        block();
        EXPECT_EQ (octavePitch (index), type == 1 ? 7 : 12);

        ASSERT_TRUE (h.undo());
        ASSERT_TRUE (h.redo());
        block();
        EXPECT_EQ (octavePitch (index), type == 1 ? 7 : 12);
    }
}

// A linked client plays the first module: undo and redo that take it away
// or bring one back tell the client again.
TEST_F (ManagerUndo, UndoneAndRedoneFirstModulesAreSentToTheClient)
{
    m.addModule (kindA, false);
    for (const auto step : { "undo", "redo" })
    {
        // Cleared before each step, so each step has to set the flag by itself.
        m.clientModuleDirty = false;
        ASSERT_TRUE (std::string (step) == "undo" ? h.undo() : h.redo());
        EXPECT_TRUE (m.clientModuleDirty.load()) << step;
    }
}

TEST_F (ManagerUndo, ChangeOfKindRestoresTheOldKindWithItsData)
{
    m.addModule (kindA, false);
    m.addModule (kindA, false);
    // The pitch and a non-default progression give the old kind data that undo must restore.
    setPitch (0, 42);
    {
        auto* first = m.getModule (0);
        auto progression = first->getProgression();
        progression.type = ProgressionType::NoteReceived;
        first->setProgression (progression, true);
    }

    // Refused: the same kind, and Shift or MIDI anywhere but alone.
    m.requestModuleTypeChange (0, kindA, false);
    m.requestModuleTypeChange (1, PitchSequencerManager::PitchShifter, false);
    m.requestModuleTypeChange (0, PitchSequencerManager::MidiController, false);
    // Index 2 is one past the last of the two slots.
    m.requestModuleTypeChange (2, kindB, false);
    // None of the four refused requests left an edit waiting.
    EXPECT_FALSE (m.hasQueuedEdits());

    // Kept to check that the slot keeps its entry id across the change of kind.
    const auto id = m.getModuleEntryId (0);
    m.requestModuleTypeChange (0, kindB, false);
    block();

    ASSERT_EQ (m.getModuleKind (0), kindB);
    EXPECT_EQ (m.getModuleEntryId (0), id);
    // The new module starts from its own defaults, so its pitch is 0, not the old 42.
    EXPECT_EQ (pitchAt (0), 0);
    // kindB allows only timed progression: the old type is not taken.
    EXPECT_EQ (m.getModule (0)->getProgression().type, ProgressionType::TimePeriod);
    EXPECT_TRUE (m.getModule (0)->getBranchSettings().polyphonic);
    EXPECT_EQ (h.undoManager.getUndoDescription(), "change module type");
    EXPECT_EQ (editorEvents (m), "kind 0");
    EXPECT_EQ (processorEvents (m), "kind 0");
    EXPECT_TRUE (m.clientModuleDirty.load());

    // A pitch edit on the new kind puts a second step above the kind change.
    setPitch (0, 7);

    // Two undos: the pitch edit, then the kind change, which needs the block that follows.
    ASSERT_TRUE (h.undo());
    ASSERT_TRUE (h.undo());
    block();
    EXPECT_EQ (m.getModuleKind (0), kindA);
    EXPECT_EQ (pitchAt (0), 42);
    EXPECT_EQ (m.getModule (0)->getProgression().type, ProgressionType::NoteReceived);

    ASSERT_TRUE (h.redo());
    block();
    EXPECT_EQ (m.getModuleKind (0), kindB);
    EXPECT_EQ (pitchAt (0), 0);
    // The second redo is the pitch edit and applies with no block.
    ASSERT_TRUE (h.redo());
    EXPECT_EQ (pitchAt (0), 7);

    // Undone and redone before a block: the slot keeps the kind the tree has.
    ASSERT_TRUE (h.undo());
    ASSERT_TRUE (h.undo());
    ASSERT_TRUE (h.redo());
    // Only the final state counts: the kind change, redone last, decides the kind the slot ends
    // with.
    block();
    EXPECT_EQ (m.getModuleKind (0), kindB);
    EXPECT_EQ (pitchAt (0), 0);
    EXPECT_FALSE (m.hasQueuedEdits());
}

TEST_F (ManagerUndo, ModuleReportsAreNamedSteps)
{
    m.addModule (kindA, false);
    const auto original = m.getModule (0)->getStateText();

    // An empty name falls back to the generic module config description.
    setPitch (0, 5, "");
    EXPECT_EQ (h.undoManager.getUndoDescription(), "module config");
    setPitch (0, 6, "Probe pitch");
    EXPECT_EQ (h.undoManager.getUndoDescription(), "Probe pitch");

    ASSERT_TRUE (h.undo());
    ASSERT_TRUE (h.undo());
    EXPECT_EQ (pitchAt (0), 0);
    EXPECT_EQ (m.getModule (0)->getStateText(), original);
    // Restoring state through undo also flags the module and the client module as changed.
    EXPECT_TRUE (m.getModule (0)->changed.load());
    EXPECT_TRUE (m.clientModuleDirty.load());

    // A report of a module with no child in the tree is dropped.
    const auto steps = h.undoNames().size();
    // -5 matches no child's id, so the history keeps its size.
    m.onModuleConfigChanged (-5, original, "lost");
    EXPECT_EQ (h.undoNames().size(), steps);
}

TEST_F (ManagerUndo, DeferredStepsWaitForQuiet)
{
    m.resetForMidiOutput();
    m.setOctaveDeferred (0);   // overwritten below, within the same quiet period
    m.setOctaveDeferred (3);
    m.setOctaveDeferred (5);
    m.setOctaveDeferred (12);
    // The context changes at once, holding 8 after a request of 12, while no undo step exists yet.
    EXPECT_EQ (m.getModuleContext().octave, 8);
    EXPECT_EQ (h.undoNames().size(), 0);

    // The four requests end up as one octave step once pumped messages pass the quiet period.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return h.undoNames().size() == 1; }));
    EXPECT_EQ (h.undoNames(), juce::StringArray ({ "octave change" }));
    EXPECT_EQ ((int) m.getSettingsTree()[ids::octave], 8);

    m.setSlideTimeDeferred (1.25);
    m.setOctaveDeferred (2);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return h.undoNames().size() == 3; }));
    // Two settings in one quiet period still give separate steps, in request order, newest first
    // in undoNames.
    EXPECT_EQ (h.undoNames(), juce::StringArray ({ "octave change", "slide change", "octave change" }));
    EXPECT_EQ ((double) m.getSettingsTree()[ids::slideTime], 1.25);

    ASSERT_TRUE (h.undo());
    // The first undo removes the octave 2 step, bringing back the 8 held before it.
    EXPECT_EQ (m.getModuleContext().octave, 8);
    ASSERT_TRUE (h.undo());
    // Undoing the slide step returns the glide to 0.0 and flags the client's glide as dirty.
    EXPECT_EQ (m.slideTimeSeconds.load(), 0.0);
    EXPECT_TRUE (m.clientGlideDirty.load());
    ASSERT_TRUE (h.undo());
    // The last undo reaches past the first step to octave 4, the value held before any request.
    EXPECT_EQ (m.getModuleContext().octave, 4);

    // Switching note control on stops playback until the start note comes.
    m.play (false);
    NoteControlSettings nc;
    nc.active = true;
    nc.startNote = 48;
    m.setNoteControlDeferred (nc);
    EXPECT_FALSE (m.isPlaying());
    EXPECT_EQ (m.getModule (0)->getRunState(), ModuleRunState::StopRequested);
    // The note control change becomes a step named syncing setting, not a name of its own.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return h.undoManager.getUndoDescription() == "syncing setting"; }));
    EXPECT_EQ ((int) m.getSettingsTree()[ids::noteControlStartNote], 48);
    // The stop note was never set, so the tree holds -1 for it.
    EXPECT_EQ ((int) m.getSettingsTree()[ids::noteControlStopNote], -1);

    ASSERT_TRUE (h.undo());
    // Undo clears both the active flag and the start note and flags syncing as changed.
    EXPECT_FALSE (m.noteControl.active);
    EXPECT_FALSE (m.noteControl.startNote.has_value());
    EXPECT_TRUE (m.syncingChanged.load());
}

TEST_F (ManagerUndo, ListenerValidatesTreeValues)
{
    using Var = juce::var;
    // Builds a var holding an array of ints, the form list properties take in the tree.
    auto arrayVar = [] (std::initializer_list<int> items)
    {
        juce::Array<Var> a;
        for (auto i : items)
            a.add (i);
        return Var (a);
    };

    // Each case writes one property on a fresh manager's settings tree and checks the field it
    // feeds; invalid values must not be taken as written, and several valid ones must also raise a
    // dirty or changed flag.
    const struct
    {
        const char* name;
        juce::Identifier property;
        Var value;
        std::function<bool (PitchSequencerManager&)> expect;
    } cases[] = {
        { "octave out of range", ids::octave, 12, [] (auto& p) { return p.context.octave == -1; } },
        { "octave as text", ids::octave, "5", [] (auto& p) { return p.context.octave == -1; } },
        { "octave", ids::octave, 3, [] (auto& p) { return p.context.octave == 3; } },
        { "root out of range", ids::rootNote, 14, [] (auto& p) { return p.context.rootNote == 0; } },
        { "root", ids::rootNote, 5, [] (auto& p) { return p.context.rootNote == 5; } },
        { "pitch class out of range", ids::quantizedPitches, arrayVar ({ 0, 14 }),
          [] (auto& p) { return p.context.quantizedPitches.size() == 12 && ! p.clientScaleDirty.load(); } },
        { "pitches kept in order", ids::quantizedPitches, arrayVar ({ 7, 0, 4 }),
          [] (auto& p) { return p.context.quantizedPitches == juce::Array<int> ({ 7, 0, 4 }) && p.clientScaleDirty.load(); } },
        { "empty pitches", ids::quantizedPitches, arrayVar ({}),
          [] (auto& p) { return p.context.quantizedPitches == juce::Array<int> ({ 0 }); } },
        { "scale option 9", ids::scaleOption, 9, [] (auto& p) { return p.context.scaleOption == 8; } },
        { "scale option", ids::scaleOption, 5,
          [] (auto& p) { return p.context.scaleOption == 5 && p.context.scaleHasBeenSet; } },
        { "zero bars", ids::sequenceLength, 0, [] (auto& p) { return p.context.sequenceLengthBars == 4; } },
        { "33 bars", ids::sequenceLength, 33, [] (auto& p) { return p.context.sequenceLengthBars == 4; } },
        { "16 bars", ids::sequenceLength, 16,
          [] (auto& p) { return p.context.sequenceLengthBars == 16 && p.sequenceLengthChanged.load(); } },
        { "length type 3", ids::sequenceLengthType, 3, [] (auto& p) { return p.context.sequenceLengthType == 2; } },
        { "length type 1", ids::sequenceLengthType, 1, [] (auto& p) { return p.context.sequenceLengthType == 1; } },
        { "negative glide", ids::slideTime, -1.0, [] (auto& p) { return p.slideTimeSeconds.load() == 0.0; } },
        { "glide", ids::slideTime, 2.5,
          [] (auto& p) { return p.slideTimeSeconds.load() == 2.5 && p.clientGlideDirty.load(); } },
        { "six directions", ids::looperReverse, arrayVar ({ 1, 1, 1, 1, 1, 1 }),
          [] (auto& p) { return p.getLooperDirections()[0] == 0; } },
        { "a bad direction", ids::looperReverse, arrayVar ({ 1, 2, 5, 0, 0, 0, 0 }),
          [] (auto& p) { return p.getLooperDirections()[0] == 0 && ! p.clientLooperDirty.load(); } },
        { "directions", ids::looperReverse, arrayVar ({ 1, 2, 0, 0, 0, 0, 2 }),
          [] (auto& p) { return p.getLooperDirections() == std::array<int, 7> { 1, 2, 0, 0, 0, 0, 2 } && p.clientLooperDirty.load(); } },
        { "syncing 3", ids::playbackSyncing, 3, [] (auto& p) { return p.playbackSyncing.load() == 1; } },
        { "syncing 0", ids::playbackSyncing, 0,
          [] (auto& p) { return p.playbackSyncing.load() == 0 && p.syncingChanged.load() && p.clientSyncingDirty.load(); } },
        { "start note 200", ids::noteControlStartNote, 200, [] (auto& p) { return ! p.noteControl.startNote.has_value(); } },
        { "start note", ids::noteControlStartNote, 60, [] (auto& p) { return p.noteControl.startNote == 60; } },
        { "controller", ids::noteControlCcControl, 64, [] (auto& p) { return p.noteControl.ccNumber == 64; } },
        { "hold off", ids::noteControlLatching, false,
          [] (auto& p) { return ! p.noteControl.hold && p.syncingChanged.load(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new harness for each case, so no value or flag from an earlier case carries over.
        ManagerHarness fresh;
        {
            // Written under the main lock with no undo manager, so only the listener's reaction is
            // tested.
            const juce::ScopedLock sl (fresh.mainLock);
            fresh.manager.getSettingsTree().setProperty (c.property, c.value, nullptr);
        }
        EXPECT_TRUE (c.expect (fresh.manager));
    }

    // A note that was set can be unset again.
    ManagerHarness fresh;
    const juce::ScopedLock sl (fresh.mainLock);
    auto tree = fresh.manager.getSettingsTree();
    tree.setProperty (ids::noteControlStopNote, 50, nullptr);
    // Writing -1 after a real note must clear the optional again.
    tree.setProperty (ids::noteControlStopNote, -1, nullptr);
    EXPECT_FALSE (fresh.manager.noteControl.stopNote.has_value());
}

TEST_F (ManagerUndo, ModuleDataOfUnknownKindOrIdChangesNothing)
{
    m.addModule (kindA, false);
    setPitch (0, 3);
    const auto text = m.getModule (0)->getStateText();
    auto child = m.getModulesTree().getChild (0);

    const juce::ScopedLock sl (h.mainLock);
    // Data tagged with kinds 0 and 14 must leave the module as it was.
    for (int kind : { 0, 14 })
    {
        juce::Array<juce::var> data { kind, juce::var ("<MODULE/>") };
        child.setProperty (ids::moduleData, data, nullptr);
    }
    // A value that is not an array is ignored as well.
    child.setProperty (ids::moduleData, juce::var ("not an array"), nullptr);

    // Nothing was queued and the module kept its pitch and state text.
    EXPECT_FALSE (m.hasQueuedEdits());
    EXPECT_EQ (pitchAt (0), 3);
    EXPECT_EQ (m.getModule (0)->getStateText(), text);
}

TEST_F (ManagerUndo, QueuedEditsApplyWithoutBlocks)
{
    for (int i = 0; i < 3; ++i)
        m.addModule (kindA, false);
    const auto a = ids();

    // No block runs (a client destination, say): the edit still lands, and
    // so does its undo.
    m.requestMoveModule (2, 0);
    // Messages are pumped but no block runs; the queued move must still be applied.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! m.hasQueuedEdits(); }));
    // Move 2>0 takes a[2] to the front and shifts the other two right.
    EXPECT_EQ (ids(), (std::vector<int> { a[2], a[0], a[1] }));
    EXPECT_EQ (h.undoManager.getUndoDescription(), "rearrange");

    ASSERT_TRUE (h.undo());
    // The undo of the move lands the same way, again with only messages pumped.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! m.hasQueuedEdits(); }));
    EXPECT_EQ (ids(), a);
}

// Undo and redo change the tree at once and reach the chain at the next
// block; edits the user queued in the meantime name slots of the chain. Mixed
// in any order, the chain must end as the tree says.
TEST (ManagerUndoRaces, ChainFollowsTheTreeWhenUndoMeetsWaitingEdits)
{
    // Each case gets a fresh world: four kindA probes, playing, with one block processed.
    struct World
    {
        World()
        {
            registerProbe (m, kindA);
            registerProbe (m, kindB, 2, { 2 });
            for (int i = 0; i < 4; ++i)
                m.addModule (kindA, false);
            m.play (false);
            block();
        }

        std::vector<int> ids() const
        {
            std::vector<int> result;
            for (int i = 0; i < m.getNumModules(); ++i)
                result.push_back (m.getModuleEntryId (i));
            return result;
        }

        // The children the chain plays: those of a known kind.
        std::vector<int> treeIds() const
        {
            std::vector<int> result;
            for (const auto& child : m.getModulesTree())
                if (PitchSequencerManager::isKnownKind ((int) child[ids::moduleData][ids::dataKind]))
                    result.push_back ((int) child[ids::moduleId]);
            return result;
        }

        // A child of a kind nobody knows, which the chain passes over.
        void addUnknownChild (int index)
        {
            juce::ValueTree child (ids::moduleType);
            child.setProperty (ids::moduleId, 4242, nullptr);
            child.setProperty (ids::moduleData, juce::Array<juce::var> { 99, "" }, nullptr);
            // The child is built outside the lock; only adding it to the manager's tree is done
            // under the main lock.
            const juce::ScopedLock sl (h.mainLock);
            m.getModulesTree().addChild (child, index, nullptr);
        }

        void block() { h.runner.run (512); }
        // Inserted modules are kindB, so they differ in kind from the four kindA modules.
        void insert (int index) { m.requestInsertModule (index, kindB); }

        ManagerHarness h;
        PitchSequencerManager& m = h.manager;
    };

    // Each case mixes undo or redo with user requests, all before a single block.
    const std::vector<std::pair<const char*, std::function<void (World&)>>> cases {
        { "a deletion undone and redone before a block",
          [] (World& w) { w.m.deleteModule (1, false); w.h.undo(); w.h.redo(); } },
        { "a user's move waiting when a deletion is undone",
          [] (World& w) { w.m.deleteModule (1, false); w.m.requestMoveModule (0, 2); w.h.undo(); } },
        { "a user's insertion waiting when a deletion is undone",
          [] (World& w) { w.m.deleteModule (1, false); w.insert (0); w.h.undo(); } },
        { "a deletion undone, then the user inserts and moves",
          [] (World& w) { w.m.deleteModule (2, false); w.h.undo(); w.insert (0); w.m.requestMoveModule (2, 0); } },
        { "a move undone after a deletion is undone",
          [] (World& w)
          {
              w.m.requestMoveModule (0, 3);
              w.block();
              w.m.deleteModule (1, false);
              w.h.undo();
              w.h.undo();
          } },
        { "a deletion undone, then the user deletes another slot",
          [] (World& w) { w.m.deleteModule (1, false); w.h.undo(); w.m.deleteModule (2, false); } },
        { "a deletion undone behind a child the chain passes over",
          [] (World& w) { w.addUnknownChild (0); w.m.deleteModule (2, false); w.h.undo(); } },
        { "two deletions undone, the later first",
          [] (World& w) { w.m.deleteModule (3, false); w.m.deleteModule (0, false); w.h.undo(); w.h.undo(); } },
    };

    for (const auto& [name, edits] : cases)
    {
        SCOPED_TRACE (name);
        World w;
        edits (w);
        // One block must settle every case: nothing left queued, and slots in the order of the
        // tree's known children.
        w.block();

        EXPECT_FALSE (w.m.hasQueuedEdits());
        EXPECT_EQ (w.ids(), w.treeIds());
    }
}
