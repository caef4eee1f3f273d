// The built-in presets: the list, the form and values of their texts, what
// they load as, their pre-assigned parameters and client parameter sets, and
// loading them through the processor.

#include "Presets.h"

#include "PitchSequencerManager.h"
#include "XmlText.h"

#include "../processor/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace
{
    using Manager = PitchSequencerManager;
    // Mode numbers as a chain slot stores them: 1 generates, 2 transposes, 3 branches. They are
    // compared with the module's stored saveStateModuleType parameter and with
    // Manager::getModuleMode.
    constexpr int generate = 1, transpose = 2, branch = 3;

    // One chain slot as a module kind paired with its mode. The defaulted == lets whole chains
    // compare as vectors inside EXPECT_EQ, and PrintTo below formats each slot in failure output.
    struct Slot
    {
        int kind, mode;
        bool operator== (const Slot&) const = default;
    };

    // "kind/mode" in failure messages.
    [[maybe_unused]] void PrintTo (const Slot& s, std::ostream* os) { *os << s.kind << "/" << s.mode; }

    // What one stock preset must be, in list order. The fields after chain have defaults, so short
    // entries stop early. For example, "Init" gives only name, description, products, client
    // product and chain, and takes syncing 2, one looper, no glide, all directions 0 and no
    // assignments.
    struct Expected
    {
        const char* name;
        const char* description;           // empty: none
        // Product numbers the preset is listed under, compared in order. 1 is the chain page; 2
        // and 3 are the two client pages, as EachPageModeListsItsRecords slices them.
        std::vector<int> products;
        // When nonzero, it also picks the client text's root tag: 3 selects one tag and any other
        // nonzero value selects the other.
        int clientProduct;                 // 0: no client state
        std::vector<Slot> chain;
        // Expected both as the stored saveStatePlaybackSyncing value and as the manager's
        // playbackSyncing after loading.
        int syncing = 2;
        int loopers = 1;
        // Slide time in seconds. The text check accepts only "0" or "0.1", so any nonzero value
        // here is expected to be written as "0.1".
        double glide = 0.0;
        // Reverse setting for each of the seven loopers, in looper order. Value-initialised to all
        // zeros when an entry omits it.
        std::array<int, 7> directions {};
        // Count of ASSIGNMENT elements. Any nonzero count also makes the expected tag order end in
        // ASSIGNMENT.
        int numAssignments = 0;
    };

    // The twenty-nine records in the order getStockPresets must return them. The function-local
    // static is built on first use and shared by every test here.
    const std::vector<Expected>& expectedList()
    {
        static const std::vector<Expected> list {
            { "(FH) Dense Pseudo-verb", "", { 3 }, 3, { { Manager::Randomizer, generate } }, 2, 3, 0.1, { 0, 2, 0, 0, 0, 0, 0 } },
            { "(GT) Sliding Loops", "", { 2 }, 2, { { Manager::StepSequencer, generate } }, 2, 3, 0.1 },
            { "Random Octave per Loop", "", { 2, 3 }, 0, { { Manager::Randomizer, generate } }, 2, 3 },
            { "Pseudo-shimmer", "", { 2, 3 }, 0, { { Manager::PitchShifter, generate } }, 2, 3 },
            { "Octaves are Reversed", "", { 2, 3 }, 0, { { Manager::PitchShifter, generate } }, 2, 5, 0.0, { 2, 1, 2, 1, 2, 0, 0 } },
            { "Offset Looper Positions", "", { 2, 3 }, 0, { { Manager::StepSequencer, generate } }, 2, 3 },
            { "Hemiolic Sequence", "", { 2, 3 }, 0, { { Manager::StepSequencer, generate } }, 2, 5 },
            { "Init", "", { 1 }, 0, { { Manager::StepSequencer, generate } } },
            { "Basic Morph", "Generative Morph sequencer initialized to root notes", { 1 }, 0,
              { { Manager::TuringMachine, generate } }, 1 },
            { "Implied Chord Progression", "Transposing generative sequencer", { 1 }, 0,
              { { Manager::Squares, generate }, { Manager::StepSequencer, transpose } } },
            { "Random Octave Jumps", "Transposes incoming MIDI", { 1 }, 0, { { Manager::Randomizer, transpose } } },
            { "Phasing Loops", "Complex generative sequencer", { 1 }, 0,
              { { Manager::StepSequencer, generate }, { Manager::StepSequencer, generate }, { Manager::StepSequencer, generate } } },
            { "Play Along With Me", "Generative sequencer following incoming MIDI", { 1 }, 0,
              { { Manager::StepSequencer, generate } } },
            { "Pseudo-Arpeggiator", "Transposes incoming MIDI", { 1 }, 0, { { Manager::Squares, transpose } } },
            { "Rhythmic Melodic Sequence", "Beat clocking another sequencer", { 1 }, 0,
              { { Manager::Rhythm, generate }, { Manager::TuringMachine, generate } } },
            { "Irregular Resets", "Beat resetting another sequencer", { 1 }, 0,
              { { Manager::Rhythm, generate }, { Manager::StepSequencer, generate } } },
            { "Rhythmic Quantizer", "Conforms incoming MIDI to a rhythm", { 1 }, 0, { { Manager::Rhythm, transpose } } },
            { "Add Trills", "Transposing incoming MIDI", { 1 }, 0, { { Manager::Brownian, transpose } } },
            { "Brownian Chords", "Generates random chords", { 1 }, 0,
              { { Manager::Brownian, generate }, { Manager::Chord, transpose } } },
            { "Randomly Advancing Sequence", "Generative sequencer progressing randomly", { 1 }, 0,
              { { Manager::Rhythm, generate }, { Manager::Probability, transpose }, { Manager::Brownian, generate } } },
            { "Random Chord Extensions", "Adds random chords to incoming MIDI", { 1 }, 0,
              { { Manager::Chord, generate }, { Manager::Probability, transpose } } },
            { "Random Rhythmic Chords", "Turns random sequence into chords", { 1 }, 0,
              { { Manager::Brownian, generate }, { Manager::Rhythm, transpose } } },
            { "Added Glitter", "Adds branching octaves to generative sequence", { 1 }, 0,
              { { Manager::TuringMachine, generate }, { Manager::StepSequencer, branch } } },
            { "Remove Every Third Note", "Affects incoming MIDI", { 1 }, 0, { { Manager::Rhythm, transpose } } },
            { "Rearrange Chord Voicing", "Transposes chord voicing randomly", { 1 }, 0,
              { { Manager::Rhythm, generate }, { Manager::Chord, generate }, { Manager::Randomizer, transpose } } },
            { "Step (Pre-assigned Params)", "", { 1 }, 0, { { Manager::StepSequencer, generate } }, 2, 1, 0.0, {}, 16 },
            { "Morph (Pre-assigned Params)", "", { 1 }, 0, { { Manager::TuringMachine, generate } }, 2, 1, 0.0, {}, 16 },
            { "Weight (Pre-assigned Params)", "", { 1 }, 0, { { Manager::Randomizer, generate } }, 2, 1, 0.0, {}, 8 },
            { "Sum (Pre-assigned Params)", "", { 1 }, 0, { { Manager::Squares, generate } }, 2, 1, 0.0, {}, 8 },
        };
        return list;
    }

    // A preset counts as a client preset when its first product is not 1. Such texts store octave
    // -1 and carry their own scale entries. An empty product list counts as not for a client.
    bool forClient (const Expected& e) { return ! e.products.empty() && e.products[0] != 1; }

    // Builds a Presets store with all four arguments null, only to read its built-in list. The
    // list is returned by value, so each call yields a fresh array.
    juce::Array<Presets::Preset> stockPresets()
    {
        const Presets store (nullptr, nullptr, nullptr, nullptr);
        return store.getStockPresets();
    }

    // Names in list order, so tests can slice them by index.
    juce::StringArray stockNames (const juce::Array<Presets::Preset>& presets)
    {
        juce::StringArray names;
        for (const auto& p : presets)
            names.add (p.name);
        return names;
    }

    // Finds a preset by exact name. On no match it records a non-fatal failure and returns a
    // default-constructed Preset, so the calling test keeps running and fails on its own checks.
    Presets::Preset stockPreset (const juce::String& name)
    {
        for (const auto& p : stockPresets())
            if (p.name == name)
                return p;
        ADD_FAILURE() << "no stock preset " << name;
        return {};
    }

    // Reads the loaded chain back as one slot per module index, from 0 to getNumModules() - 1, in
    // the same form as Expected::chain.
    std::vector<Slot> chainOf (const Manager& m)
    {
        std::vector<Slot> slots;
        for (int i = 0; i < m.getNumModules(); ++i)
            slots.push_back ({ m.getModuleKind (i), m.getModuleMode (i) });
        return slots;
    }

}

