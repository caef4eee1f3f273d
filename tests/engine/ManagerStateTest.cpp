// The sequencer state document: what writeState writes, how readState reads
// it (also older and damaged states), round trips, and undoable loads.

#include "ChainEventLog.h"
#include "ManagerRunner.h"
#include "ManagerTestKinds.h"
#include "kinds/StepSequencerMidiModule.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = SequencerTreeIds;

    // The PSM elements as "key=value" or "key[index]=value".
    std::vector<std::string> psmList (const juce::XmlElement& parent)
    {
        // Each PSM child becomes one string, in document order, so comparing against an expected
        // vector checks both which keys writeState emits and the order it emits them in.
        std::vector<std::string> result;
        // Only elements tagged PSM are visited, so MODULE slots and any other tags never appear in
        // this list.
        for (auto* e : parent.getChildWithTagNameIterator ("PSM"))
        {
            auto text = e->getStringAttribute ("id");
            // Only array-like settings carry an index. For example, id "saveStateLooperReverse",
            // index "3" and value "2" become "saveStateLooperReverse[3]=2", while scalar keys give
            // plain "key=value".
            if (e->hasAttribute ("index"))
                text << "[" << e->getStringAttribute ("index") << "]";
            text << "=" << e->getStringAttribute ("value");
            result.push_back (text.toStdString());
        }
        return result;
    }

    std::unique_ptr<juce::XmlElement> stateOf (const PitchSequencerManager& m)
    {
        // writeState fills a parent the caller makes. The "ROOT" tag matches the wrapper that
        // parse builds, so a state from here can be fed straight back to readState.
        auto root = std::make_unique<juce::XmlElement> ("ROOT");
        m.writeState (root.get());
        return root;
    }

    juce::String textOf (const PitchSequencerManager& m)
    {
        // Writing on a single line turns a whole state into one comparable string. Two managers in
        // the same state must give equal strings, and the round-trip and fixture checks depend on
        // this.
        return stateOf (m)->toString (juce::XmlElement::TextFormat().singleLine());
    }

    std::unique_ptr<juce::XmlElement> parse (const juce::String& psm, const juce::String& modules = {})
    {
        // PSM elements come before MODULE elements inside one ROOT wrapper. Text that does not
        // parse gives a null pointer.
        return juce::parseXML ("<ROOT>" + psm + modules + "</ROOT>");
    }

    juce::String psm (const juce::String& key, const juce::String& value, const juce::String& index = {})
    {
        // The index attribute is written only when one is given. For example, psm
        // ("saveStateOctave", "4") gives <PSM id="saveStateOctave" value="4"/>, the same shape
        // writeState uses for scalar settings.
        return "<PSM id=\"" + key + "\"" + (index.isEmpty() ? juce::String() : " index=\"" + index + "\"")
             + " value=\"" + value + "\"/>";
    }

    juce::String moduleElement (int kind, const juce::String& id = "saveStateModuleType")
    {
        // A hand-made slot always sits at index 0 and has no child elements, so readState must
        // build the module from its kind alone. The id parameter lets a case check that other ids
        // are skipped.
        return "<MODULE id=\"" + id + "\" index=\"0\" value=\"" + juce::String (kind) + "\"/>";
    }

    // Putting this element first marks a document as current. Without it, readState treats the
    // state as older, and the ReadingRules cases show that lowering the octave.
    const juce::String version = psm ("saveStateVersionNumber", "1.0.6");

    struct ManagerState : public ::testing::Test
    {
        // The harness owns the manager together with its undo manager, lock and runner. m refers
        // into it, so h must be declared first because members are initialised in declaration
        // order.
        ManagerHarness h;
        PitchSequencerManager& m = h.manager;

        // Forwards to readState. undoable true makes the load part of whatever undo transaction
        // the caller has opened.
        bool read (const std::unique_ptr<juce::XmlElement>& e, bool undoable = false) { return m.readState (e.get(), undoable); }
    };

    // A chain and settings worth saving.
    void buildSession (PitchSequencerManager& m)
    {
        // The MIDI-output base state already puts one StepSequencer in slot 0. That is why the
        // Step added below lands in slot 1 and the saved state has two MODULE elements.
        m.resetForMidiOutput();
        m.setRootNote (2);
        m.setScale ({ 0, 2, 3, 5, 7, 8, 10 }, 5);
        m.turnOnReset (2);
        m.setLooperDirection (3, 2, false);
        m.setPlaybackSyncing (2, false);
        // The deferred setters only stage their values. Without the timerCallback below, the slide
        // time, octave and note control would not yet be in the state that gets written.
        m.setSlideTimeDeferred (1.5);
        m.setOctaveDeferred (3);
        NoteControlSettings nc;
        nc.startNote = 48;
        nc.ccNumber = 64;
        nc.hold = false;
        m.setNoteControlDeferred (nc);
        // Applies the staged slide time, octave and note control now, instead of waiting for a
        // timer tick.
        m.timerCallback();

        m.addModule (PitchSequencerManager::StepSequencer, false);
        // Slot 0 is the Step made by the reset. Its pitches, length and a switched-off stage are
        // changed so that its saved state differs from the defaults.
        auto* first = dynamic_cast<StepSequencerMidiModule*> (m.getModule (0));
        first->setStagePitch (0, 7, true);
        first->setStagePitch (1, -3, true);
        first->setSequenceLength (4);
        first->setStageOn (2, false);
    }
}

