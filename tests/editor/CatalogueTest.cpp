// The module catalogue: the kinds each catalogue offers and where they sit,
// the delete button by chain size and purpose, choosing and the drag that
// chooses nothing, closing.

#include "EditorFixture.h"
#include "MouseEventFor.h"
#include "PanelTestModel.h"

#include "editor/home/SequencerSelectComponent.h"

namespace
{
    using Kind = PitchSequencerManager::SequencerType;

    // Builds an event whose press lay 30 px below position, with one click and the dragged flag
    // set. A receiver therefore sees a real drag of 30 px, not a click.
    juce::MouseEvent dragEventFor (juce::Component& component, juce::Point<float> position)
    {
        // The one timestamp serves as both the event time and the press time.
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, {},
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, now, position.translated (0, 30), now, 1, true };
    }

    // Returns the kinds whose entry buttons are visible, ordered top to bottom by their y
    // position.
    std::vector<int> visibleKinds (const SequencerSelectComponent& drawer)
    {
        std::vector<std::pair<int, int>> shown;   // y, kind
        // entries(false) spans every catalogue entry, so kinds that are not offered are skipped
        // here by their hidden or missing buttons.
        for (const auto& entry : CatalogueRules::entries (false))
            if (auto* button = drawer.list.entryFor (entry.kind); button != nullptr && button->isVisible())
                shown.push_back ({ button->getY(), entry.kind });
        // Pairs sort by y first, so the order follows the layout, not the entry list.
        std::sort (shown.begin(), shown.end());
        std::vector<int> kinds;
        for (const auto& s : shown)
            kinds.push_back (s.second);
        return kinds;
    }

    class CatalogueTest : public EditorTest
    {
    protected:
        // Each call replaces the drawer, which destroys the previous one, so a reference from an
        // earlier call must not be used afterwards.
        SequencerSelectComponent& makeDrawer (bool ableton = false)
        {
            drawer = std::make_unique<SequencerSelectComponent> (model.manager, ableton);
            // 784 x 508 is the panel size that the viewport and delete-button numbers below are
            // derived from.
            drawer->setBounds (0, 0, 784, 508);
            return *drawer;
        }

        PanelTestModel model;
        std::unique_ptr<SequencerSelectComponent> drawer;
    };
}