//==============================================================================
TEST (StockPresets, ListHoldsTheTwentyNineRecordsInOrder)
{
    const auto presets = stockPresets();
    const auto& expected = expectedList();
    // Fatal on a size mismatch, so the loop below never indexes past the expected list.
    ASSERT_EQ (presets.size(), (int) expected.size());

    for (int i = 0; i < presets.size(); ++i)
    {
        const auto& p = presets.getReference (i);
        const auto& e = expected[(size_t) i];
        SCOPED_TRACE (e.name);

        EXPECT_EQ (p.name, e.name);
        // An absent description and an empty expected string both map to "(none)". A description
        // that is present but empty would therefore give "" and fail against "(none)".
        EXPECT_EQ (p.description.value_or ("(none)"), juce::String (*e.description != 0 ? e.description : "(none)"));
        // Compared as vectors, so order matters: { 2, 3 } does not match { 3, 2 }.
        EXPECT_EQ (std::vector<int> (p.validProducts.begin(), p.validProducts.end()), e.products);
        EXPECT_TRUE (p.data.isNotEmpty());

        // The flag and the optional must agree with each other and with whether the record names a
        // client product.
        EXPECT_EQ (p.hasClientData, e.clientProduct != 0);
        EXPECT_EQ (p.clientData.has_value(), e.clientProduct != 0);
        if (p.clientData)
        {
            const auto client = XmlText::parse (*p.clientData);
            ASSERT_NE (client, nullptr);
            // A product-3 preset must carry one root tag; any other client preset must carry the
            // other.
            EXPECT_EQ (client->getTagName(), e.clientProduct == 3 ? "BVSFernhollow" : "BVSGlasstide");
        }
    }

    // Callers get copies: changing one leaves the store's list as it was.
    auto copy = stockPresets();
    copy.getReference (0).name = "changed";
    EXPECT_EQ (stockPresets()[0].name, "(FH) Dense Pseudo-verb");
}

