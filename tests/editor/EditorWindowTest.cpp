/*
 * Tests how the editor window maps host sizes, corner drags and stored scales onto a fixed set of
 * scale steps over a 784 x 580 content area, and when the chosen scale reaches the processor and
 * the settings file. Each editor is built directly from the processor's parts with a starting
 * scale, or through the static editor factory that the processor uses. The tests check the result
 * through three signs: the window size, the content's transform, and the 16 x 16 corner at the
 * bottom right. Further tests cover the space bar rule for the transport toggle, the shared
 * default look across editors, and the corner's drawing.
 */
#include "RootFixture.h"

#include "editor/root/WindowSnapping.h"
#include "MouseEventFor.h"

#include <cmath>
#include <limits>

namespace
{
    // Reads the x factor of the content's transform; for a plain uniform scale this is the scale
    // itself. For example, 0.75 turns 784 into 588.
    float contentScale (LumivaneAudioProcessorEditor& editor)
    {
        return editor.getContent().getTransform().mat00;
    }

    // The resize corner must follow the window's bottom-right edge after every resize, at a fixed
    // 16 pixels whatever the scale.
    void expectCornerInPlace (LumivaneAudioProcessorEditor& editor)
    {
        EXPECT_EQ (editor.getCorner().getBounds(),
                   juce::Rectangle<int> (editor.getWidth() - 16, editor.getHeight() - 16, 16, 16));
    }

    // True while some look of the application's type is JUCE's default; the tests use this to see
    // when editors install or remove it.
    bool isAppLookInstalled()
    {
        return dynamic_cast<AppLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
    }
}

class EditorWindowTest : public RootTest
{
protected:
    // Builds the editor without the factory, so the starting scale is chosen directly, just as a
    // stored scale would be.
    std::unique_ptr<LumivaneAudioProcessorEditor> makeEditor (double scale)
    {
        return std::make_unique<LumivaneAudioProcessorEditor> (*processor, processor->parameterState, processor->undoManager,
                                                               processor->clientLink, processor->manager, scale);
    }
};

