/*
 * These tests check a random walk over seven voices, each moving up or down by scale degrees
 * according to a fall chance, with limits that wrap or cascade and a history of voice 0. The data
 * image is 168 bytes. setModuleData takes only the settings fields and restorePlayPositions only
 * the position fields, which is why the fixture's edit() passes each change through both. Named
 * setters either report to the log or leave a pending change name. Parameters map a 0..1 value
 * onto the same fields.
 */
#include "kinds/BrownianMidiModule.h"
#include "LittleEndian.h"
#include "TestModuleKind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace
{
    struct BrownianKind : public ::testing::Test
    {
        ModuleContext context;
        ReportLog log;
        // The module reports through the log's callback, so tests can read each report's name.
        BrownianMidiModule walk { &context, log.callback() };

        // Neither loader takes every field alone, so an edit of a copy is sent through both.
        void edit (const std::function<void (BrownianData&)>& change)
        {
            auto d = walk.getData();
            change (d);
            walk.restorePlayPositions (d.toImage());
            walk.setModuleData (d.toImage());
        }

        // Fall chance 1 steps every free voice down, 0 steps it up.
        void alwaysDown() { edit ([] (auto& d) { d.fallProbability = 1.0; }); }
        void alwaysUp()   { edit ([] (auto& d) { d.fallProbability = 0.0; }); }

        int value (int voice = 0) const { return walk.getData().values[voice]; }
        bool cascading (int voice = 0) const { return walk.getData().cascading[voice]; }

        // Each step advances one voice and records its value, so limits and cascades can be read
        // as a sequence.
        std::vector<int> walkVoice (int steps, int voice = 0)
        {
            std::vector<int> values;
            for (int i = 0; i < steps; ++i)
            {
                walk.advanceVoice (voice);
                values.push_back (value (voice));
            }
            return values;
        }
    };

    // setSize with true zero-fills when the block grows, which makes images 1 byte too long or too
    // short for the refusal checks.
    juce::MemoryBlock resized (const juce::MemoryBlock& image, size_t size)
    {
        juce::MemoryBlock block (image);
        block.setSize (size, true);
        return block;
    }
}

//==============================================================================
TEST_F (BrownianKind, NewModule)
{
    const auto d = walk.getData();
    EXPECT_EQ (d, BrownianData());
    EXPECT_EQ (d.fallProbability, 0.65);
    EXPECT_EQ (d.upStep, 4);
    EXPECT_EQ (d.downStep, 1);
    EXPECT_EQ (d.rangeTop, 7);
    EXPECT_EQ (d.rangeBottom, -7);
    EXPECT_EQ (d.limitMode, 0);

    // Only modes 1 and 2 are allowed, progression type 0 is refused, and the default progression
    // is TimePeriod with no steps.
    EXPECT_TRUE (walk.isTransposeTypeFixed());
    EXPECT_EQ (walk.getAllowedModes(), juce::Array<int> ({ 1, 2 }));
    EXPECT_FALSE (walk.isProgressionTypeAllowed (0));
    EXPECT_TRUE (walk.isProgressionTypeAllowed (3));
    EXPECT_EQ (walk.getProgression().type, ProgressionType::TimePeriod);
    EXPECT_EQ (walk.getNumSteps(), 0);
    EXPECT_EQ (walk.getStepGateFactor(), 1.0);

    auto e = walk.createStateElementCopy();
    EXPECT_TRUE (e->getChildElement (15)->getStringAttribute ("value").startsWith ("168."));
    // A new module has sent no reports.
    EXPECT_TRUE (log.reports.empty());
}