TEST (StockPresets, EachPageModeListsItsRecords)
{
    // Each page's list is a slice of the ordered list. Index 0 appears only on page 3, index 1
    // only on page 2, indices 2–6 on both client pages, and indices 7–28 on the chain page.
    const auto presets = stockPresets();
    const auto names = stockNames (presets);

    // Keeps list order, so comparing joined strings checks both membership and order.
    auto listedFor = [&] (int product)
    {
        juce::StringArray listed;
        for (const auto& p : presets)
            if (p.validProducts.contains (product))
                listed.add (p.name);
        return listed;
    };

    juce::StringArray chain, glasstide, fernhollow;
    for (int i = 7; i < 29; ++i)
        chain.add (names[i]);
    for (int i = 1; i < 7; ++i)
        glasstide.add (names[i]);
    fernhollow.add (names[0]);
    for (int i = 2; i < 7; ++i)
        fernhollow.add (names[i]);

    EXPECT_EQ (listedFor (1).joinIntoString (", "), chain.joinIntoString (", "));
    EXPECT_EQ (listedFor (2).joinIntoString (", "), glasstide.joinIntoString (", "));
    EXPECT_EQ (listedFor (3).joinIntoString (", "), fernhollow.joinIntoString (", "));
    EXPECT_EQ (chain.size(), 22);
    EXPECT_EQ (glasstide.size(), 6);
    EXPECT_EQ (fernhollow.size(), 6);
}

