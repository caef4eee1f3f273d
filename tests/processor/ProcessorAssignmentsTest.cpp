/*
 * Tests assignable parameter slots. A slot binds either to one module's parameter or to a
 * sequence-wide target, and no two slots may hold the same target. Indices from outside are
 * bounds-checked, and binding edits go through the undo manager. Host values reach octave, glide
 * time, looper direction and module parameters through the bound slot. Most tests call
 * parameterChanged directly with a normalised value; setParameter reaches the same code through
 * the host parameter.
 */
#include "ProcessorFixture.h"

namespace
{
    // The host parameter ID of a slot, used to feed normalised values to parameterChanged as the
    // host does.
    juce::String idOf (int slot) { return LumivaneAudioProcessor::getAssignableParameterId (slot); }
}

TEST_F (ProcessorTest, EachTargetIsBoundToOneSlotAtMost)
{
    // The name the host sees, asked with room for 100 characters so nothing is cut.
    auto hostName = [&] (int slot) { return processor->getAssignableParameter (slot)->getName (100); };

    processor->assignParameter (0, 1, 3, "Step pitch");
    EXPECT_TRUE (processor->getAssignment (0).active);
    // Module index 1 shows as "2:", so module numbers in names count from one while indices count
    // from zero.
    EXPECT_EQ (processor->getAssignment (0).displayName, "2: Step pitch");
    EXPECT_EQ (hostName (0), "2: Step pitch");

    // The binding is kept as properties of the slot's node in the assignment tree; child is read
    // again after the unassign at the end.
    auto child = processor->assignmentTree.getChild (0);
    EXPECT_TRUE ((bool) child["Active"]);
    EXPECT_EQ ((int) child["SequencerIndex"], 1);
    EXPECT_EQ ((int) child["DestinationId"], 3);

    // The same target in another slot is refused; the slot itself may rename it.
    processor->assignParameter (5, 1, 3, "Other");
    EXPECT_FALSE (processor->getAssignment (5).active);
    // An unbound slot's host name counts slots from one: slot 5 is "Assignable (6)".
    EXPECT_EQ (hostName (5), "Assignable (6)");
    processor->assignParameter (0, 1, 3, "Renamed");
    EXPECT_EQ (processor->getAssignment (0).displayName, "2: Renamed");

    // Sequence-wide targets too; a module parameter with the same number is another target.
    processor->assignParameter (1, std::nullopt, 1, "Glide time");
    // Slot 2 asks for sequence-wide target 1, which slot 1 already holds, so it stays unbound.
    processor->assignParameter (2, std::nullopt, 1, "Glide time");
    // Module 0's parameter 1 is not sequence-wide target 1, so slot 3 is bound.
    processor->assignParameter (3, 0, 1, "Velocity");
    EXPECT_TRUE (processor->getAssignment (1).active);
    EXPECT_EQ (processor->getAssignment (1).displayName, "Glide time");
    EXPECT_FALSE (processor->getAssignment (2).active);
    EXPECT_TRUE (processor->getAssignment (3).active);

    // Indices and targets from outside are checked.
    processor->assignParameter (32, std::nullopt, 0, "Octave");
    processor->assignParameter (-1, std::nullopt, 0, "Octave");
    processor->assignParameter (4, -1, 2, "Negative module");
    // Destination 9 lies past the nine sequence-wide names that getDestinationNames lists, indices
    // 0 to 8.
    processor->assignParameter (4, std::nullopt, 9, "No such setting");
    processor->assignParameter (4, 0, -1, "No such parameter");
    EXPECT_FALSE (processor->getAssignment (4).active);
    EXPECT_FALSE (processor->getAssignment (32).active);
    // A query for a slot out of range gives an empty assignment rather than failing: inactive,
    // destination -1.
    EXPECT_EQ (processor->getAssignment (-3).destinationId, -1);
    // Unassigning a slot out of range must pass without effect.
    processor->unassignParameter (40);

    processor->unassignParameter (0);
    EXPECT_FALSE (processor->getAssignment (0).active);
    EXPECT_FALSE (processor->getAssignment (0).sequencerIndex.has_value());
    EXPECT_EQ (processor->getAssignment (0).destinationId, -1);
    EXPECT_EQ (hostName (0), "Assignable (1)");
    // Unassigning writes -1 for SequencerIndex into the tree node, matching the empty optional
    // above.
    EXPECT_EQ ((int) child["SequencerIndex"], -1);
}

