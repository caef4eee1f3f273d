#include "RootFixture.h"

namespace
{
    BackdropLayers::Sources sources()
    {
        BackdropLayers::Sources s;
        s.stripSizes = { juce::Point<int> { 932, 55 }, { 1741, 55 }, { 1665, 55 } };
        s.farWidths = { 1400, 1000, 1300, 1100 };
        return s;
    }

    struct Layers
    {
        Layers (std::deque<int> stripInts, std::deque<float> stripFloats = {}, std::deque<int> farInts = {})
            : strip (new ScriptedRandom (std::move (stripInts), std::move (stripFloats))),
              far (new ScriptedRandom (std::move (farInts))),
              layers (sources(), std::unique_ptr<BackdropRandom> (strip), std::unique_ptr<BackdropRandom> (far))
        {
            layers.start (784);
        }

        // Every scripted number was drawn, in order.
        void expectScriptUsed (bool farToo = true) const
        {
            EXPECT_TRUE (strip->ints.empty()) << strip->ints.size() << " strip ints left";
            EXPECT_TRUE (strip->floats.empty()) << strip->floats.size() << " strip floats left";
            if (farToo)
            {
                EXPECT_TRUE (far->ints.empty()) << far->ints.size() << " far ints left";
            }
        }

        ScriptedRandom* strip;
        ScriptedRandom* far;
        BackdropLayers layers;
    };
}

TEST (BackdropLayers, FirstStripSpawnsFromTheRandomHeight)
{
    struct Case
    {
        bool startPage;
        int r;              // the drawn height number
        int source;
        std::deque<float> floats;
        int y;
        float scale;
        bool inFront;
    };
    const Case cases[] = {
        // Behind below 50, in front above 100, drawn in between.
        { false, 0,   0, {},      100, 0.5f,    false },
        { false, 49,  1, {},      149, 0.6225f, false },
        { false, 50,  2, { 0.0f }, 150, 0.625f, false },     // (50 - 50) / 50 = 0 is never above a draw
        { false, 75,  0, { 0.49f }, 175, 0.6875f, true },
        { false, 75,  0, { 0.5f },  175, 0.6875f, false },
        { false, 100, 1, { 0.999f }, 200, 0.75f, true },     // 1 is above every draw
        { false, 101, 2, {},      201, 0.7525f, true },
        { false, 149, 1, {},      249, 0.8725f, true },
        // While the start page shows the number stops at 50: small, high, behind.
        { true,  149, 1, { 0.0f }, 150, 0.625f, false },
        { true,  30,  0, {},      130, 0.575f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("r ") + juce::String (c.r) + (c.startPage ? " start page" : ""));
        Layers l ({ c.r, c.source }, c.floats);
        l.layers.tick (784, c.startPage);
        l.expectScriptUsed();

        ASSERT_EQ (l.layers.getNearLayer().size(), 1u);
        const auto& strip = l.layers.getNearLayer()[0];
        EXPECT_EQ (strip.source, c.source);
        EXPECT_EQ (strip.y, c.y);
        EXPECT_FLOAT_EQ (strip.scale, c.scale);
        EXPECT_EQ (strip.inFront, c.inFront);
        EXPECT_EQ (strip.x, 794);
        const auto size = sources().stripSizes[(size_t) c.source];
        EXPECT_EQ (strip.width, (int) ((float) size.x * c.scale));
        EXPECT_EQ (strip.height, (int) ((float) size.y * c.scale));
    }
}

TEST (BackdropLayers, StripsDriftLeaveAndSpawnPastHalfWidth)
{
    // First strip: r 0 (scale 0.5, 466 wide) from picture 0.
    Layers l ({ 0, 0 });
    // The far layer draws too once its picture passes a quarter; never a
    // new one here.
    l.far->ints.assign (5000, 2);
    l.layers.tick (784, false);
    ASSERT_EQ (l.layers.getNearLayer().size(), 1u);
    l.expectScriptUsed (false);

    // Its right edge is not left of half the width (392) until 869 ticks
    // after it came (x 794, 466 wide); until then no number is drawn.
    for (int i = 0; i < 868; ++i)
        l.layers.tick (784, false);
    EXPECT_EQ (l.layers.getNearLayer()[0].x, 794 - 868);
    EXPECT_EQ (l.layers.getNearLayer()[0].x + l.layers.getNearLayer()[0].width, 392);

    // Left of half: a chance in 150 each tick (2 and above: none).
    l.strip->ints = { 2 };
    l.layers.tick (784, false);
    l.expectScriptUsed (false);
    EXPECT_EQ (l.layers.getNearLayer().size(), 1u);

    l.strip->ints = { 1, 120, 2 };
    l.layers.tick (784, false);
    l.expectScriptUsed (false);
    ASSERT_EQ (l.layers.getNearLayer().size(), 2u);
    EXPECT_EQ (l.layers.getNearLayer()[1].y, 220);
    EXPECT_EQ (l.layers.getNearLayer()[1].x, 794);

    // The first leaves once its right edge is more than 10 left of 0:
    // x + 466 < -10 at x = -477.
    const auto first = l.layers.getNearLayer()[0].x;
    for (int x = first; x > -476; --x)
        l.layers.tick (784, false);
    EXPECT_EQ (l.layers.getNearLayer()[0].x, -476);
    EXPECT_EQ (l.layers.getNearLayer().size(), 2u);
    l.layers.tick (784, false);
    EXPECT_EQ (l.layers.getNearLayer().size(), 1u);
    EXPECT_EQ (l.layers.getNearLayer()[0].y, 220);
}

TEST (BackdropLayers, FarPicturesDriftAndSpawnPastAQuarter)
{
    // The first strip takes two numbers on the first tick; then none while
    // it is right of half the width.
    Layers l ({ 0, 0 }, {}, {});
    const auto& far = l.layers.getFarLayer();
    ASSERT_EQ (far.size(), 1u);
    EXPECT_EQ (far[0].source, 0);

    // 258.72 is still not below 196 (a quarter) after 125 ticks of half a
    // pixel; until then no number is drawn.
    for (int i = 0; i < 125; ++i)
        l.layers.tick (784, false);
    EXPECT_FLOAT_EQ (far[0].x, 784.0f * 0.33f - 62.5f);
    l.expectScriptUsed();

    // Past it: a chance in 150 each tick.
    l.far->ints = { 2 };
    l.layers.tick (784, false);
    l.expectScriptUsed();
    EXPECT_EQ (far.size(), 1u);

    l.far->ints = { 0, 3 };
    l.layers.tick (784, false);
    l.expectScriptUsed();
    ASSERT_EQ (far.size(), 2u);
    EXPECT_EQ (far[1].source, 3);
    EXPECT_FLOAT_EQ (far[1].x, 794.0f);

    // The first (1400 wide, now at 195.22) leaves once 1400 + x < -10:
    // after 3211 more ticks. The numbers left here draw nothing new.
    l.far->ints.assign (4000, 2);
    l.strip->ints.assign (8000, 2);
    for (int i = 0; i < 3210; ++i)
        l.layers.tick (784, false);
    ASSERT_EQ (far.size(), 2u);
    EXPECT_NEAR (far[0].x, 784.0f * 0.33f - 63.5f - 1605.0f, 0.01f);
    l.layers.tick (784, false);
    ASSERT_EQ (far.size(), 1u);
    EXPECT_EQ (far[0].source, 3);
}
