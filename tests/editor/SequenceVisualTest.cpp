// The landscape behind the selected stage panel: when it redraws, what it
// draws first, its colours and its image size.

#include "EditorFixture.h"
#include "PanelTestModel.h"

#include "LumivaneImages.h"
#include "editor/home/HomePageRules.h"
#include "editor/home/SequenceVisual.h"
#include "editor/modules/PitchStepSequencerComponent.h"
#include "editor/widgets/StandardKnob.h"
#include "engine/kinds/StepSequencerMidiModule.h"

#include <functional>

namespace
{
    // A page-sized target holding a panel of vertical stage sliders.
    struct Stages
    {
        explicit Stages (int count, juce::Slider::SliderStyle style = juce::Slider::LinearVertical)
        {
            target.setSize (784, 508);
            panel.setBounds (40, 60, 700, 300);
            target.addAndMakeVisible (panel);
            for (int i = 0; i < count; ++i)
            {
                auto* knob = knobs.add (new StandardKnob());
                knob->setSliderStyle (style);
                knob->setRange (0.0, 1.0);
                knob->setValue (0.5, juce::dontSendNotification);
                knob->setBounds (20 + 40 * i, 20, 30, 250);
                panel.addAndMakeVisible (knob);
                states.add (2);
            }
        }

        juce::Array<StandardKnob*> controls() const
        {
            juce::Array<StandardKnob*> a;
            for (auto* k : knobs)
                a.add (k);
            return a;
        }

        void render (SequenceVisualState& state, int n, float scale = 1.0f)
        {
            renderSequenceVisual (state, controls(), states, &target, n, target.getLocalBounds(), {}, scale);
        }

        juce::Component target, panel;
        juce::OwnedArray<StandardKnob> knobs;
        juce::Array<int> states;
    };

    // c drawn over the colour base at alpha a (0..255).
    juce::Colour over (juce::Colour base, juce::Colour c, int a)
    {
        const auto mix = [&] (juce::uint8 b, juce::uint8 s) { return (float) b + ((float) s - (float) b) * (float) a / 255.0f; };
        return juce::Colour::fromFloatRGBA (mix (base.getRed(), c.getRed()) / 255.0f, mix (base.getGreen(), c.getGreen()) / 255.0f,
                                            mix (base.getBlue(), c.getBlue()) / 255.0f, 1.0f);
    }
}

TEST_F (GuiTest, SequenceVisualDrawsOnlyWhenItsInputChanges)
{
    Stages stages (4);
    SequenceVisualState state;

    stages.render (state, 4);
    stages.render (state, 4);
    EXPECT_EQ (state.drawCount, 1);
    ASSERT_TRUE (state.displayImage.isValid());
    EXPECT_EQ (state.displayImage.getBounds(), juce::Rectangle<int> (784, 508));

    // A peak is drawn under the thumb; above the highest one stays clear.
    const auto peak = stages.target.getLocalPoint (stages.knobs[0],
        juce::Point<int> (15, (int) stages.knobs[0]->getPositionOfValue (0.5)));
    EXPECT_GT (state.displayImage.getPixelAt (peak.x, peak.y + 40).getAlpha(), 200);
    EXPECT_EQ (state.displayImage.getPixelAt (peak.x, 5).getAlpha(), 0);

    // A value, a state and the scale each bring a new drawing; the shown
    // image is not the one drawn into next.
    const auto before = state.displayImage;
    stages.knobs[1]->setValue (0.9, juce::dontSendNotification);
    stages.render (state, 4);
    stages.states.set (2, 0);
    stages.render (state, 4);
    EXPECT_EQ (state.drawCount, 3);
    EXPECT_NE (state.displayImage.getPixelData(), state.workImage.getPixelData());

    // Arrays shorter than n draw nothing.
    stages.render (state, 5);
    EXPECT_EQ (state.drawCount, 3);

    // n = 0 clears the picture.
    stages.render (state, 0);
    EXPECT_EQ (state.drawCount, 4);
    EXPECT_EQ (state.displayImage.getPixelAt (peak.x, peak.y + 40).getAlpha(), 0);
    EXPECT_EQ (state.key.n, 0);
}

