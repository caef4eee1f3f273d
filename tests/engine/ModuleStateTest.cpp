/*
 * Tests how a module saves and loads its state, and the helpers that write state values as text.
 * The state is an XML element whose MODULE_PARAM children each hold an id and a value. The fixture
 * builds a TestModuleKind from a context and a report-log callback. Local helpers build elements
 * from (id, value) pairs and read ids and values back out of them. The tests check the save order
 * of a fresh module, save-then-load round trips, how each bad or out-of-range value is kept,
 * clamped or dropped, and that none of these paths writes a report.
 */
#include "TestModuleKind.h"
#include "ModuleState.h"

#include <gtest/gtest.h>

namespace
{
    using namespace ModuleStateKeys;

    // The exact text a fresh test module saves, with CRLF line ends and the keys in save order. It
    // is compared whole, so changing any default, the key order, the number format or the line
    // ends breaks the first test.
    const char* const freshTestModuleText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<MODULE>\r\n"
        "  <MODULE_PARAM id=\"saveStateModuleType\" value=\"1\"/>\r\n"
        "  <MODULE_PARAM id=\"saveStateGenerateModeKeepOriginalNotes\" value=\"1\"/>\r\n"
        "  <MODULE_PARAM id=\"saveStateGenerateModeResetOnMidi\" value=\"0\"/>\r\n"
        "  <MODULE_PARAM id=\"saveStateGenerateModeGateLengthType\" value=\"1\"/>\r\n"
        "  <MODULE_PARAM id=\"saveStateGenerateModeGateLengthRelativeLength\" value=\"1\"/>\r\n"
        "  <MODULE_PARAM id=\"saveStateGenerateModeGateLengthSecondsLength\" value=\"1\"/>\r\n"
        "  <MODULE_PARAM id=\"saveStateGenerateModeGateLengthSyncedLength\" value=\"9\"/>\r\n"
        "  <MODULE_PARAM id=\"saveStateGenerateModeVelocity\" value=\"0.8\"/>\r\n"
        "  <MODULE_PARAM id=\"saveStateModifyModeTransposeType\" value=\"1\"/>\r\n"
        "  <MODULE_PARAM id=\"saveStateAddingModeKeepOriginalNote\" value=\"1\"/>\r\n"
        "  <MODULE_PARAM id=\"saveStateAddingModeTranposed\" value=\"1\"/>\r\n"
        "  <MODULE_PARAM id=\"saveStateAddingModePolyphonic\" value=\"1\"/>\r\n"
        "  <MODULE_PARAM id=\"saveStateAddingModeGated\" value=\"0\"/>\r\n"
        "  <MODULE_PARAM id=\"saveStateAddingModeProbability\" value=\"1\"/>\r\n"
        "  <MODULE_PARAM id=\"saveStateProgression\" value=\"47.B....DPB............f+C.....................................AD.\"/>\r\n"
        "  <MODULE_PARAM id=\"saveStateSerializedModuleData\" value=\"8............\"/>\r\n"
        "</MODULE>\r\n";

    // An element with the given (id, value) children, in order.
    std::unique_ptr<juce::XmlElement> element (std::initializer_list<std::pair<const char*, juce::String>> children)
    {
        // Uses the same root tag as a saved state, so loadState sees the shape it normally reads.
        auto e = std::make_unique<juce::XmlElement> ("MODULE");
        // Children are added in list order and duplicate ids are kept as separate children, which
        // the repeated-id test relies on.
        for (auto& [id, value] : children)
        {
            auto* c = e->createNewChildElement ("MODULE_PARAM");
            c->setAttribute ("id", id);
            c->setAttribute ("value", value);
        }
        return e;
    }

    // Copies the block's bytes so blocks can be compared by content. A zero-size block gives an
    // empty vector without building a range from its data pointer.
    std::vector<uint8_t> bytesOf (const juce::MemoryBlock& b)
    {
        const auto* p = static_cast<const uint8_t*> (b.getData());
        return b.getSize() == 0 ? std::vector<uint8_t>() : std::vector<uint8_t> (p, p + b.getSize());
    }