TEST_F (ProcessorTest, UndoAndRedoOfAnAssignmentFollowTheTree)
{
    processor->assignParameter (7, 2, 4, "Step 1 pitch");
    // Each assignment is one undoable step with its own description.
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "assign parameter");

    undo();
    auto slot = processor->getAssignment (7);
    EXPECT_FALSE (slot.active);
    EXPECT_FALSE (slot.sequencerIndex.has_value());
    EXPECT_EQ (slot.destinationId, -1);
    // Names are not part of the undo record.
    EXPECT_EQ (processor->getAssignableParameter (7)->getName (100), "3: Step 1 pitch");

    redo();
    slot = processor->getAssignment (7);
    EXPECT_TRUE (slot.active);
    EXPECT_EQ (slot.sequencerIndex, std::optional<int> (2));
    EXPECT_EQ (slot.destinationId, 4);

    processor->unassignParameter (7);
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "unassign parameter");
    undo();
    EXPECT_TRUE (processor->getAssignment (7).active);
}

TEST_F (ProcessorTest, TheEditorsUndoAndRedoCoverEveryEdit)
{
    // Neither prepareToPlay nor selectMidiOutput may leave anything to undo, as the next check
    // requires.
    processor->prepareToPlay (48000.0, 512);
    processor->selectMidiOutput (false);
    EXPECT_FALSE (processor->canUndo());

    processor->manager.addModule (PitchSequencerManager::Chord, false);
    processor->assignParameter (3, 1, 0, "Harmony 1");
    EXPECT_TRUE (processor->canUndo());
    EXPECT_FALSE (processor->canRedo());
    EXPECT_EQ (processor->getUndoDescription(), "assign parameter");

    EXPECT_TRUE (processor->undo());
    EXPECT_FALSE (processor->getAssignment (3).active);
    // Module edits and assignments share one history: with the assignment undone, the module add
    // is next.
    EXPECT_EQ (processor->getUndoDescription(), "add module");
    EXPECT_EQ (processor->getRedoDescription(), "assign parameter");

    EXPECT_TRUE (processor->undo());
    // Undoing the add leaves the single module the processor starts with.
    EXPECT_EQ (processor->manager.getNumModules(), 1);
    EXPECT_FALSE (processor->canUndo());
    EXPECT_FALSE (processor->undo());

    // Redoes run in order: the module comes back before the assignment that targets it, module 1.
    EXPECT_TRUE (processor->redo());
    EXPECT_TRUE (processor->redo());
    EXPECT_EQ (processor->manager.getNumModules(), 2);
    EXPECT_TRUE (processor->getAssignment (3).active);
    EXPECT_FALSE (processor->canRedo());
}

TEST_F (ProcessorTest, OctaveFollowsItsParameterOnTheMidiOutput)
{
    processor->selectMidiOutput (false);
    processor->assignParameter (0, std::nullopt, AssignableParameterSlot::octaveTarget, "Octave");

    // The cases fit rounding value × 8 to the nearest of 0 to 8: 0.06 × 8 = 0.48 gives 0, 0.07 × 8
    // = 0.56 gives 1, 0.94 × 8 = 7.52 gives 8.
    const struct
    {
        float value;
        int octave;
    } cases[] = {
        { 0.0f, 0 }, { 0.06f, 0 }, { 0.07f, 1 }, { 0.18f, 1 }, { 0.19f, 2 },
        { 0.5f, 4 }, { 0.93f, 7 }, { 0.94f, 8 }, { 1.0f, 8 },
    };

    for (const auto& c : cases)
    {
        // The flag is cleared before each call so that each value is shown to raise it on its own.
        processor->sequenceSettingChanged = false;
        processor->parameterChanged (idOf (0), c.value);
        EXPECT_EQ (processor->manager.getModuleContext().octave, c.octave) << c.value;
        EXPECT_TRUE (processor->sequenceSettingChanged.load());
    }

    // The same through the host parameter.
    setParameter (idOf (0), 0.25f);
    // 0.25 × 8 = 2.
    EXPECT_EQ (processor->manager.getModuleContext().octave, 2);

    // No destination, no routing.
    processor->destination = 0;
    processor->parameterChanged (idOf (0), 1.0f);
    // The octave stays at the 2 set just above.
    EXPECT_EQ (processor->manager.getModuleContext().octave, 2);
}

