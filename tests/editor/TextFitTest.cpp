// Every text fits its place: the check itself on known cases, then every
// view of the screenshot program, walked component by component, at the
// window scales 0.5, 1 and 2. A text button or slider whose look does not
// say what it writes fails too, so a new look cannot slip past the check.

#include "EditorFixture.h"
#include "ShotViewGroups.h"

#include "editor/look/AppFont.h"
#include "editor/look/TextFit.h"
#include "editor/root/WindowSnapping.h"
#include "editor/widgets/StandardRockerControl.h"
#include "tools/shots/ShotRegistry.h"

#include <cxxabi.h>

namespace
{
    TextFit::Text textOf (const juce::String& text, float fontHeight, juce::Rectangle<int> area, int lines = 1,
                          float minimumScale = 1.0f)
    {
        TextFit::Text t;
        t.text = text;
        t.font = AppFont::make (fontHeight);
        t.area = area;
        t.maximumLines = lines;
        t.minimumHorizontalScale = minimumScale;
        return t;
    }

    template <typename T>
    juce::String typeName (const T& object)
    {
        int status = 0;
        auto* name = abi::__cxa_demangle (typeid (object).name(), nullptr, nullptr, &status);
        juce::String result (status == 0 && name != nullptr ? name : typeid (object).name());
        std::free (name);
        return result;
    }

    // What the ancestors of component up to root leave of it, in its own
    // coordinates: `fits` is what its texts must fit in (a list scrolled
    // in a viewport cuts its rows by design, so the viewport does not
    // count there); `onScreen` is what is really seen.
    struct Seen
    {
        juce::Rectangle<float> fits, onScreen;
    };

    Seen seenArea (const juce::Component& root, const juce::Component& component)
    {
        Seen seen { component.getLocalBounds().toFloat(), component.getLocalBounds().toFloat() };
        bool scrolled = false;
        for (auto* p = &component; p != &root && p->getParentComponent() != nullptr; p = p->getParentComponent())
        {
            auto* parent = p->getParentComponent();
            const auto parentArea = component.getLocalArea (parent, parent->getLocalBounds().toFloat());
            // The viewport's content holder clips what scrolls.
            scrolled = scrolled || dynamic_cast<juce::Viewport*> (parent->getParentComponent()) != nullptr;
            if (! scrolled)
                seen.fits = seen.fits.getIntersection (parentArea);
            seen.onScreen = seen.onScreen.getIntersection (parentArea);
        }
        return seen;
    }

    // Texts are compared with their neighbours: the parts of one widget
    // (a combo box's text, a rocker's buttons) and widgets side by side.
    // Texts of different panels may lie under one another by design.
    const juce::Component* widgetOf (const juce::Component& c)
    {
        auto* w = &c;
        while (auto* parent = w->getParentComponent())
        {
            if (dynamic_cast<const juce::ComboBox*> (parent) == nullptr && dynamic_cast<const juce::Slider*> (parent) == nullptr
                && dynamic_cast<const juce::Button*> (parent) == nullptr
                && dynamic_cast<const StandardRockerControl*> (parent) == nullptr)
                break;
            w = parent;
        }
        return w;
    }

    bool showing (const juce::Component& root, const juce::Component& component)
    {
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        {
            if (c == &root)
                return true;
            if (! c->isVisible() || c->getAlpha() <= 0.0f)
                return false;
        }
        return true;
    }

    // Whether two texts come too close: side by side they keep the
    // clearance, one above the other half of it (the gap between lines).
    bool tooClose (const std::vector<juce::Rectangle<float>>& a, const std::vector<juce::Rectangle<float>>& b,
                   float clearance)
    {
        for (const auto& x : a)
            for (const auto& y : b)
            {
                const auto across = juce::jmax (x.getX() - y.getRight(), y.getX() - x.getRight());
                const auto down = juce::jmax (x.getY() - y.getBottom(), y.getY() - x.getBottom());
                if (across < clearance - 0.02f && down < clearance / 2.0f - 0.02f)
                    return true;
            }
        return false;
    }