TEST_F (BrownianKind, LimitsWrapAndCascade)
{
    // Up from 5 stops on the top, the next push wraps to the centre.
    alwaysUp();
    edit ([] (auto& d) { d.values[0] = 5; });
    // Range top is 7 and the up step 4. 5 + 4 stops at 7, the next push from 7 wraps to 0, and 0 +
    // 4 gives 4.
    EXPECT_EQ (walkVoice (3), (std::vector<int> { 7, 0, 4 }));

    // In cascade mode it bounces to top - down step and walks back to 0,
    // one down step at a time, then walks freely again.
    walk.setLimitMode (BrownianLimitMode::Cascade, true);
    edit ([] (auto& d) { d.values[0] = 5; });
    // In cascade, 7 bounces to 7 - 1 = 6 and starts cascading. The following steps go down by 1
    // even though the fall chance is still 0.
    EXPECT_EQ (walkVoice (2), (std::vector<int> { 7, 6 }));
    EXPECT_TRUE (cascading());
    EXPECT_EQ (walkVoice (6), (std::vector<int> { 5, 4, 3, 2, 1, 0 }));
    EXPECT_FALSE (cascading());
    EXPECT_EQ (walkVoice (1), (std::vector<int> { 4 }));

    // Down past the bottom: bottom + up step, then up until 0 or above.
    alwaysDown();
    edit ([] (auto& d) { d.values[0] = -7; d.cascading[0] = false; });
    // From -7, -7 - 1 falls past the bottom, so the voice jumps to -7 + 4 = -3 and cascades. Then
    // -3 + 4 = 1 ends the cascade, and a free fall gives 0.
    EXPECT_EQ (walkVoice (1), (std::vector<int> { -3 }));
    EXPECT_TRUE (cascading());
    EXPECT_EQ (walkVoice (1), (std::vector<int> { 1 }));
    EXPECT_FALSE (cascading());
    EXPECT_EQ (walkVoice (1), (std::vector<int> { 0 }));

    // Down past the bottom in wrap mode: 0.
    walk.setLimitMode (BrownianLimitMode::Wrap, true);
    edit ([] (auto& d) { d.values[0] = -6; });
    // -6 - 1 lands exactly on the bottom -7; only the next fall goes past it, and that wraps to 0.
    EXPECT_EQ (walkVoice (2), (std::vector<int> { -7, 0 }));

    // Back inside from a limit, a voice stays where the step took it.
    alwaysUp();
    edit ([] (auto& d) { d.values[0] = -7; });
    // A voice at the bottom stepping inward just moves: -7 + 4 = -3.
    EXPECT_EQ (walkVoice (1), (std::vector<int> { -3 }));

    // An unknown limit mode is refused (it would let a pushed voice walk
    // off for good): the current one stays.
    edit ([] (auto& d) { d.limitMode = 5; d.values[0] = 7; });
    EXPECT_EQ (walk.getData().limitMode, (int) BrownianLimitMode::Wrap);
    // The mode stays Wrap, so 7 pushed up wraps to 0 and then climbs to 4.
    EXPECT_EQ (walkVoice (2), (std::vector<int> { 0, 4 }));
}

TEST_F (BrownianKind, FreeStepsFollowSeededDraws)
{
    edit ([] (auto& d)
    {
        d.upStep = 3;
        d.downStep = 2;
    });

    // Seeding the module's generator and a replay generator alike lets the test predict each draw.
    walk.getRandom().setSeed (2024);
    juce::Random replay (2024);
    int downs = 0;

    // Each round starts at the centre (a reset draws nothing), so no step
    // meets a limit.
    for (int round = 0; round < 200; ++round)
    {
        walk.resetVoices();
        for (int v = 0; v < 7; ++v)
        {
            walk.advanceVoice (v);
            // A step falls when the draw is not above 0.65; each voice step uses exactly one draw.
            const bool down = ! (replay.nextDouble() > 0.65);
            downs += down ? 1 : 0;
            ASSERT_EQ (value (v), down ? -2 : 3) << round << " voice " << v;
        }
    }

    // 200 rounds of 7 voices make 1400 draws.
    EXPECT_NEAR (downs / 1400.0, 0.65, 0.05);

    // Voices outside 0..6 draw nothing.
    walk.advanceVoice (7);
    walk.advanceVoice (-1);
    // Had either out-of-range voice drawn, the two generators would now differ.
    EXPECT_EQ (walk.getRandom().nextDouble(), replay.nextDouble());
}

