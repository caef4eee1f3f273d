/*
 * Tests three button look-and-feels: the page switcher, the nestled button and the menu button.
 * Plain TESTs call each look's geometry, colour and font helpers directly and check the numbers.
 * The EditorTest cases attach a look to a StandardButton through LookedButton, sometimes behind a
 * Backdrop that paints palette colour 1, render it, and sample pixels with the fixture's render,
 * hasInk and closeTo helpers. In each test the look is declared before its LookedButton, so the
 * button is destroyed and detached first.
 */
#include "EditorFixture.h"

#include "editor/look/MenuButtonLookAndFeel.h"
#include "editor/look/NestledButtonLookAndFeel.h"
#include "editor/look/PageSwitcherButtonLookAndFeel.h"
#include "editor/widgets/StandardButton.h"

namespace
{
    // A button of the given size and text drawn by look, detached again
    // before the look goes.
    struct LookedButton
    {
        // Sets the look before the text and size, so the button is already using it when its
        // layout and text are set.
        LookedButton (juce::LookAndFeel& look, const juce::String& text, int w, int h)
        {
            button.setLookAndFeel (&look);
            button.setButtonText (text);
            button.setSize (w, h);
        }
        // Members unwind in reverse declaration order, so this runs while the look declared
        // earlier in the test is still alive.
        ~LookedButton() { button.setLookAndFeel (nullptr); }

        StandardButton button;
    };

    // The editor's background behind a child, which it holds while it lives.
    struct Backdrop : juce::Component
    {
        // Takes the child's size and adopts it, so a render of the backdrop shows the child over a
        // known background.
        explicit Backdrop (juce::Component& c) : child (c)
        {
            setSize (c.getWidth(), c.getHeight());
            addAndMakeVisible (child);
        }
        // Removing the child here keeps it from keeping a pointer to a destroyed parent when the
        // backdrop unwinds first.
        ~Backdrop() override { removeChildComponent (&child); }
        // Every pixel the child leaves untouched comes out exactly colour1, which the render tests
        // compare against as bg.
        void paint (juce::Graphics& g) override { g.fillAll (AppPalette().colour1); }

        juce::Component& child;
    };

    // Made on first use: a namespace-scope palette would be built before
    // the JUCE colours it is made of.
    const AppPalette& appPalette()
    {
        // The function-local static is built on the first call, after the colours it is made of
        // exist.
        static const AppPalette palette {};
        return palette;
    }
}

//==============================================================================
TEST (PageSwitcherLook, WashAreaAlphaAndFont)
{
    PageSwitcherButtonLookAndFeel look;
    // Insets of 4.5 on each side: 100 - 9 = 91 wide and 44 - 9 = 35 high, starting at (4.5, 4.5).
    EXPECT_EQ (look.washArea (100, 44), juce::Rectangle<float> (4.5f, 4.5f, 91.0f, 35.0f));
    // At 6 px wide the 9 px of insets would give -3; the width is held at zero instead.
    EXPECT_EQ (look.washArea (6, 44).getWidth(), 0.0f);
    EXPECT_FLOAT_EQ (look.textFont().getHeight(), 28.0f);

    // The second flag alone decides 51 whatever the first flag is; the first flag alone gives 26;
    // neither gives no wash.
    EXPECT_EQ (PageSwitcherButtonLookAndFeel::washAlpha (false, false), 0);
    EXPECT_EQ (PageSwitcherButtonLookAndFeel::washAlpha (true, false), 26);
    EXPECT_EQ (PageSwitcherButtonLookAndFeel::washAlpha (true, true), 51);
    EXPECT_EQ (PageSwitcherButtonLookAndFeel::washAlpha (false, true), 51);

    look.largeFont = true;
    EXPECT_FLOAT_EQ (look.textFont().getHeight(), 44.0f);
    // Compact wins over large: the whole button, and 20 px.
    look.compact = true;
    EXPECT_EQ (look.washArea (100, 44), juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 44.0f));
    EXPECT_FLOAT_EQ (look.textFont().getHeight(), 20.0f);

    // The float offset goes into an int rectangle: -3.7 truncates toward zero to -3, not -4.
    look.textYOffset = -3.7f;
    EXPECT_EQ (look.textArea (100, 44), juce::Rectangle<int> (0, -3, 100, 44));
}