// The texts themselves: no declaration, the sequence-wide elements a built-in
// preset carries and no others, in order, with the stated values, then the
// chain, then the assignments.
TEST (StockPresets, StateTextsCarryTheStatedElementsAndValues)
{
    const auto presets = stockPresets();

    // Record i is paired with stored preset i; this relies on the order already checked by the
    // first test.
    for (size_t i = 0; i < expectedList().size(); ++i)
    {
        const auto& e = expectedList()[i];
        const auto& text = presets.getReference ((int) i).data;
        SCOPED_TRACE (e.name);

        // Texts carry no XML declaration and start and end with a newline.
        EXPECT_FALSE (text.contains ("<?xml"));
        EXPECT_TRUE (text.startsWith ("\n") && text.endsWith ("\n"));

        const auto data = XmlText::parse (text);
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (data->getTagName(), "Data");

        // Tags in order: PSM..., MODULE..., ASSIGNMENT...
        juce::StringArray tags, ids, values;
        for (auto* child : data->getChildIterator())
        {
            // Consecutive children with the same tag collapse into one entry. "PSM MODULE"
            // therefore means every PSM comes before every MODULE; a PSM after a MODULE would add
            // a third entry.
            if (tags.isEmpty() || tags[tags.size() - 1] != child->getTagName())
                tags.add (child->getTagName());
            if (child->hasTagName ("PSM"))
            {
                // An indexed PSM is recorded as id#index. For example, saveStateLooperReverse with
                // index 3 becomes "saveStateLooperReverse#3".
                ids.add (child->getStringAttribute ("id") + (child->hasAttribute ("index") ? "#" + child->getStringAttribute ("index") : ""));
                values.add (child->getStringAttribute ("value"));
            }
        }
        EXPECT_EQ (tags.joinIntoString (" "), e.numAssignments > 0 ? "PSM MODULE ASSIGNMENT" : "PSM MODULE");

        juce::StringArray expectedIds { "saveStatePlaybackSyncing", "saveStateOctave", "saveStateActiveLooperOrOutputCount",
                                        "saveStateSequenceLengthBars", "saveStateSequencerLengthType" };
        // The octave is stored as 4 for chain presets and -1 for client presets. For "Init" the
        // first five values must read "2, 4, 1, 4, 1".
        juce::StringArray expectedValues { juce::String (e.syncing), forClient (e) ? "-1" : "4", juce::String (e.loopers), "4", "1" };
        // Client presets insert four scale entries between the length type and the slide time:
        // option 3, a has-been-set flag of 1, and quantized pitches 0 and 7.
        if (forClient (e))
        {
            expectedIds.addArray ({ "saveStateScaleOption", "saveStateScaleHasBeenSet",
                                    "saveStateQuantizedPitch#0", "saveStateQuantizedPitch#1" });
            expectedValues.addArray ({ "3", "1", "0", "7" });
        }
        expectedIds.add ("saveStateSlideTimeSeconds");
        expectedValues.add (e.glide == 0.0 ? "0" : "0.1");
        // Seven reverse entries are expected in every text, one per looper, even when all are 0.
        for (int looper = 0; looper < 7; ++looper)
        {
            expectedIds.add ("saveStateLooperReverse#" + juce::String (looper));
            expectedValues.add (juce::String (e.directions[(size_t) looper]));
        }

        EXPECT_EQ (ids.joinIntoString (", "), expectedIds.joinIntoString (", "));
        EXPECT_EQ (values.joinIntoString (", "), expectedValues.joinIntoString (", "));

        // The chain: kinds, slot indexes and the stored modes.
        std::vector<Slot> chain;
        // MODULE index attributes must run 0, 1, 2… in document order.
        int slot = 0;
        for (auto* module : data->getChildWithTagNameIterator ("MODULE"))
        {
            EXPECT_EQ (module->getStringAttribute ("id"), "saveStateModuleType");
            EXPECT_EQ (module->getIntAttribute ("index", -1), slot++);

            // The mode comes from the MODULE_PARAM whose id is saveStateModuleType. If none is
            // found it stays 0, which matches no record, since all expected modes are 1–3.
            int mode = 0;
            for (auto* param : module->getChildWithTagNameIterator ("MODULE_PARAM"))
                if (param->getStringAttribute ("id") == "saveStateModuleType")
                    mode = param->getIntAttribute ("value");
            chain.push_back ({ module->getIntAttribute ("value"), mode });
        }
        EXPECT_EQ (chain, e.chain);
    }
}

