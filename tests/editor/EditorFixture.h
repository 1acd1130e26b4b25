#pragma once

#include "editor/HushwaveEditor.h"
#include "processor/HushwaveProcessor.h"
#include "tests/render/Render3DTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace hw::test
{
/** The product editor of a fresh processor, built as the program builds it, not on the screen. */
class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture()
    {
        editor.reset (HushwaveEditor::create (processor));
    }

    ~EditorFixture() override
    {
        editor.reset();
    }

    /** Lets every message posted so far run. */
    static void runPending() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

    HushwaveProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace hw::test