TEST (PageSwitcherLook, SelectionStates)
{
    PageSwitcherButtonLookAndFeel look;
    // The default state is 0, with full colour5 text and an empty mark area, so nothing extra is
    // drawn.
    EXPECT_EQ (look.selectionState, 0);
    EXPECT_EQ (look.textColour(), appPalette().colour5);
    EXPECT_TRUE (look.selectionMarkArea (100, 44).isEmpty());

    // A selected switcher is filled; its text turns dark to stay readable.
    look.selectionState = PageSwitcherButtonLookAndFeel::selected;
    // A filled selection covers exactly the wash rectangle, 4.5 px inside the button.
    EXPECT_EQ (look.selectionMarkArea (100, 44), look.washArea (100, 44));
    EXPECT_EQ (look.selectionMarkColour(), appPalette().colour5.withAlpha ((juce::uint8) 0xbf));
    EXPECT_EQ (look.textColour(), appPalette().colour1);

    // A selected tab is underlined at the bottom of its wash, text unchanged.
    look.selectionUnderlined = true;
    const auto line = look.selectionMarkArea (100, 44);
    // The wash bottom is 4.5 + 35 = 39.5, so the 2 px line spans 37.5 to 39.5.
    EXPECT_FLOAT_EQ (line.getBottom(), 39.5f);
    EXPECT_FLOAT_EQ (line.getHeight(), 2.0f);
    EXPECT_EQ (look.textColour(), appPalette().colour5);

    // selectionUnderlined is still true here; being unselected drops the mark regardless and
    // halves the text alpha to 128.
    look.selectionState = PageSwitcherButtonLookAndFeel::unselected;
    EXPECT_TRUE (look.selectionMarkArea (100, 44).isEmpty());
    EXPECT_EQ (look.textColour(), appPalette().colour5.withAlpha ((juce::uint8) 128));
}

TEST_F (EditorTest, PageSwitcherDrawsWashAndText)
{
    PageSwitcherButtonLookAndFeel switcherLook;
    LookedButton b (switcherLook, "Transport", 200, 60);
    Backdrop backdrop (b.button);
    const auto bg = appPalette().colour1;
    // (8, 8) lies inside the 4.5 px inset on a 200 x 60 button, so it samples the wash or the
    // fill.
    const juce::Point<int> washPoint (8, 8);
    // A box around the centre, where "Transport" is drawn.
    const juce::Rectangle<int> textBox (40, 10, 120, 40);

    // Neither hovered nor pressed: no wash at all, but the text.
    auto image = render (backdrop);
    EXPECT_EQ (image.getPixelAt (washPoint.x, washPoint.y), bg);
    EXPECT_TRUE (hasInk (image, textBox, bg));

    b.button.setState (juce::Button::buttonDown);
    image = render (backdrop);
    // A tolerance of 1 covers rounding when the alpha-51 wash is blended over the background.
    EXPECT_TRUE (closeTo (image.getPixelAt (washPoint.x, washPoint.y), bg.overlaidWith (appPalette().colour5.withAlpha ((juce::uint8) 51)), 1));
    // Nothing outside the inset wash.
    EXPECT_EQ (image.getPixelAt (2, 30), bg);

    // Selected switcher: the fill under the wash, dark text on it.
    b.button.setState (juce::Button::buttonNormal);
    switcherLook.selectionState = PageSwitcherButtonLookAndFeel::selected;
    image = render (backdrop);
    const auto selectedFill = bg.overlaidWith (appPalette().colour5.withAlpha ((juce::uint8) 0xbf));
    EXPECT_TRUE (closeTo (image.getPixelAt (washPoint.x, washPoint.y), selectedFill, 1));
    // The text must still show against the fill colour, not just against the plain background.
    EXPECT_TRUE (hasInk (image, textBox, selectedFill));

    // Selected tab: the line at the bottom, the middle left plain.
    switcherLook.selectionUnderlined = true;
    image = render (backdrop);
    EXPECT_EQ (image.getPixelAt (washPoint.x, washPoint.y), bg);
    // On a 60 px button the wash bottom is 60 - 4.5 = 55.5, so the 2 px line covers 53.5 to 55.5
    // and y = 54 falls on it.
    EXPECT_TRUE (closeTo (image.getPixelAt (100, 54), selectedFill, 1));
}

