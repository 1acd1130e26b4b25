#pragma once

#include "look/PluginLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{

class PluginEditor;
class PluginPresetCombo;
class PluginPresetManager;

/** The bar along the top of the editor: the menu button, save, save-as, undo and redo, the
    preset stepping and delete buttons around the preset combo box, and, while the audio input
    is muted, the red input-muted indicator that opens the audio setup.

    Undo and redo follow the processor's undo manager; the preset buttons follow the preset
    manager. Both are refreshed on the message loop turn after a change message. Lives as long
    as the editor. Message thread only.
*/
class PluginToolbar : public juce::Component,
                      public juce::ChangeListener,
                      public juce::ActionListener
{
public:
    explicit PluginToolbar (PluginEditor& editor);
    ~PluginToolbar() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Recomputes the buttons' enablement (undo manager or preset combo box changed). */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void actionListenerCallback (const juce::String&) override {}

    /** The look of the input-muted indicator: a red rounded face under the white icon. */
    class InputMutedButtonLF : public PluginLookAndFeel
    {
    public:
        void drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool isMouseOverButton,
            bool isButtonDown) override;
    };

    juce::DrawableButton* getMenuButton() const noexcept { return menuButton.get(); }
    juce::DrawableButton* getUndoButton() const noexcept { return undoButton.get(); }
    juce::DrawableButton* getRedoButton() const noexcept { return redoButton.get(); }
    juce::DrawableButton* getPreviousPresetButton() const noexcept { return previousPresetButton.get(); }
    juce::DrawableButton* getNextPresetButton() const noexcept { return nextPresetButton.get(); }
    juce::DrawableButton* getDeletePresetButton() const noexcept { return deletePresetButton.get(); }
    juce::DrawableButton* getSavePresetButton() const noexcept { return savePresetButton.get(); }
    juce::DrawableButton* getSavePresetAsButton() const noexcept { return savePresetAsButton.get(); }
    /** Shown only while the audio input is muted; the stand-alone shell shows and hides it. */
    juce::DrawableButton* getInputMutedButton() const noexcept { return inputMutedButton.get(); }

    /** The preset chooser (260 x h, centred); the editor hands it to its preset manager. */
    PluginPresetCombo& getPresetCombo() noexcept { return *presetCombo; }

    static constexpr int presetComboWidth = 260; // pixels

private:
    std::unique_ptr<juce::DrawableButton> makeButton (int iconId, const juce::String& tooltip,
        std::function<void()> action);
    void postToSelf (std::function<void (PluginToolbar&)> step);
    /** A preset command: posted ones run on a later loop turn; none runs without a preset manager. */
    std::function<void()> presetCommand (std::function<void (PluginPresetManager&)> command, bool posted);
    void updateEnablement();

    std::unique_ptr<PluginPresetCombo> presetCombo;
    PluginEditor& editor;
    std::unique_ptr<juce::DrawableButton> menuButton;
    std::unique_ptr<juce::DrawableButton> undoButton;
    std::unique_ptr<juce::DrawableButton> redoButton;
    std::unique_ptr<juce::DrawableButton> previousPresetButton;
    std::unique_ptr<juce::DrawableButton> nextPresetButton;
    std::unique_ptr<juce::DrawableButton> deletePresetButton;
    std::unique_ptr<juce::DrawableButton> savePresetButton;
    std::unique_ptr<juce::DrawableButton> savePresetAsButton;
    std::unique_ptr<InputMutedButtonLF> inputMutedLF;
    std::unique_ptr<juce::DrawableButton> inputMutedButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginToolbar)
};

} // namespace cmn
