#pragma once

// A stepper: a centred text between a "-" and a "+" button (or "+" above
// the text above "-" when vertical). The owner supplies the text, whether
// each direction may be used, and what a step does; after every step the
// control refreshes itself. A held button repeats its step.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/PageSwitcherButtonLookAndFeel.h"
#include "editor/widgets/ButtonAutoRepeat.h"
#include "editor/widgets/StandardButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

class StandardRockerControl : public juce::Component
{
public:
    StandardRockerControl();
    // With the clock its held buttons repeat by (tests drive it).
    explicit StandardRockerControl (ButtonAutoRepeat::Clock clock);
    ~StandardRockerControl() override;

    // Label text from getText (no notification); buttons enabled as
    // getStepEnablement says.
    void update();
    // Inactive: a faded label and faded, disabled buttons. Active: an
    // opaque label and buttons, each enabled as getStepEnablement says.
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    void resized() override;

    struct Layout
    {
        juce::Rectangle<int> minus, label, plus;
    };
    // Where the parts go in a w x h control whose buttons are buttonSize
    // wide (tall when vertical).
    static Layout layoutFor (int w, int h, int buttonSize, bool vertical);
    static constexpr int repeatFirstDelayMs = 750, repeatIntervalMs = 250;

    // Owners replace these, never clear them.
    std::function<juce::String()> getText;
    std::function<void (int)> onStep;                         // -1 or +1; may be empty
    std::function<std::pair<bool, bool>()> getStepEnablement;  // "-" usable, "+" usable

    juce::Label label;
    StandardButton minusButton;
    StandardButton plusButton;
    bool largeText = false;          // label in font F1 instead of F2 (set before layout)
    bool vertical = false;
    const AppPalette palette {};
    const AppMetrics metrics {};
    PageSwitcherButtonLookAndFeel minusLook;
    PageSwitcherButtonLookAndFeel plusLook;

    // Declared after the buttons they watch, so they go first.
    ButtonAutoRepeat minusRepeat;
    ButtonAutoRepeat plusRepeat;

private:
    void step (int direction);

    bool active = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandardRockerControl)
};