// Loaded as a state without a version: the octave comes one lower, the
// chain presets leave scale and root alone, the client presets bring their
// own scale.
TEST (StockPresets, EveryTextLoadsIntoTheStatedChainAndSettings)
{
    const auto presets = stockPresets();

    for (size_t i = 0; i < expectedList().size(); ++i)
    {
        const auto& e = expectedList()[i];
        SCOPED_TRACE (e.name);

        // Each preset loads into a fresh manager whose settings differ from every preset's: root
        // 5, minor scale, syncing 0 and seven loopers. Each check can then show whether the load
        // changed that setting.
        juce::CriticalSection mainLock;
        juce::UndoManager undoManager;
        Manager m (mainLock, &undoManager);
        m.resetForMidiOutput();
        m.setRootNote (5);
        m.setScale ({ 0, 2, 3, 5, 7, 8, 10 }, (int) ScaleOption::Minor);
        m.setPlaybackSyncing (0, true);
        m.setActiveLooperOrOutputCount (7);
        const auto scaleBefore = m.getQuantizedPitches();

        const auto data = XmlText::parse (presets.getReference ((int) i).data);
        ASSERT_NE (data, nullptr);
        ASSERT_TRUE (m.readState (data.get(), false));

        EXPECT_EQ (chainOf (m), e.chain);
        // A stored octave 4 loads as 3. A stored -1 is lowered the same way and clamped, giving 0.
        EXPECT_EQ (m.context.octave, forClient (e) ? 0 : 3);
        // The root note stays at 5 for every preset, client presets included.
        EXPECT_EQ (m.context.rootNote, 5);
        EXPECT_EQ (m.playbackSyncing.load(), e.syncing);
        EXPECT_EQ (m.context.activeLooperOrOutputCount, e.loopers);
        EXPECT_EQ (m.context.sequenceLengthBars, 4);
        EXPECT_EQ (m.context.sequenceLengthType, (int) SequenceLengthType::FreeRunning);
        EXPECT_DOUBLE_EQ (m.slideTimeSeconds.load(), e.glide);
        EXPECT_EQ (m.getLooperDirections(), e.directions);

        // Client presets replace the pitches with 0 and 7 and the scale option with
        // OctavesAndFifths, which the text stores as option "3". Chain presets leave the minor
        // scale set above untouched.
        if (forClient (e))
        {
            EXPECT_EQ (m.getQuantizedPitches(), (juce::Array<int> { 0, 7 }));
            EXPECT_EQ (m.context.scaleOption, (int) ScaleOption::OctavesAndFifths);
        }
        else
        {
            EXPECT_EQ (m.getQuantizedPitches(), scaleBefore);
            EXPECT_EQ (m.context.scaleOption, (int) ScaleOption::Minor);
        }
    }
}