    // Returns the ids in document order, so a test can check where a key ended up after a save.
    juce::StringArray childIds (const juce::XmlElement& e)
    {
        juce::StringArray ids;
        for (auto* c : e.getChildIterator())
            ids.add (c->getStringAttribute ("id"));
        return ids;
    }

    // Returns the value of the first child with this id. The "<missing>" result makes an absent
    // key fail a comparison, rather than match an empty value.
    juce::String childValue (const juce::XmlElement& e, const juce::String& id)
    {
        for (auto* c : e.getChildIterator())
            if (c->getStringAttribute ("id") == id)
                return c->getStringAttribute ("value");
        return "<missing>";
    }

    // Members are built in declaration order, so context and log already exist when module is
    // constructed with the address of one and the callback of the other.
    struct ModuleState : public ::testing::Test
    {
        ModuleContext context;
        ReportLog log;
        TestModuleKind module { &context, log.callback() };
    };
}

//==============================================================================
TEST_F (ModuleState, FreshModuleSavesTheSixteenKeysInOrder)
{
    EXPECT_EQ (module.getStateText(), juce::String (freshTestModuleText));

    // Besides the text, checks the element itself: one child per key, and the i-th child's id
    // equals moduleKey (i). The save order is therefore the order of the key table.
    auto e = module.createStateElementCopy();
    ASSERT_EQ (e->getNumChildElements(), numModuleKeys);
    for (int i = 0; i < numModuleKeys; ++i)
        EXPECT_EQ (e->getChildElement (i)->getStringAttribute ("id"), moduleKey (i));
}

TEST (ModuleStateText, Decimals)
{
    // These cases show the format: at most six significant digits, no trailing zeros, and an
    // exponent for very small or very large values. For example, 1/3 becomes "0.333333", 1.0
    // becomes "1" and 123456789 becomes "1.23457e+08".
    const std::pair<double, const char*> cases[] = {
        { 0.8, "0.8" }, { 1.0, "1" }, { 1.0 / 3.0, "0.333333" }, { 1e-7, "1e-07" },
        { 0.1234567, "0.123457" }, { 123456789.0, "1.23457e+08" }, { -2.5, "-2.5" }, { 0.0, "0" },
    };
    for (auto& [value, text] : cases)
        EXPECT_EQ (doubleToStateText (value), text) << value;
}

TEST (ModuleStateText, BlockTextRoundTripsAndMatchesTheFramework)
{
    // A fixed seed, so the random block contents are the same on every run.
    juce::Random r (7);
    // Covers the empty block, sizes 1, 2 and 3 (each remainder of three bytes), and some larger
    // sizes.
    for (int size : { 0, 1, 2, 3, 28, 47, 448 })
    {
        juce::MemoryBlock block ((size_t) size);
        for (int i = 0; i < size; ++i)
            block[i] = (char) r.nextInt (256);

        // Compared by content: the framework's operator== is not safe for empty blocks.
        const auto text = blockToStateText (block);
        EXPECT_EQ (bytesOf (blockFromStateText (text)), bytesOf (block)) << size;

        // Decoding the text with juce::MemoryBlock and encoding it again must give the same text.
        // Text written by either side then reads the same.
        juce::MemoryBlock framework;
        framework.fromBase64Encoding (text);
        EXPECT_EQ (framework.toBase64Encoding(), text) << size;
    }

    // Each malformed text yields an empty block instead of a partial one. Only "1.B." gives a
    // block, of one byte.
    EXPECT_TRUE (blockFromStateText ("47.B....DPB").getSize() == 0);    // declares more than it carries
    EXPECT_EQ (blockFromStateText ("no full stop").getSize(), 0u);
    EXPECT_EQ (blockFromStateText ("-5.AAAAAAAA").getSize(), 0u);
    EXPECT_EQ (blockFromStateText ("99999999999999.AB").getSize(), 0u);
    EXPECT_EQ (blockFromStateText ("2.B").getSize(), 0u);
    EXPECT_EQ (blockFromStateText ("1.B.").getSize(), 1u);
}

