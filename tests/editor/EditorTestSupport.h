#pragma once

#include "editor/HushwaveEditor.h"
#include "editor/PluginControlPanel.h"
#include "processor/HushwaveProcessor.h"
#include "tests/render/Render3DTestSupport.h"

#include <memory>

namespace hw::test
{
/** Makes the editor believe it runs in the stand-alone program (a JUCE application factory is
    set) for the life of the object; the factory is never called.
*/
struct ScopedStandalone
{
    explicit ScopedStandalone (bool standalone)
        : previous (juce::JUCEApplicationBase::createInstance)
    {
        juce::JUCEApplicationBase::createInstance = standalone ? &neverCalled : nullptr;
    }

    ~ScopedStandalone() { juce::JUCEApplicationBase::createInstance = previous; }

    static juce::JUCEApplicationBase* neverCalled() { return nullptr; }
    juce::JUCEApplicationBase::CreateInstanceFunction previous;
};

/** The product's control-panel picture at its scale (856 x 212), without controls. */
class PictureOnlyControlPanel : public cmn::PluginControlPanel
{
public:
    explicit PictureOnlyControlPanel (cmn::PluginEditor& editor)
        : cmn::PluginControlPanel (editor, 1, 0.4f)
    {
    }

    bool initialize() override { return true; }
    void showPopupMenu() override { ++popupMenus; }

    int popupMenus = 0;
};

/** An editor of the library with or without the picture-only control panel. */
class TestPluginEditor : public cmn::PluginEditor
{
public:
    TestPluginEditor (cmn::PluginProcessor& p, bool withControlPanel)
        : cmn::PluginEditor (p),
          withPanel (withControlPanel)
    {
    }

    ~TestPluginEditor() override = default;

    std::unique_ptr<cmn::PluginControlPanel> createControlPanel() override
    {
        if (! withPanel)
            return nullptr;
        return std::make_unique<PictureOnlyControlPanel> (*this);
    }

    bool withPanel;
};

inline std::unique_ptr<HushwaveProcessor> makeProcessor()
{
    return std::unique_ptr<HushwaveProcessor> (static_cast<HushwaveProcessor*> (createPluginFilter()));
}
} // namespace hw::test
