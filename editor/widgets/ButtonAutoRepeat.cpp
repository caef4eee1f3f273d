/*
 * The schedule keeps only a held flag and the next due time. The repeater starts the schedule when
 * the button first goes down, and each tick asks whether a repeat is due. It then re-arms the
 * timer for the exact time left, because the first delay and the interval differ.
 */
#include "editor/widgets/ButtonAutoRepeat.h"

// A zero or negative delay becomes 1 ms.
HoldRepeatSchedule::HoldRepeatSchedule (int firstDelay, int interval)
    : firstDelayMs (juce::jmax (1, firstDelay)), intervalMs (juce::jmax (1, interval))
{
}

void HoldRepeatSchedule::press (juce::uint32 nowMs)
{
    held = true;
    nextAtMs = nowMs + (juce::uint32) firstDelayMs;
}

bool HoldRepeatSchedule::repeatDue (juce::uint32 nowMs)
{
    // Differences, not comparisons, so the counter may wrap.
    if (! held || (int) (nowMs - nextAtMs) < 0)
        return false;

    // With a delay of 750, an interval of 250 and a press at 1000, a tick at 1760 fires and sets
    // the next repeat to 2000. A late tick at 2300 sets 2250, which has already passed, so the
    // next repeat moves to 2550 instead.
    nextAtMs += (juce::uint32) intervalMs;
    if ((int) (nowMs - nextAtMs) >= 0)
        nextAtMs = nowMs + (juce::uint32) intervalMs;
    return true;
}

int HoldRepeatSchedule::msUntilNext (juce::uint32 nowMs) const
{
    return juce::jmax (1, (int) (nextAtMs - nowMs));
}

//==============================================================================
ButtonAutoRepeat::ButtonAutoRepeat (juce::Button& target, std::function<void()> action,
                                    int firstDelay, int interval, Clock clock)
    : button (target), onRepeat (std::move (action)), now (std::move (clock)), schedule (firstDelay, interval)
{
    button.addListener (this);
}

ButtonAutoRepeat::~ButtonAutoRepeat()
{
    button.removeListener (this);
}

bool ButtonAutoRepeat::buttonHeld() const
{
    return button.getState() == juce::Button::buttonDown && button.isEnabled();
}

void ButtonAutoRepeat::stop()
{
    schedule.release();
    stopTimer();
}

void ButtonAutoRepeat::buttonStateChanged (juce::Button*)
{
    if (! buttonHeld())
        stop();
    else if (! schedule.isHeld())
    {
        const auto t = now();
        schedule.press (t);
        startTimer (schedule.msUntilNext (t));
    }
}

void ButtonAutoRepeat::tick()
{
    if (! schedule.isHeld() || ! buttonHeld())
    {
        stop();
        return;
    }

    if (schedule.repeatDue (now()) && onRepeat)
    {
        // The action may disable the button (a limit reached), which ends
        // the hold through the state change, or destroy this repeater.
        const std::weak_ptr<int> alive = lifetime;
        onRepeat();
        if (alive.expired())
            return;
        if (! schedule.isHeld() || ! buttonHeld())
        {
            stop();
            return;
        }
    }
    // Also reached when the timer fired early and nothing was due; the timer is then re-armed for
    // the time that remains.
    startTimer (schedule.msUntilNext (now()));
}