// Slot i is bound to stage i's pitch of the first module: the names match
// what that module calls its parameters.
TEST (StockPresets, PreAssignedPresetsBindStagePitchesOfTheFirstModule)
{
    // count is the number of assignments, first is the first destination index, and step is the
    // gap between destinations. Slot i targets first + i * step; for example, slot 2 of Weight
    // targets 3 + 2 * 2 = 7.
    struct Case { const char* name; int count, first, step; };
    const Case cases[] = { { "Step (Pre-assigned Params)", 16, 4, 1 }, { "Morph (Pre-assigned Params)", 16, 8, 1 },
                           { "Weight (Pre-assigned Params)", 8, 3, 2 }, { "Sum (Pre-assigned Params)", 8, 3, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto data = XmlText::parse (stockPreset (c.name).data);
        ASSERT_NE (data, nullptr);

        juce::CriticalSection mainLock;
        Manager m (mainLock);
        m.resetForMidiOutput();
        ASSERT_TRUE (m.readState (data.get(), false));
        // Parameter names of the first loaded module, used to confirm that each stored assignment
        // name matches that module's own naming.
        const auto parameterNames = m.getModule (0)->getParameterNames (true);

        int i = 0;
        for (auto* a : data->getChildWithTagNameIterator ("ASSIGNMENT"))
        {
            EXPECT_EQ (a->getIntAttribute ("id", -1), i);
            EXPECT_EQ (a->getIntAttribute ("destination", -1), c.first + i * c.step);
            // Names count from 1 while ids count from 0: id 0 is named "1: Step 1 pitch".
            EXPECT_EQ (a->getStringAttribute ("name"), "1: Step " + juce::String (i + 1) + " pitch");
            EXPECT_EQ (a->getIntAttribute ("sequencer", -1), 0);

            bool named = false;
            for (const auto& p : parameterNames)
                named = named || (p.index == c.first + i * c.step && "1: " + p.name == a->getStringAttribute ("name"));
            EXPECT_TRUE (named) << "slot " << i;
            ++i;
        }
        // Pins the exact number of ASSIGNMENT elements, so a missing or extra binding fails.
        EXPECT_EQ (i, c.count);
    }
}

TEST (StockPresets, ClientParameterSetsHoldTheirParametersInOrder)
{
    // attributes lists the root attributes in order, each of which must be "1". ids is the full
    // ordered list of PARAM ids. telling is a subset whose values must match exactly.
    struct Case
    {
        const char* preset;
        const char* tag;
        juce::StringArray attributes;
        juce::StringArray ids;
        std::map<juce::String, juce::String> telling;
    };

    const Case cases[] = {
        { "(FH) Dense Pseudo-verb", "BVSFernhollow",
          { "startRecordingOnTransportStart", "playPauseOnTransport", "instantPlayback" },
          { "bufferLengthSeconds", "bufferLengthSynced", "clockedBufferLength", "clockedLfoSpeed", "clockedLooperSize",
            "crossfadeAmount", "drift", "dryVolume", "duckingOverdubDepth", "externalMotion", "fadeTime",
            "fixedFeedbackOverdubDepth", "highpassFrequency", "holdTime", "lfoSyncedSpeed", "lfoUnsyncedSpeed",
            "looperNum", "looperSize", "looperSizeSynced", "lowpassFrequency", "motionEnd", "motionMode",
            "motionStart", "overdubbingMode", "quantization", "randomSkip", "randomType", "randomVolume",
            "recordingMode", "reversed", "semitone", "spread", "thresholdVolume", "wetVolume", "wowSpeed" },
          { { "looperNum", "3.0" }, { "thresholdVolume", "-30.0" }, { "lowpassFrequency", "15000.0" },
            { "highpassFrequency", "50.0" } } },
        { "(GT) Sliding Loops", "BVSGlasstide", {},
          { "crossfadeWindow", "decayRateSeconds", "dryVolumePercent", "fadeTimeMode", "fadeTimePercentage",
            "fadeTimeSeconds", "highpassFrequency", "liveMode", "looperBufferLengthSeconds",
            "looperBufferLengthSynced", "looperBufferNumber", "lowpassFrequency", "macroDecayRateSeconds",
            "macroLooperBufferLengthSeconds", "macroLooperBufferLengthSynced", "macroMode", "quantization",
            "randomSkipPercentage", "recordingEnabled", "reversePlayback", "semitonePlayback", "slopCoefficient",
            "tempoSynced", "thresholdVolumeDb", "transportControl", "wetVolumePercent" },
          { { "looperBufferNumber", "3.0" }, { "tempoSynced", "1.0" }, { "thresholdVolumeDb", "-30.0" } } },
    };

    // Requires digits on both sides of a point, with an optional minus sign: "3.0" and "-30.0"
    // pass, while "3" or ".5" fail.
    const std::regex decimal ("-?[0-9]+\\.[0-9]+");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        const auto preset = stockPreset (c.preset);
        ASSERT_TRUE (preset.clientData.has_value());
        EXPECT_FALSE (preset.clientData->contains ("<?xml"));

        const auto state = XmlText::parse (*preset.clientData);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getTagName(), c.tag);

        juce::StringArray attributes;
        // Attribute names must appear in the listed order. The product-2 case expects none at all.
        for (int i = 0; i < state->getNumAttributes(); ++i)
        {
            attributes.add (state->getAttributeName (i));
            EXPECT_EQ (state->getAttributeValue (i), "1");
        }
        EXPECT_EQ (attributes.joinIntoString (", "), c.attributes.joinIntoString (", "));

        juce::StringArray ids;
        for (auto* param : state->getChildIterator())
        {
            EXPECT_EQ (param->getTagName(), "PARAM");
            // Each PARAM must have exactly two attributes; id and value are read below.
            EXPECT_EQ (param->getNumAttributes(), 2);
            ids.add (param->getStringAttribute ("id"));

            const auto value = param->getStringAttribute ("value");
            EXPECT_TRUE (std::regex_match (value.toStdString(), decimal)) << value;
            // Only the listed parameters get a value check; all others just need the decimal form.
            if (const auto t = c.telling.find (ids[ids.size() - 1]); t != c.telling.end())
            {
                EXPECT_EQ (value, t->second) << t->first;
            }
        }
        EXPECT_EQ (ids.joinIntoString (", "), c.ids.joinIntoString (", "));
    }
}

