/*
 * Builds the noise reducer's editor on top of the library's editor. create() sizes and initialises
 * it, and during initialize() the library editor calls the two factory overrides. They supply a
 * spectrum panel styled for input and output, and the product's control panel.
 */
#include "editor/HushwaveEditor.h"

#include "editor/HushwaveCtrlPanel.h"
#include "editor/SpectrumPanel.h"
#include "processor/HushwaveProcessor.h"

HushwaveEditor::HushwaveEditor (HushwaveProcessor& processor)
    : cmn::PluginEditor (processor)
{
    setResizable (true, true);
    // Always replaced before the editor is shown: by the stored or default size, then the minimum.
    setSize (1024, 600);
}

HushwaveEditor::~HushwaveEditor() = default;

juce::AudioProcessorEditor* HushwaveEditor::create (HushwaveProcessor& processor)
{
    auto editor = std::make_unique<HushwaveEditor> (processor);
    // A stored size of -1 by -1 means no size was saved.
    const auto stored = processor.editorSize;
    const bool useDefault = stored.width == -1 && stored.height == -1;
    const auto size = useDefault ? editor->getDefaultSize() : juce::Point<int> (stored.width, stored.height);
    // Sized before initialize() so that its minimum-size clamp starts from the stored size. This
    // resize is not written back, because the editor records its size only once it is initialised.
    editor->setSize (size.x, size.y);
    editor->initialize();
    return editor.release();
}

void HushwaveEditor::paint (juce::Graphics& g)
{
    cmn::PluginEditor::paint (g);
}

std::unique_ptr<cmn::PluginControlPanel> HushwaveEditor::createControlPanel()
{
    return std::make_unique<HushwaveCtrlPanel> (*this);
}

std::unique_ptr<cmn::PluginPanel> HushwaveEditor::createMainPanel()
{
    auto panel = std::make_unique<cmn::SpectrumPanel> (*this);
    panel->setCurveColour (juce::Colour (0xff3e82a6), true);
    panel->setCurveLineWidth (true, 1.0f);
    panel->setCurveFillMode (cmn::SpectrumComp::defaultFillMode, true);
    panel->setCurveColour (juce::Colour (0xffffcc02), false);
    panel->setCurveLineWidth (false, 2.0f);
    panel->setCurveFillMode (cmn::SpectrumComp::lineOnly, false);
    return panel;
}