TEST (CatalogueRules, KindsAndPlacesOfBothCatalogues)
{
    const std::vector<int> chain { Kind::StepSequencer, Kind::TuringMachine, Kind::Randomizer, Kind::Squares, Kind::Brownian,
                                   Kind::Rhythm, Kind::Timing, Kind::Probability, Kind::Channels, Kind::Chord };
    const std::vector<int> client { Kind::PitchShifter, Kind::StepSequencer, Kind::TuringMachine, Kind::Randomizer,
                                    Kind::Squares, Kind::Brownian, Kind::MidiController };
    EXPECT_EQ (CatalogueRules::offeredKinds (true), chain);
    EXPECT_EQ (CatalogueRules::offeredKinds (false), client);

    struct Case { bool chain, ableton; int kind; juce::Rectangle<int> bounds; };
    // Entries stack without gaps: Channels at 864 + 80 reaches Chord at 944. With the Ableton note
    // Channels grows to 140, pushing Chord to 1004. The first chain entry starts at 52: the label
    // at 16, its 24 px height, then 12.
    const Case cases[] = {
        { true, false, Kind::StepSequencer, { 0, 52, 392, 60 } },
        { true, false, Kind::Brownian, { 0, 412, 392, 100 } },
        { true, false, Kind::Rhythm, { 0, 564, 392, 140 } },
        { true, false, Kind::Channels, { 0, 864, 392, 80 } },
        { true, false, Kind::Chord, { 0, 944, 392, 60 } },
        { true, true, Kind::Channels, { 0, 864, 392, 140 } },
        { true, true, Kind::Chord, { 0, 1004, 392, 60 } },
        { false, false, Kind::PitchShifter, { 0, 16, 392, 80 } },
        { false, false, Kind::StepSequencer, { 0, 96, 392, 60 } },
        { false, false, Kind::MidiController, { 0, 556, 392, 80 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CatalogueRules::layout (c.chain, c.ableton, 392).boundsOf (c.kind), c.bounds) << c.kind << " " << c.chain << c.ableton;

    const auto chainLayout = CatalogueRules::layout (true, false, 392);
    EXPECT_EQ (chainLayout.sequencersLabel, juce::Rectangle<int> (12, 16, 392, 24));
    EXPECT_EQ (chainLayout.utilitiesLabel, juce::Rectangle<int> (12, 528, 392, 24));
    // Chord ends at 944 + 60 = 1004, plus 16 gives 1020. With the Ableton note it ends at 1064,
    // giving 1080.
    EXPECT_EQ (chainLayout.contentHeight, 1020);
    EXPECT_EQ (CatalogueRules::layout (true, true, 392).contentHeight, 1080);
    const auto clientLayout = CatalogueRules::layout (false, false, 392);
    EXPECT_FALSE (clientLayout.sequencersLabel.has_value());
    // MidiController ends at 556 + 80 = 636, plus 16 gives 652. The client catalogue has no
    // section labels.
    EXPECT_EQ (clientLayout.contentHeight, 652);
    // A kind that neither catalogue offers has no bounds at all.
    EXPECT_FALSE (clientLayout.boundsOf (Kind::Limiter).has_value());
    EXPECT_FALSE (chainLayout.boundsOf (Kind::Limiter).has_value());
}

TEST (CatalogueRules, TextsAndTheDeleteButton)
{
    const auto plain = CatalogueRules::entries (false);
    ASSERT_EQ (plain.size(), 12u);
    EXPECT_EQ (plain.front().kind, (int) Kind::PitchShifter);
    const auto [name, description] = CatalogueRules::splitText (plain[9].text);
    EXPECT_EQ (name, "Channel");
    EXPECT_TRUE (description.endsWith ("logical options."));
    // A text without the separator becomes the whole name with an empty description.
    EXPECT_EQ (CatalogueRules::splitText ("no bar"), std::make_pair (juce::String ("no bar"), juce::String()));

    const auto ableton = CatalogueRules::entries (true);
    EXPECT_TRUE (ableton[9].text.endsWith (" Note: In Ableton Live, multi-channel output will only work from within the provided Max4Live wrapper."));
    // Only the Channel entry (index 9) gains the Ableton note; its neighbours keep their text.
    EXPECT_EQ (ableton[10].text, plain[10].text);

    struct Case { int count; bool adding; bool shown; const char* text; };
    // A lone stage cannot be deleted, but while adding, the button shows "Cancel" even with no
    // modules.
    for (const auto& c : { Case { 1, false, false, "Delete this sequencer" }, Case { 2, false, true, "Delete this sequencer" },
                           Case { 1, true, true, "Cancel" }, Case { 0, true, true, "Cancel" } })
    {
        EXPECT_EQ (CatalogueRules::deleteButtonVisible (c.count, c.adding), c.shown) << c.count << c.adding;
        EXPECT_EQ (CatalogueRules::deleteButtonText (c.adding), c.text);
    }

    // With the button, the viewport is 508 - 52 = 456 high and the button sits at 508 - 36 = 472.
    // Without it the height is 508 - 16 = 492. The viewport is 6 px wider than the 392 px list.
    EXPECT_EQ (CatalogueRules::viewportBounds (508, true), juce::Rectangle<int> (0, 0, 398, 456));
    EXPECT_EQ (CatalogueRules::deleteButtonBounds (508, true), juce::Rectangle<int> (0, 472, 392, 36));
    EXPECT_EQ (CatalogueRules::viewportBounds (508, false), juce::Rectangle<int> (0, 0, 398, 492));
}

TEST_F (CatalogueTest, ShowsTheCatalogueAndDeleteButtonAskedFor)
{
    model.manager.addModule (Kind::StepSequencer, true);
    auto& d = makeDrawer();
    EXPECT_FALSE (d.isVisible());

    // The flags are chain catalogue and not adding; the two empty callbacks mean nothing is
    // notified.
    d.show (true, {}, {}, false);
    EXPECT_TRUE (d.isVisible());
    EXPECT_EQ (visibleKinds (d), CatalogueRules::offeredKinds (true));
    EXPECT_TRUE (d.list.sequencersLabel.isVisible());
    EXPECT_TRUE (d.list.utilitiesLabel.isVisible());
    EXPECT_FALSE (d.deleteButton.isVisible()) << "one stage is never deleted";
    EXPECT_EQ (d.list.getHeight(), 1020);
    EXPECT_EQ (d.viewport.getBounds(), juce::Rectangle<int> (0, 0, 398, 492));

    d.show (true, {}, {}, true);
    EXPECT_TRUE (d.deleteButton.isVisible());
    EXPECT_EQ (d.deleteButton.getButtonText(), "Cancel");
    EXPECT_EQ (d.deleteButton.getBounds(), juce::Rectangle<int> (0, 472, 392, 36));

    model.manager.addModule (Kind::Squares, true);
    // Two modules now exist, so the delete button shows even when not adding.
    d.show (false, {}, {}, false);
    EXPECT_EQ (visibleKinds (d), CatalogueRules::offeredKinds (false));
    EXPECT_FALSE (d.list.sequencersLabel.isVisible());
    EXPECT_EQ (d.list.getHeight(), 652);
    EXPECT_TRUE (d.deleteButton.isVisible());
    EXPECT_EQ (d.deleteButton.getButtonText(), "Delete this sequencer");

    // The Ableton Live note makes the Channel entry taller.
    auto& live = makeDrawer (true);
    live.show (true, {}, {}, false);
    EXPECT_EQ (live.list.entryFor (Kind::Channels)->getHeight(), 140);
    EXPECT_TRUE (live.list.entryFor (Kind::Channels)->getButtonText().contains ("Max4Live"));
}

TEST_F (CatalogueTest, ClickChoosesButAReleaseAfterADragDoesNot)
{
    auto& d = makeDrawer();
    std::vector<int> chosen;
    int deletes = 0;
    d.show (true, [&] (int kind) { chosen.push_back (kind); }, [&] { ++deletes; }, true);

    auto& chord = *d.list.entryFor (Kind::Chord);
    auto& chordComponent = static_cast<juce::Component&> (chord);
    // Scrolling by dragging from an entry and letting go over it.
    chordComponent.mouseDown (mouseEventFor (chord));
    d.mouseDown (mouseEventFor (chord));
    d.mouseDrag (dragEventFor (chord, { 2.0f, 40.0f }));
    EXPECT_TRUE (chord.ignoreClick);
    // The entry's release comes before the drawer's; the drawer's release clears the flag after
    // the ignored click.
    chord.mouseUp (mouseEventFor (chord));
    d.mouseUp (mouseEventFor (chord));
    EXPECT_TRUE (chosen.empty());
    EXPECT_TRUE (d.isVisible());
    EXPECT_FALSE (chord.ignoreClick);

    // A simple click then chooses, and closes the drawer.
    chordComponent.mouseDown (mouseEventFor (chord));
    chord.mouseUp (mouseEventFor (chord));
    EXPECT_EQ (chosen, std::vector<int> { Kind::Chord });
    EXPECT_FALSE (d.isVisible());

    // Showing again clears a flag left by a drag that never ended.
    chord.ignoreClick = true;
    // Calling show again resets ignoreClick, so a drag that was cut off cannot swallow the next
    // click.
    d.show (true, [&] (int kind) { chosen.push_back (kind); }, [&] { ++deletes; }, true);
    EXPECT_FALSE (chord.ignoreClick);

    d.deleteButton.onClick();
    EXPECT_EQ (deletes, 1);
    EXPECT_FALSE (d.isVisible());

    // Empty callbacks are skipped; the drawer still closes.
    d.show (true, {}, {}, true);
    // With an empty choose callback the click still hides the drawer.
    d.list.entryFor (Kind::StepSequencer)->onClick();
    EXPECT_FALSE (d.isVisible());
    d.show (true, {}, {}, true);
    d.deleteButton.onClick();
    EXPECT_FALSE (d.isVisible());
    EXPECT_EQ (chosen.size(), 1u);
}

TEST_F (CatalogueTest, PressInTheRightHalfClosesButNotOnTheScrollBar)
{
    auto& d = makeDrawer();
    d.show (true, {}, {}, true);

    auto& step = *d.list.entryFor (Kind::StepSequencer);
    // x = 380 falls within the 392 px list, so the drawer stays open.
    d.mouseDown (mouseEventFor (step, { 380.0f, 10.0f }));
    EXPECT_TRUE (d.isVisible());

    auto& bar = d.viewport.getVerticalScrollBar();
    // The 1020 px list exceeds the 492 px viewport, so the scroll bar must be showing.
    ASSERT_TRUE (bar.isVisible());
    d.mouseDown (mouseEventFor (bar, { 3.0f, 20.0f }));
    EXPECT_TRUE (d.isVisible()) << "grabbing the scroll bar keeps the list";

    // Presses on the drawer itself stay open at x = 392.4 and close at x = 393.
    d.mouseDown (mouseEventFor (d, { 392.4f, 200.0f }));
    EXPECT_TRUE (d.isVisible());
    d.mouseDown (mouseEventFor (d, { 393.0f, 200.0f }));
    EXPECT_FALSE (d.isVisible());
}

TEST_F (CatalogueTest, DrawerDarkensItsHalfAndShowsTheTexts)
{
    model.manager.addModule (Kind::StepSequencer, true);
    model.manager.addModule (Kind::Squares, true);
    auto& d = makeDrawer();
    d.show (true, {}, {}, false);

    // A cleared ARGB image is filled white, so dark pixels come from the drawer's own painting.
    juce::Image image (juce::Image::ARGB, d.getWidth(), d.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        d.paintEntireComponent (g, true);
    }
    const auto drawerPixel = image.getPixelAt (200, 46);
    const auto pagePixel = image.getPixelAt (600, 200);
    EXPECT_LT (drawerPixel.getBrightness(), 0.5f);
    EXPECT_GT (pagePixel.getBrightness(), 0.8f);

    // (390, 60) lies inside the Step entry's row (y 52 to 112) near its right end, where no text
    // is drawn.
    const juce::Colour background = image.getPixelAt (390, 60);
    EXPECT_TRUE (hasInk (image, { 16, 56, 100, 24 }, background)) << "the Step name";
    EXPECT_TRUE (hasInk (image, { 136, 56, 240, 20 }, background)) << "the Step description";
    EXPECT_TRUE (hasInk (image, { 12, 16, 120, 24 }, background)) << "the Sequencers label";
    // With two modules and not adding, the delete button shows "Delete this sequencer" in its 472
    // to 508 band.
    EXPECT_TRUE (hasInk (image, { 16, 476, 376, 28 }, background)) << "the delete button's text";
}