    // A text a view shows, with where it must fit and where its ink lies.
    struct Found
    {
        juce::String where;
        TextFit::Text text;
        juce::Rectangle<float> fits;
        const juce::Component* widget;
        std::vector<juce::Rectangle<float>> ink;      // what is seen of it, in the view's coordinates
    };

    struct ViewTexts
    {
        std::vector<Found> texts;
        juce::StringArray unseen;       // text buttons and sliders whose look does not say what it writes
    };

    ViewTexts textsIn (juce::Component& view)
    {
        ViewTexts found;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            if (! showing (view, c))
                return;

            const bool drawsWithLook = dynamic_cast<juce::TextButton*> (&c) != nullptr
                                    || dynamic_cast<juce::Slider*> (&c) != nullptr;
            if (drawsWithLook && dynamic_cast<TextFit::Source*> (&c) == nullptr
                && dynamic_cast<TextFit::Source*> (&c.getLookAndFeel()) == nullptr)
                found.unseen.add (typeName (c) + ": its look " + typeName (c.getLookAndFeel()) + " does not say what it writes");

            const auto seen = seenArea (view, c);
            if (seen.onScreen.isEmpty())
                return;

            for (const auto& text : TextFit::textsOf (c))
            {
                Found f { typeName (c) + " \"" + text.text.replace ("\n", "\\n") + "\"", text, seen.fits, widgetOf (c), {} };
                for (const auto& box : TextFit::inkBoxes (text.arrange()))
                    if (const auto shown = box.getIntersection (seen.onScreen); ! shown.isEmpty())
                        f.ink.push_back (view.getLocalArea (&c, shown));
                found.texts.push_back (std::move (f));
            }

            for (auto* child : c.getChildren())
                visit (*child);
        };
        visit (view);
        return found;
    }

    // Every text of the view that does not fit in a window at scale.
    juce::StringArray misfitsAt (const ViewTexts& view, float scale)
    {
        juce::StringArray problems;
        for (const auto& f : view.texts)
            if (auto problem = TextFit::misfit (f.text, f.fits, scale); problem.isNotEmpty())
                problems.add (f.where + ": " + problem);

        // Neighbouring texts keep clear of each other.
        const auto& texts = view.texts;
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j)
                if (texts[i].widget->getParentComponent() == texts[j].widget->getParentComponent()
                    && tooClose (texts[i].ink, texts[j].ink, TextFit::screenGap / scale))
                    problems.add (texts[i].where + " and " + texts[j].where + " come too close to each other");
        return problems;
    }
}