TEST_F (BrownianKind, VoicePitchInSemitones)
{
    struct Case { int degrees; double pitch; };
    // Pitch is 12 × octave plus a seven-entry degree table, with the octave found by floor
    // division. For example, -1 is octave -1 and degree 6, giving -12 + 10.5 = -1.5, and 15 is 24
    // + 1.5 = 25.5.
    const Case cases[] = { { 0, 0.0 }, { 1, 1.5 }, { 6, 10.5 }, { 7, 12.0 }, { 8, 13.5 },
                           { -1, -1.5 }, { -7, -12.0 }, { -8, -13.5 }, { 15, 25.5 } };

    for (const auto& c : cases)
    {
        edit ([&] (auto& d) { d.values[3] = c.degrees; });
        EXPECT_EQ (walk.getVoicePitch (3), c.pitch) << c.degrees;
    }

    EXPECT_EQ (walk.getVoicePitch (7), 0.0);
    EXPECT_EQ (walk.getVoicePitch (-1), 0.0);

    // Even the lowest int gives a finite pitch.
    edit ([] (auto& d) { d.values[0] = std::numeric_limits<int>::min(); });
    EXPECT_TRUE (std::isfinite (walk.getVoicePitch (0)));

    // In Transpose mode the transposition becomes semitones.
    walk.setMode (2, 0, true);
    ASSERT_EQ (walk.getTransposeType(), 1);
    walk.getVoicePitch (0);
    EXPECT_EQ (walk.getTransposeType(), 0);
}

TEST_F (BrownianKind, HistoryAndResets)
{
    alwaysUp();
    // A top of 100 keeps every step free, so voice 0 climbs 4, 8, 12.
    edit ([] (auto& d) { d.rangeTop = 100; });
    const auto counter = walk.getData().historyCounter;

    walk.advanceVoice (0);
    walk.advanceVoice (1);   // only voice 0 is remembered
    walk.advanceVoice (0);
    walk.advanceVoice (0);

    auto d = walk.getData();
    // The newest entry is index 9, and the three voice-0 steps fill indices 7 to 9.
    EXPECT_EQ (d.history[7], 4);
    EXPECT_EQ (d.history[8], 8);
    EXPECT_EQ (d.history[9], 12);
    EXPECT_EQ (d.history[6], 0);
    EXPECT_EQ (d.historyCounter, counter + 3);

    // The reset zeroes every voice and counts as one more history entry. The newest entry reads 0
    // while index 8 keeps 8.
    walk.resetVoices();
    d = walk.getData();
    for (int v = 0; v < 7; ++v)
        EXPECT_EQ (d.values[v], 0);
    EXPECT_EQ (d.history[9], 0);
    EXPECT_EQ (d.history[8], 8);
    EXPECT_EQ (d.historyCounter, counter + 4);

    // A cascade survives a reset: the next step moves up and ends it.
    walk.setLimitMode (BrownianLimitMode::Cascade, true);
    // values[2] = -3 with a cascade under way; the reset zeroes the value but keeps the flag.
    edit ([] (auto& walkData) { walkData.cascading[2] = true; walkData.values[2] = -3; });
    walk.resetVoices();
    EXPECT_TRUE (cascading (2));
    walk.advanceVoice (2);
    // 0 + 4 = 4 is at or above 0, which ends the cascade.
    EXPECT_EQ (value (2), 4);
    EXPECT_FALSE (cascading (2));
}

TEST_F (BrownianKind, TheEditorTakesTheStepsSinceItsLastRead)
{
    alwaysUp();
    edit ([] (auto& d) { d.rangeTop = 100; });

    // The first read only brings the editor up to date; its count is not checked.
    int numNew = -1;
    walk.takeNewHistory (numNew);

    walk.advanceVoice (0);
    walk.advanceVoice (3);   // other voices are not in the history
    walk.advanceVoice (0);
    const auto image = walk.getModuleData();

    auto d = walk.takeNewHistory (numNew);
    // Only the two voice-0 steps count, newest last: 4, then 8.
    EXPECT_EQ (numNew, 2);
    EXPECT_EQ (d.history[9], 8);
    EXPECT_EQ (d.history[8], 4);
    // The editor's reading leaves the image, counter included, as it was.
    EXPECT_EQ (walk.getModuleData(), image);

    walk.takeNewHistory (numNew);
    EXPECT_EQ (numNew, 0);

    // More steps than the history keeps, a reset among them.
    for (int i = 0; i < 24; ++i)
        walk.advanceVoice (0);
    walk.resetVoices();
    d = walk.takeNewHistory (numNew);
    // Twenty-four steps plus the reset make 25, counted in full even past what the history holds.
    EXPECT_EQ (numNew, 25);
    EXPECT_EQ (d.history[9], 0);

    // Restored positions (undo, a loaded state) are new as a whole, however
    // far their counter lies from the last read.
    edit ([] (auto& e) { e.historyCounter = -5; e.history[9] = 3; });
    d = walk.takeNewHistory (numNew);
    // A restored counter of -5 makes the whole history count as new.
    EXPECT_EQ (numNew, BrownianData::historySize);
    EXPECT_EQ (d.history[9], 3);
    walk.advanceVoice (0);
    walk.takeNewHistory (numNew);
    EXPECT_EQ (numNew, 1);
}

