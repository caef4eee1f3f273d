/*
 * Builds the stepper. A button steps by -1 or +1 on a click, and also through its ButtonAutoRepeat
 * while held. Every step calls onStep and then update(), which reads getText and getStepEnablement
 * back from the owner. Both update and setActive combine the owner's enablement with the active
 * flag, so an inactive rocker's buttons stay disabled. resized places the parts with layoutFor.
 */
#include "editor/widgets/StandardRockerControl.h"

// The repeat clock defaults to the system millisecond counter; the other constructor lets a caller
// supply its own.
StandardRockerControl::StandardRockerControl()
    : StandardRockerControl ([] { return juce::Time::getMillisecondCounter(); })
{
}

// Until the owner replaces them, the label is empty and both directions count as usable.
StandardRockerControl::StandardRockerControl (ButtonAutoRepeat::Clock clock)
    : getText ([] { return juce::String(); }),
      getStepEnablement ([] { return std::make_pair (true, true); }),
      minusRepeat (minusButton, [this] { step (-1); }, repeatFirstDelayMs, repeatIntervalMs, clock),
      plusRepeat (plusButton, [this] { step (1); }, repeatFirstDelayMs, repeatIntervalMs, clock)
{
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, palette.colour5);
    addAndMakeVisible (label);

    // The glyphs sit low in the large font; lifted to the label's middle.
    minusLook.largeFont = plusLook.largeFont = true;
    minusLook.textYOffset = -3.0f;
    plusLook.textYOffset = -1.0f;

    // Each button gets its look, its glyph and a click that steps in its direction.
    const auto setUp = [this] (StandardButton& button, PageSwitcherButtonLookAndFeel& look, const char* text, int direction)
    {
        button.setLookAndFeel (&look);
        button.setButtonText (text);
        button.onClick = [this, direction] { step (direction); };
        addAndMakeVisible (button);
    };
    setUp (minusButton, minusLook, "-", -1);
    setUp (plusButton, plusLook, "+", 1);
}

StandardRockerControl::~StandardRockerControl()
{
    // The looks are declared after the buttons, so they are destroyed first; the buttons drop
    // their pointers to them here before that happens.
    minusButton.setLookAndFeel (nullptr);
    plusButton.setLookAndFeel (nullptr);
}

void StandardRockerControl::step (int direction)
{
    // The refresh runs even with no onStep, so the label and enablement follow whatever the owner
    // changed.
    if (onStep)
        onStep (direction);
    update();
}

void StandardRockerControl::update()
{
    label.setText (getText(), juce::dontSendNotification);
    // An inactive rocker keeps both buttons disabled until it is activated.
    const auto [minusUsable, plusUsable] = getStepEnablement();
    minusButton.setEnabled (active && minusUsable);
    plusButton.setEnabled (active && plusUsable);
}

void StandardRockerControl::setActive (bool shouldBeActive)
{
    active = shouldBeActive;
    label.setColour (juce::Label::textColourId, palette.colour5.withAlpha (active ? 1.0f : 0.5f));

    for (auto* button : { &minusButton, &plusButton })
    {
        if (active)
        {
            // Asks the owner once per button; the minus button takes the first flag and the plus
            // button the second.
            const auto usable = getStepEnablement();
            button->setEnabled (button == &minusButton ? usable.first : usable.second);
        }
        else
        {
            button->setEnabled (false);
        }
        button->setAlpha (active ? 1.0f : 0.5f);
    }
}

// Horizontal 100x30 with buttonSize 24 gives minus {0,0,24,30}, label {24,0,52,30} and plus
// {76,0,24,30}. Vertical puts plus at the top and minus at the bottom. When the control is
// narrower than two buttons, jmax holds the label at zero size.
StandardRockerControl::Layout StandardRockerControl::layoutFor (int w, int h, int buttonSize, bool isVertical)
{
    const int s = buttonSize;
    if (isVertical)
        return { { 0, h - s, w, s }, { 0, s, w, juce::jmax (0, h - 2 * s) }, { 0, 0, w, s } };
    return { { 0, 0, s, h }, { s, 0, juce::jmax (0, w - 2 * s), h }, { w - s, 0, s, h } };
}

void StandardRockerControl::resized()
{
    // The font is chosen at layout time, so largeText takes effect on the next resize.
    label.setFont (largeText ? metrics.font1 : metrics.font2);
    // A scale of 1 keeps the label from squeezing its text narrower to fit.
    label.setMinimumHorizontalScale (1.0f);

    const auto layout = layoutFor (getWidth(), getHeight(), metrics.layout13, vertical);
    minusButton.setBounds (layout.minus);
    label.setBounds (layout.label);
    plusButton.setBounds (layout.plus);
}
