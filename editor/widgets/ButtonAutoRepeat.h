#pragma once

// Repeating a held button: the first repeat a while after the press, then
// one at a steady interval for as long as the button stays down and
// enabled. HoldRepeatSchedule decides when; ButtonAutoRepeat watches a
// button's state and runs a timer. Time comes from a clock that tests can
// drive, and tick() runs what the timer runs.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class HoldRepeatSchedule
{
public:
    HoldRepeatSchedule (int firstDelayMs, int intervalMs);

    void press (juce::uint32 nowMs);
    void release() noexcept { held = false; }
    bool isHeld() const noexcept { return held; }

    // Whether a repeat is due at nowMs; when it is, the next one is set an
    // interval later. A repeat missed by more than an interval (the thread
    // was busy) is dropped rather than fired in a burst.
    bool repeatDue (juce::uint32 nowMs);
    // Milliseconds from nowMs to the next repeat, at least 1.
    int msUntilNext (juce::uint32 nowMs) const;

    const int firstDelayMs, intervalMs;

private:
    bool held = false;
    juce::uint32 nextAtMs = 0;
};

class ButtonAutoRepeat : private juce::Button::Listener,
                         private juce::Timer
{
public:
    using Clock = std::function<juce::uint32()>;

    // Runs action at each repeat of target (not on the press itself: the
    // button's own click does that).
    ButtonAutoRepeat (juce::Button& target, std::function<void()> action,
                      int firstDelayMs = 750, int intervalMs = 250,
                      Clock clock = [] { return juce::Time::getMillisecondCounter(); });
    ~ButtonAutoRepeat() override;

    void tick();
    bool isWaiting() const noexcept { return isTimerRunning(); }
    int msToNextTick() const noexcept { return getTimerInterval(); }

private:
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override;
    void timerCallback() override { tick(); }

    bool buttonHeld() const;
    void stop();

    juce::Button& button;
    const std::function<void()> onRepeat;
    const Clock now;
    HoldRepeatSchedule schedule;
    // Expires with this object: the action may destroy the button's owner.
    const std::shared_ptr<int> lifetime = std::make_shared<int> (0);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonAutoRepeat)
};