// JUCE 7.0.5's EdgeTable, clipped again, copies the rest of a scan line to a
// scratch line below its last one with memcpy, which overlaps itself when
// that last line is full; the jagged feet of low mountains fill it for some
// jitter starts at some scales. Every start at every window scale for two
// stages at the Step panel's lowest pitch (at the highest, the feet lie
// outside the picture): AddressSanitizer (make test-asan) reports an overlap,
// and every build checks the clear row the drawing keeps below the picture.
TEST_F (EditorTest, SequenceVisualDrawsEveryJaggedStartAtEveryScale)
{
    PanelTestModel model;
    auto& step = model.add<StepSequencerMidiModule> (PitchStepSequencerComponent::kind);
    step.setSequenceLength (2);
    juce::Component page;
    page.setSize (784, 508);
    PitchStepSequencerComponent panel (nullptr, model.fake.link(), model.manager, step, model.entryIdOf (step),
                                       HomePageRules::midiChainMode);
    page.addAndMakeVisible (panel);
    panel.setBounds (32, 36, 720, 314);   // where the page shows it
    panel.collapse();
    const auto knobs = panel.getStageKnobs();
    for (int i = 0; i < 2; ++i)
        step.setStagePitch (i, (int) knobs[i]->getMinimum(), true);
    panel.rebuildFromModule();
    model.poll (panel);
    ASSERT_EQ (panel.getNumVisualStages(), 2);
    ASSERT_EQ (knobs[0]->getValue(), knobs[0]->getMinimum());

    const auto texture = juce::ImageCache::getFromMemory (LumivaneImages::visual_texture_png,
                                                          LumivaneImages::visual_texture_pngSize);
    SequenceVisualJag jag;
    juce::Random random (1);
    for (auto& j : jag.jitter)
        j = random.nextFloat();

    // A peak below the area (a slider laid out beyond the page) reaches no lower.
    StagePathSlot slot;
    EXPECT_LE (buildStagePath ({ 400, 600 }, slot, page.getLocalBounds(), jag.jitter, 0).getBounds().getBottom(), 508.0f);

    SequenceVisualState state;
    for (const float scale : { 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f })
        for (int start = 0; start < 100; ++start)
        {
            // The second slider starts where its address puts it.
            jag.starts = { start, start + SequenceVisualRules::jitterStart (knobs[1])
                                      - SequenceVisualRules::jitterStart (knobs[0]) };
            state.hasKey = false;
            renderSequenceVisual (state, knobs, panel.getStageStates(), &page, 2, page.getLocalBounds(), texture, scale,
                                  &jag);

            const auto w = juce::roundToInt (784 * scale), h = juce::roundToInt (508 * scale);
            ASSERT_EQ (state.displayImage.getBounds(), juce::Rectangle<int> (w, h)) << scale;
            ASSERT_EQ (state.drawnImage.getHeight(), h + 1) << scale;
            const juce::Image::BitmapData drawn (state.drawnImage, juce::Image::BitmapData::readOnly);
            int inkAtBottom = 0, inkBelow = 0;
            for (int x = 0; x < w; ++x)
            {
                inkAtBottom += drawn.getPixelColour (x, h - 1).getAlpha() != 0;
                inkBelow += drawn.getPixelColour (x, h).getAlpha() != 0;
            }
            ASSERT_GT (inkAtBottom, w / 2) << "scale " << scale << ", start " << start;
            ASSERT_EQ (inkBelow, 0) << "scale " << scale << ", start " << start;
        }
}

// A thumb that moves while its value stays (the range or the layout of the
// panel changed) moves its mountain.
TEST_F (GuiTest, SequenceVisualFollowsAThumbThatMovesWithoutAValueChange)
{
    const auto peakOf = [] (Stages& s)
    {
        return s.target.getLocalPoint (s.knobs[0], juce::Point<int> (15, (int) s.knobs[0]->getPositionOfValue (0.5)));
    };

    for (const auto& move : std::vector<std::function<void (StandardKnob&)>> {
             [] (StandardKnob& k) { k.setRange (0.0, 4.0); },            // thumb near the bottom
             [] (StandardKnob& k) { k.setTopLeftPosition (20, 120); } }) // the panel laid out anew
    {
        Stages stages (1);
        SequenceVisualState state;
        stages.render (state, 1);
        const auto before = peakOf (stages);
        move (*stages.knobs[0]);
        const auto after = peakOf (stages);
        ASSERT_GT (after.y - before.y, 60);

        stages.render (state, 1);
        EXPECT_EQ (state.drawCount, 2);
        EXPECT_EQ (state.displayImage.getPixelAt (before.x, before.y + 20).getAlpha(), 0);
        EXPECT_GT (state.displayImage.getPixelAt (after.x, after.y + 40).getAlpha(), 200);
    }
}

