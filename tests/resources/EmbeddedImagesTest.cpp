#include "LumivaneImages.h"
#include "resources/images/ImageSpecs.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>

namespace
{
juce::Image decode (const LumivaneImages::ImageSpec& spec)
{
    int size = 0;
    const char* data = LumivaneImages::getNamedResource (spec.resourceName, size);
    if (data == nullptr)
        return {};
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

const LumivaneImages::ImageSpec& specNamed (const std::string& fileName)
{
    for (const auto& spec : LumivaneImages::imageSpecs)
        if (fileName == spec.fileName)
            return spec;
    throw std::runtime_error ("no image " + fileName);
}

// The first row in [0, rows) of column x that is not fully transparent, or
// rows when there is none.
int firstVisibleRow (const juce::Image& image, int x, int rows)
{
    for (int y = 0; y < rows; ++y)
        if (image.getPixelAt (x, y).getAlpha() != 0)
            return y;
    return rows;
}
} // namespace

TEST (EmbeddedImages, EachDecodesAtItsSizeAndFormat)
{
    for (const auto& spec : LumivaneImages::imageSpecs)
    {
        SCOPED_TRACE (spec.fileName);
        int size = 0;
        const char* data = LumivaneImages::getNamedResource (spec.resourceName, size);
        ASSERT_NE (data, nullptr);
        ASSERT_GT (size, 33);

        // The header itself: PNG signature, IHDR with 8 bits per channel and
        // colour type 6 (RGBA) or 2 (RGB).
        const auto* bytes = reinterpret_cast<const juce::uint8*> (data);
        EXPECT_EQ (0, std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ (0, std::memcmp (bytes + 12, "IHDR", 4));
        EXPECT_EQ ((int) juce::ByteOrder::bigEndianInt (bytes + 16), spec.width);
        EXPECT_EQ ((int) juce::ByteOrder::bigEndianInt (bytes + 20), spec.height);
        EXPECT_EQ (bytes[24], 8);
        EXPECT_EQ (bytes[25], spec.hasAlpha ? 6 : 2);

        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), spec.width);
        EXPECT_EQ (image.getHeight(), spec.height);
        EXPECT_EQ (image.getFormat(), spec.hasAlpha ? juce::Image::ARGB : juce::Image::RGB);
    }
}

TEST (EmbeddedImages, TheTableListsEveryEmbeddedResourceOnce)
{
    std::set<std::string> listed;
    for (const auto& spec : LumivaneImages::imageSpecs)
    {
        EXPECT_TRUE (listed.insert (spec.resourceName).second) << spec.resourceName;
        EXPECT_STREQ (LumivaneImages::getNamedResourceOriginalFilename (spec.resourceName), spec.fileName);
    }
    ASSERT_EQ ((size_t) LumivaneImages::namedResourceListSize, std::size (LumivaneImages::imageSpecs));
    for (int i = 0; i < LumivaneImages::namedResourceListSize; ++i)
        EXPECT_EQ (listed.count (LumivaneImages::namedResourceList[i]), 1u) << LumivaneImages::namedResourceList[i];
}

// The backdrop's layers drift and overlap: a picture that is opaque along a
// side that comes into view shows a cut edge. Rows below `rows` are the ones
// the window shows (the rest lies under the bottom bar).
TEST (EmbeddedImages, DriftingLayersShowNoCutEdge)
{
    struct Case
    {
        const char* fileName;
        int rows;           // rows in view
        bool left, right;   // which side columns must be clear in view
    };
    const Case cases[] = {
        // Far pictures are drawn 10 px above the top; the bar starts at 508.
        { "far_picture_1.png", 518, true, true },
        { "far_picture_2.png", 518, true, true },
        { "far_picture_3.png", 518, true, true },
        { "far_picture_4.png", 518, true, true },
        { "near_strip_1.png", 55, true, true },
        { "near_strip_2.png", 55, true, true },
        { "near_strip_3.png", 55, true, true },
        // The decorations' outer sides are cut by the window's sides; their
        // inner sides show down to about row 600 at the size they are drawn.
        { "decoration_lower_left.png", 640, false, true },
        { "decoration_lower_right.png", 640, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto image = decode (specNamed (c.fileName));
        ASSERT_TRUE (image.isValid());
        if (c.left)
        {
            EXPECT_EQ (firstVisibleRow (image, 0, c.rows), c.rows);
        }
        if (c.right)
        {
            EXPECT_EQ (firstVisibleRow (image, image.getWidth() - 1, c.rows), c.rows);
        }
        // Clear along the top, so a picture never hides the one behind it
        // as a whole, yet not empty.
        bool clearTop = true, anyVisible = false;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            clearTop = clearTop && image.getPixelAt (x, 0).getAlpha() == 0;
            anyVisible = anyVisible || firstVisibleRow (image, x, image.getHeight()) < image.getHeight();
        }
        EXPECT_TRUE (clearTop);
        EXPECT_TRUE (anyVisible);
    }
}
