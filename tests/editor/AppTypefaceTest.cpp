#include "EditorFixture.h"

#include "editor/look/AppFont.h"

namespace
{
    juce::Path outlineOf (juce::Typeface& face, juce::juce_wchar character)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
        juce::Path path;
        if (! glyphs.isEmpty())
            face.getOutlineForGlyph (glyphs[0], path);
        return path;
    }
}

// The pages' texts need these beyond Latin; a face without them would draw
// its missing-glyph shape (or nothing) instead.
TEST (AppTypeface, EmbeddedFaceHasTheSpecialGlyphs)
{
    auto face = AppFont::typeface();
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), "DejaVu Sans");

    const auto missing = outlineOf (*face, 0x10fffd);   // private use: not in the face
    for (juce::juce_wchar c : { 0x25b4, 0x25b8, 0x25be, 0x25c2, 0x2014, 0x2022, 0x2026, 0x00b1, (int) 'L' })
    {
        const auto outline = outlineOf (*face, c);
        EXPECT_FALSE (outline.isEmpty()) << std::hex << (int) c;
        EXPECT_NE (outline, missing) << std::hex << (int) c;
    }
}

TEST (AppTypeface, MeasuresInWholePixelsRoundedUp)
{
    const auto font = AppFont::make (20.0f);
    EXPECT_FLOAT_EQ (font.getHeight(), 20.0f);
    const float exact = font.getStringWidthFloat ("Lumivane");
    EXPECT_EQ (AppFont::textWidth (font, "Lumivane"), (int) std::ceil (exact));
    EXPECT_NEAR (exact, 84.0f, 6.0f);
}

TEST_F (EditorTest, EveryFontNameAndStyleGetsTheEmbeddedFace)
{
    const juce::Font fonts[] = { juce::Font(), juce::Font (12.0f, juce::Font::bold),
                                 juce::Font ("Liberation Serif", 30.0f, juce::Font::italic),
                                 juce::Font ("No Such Face", "Condensed Black", 9.0f),
                                 juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain) };
    for (auto& font : fonts)
        EXPECT_EQ (look.getTypefaceForFont (font).get(), AppFont::typeface().get()) << font.toString();
}

// JUCE caches resolved typefaces process-wide, by name and style, and hands
// the default face to every plain font made afterwards. A font of the same
// kind resolved before the look was installed must not keep the old face.
TEST_F (GuiTest, FontResolvedBeforeTheLookStillComesOutEmbedded)
{
    const auto embedded = AppFont::typeface();

    const juce::Font before (20.0f);
    const auto systemFace = before.getTypefacePtr();    // resolved through JUCE's default look
    ASSERT_NE (systemFace.get(), embedded.get());
    const juce::Font named ("Liberation Serif", 20.0f, juce::Font::plain);
    ASSERT_NE (named.getTypefacePtr().get(), embedded.get());

    {
        SharedAppLook shared;
        EXPECT_EQ (juce::Font (20.0f).getTypefacePtr().get(), embedded.get());
        EXPECT_EQ (juce::Font().getTypefacePtr().get(), embedded.get());
        EXPECT_EQ (juce::Font ("Liberation Serif", 20.0f, juce::Font::plain).getTypefacePtr().get(), embedded.get());

        // A label made now draws in the embedded face too.
        juce::Label label ("l", "Lumivane");
        EXPECT_EQ (label.getFont().getTypefacePtr().get(), embedded.get());
    }

    // The last holder gone, JUCE's own look and faces are back.
    EXPECT_EQ (dynamic_cast<AppLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_NE (juce::Font (20.0f).getTypefacePtr().get(), embedded.get());
}

TEST_F (GuiTest, SharedLookIsOneLookWhileAnyHolderLives)
{
    auto first = std::make_unique<SharedAppLook>();
    auto second = std::make_unique<SharedAppLook>();
    EXPECT_EQ (&first->get(), &second->get());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->get());

    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &second->get());

    second.reset();
    EXPECT_EQ (dynamic_cast<AppLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