//==============================================================================
// Through the processor, as the presets page loads them.
class StockPresetLoad : public ProcessorTest
{
protected:
    // Loads the way the presets page does: the preset is queued, and one block is run so the
    // queued load is applied. Passing false for withClientData sends an empty optional even when
    // the preset has client text.
    void load (const juce::String& name, bool withClientData)
    {
        const auto preset = stockPreset (name);
        processor->queuePresetLoad (preset.name, preset.data,
                                    withClientData ? preset.clientData : std::optional<juce::String>());
        runBlocks (1);
    }
};

TEST_F (StockPresetLoad, InitGivesOneStepInOctaveThreeAndKeepsScaleAndRoot)
{
    // The starting state differs from Init: an extra Chord module, root 2 and minor pentatonic.
    // Init must replace the chain but keep the root and scale.
    processor->prepareToPlay (48000.0, 512);
    processor->selectMidiOutput (false);
    processor->manager.addModule (Manager::Chord, true);
    processor->manager.setRootNote (2);
    processor->manager.setScale ({ 0, 3, 5, 7, 10 }, (int) ScaleOption::MinorPentatonic);
    const auto scaleBefore = processor->manager.getQuantizedPitches();

    load ("Init", false);

    EXPECT_EQ (chainOf (processor->manager), (std::vector<Slot> { { Manager::StepSequencer, generate } }));
    EXPECT_EQ (processor->manager.context.octave, 3);
    EXPECT_EQ (processor->manager.context.rootNote, 2);
    EXPECT_EQ (processor->manager.getQuantizedPitches(), scaleBefore);
    EXPECT_EQ (processor->manager.context.scaleOption, (int) ScaleOption::MinorPentatonic);
    // The load is recorded as a single undo step with this description.
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "preset load");
    EXPECT_EQ (processor->presetStore.currentPresetName.value_or (""), "Init");
}