//==============================================================================
TEST_F (ManagerState, FreshManagerWritesItsDefaults)
{
    // The manager is built from a bare lock, without the harness, so its chain is empty and its
    // state should hold PSM elements only.
    juce::CriticalSection lock;
    PitchSequencerManager fresh (lock);
    const auto state = stateOf (fresh);

    // The vector fixes the exact order in which writeState emits settings. The start, stop and CC
    // note keys are absent because unset notes are left out of a state.
    std::vector<std::string> expected {
        "saveStateVersionNumber=1.0.6", "saveStateConnectedToClient=0", "saveStateConnectedClientId=-1",
        "saveStateConnectedClientType=0", "saveStatePlaybackSyncing=1", "saveStateRootNote=0",
        "saveStateOctave=-1", "saveStateActiveLooperOrOutputCount=4", "saveStateSequenceLengthBars=4",
        "saveStateSequencerLengthType=2", "saveStateScaleOption=8", "saveStateScaleHasBeenSet=0",
    };
    // The default scale is the full chromatic set, so each of the twelve pitch classes 0..11 gets
    // its own indexed element.
    for (int i = 0; i < 12; ++i)
        expected.push_back ("saveStateQuantizedPitch[" + std::to_string (i) + "]=" + std::to_string (i));
    expected.push_back ("saveStateSlideTimeSeconds=0");
    // There are seven looper slots, all at direction 0, matching the seven-entry directions array.
    for (int i = 0; i < 7; ++i)
        expected.push_back ("saveStateLooperReverse[" + std::to_string (i) + "]=0");
    expected.insert (expected.end(), { "saveStatePlaybackNoteControlActive=0", "saveStateLatchingNotePlayback=1",
                                       "saveStatePlaybackNotePauseOnStop=0" });

    EXPECT_EQ (psmList (*state), expected);
    // Equal counts show that no MODULE element or other tag was written for an empty chain.
    EXPECT_EQ (state->getNumChildElements(), (int) expected.size());
    // The version element leads the document and has no index attribute, so a reader meets the
    // format before any other key.
    EXPECT_TRUE (state->getChildElement (0)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                     .startsWith ("<PSM id=\"saveStateVersionNumber\" value=\"1.0.6\""));
}

