#pragma once

#include "app/StndlPluginHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
// The program's main window: owns the device host and shows the processor's editor
// through its content component. Placed at the stored "posX"/"posY" (pulled into the
// user area of its display), else centred on the primary display. The constructor leaves
// it on the desktop with its final native window, style and bounds, but hidden: the
// caller shows it (setVisible), so it appears once, in its place. Message thread only.
class StndlPluginFrameWnd : public juce::DocumentWindow
{
public:
    // The last six arguments go unchanged to the device host.
    StndlPluginFrameWnd (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
        bool takeOwnershipOfSettings, const juce::String& preferredDefaultDeviceName,
        const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
        const juce::Array<StndlPluginHolder::PluginInOuts>& channelConfiguration,
        bool autoOpenMidiDevices);
    ~StndlPluginFrameWnd() override;

    void resized() override;
    // Close button or the desktop's close request: stores the plug-in state and quits.
    void closeButtonPressed() override;
    virtual StndlPluginHolder* getPluginHolder();

    // The stored position pulled into the user area `area`: x within
    // [area.x, max(area.x, area.right - w)], y likewise.
    static juce::Point<int> constrainToArea (juce::Point<int> position, juce::Rectangle<int> size,
        juce::Rectangle<int> area);

    // Value of "posX"/"posY" that means "not stored".
    static constexpr int positionNotStored = -100;

private:
    void placeWindow();

    std::unique_ptr<StndlPluginHolder> pluginHolder;
    juce::PropertySet* settings = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginFrameWnd)
};
} // namespace cmn
