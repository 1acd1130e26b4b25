/*
 * Tests a level measurer that finds the peak of each channel in a block of audio and hands it, in
 * decibels, to every registered client, which keeps the highest level until it is taken. The
 * fixture registers one client when it is built and removes it when it is destroyed, so each
 * fixture test sees a measurer with exactly one client. The cases cover the decibel law with its
 * -96 dB floor for measured silence, the -100 dB reading when nothing is waiting, the limit of
 * eight channels, adding and removing clients, shared ownership, the blocked peak search with NaN
 * samples and the accumulate path while the client lock is held.
 */
#include "processor/LevelMeasurer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The sine has a period of 64 samples, so 256 samples hold four full periods and reach exactly
// plus and minus peak at samples 16 and 48; the measured peak therefore equals the peak argument.
juce::AudioBuffer<float> sineBlock (int channels, int samples, float peak)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, peak * std::sin (juce::MathConstants<float>::twoPi * static_cast<float> (i) / 64.0f));
    return buffer;
}

struct Measurer : ::testing::Test
{
    Measurer() { measurer->addClient (&client); }
    ~Measurer() override { measurer->removeClient (&client); }

    // Reference counted, so a display can keep the measurer alive after its owner drops it.
    cmn::LevelMeasurer::Ptr measurer { new cmn::LevelMeasurer() };
    cmn::LevelMeasurer::Client client;
};
} // namespace

TEST_F (Measurer, PeakLevelsInDecibels)
{
    struct Case
    {
        float peak;
        float decibels;
    };
    // Peak to decibels is 20 log10, so 0.5 gives -6.0206 and 0.1 gives -20; a zero peak is floored
    // at -96 dB.
    const Case cases[] = { { 1.0f, 0.0f }, { 0.5f, -6.0206f }, { 0.1f, -20.0f }, { 0.0f, -96.0f } };
    for (const auto& c : cases)
    {
        measurer->measure (sineBlock (2, 256, c.peak), 0, 256);
        EXPECT_NEAR (client.takeLevel (0), c.decibels, 2e-3f) << c.peak;
        EXPECT_NEAR (client.takeLevel (1), c.decibels, 2e-3f) << c.peak;
    }

    // A measured silent block reads -96 dB, unlike the -100 dB a client returns when nothing new
    // has arrived.
    juce::AudioBuffer<float> cleared (2, 256);
    cleared.clear();
    measurer->measure (cleared, 0, 256);
    EXPECT_EQ (client.takeLevel (0), -96.0f);

    // Even an empty sample range delivers a silent -96 dB reading rather than leaving the client
    // with nothing.
    measurer->measure (sineBlock (1, 256, 1.0f), 0, 0); // empty range
    EXPECT_EQ (client.takeLevel (0), -96.0f);
}

TEST_F (Measurer, KeepsTheHighestLevelUntilRead)
{
    measurer->measure (sineBlock (2, 256, 0.5f), 0, 256);
    // The quieter second block (-12.04 dB) must not replace the louder unread one; taking the
    // level then leaves -100 dB.
    measurer->measure (sineBlock (2, 256, 0.25f), 0, 256);
    EXPECT_NEAR (client.takeLevel (0), -6.0206f, 2e-3f);
    EXPECT_EQ (client.takeLevel (0), -100.0f);
}

TEST_F (Measurer, ChannelCount)
{
    // Ten channels in, only the first eight are measured and reported.
    measurer->measure (sineBlock (10, 64, 0.5f), 0, 64);
    EXPECT_EQ (client.numChannels.load(), 8);
    for (int c = 0; c < 8; ++c)
        EXPECT_NEAR (client.takeLevel (c), -6.0206f, 2e-3f) << c;

    measurer->measure (sineBlock (1, 64, 0.5f), 0, 64);
    EXPECT_EQ (client.numChannels.load(), 1);
    // Channel 1 was already taken in the loop and a mono block does not write it, so it reads -100
    // dB.
    EXPECT_EQ (client.takeLevel (1), -100.0f);

    juce::AudioBuffer<float> none (0, 64);
    client.numChannels = 5;
    // A buffer without channels leaves the client's channel count as it was.
    measurer->measure (none, 0, 64);
    EXPECT_EQ (client.numChannels.load(), 5);
}