TEST_F (ManagerState, ChainWritesOneModuleElementPerSlot)
{
    buildSession (m);

    // A change made without a report is still saved.
    m.getModule (1)->setTransposeType (0, false, true);

    const auto state = stateOf (m);
    const auto psms = psmList (*state);
    // Start note 48 and CC 64 arrived through setNoteControlDeferred. The stop note was never set,
    // so no element with -1 is written for it.
    EXPECT_NE (std::find (psms.begin(), psms.end(), "saveStateStartPlaybackNote=48"), psms.end());
    EXPECT_NE (std::find (psms.begin(), psms.end(), "saveStateCcControlPlaybackNote=64"), psms.end());
    EXPECT_EQ (std::find (psms.begin(), psms.end(), "saveStateStopPlaybackNote=-1"), psms.end());
    EXPECT_NE (std::find (psms.begin(), psms.end(), "saveStateSlideTimeSeconds=1.5"), psms.end());
    // buildSession set looper 3 to direction 2, and its indexed element carries that value.
    EXPECT_NE (std::find (psms.begin(), psms.end(), "saveStateLooperReverse[3]=2"), psms.end());

    int slot = 0;
    // Slots are written in chain order, each with the index equal to its slot. Here both slots
    // hold value 3, the kind number that the other tests also use for a Step.
    for (auto* e : state->getChildWithTagNameIterator ("MODULE"))
    {
        SCOPED_TRACE (slot);
        EXPECT_EQ (e->getStringAttribute ("id"), "saveStateModuleType");
        EXPECT_EQ (e->getIntAttribute ("index"), slot);
        EXPECT_EQ (e->getIntAttribute ("value"), 3);

        // The children of each MODULE element must match the module's own state element one by
        // one. 16 is the child count of a Step state here.
        const auto own = m.getModule (slot)->createStateElementCopy();
        ASSERT_EQ (e->getNumChildElements(), 16);
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE (e->getChildElement (i)->isEquivalentTo (own->getChildElement (i), false));
        ++slot;
    }
    EXPECT_EQ (slot, 2);

    // Slot 1 is found by its index attribute. Its transpose-type child must hold the 0 that was
    // set silently, which shows that writeState asks the module for its current state.
    const juce::XmlElement* transposeType = nullptr;
    for (auto* e : state->getChildWithTagNameIterator ("MODULE"))
        if (e->getIntAttribute ("index") == 1)
            transposeType = e->getChildByAttribute ("id", "saveStateModifyModeTransposeType");
    ASSERT_NE (transposeType, nullptr);
    EXPECT_EQ (transposeType->getStringAttribute ("value"), "0");
}

TEST_F (ManagerState, RoundTripChangesNothing)
{
    buildSession (m);
    // This text is taken before the other manager reads anything, so the comparison is against m's
    // own output.
    const auto text = textOf (m);

    ManagerHarness other;
    // The load is not undoable, and the check below expects no undo step afterwards.
    ASSERT_TRUE (other.manager.readState (stateOf (m).get(), false));
    EXPECT_EQ (textOf (other.manager), text);
    EXPECT_EQ (other.manager.getNumModules(), 2);
    EXPECT_EQ (other.manager.getModulesTree().getNumChildren(), 2);
    // A plain load tells both the editor and the processor about the settings first and the reload
    // second.
    EXPECT_EQ (editorEvents (other.manager), "settings, reloaded");
    EXPECT_EQ (processorEvents (other.manager), "settings, reloaded");
    EXPECT_EQ (other.undoNames().size(), 0);

    // Both play the same.
    const std::vector<TimedMidi> input { noteOnAt (1000, 60), noteOffAt (30000, 60), noteOnAt (50000, 67) };
    // Both managers are stopped and restarted from position 0. The same timed notes over 96000
    // samples must then produce identical output.
    for (auto* harness : { &h, &other })
    {
        harness->manager.stopAndReset (false);
        harness->manager.play (false);
    }
    EXPECT_EQ (describe (h.runner.run (96000, input)), describe (other.runner.run (96000, input)));
}

