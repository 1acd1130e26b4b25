#pragma once

#include "app/StndlPluginHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
// The program's main window: owns the device host and shows the processor's editor
// through its content component. Placed at the stored "posX"/"posY" (pulled into the
// user area of its display), else centred on the primary display. The constructor leaves
// it on the desktop with its final native window, style and bounds, but hidden: the
// caller shows it (setVisible), so it appears once, in its place. Every second it writes
// what it stores into the settings, so that the settings file (saved 3000 ms after a change)
// holds what the user changed a few seconds ago even when the program ends without a
// shutdown (SIGKILL, a crash, the X connection lost). Message thread only.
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

    // Writes "posX", "posY" and, through the device host, "filterState", "audioSetup" and
    // "shouldMuteInput" into the settings; values that did not change leave the file alone.
    void storeSettings();

    // The stored position pulled into the user area `area`: x within
    // [area.x, max(area.x, area.right - w)], y likewise.
    static juce::Point<int> constrainToArea (juce::Point<int> position, juce::Rectangle<int> size,
        juce::Rectangle<int> area);

    // Value of "posX"/"posY" that means "not stored".
    static constexpr int positionNotStored = -100;

    // How often storeSettings runs while the window exists (ms).
    static constexpr int storeIntervalMs = 1000;

private:
    class PeriodicStore;

    void placeWindow();
    void storePosition();

    std::unique_ptr<StndlPluginHolder> pluginHolder;
    juce::PropertySet* settings = nullptr;
    std::unique_ptr<PeriodicStore> periodicStore;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginFrameWnd)
};
} // namespace cmn