TEST (MeasurerClients, WithoutClientsNothingIsMeasuredAndRemovedClientsStay)
{
    cmn::LevelMeasurer::Ptr measurer { new cmn::LevelMeasurer() };
    cmn::LevelMeasurer::Client a, b;
    // Measuring with no clients registered does nothing.
    measurer->measure (sineBlock (2, 64, 1.0f), 0, 64);

    measurer->addClient (&a);
    measurer->addClient (&b);
    measurer->removeClient (&b);
    // Removing a client a second time is ignored.
    measurer->removeClient (&b); // not registered: ignored
    measurer->measure (sineBlock (2, 64, 1.0f), 0, 64);
    EXPECT_NEAR (a.takeLevel (0), 0.0f, 1e-4f);
    EXPECT_EQ (b.takeLevel (0), -100.0f);
    EXPECT_EQ (b.numChannels.load(), 0);

    measurer->measure (sineBlock (2, 64, 1.0f), 0, 64);
    // Reset drops the pending level, so the next read is -100 dB.
    measurer->reset();
    EXPECT_EQ (a.takeLevel (0), -100.0f);
    measurer->removeClient (&a);
}

TEST (MeasurerClients, StaysAliveWhileADisplayHoldsIt)
{
    cmn::LevelMeasurer::Ptr display;
    {
        cmn::LevelMeasurer::Ptr owner { new cmn::LevelMeasurer() };
        display = owner;
    }
    ASSERT_NE (display, nullptr);
    // After the owner leaves scope, the display's pointer is the only reference left.
    EXPECT_EQ (display->getReferenceCount(), 1);
}

TEST_F (Measurer, PeakFoundWhereverItIsAndNaNSkipped)
{
    // The search runs eight samples at a time with a tail: the peak in the first, a middle
    // and the last (tail) position, negative, and next to NaN samples.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int length, index;
        float value;
        bool nanAround;
        float decibels;
    };
    // Length 37 is four groups of eight plus a tail of five, so index 36 sits in the tail; length
    // 5 has only a tail, and length 16 has no tail. With nanAround every even index except the
    // peak is NaN.
    const Case cases[] = {
        { 37, 0, 0.5f, false, -6.0206f }, { 37, 20, -0.5f, false, -6.0206f }, { 37, 36, 0.5f, false, -6.0206f },
        { 5, 4, -0.25f, false, -12.0412f }, { 37, 36, 0.5f, true, -6.0206f }, { 16, 3, 0.5f, true, -6.0206f },
        { 37, 0, nan, false, -96.0f } // only NaN and 0: silence
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (1, c.length);
        buffer.clear();
        buffer.setSample (0, c.index, c.value);
        if (c.nanAround)
            for (int i = 0; i < c.length; i += 2)
                if (i != c.index)
                    buffer.setSample (0, i, nan);
        measurer->measure (buffer, 0, c.length);
        EXPECT_NEAR (client.takeLevel (0), c.decibels, 2e-3f) << c.length << " " << c.index;
    }
}

TEST_F (Measurer, AccumulatedResultWaitsOutABusyClientList)
{
    // While the message thread holds the client list, the loud block cannot be handed
    // over; it must reach the display with the next block rather than be lost.
    const auto loud = sineBlock (2, 256, 0.5f);
    juce::AudioBuffer<float> silent (2, 256);
    silent.clear();
    // Holding the measurer's lock stands in for the message thread using the client list, so this
    // accumulate cannot hand its result over.
    measurer->getLock().enter();
    measurer->accumulate (loud, 256);
    measurer->getLock().exit();
    EXPECT_EQ (client.takeLevel (0), -100.0f);
    measurer->accumulate (silent, 256);
    // The held -6.02 dB result wins over the silent block and arrives on both channels.
    EXPECT_NEAR (client.takeLevel (0), -6.0206f, 2e-3f);
    EXPECT_NEAR (client.takeLevel (1), -6.0206f, 2e-3f);
}
