// The sequencer manager: defaults, sequencer-wide settings with their undo
// steps, transport, the two resets, the module factory and immediate edits.

#include "ChainEventLog.h"
#include "ManagerRunner.h"
#include "ManagerTestKinds.h"
#include "ModuleState.h"
#include "kinds/PassingNoteModule.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    namespace ids = SequencerTreeIds;

    // Both kinds are registered with registerProbe in SetUp, before any test adds modules of these
    // kinds.
    constexpr int probeKind = PitchSequencerManager::Randomizer;   // kind 5
    constexpr int otherProbeKind = PitchSequencerManager::Squares; // kind 6

    // Each element is converted to int. A var that is not an array, such as a missing property,
    // gives an empty array.
    juce::Array<int> arrayOf (const juce::var& v)
    {
        juce::Array<int> result;
        if (auto* items = v.getArray())
            for (auto& item : *items)
                result.add ((int) item);
        return result;
    }

    // Property changes of one tree, in order.
    struct PropertyLog : public juce::ValueTree::Listener
    {
        // The listener is attached in the constructor and removed in the destructor, so a log
        // hears only the changes made while it exists. Each case creates its own log.
        explicit PropertyLog (juce::ValueTree t) : tree (t) { tree.addListener (this); }
        ~PropertyLog() override { tree.removeListener (this); }
        // Only the property id is recorded, one name per change, so a property changed twice
        // appears twice.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override { names.add (id.toString()); }
        juce::ValueTree tree;
        juce::StringArray names;
    };

    // The value of one MODULE_PARAM key in a module state text.
    juce::String paramIn (const juce::String& stateText, const juce::String& key)
    {
        // The state text is parsed as XML and its direct children are searched for a matching id.
        // The first match wins, and both unparsable text and a missing key give an empty string.
        if (auto xml = juce::parseXML (stateText))
            for (auto* child : xml->getChildIterator())
                if (child->getStringAttribute ("id") == key)
                    return child->getStringAttribute ("value");
        return {};
    }

    juce::String treeStateText (PitchSequencerManager& m, int index)
    {
        // The moduleData property of a slot holds an array whose second element is the state text.
        // If it is not an array the result is empty.
        const auto child = m.getModulesTree().getChild (index);
        if (auto* data = child[ids::moduleData].getArray())
            return (*data)[1].toString();
        return {};
    }

    struct Manager : public ::testing::Test
    {
        ManagerHarness h;
        PitchSequencerManager& m = h.manager;

        // The probes are registered before each test body runs, so every test starts with both
        // probe kinds available.
        void SetUp() override
        {
            registerProbe (m, probeKind);
            registerProbe (m, otherProbeKind);
        }
    };
}

