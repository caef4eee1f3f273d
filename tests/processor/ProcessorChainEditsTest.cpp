// Several chain edits before one block: the assignments, the messages a
// linked client receives and the events the editor reads follow every edit
// once, in the order the edits were applied.

#include "ChainEventLog.h"
#include "ProcessorFixture.h"

#include <functional>

namespace
{
    using Manager = PitchSequencerManager;

    // Five stages of five kinds, so that any mix-up shows.
    constexpr int kinds[] = { Manager::StepSequencer, Manager::TuringMachine, Manager::Randomizer,
                              Manager::Squares, Manager::Brownian };
    constexpr int numStages = 5;
    constexpr int boundParameter = 1;
}

class ProcessorChainEdits : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        linkToPeer();
        processor->selectMidiOutput (false);
    }

    // The five stages, slot i bound to stage i, and nothing left to follow.
    void freshChain()
    {
        auto& m = processor->manager;
        m.clearChain();
        for (auto kind : kinds)
            m.addModule (kind, true);

        for (int slot = 0; slot < numStages; ++slot)
            processor->unassignParameter (slot);
        for (int slot = 0; slot < numStages; ++slot)
            processor->assignParameter (slot, slot, boundParameter, "p");

        runBlocks (1);
        m.discardChainEvents (Manager::Follower::editor);
    }

    // Each bound slot's stage index, -1 for an unbound slot.
    std::vector<int> targets() const
    {
        std::vector<int> result;
        for (int slot = 0; slot < numStages; ++slot)
        {
            const auto a = processor->getAssignment (slot);
            result.push_back (a.active ? a.sequencerIndex.value_or (-2) : -1);
        }
        return result;
    }

    std::vector<int> chainKinds() const
    {
        std::vector<int> result;
        for (int i = 0; i < processor->manager.getNumModules(); ++i)
            result.push_back (processor->manager.getModuleKind (i));
        return result;
    }

    // The ModuleConfig messages the client got, once every earlier message
    // is known to have arrived: a glide update sent last arrives last.
    std::vector<QuillonMessage> moduleConfigsReceived()
    {
        const auto glides = messagesOfType (*peer, QuillonMessage::GlideTime).size();
        processor->manager.clientGlideDirty = true;
        runBlocks (1);
        EXPECT_TRUE (peer->waitUntil ([&] { return messagesOfType (*peer, QuillonMessage::GlideTime).size() > glides; },
                                      generousWaitMs));
        return messagesOfType (*peer, QuillonMessage::ModuleConfig);
    }

    // A saved state of the five stages with only slot 0 bound, to stage 2.
    juce::MemoryBlock stateWithSlot0OnStage2()
    {
        freshChain();
        for (int slot = 1; slot < numStages; ++slot)
            processor->unassignParameter (slot);
        processor->unassignParameter (0);
        processor->assignParameter (0, 2, boundParameter, "p");
        return saveState();
    }
};

