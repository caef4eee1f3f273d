#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// JUCE's singletons (message manager, timers) need an initialised runtime;
// the test thread is the message thread.
int main (int argc, char** argv)
{
    // Tests render headless. In a desktop session JUCE would open the
    // user's display and send X requests for the tests' stand-in window
    // peers, which have no X window (a cursor change then ends the process).
    // Tests that need a real window start their own under Xvfb.
    unsetenv ("DISPLAY");

    juce::ScopedJuceInitialiser_GUI juceInit;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