//==============================================================================
TEST_F (Manager, FreshDefaults)
{
    juce::CriticalSection lock;
    PitchSequencerManager fresh (lock);
    // getModuleContext returns a copy, which is checked field by field.
    const auto c = fresh.getModuleContext();

    EXPECT_EQ (c.tempo, 70.0);
    EXPECT_EQ (c.sampleRate, 48000.0);
    EXPECT_EQ (c.blockSize, 512);
    EXPECT_EQ (c.numerator, 4);
    EXPECT_EQ (c.denominator, 4);
    EXPECT_EQ (c.barRatio, 1.0);
    EXPECT_EQ (c.scaleOption, 8);
    // The default scale is chromatic, option 8, and not marked as chosen.
    EXPECT_EQ (c.quantizedPitches, juce::Array<int> ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_FALSE (c.scaleHasBeenSet);
    EXPECT_EQ (c.octave, -1);
    EXPECT_EQ (c.rootNote, 0);
    EXPECT_EQ (c.activeLooperOrOutputCount, 4);
    EXPECT_EQ (c.sequenceLengthBars, 4);
    EXPECT_EQ (c.sequenceLengthType, 2);

    EXPECT_EQ (fresh.playbackSyncing.load(), 1);
    EXPECT_EQ (fresh.noteControl, NoteControlSettings());
    EXPECT_TRUE (fresh.noteControl.hold);
    EXPECT_FALSE (fresh.noteControl.startNote.has_value());
    EXPECT_EQ (fresh.getNumModules(), 0);
    EXPECT_FALSE (fresh.isPlaying());
    EXPECT_EQ (fresh.getPlayPosition(), 0);
    // A manager made outside the harness has no undo manager.
    EXPECT_EQ (fresh.getUndoManager(), nullptr);
    // The settings tree stays empty until a reset or an edit fills it.
    EXPECT_EQ (fresh.getSettingsTree().getNumProperties(), 0);
    EXPECT_EQ (fresh.getModulesTree().getNumChildren(), 0);
    EXPECT_EQ (fresh.getLooperDirections(), (std::array<int, 7> {}));
    // The last note-on defaults to note 36 at velocity 100.
    EXPECT_EQ (fresh.getLastNoteOn().getNoteNumber(), 36);
    EXPECT_EQ (fresh.getLastNoteOn().getVelocity(), 100);
    EXPECT_FALSE (fresh.outputReady.load());
}

TEST_F (Manager, SettingsRecordNamedStepsInPropertyOrder)
{
    // Each case gives an edit, the undo step name it should record, and the settings properties in
    // the order they change. A root change rewrites QuantizedPitches too, because the scale moves
    // with the root.
    const struct
    {
        const char* step;
        std::function<void (PitchSequencerManager&)> edit;
        juce::StringArray properties;
    } cases[] = {
        { "scale change", [] (auto& p) { p.setScale ({ 0, 2, 4 }, 8); }, { "ScaleOption", "QuantizedPitches" } },
        { "root note change", [] (auto& p) { p.setRootNote (3); }, { "RootNote", "QuantizedPitches" } },
        { "turn off reset", [] (auto& p) { p.turnOffReset(); }, { "SequenceLengthType" } },
        { "turn on reset", [] (auto& p) { p.turnOnReset (8); }, { "SequenceLength", "SequenceLengthType" } },
        { "reverse", [] (auto& p) { p.setLooperDirection (2, 1, false); }, { "LooperReverse" } },
        { "syncing setting", [] (auto& p) { p.setPlaybackSyncing (2, false); }, { "PlaybackSyncing" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        // A new log per case keeps each case's property list separate.
        PropertyLog log (m.getSettingsTree());

        c.edit (m);

        // Each edit becomes its own step, carrying its name.
        EXPECT_EQ (h.undoManager.getUndoDescription(), c.step);
        EXPECT_EQ (log.names, c.properties);
    }

    // The six cases recorded six steps.
    EXPECT_EQ (h.undoNames().size(), 6);

    // Silent setters record nothing.
    m.setLooperDirection (3, 2, true);
    // A silent setter still changes the value, as the checks below show, but adds no undo step.
    m.setPlaybackSyncing (0, true);
    EXPECT_EQ (h.undoNames().size(), 6);
    EXPECT_EQ (m.getLooperDirections()[3], 2);
    EXPECT_EQ (m.playbackSyncing.load(), 0);

    // An edit through the manager leaves nothing for the listener to apply.
    EXPECT_FALSE (m.clientScaleDirty.load());
    // Edits made through the manager leave these flags clear, so a listener has nothing pending to
    // apply.
    EXPECT_FALSE (m.clientLooperDirty.load());
    EXPECT_FALSE (m.syncingChanged.load());
    EXPECT_FALSE (m.sequenceLengthChanged.load());
}

TEST_F (Manager, ScaleAndRootRules)
{
    // setScale drops values outside 0..11 but keeps duplicates: {14,3,3,-2} gives {3,3}. The
    // settings tree stores the same array.
    m.setScale ({ 14, 3, 3, -2 }, 8);
    EXPECT_EQ (m.getQuantizedPitches(), juce::Array<int> ({ 3, 3 }));
    EXPECT_EQ (arrayOf (m.getSettingsTree()[ids::quantizedPitches]), juce::Array<int> ({ 3, 3 }));

    // An empty scale becomes {0} and still counts as set, with the option stored as given.
    m.setScale ({}, 2);
    EXPECT_EQ (m.getQuantizedPitches(), juce::Array<int> ({ 0 }));
    EXPECT_EQ (m.getModuleContext().scaleOption, 2);
    EXPECT_TRUE (m.getModuleContext().scaleHasBeenSet);

    // Pitches are stored sorted: {11,0,2,4,5,7,9} becomes {0,2,4,5,7,9,11}.
    m.setScale ({ 11, 0, 2, 4, 5, 7, 9 }, 4);
    EXPECT_EQ (m.getQuantizedPitches(), juce::Array<int> ({ 0, 2, 4, 5, 7, 9, 11 }));

    // The scale moves with the root and keeps its order.
    m.setRootNote (7);
    // Each pitch moves by 7 and wraps at 12, in stored order: 0→7, 2→9, 4→11, 5→0, 7→2, 9→4, 11→6.
    EXPECT_EQ (m.getModuleContext().rootNote, 7);
    EXPECT_EQ (m.getQuantizedPitches(), juce::Array<int> ({ 7, 9, 11, 0, 2, 4, 6 }));

    // Setting the root back to 0 first restores {0,2,4,5,7,9,11}. The -1 below then wraps to 11
    // and shifts each pitch by 11 modulo 12, giving {11,1,3,4,6,8,10}.
    m.setRootNote (0);
    m.setRootNote (-1);
    EXPECT_EQ (m.getModuleContext().rootNote, 11);
    EXPECT_EQ (m.getQuantizedPitches(), juce::Array<int> ({ 11, 1, 3, 4, 6, 8, 10 }));
}

TEST_F (Manager, LengthLooperAndSyncingRules)
{
    // A negative bar count is ignored, so bars stay at 4 and the type stays 2, the reset-on value.
    m.turnOnReset (-1);
    EXPECT_EQ (m.getModuleContext().sequenceLengthBars, 4);
    EXPECT_EQ (m.getModuleContext().sequenceLengthType, 2);

    // Bar counts above 32 are limited to 32.
    m.turnOnReset (40);
    EXPECT_EQ (m.getModuleContext().sequenceLengthBars, 32);

    // Turning reset off sets the type to 1.
    m.turnOffReset();
    EXPECT_EQ (m.getModuleContext().sequenceLengthType, 1);

    // Parameter values below 0.4 give direction 2, values above 0.6 give 1, and values from 0.4 to
    // 0.6 inclusive give 0. So 0.39 gives 2, 0.61 gives 1, and both 0.4 and 0.6 give 0.
    const struct { float value; int direction; } parameters[] = {
        { 0.4f, 0 }, { 0.39f, 2 }, { 0.61f, 1 }, { 0.6f, 0 }, { 0.0f, 2 }, { 1.0f, 1 },
    };
    for (const auto& p : parameters)
    {
        m.setLooperDirectionFromParameter (4, p.value);
        EXPECT_EQ (m.getLooperDirections()[4], p.direction) << p.value;
    }

    // Looper indices 7 and -1 lie outside the seven slots 0..6, so these calls record no step.
    const auto steps = h.undoNames().size();
    m.setLooperDirection (7, 1, false);
    m.setLooperDirection (-1, 1, false);
    m.setLooperDirectionFromParameter (7, 0.0f);
    EXPECT_EQ (h.undoNames().size(), steps);

    // -1 stands for no octave.
    m.clearOctave();
    EXPECT_EQ (m.getModuleContext().octave, -1);
    m.setActiveLooperOrOutputCount (3);
    EXPECT_EQ (m.getModuleContext().activeLooperOrOutputCount, 3);
}

TEST_F (Manager, ResetForMidiOutput)
{
    // A probe module and a scale change come before the reset. The reset replaces the chain with
    // one Step in mode 1 and sets octave 4, scale option 4 and reset type 1.
    m.addModule (probeKind, false);
    m.setScale ({ 1 }, 8);

    m.resetForMidiOutput();

    const auto c = m.getModuleContext();
    EXPECT_EQ (c.octave, 4);
    EXPECT_EQ (c.rootNote, 0);
    EXPECT_EQ (c.scaleOption, 4);
    EXPECT_EQ (c.quantizedPitches, juce::Array<int> ({ 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_EQ (c.sequenceLengthType, 1);
    EXPECT_EQ (c.sequenceLengthBars, 4);
    ASSERT_EQ (m.getNumModules(), 1);
    EXPECT_EQ (m.getModuleKind (0), PitchSequencerManager::StepSequencer);
    EXPECT_EQ (m.getModuleMode (0), 1);

    // The trees hold the base state, and the reset is no undo step.
    const auto settings = m.getSettingsTree();
    EXPECT_EQ ((int) settings[ids::octave], 4);
    EXPECT_EQ ((int) settings[ids::scaleOption], 4);
    EXPECT_EQ ((int) settings[ids::playbackSyncing], 1);
    EXPECT_EQ ((int) settings[ids::noteControlStartNote], -1);
    EXPECT_TRUE ((bool) settings[ids::noteControlLatching]);
    EXPECT_EQ ((int) settings[ids::sequenceLengthType], 1);
    EXPECT_EQ ((double) settings[ids::slideTime], 0.0);
    EXPECT_EQ (m.getModulesTree().getNumChildren(), 1);
    EXPECT_EQ ((int) m.getModulesTree().getChild (0)[ids::moduleId], m.getModuleEntryId (0));
    EXPECT_EQ (h.undoManager.getUndoDescription(), "scale change");   // only the edit before the reset

    // With the history cleared, undoing one root change brings back root 0 and the base scale.
    // This shows the reset wrote its values into the tree that undo restores from.
    h.undoManager.clearUndoHistory();
    m.setRootNote (2);
    ASSERT_TRUE (h.undo());
    EXPECT_EQ (m.getModuleContext().rootNote, 0);
    EXPECT_EQ (m.getQuantizedPitches(), juce::Array<int> ({ 0, 2, 4, 5, 7, 9, 11 }));
}

TEST_F (Manager, ResetForClient)
{
    // The looper is set silently and a slide time is staged. With the timer stopped, the staged
    // value is never applied by a tick, and after the reset it is 0.
    m.setLooperDirection (1, 2, true);
    m.setSlideTimeDeferred (1.5);
    m.stopTimer();

    m.resetForClient();

    const auto c = m.getModuleContext();
    EXPECT_EQ (m.playbackSyncing.load(), 2);
    EXPECT_EQ (c.rootNote, 0);
    EXPECT_EQ (c.octave, -1);
    EXPECT_EQ (c.scaleOption, 3);
    EXPECT_EQ (c.quantizedPitches, juce::Array<int> ({ 0, 7 }));
    EXPECT_EQ (m.slideTimeSeconds.load(), 0.0);
    EXPECT_EQ (m.getLooperDirections(), (std::array<int, 7> {}));
    ASSERT_EQ (m.getNumModules(), 1);
    EXPECT_EQ (m.getModuleKind (0), PitchSequencerManager::PitchShifter);
    EXPECT_EQ (arrayOf (m.getSettingsTree()[ids::looperReverse]), juce::Array<int> ({ 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ ((int) m.getSettingsTree()[ids::playbackSyncing], 2);
    // The client reset records no undo steps.
    EXPECT_EQ (h.undoNames().size(), 0);
}

//==============================================================================
TEST_F (Manager, AddModuleRules)
{
    // Kinds outside the table are refused quietly.
    for (int kind : { 0, 14, -3 })
    {
        // Kinds outside the table are refused without recording a step.
        m.addModule (kind, false);
        EXPECT_EQ (m.getNumModules(), 0) << kind;
    }
    EXPECT_EQ (h.undoNames().size(), 0);

    // Shift and MIDI stand alone.
    m.addModule (PitchSequencerManager::PitchShifter, false);
    ASSERT_EQ (m.getNumModules(), 1);
    EXPECT_EQ (m.getModuleMode (0), 1);
    // With a Shift in the chain, nothing more is added: not a second Shift, not a MIDI, not a
    // Step. Only the first add was recorded.
    m.addModule (PitchSequencerManager::PitchShifter, false);
    m.addModule (PitchSequencerManager::MidiController, false);
    m.addModule (PitchSequencerManager::StepSequencer, false);
    EXPECT_EQ (m.getNumModules(), 1);
    EXPECT_EQ (h.undoNames(), juce::StringArray ({ "add module" }));

    // After the Shift is deleted, a Step is added and the MIDI that follows it is refused, because
    // a MIDI module needs an empty chain.
    m.deleteModule (0, false);
    m.addModule (PitchSequencerManager::StepSequencer, false);
    m.addModule (PitchSequencerManager::MidiController, false);
    EXPECT_EQ (m.getNumModules(), 1);

    // The second module transposes, and its stored state says so.
    m.addModule (PitchSequencerManager::StepSequencer, false);
    ASSERT_EQ (m.getNumModules(), 2);
    EXPECT_EQ (m.getModuleMode (0), 1);
    EXPECT_EQ (m.getModuleMode (1), 2);
    // The mode is read from the state text mirrored in the tree, not from the module, so this
    // checks that the tree received the updated state.
    EXPECT_EQ (paramIn (treeStateText (m, 1), "saveStateModuleType"), "2");
    EXPECT_EQ ((int) m.getModulesTree().getChild (1)[ids::moduleId], m.getModuleEntryId (1));

    // Deleted and brought back by undo, it is still a Transpose module.
    m.deleteModule (1, false);
    ASSERT_TRUE (h.undo());
    ASSERT_EQ (m.getNumModules(), 2);
    EXPECT_EQ (m.getModuleMode (1), 2);

    // A silent add records nothing but still mirrors the slot.
    const auto steps = h.undoNames().size();
    // A silent add records no step but still adds a child to the modules tree.
    m.addModule (probeKind, true);
    EXPECT_EQ (h.undoNames().size(), steps);
    EXPECT_EQ (m.getModulesTree().getNumChildren(), 3);

    // Entry ids are distinct and in range.
    std::set<int> seen;
    for (int i = 0; i < m.getNumModules(); ++i)
    {
        const auto id = m.getModuleEntryId (i);
        EXPECT_GE (id, 0);
        // Entry ids fall in 0..9999999. Comparing the set size with the module count below shows
        // that no two are equal.
        EXPECT_LE (id, 9999999);
        seen.insert (id);
    }
    EXPECT_EQ ((int) seen.size(), m.getNumModules());

    // An insert names the same kinds; the stand-alone ones and unknown ids
    // never land in a chain.
    const auto before = m.getNumModules();
    // Inserts are queued and applied while a block is processed. Each request is followed by one
    // block before the count is checked.
    for (int kind : { 0, (int) PitchSequencerManager::PitchShifter, (int) PitchSequencerManager::MidiController, 14 })
    {
        m.requestInsertModule (1, kind);
        h.runner.run (512);
        EXPECT_EQ (m.getNumModules(), before) << kind;
    }
    // A registered kind inserted at slot 1 pushes the later modules one slot along.
    m.requestInsertModule (1, otherProbeKind);
    h.runner.run (512);
    ASSERT_EQ (m.getNumModules(), before + 1);
    EXPECT_EQ (m.getModuleKind (1), otherProbeKind);
}

TEST_F (Manager, NewModuleAfterBeatFollowsNotes)
{
    constexpr int beat = PitchSequencerManager::Rhythm;
    constexpr int probability = PitchSequencerManager::Probability;
    // Both kinds are registered as probes with extra arguments before being added, so the
    // Probability module lands right after the Rhythm module.
    registerProbe (m, beat, 3);
    registerProbe (m, probability, 2, { 2, 3 });

    m.addModule (beat, false);
    m.addModule (probability, false);

    const auto* follower = m.getModule (1);
    ASSERT_NE (follower, nullptr);
    // A module added right after the Rhythm module switches to note-received progression, drops
    // the original notes and mirrors gate lengths.
    EXPECT_EQ (follower->getProgression().type, ProgressionType::NoteReceived);
    EXPECT_FALSE (follower->getGenerateSettings().keepOriginalNotes);
    EXPECT_EQ (follower->getGenerateSettings().gateLengthType, GateLengthType::Mirror);

    // A kind that cannot follow notes keeps its timed progression.
    registerProbe (m, probeKind, 2, { 2 });
    // The probe kind is re-registered and added at slot 2. Slots 2 and 1 are then deleted, so the
    // next probe again lands right after the Rhythm module, yet it keeps its time-period
    // progression.
    m.addModule (probeKind, false);
    m.deleteModule (2, false);
    m.deleteModule (1, false);
    m.addModule (probeKind, false);
    EXPECT_EQ (m.getModule (1)->getProgression().type, ProgressionType::TimePeriod);
    EXPECT_TRUE (m.getModule (1)->getGenerateSettings().keepOriginalNotes);
}

TEST_F (Manager, DeleteModuleStepsAndMarks)
{
    for (int i = 0; i < 3; ++i)
        m.addModule (probeKind, false);

    // These ids are kept to show that later modules move down one slot and keep their ids.
    const auto firstId = m.getModuleEntryId (0);
    const auto lastId = m.getModuleEntryId (2);

    m.deleteModule (1, false);
    EXPECT_EQ (h.undoManager.getUndoDescription(), "delete module");
    ASSERT_EQ (m.getNumModules(), 2);
    EXPECT_EQ (m.getModuleEntryId (0), firstId);
    EXPECT_EQ (m.getModuleEntryId (1), lastId);
    EXPECT_EQ (m.getModulesTree().getNumChildren(), 2);
    EXPECT_EQ ((int) m.getModulesTree().getChild (1)[ids::moduleId], lastId);
    // The processor moves its assignments; the editor removed the stage
    // itself and is told nothing.
    EXPECT_EQ (processorEvents (m), "removed 1");
    EXPECT_EQ (editorEvents (m), "");

    // A bad index changes nothing: no step, no event.
    const auto steps = h.undoNames().size();
    // -1, 2 (one past the end after the delete) and 99 are all out of range.
    for (int index : { -1, 2, 99 })
        m.deleteModule (index, false);
    EXPECT_EQ (h.undoNames().size(), steps);
    EXPECT_EQ (processorEvents (m), "");
    EXPECT_EQ (m.getNumModules(), 2);

    // clearChain empties the chain and records no step.
    m.clearChain();
    EXPECT_EQ (m.getNumModules(), 0);
    EXPECT_EQ (m.getModulesTree().getNumChildren(), 2);   // the tree is left alone
}

TEST_F (Manager, RemovedSoundingModulesEndTheirNotes)
{
    // A Step plays; a Chord adds its harmonies and passes the Step's note on.
    m.resetForMidiOutput();
    m.addModule (PitchSequencerManager::Chord, false);
    m.play (false);
    // The Step plays 72 and the Chord adds 76 and 79, all on channel 1 at sample 0.
    ASSERT_EQ (describe (h.runner.run (512)), "on 1:72 v101 @0, on 1:76 v101 @0, on 1:79 v101 @0");

    // Deleting the Chord ends what it started; the Step's note plays on.
    m.deleteModule (1, false);
    // Only the Chord's notes end, at sample 512, the start of the second block.
    EXPECT_EQ (describe (h.runner.run (512)), "off 1:76 @512, off 1:79 @512");

    // Emptying the chain ends the rest, once.
    m.clearChain();
    // 1024 is the start of the third block. The fourth block produces nothing, so each note ended
    // exactly once.
    EXPECT_EQ (describe (h.runner.run (512)), "off 1:72 @1024");
    EXPECT_EQ (describe (h.runner.run (512)), "");
}

TEST_F (Manager, TransportRunStates)
{
    m.addModule (probeKind, false);
    m.addModule (probeKind, false);

    // Collects run states in slot order, reading the current chain each time it is called.
    auto states = [this]
    {
        std::vector<ModuleRunState> s;
        for (int i = 0; i < m.getNumModules(); ++i)
            s.push_back (m.getModule (i)->getRunState());
        return s;
    };

    using RS = ModuleRunState;
    EXPECT_EQ (states(), (std::vector<RS> { RS::Stopped, RS::Stopped }));

    m.play (false);
    EXPECT_TRUE (m.isPlaying());
    EXPECT_EQ (states(), (std::vector<RS> { RS::Running, RS::Running }));

    // A module added while playing runs at once.
    m.addModule (probeKind, false);
    EXPECT_EQ (m.getModule (2)->getRunState(), RS::Running);

    h.runner.run (1000);
    EXPECT_EQ (m.getPlayPosition(), 1000);

    // Pause only requests a pause of the modules and keeps the play position at 1000.
    m.pause (false);
    EXPECT_FALSE (m.isPlaying());
    EXPECT_EQ (m.getModule (0)->getRunState(), RS::PauseRequested);
    EXPECT_EQ (m.getPlayPosition(), 1000);

    // Stop resets the position to 0 and requests a stop, not an immediate one.
    m.stopAndReset (false);
    EXPECT_EQ (m.getModule (1)->getRunState(), RS::StopRequested);
    EXPECT_EQ (m.getPlayPosition(), 0);
}

TEST_F (Manager, FactoryCoversRegisteredKinds)
{
    juce::CriticalSection lock;
    PitchSequencerManager plain (lock);

    // A bare manager's factory builds kinds 1, 2 and 3, and returns null for kinds outside the
    // table.
    for (int kind : { 1, 2, 3 })
        EXPECT_NE (plain.createModule (kind, 7), nullptr) << kind;
    for (int kind : { 0, 14, 100, -1 })
        EXPECT_EQ (plain.createModule (kind, 7), nullptr) << kind;

    // Progression defaults for slots outside the chain.
    EXPECT_EQ (plain.getModuleProgression (0), ProgressionSettings());
    // Slots outside the chain report mode 1 and default progression settings.
    EXPECT_EQ (plain.getModuleMode (-1), 1);
    EXPECT_EQ (plain.getModuleMode (0), 1);
}

TEST_F (Manager, KindsAreNamedAndOnlyPassingKindsGoWithoutModes)
{
    juce::CriticalSection lock;
    PitchSequencerManager plain (lock);

    juce::StringArray names;
    // Every kind from firstKind to lastKind must build. Names are collected without duplicates, so
    // two kinds sharing a name would shrink the count below.
    for (int kind = PitchSequencerManager::firstKind; kind <= PitchSequencerManager::lastKind; ++kind)
    {
        auto module = plain.createModule (kind, 7);
        ASSERT_NE (module, nullptr) << kind;
        names.addIfNotAlreadyThere (PitchSequencerManager::kindName (kind));

        // A kind counts as passing exactly when its module is a PassingNoteModule, and a passing
        // module allows only one mode.
        const auto passing = dynamic_cast<PassingNoteModule*> (module.get()) != nullptr;
        EXPECT_EQ (PitchSequencerManager::isPassingKind (kind), passing) << kind;
        if (passing)
        {
            EXPECT_EQ (module->getAllowedModes().size(), 1) << kind;
        }
    }
    names.removeEmptyStrings();
    // After empty names are removed, the count must equal the number of kinds, so every kind has
    // its own non-empty name.
    EXPECT_EQ (names.size(), PitchSequencerManager::lastKind - PitchSequencerManager::firstKind + 1);

    for (int kind : { 0, 14, -1 })
    {
        EXPECT_EQ (PitchSequencerManager::kindName (kind), "") << kind;
        EXPECT_FALSE (PitchSequencerManager::isPassingKind (kind)) << kind;
    }
}

TEST_F (Manager, ModuleReportsCarryTheEntryId)
{
    m.addModule (probeKind, false);
    m.addModule (probeKind, false);

    auto* second = probeAt (m, 1);
    ASSERT_NE (second, nullptr);
    // The probe's data is an 8-byte buffer with the 32-bit value 42 written at offset 0.
    second->setModuleData ([]
    {
        LittleEndianWriter w (8);
        w.writeInt32 (0, 42);
        return w.release();
    }());
    // The committed name becomes the undo description. The new state text lands in the tree child
    // for slot 1, while slot 0 keeps a different text, so the report reached the right slot.
    second->commitChange ("Probe pitch");

    EXPECT_EQ (h.undoManager.getUndoDescription(), "Probe pitch");
    EXPECT_EQ (treeStateText (m, 1), second->getStateText());
    EXPECT_NE (treeStateText (m, 0), treeStateText (m, 1));
}
