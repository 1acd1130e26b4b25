#pragma once

#include "editor/PluginEditor.h"

class HushwaveProcessor;

/** The noise reducer's editor: the library's editor with the product's main panel and control
    panel. Message thread only.
*/
class HushwaveEditor : public cmn::PluginEditor
{
public:
    explicit HushwaveEditor (HushwaveProcessor& processor);
    ~HushwaveEditor() override;

    /** The processor's editor factory: the editor at the stored size (the default size when none
        is stored), initialised. The caller owns it.
    */
    static juce::AudioProcessorEditor* create (HushwaveProcessor& processor);

    void paint (juce::Graphics& g) override;
    std::unique_ptr<cmn::PluginControlPanel> createControlPanel() override;
    /** The spectrum panel: input a 1 px blue line over a blue gradient, output a 2 px yellow line. */
    std::unique_ptr<cmn::PluginPanel> createMainPanel() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HushwaveEditor)
};