//==============================================================================
TEST (NestledLook, FillFollowsTextWidthAndAccent)
{
    // The bools are the corner flags, whose effect NestledRoundsOnlyItsChosenCorners checks on the
    // rendered button.
    NestledButtonLookAndFeel look (6.0f, true, true, false, false);
    const auto dim = appPalette().colour2.withAlpha ((juce::uint8) 166);

    struct Case { const char* text; int width; bool accent; juce::Colour fill; };
    // "Off" dims only below a width of 200 (199 against 200). The exact texts "Random", "Rand" and
    // "R" take colour2. The lowercase "random" falls through to colour4, so the match is
    // case-sensitive. Accent overrides all of them with colour4 at alpha 230.
    const Case cases[] = {
        { "Off", 199, false, dim },
        { "Off", 200, false, appPalette().colour4 },
        { "LOOPER NOT HERE", 400, false, dim },
        { "LOOPER HERE", 40, false, appPalette().colour4 },
        { "Random", 80, false, appPalette().colour2 },
        { "Rand", 80, false, appPalette().colour2 },
        { "R", 30, false, appPalette().colour2 },
        { "random", 80, false, appPalette().colour4 },
        { "On", 80, false, appPalette().colour4 },
        { "Off", 100, true, appPalette().colour4.withAlpha ((juce::uint8) 230) },
        { "Random", 100, true, appPalette().colour4.withAlpha ((juce::uint8) 230) },
    };
    for (auto& c : cases)
    {
        look.accent = c.accent;
        // Streams the case's text, width and accent so a failure names the failing row.
        EXPECT_EQ (look.fillColour (c.text, c.width, false, false), c.fill) << c.text << " " << c.width << " " << c.accent;
    }

    // Hover brightens by 0.05, pressing by 0.1; the alpha stays.
    look.accent = false;
    EXPECT_EQ (look.fillColour ("On", 80, true, false), appPalette().colour4.brighter (0.05f));
    EXPECT_EQ (look.fillColour ("On", 80, true, true), appPalette().colour4.brighter (0.1f));
    // "Off" at 80 px is the dim alpha-166 colour; brightening while hovered and pressed leaves
    // that alpha unchanged.
    EXPECT_EQ (look.fillColour ("Off", 80, true, true).getAlpha(), 166);
}