TEST (WindowSnapping, SnapsToTheNearestStep)
{
    struct Case { int w, h; float scale; };
    // Across these cases the result stays within 0.5 to 2.0, even for a zero size or an extreme
    // aspect.
    const Case cases[] = {
        { 1000, 700, 1.25f },   // 980 x 725
        { 1000, 500, 1.0f },    // 1.25's height distance 225 exceeds 1.0's width distance 216
        { 2352, 1740, 2.0f },
        { 588, 435, 0.75f },
        { 784, 580, 1.0f },
        { 0, 0, 0.5f },
        { 1, 10000, 0.5f },
        // Height is measured against the best width distance so far, so a
        // square request stops short of 2.0.
        { 5000, 5000, 1.75f },
        { 1300, 960, 1.75f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (WindowSnapping::snapScale (c.w, c.h, 784, 580), c.scale) << c.w << " x " << c.h;

    // The step sizes are the base size times the scale, rounded: 784 * 1.25 = 980 and 580 * 1.25 =
    // 725.
    EXPECT_TRUE ((WindowSnapping::sizeForScale (1.25, 784, 580) == WindowSnapping::Size { 980, 725 }));
    EXPECT_TRUE ((WindowSnapping::sizeForScale (0.75, 784, 580) == WindowSnapping::Size { 588, 435 }));
}

TEST_F (EditorWindowTest, HostSizesSnapAndOnlyTheSettledScaleIsKept)
{
    struct Case { int w, h; int expectedW, expectedH; float scale; };
    // Each host request snaps to the nearest step. For example, 1170 x 880 lands on 1.5, which is
    // 1176 x 870, and 100 x 80 clamps to 0.5, which is 392 x 290.
    const Case cases[] = {
        { 1000, 700, 980, 725, 1.25f },
        { 1000, 500, 784, 580, 1.0f },
        { 2352, 1740, 1568, 1160, 2.0f },
        { 100, 80, 392, 290, 0.5f },
        { 1170, 880, 1176, 870, 1.5f },
        // Already a step: kept as it is.
        { 588, 435, 588, 435, 0.75f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        // Reset for each case, so the wait below can only pass once this case's scale has been
        // stored.
        processor->windowScale = 1.0;
        auto editor = makeEditor (1.0);
        ASSERT_EQ (editor->getWidth(), 784);

        editor->setSize (c.w, c.h);
        EXPECT_EQ (editor->getWidth(), c.expectedW);
        EXPECT_EQ (editor->getHeight(), c.expectedH);
        EXPECT_FLOAT_EQ (contentScale (*editor), c.scale);
        // The window grows but the content keeps its own 784 x 580 layout; only its transform
        // changes.
        EXPECT_EQ (editor->getContent().getBounds(), juce::Rectangle<int> (0, 0, 784, 580));
        expectCornerInPlace (*editor);

        // Hosts pass through sizes of their own: a size is kept once it
        // has stayed put.
        if (c.scale != 1.0f)
        {
            EXPECT_EQ (processor->windowScale, 1.0);
        }
        // The stored scale only changes after a delay, so messages are pumped for up to 5000 ms
        // until it matches.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return processor->windowScale == (double) c.scale; }, 5000));
    }

    // Closed before the host's last size settled: that size is kept, and
    // the one passed through on the way never reached the settings file.
    processor->windowScale = 1.0;
    {
        auto editor = makeEditor (1.0);
        editor->setSize (406, 300);
        ASSERT_EQ (editor->getWidth(), 392);
        editor->setSize (1000, 700);
    }
    EXPECT_EQ (processor->windowScale, 1.25);
    EXPECT_TRUE (settingsFileIn (folder).loadFileAsString().contains ("<windowSize attr=\"1.25\""))
        << settingsFileIn (folder).loadFileAsString();
}

TEST_F (EditorWindowTest, CornerDragSnapsAndKeepsTheScaleAtOnce)
{
    processor->windowScale = 1.0;
    auto editor = makeEditor (1.0);
    // Its handlers, as the mouse calls them.
    juce::Component& corner = editor->getCorner();

    // Every event carries the press point (8, 8) as its mouse-down position, so each offset is
    // measured from that press rather than added to the last step.
    auto drag = [&] (float dx, float dy)
    {
        const juce::Point<float> start { 8.0f, 8.0f };
        auto e = mouseEventFor (corner, start);
        return juce::MouseEvent (e.source, start + juce::Point<float> (dx, dy), e.mods, e.pressure, e.orientation,
                                 e.rotation, e.tiltX, e.tiltY, &corner, &corner, e.eventTime, start, e.mouseDownTime,
                                 1, true);
    };

    struct Step { float dx, dy; int w, h; double scale; };
    // For example, 784 + 200 by 580 + 150 gives 984 x 730, which snaps to 1.25 (980 x 725).
    // Likewise, 484 x 380 lands on 0.75.
    const Step steps[] = {
        { 200.0f, 150.0f, 980, 725, 1.25 },
        { 600.0f, 440.0f, 1372, 1015, 1.75 },
        { -300.0f, -200.0f, 588, 435, 0.75 },
    };

    corner.mouseDown (mouseEventFor (corner));
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.scale);
        corner.mouseDrag (drag (step.dx, step.dy));
        EXPECT_EQ (editor->getWidth(), step.w);
        EXPECT_EQ (editor->getHeight(), step.h);
        // Unlike host sizes, a drag stores the scale at once, in the same call.
        EXPECT_EQ (processor->windowScale, step.scale);
    }
    // The release repeats the last offset, so the window stays at 0.75 and that scale reaches the
    // settings file.
    corner.mouseUp (drag (-300.0f, -200.0f));

    EXPECT_EQ (processor->windowScale, 0.75);
    EXPECT_TRUE (settingsFileIn (folder).loadFileAsString().contains ("<windowSize attr=\"0.75\""));
}

TEST_F (EditorWindowTest, StoredScalesOpenAnAllowedWindow)
{
    struct Case { double scale; int w, h; };
    // Stored scales outside the range clamp to it, so 3.0 opens at 2.0. A value that is not a
    // usable number falls back to 1.0, the base size.
    const Case cases[] = {
        { 3.0, 1568, 1160 },
        { 2.0, 1568, 1160 },
        { 0.75, 588, 435 },
        { 1.1, 784, 580 },    // between steps: snapped
        // A hand-edited 0, a negative or a non-number must not ask for an
        // empty window.
        { 0.0, 784, 580 },
        { -1.0, 784, 580 },
        { std::numeric_limits<double>::quiet_NaN(), 784, 580 },
        { std::numeric_limits<double>::infinity(), 784, 580 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        processor->windowScale = c.scale;
        auto editor = makeEditor (c.scale);
        EXPECT_EQ (editor->getWidth(), c.w);
        EXPECT_EQ (editor->getHeight(), c.h);
        // The content scale always equals the window width over the base width, so the content
        // fills the window exactly.
        EXPECT_FLOAT_EQ (contentScale (*editor), (float) c.w / 784.0f);
        expectCornerInPlace (*editor);
    }
}

TEST_F (EditorWindowTest, SettingsFileScaleOpensThroughTheFactory)
{
    struct Case { const char* attr; int w; };
    const Case cases[] = { { "3.0", 1568 }, { "0", 784 }, { "-2", 784 }, { "nan", 784 }, { "0.5", 392 }, { "1.75", 1372 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attr);
        // The old processor is destroyed before the file is rewritten, and a new one reads the
        // file on construction.
        processor.reset();
        writeSettings (folder, juce::String ("<windowSize attr=\"") + c.attr + "\"/>");
        processor = std::make_unique<LumivaneAudioProcessor> (testEnvironment (folder));

        std::unique_ptr<juce::AudioProcessorEditor> editor (LumivaneAudioProcessorEditor::create (*processor));
        EXPECT_EQ (editor->getWidth(), c.w);
        // The height follows the width by the base aspect; for example, 1372 * 580 / 784 rounds to
        // 1015.
        EXPECT_EQ (editor->getHeight(), juce::roundToInt (c.w * 580.0 / 784.0));
    }
}

TEST_F (EditorWindowTest, ProcessorCreatesTheEditorThroughTheInstalledFactory)
{
    // The factory is static and shared across tests; this check depends on every test clearing it
    // again, as this test does at its end.
    EXPECT_FALSE (processor->hasEditor());

    LumivaneAudioProcessor::setEditorFactory (&LumivaneAudioProcessorEditor::create);
    EXPECT_TRUE (processor->hasEditor());

    // Creating an editor clears this flag, so a new editor consumes the refresh request.
    processor->pageRefreshRequested = true;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    EXPECT_NE (dynamic_cast<LumivaneAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_FALSE (processor->pageRefreshRequested);
    editor.reset();

    LumivaneAudioProcessor::setEditorFactory (nullptr);
    EXPECT_FALSE (processor->hasEditor());
    EXPECT_EQ (processor->createEditor(), nullptr);
}

TEST (SpaceBar, TogglesTheTransportOnlyInLive)
{
    using Host = juce::PluginHostType;
    const auto space = juce::KeyPress (juce::KeyPress::spaceKey);
    struct Case { Host::HostType host; juce::KeyPress key; bool toggles; };
    // Only a bare space in a Live host toggles; any modifier or other key, or any other host, does
    // not.
    const Case cases[] = {
        { Host::AbletonLive11, space, true },
        { Host::AbletonLive6, space, true },
        { Host::AbletonLiveGeneric, space, true },
        { Host::AbletonLive10, juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0), false },
        { Host::AbletonLive10, juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { Host::AbletonLive10, juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::altModifier, 0), false },
        { Host::AbletonLive10, juce::KeyPress ('a'), false },
        { Host::Reaper, space, false },
        { Host::BitwigStudio, space, false },
        { Host::UnknownHost, space, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (spaceBarTogglesTransport (c.host, c.key), c.toggles) << (int) c.host << " " << c.key.getTextDescription();
}

TEST_F (EditorWindowTest, SpaceBarInLiveSetsTheToggleParameter)
{
    auto* toggle = processor->parameterState.getParameter (LumivaneIds::max4LiveToggleTransport);
    ASSERT_NE (toggle, nullptr);
    auto editor = makeEditor (1.0);
    const auto space = juce::KeyPress (juce::KeyPress::spaceKey);

    // The host type is set on the editor itself, so one editor covers both the Reaper case and the
    // Live case.
    editor->hostType.type = juce::PluginHostType::Reaper;
    EXPECT_FALSE (editor->keyPressed (space));
    EXPECT_EQ (toggle->getValue(), 0.0f);

    editor->hostType.type = juce::PluginHostType::AbletonLive11;
    // Even in Live the key is reported as unhandled, yet the toggle parameter moves from 0 to 1.
    EXPECT_FALSE (editor->keyPressed (space));   // the host still gets the key
    EXPECT_EQ (toggle->getValue(), 1.0f);
}

TEST_F (EditorWindowTest, EditorsShareOneLookClosedInEitherOrder)
{
    // Two processors; editors on one of them and on both, closed in both
    // orders. A closed editor must take nothing the other still draws with.
    auto second = std::make_unique<LumivaneAudioProcessor> (testEnvironment (folder));

    for (bool sameProcessor : { true, false })
        for (bool firstClosesFirst : { true, false })
        {
            SCOPED_TRACE (juce::String (sameProcessor ? "one processor" : "two processors")
                          + (firstClosesFirst ? ", first closes first" : ", second closes first"));
            // Each round must begin with the default look back to JUCE's own. Otherwise an earlier
            // round left it installed.
            ASSERT_FALSE (isAppLookInstalled());

            auto a = makeEditor (1.0);
            auto& otherProcessor = sameProcessor ? *processor : *second;
            auto b = std::make_unique<LumivaneAudioProcessorEditor> (otherProcessor, otherProcessor.parameterState,
                                                                     otherProcessor.undoManager, otherProcessor.clientLink,
                                                                     otherProcessor.manager, 0.5);
            ASSERT_TRUE (isAppLookInstalled());
            auto* look = &juce::LookAndFeel::getDefaultLookAndFeel();

            auto& closing = firstClosesFirst ? a : b;
            auto& staying = firstClosesFirst ? b : a;
            closing.reset();

            EXPECT_TRUE (isAppLookInstalled());
            // The default look is the same object as before, so the editor that remains keeps
            // drawing with a live look.
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), look);
            const auto image = render (*staying);
            // The render must show some ink; the check is that drawing works after the other
            // editor has gone.
            EXPECT_TRUE (hasInk (image, image.getBounds(), juce::Colours::transparentBlack));

            staying.reset();
            // Only when the last editor closes is the default look removed.
            EXPECT_FALSE (isAppLookInstalled());
        }

    second.reset();
}

TEST_F (EditorWindowTest, CornerDrawsFourFaintStrokes)
{
    // Drawn into a clear 16 x 16 image, so any pixel with alpha came from the corner.
    LumivaneAudioProcessorEditor::ResizableCornerLookAndFeel look;
    auto image = blankImage (16, 16);
    {
        juce::Graphics g (image);
        look.drawCornerResizer (g, 16, 16, false, false);
    }
    // Strokes run up and to the right from the bottom edge; the top-left
    // corner stays empty.
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_TRUE (hasInk (image, { 8, 8, 8, 8 }, juce::Colours::transparentBlack, 4));
    int maxAlpha = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            maxAlpha = juce::jmax (maxAlpha, (int) image.getPixelAt (x, y).getAlpha());
    // The strokes stay faint, with an alpha no higher than 0x40 plus 2 of slack.
    EXPECT_LE (maxAlpha, 0x40 + 2);
}