TEST_F (ManagerState, ASaveOfALoadLoadsBackAsSaved)
{
    // A Step voice that starts on its third stage and stands on its fourth.
    ManagerHarness source;
    source.manager.resetForMidiOutput();
    auto* step = dynamic_cast<StepSequencerMidiModule*> (source.manager.getModule (0));
    ASSERT_NE (step, nullptr);
    // Offset 2 makes voice 0 start on the third stage, and advanceVoice moves it on to the fourth.
    // The saved text therefore holds a voice whose current stage differs from its start.
    step->setVoiceOffset (0, 2);
    step->advanceVoice (0);
    const auto voices = textOf (source.manager);

    // The second and third documents are partial. Missing keys take defaults, and reading may
    // derive values, such as pitches moved by the root, that a later save writes out.
    const std::pair<const char*, juce::String> cases[] = {
        { "a voice started off the first stage", voices },
        { "a scale not chosen", parse (version + psm ("saveStateScaleHasBeenSet", "0"))->toString() },
        { "a root that moves the scale", parse (version + psm ("saveStateRootNote", "1"))->toString() },
    };

    for (const auto& [name, document] : cases)
    {
        SCOPED_TRACE (name);
        ManagerHarness fresh;
        // The text saved after the first load becomes the reference. Loading that text again must
        // reproduce it exactly, so the first load already reached a stable state.
        ASSERT_TRUE (fresh.manager.readState (juce::parseXML (document).get(), false));
        const auto first = textOf (fresh.manager);
        ASSERT_TRUE (fresh.manager.readState (juce::parseXML (first).get(), false));
        EXPECT_EQ (textOf (fresh.manager), first);
    }

    ManagerHarness fresh;
    // The voice document, read directly, also saves back byte for byte, so both the starting stage
    // and the current stage survive a load.
    ASSERT_TRUE (fresh.manager.readState (juce::parseXML (voices).get(), false));
    EXPECT_EQ (textOf (fresh.manager), voices);
}