// setModuleParam matches a child by tag, id and optional index. It updates the first match,
// appends a new child when nothing matches, and returns that child.
TEST (ModuleStateText, SetModuleParamUpdatesTheFirstMatchOrAppends)
{
    juce::XmlElement parent ("PSM_PARENT");
    // A null parent returns nullptr and creates nothing.
    EXPECT_EQ (setModuleParam (nullptr, "PSM", "a", "1"), nullptr);

    // A child without an index and children with indexes "0" and "1" count as three different
    // children, even though they share the id "a".
    auto* a = setModuleParam (&parent, "PSM", "a", "1");
    auto* a0 = setModuleParam (&parent, "PSM", "a", "x", juce::String ("0"));
    auto* a1 = setModuleParam (&parent, "PSM", "a", "y", juce::String ("1"));
    EXPECT_EQ (parent.getNumChildElements(), 3);

    // Without an index the first child with tag and id "a" is updated. That is a, the first one
    // added.
    EXPECT_EQ (setModuleParam (&parent, "PSM", "a", "2"), a);   // no index: the first "a"
    // Index "1" finds a1 and leaves a0 alone.
    EXPECT_EQ (setModuleParam (&parent, "PSM", "a", "z", juce::String ("1")), a1);
    // The tag is part of the match, so "OTHER" matches no existing child and is appended, making
    // four.
    EXPECT_EQ (setModuleParam (&parent, "OTHER", "a", "3")->getTagName(), "OTHER");
    EXPECT_EQ (parent.getNumChildElements(), 4);

    EXPECT_EQ (a->getStringAttribute ("value"), "2");
    EXPECT_EQ (a0->getStringAttribute ("value"), "x");
    EXPECT_EQ (a1->getStringAttribute ("value"), "z");

    // Attributes in the order id, index, value.
    EXPECT_EQ (a1->getAttributeName (0), "id");
    EXPECT_EQ (a1->getAttributeName (1), "index");
    EXPECT_EQ (a1->getAttributeName (2), "value");
}

//==============================================================================
TEST_F (ModuleState, SaveAndLoadRoundTrip)
{
    // Every group of settings is set away from its default, so the round trip proves each one is
    // saved and restored.
    module.setMode (2, 0, true);
    module.setTransposeType (0, false, true);

    ProgressionSettings p;
    p.type = ProgressionType::NoteReceived;
    p.synced = false;
    p.seconds = 1.25;
    p.channelFilter[3] = 9;
    p.reservedFlag2 = false;
    module.setProgression (p, true);

    GenerateSettings g;
    g.keepOriginalNotes = false;
    g.resetOnIncomingNotes = true;
    g.gateLengthType = GateLengthType::Hold;
    g.relativeLength = 0.5;
    g.secondsLength = 2.5;
    g.syncedLength = 14;
    g.velocity = 0.3;
    module.setGenerateSettings (g, true);

    // An aggregate filled in field order. The test only checks that it survives the round trip.
    BranchSettings b { false, false, true, true, 0.75 };
    module.setBranchSettings (b, true);
    module.pitch = -7;
    module.position = 3;
    // Writes the current values into the state element before it is copied.
    module.saveState();

    // No log callback here. Only the fixture module's log is checked for reports.
    TestModuleKind copy (&context, nullptr);
    // loadState returns true for a non-null element.
    ASSERT_TRUE (copy.loadState (module.createStateElementCopy().get()));
    // Saving again rebuilds the copy's text from the loaded values, so the comparison below covers
    // every key.
    copy.saveState();

    EXPECT_EQ (copy.getStateText(), module.getStateText());
    EXPECT_EQ (copy.getMode(), ModuleMode::Transpose);
    EXPECT_EQ (copy.getTransposeType(), 0);
    EXPECT_EQ (copy.getProgression(), p);
    EXPECT_EQ (copy.getGenerateSettings(), g);
    EXPECT_EQ (copy.getBranchSettings(), b);
    EXPECT_EQ (copy.pitch, -7);
    EXPECT_EQ (copy.position, 3);
    EXPECT_TRUE (copy.restoredAfterSet);   // positions are judged against the loaded data
    EXPECT_TRUE (log.reports.empty());
}

