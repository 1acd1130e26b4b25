#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

class PluginEditor;

/** The toolbar's preset chooser: lists the preset manager's presets (item id = the preset's item
    id) with a heading per subfolder, draws the current preset's name with a "*" mark while it has
    unsaved changes, and hands a choice from its pop-up to the manager, which may ask about the
    changes before the selection moves. The manager fills it and sets its onChange; its change
    message (its own broadcaster) follows each loaded preset. Message thread only.
*/
class PluginPresetCombo : public juce::ComboBox,
                          public juce::ChangeBroadcaster
{
public:
    explicit PluginPresetCombo (PluginEditor& editor);
    ~PluginPresetCombo() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void showPopup() override;

    /** Result callback of the pop-up; combo is null when the combo box was deleted meanwhile. */
    static void popupMenuFinishedCallback (int result, PluginPresetCombo* combo);

    /** Set by the preset manager: whether the current preset has unsaved changes ("*"). */
    void setModified (bool shouldShowMark) noexcept { modified = shouldShowMark; }
    bool isModified() const noexcept { return modified; }

    /** Width of the mark's place left of the text (pixels). */
    static constexpr int markWidth = 20;

private:
    PluginEditor& editor;
    bool modified = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPresetCombo)
};

} // namespace cmn