TEST_F (ManagerState, ReadingRules)
{
    // Without the version key a state counts as older and its octave drops by one: 4 gives 3 and 0
    // stays 0. A value of 12 is limited to 8 whether the state is older or current, -1 means no
    // octave, and a document with no PSM at all lowers the preset 4 to 3.
    const struct
    {
        const char* name;
        juce::String psms;
        // The predicate receives the manager after the read and returns whether the rule held. It
        // reads context, note control and the atomics directly.
        std::function<bool (PitchSequencerManager&)> expect;
    } cases[] = {
        { "older state lowers the octave", psm ("saveStateOctave", "4"),
          [] (auto& p) { return p.context.octave == 3; } },
        { "older state octave 0 stays", psm ("saveStateOctave", "0"),
          [] (auto& p) { return p.context.octave == 0; } },
        { "older state octave 12", psm ("saveStateOctave", "12"),
          [] (auto& p) { return p.context.octave == 8; } },
        { "no PSM at all lowers the current octave", "",
          [] (auto& p) { return p.context.octave == 3; } },
        { "current octave out of range", version + psm ("saveStateOctave", "12"),
          [] (auto& p) { return p.context.octave == 8; } },
        { "current octave none", version + psm ("saveStateOctave", "-1"),
          [] (auto& p) { return p.context.octave == -1; } },
        { "scale option 9 with pitches", version + psm ("saveStateScaleOption", "9")
              + psm ("saveStateQuantizedPitch", "0", "0") + psm ("saveStateQuantizedPitch", "4", "1")
              + psm ("saveStateQuantizedPitch", "7", "2"),
          [] (auto& p) { return p.context.scaleOption == 1 && p.context.quantizedPitches == juce::Array<int> ({ 0, 4, 7 }); } },
        { "each pitch class counts once, out-of-range ones not at all", version
              + psm ("saveStateQuantizedPitch", "7") + psm ("saveStateQuantizedPitch", "0") + psm ("saveStateQuantizedPitch", "7")
              + psm ("saveStateQuantizedPitch", "15") + psm ("saveStateQuantizedPitch", "-1") + psm ("saveStateQuantizedPitch", "0")
              + psm ("saveStateQuantizedPitch", "4"),
          [] (auto& p) { return p.context.quantizedPitches == juce::Array<int> ({ 0, 4, 7 }); } },
        { "only out-of-range pitch classes", version + psm ("saveStateQuantizedPitch", "12") + psm ("saveStateQuantizedPitch", "-3"),
          [] (auto& p) { return p.context.quantizedPitches == juce::Array<int> ({ 0 }) && p.context.scaleHasBeenSet; } },
        { "scale option without pitches", version + psm ("saveStateScaleOption", "4"),
          [] (auto& p) { return p.context.scaleOption == 4 && p.context.quantizedPitches == juce::Array<int> ({ 0 }); } },
        { "start note above range", version + psm ("saveStateStartPlaybackNote", "200"),
          [] (auto& p) { return p.noteControl.startNote == 127; } },
        { "negative start note means none", version + psm ("saveStateStartPlaybackNote", "-5"),
          [] (auto& p) { return ! p.noteControl.startNote.has_value(); } },
        { "length type keeps bars read before", version + psm ("saveStateSequenceLengthBars", "8")
              + psm ("saveStateSequencerLengthType", "2"),
          [] (auto& p) { return p.context.sequenceLengthBars == 8 && p.context.sequenceLengthType == 2; } },
        { "stored length type 3 is ignored", version + psm ("saveStateSequencerLengthType", "3"),
          [] (auto& p) { return p.context.sequenceLengthType == 2; } },
        { "bars limited", version + psm ("saveStateSequenceLengthBars", "0"),
          [] (auto& p) { return p.context.sequenceLengthBars == 1; } },
        { "bars limited above", version + psm ("saveStateSequenceLengthBars", "99"),
          [] (auto& p) { return p.context.sequenceLengthBars == 32; } },
        { "glide limited", version + psm ("saveStateSlideTimeSeconds", "9.5"),
          [] (auto& p) { return p.slideTimeSeconds.load() == 5.0; } },
        { "glide not a number", version + psm ("saveStateSlideTimeSeconds", "nan"),
          [] (auto& p) { return p.slideTimeSeconds.load() == 0.0; } },
        { "looper out of range", version + psm ("saveStateLooperReverse", "2", "9") + psm ("saveStateLooperReverse", "3", "1")
              + psm ("saveStateLooperReverse", "1", "2"),
          [] (auto& p) { return p.getLooperDirections() == std::array<int, 7> { 0, 0, 1, 0, 0, 0, 0 }; } },
        { "looper count limited", version + psm ("saveStateActiveLooperOrOutputCount", "40"),
          [] (auto& p) { return p.context.activeLooperOrOutputCount == 7; } },
        { "client fields", version + psm ("saveStateConnectedToClient", "1") + psm ("saveStateConnectedClientId", "77")
              + psm ("saveStateConnectedClientType", "5"),
          [] (auto& p) { return p.connectedToClient.load() && p.connectedClientId.load() == 77 && p.connectedClientType.load() == 0; } },
        { "syncing out of range", version + psm ("saveStatePlaybackSyncing", "3"),
          [] (auto& p) { return p.playbackSyncing.load() == 1; } },
        { "unknown keys and tags ignored", version + psm ("saveStateSomethingNew", "1") + "<OTHER id=\"saveStateRootNote\" value=\"5\"/>",
          [] (auto& p) { return p.context.rootNote == 0; } },
    };

    // Scale rules from the cases: option 9 is read as 1 and its indexed pitches are kept. Pitch
    // classes are counted once and sorted, so 7,0,7,15,-1,0,4 gives {0,4,7}. When none of them
    // lies within 0..11, the scale becomes {0} and still counts as set. An option with no pitches
    // also leaves {0}.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManagerHarness fresh;
        // The octave is preset to 4 so that the older-state cases can show it being lowered to 3
        // when no octave key is read.
        fresh.manager.context.octave = 4;
        ASSERT_TRUE (fresh.manager.readState (parse (c.psms).get(), false));
        // Further limits from the cases: a start note above 127 becomes 127 and a negative one
        // means none. Bars are kept between 1 and 32, and a stored length type of 3 is ignored.
        // Slide time is capped at 5.0 and NaN reads as 0. Looper entries with an index outside
        // 0..6 or a value above 2 are dropped. The looper count is capped at 7, client type 5
        // reads as 0, syncing 3 reads as 1, and unknown keys or tags are ignored.
        EXPECT_TRUE (c.expect (fresh.manager));
        // None of these documents has a MODULE element, so each read leaves the chain empty.
        EXPECT_EQ (fresh.manager.getNumModules(), 0);
    }

    // A null element is refused with false.
    EXPECT_FALSE (m.readState (nullptr, false));

    // Unset notes are left out of a state; a state with note control unsets
    // them, one without keeps the current ones.
    m.noteControl.startNote = 60;
    m.noteControl.ccNumber = 1;
    // This document has no note-control-active key, so the start note set above is kept.
    ASSERT_TRUE (m.readState (parse (version + psm ("saveStateLatchingNotePlayback", "0")).get(), false));
    EXPECT_EQ (m.noteControl.startNote, 60);
    // Note control is active here but the document has no start-note element, so the start note is
    // cleared while CC 7 is taken.
    ASSERT_TRUE (m.readState (parse (version + psm ("saveStatePlaybackNoteControlActive", "1")
                                     + psm ("saveStateCcControlPlaybackNote", "7")).get(), false));
    EXPECT_FALSE (m.noteControl.startNote.has_value());
    EXPECT_EQ (m.noteControl.ccNumber, 7);
    EXPECT_TRUE (m.noteControl.active);
}