TEST_F (BrownianKind, DataImageLayout)
{
    BrownianData d;
    d.fallProbability = 0.5;
    d.upStep = 3;
    d.downStep = 2;
    d.values[6] = -5;
    d.rangeTop = 6;
    d.rangeBottom = -4;
    d.history[9] = 0x01020304;
    d.historyCounter = 12;
    d.limitMode = 1;
    d.cascading[3] = true;

    const auto image = d.toImage();
    ASSERT_EQ (image.getSize(), 168u);
    // The image is read as raw bytes and, through LittleEndianReader, as little-endian integers
    // and doubles.
    const auto* bytes = static_cast<const uint8_t*> (image.getData());
    LittleEndianReader r (image);

    // fallProbability is a little-endian double at offset 0, so 0.5 puts 0xE0 and 0x3F in its top
    // two bytes.
    EXPECT_EQ (bytes[6], 0xE0);
    EXPECT_EQ (bytes[7], 0x3F);
    // The steps sit at 8 and 12 and the seven values at 16, so values[6] is at 16 + 24. The range
    // follows at 44 and 48.
    EXPECT_EQ (r.readInt32 (8), 3);
    EXPECT_EQ (r.readInt32 (12), 2);
    EXPECT_EQ (r.readInt32 (16 + 24), -5);
    EXPECT_EQ (r.readInt32 (44), 6);
    EXPECT_EQ (r.readInt32 (48), -4);
    // The history ints run from 52 to 91, so history[9] = 0x01020304 puts 0x04 first at 88 and
    // 0x01 last at 91.
    EXPECT_EQ (bytes[88], 0x04);
    EXPECT_EQ (bytes[91], 0x01);
    // Next come the counter at 92, limitMode at 96 and seven cascading bytes from 100
    // (cascading[3] at 103). Bytes 107 to 111 are zero, and the degree table of seven doubles
    // fills 112 to 167.
    EXPECT_EQ (r.readInt32 (92), 12);
    EXPECT_EQ (r.readInt32 (96), 1);
    EXPECT_EQ (bytes[103], 1);
    EXPECT_EQ (bytes[100], 0);
    for (size_t i = 107; i < 112; ++i)
        EXPECT_EQ (bytes[i], 0) << i;
    const double table[] = { 0, 1.5, 3.5, 5.5, 7, 8.5, 10.5 };
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (r.readFloat64 (112 + 8 * (size_t) k), table[k]);

    EXPECT_EQ (BrownianData::fromImage (image), d);
}

