#pragma once

#include "editor/HushwaveEditor.h"
#include "processor/HushwaveProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace hw::test
{
/** Runs the message loop until the condition holds (true) or the time is up (false). */
inline bool runUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

/** The product editor of a fresh processor, built as the program builds it, not on the screen. */
class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture()
    {
        editor.reset(HushwaveEditor::create(processor));
    }

    ~EditorFixture() override
    {
        editor.reset();
    }

    /** Lets every message posted so far run. */
    static void runPending() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

    HushwaveProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace hw::test