TEST_F (ProcessorChainEdits, MixedEditsBeforeOneBlockAreEachFollowedOnce)
{
    auto& m = processor->manager;
    using K = std::vector<int>;

    const auto saved = stateWithSlot0OnStage2();
    const auto presetText = documentOf (saved)->toString();

    const struct
    {
        const char* name;
        std::function<void()> edits;
        std::vector<int> kindsAfter;
        std::vector<int> targets;
        const char* editorEvents;
        int moduleConfigs;   // sent to the client by the next block
    } rows[] = {
        { "delete, delete",
          [&] { m.deleteModule (0, false); m.deleteModule (0, false); },
          K { 5, 6, 7 }, { -1, -1, 0, 1, 2 }, "", 0 },
        { "insert, delete",
          [&] { m.requestInsertModule (1, Manager::Chord); m.deleteModule (3, false); },
          K { 3, 9, 4, 5, 7 }, { 0, 2, 3, -1, 4 }, "inserted 1", 0 },
        { "delete, then a queued kind change of a stage after it",
          [&] { m.requestModuleTypeChange (3, Manager::Chord, false); m.deleteModule (0, false); },
          K { 4, 5, 9, 7 }, { -1, 0, 1, -1, 3 }, "kind 2", 1 },
        { "delete of a stage whose kind change waits",
          [&] { m.requestModuleTypeChange (2, Manager::Chord, false); m.deleteModule (2, false); },
          K { 3, 4, 6, 7 }, { 0, 1, -1, 2, 3 }, "", 0 },
        { "move, kind change",
          [&] { m.requestMoveModule (0, 3); m.requestModuleTypeChange (1, Manager::Chord, false); },
          K { 9, 5, 6, 3, 7 }, { 3, -1, 1, 2, 4 }, "kind 1, moved 0>3", 1 },
        { "kind change, kind change",
          [&] { m.requestModuleTypeChange (1, Manager::Chord, false); m.requestModuleTypeChange (4, Manager::Limiter, false); },
          K { 3, 9, 5, 6, 12 }, { 0, -1, 2, 3, -1 }, "kind 1, kind 4", 1 },
        { "reload, insert",
          [&] { loadState (saved); m.requestInsertModule (1, Manager::Chord); },
          K { 3, 9, 4, 5, 6, 7 }, { 3, -1, -1, -1, -1 }, "settings, reloaded, inserted 1", 0 },
        { "insert, preset",
          [&] { m.requestInsertModule (1, Manager::Chord);
                processor->queuePresetLoad ("p", presetText, std::nullopt); },
          K { 3, 4, 5, 6, 7 }, { 2, -1, -1, -1, -1 }, "inserted 1, settings, reloaded", 1 },
        { "delete, move, insert",
          [&] { m.deleteModule (1, false); m.requestMoveModule (3, 0);
                m.requestInsertModule (2, Manager::Chord); },
          K { 7, 3, 9, 5, 6 }, { 1, -1, 3, 4, 0 }, "moved 3>0, inserted 2", 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        freshChain();
        const auto configsBefore = moduleConfigsReceived().size();

        row.edits();
        runBlocks (1);

        EXPECT_EQ (chainKinds(), row.kindsAfter);
        EXPECT_EQ (targets(), row.targets);
        EXPECT_EQ (editorEvents (m), row.editorEvents);
        EXPECT_EQ (m.pendingChainEvents (Manager::Follower::processor), 0);

        // A preset restores the slots' values too; when the last send to the
        // client is 50 ms old (a busy machine), a value reaching the first
        // stage goes out at once as one more configuration.
        const auto configs = moduleConfigsReceived();
        const auto sent = configs.size() - configsBefore;
        const bool restoresValues = std::string (row.name).find ("preset") != std::string::npos;
        ASSERT_TRUE (sent == (size_t) row.moduleConfigs || (restoresValues && sent == (size_t) row.moduleConfigs + 1))
            << sent << " configurations sent";
        if (row.moduleConfigs > 0)
        {
            EXPECT_EQ (configs.back().moduleKind, m.getModuleKind (0));
        }
    }
}

TEST_F (ProcessorChainEdits, SlotsFollowEditsBeforeAnyBlockRuns)
{
    // Automation and assignments between an edit and the next block already
    // see the chain as it is.
    auto& m = processor->manager;
    freshChain();

    m.deleteModule (0, false);
    EXPECT_EQ (targets(), (std::vector<int> { -1, 0, 1, 2, 3 }));

    // Stage 1 is now the former stage 2: binding slot 5 to it is refused,
    // since slot 2 holds it.
    processor->assignParameter (5, 1, boundParameter, "p");
    EXPECT_FALSE (processor->getAssignment (5).active);

    // Far more edits than a queue holds, with no block in between (edits
    // wait for no block when none runs).
    for (int i = 0; i < 100; ++i)
    {
        m.addModule (Manager::Chord, true);
        m.deleteModule (0, false);
        m.requestModuleTypeChange (1, m.getModuleKind (1) == Manager::Chord ? Manager::Limiter : Manager::Chord, false);
        m.applyQueuedEdits();
    }

    EXPECT_EQ (targets(), (std::vector<int> { -1, -1, -1, -1, -1 }));
    EXPECT_EQ (m.getNumModules(), 4);

    // An editor that was not reading is told to rebuild everything.
    const auto events = editorEvents (m);
    EXPECT_EQ (events.rfind ("settings, reloaded, kind 1", 0), 0u) << events;
}

// Undoing an unassignment or a new assignment made after a chain edit gives
// back the slot as it was just before it: bound to the stage where its
// module is now.
TEST_F (ProcessorChainEdits, UndoingAnAssignmentEditAfterAMoveBindsTheMovedStage)
{
    auto& m = processor->manager;
    freshChain();

    m.requestMoveModule (2, 0);
    runBlocks (1);
    ASSERT_EQ (targets(), (std::vector<int> { 1, 2, 0, 3, 4 }));

    processor->unassignParameter (2);
    ASSERT_TRUE (processor->undo());
    EXPECT_EQ (targets(), (std::vector<int> { 1, 2, 0, 3, 4 }));

    processor->assignParameter (2, 4, boundParameter + 1, "q");
    ASSERT_TRUE (processor->undo());
    EXPECT_EQ (targets(), (std::vector<int> { 1, 2, 0, 3, 4 }));
}

// Undoing a preset load gives back the bindings as they were before it,
// whatever chain edits the undo itself makes on the way.
TEST_F (ProcessorChainEdits, UndoingAPresetLoadGivesBackItsBindings)
{
    auto& m = processor->manager;
    for (auto kind : { Manager::TuringMachine, Manager::Randomizer })
        m.addModule (kind, false);
    for (int slot = 0; slot < 3; ++slot)
        processor->assignParameter (slot, slot, boundParameter, "p");
    runBlocks (1);
    {
        const juce::ScopedLock ml (processor->mainLock);
        processor->undoManager.clearUndoHistory();
    }
    const std::vector<int> before { 0, 1, 2, -1, -1 };
    ASSERT_EQ (targets(), before);

    processor->queuePresetLoad ("p", chainPresetText ({ Manager::Chord, Manager::Limiter, Manager::Timing }), std::nullopt);
    runBlocks (1);
    ASSERT_EQ (m.getNumModules(), 4);   // its Step and the three

    ASSERT_TRUE (processor->undo());
    runBlocks (1);
    EXPECT_EQ (chainKinds(), (std::vector<int> { Manager::StepSequencer, Manager::TuringMachine, Manager::Randomizer }));
    EXPECT_EQ (targets(), before);

    // The preset binds nothing: redo takes the bindings again, undo gives them back.
    ASSERT_TRUE (processor->redo());
    runBlocks (1);
    EXPECT_EQ (m.getNumModules(), 4);
    EXPECT_EQ (targets(), (std::vector<int> (5, -1)));
    ASSERT_TRUE (processor->undo());
    runBlocks (1);
    EXPECT_EQ (targets(), before);
}