TEST_F (GuiTest, SequenceVisualAtWindowScaleTwoDoublesTheImage)
{
    Stages stages (2);
    SequenceVisualState one, two;
    stages.render (one, 2, 1.0f);
    stages.render (two, 2, 2.0f);
    ASSERT_EQ (two.displayImage.getBounds(), juce::Rectangle<int> (784 * 2, 508 * 2));

    // The same mountain at twice the coordinates.
    const auto p = stages.target.getLocalPoint (stages.knobs[0],
        juce::Point<int> (15, (int) stages.knobs[0]->getPositionOfValue (0.5) + 40));
    EXPECT_GT (two.displayImage.getPixelAt (p.x * 2, p.y * 2).getAlpha(), 200);
    EXPECT_EQ (two.displayImage.getPixelAt (p.x * 2, (p.y - 60) * 2).getAlpha(), 0);
    EXPECT_EQ (one.displayImage.getPixelAt (p.x, p.y - 60).getAlpha(), 0);
}

TEST (SequenceVisualRules, HigherValuesFirstAndAmongEqualsTheMiddle)
{
    const auto three = SequenceVisualRules::drawOrder ({ 0.5, 0.5, 0.5 });
    EXPECT_EQ (three[0], 1);
    EXPECT_EQ (SequenceVisualRules::drawOrder ({ 0.2, 0.9, 0.5 }), (std::vector<int> { 1, 2, 0 }));
    EXPECT_EQ (SequenceVisualRules::drawOrder ({ 0.3, 0.3, 0.3, 0.3, 0.8 })[0], 4);
    EXPECT_EQ (SequenceVisualRules::drawOrder ({ 0.3, 0.3, 0.3, 0.3, 0.8 })[1], 2);
    EXPECT_TRUE (SequenceVisualRules::drawOrder ({}).empty());
}

TEST (SequenceVisualRules, StateColoursAndHaze)
{
    const juce::Colour base (0xff974428);
    const auto expected = [&] (juce::Colour c, int haze)
    {
        return over (over (c, juce::Colour (0xff555555), 45), juce::Colour (0xffadd8e6), haze);
    };

    // Played, current but off, idle; the first of four drawn gets alpha
    // 0.15, the last 0.15 / 4.
    struct Case { int state, k; juce::Colour stage; int haze; };
    const Case cases[] = {
        { 2, 0, base, 38 },
        { 1, 0, juce::Colour ((juce::uint8) (151 / 1.15), (juce::uint8) (68 / 1.15), (juce::uint8) (40 / 1.15)), 38 },
        { 0, 0, juce::Colour ((juce::uint8) (151 / 1.3), (juce::uint8) (68 / 1.3), (juce::uint8) (40 / 1.3)), 38 },
        { 2, 3, base, 10 },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (closeTo (SequenceVisualRules::stageColour (0, c.state, c.k, 4), expected (c.stage, c.haze), 2))
            << "state " << c.state << " k " << c.k << ": "
            << SequenceVisualRules::stageColour (0, c.state, c.k, 4).toDisplayString (true);
}

TEST_F (GuiTest, SequenceVisualPeakOfARotaryControlIsItsTopCentre)
{
    Stages stages (1, juce::Slider::RotaryHorizontalVerticalDrag);
    StagePathSlot slot;
    std::array<float, 100> jitter {};
    const auto peak = stagePeak (*stages.knobs[0], stages.target);
    const auto path = buildStagePath (peak, slot, stages.target.getLocalBounds(), jitter, 0);
    const auto top = stages.target.getLocalPoint (stages.knobs[0], juce::Point<int> (15, 0));
    EXPECT_EQ (slot.point, top);
    EXPECT_NEAR (path.getBounds().getY(), (float) top.y, 0.5f);
    EXPECT_NEAR (path.getBounds().getCentreX(), (float) top.x, 1.0f);
    EXPECT_NEAR (path.getBounds().getBottom(), 508.0f, 0.5f);

    // The same peak reuses the slot's path.
    slot.path.clear();
    slot.path.addRectangle (0, 0, 1, 1);
    EXPECT_EQ (buildStagePath (peak, slot, stages.target.getLocalBounds(), jitter, 0).getBounds(),
               juce::Rectangle<float> (0, 0, 1, 1));
}