// Each case loads one child. kept says whether the loaded element still holds that child, and
// check tests the resulting value. For example, velocity "5" is clamped to 1.0 and " 0.25xyz"
// reads as 0.25. A synced length of "30" stays in the element but the value keeps 9. Serialized
// data "7.AAAAAAAAAA" is kept without any setData or restore call.
TEST_F (ModuleState, LoadRules)
{
    struct Case
    {
        const char* id;
        juce::String value;
        bool kept;
        std::function<bool (TestModuleKind&)> check;
    };

    const Case cases[] = {
        { "saveStateModuleType", "4", false, [] (auto& m) { return m.getMode() == ModuleMode::Generate; } },
        { "saveStateModuleType", "2", true, [] (auto& m) { return m.getMode() == ModuleMode::Transpose; } },
        { "saveStateGenerateModeGateLengthType", "7", false, [] (auto& m) { return m.getGenerateSettings().gateLengthType == GateLengthType::Relative; } },
        { "saveStateGenerateModeGateLengthType", "3", true, [] (auto& m) { return m.getGenerateSettings().gateLengthType == GateLengthType::Musical; } },
        { "saveStateGenerateModeGateLengthSyncedLength", "30", true, [] (auto& m) { return m.getGenerateSettings().syncedLength == 9; } },
        { "saveStateGenerateModeGateLengthSyncedLength", "22", true, [] (auto& m) { return m.getGenerateSettings().syncedLength == 22; } },
        { "saveStateModifyModeTransposeType", "2", false, [] (auto& m) { return m.getTransposeType() == 1; } },
        { "saveStateModifyModeTransposeType", "0", true, [] (auto& m) { return m.getTransposeType() == 0; } },
        { "saveStateGenerateModeVelocity", "nan", false, [] (auto& m) { return m.getGenerateSettings().velocity == 0.8; } },
        { "saveStateGenerateModeVelocity", "-inf", false, [] (auto& m) { return m.getGenerateSettings().velocity == 0.8; } },
        { "saveStateGenerateModeVelocity", "5", true, [] (auto& m) { return m.getGenerateSettings().velocity == 1.0; } },
        { "saveStateGenerateModeVelocity", " 0.25xyz", true, [] (auto& m) { return m.getGenerateSettings().velocity == 0.25; } },
        { "saveStateGenerateModeGateLengthRelativeLength", "-1", true, [] (auto& m) { return m.getGenerateSettings().relativeLength == 0.0; } },
        { "saveStateGenerateModeGateLengthSecondsLength", "1e300", true, [] (auto& m) { return m.getGenerateSettings().secondsLength == 60.0; } },
        { "saveStateAddingModeProbability", "abc", true, [] (auto& m) { return m.getBranchSettings().probability == 0.0; } },
        { "saveStateAddingModeGated", "3.9", true, [] (auto& m) { return m.getBranchSettings().gated; } },
        { "saveStateGenerateModeKeepOriginalNotes", "-2", true, [] (auto& m) { return ! m.getGenerateSettings().keepOriginalNotes; } },
        { "saveStateSerializedModuleData", "7.AAAAAAAAAA", true, [] (auto& m) { return m.setDataCalls == 0 && m.restoreCalls == 0; } },
        { "saveStateSomethingElse", "1", false, [] (auto&) { return true; } },
    };

    // A new module for each case, so earlier loads cannot affect later ones.
    for (const auto& c : cases)
    {
        TestModuleKind m (&context, log.callback());
        auto e = element ({ { c.id, c.value } });
        // Loading succeeds even when the single value is rejected or the id is unknown.
        ASSERT_TRUE (m.loadState (e.get()));

        auto loaded = m.createStateElementCopy();
        // After a load the element holds only the accepted children.
        EXPECT_EQ (loaded->getNumChildElements(), c.kept ? 1 : 0) << c.id << " = " << c.value;
        EXPECT_TRUE (c.check (m)) << c.id << " = " << c.value;

        // The next save writes the current values and appends the missing keys.
        m.saveState();
        auto saved = m.createStateElementCopy();
        EXPECT_EQ (saved->getNumChildElements(), numModuleKeys);
        if (c.kept)
        {
            EXPECT_EQ (saved->getChildElement (0)->getStringAttribute ("id"), c.id);
        }
    }

    // No case writes a report, and a null element returns false.
    EXPECT_TRUE (log.reports.empty());
    EXPECT_FALSE (module.loadState (nullptr));
}