//==============================================================================
TEST (TextFit, TellsWhatDoesNotFit)
{
    struct Case
    {
        const char* what;
        TextFit::Text text;
        juce::Rectangle<float> visible;
        const char* problem;    // the start of the reason, empty when it fits
    };

    auto inSpan = [] (TextFit::Text t, float left, float right) { t.between = juce::Range<float> (left, right); return t; };
    auto inDisc = [] (TextFit::Text t, juce::Point<float> centre, float radius)
    {
        t.disc = TextFit::Disc { centre, radius };
        return t;
    };
    auto cutShortByDesign = [] (TextFit::Text t) { t.mayCutShort = true; return t; };

    const Case cases[] = {
        { "fits", textOf ("Swing", 24.0f, { 0, 0, 100, 24 }), { 0, 0, 100, 24 }, "" },
        { "28 px in a 24 px box", textOf ("Custom", 28.0f, { 0, 0, 100, 24 }), { 0, 0, 100, 24 }, "font of 28" },
        { "too wide, no squeeze allowed", textOf ("Shift register", 24.0f, { 0, 0, 80, 24 }), { 0, 0, 80, 24 },
          "cut short" },
        { "a list row's name cut short by design", cutShortByDesign (textOf ("Shift register", 24.0f, { 0, 0, 80, 24 })),
          { 0, 0, 80, 24 }, "" },
        { "narrowed as far as JUCE allows", textOf ("Shift register", 24.0f, { 0, 0, 100, 24 }, 1, 0.7f),
          { 0, 0, 100, 24 }, "narrowed to" },
        { "narrowed a little", textOf ("Shift register", 24.0f, { 0, 0, 125, 24 }, 1, 0.7f), { 0, 0, 125, 24 }, "" },
        { "split over lines in a smaller font", textOf ("Every 3 loops", 18.0f, { 0, 0, 40, 24 }, 3),
          { 0, 0, 40, 24 }, "set " },
        { "a parent shows less than the font", textOf ("Swing", 24.0f, { 0, 0, 100, 24 }), { 0, 0, 100, 20 }, "font of 24" },
        { "ink below the visible part", textOf ("Swing", 24.0f, { 0, 12, 100, 24 }), { 0, 0, 100, 30 }, "ink" },
        { "ink near the end of its span", inSpan (textOf ("100ms", 20.0f, { 0, 0, 62, 24 }), 0.0f, 62.0f),
          { 0, 0, 80, 24 }, "ink" },
        { "ink clear inside its span", inSpan (textOf ("100ms", 18.0f, { 6, 0, 54, 24 }), 0.0f, 66.0f),
          { 0, 0, 80, 24 }, "" },
        { "ink near a ring", inDisc (textOf ("changes", 18.0f, { 12, 12, 56, 56 }, 1, 0.0f), { 40, 40 }, 30),
          { 0, 0, 80, 80 }, "ink reaches" },
        { "ink well inside a ring", inDisc (textOf ("25%", 18.0f, { 8, 8, 64, 64 }), { 40, 40 }, 30),
          { 0, 0, 80, 80 }, "" },
        { "no text", textOf ("", 18.0f, { 0, 0, 10, 10 }), { 0, 0, 10, 10 }, "" },
    };

    for (const auto& c : cases)
    {
        const auto problem = TextFit::misfit (c.text, c.visible);
        if (juce::String (c.problem).isEmpty())
            EXPECT_TRUE (problem.isEmpty()) << c.what << ": " << problem;
        else
            EXPECT_TRUE (problem.startsWith (c.problem)) << c.what << ": " << problem;
    }
}

// The layout is the same at every window scale; a gap is counted in screen
// pixels, so one that is wide enough at scale 1 can blur away at 0.5.
TEST (TextFit, GapsCountInScreenPixels)
{
    auto t = textOf ("100ms", 18.0f, { 0, 0, 60, 24 });
    t.between = juce::Range<float> (0.0f, 60.0f);
    const juce::Rectangle<float> visible (0, 0, 80, 24);

    EXPECT_TRUE (TextFit::misfit (t, visible, 2.0f).isEmpty());
    EXPECT_TRUE (TextFit::misfit (t, visible, 1.0f).isEmpty());
    EXPECT_TRUE (TextFit::misfit (t, visible, 0.5f).startsWith ("ink"));
    EXPECT_FLOAT_EQ (TextFit::clearance * TextFit::smallestWindowScale, TextFit::screenGap);
    EXPECT_FLOAT_EQ (WindowSnapping::scaleSteps.front(), TextFit::smallestWindowScale);
}

class EveryTextFits : public EditorTest,
                      public ::testing::WithParamInterface<const char*>
{
};

TEST_P (EveryTextFits, AtEveryScale)
{
    const juce::String group (GetParam());
    int checked = 0;

    for (auto& view : allShotViews().views())
    {
        if (ShotViewGroups::groupOf (view.name) != group)
            continue;

        auto component = view.create();
        ASSERT_NE (component, nullptr) << view.name;

        const auto texts = textsIn (*component);
        for (auto& problem : texts.unseen)
            ADD_FAILURE() << view.name << ": " << problem;
        for (float scale : { 0.5f, 1.0f, 2.0f })
            for (auto& problem : misfitsAt (texts, scale))
                ADD_FAILURE() << view.name << " at " << scale << ": " << problem;
        ++checked;
    }

    EXPECT_GT (checked, 0);
}

INSTANTIATE_TEST_SUITE_P (Views, EveryTextFits, ::testing::ValuesIn (ShotViewGroups::all),
                          [] (const ::testing::TestParamInfo<const char*>& group) { return std::string (group.param); });