TEST_F (ProcessorTest, OctaveAutomationDoesNothingWhileLinked)
{
    linkToPeer();
    processor->destination = 1;
    processor->assignParameter (0, std::nullopt, AssignableParameterSlot::octaveTarget, "Octave");
    const auto before = processor->manager.getModuleContext().octave;

    // This value would change the octave whatever it is now: 0 when it is at 8, otherwise 1.
    processor->parameterChanged (idOf (0), before == 8 ? 0.0f : 1.0f);
    EXPECT_EQ (processor->manager.getModuleContext().octave, before);
    EXPECT_FALSE (processor->sequenceSettingChanged.load());
}

TEST_F (ProcessorTest, GlideAndLooperDirectionsFollowTheirParameters)
{
    processor->destination = 2;
    processor->assignParameter (0, std::nullopt, AssignableParameterSlot::glideTimeTarget, "Glide time");
    processor->assignParameter (1, std::nullopt, AssignableParameterSlot::firstLooperTarget + 2, "Looper 3 Reverse");

    processor->parameterChanged (idOf (0), 0.37f);
    // Glide time is linear in the value up to 5 s: 0.37 × 5 = 1.85.
    EXPECT_NEAR (processor->manager.slideTimeSeconds.load(), 1.85, 1.0e-6);
    processor->parameterChanged (idOf (0), 1.0f);
    EXPECT_EQ (processor->manager.slideTimeSeconds.load(), 5.0);

    // Below 0.4 is reverse, 0.4 to 0.6 is auto and above 0.6 is forward, so 0.61 is the first
    // forward case.
    const struct
    {
        float value;
        LooperDirection direction;
    } cases[] = {
        { 0.3f, LooperDirection::Reverse }, { 0.39f, LooperDirection::Reverse }, { 0.4f, LooperDirection::Auto },
        { 0.5f, LooperDirection::Auto },   { 0.6f, LooperDirection::Auto },     { 0.61f, LooperDirection::Forward },
        { 0.8f, LooperDirection::Forward },
    };

    for (const auto& c : cases)
    {
        processor->parameterChanged (idOf (1), c.value);
        // Index 2 is looper 3 (firstLooperTarget + 2); looper 1 must stay Auto, so only the bound
        // looper moves.
        const auto directions = processor->manager.getLooperDirections();
        EXPECT_EQ (directions[2], (int) c.direction) << c.value;
        EXPECT_EQ (directions[0], (int) LooperDirection::Auto);
    }
}

TEST_F (ProcessorTest, ModuleParametersFollowTheirSlots)
{
    processor->selectMidiOutput (false);
    processor->assignParameter (2, 0, 1, "Velocity");
    processor->assignParameter (4, 5, 1, "Velocity");   // no module 6 in the chain

    auto velocity = [&] { return firstModuleVelocity (*processor); };

    processor->parameterChanged (idOf (2), 0.3f);
    EXPECT_NEAR (velocity(), 0.3, 1.0e-6);

    // Slot 4 names module 5, which is not in the chain, so the value goes nowhere and module 0
    // keeps 0.3.
    processor->parameterChanged (idOf (4), 0.9f);
    EXPECT_NEAR (velocity(), 0.3, 1.0e-6);

    // An unbound slot routes nothing.
    processor->unassignParameter (2);
    processor->parameterChanged (idOf (2), 0.6f);
    EXPECT_NEAR (velocity(), 0.3, 1.0e-6);
}

TEST_F (ProcessorTest, DestinationNamesDependOnTheDestination)
{
    processor->destination = 1;
    // Each list is indexed by destinationId: under destination 1 only index 0 (Octave) has a name;
    // under destination 2, index 1 is glide time and indices 2 to 8 are loopers 1 to 7.
    EXPECT_EQ (processor->getDestinationNames(),
               juce::StringArray ({ "Octave", "", "", "", "", "", "", "", "" }));

    processor->destination = 2;
    EXPECT_EQ (processor->getDestinationNames(),
               juce::StringArray ({ "", "Glide time", "Looper 1 Reverse", "Looper 2 Reverse", "Looper 3 Reverse",
                                    "Looper 4 Reverse", "Looper 5 Reverse", "Looper 6 Reverse", "Looper 7 Reverse" }));
}