// Mode value "4" is rejected, so its child is removed on load. On save the other keys keep their
// places and the mode key is appended last, with the current mode "1".
TEST_F (ModuleState, DroppedModeIsAppendedAtTheEndOfTheNextSave)
{
    auto e = module.createStateElementCopy();
    e->getChildElement (0)->setAttribute ("value", "4");
    module.loadState (e.get());
    EXPECT_EQ (module.createStateElementCopy()->getNumChildElements(), numModuleKeys - 1);

    module.saveState();
    auto saved = module.createStateElementCopy();
    const auto ids = childIds (*saved);
    ASSERT_EQ (ids.size(), numModuleKeys);
    EXPECT_EQ (ids[0], "saveStateGenerateModeKeepOriginalNotes");
    EXPECT_EQ (ids[numModuleKeys - 1], "saveStateModuleType");
    EXPECT_EQ (childValue (*saved, "saveStateModuleType"), "1");
}

// With repeated ids the first value (0.3) is used and only one child is kept. Saving and loading
// again then gives 0.3 again.
TEST_F (ModuleState, RepeatedIdsUseTheFirstAndRoundTripStably)
{
    auto e = element ({ { "saveStateGenerateModeVelocity", "0.3" }, { "saveStateGenerateModeVelocity", "0.9" } });
    module.loadState (e.get());
    EXPECT_EQ (module.getGenerateSettings().velocity, 0.3);
    EXPECT_EQ (module.createStateElementCopy()->getNumChildElements(), 1);

    module.saveState();
    TestModuleKind again (&context, nullptr);
    again.loadState (module.createStateElementCopy().get());
    EXPECT_EQ (again.getGenerateSettings().velocity, 0.3);
}

// The module is given a list of allowed progression types. A stored type outside that list resets
// the whole progression to defaults with only the type changed, so the stored seconds and channel
// filter are lost. An allowed type loads unchanged.
TEST_F (ModuleState, DisallowedProgressionFallsBackToDefaults)
{
    struct Case
    {
        std::vector<int> allowed;
        ProgressionType expected;
    };

    const Case cases[] = {
        { { 0 }, ProgressionType::Never },
        { { 3 }, ProgressionType::NoteReceived },
        { { 1 }, ProgressionType::LoopFinishes },
        { { 1, 2 }, ProgressionType::TimePeriod },
        { { 0, 1, 3 }, ProgressionType::Never },
    };

    ProgressionSettings stored;
    stored.type = ProgressionType::NoteReceived;
    stored.seconds = 3.0;
    stored.channelFilter[0] = 4;

    for (auto type : { ProgressionType::NoteReceived, ProgressionType::TimePeriod })
    {
        stored.type = type;
        // One element per stored type, reused for every allowed list.
        auto e = element ({ { "saveStateProgression", blockToStateText (stored.toMemoryBlock()) } });

        for (const auto& c : cases)
        {
            TestModuleKind m (&context, nullptr, (int) c.allowed[0], c.allowed);
            m.loadState (e.get());

            if (std::find (c.allowed.begin(), c.allowed.end(), (int) type) != c.allowed.end())
            {
                EXPECT_EQ (m.getProgression(), stored);
                continue;
            }

            ProgressionSettings expected;
            expected.type = c.expected;
            EXPECT_EQ (m.getProgression(), expected) << (int) type << " into " << (int) c.expected;
        }
    }
}

