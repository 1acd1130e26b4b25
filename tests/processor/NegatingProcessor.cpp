/*
 * Implements the test processor's audio callback and the product's parameter layout. Each call
 * counts itself, records whether the SSE flush-to-zero and denormals-are-zero flags are both set,
 * then negates every channel in place; the layout adds a bool and two whole-step float parameters.
 */
#include "NegatingProcessor.h"

#include <xmmintrin.h>

void NegatingProcessor::processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Atomic because the audio thread writes this and the tests read it.
    processAudioCalls.fetch_add (1, std::memory_order_relaxed);
    // Flush-to-zero (bit 15) and denormals-are-zero (bit 6) of the SSE control register.
    denormalsOffInside.store ((_mm_getcsr() & 0x8040u) == 0x8040u, std::memory_order_relaxed);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::negate (buffer.getWritePointer (channel), buffer.getReadPointer (channel),
            buffer.getNumSamples());
}

// The product's parameters: one of each kind, after the three common ones.
void createPluginParameterLayout (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "mode", 0 }, "Mode", false));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "threshold", 0 }, "Threshold",
        juce::NormalisableRange<float> (0.0f, 100.0f, 1.0f), 50.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "decay", 0 }, "Decay",
        juce::NormalisableRange<float> (0.0f, 2000.0f, 1.0f), 250.0f));
}
