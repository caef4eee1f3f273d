/*
 * Runs the glide panel: a rotary knob and its label sit on a card that showForAnchor places by the
 * anchor, and CardPaint draws it. Knob moves go straight to the manager as deferred slide-time
 * changes and are flagged to ClientUpdates; each paint pulls the manager's value back into the
 * knob unless it is being dragged.
 */
#include "editor/home/SlewComponent.h"

#include "editor/home/ChainOverlayRules.h"
#include "editor/look/CardPaint.h"
#include "editor/widgets/OverlayPress.h"
#include "engine/PitchSequencerManager.h"
#include "processor/ClientUpdates.h"

SlewComponent::SlewComponent (PitchSequencerManager& managerToUse, ClientUpdates& updatesToUse)
    : manager (managerToUse), updates (updatesToUse)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setPopupDisplayEnabled (false, false, nullptr);
    // Seconds from 0 to the manager's maximum in 0.01 steps; a skew of 0.35 gives short times more
    // of the knob's travel.
    knob.setRange (0.0, PitchSequencerManager::maxSlideTimeSeconds, 0.01);
    knob.setSkewFactor (0.35);
    knob.setDoubleClickReturnValue (true, 0.0);   // Alt-click too
    knob.setLookAndFeel (&knobLook);
    knob.onValueChange = [this]
    {
        // Every value of a drag goes to a client; the undo step follows
        // once the knob rests.
        manager.setSlideTimeDeferred (knob.getValue());
        updates.edited (ClientUpdates::glide);
    };
    addAndMakeVisible (knob);

    label.setText ("Glide", juce::dontSendNotification);
    label.setFont (AppFont::make (20.0f));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, palette.colour5);
    label.setBorderSize ({});
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    setVisible (false);
}

SlewComponent::~SlewComponent()
{
    knob.setLookAndFeel (nullptr);
}

void SlewComponent::followManager()
{
    // Skipped while the mouse is held on the knob, so an incoming value does not pull it from
    // under the pointer; no notification, so nothing goes back to the manager.
    if (! knob.isMouseButtonDown())
        knob.setValue (manager.slideTimeSeconds.load(), juce::dontSendNotification);
}

void SlewComponent::showForAnchor (juce::Rectangle<int> anchor)
{
    anchorBounds = anchor;
    cardBounds = ChainOverlayRules::glideCard (anchorBounds, getWidth());
    // Loaded without notification, so opening the panel makes no edit.
    knob.setValue (manager.slideTimeSeconds.load(), juce::dontSendNotification);
    resized();
    setVisible (true);
    toFront (false);
}

void SlewComponent::resized()
{
    // The knob is a 112 px square one margin inside the card's corner, the 20 px label half a
    // margin below it: margin 8 on a card at (100, 50) puts the knob at (108, 58) and the label at
    // y 174.
    constexpr int k = 112;
    const int m = metrics.margin;
    const auto origin = cardBounds.getPosition().roundToInt();
    knob.setBounds (origin.x + m, origin.y + m, k, k);
    label.setBounds (origin.x + m, knob.getBottom() + m / 2, k, 20);
}

void SlewComponent::mouseDown (const juce::MouseEvent& e)
{
    // OverlayPress decides from the card bounds whether this press hides the panel.
    if (OverlayPress::closesCard (e, *this, cardBounds))
        setVisible (false);
}

void SlewComponent::paint (juce::Graphics& g)
{
    // Undo and values the client sent show at the next paint.
    followManager();

    CardPaint::paint (g, palette, cardBounds, ChainOverlayRules::cardPointer (cardBounds, anchorBounds));
}