// Loading mode "3" goes through the mode setter. The sounding note moves to the released list and
// the initial branch voices are created. No report is written and no timer starts.
TEST_F (ModuleState, LoadingBranchModeGoesThroughTheModeSetterSilently)
{
    // A sounding note, so the test can see the mode setter release it.
    module.sounding().push_back (GeneratedNote());
    auto e = element ({ { "saveStateModuleType", "3" }, { "saveStateProgression", blockToStateText (ProgressionSettings().toMemoryBlock()) } });

    module.loadState (e.get());
    EXPECT_EQ (module.getMode(), ModuleMode::Branch);
    EXPECT_EQ (module.getNumBranchVoices(), MidiModule::numInitialBranchVoices);
    EXPECT_TRUE (module.sounding().empty());
    EXPECT_EQ (module.released().size(), 1u);
    EXPECT_TRUE (log.reports.empty());
    EXPECT_FALSE (module.isTimerRunning());

    // And leaving it again frees the voices.
    module.loadState (element ({ { "saveStateModuleType", "1" } }).get());
    EXPECT_EQ (module.getNumBranchVoices(), 0);
}

// The gate type is judged against the progression from the same element, even though the gate key
// comes first. Mirror ("4") under the default timed progression is rejected and the gate stays
// Relative. Hold ("5") under NoteReceived is accepted.
TEST_F (ModuleState, MirrorGateUnderTimedProgressionIsNotLoaded)
{
    ProgressionSettings timed;
    auto e = element ({ { "saveStateGenerateModeGateLengthType", "4" },
                        { "saveStateProgression", blockToStateText (timed.toMemoryBlock()) } });
    module.loadState (e.get());
    EXPECT_EQ (module.getGenerateSettings().gateLengthType, GateLengthType::Relative);

    ProgressionSettings byNote;
    byNote.type = ProgressionType::NoteReceived;
    auto e2 = element ({ { "saveStateGenerateModeGateLengthType", "5" },
                         { "saveStateProgression", blockToStateText (byNote.toMemoryBlock()) } });
    module.loadState (e2.get());
    EXPECT_EQ (module.getGenerateSettings().gateLengthType, GateLengthType::Hold);
}

// Loading from text raises the changed flag.
TEST_F (ModuleState, LoadFromTextRaisesTheChangedFlag)
{
    TestModuleKind source (&context, nullptr);
    source.setMode (2, 0, true);
    source.saveState();

    module.loadStateFromText (source.getStateText());
    EXPECT_EQ (module.getMode(), ModuleMode::Transpose);
    // exchange (false) reads the flag and clears it, so the check below sees only raises from the
    // later loads.
    EXPECT_TRUE (module.changed.exchange (false));

    // Text that does not parse as XML, and empty text, leave the mode and the changed flag as they
    // were.
    module.loadStateFromText ("not xml <<<");
    module.loadStateFromText ({});
    EXPECT_FALSE (module.changed.load());
    EXPECT_EQ (module.getMode(), ModuleMode::Transpose);
}

// After loading a copy of its own element, the module's state text must match the text saved
// before the load.
TEST_F (ModuleState, LoadingItsOwnElementKeepsTheState)
{
    module.setMode (2, 0, true);
    module.saveState();
    const auto before = module.getStateText();

    // Hand the module a pointer to the element it rebuilds while loading.
    auto copy = module.createStateElementCopy();
    module.loadState (copy.get());
    EXPECT_EQ (module.getStateText(), before);
}
