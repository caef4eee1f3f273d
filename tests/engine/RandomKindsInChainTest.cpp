// The random pitch kinds (Morph, Weight, Sum, Brownian) in a manager's chain: created
// by the factory, their edits recorded as undo steps, their data carried by
// the state document.

#include "kinds/BrownianMidiModule.h"
#include "ManagerRunner.h"
#include "kinds/ProbabilityMidiModule.h"
#include "kinds/RandomizerMidiModule.h"
#include "kinds/SquaresMidiModule.h"
#include "kinds/TuringMachineMidiModule.h"

#include <gtest/gtest.h>

namespace
{
    struct RandomKindsInChain : public ::testing::Test
    {
        ManagerHarness h;
        PitchSequencerManager& m = h.manager;

        template <typename Kind>
        Kind* moduleAt (int index)
        {
            return dynamic_cast<Kind*> (m.getModule (index));
        }

        std::unique_ptr<juce::XmlElement> state()
        {
            auto root = std::make_unique<juce::XmlElement> ("ROOT");
            m.writeState (root.get());
            return root;
        }
    };
}

TEST_F (RandomKindsInChain, FactoryCreatesTheKinds)
{
    m.addModule (PitchSequencerManager::Randomizer, true);
    m.addModule (PitchSequencerManager::Squares, true);
    m.addModule (PitchSequencerManager::TuringMachine, true);
    m.addModule (PitchSequencerManager::Brownian, true);
    ASSERT_EQ (m.getNumModules(), 4);
    EXPECT_NE (moduleAt<RandomizerMidiModule> (0), nullptr);
    EXPECT_NE (moduleAt<SquaresMidiModule> (1), nullptr);
    EXPECT_NE (moduleAt<TuringMachineMidiModule> (2), nullptr);
    EXPECT_EQ (m.getModuleKind (0), 5);
    EXPECT_EQ (m.getModuleKind (1), 6);
    EXPECT_EQ (m.getModuleKind (2), 4);
    EXPECT_NE (moduleAt<BrownianMidiModule> (3), nullptr);
    EXPECT_EQ (m.getModuleKind (3), 7);
    m.addModule (PitchSequencerManager::Probability, true);
    EXPECT_NE (moduleAt<ProbabilityMidiModule> (4), nullptr);
    EXPECT_EQ (m.getModuleMode (4), 2);
}

TEST_F (RandomKindsInChain, EditsAreUndoableAndSaved)
{
    m.addModule (PitchSequencerManager::Randomizer, false);
    m.addModule (PitchSequencerManager::Squares, false);

    auto* weight = moduleAt<RandomizerMidiModule> (0);
    auto* sum = moduleAt<SquaresMidiModule> (1);
    weight->setStageProbability (3, 0.5, false);
    weight->timerCallback();
    sum->setStageCount (6, false);
    EXPECT_EQ (h.undoNames(), juce::StringArray ({ "Sum stages number", "Weight probability #4", "add module", "add module" }));

    // The state document carries both images into a new manager.
    const auto saved = state();
    ManagerHarness other;
    ASSERT_TRUE (other.manager.readState (saved.get(), false));
    ASSERT_EQ (other.manager.getNumModules(), 2);
    auto* weightCopy = dynamic_cast<RandomizerMidiModule*> (other.manager.getModule (0));
    auto* sumCopy = dynamic_cast<SquaresMidiModule*> (other.manager.getModule (1));
    ASSERT_NE (weightCopy, nullptr);
    ASSERT_NE (sumCopy, nullptr);
    EXPECT_EQ (weightCopy->getData(), weight->getData());
    EXPECT_EQ (sumCopy->getData().stageCount, 6);

    // Undo brings the previous stage count back.
    ASSERT_TRUE (h.undo());
    EXPECT_EQ (moduleAt<SquaresMidiModule> (1)->getData().stageCount, 4);
    ASSERT_TRUE (h.undo());
    EXPECT_EQ (moduleAt<RandomizerMidiModule> (0)->getData(), WeightData());
}

TEST_F (RandomKindsInChain, MorphRangeFollowsAKindChange)
{
    // A Transpose-by-degrees slot changed to Morph gets its range in degrees;
    // a Transpose-by-semitones slot in semitones.
    for (int type : { 1, 0 })
    {
        m.clearChain();
        m.addModule (PitchSequencerManager::Squares, true);
        m.addModule (PitchSequencerManager::Squares, true);   // the second slot starts in Transpose
        ASSERT_EQ (m.getModuleMode (1), 2);
        m.getModule (1)->setTransposeType (type, false, true);

        m.requestModuleTypeChange (1, PitchSequencerManager::TuringMachine, false);
        m.applyQueuedEdits();

        auto* morph = moduleAt<TuringMachineMidiModule> (1);
        ASSERT_NE (morph, nullptr);
        EXPECT_EQ (morph->getMode(), ModuleMode::Transpose);
        EXPECT_EQ (morph->getData().rangeBottom, type == 1 ? -7 : -12) << type;
        EXPECT_EQ (morph->getData().rangeTop, type == 1 ? 7 : 12) << type;

        // Back to Generate: semitones again.
        morph->setMode (1, 0, true);
        EXPECT_EQ (morph->getData().rangeBottom, -12);
    }
}

TEST_F (RandomKindsInChain, HostJumpsChangeNoMorphStage)
{
    m.addModule (PitchSequencerManager::TuringMachine, true);
    auto* morph = moduleAt<TuringMachineMidiModule> (0);
    ASSERT_NE (morph, nullptr);
    morph->setChangesPerCycle (3);
    m.play (false);

    const auto before = morph->getData();

    // Forward across many loops of the eight steps, back, and into pre-roll.
    // Each restart counts as a loop, so without the hold every one of these
    // would morph.
    m.syncToHostPosition (0.0, 201.0);
    EXPECT_EQ (morph->getData().voicePositions[0], 1);   // nine steps into the loop: a wrap on the way
    m.syncToHostPosition (200.0, 4.0);
    m.syncToHostPosition (4.0, -2.0);

    const auto after = morph->getData();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (after.stages[i].value, before.stages[i].value) << i;
    EXPECT_EQ (after.numberOfChanges, 3);

    // The morph still works afterwards.
    morph->resetVoices();
    int changedStages = 0;
    for (int i = 0; i < 16; ++i)
        changedStages += morph->getData().stages[i].value != before.stages[i].value ? 1 : 0;
    EXPECT_EQ (changedStages, 3);
}

// A Probability stage after a Sum stage: the Sum plays a note each step, the
// Probability stage lets through the steps whose chance is 1.
TEST_F (RandomKindsInChain, ProbabilityFiltersTheNotesOfTheChain)
{
    m.addModule (PitchSequencerManager::Squares, true);
    m.addModule (PitchSequencerManager::Probability, true);
    auto* filter = moduleAt<ProbabilityMidiModule> (1);
    ASSERT_NE (filter, nullptr);
    filter->setLength (2);
    filter->setProbability (0, 0.0, true);
    m.play (false);

    const auto out = notesOnly (h.runner.run (4 * 24000));   // four quarter-note steps at 120 BPM
    juce::StringArray times;
    for (const auto& e : out)
        if (e.message.isNoteOn())
            times.add (juce::String (e.time));
    EXPECT_EQ (times.joinIntoString (" "), "24000 72000");
    EXPECT_TRUE (hangingNotes (out).size() <= 1);
}
