/*
 * Supplies the pixel checks and the GUI fixture that the editor tests share. closeTo and hasInk
 * compare pixels with a colour within a per-channel tolerance. GuiTest requires the message
 * thread, keeps every image it renders or creates, and after a failed test writes them out as PNGs
 * named after the test.
 */
#include "EditorFixture.h"

bool closeTo (juce::Colour a, juce::Colour b, int tolerance)
{
    // All four channels, alpha included, must each be within tolerance; the int casts keep the
    // subtraction from wrapping.
    const auto near = [tolerance] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) <= tolerance; };
    return near (a.getAlpha(), b.getAlpha()) && near (a.getRed(), b.getRed())
        && near (a.getGreen(), b.getGreen()) && near (a.getBlue(), b.getBlue());
}

bool hasInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance)
{
    // Clipping lets callers pass areas that run off the image; an area wholly outside it returns
    // false.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! closeTo (image.getPixelAt (x, y), background, tolerance))
                return true;
    return false;
}

void GuiTest::SetUp()
{
    ASSERT_NE (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
}

void GuiTest::TearDown()
{
    // Images are only written for tests that failed.
    if (! HasFailure())
        return;

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto dir = juce::File (LUMIVANE_SHOTS_DIR).getChildFile ("tests");
    for (size_t i = 0; i < renders.size(); ++i)
    {
        // Files are named suite.test.index.png, with the index following the order of the renders.
        const auto file = dir.getChildFile (juce::String (info->test_suite_name()) + "." + info->name()
                                            + "." + juce::String ((int) i) + ".png");
        if (ShotRender::writePng (renders[i], file))
            std::cout << "render written to " << file.getFullPathName() << "\n";
    }
}

juce::Image GuiTest::render (juce::Component& component, float scale)
{
    auto image = ShotRender::render (component, scale);
    renders.push_back (image);
    return image;
}

juce::Image GuiTest::blankImage (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    // The image is kept for TearDown. juce::Image copies share pixels, so whatever is later drawn
    // into the returned image also appears in the saved one.
    renders.push_back (image);
    return image;
}