TEST_F (ManagerState, ModulesThatCannotStandAreSkipped)
{
    // Each case lists hand-made MODULE elements and the kinds expected to remain, in order. Kinds
    // 0, 14 and -2 and foreign ids are dropped. A Shift (1) stays only when it is alone, and
    // nothing stands after a MIDI (2).
    const struct
    {
        const char* name;
        juce::String modules;
        std::vector<int> kinds;
    } cases[] = {
        { "unknown kinds", moduleElement (14) + moduleElement (0) + moduleElement (3) + moduleElement (-2), { 3 } },
        { "another id", moduleElement (3, "somethingElse") + moduleElement (3), { 3 } },
        { "Shift alone", moduleElement (1), { 1 } },
        { "Shift after Step", moduleElement (3) + moduleElement (1) + moduleElement (3), { 3, 3 } },
        { "Step after MIDI", moduleElement (2) + moduleElement (3), { 2 } },
        { "no modules", "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManagerHarness fresh;
        // The reset puts a Step in the chain first. The "no modules" case then shows that reading
        // replaces the chain, leaving it empty.
        fresh.manager.resetForMidiOutput();
        ASSERT_TRUE (fresh.manager.readState (parse (version, c.modules).get(), false));

        std::vector<int> kinds;
        for (int i = 0; i < fresh.manager.getNumModules(); ++i)
            kinds.push_back (fresh.manager.getModuleKind (i));
        EXPECT_EQ (kinds, c.kinds);
        // The modules tree must keep one child per surviving module, even when slots were dropped
        // while reading.
        EXPECT_EQ (fresh.manager.getModulesTree().getNumChildren(), (int) c.kinds.size());
    }
}

TEST_F (ManagerState, UndoableLoadIsOneStepOfTheCaller)
{
    buildSession (m);
    const auto before = textOf (m);
    // The entry id of slot 0 is kept so the test can show that undo brings back the same entry,
    // not just an equal state.
    const auto idsBefore = m.getModuleEntryId (0);

    ManagerHarness other;
    // The preset is the client base state, whose chain is a single PitchShifter.
    other.manager.resetForClient();
    const auto preset = stateOf (other.manager);

    const auto steps = h.undoNames().size();
    {
        // The transaction is opened and the load is made while the harness's main lock is held.
        // With undoable true, readState adds its changes to that transaction, so the whole load is
        // one step named "preset load".
        const juce::ScopedLock sl (h.mainLock);
        h.undoManager.beginNewTransaction ("preset load");
        ASSERT_TRUE (m.readState (preset.get(), true));
    }

    // Exactly one new step is recorded, whatever the load changed.
    EXPECT_EQ (h.undoNames().size(), steps + 1);
    EXPECT_EQ (h.undoManager.getUndoDescription(), "preset load");
    EXPECT_EQ (textOf (m), textOf (other.manager));
    EXPECT_EQ (m.getModuleKind (0), PitchSequencerManager::PitchShifter);

    ASSERT_TRUE (h.undo());
    // The checks wait until one 512-sample block has been processed after the undo.
    h.runner.run (512);
    EXPECT_EQ (textOf (m), before);
    // The restored slot gets its old entry id back.
    EXPECT_EQ (m.getModuleEntryId (0), idsBefore);

    ASSERT_TRUE (h.redo());
    h.runner.run (512);
    // Redo brings the preset back, and the state text again matches the manager the preset came
    // from.
    EXPECT_EQ (textOf (m), textOf (other.manager));
}

TEST_F (ManagerState, LoadingEndsSoundingNotes)
{
    // The notes sounding at the output end first thing in the next block,
    // on their own channels, before the loaded chain starts its own.
    h.channels[0] = 3.0f;
    // The default Step plays as soon as transport starts, on the channel set for voice 0.
    m.resetForMidiOutput();
    m.play (false);
    // Note 72 at velocity 101 starts at sample 0 of the first block.
    ASSERT_EQ (describe (h.runner.run (512)), "on 3:72 v101 @0");

    // A single Step is loaded in place of the chain. At sample 512, the start of the next block,
    // the held 72 is ended first, and only then does the new chain start its own 72 at the same
    // sample.
    ASSERT_TRUE (m.readState (parse (version, moduleElement (3)).get(), false));
    EXPECT_EQ (describe (h.runner.run (512)), "off 3:72 @512, on 3:72 v101 @512");
}

//==============================================================================
// The document is pinned to files saved by an earlier build: the same state
// must keep giving the same bytes. LUMIVANE_WRITE_STATE_FIXTURES=1 rewrites
// them when the format changes on purpose.
TEST_F (ManagerState, DocumentMatchesSavedFixtures)
{
    // The fixtures are read from the data folder under the directory given by the source-directory
    // macro.
    const auto folder = juce::File (LUMIVANE_SOURCE_DIR).getChildFile ("tests/engine/data");

    // Every setting away from its default, read from a document.
    const auto read = version + psm ("saveStateConnectedToClient", "1") + psm ("saveStateConnectedClientId", "12")
                    + psm ("saveStateConnectedClientType", "2") + psm ("saveStatePlaybackSyncing", "0")
                    + psm ("saveStateRootNote", "5") + psm ("saveStateOctave", "3")
                    + psm ("saveStateActiveLooperOrOutputCount", "6") + psm ("saveStateSequenceLengthBars", "9")
                    + psm ("saveStateSequencerLengthType", "1") + psm ("saveStateScaleOption", "6")
                    + psm ("saveStateScaleHasBeenSet", "1") + psm ("saveStateQuantizedPitch", "9", "0")
                    + psm ("saveStateQuantizedPitch", "2", "1") + psm ("saveStateQuantizedPitch", "4", "2")
                    + psm ("saveStateSlideTimeSeconds", "0.25") + psm ("saveStateLooperReverse", "1", "1")
                    + psm ("saveStateLooperReverse", "2", "6") + psm ("saveStatePlaybackNoteControlActive", "1")
                    + psm ("saveStateStartPlaybackNote", "36") + psm ("saveStateStopPlaybackNote", "37")
                    + psm ("saveStateLatchingNotePlayback", "0") + psm ("saveStateCcControlPlaybackNote", "20")
                    + psm ("saveStatePlaybackNotePauseOnStop", "1");

    ManagerHarness fromDocument;
    // The document sets every PSM key away from its default and adds one Chord slot. The state
    // written after reading it must match the "state-read" fixture byte for byte.
    ASSERT_TRUE (fromDocument.manager.readState (parse (read, moduleElement (PitchSequencerManager::Chord)).get(), false));

    // The same reached through the setters and undo steps.
    buildSession (m);

    // There are two fixtures: one state reached by reading a document, and one reached through
    // setters and undo steps.
    const std::pair<const char*, PitchSequencerManager*> cases[] = { { "state-read.xml", &fromDocument.manager },
                                                                     { "state-session.xml", &m } };
    for (const auto& [name, manager] : cases)
    {
        SCOPED_TRACE (name);
        const auto text = textOf (*manager);
        const auto file = folder.getChildFile (name);

        // Only when the variable is exactly "1" is the file rewritten first. The comparison below
        // then passes and the file now records the new bytes; otherwise the files are only read.
        if (juce::SystemStats::getEnvironmentVariable ("LUMIVANE_WRITE_STATE_FIXTURES", {}) == "1")
        {
            // The text is written with "\n" line endings and a trailing newline, so the bytes on
            // disk do not depend on the platform.
            ASSERT_TRUE (file.replaceWithText (text + "\n", false, false, "\n"));
        }

        // A missing fixture file loads as an empty string, so the expectation fails instead of
        // passing.
        EXPECT_EQ (text + "\n", file.loadFileAsString());
    }
}
