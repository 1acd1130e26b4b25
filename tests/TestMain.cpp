#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Every test binary runs with JUCE's message manager on the main thread, as the
// program does, so message-thread code can be exercised directly.
int main (int argc, char** argv)
{
    // Without DISPLAY, JUCE falls back to ":0.0", which in a parallel test run may be
    // another test's private Xvfb that goes away mid-test. Tests that need a display
    // set DISPLAY themselves; the rest get one that cannot be opened.
    setenv ("DISPLAY", ":no-display", 0);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
