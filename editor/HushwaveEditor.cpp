#include "editor/HushwaveEditor.h"

#include "editor/HushwaveCtrlPanel.h"
#include "processor/HushwaveProcessor.h"

HushwaveEditor::HushwaveEditor(HushwaveProcessor& processor)
    : cmn::PluginEditor(processor)
{
    setResizable(true, true);
    // Always replaced before the editor is shown: by the stored or default size, then the minimum.
    setSize(1024, 600);
}

HushwaveEditor::~HushwaveEditor() = default;

juce::AudioProcessorEditor* HushwaveEditor::create(HushwaveProcessor& processor)
{
    auto editor = std::make_unique<HushwaveEditor>(processor);
    const auto stored = processor.editorSize;
    const bool useDefault = stored.width == -1 && stored.height == -1;
    const auto size = useDefault ? editor->getDefaultSize() : juce::Point<int>(stored.width, stored.height);
    editor->setSize(size.x, size.y);
    editor->initialize();
    return editor.release();
}

void HushwaveEditor::paint(juce::Graphics& g)
{
    cmn::PluginEditor::paint(g);
}

std::unique_ptr<cmn::PluginControlPanel> HushwaveEditor::createControlPanel()
{
    return std::make_unique<HushwaveCtrlPanel>(*this);
}