TEST_F (StockPresetLoad, StepWithPreAssignedParamsBindsParametersOneToSixteen)
{
    processor->prepareToPlay (48000.0, 512);
    processor->selectMidiOutput (false);

    load ("Step (Pre-assigned Params)", false);

    // Checks all 32 assignment slots: the first 16 must be active and the rest inactive.
    // Destination i + 4 matches Step's first 4 and step 1 in the test above.
    for (int i = 0; i < 32; ++i)
    {
        const auto slot = processor->getAssignment (i);
        SCOPED_TRACE (i);
        EXPECT_EQ (slot.active, i < 16);
        if (i < 16)
        {
            EXPECT_EQ (slot.sequencerIndex.value_or (-1), 0);
            EXPECT_EQ (slot.destinationId, i + 4);
            EXPECT_EQ (slot.displayName, "1: Step " + juce::String (i + 1) + " pitch");
        }
    }
}

// The client presets store "no octave" (-1), which the loader lowers like
// every stored octave and clamps to 0. That is harmless: a linked client is
// sent no octave at all, only the module's data, whose pitches are signed
// offsets; the octave places notes only where the plug-in plays them itself.
TEST_F (StockPresetLoad, ClientPresetReachesTheClientUnchangedByTheLoweredOctave)
{
    // Links a peer and routes output to client destination 3, which leaves the octave at -1 before
    // the load.
    linkToPeer ("fernhollow", 42);
    processor->connectToClientDestination (3);
    ASSERT_EQ (processor->manager.context.octave, -1);

    const auto preset = stockPreset ("(FH) Dense Pseudo-verb");
    load (preset.name, true);
    EXPECT_EQ (processor->manager.context.octave, 0);

    // The module data the preset stores, as the loaded module gives it.
    juce::MemoryBlock stored;
    {
        const auto data = XmlText::parse (preset.data);
        ASSERT_NE (data, nullptr);
        // Reads the serialized module data from the first MODULE's parameters. A failed base64
        // decode stops the test.
        for (auto* param : data->getChildByName ("MODULE")->getChildIterator())
            if (param->getStringAttribute ("id") == "saveStateSerializedModuleData")
            {
                ASSERT_TRUE (stored.fromBase64Encoding (param->getStringAttribute ("value")));
            }
    }
    // Pins the decoded size, so a changed stored module fails here before the peer comparison.
    ASSERT_EQ (stored.getSize(), 352u);

    // Waits for a module config for a Randomizer whose data equals the stored bytes, showing that
    // the lowered octave did not alter what the client receives.
    ASSERT_TRUE (peer->waitUntil ([&]
    {
        for (auto& m : messagesOfType (*peer, QuillonMessage::ModuleConfig))
            if (m.moduleKind == Manager::Randomizer && m.moduleData == stored)
                return true;
        return false;
    }, generousWaitMs));

    // The preset-load message must then arrive with the preset's name and its client text exactly
    // as stored.
    ASSERT_TRUE (peer->waitUntil ([&] { return ! messagesOfType (*peer, QuillonMessage::PresetLoad).empty(); },
                                  generousWaitMs));
    const auto sent = messagesOfType (*peer, QuillonMessage::PresetLoad).front();
    EXPECT_EQ (sent.presetName, preset.name);
    EXPECT_EQ (sent.presetClientState, *preset.clientData);
}
