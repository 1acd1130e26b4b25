#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test binary runs with JUCE's message manager on the main thread, as the
// program does, so message-thread code can be exercised directly.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