TEST_F (BrownianKind, SettingsAndPositionsComeFromDifferentFields)
{
    BrownianData sent;
    sent.fallProbability = 0.2;
    sent.upStep = 2;
    sent.downStep = 5;
    sent.rangeTop = 3;
    sent.rangeBottom = -9;
    sent.limitMode = 1;
    sent.values[1] = 2;
    sent.cascading[1] = true;
    sent.history[0] = 9;
    sent.historyCounter = 40;
    sent.degreeTable[1] = 99.0;

    // setModuleData takes the settings fields and leaves the positions and the degree table as
    // they were.
    walk.setModuleData (sent.toImage());
    auto d = walk.getData();
    EXPECT_EQ (d.fallProbability, 0.2);
    EXPECT_EQ (d.upStep, 2);
    EXPECT_EQ (d.downStep, 5);
    EXPECT_EQ (d.rangeTop, 3);
    EXPECT_EQ (d.rangeBottom, -9);
    EXPECT_EQ (d.limitMode, 1);
    EXPECT_EQ (d.values[1], 0);
    EXPECT_FALSE (d.cascading[1]);
    EXPECT_EQ (d.history[0], 0);
    EXPECT_EQ (d.historyCounter, 0);
    EXPECT_EQ (d.degreeTable[1], 1.5);

    BrownianData positions;
    positions.values[1] = 2;
    positions.cascading[1] = true;
    positions.history[0] = 9;
    positions.historyCounter = 40;
    positions.upStep = 7;
    // restorePlayPositions takes values, cascade flags, history and counter, and ignores the up
    // step of 7.
    walk.restorePlayPositions (positions.toImage());
    d = walk.getData();
    EXPECT_EQ (d.values[1], 2);
    EXPECT_TRUE (d.cascading[1]);
    EXPECT_EQ (d.history[0], 9);
    EXPECT_EQ (d.historyCounter, 40);
    EXPECT_EQ (d.upStep, 2);

    const auto before = walk.getData();
    // Images of 0, 167 or 169 bytes are refused whole by both loaders.
    for (size_t size : { 0, 167, 169 })
    {
        walk.setModuleData (resized (sent.toImage(), size));
        walk.restorePlayPositions (resized (positions.toImage(), size));
        EXPECT_EQ (walk.getData(), before) << size;
    }

    // Loaded steps are kept within 1..7, the range around the centre.
    BrownianData hostile;
    hostile.upStep = 0;
    hostile.downStep = -3;
    hostile.rangeTop = -5;
    hostile.rangeBottom = 4;
    hostile.fallProbability = std::numeric_limits<double>::quiet_NaN();
    hostile.values[0] = std::numeric_limits<int>::max();
    hostile.values[1] = std::numeric_limits<int>::min();
    hostile.cascading[1] = true;
    walk.setModuleData (hostile.toImage());
    walk.restorePlayPositions (hostile.toImage());
    d = walk.getData();
    // The steps 0 and -3 become 1. The inverted range collapses to 0 at both ends, and the NaN
    // fall chance is refused, keeping 0.2.
    EXPECT_EQ (d.upStep, 1);
    EXPECT_EQ (d.downStep, 1);
    EXPECT_EQ (d.rangeTop, 0);
    EXPECT_EQ (d.rangeBottom, 0);
    EXPECT_EQ (d.fallProbability, 0.2);
    EXPECT_EQ (d.values[0], BrownianData::maxRange);     // no voice walks further
    EXPECT_EQ (d.values[1], -BrownianData::maxRange);

    // Extreme values step without overflowing and come back to the range.
    for (int i = 0; i < 20; ++i)
        for (int v = 0; v < 7; ++v)
            walk.advanceVoice (v);
    for (int v = 0; v < 7; ++v)
        EXPECT_EQ (value (v), 0) << v;

    // A state round trip.
    walk.saveState();
    // The fresh module has a null report callback; loading a saved state must match the data
    // exactly.
    BrownianMidiModule fresh (&context, nullptr);
    fresh.loadState (walk.createStateElementCopy().get());
    EXPECT_EQ (fresh.getData(), walk.getData());
}

