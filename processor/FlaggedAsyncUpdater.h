#pragma once

#include <juce_events/juce_events.h>

#include <set>

// Asynchronous-update base shared by the processor and the preset manager.
// The flag set lets a subclass remember which kinds of change are pending;
// nothing in this program uses it yet, so handleAsyncUpdate stays the whole
// contract.
class FlaggedAsyncUpdater : public juce::AsyncUpdater
{
public:
    FlaggedAsyncUpdater() = default;
    ~FlaggedAsyncUpdater() override = default;

protected:
    std::set<juce::String> flags;
};
