/*
 * Tests two module kinds. The pitch shifter stores seven int32 pitch offsets, has one mode and
 * allows only progression type 0. The MIDI controller sets every selected voice's pitch from a
 * received note, relative to a root note kept as an eighth int32 in its image. Each test builds a
 * fresh ModuleContext and module, sometimes with a ReportLog callback. It then checks the state
 * element, the image layout, the setters with their change names, parameter mappings, clone
 * behaviour and loading of saved state.
 */
#include "kinds/PitchShifterMidiModule.h"
#include "DataImages.h"
#include "kinds/MidiControllerMidiModule.h"
#include "ModuleState.h"
#include "MusicText.h"
#include "TestModuleKind.h"

#include <gtest/gtest.h>

namespace
{
    // Scale of all twelve pitch classes, so quantiseToScale keeps every semitone when turning a
    // MIDI voice pitch into a sounding note.
    const juce::Array<int> chromatic { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
}

//==============================================================================
TEST (ShiftKind, FreshStateElement)
{
    ModuleContext context;
    PitchShifterMidiModule shift (&context, nullptr);
    auto e = shift.createStateElementCopy();
    // A fresh module already carries a complete state element with one child per module key.
    ASSERT_EQ (e->getNumChildElements(), ModuleStateKeys::numModuleKeys);

    // The first fourteen children are compared by position against these value strings; the index
    // is printed on failure.
    const char* const expectedValues[] = { "1", "1", "0", "1", "1", "1", "9", "0.8", "1", "1", "1", "1", "0", "1" };
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (e->getChildElement (i)->getStringAttribute ("value"), expectedValues[i]) << i;

    // Child 14 holds the progression settings as state text, decoded back through a memory block;
    // a new shifter uses Never.
    const auto progression = ProgressionSettings::fromMemoryBlock (
        blockFromStateText (e->getChildElement (14)->getStringAttribute ("value")));
    EXPECT_EQ (progression.type, ProgressionType::Never);

    // Child 15 holds the serialized image; its text begins with the image byte count and a dot
    // (seven int32 pitches make 28 bytes), and the rest has a fixed length.
    const auto data = e->getChildElement (15)->getStringAttribute ("value");
    EXPECT_TRUE (data.startsWith ("28."));
    EXPECT_EQ (data.length(), 3 + 38);
}

TEST (ShiftKind, DataImageAndSetters)
{
    ModuleContext context;
    ReportLog log;
    PitchShifterMidiModule shift (&context, log.callback());

    // A deferred edit sets the pending change name; the extreme value on voice 6 shows that
    // setPitch stores without clamping.
    shift.setPitch (0, -3, false);
    shift.setPitch (6, 0x7FFFFFFF, true);
    // The image is the seven pitches as little-endian int32 values in voice order.
    EXPECT_EQ (shift.getModuleData(), int32Image ({ -3, 0, 0, 0, 0, 0, 0x7FFFFFFF }));
    // The pending name still comes from the voice 0 edit, so the immediate edit on voice 6 did not
    // replace it.
    EXPECT_EQ (shift.getPendingChangeName(), "Shift pitch #1");
    shift.setPitch (9, 5, false);   // reported, not stored
    // The name uses the 1-based voice number even for a voice outside the seven.
    EXPECT_EQ (shift.getPendingChangeName(), "Shift pitch #10");
    EXPECT_EQ (shift.getVoicePitch (0), -3.0);
    // An unset voice reads as an offset of 0.
    EXPECT_EQ (shift.getVoicePitch (7), 0.0);

    // A 28-byte image replaces all seven pitches, so voice 3 takes the fourth value.
    shift.setModuleData (int32Image ({ 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ (shift.getPitch (3), 4);
    shift.setModuleData (int32Image ({ 9, 9, 9, 9, 9, 9, 9, 9 }));   // 32 bytes: ignored
    shift.restorePlayPositions (int32Image ({ 9, 9, 9, 9, 9, 9, 9 }));   // nothing to restore
    // Neither the wrong-sized image nor restorePlayPositions changed the pitches.
    EXPECT_EQ (shift.getPitch (0), 1);

    shift.advanceVoice (0);
    shift.resetVoices();
    // Advancing and resetting leave the stored offsets alone; the shifter has no play position.
    EXPECT_EQ (shift.getPitch (0), 1);

    EXPECT_EQ (shift.getAllowedModes(), juce::Array<int> ({ 1 }));
    for (int type = 0; type <= 3; ++type)
        EXPECT_EQ (shift.isProgressionTypeAllowed (type), type == 0);

    // The copy is the same kind but starts from zero offsets rather than this module's pitches.
    auto copy = shift.clone();
    EXPECT_NE (dynamic_cast<PitchShifterMidiModule*> (copy.get()), nullptr);
    EXPECT_EQ (copy->getVoicePitch (0), 0.0);   // a clone starts from zero offsets
    // No setter here called the callback.
    EXPECT_TRUE (log.reports.empty());
}

TEST (ShiftKind, ParameterMappings)
{
    ModuleContext context;
    // Each case is parameter index, normalized value, code, expected pitch. Codes 0 and 2 span
    // -24..24 (0.75 gives -24 + 0.75 * 48 = 12) and code 1 spans -12..12 (0.75 gives -12 + 0.75 *
    // 24 = 6).
    const std::tuple<int, float, int, int> cases[] = {
        { 3, 0.75f, 0, 12 }, { 3, 0.75f, 1, 6 }, { 3, 0.75f, 2, 12 },
        { 0, 0.0f, 0, -24 }, { 0, 0.0f, 1, -12 }, { 6, 0.5f, 2, 0 }, { 6, 1.0f, 1, 12 }, { 5, 1.0f, 0, 24 },
    };

    for (auto [index, value, code, expected] : cases)
    {
        // A fresh module for each case, so the changed flag starts false.
        PitchShifterMidiModule shift (&context, nullptr);
        shift.setParameter (index, value, code);
        EXPECT_EQ (shift.getPitch (index), expected) << index << " " << value << " " << code;
        EXPECT_TRUE (shift.changed.load());
    }

    PitchShifterMidiModule shift (&context, nullptr);
    shift.setParameter (7, 1.0f, 0);
    shift.setParameter (-1, 1.0f, 0);
    // Indexes outside the seven pitch parameters neither store anything nor set changed.
    EXPECT_FALSE (shift.changed.load());

    for (bool withModes : { false, true })
    {
        // The list is the same with or without modes: indexes 0 to 6, each named with its 1-based
        // voice number.
        const auto names = shift.getParameterNames (withModes);
        ASSERT_EQ (names.size(), 7);
        for (int v = 0; v < 7; ++v)
        {
            EXPECT_EQ (names[v].index, v);
            EXPECT_EQ (names[v].name, "Pitch " + juce::String (v + 1));
        }
    }
}

TEST (ShiftKind, LoadedNoteProgressionFallsBackToNever)
{
    ModuleContext context;
    PitchShifterMidiModule shift (&context, nullptr);
    ProgressionSettings byNote;
    byNote.type = ProgressionType::NoteReceived;
    byNote.seconds = 4.0;

    juce::XmlElement e ("MODULE");
    auto* c = e.createNewChildElement ("MODULE_PARAM");
    c->setAttribute ("id", "saveStateProgression");
    c->setAttribute ("value", blockToStateText (byNote.toMemoryBlock()));
    // The loaded progression type is not one the shifter allows, so it falls back to a default
    // Never; the saved seconds are not kept either, since the whole settings are compared.
    shift.loadState (&e);

    ProgressionSettings expected;
    expected.type = ProgressionType::Never;
    EXPECT_EQ (shift.getProgression(), expected);
}

//==============================================================================
TEST (MidiKind, ReceivedNotesSetVoicePitchesFromTheRoot)
{
    ModuleContext context;
    MidiControllerMidiModule midi (&context, nullptr);
    EXPECT_EQ (midi.getRootNote(), 36);
    // Defaults: root note 36 and progression by received notes.
    EXPECT_EQ (midi.getProgression().type, ProgressionType::NoteReceived);

    // Root 0, octave 3, all pitch classes: a played root sounds as 60.
    const std::pair<int, int> cases[] = { { 36, 60 }, { 43, 67 }, { 20, 44 } };
    // Every voice takes played minus root: 43 gives 7, which sounds as 67; 20 gives -16, which
    // sounds as 44.
    for (auto [played, sounding] : cases)
    {
        midi.handleTriggerNote (juce::MidiMessage::noteOn (1, played, (juce::uint8) 90));
        for (int v = 0; v < 7; ++v)
            EXPECT_EQ (midi.getVoicePitch (v), (double) (played - 36));
        EXPECT_EQ (quantiseToScale (midi.getVoicePitch (0), 0, chromatic, 3), sounding);
    }

    // Note-offs, including note-ons of velocity 0, set nothing.
    midi.handleTriggerNote (juce::MidiMessage::noteOff (1, 70));
    // Raw status 0x90 with velocity 0; voice 0 keeps -16 from the last case (20 - 36).
    midi.handleTriggerNote (juce::MidiMessage (0x90, 70, 0));
    EXPECT_EQ (midi.getVoicePitch (0), -16.0);
}

TEST (MidiKind, ChannelFiltersSelectVoices)
{
    ModuleContext context;
    MidiControllerMidiModule midi (&context, nullptr);

    auto p = midi.getProgression();
    // Voice 0 accepts only channel 2; a filter of 0 lets voice 1 take any channel.
    p.channelFilter[0] = 2;
    p.channelFilter[1] = 0;
    midi.setProgression (p, true);

    // handleTriggerNote returns one selection flag per voice.
    auto selected = midi.handleTriggerNote (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100));
    EXPECT_EQ (midi.getVoicePitch (0), 0.0);
    // Only voice 1 takes the channel 1 note: 40 - 36 = 4.
    EXPECT_EQ (midi.getVoicePitch (1), 4.0);
    EXPECT_FALSE (selected[0]);   // voice 0 plays nothing
    EXPECT_TRUE (selected[1]);

    selected = midi.handleTriggerNote (juce::MidiMessage::noteOn (2, 41, (juce::uint8) 100));
    // A channel 2 note passes both filters, so both voices get 41 - 36 = 5.
    EXPECT_EQ (midi.getVoicePitch (0), 5.0);
    EXPECT_EQ (midi.getVoicePitch (1), 5.0);
    EXPECT_TRUE (selected[0]);
}

TEST (MidiKind, RootNoteAndDataImage)
{
    ModuleContext context;
    ReportLog log;
    MidiControllerMidiModule midi (&context, log.callback());

    midi.setRootNote (200);
    // 200 is beyond the MIDI note range and is refused; the root stays 36.
    EXPECT_EQ (midi.getRootNote(), 36);
    midi.setRootNote (48);
    EXPECT_EQ (midi.getRootNote(), 48);
    // Both calls report immediately, the refused one included, under the name of the requested
    // note.
    ASSERT_EQ (log.reports.size(), 2u);
    EXPECT_EQ (log.reports[0].name, "MIDI root note " + noteNumberToName (200));
    EXPECT_EQ (log.reports[1].name, "MIDI root note C2");

    midi.handleTriggerNote (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100));
    // Seven voice pitches (50 - 48 = 2) followed by the root note: eight int32 values, 32 bytes.
    EXPECT_EQ (midi.getModuleData(), int32Image ({ 2, 2, 2, 2, 2, 2, 2, 48 }));

    // setModuleData takes only a valid root note.
    midi.setModuleData (int32Image ({ 9, 9, 9, 9, 9, 9, 9, 300 }));
    // setModuleData takes only the root and refuses 300; the seven pitch slots are not applied.
    EXPECT_EQ (midi.getRootNote(), 48);
    EXPECT_EQ (midi.getVoicePitch (0), 2.0);
    midi.setModuleData (int32Image ({ 9, 9, 9, 9, 9, 9, 9, 60 }));
    EXPECT_EQ (midi.getRootNote(), 60);
    EXPECT_EQ (midi.getVoicePitch (0), 2.0);

    // The pitches come back through restorePlayPositions.
    midi.restorePlayPositions (int32Image ({ 1, 2, 3, 4, 5, 6, 7, 0 }));
    // restorePlayPositions takes the seven pitches and ignores the root slot, so the root stays
    // 60.
    EXPECT_EQ (midi.getVoicePitch (6), 7.0);
    midi.restorePlayPositions (int32Image ({ 1, 2, 3, 4, 5, 6, 7 }));   // 28 bytes: ignored
    midi.setModuleData (int32Image ({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    // The 36-byte image is ignored as well.
    EXPECT_EQ (midi.getVoicePitch (6), 7.0);
    EXPECT_EQ (midi.getRootNote(), 60);
}

TEST (MidiKind, KindRules)
{
    ModuleContext context;
    MidiControllerMidiModule midi (&context, nullptr);

    EXPECT_EQ (midi.getAllowedModes(), juce::Array<int> ({ 1 }));
    for (int type = 0; type <= 3; ++type)
        EXPECT_EQ (midi.isProgressionTypeAllowed (type), type == 3);
    // The kind has no parameters, so setParameter changes nothing.
    EXPECT_TRUE (midi.getParameterNames (true).isEmpty());
    midi.setParameter (0, 1.0f, 0);
    EXPECT_FALSE (midi.changed.load());

    midi.setRootNote (70);
    midi.handleTriggerNote (juce::MidiMessage::noteOn (1, 75, (juce::uint8) 100));
    auto copy = midi.clone();
    auto* midiCopy = dynamic_cast<MidiControllerMidiModule*> (copy.get());
    ASSERT_NE (midiCopy, nullptr);
    // A clone starts from the default root and zero pitches, not from the source's state.
    EXPECT_EQ (midiCopy->getRootNote(), 36);
    EXPECT_EQ (midiCopy->getVoicePitch (0), 0.0);

    // A saved state brings back root and pitches.
    midi.saveState();
    MidiControllerMidiModule loaded (&context, nullptr);
    loaded.loadState (midi.createStateElementCopy().get());
    EXPECT_EQ (loaded.getRootNote(), 70);
    EXPECT_EQ (loaded.getVoicePitch (3), 5.0);
}
