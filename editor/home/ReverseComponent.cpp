/*
 * Lets the user set each looper's playback direction on a card of three-button rows. Each of the 3
 * × 7 buttons has its own look, holding its selection and its rounded ends. A click goes to
 * choose, which writes the direction through the manager, updates that row's looks and tells the
 * client updates. refreshRows copies the manager's directions into the looks and shows only rows
 * below rowCount. paint re-reads the active looper count each time, lays the card out again when
 * it changed, and then resyncs the selection.
 */
#include "editor/home/ReverseComponent.h"

#include "editor/home/ChainOverlayRules.h"
#include "editor/look/CardPaint.h"
#include "editor/widgets/OverlayPress.h"
#include "engine/PitchSequencerManager.h"
#include "processor/ClientUpdates.h"

namespace
{
    // Group g of a row sets this direction (2 Reverse, 0 Auto, 1 Forward).
    constexpr int groupDirection[3] = { 2, 0, 1 };
    const char* const groupText[3] = { "Reverse", "Auto", "Forward" };

    // Shrinks each colour channel's distance from 255 by a factor of 1.1 and keeps alpha: 0
    // becomes 255 − 231 = 24.
    juce::Colour brighterByTenth (juce::Colour c)
    {
        const auto up = [] (juce::uint8 v) { return (juce::uint8) (255 - (int) ((255 - v) / 1.1)); };
        return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
    }
}

void ReverseComponent::OptionButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                      const juce::Colour&, bool, bool)
{
    const auto area = button.getLocalBounds().toFloat();
    if (isSelected)
    {
        g.setColour (palette.colour5);
        g.fillRoundedRectangle (area, 4.0f);
        return;
    }

    juce::Path p;
    // Unselected buttons are inset 2 pixels top and bottom. Only the row's outer corners are
    // rounded, so the three buttons read as one bar.
    const auto r = area.withTrimmedTop (2.0f).withHeight (juce::jmax (0.0f, area.getHeight() - 4.0f));
    p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), 4.0f, 4.0f,
                           roundLeft, roundRight, roundLeft, roundRight);
    g.setColour (brighterByTenth (palette.colour1));
    g.fillPath (p);
}

void ReverseComponent::OptionButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (isSelected ? palette.colour1 : palette.colour5);
    buttonText (button).draw (g);
}

// Drawing and textsOf share this, so what TextFit measures is what is drawn. A scale of 1 means no
// horizontal squeezing.
TextFit::Text ReverseComponent::OptionButtonLookAndFeel::buttonText (const juce::TextButton& button) const
{
    TextFit::Text t;
    t.text = button.getButtonText();
    t.font = metrics.font4;
    t.area = button.getLocalBounds();
    t.minimumHorizontalScale = 1.0f;
    return t;
}

std::vector<TextFit::Text> ReverseComponent::OptionButtonLookAndFeel::textsOf (juce::Component& c)
{
    if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        return { buttonText (*button) };
    return {};
}

//==============================================================================
ReverseComponent::ReverseComponent (PitchSequencerManager& managerToUse, ClientUpdates& updatesToUse)
    : manager (managerToUse), updates (updatesToUse)
{
    for (int group = 0; group < 3; ++group)
        for (int i = 0; i < numLoopers; ++i)
        {
            auto& look = looks[(size_t) group][(size_t) i];
            // The Reverse button rounds its left end and the Forward button its right end.
            look.roundLeft = group == 0;
            look.roundRight = group == 2;

            auto button = std::make_unique<StandardButton>();
            button->setButtonText (groupText[group]);
            button->setLookAndFeel (&look);
            button->onClick = [this, i, group] { choose (i, groupDirection[group]); };
            // Hidden until refreshRows shows the rows below rowCount.
            addChildComponent (*button);
            buttons[(size_t) group][(size_t) i] = std::move (button);
        }

    setVisible (false);
    // Sets the selection from the manager and the row visibility from rowCount's starting value.
    refreshRows();
}

ReverseComponent::~ReverseComponent()
{
    for (auto& group : buttons)
        for (auto& b : group)
            b->setLookAndFeel (nullptr);
}

int ReverseComponent::activeCount() const
{
    // Clamped so rows index within the arrays: 9 becomes 7, −1 becomes 0.
    return juce::jlimit (0, numLoopers, manager.getContextSnapshot().activeLooperOrOutputCount);
}

void ReverseComponent::showForAnchor (juce::Rectangle<int> anchor)
{
    // Order matters: rowCount sizes the card, the card places the buttons, and only then are the
    // rows shown and selected.
    anchorBounds = anchor;
    rowCount = activeCount();
    updateLayout();
    resized();
    refreshRows();
    setVisible (true);
    toFront (false);
}

void ReverseComponent::updateLayout()
{
    // Depends on the panel's current width, so the panel must already be sized.
    cardBounds = ChainOverlayRules::directionCard (anchorBounds, getWidth(), rowCount);
}

void ReverseComponent::refreshRows()
{
    const auto directions = manager.getLooperDirections();
    for (int i = 0; i < numLoopers; ++i)
        for (int group = 0; group < 3; ++group)
        {
            auto& look = looks[(size_t) group][(size_t) i];
            const bool selected = directions[(size_t) i] == groupDirection[group];
            auto& button = *buttons[(size_t) group][(size_t) i];
            // A button repaints only when its own selection changes.
            if (look.isSelected != selected)
            {
                look.isSelected = selected;
                button.repaint();
            }
            button.setVisible (i < rowCount);
        }
}

void ReverseComponent::choose (int looper, int direction)
{
    manager.setLooperDirection (looper, direction, false);
    for (int group = 0; group < 3; ++group)
        looks[(size_t) group][(size_t) looper].isSelected = groupDirection[group] == direction;

    updates.edited (ClientUpdates::looperDirections);
    repaint();
}

void ReverseComponent::resized()
{
    if (rowCount < 1)
        return;

    for (int i = 0; i < rowCount && i < numLoopers; ++i)
    {
        auto row = ChainOverlayRules::directionRow (cardBounds, i, rowCount);
        for (int group = 0; group < 3; ++group)
            buttons[(size_t) group][(size_t) i]->setBounds (row.removeFromLeft (row.getWidth() / (3 - group)));
    }
}

void ReverseComponent::mouseDown (const juce::MouseEvent& e)
{
    if (OverlayPress::closesCard (e, *this, cardBounds))
        setVisible (false);
}

void ReverseComponent::paint (juce::Graphics& g)
{
    // Checked at every paint, so the rows follow changes in the active count while the panel is
    // open.
    if (const auto count = activeCount(); count != rowCount)
    {
        rowCount = count;
        updateLayout();
        resized();
        refreshRows();
    }

    auto card = cardBounds;
    // With seven rows the drawn card's top moves to y 32, while the pointer is still placed from
    // cardBounds.
    if (rowCount >= 7)
        card.setTop (32.0f);
    CardPaint::paint (g, palette, card, ChainOverlayRules::cardPointer (cardBounds, anchorBounds));

    // Keeps the highlighted buttons in step with the manager's directions after each paint.
    refreshRows();
}
