#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's singletons (message manager, timers) need an initialised runtime;
// the test thread is the message thread.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
