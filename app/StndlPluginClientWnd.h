#pragma once

#include "editor/AudioSettingsOwner.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
class StndlPluginFrameWnd;

// Content of the main window: holds the processor's editor, sizes itself to it (the
// window follows) and follows the device host's input-mute value. Message thread only.
class StndlPluginClientWnd : public juce::Component,
                             public AudioSettingsOwner,
                             private juce::Value::Listener,
                             private juce::ComponentListener
{
public:
    explicit StndlPluginClientWnd (StndlPluginFrameWnd& owner);
    ~StndlPluginClientWnd() override;

    // Applies the editor's size limits to the window and shows or hides the editor's
    // input-muted indicator.
    void inputMutedChanged (bool muted);

    // The editor's ways to "Audio setup" (side menu, input-muted indicator) end here: shows
    // it over parent (the editor) through the device host, where the user can unmute the input.
    void showAudioSettingsDialog (juce::Component* parent) override;

    void parentHierarchyChanged() override;
    void resized() override;

private:
    void valueChanged (juce::Value& value) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    juce::Rectangle<int> getEditorAreaHere() const;

    StndlPluginFrameWnd& owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMutedValue;
    bool shouldShowNotification = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginClientWnd)
};
} // namespace cmn