TEST (NestledLook, TextColourAndShownText)
{
    NestledButtonLookAndFeel look (6.0f, false, false, false, false);
    struct Case { const char* text; juce::uint8 alpha; const char* shown; };
    // U+25B4, the small up-pointing triangle, is the expected display for both LOOPER texts.
    const juce::String arrow = juce::String::charToString (0x25b4);
    // A null shown string stands for the arrow, which is built at run time and cannot sit in the
    // array.
    const Case cases[] = {
        { "Off", 166, "Off" }, { "Random", 166, "Random" }, { "Rand", 166, "Rand" }, { "R", 166, "R" },
        { "LOOPER NOT HERE", 89, nullptr }, { "LOOPER HERE", 255, nullptr }, { "Locked", 255, "Locked" },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (look.textColour (c.text), appPalette().colour5.withAlpha (c.alpha)) << c.text;
        EXPECT_EQ (NestledButtonLookAndFeel::displayText (c.text), c.shown != nullptr ? juce::String (c.shown) : arrow) << c.text;
    }

    // Accent changes the fill only.
    look.accent = true;
    EXPECT_EQ (look.textColour ("Off"), appPalette().colour5.withAlpha ((juce::uint8) 166));

    // Buttons below 48 px get the 18 px font; 48 and up get 20 px.
    EXPECT_FLOAT_EQ (look.textFont (47).getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (look.textFont (48).getHeight(), 20.0f);
    // A text that F4 would narrow beyond 0.85 in the 88 px between the
    // kept sides of a 100 px button takes F5.
    EXPECT_FLOAT_EQ (look.textFont (100, 103.0f).getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (look.textFont (100, 104.0f).getHeight(), 18.0f);
}

TEST (NestledLook, InsetsShapeAndTextPlacement)
{
    NestledButtonLookAndFeel look (12.0f, true, true, false, false);

    // Top inset 12 on 40 px: a 28 px shape; 28 > 24, so the text keeps to
    // the top with a margin of 6 (8.4 capped).
    look.topInset = 12;
    EXPECT_EQ (look.shapeArea (100, 40), juce::Rectangle<float> (0.0f, 12.0f, 100.0f, 28.0f));
    auto placement = look.textPlacement (100, 40);
    // x = 6 is the side clearance, and the width is 100 - 2*6 = 88. The 28 px shape times 0.3
    // gives 8.4, capped to 6, so y = 12 + 6 = 18 and the height is 28 - 12 = 16.
    EXPECT_EQ (placement.area, juce::Rectangle<int> (6, 18, 88, 16));
    EXPECT_EQ (placement.justification, juce::Justification (juce::Justification::centredTop));

    struct Case { int h, top, bottom, offset; juce::Rectangle<int> area; bool centred; };
    // Take the h = 30 row: 30 * 0.3 = 9 is capped to 6, and the offset of 2 gives y = 8 and a
    // height of 30 - 12 = 18. In the h = 10 row, insets of 8 + 8 leave a zero-height shape, and
    // the area is centred and empty.
    const Case cases[] = {
        { 24, 0, 0, 0, { 6, 0, 88, 24 }, true },        // 24: centred, no margin
        { 25, 0, 0, 0, { 6, 6, 88, 13 }, false },       // 25 * 0.3 = 7.5 -> 6
        { 40, 0, 16, 0, { 6, 0, 88, 24 }, true },
        { 30, 0, 0, 2, { 6, 8, 88, 18 }, false },       // 9 -> 6, moved down 2
        { 10, 8, 8, 0, { 6, 8, 88, 0 }, true },         // nothing left
    };
    for (auto& c : cases)
    {
        look.topInset = c.top;
        look.bottomInset = c.bottom;
        look.textYOffset = c.offset;
        placement = look.textPlacement (100, c.h);
        EXPECT_EQ (placement.area, c.area) << c.h << " " << c.top << " " << c.bottom;
        // Only exact centring is compared; the top-aligned cases just need something other than
        // centred.
        EXPECT_EQ (placement.justification == juce::Justification::centred, c.centred) << c.h;
    }

    look.topInset = look.bottomInset = look.textYOffset = 0;
    // The text keeps the clearance (6) off the sides, and textSideInset more.
    look.textSideInset = 4;
    // The sides get 6 + 4 = 10 each, so the width is 100 - 20 = 80.
    EXPECT_EQ (look.textPlacement (100, 24).area, juce::Rectangle<int> (10, 0, 80, 24));
    look.textSideInset = 0;

    look.topInset = 8;
    look.bottomInset = 8;
    // Insets of 16 on a 10 px button are held at a zero height, not a negative one.
    EXPECT_EQ (look.shapeArea (100, 10).getHeight(), 0.0f);
    look.topInset = look.bottomInset = 0;
    look.halfPixelInset = true;
    // A quarter pixel comes off each edge, so the width is 100 - 0.5 = 99.5.
    EXPECT_EQ (look.shapeArea (100, 40), juce::Rectangle<float> (0.25f, 0.25f, 99.5f, 39.5f));
}

TEST_F (EditorTest, NestledRoundsOnlyItsChosenCorners)
{
    // Only the right-hand corners rounded, as beside a neighbour on the left.
    NestledButtonLookAndFeel nestledLook (6.0f, false, true, false, true);
    nestledLook.topInset = 4;
    LookedButton b (nestledLook, "Locked", 120, 40);
    const auto image = render (b.button);

    // A tolerance of 3 allows for antialiasing. Column 0 at the shape's top row (y = 4) is still
    // filled, so that corner is square.
    EXPECT_TRUE (closeTo (image.getPixelAt (0, 4), appPalette().colour4, 3));      // square top-left
    EXPECT_TRUE (closeTo (image.getPixelAt (0, 39), appPalette().colour4, 3));     // square bottom-left
    EXPECT_EQ (image.getPixelAt (119, 4).getAlpha(), 0);                      // rounded top-right
    EXPECT_EQ (image.getPixelAt (119, 39).getAlpha(), 0);                     // rounded bottom-right
    // Row 2 lies within the 4 px top inset, above the shape.
    EXPECT_EQ (image.getPixelAt (60, 2).getAlpha(), 0);                       // the inset stays free
    EXPECT_TRUE (hasInk (image, { 20, 8, 80, 24 }, appPalette().colour4));         // the text
}

TEST_F (EditorTest, NestledLooperTextIsAnArrowhead)
{
    NestledButtonLookAndFeel nestledLook (6.0f, false, false, false, false);
    LookedButton here (nestledLook, "LOOPER HERE", 40, 24);
    const auto image = render (here.button);
    // "▴" at 18 px is narrow: ink in the middle, none near the sides,
    // where the long text would have been.
    EXPECT_TRUE (hasInk (image, { 14, 4, 12, 16 }, appPalette().colour4));
    // The extra argument 10 sets the colour tolerance, so faint antialiasing near the sides does
    // not count as ink.
    EXPECT_FALSE (hasInk (image, { 1, 4, 8, 16 }, appPalette().colour4, 10));
    EXPECT_FALSE (hasInk (image, { 31, 4, 8, 16 }, appPalette().colour4, 10));
}

//==============================================================================
TEST (MenuLook, AlphaTable)
{
    MenuButtonLookAndFeel look;
    struct Case { bool filled, highlighted, down; int enabledAlpha, disabledAlpha; };
    // Pressed overrides highlight: filled pressed gives 230 either way. The disabled alpha is
    // half, rounded up: 191 gives 96 and 51 gives 26.
    const Case cases[] = {
        { true, false, false, 191, 96 },
        { true, true, false, 204, 102 },
        { true, true, true, 230, 115 },
        { true, false, true, 230, 115 },
        { false, false, false, 26, 13 },
        { false, true, false, 51, 26 },
        { false, true, true, 64, 32 },
    };
    for (auto& c : cases)
    {
        look.filled = c.filled;
        // Filled buttons are tinted with colour1 and unfilled ones with colour5, at the table's
        // alphas.
        const auto rgb = c.filled ? appPalette().colour1 : appPalette().colour5;
        EXPECT_EQ (look.baseColour (c.highlighted, c.down, true), rgb.withAlpha ((juce::uint8) c.enabledAlpha))
            << c.filled << c.highlighted << c.down;
        EXPECT_EQ (look.baseColour (c.highlighted, c.down, false), rgb.withAlpha ((juce::uint8) c.disabledAlpha))
            << c.filled << c.highlighted << c.down;
    }

    EXPECT_EQ (look.textColour (true), appPalette().colour5);
    EXPECT_EQ (look.textColour (false).getAlpha(), 128);
    look.chevronColour = appPalette().colour9;
    EXPECT_EQ (look.chevronColourFor (true), appPalette().colour9);
    EXPECT_EQ (look.chevronColourFor (false), appPalette().colour9.withAlpha ((juce::uint8) 128));
}

TEST (MenuLook, ShimmerBandIsAGradientStop)
{
    MenuButtonLookAndFeel look;
    look.filled = true;
    // Without shimmer a filled button's background is a single solid colour.
    EXPECT_TRUE (look.backgroundFill (200, false, false, true).isColour());

    look.shimmer = true;
    look.shimmerStep = 9;
    const auto fill = look.backgroundFill (200, true, true, false);
    ASSERT_TRUE (fill.isGradient());
    const auto& gradient = *fill.gradient;
    // The gradient runs half the 200 px width beyond each side: from -100 to 300.
    EXPECT_EQ (gradient.point1, juce::Point<float> (-100.0f, 0.0f));
    EXPECT_EQ (gradient.point2, juce::Point<float> (300.0f, 0.0f));
    ASSERT_EQ (gradient.getNumColours(), 3);
    // Step 9 of the 36-step cycle, whose wrap MenuShimmerStepsOnEveryPaintAndWraps shows, puts the
    // band's stop at 0.25.
    EXPECT_DOUBLE_EQ (gradient.getColourPosition (1), 0.25);
    // The band's alpha is not halved for a disabled button; the ends are.
    EXPECT_EQ (gradient.getColour (1), appPalette().colour1.withAlpha ((juce::uint8) 102));
    // The ends carry 115, the disabled alpha of a pressed filled button (230 halved).
    EXPECT_EQ (gradient.getColour (0), appPalette().colour1.withAlpha ((juce::uint8) 115));

    EXPECT_EQ (MenuButtonLookAndFeel::shimmerAlpha (true, false), 89);
    EXPECT_EQ (MenuButtonLookAndFeel::shimmerAlpha (false, false), 64);
}

TEST_F (EditorTest, MenuShimmerStepsOnEveryPaintAndWraps)
{
    MenuButtonLookAndFeel menuLook;
    LookedButton a (menuLook, "Presets", 300, 48), b (menuLook, "Settings", 300, 48);

    render (a.button);
    // Each paint of a button using this look advances the step by one.
    EXPECT_EQ (menuLook.shimmerStep, 1);
    // Shared by every button of the menuLook, with or without the band.
    render (b.button);
    EXPECT_EQ (menuLook.shimmerStep, 2);
    menuLook.shimmer = true;
    // Steps 2 to 35 are 34 more paints, 36 in all, so the step wraps back to 0.
    for (int i = 2; i < 36; ++i)
        render (i % 2 == 0 ? a.button : b.button);
    EXPECT_EQ (menuLook.shimmerStep, 0);
    EXPECT_FLOAT_EQ (menuLook.shimmerProportion(), 0.0f);
}

TEST_F (EditorTest, MenuButtonDrawsChevronAndFadesWhenDisabled)
{
    MenuButtonLookAndFeel menuLook;
    menuLook.filled = true;
    // The parent exists so that disabling it disables the button, which the second render relies
    // on.
    juce::Component parent;
    parent.setSize (300, 48);
    LookedButton b (menuLook, "Presets", 300, 48);
    parent.addAndMakeVisible (b.button);

    // (150, 4) lies in the top middle, clear of text and chevron; (14, 20) lies on the chevron
    // near the left edge.
    const juce::Point<int> fillPoint (150, 4), chevronPoint (14, 20);
    auto image = render (b.button);
    EXPECT_TRUE (closeTo (image.getPixelAt (fillPoint.x, fillPoint.y), appPalette().colour1.withAlpha ((juce::uint8) 191), 2));
    EXPECT_GT (image.getPixelAt (chevronPoint.x, chevronPoint.y).getBrightness(), 0.7f);

    // A disabled parent disables the button.
    parent.setEnabled (false);
    image = render (b.button);
    // The disabled fill uses the halved alpha from the table, 96.
    EXPECT_TRUE (closeTo (image.getPixelAt (fillPoint.x, fillPoint.y), appPalette().colour1.withAlpha ((juce::uint8) 96), 2));
    parent.removeChildComponent (&b.button);
}