TEST_F (BrownianKind, SettersReportTheirNames)
{
    // A valid range is taken as given, while an inverted one collapses to 0 at both ends. Steps
    // are kept within 1 to 7.
    walk.setRange (-20, 9, false);
    EXPECT_EQ (walk.getData().rangeBottom, -20);
    EXPECT_EQ (walk.getData().rangeTop, 9);
    walk.setRange (3, -2, true);
    EXPECT_EQ (walk.getData().rangeBottom, 0);
    EXPECT_EQ (walk.getData().rangeTop, 0);
    walk.setUpStep (9, false);
    EXPECT_EQ (walk.getData().upStep, 7);
    walk.setDownStep (0, false);
    EXPECT_EQ (walk.getData().downStep, 1);

    edit ([] (auto& d) { d.cascading[4] = true; d.cascading[0] = true; });
    // Staying in Cascade keeps the cascade flags, and switching to Wrap clears every voice's flag.
    walk.setLimitMode (BrownianLimitMode::Cascade, false);
    EXPECT_TRUE (cascading (4));
    walk.setLimitMode (BrownianLimitMode::Wrap, false);
    EXPECT_FALSE (cascading (4));
    EXPECT_FALSE (cascading (0));

    // Only the calls passing false add a report here, one each, five in all.
    ASSERT_EQ (log.reports.size(), 5u);
    const char* const names[] = { "Brownian range", "Brownian up step", "Brownian down step", "Brownian cascade", "Brownian wrap" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (log.reports[(size_t) i].name, names[i]);

    // The fall chance leaves a pending change name instead of adding a report.
    walk.setFallProbability (0.3, false);
    EXPECT_EQ (walk.getData().fallProbability, 0.3);
    EXPECT_EQ (walk.getPendingChangeName(), "Brownian probability");
    EXPECT_EQ (log.reports.size(), 5u);
}

TEST_F (BrownianKind, Parameters)
{
    const auto names = walk.getParameterNames (true);
    const char* const expected[] = { "Note length", "Velocity", "Sequence speed", "Probability", "Step up",
                                     "Step down", "Range top", "Range bottom" };
    ASSERT_EQ (names.size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (names[i].index, i);
        EXPECT_EQ (names[i].name, expected[i]);
    }
    // Passing false lists 6 names instead of 8.
    EXPECT_EQ (walk.getParameterNames (false).size(), 6);

    struct Case
    {
        int index;
        float value;
        int code;
        std::function<bool (const BrownianData&)> check;
    };

    // Index 7 at 0 gives -14 with code 0 and -6 with code 1. Index 6 at 1 gives 15 with code 0 and
    // 7 with codes 1 and 2. The steps map 0..1 onto 1..7, so 0.5 gives 1 + 0.5 × 6 = 4.
    const Case cases[] = {
        { 7, 0.0f, 0, [] (auto& d) { return d.rangeBottom == -14; } },
        { 7, 0.0f, 1, [] (auto& d) { return d.rangeBottom == -6; } },
        { 7, 1.0f, 0, [] (auto& d) { return d.rangeBottom == 0; } },
        { 6, 1.0f, 0, [] (auto& d) { return d.rangeTop == 15; } },
        { 6, 1.0f, 1, [] (auto& d) { return d.rangeTop == 7; } },
        { 6, 1.0f, 2, [] (auto& d) { return d.rangeTop == 7; } },
        { 6, 0.0f, 0, [] (auto& d) { return d.rangeTop == 0; } },
        { 4, 0.0f, 0, [] (auto& d) { return d.upStep == 1; } },
        { 4, 1.0f, 0, [] (auto& d) { return d.upStep == 7; } },
        { 5, 0.5f, 0, [] (auto& d) { return d.downStep == 4; } },
        { 3, 0.25f, 0, [] (auto& d) { return d.fallProbability == 0.25; } },
    };

    for (const auto& c : cases)
    {
        walk.changed = false;
        walk.setParameter (c.index, c.value, c.code);
        EXPECT_TRUE (c.check (walk.getData())) << c.index << " " << c.value << " code " << c.code;
        EXPECT_TRUE (walk.changed.load());
    }

    walk.changed = false;
    // Index 8 is past the last parameter, so nothing changes, and parameter changes make no
    // reports.
    walk.setParameter (8, 1.0f, 0);
    EXPECT_FALSE (walk.changed.load());
    EXPECT_TRUE (log.reports.empty());
}

TEST_F (BrownianKind, CloneCarriesTheSettings)
{
    walk.setUpStep (2, true);
    walk.setLimitMode (BrownianLimitMode::Cascade, true);
    // The clone keeps the up step and the Cascade mode, which is stored as 1.
    auto copy = walk.clone();
    auto* brownianCopy = dynamic_cast<BrownianMidiModule*> (copy.get());
    ASSERT_NE (brownianCopy, nullptr);
    EXPECT_EQ (brownianCopy->getData().upStep, 2);
    EXPECT_EQ (brownianCopy->getData().limitMode, 1);
}
