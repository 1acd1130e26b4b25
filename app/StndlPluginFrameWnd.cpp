#include "app/StndlPluginFrameWnd.h"

#include "app/StndlPluginClientWnd.h"
#include "look/PluginLookAndFeel.h"

namespace cmn
{
class StndlPluginFrameWnd::PeriodicStore : private juce::Timer
{
public:
    explicit PeriodicStore (StndlPluginFrameWnd& windowToStore)
        : window (windowToStore)
    {
        startTimer (storeIntervalMs);
    }

    ~PeriodicStore() override { stopTimer(); }

private:
    void timerCallback() override { window.storeSettings(); }

    StndlPluginFrameWnd& window;
};

//==============================================================================
StndlPluginFrameWnd::StndlPluginFrameWnd (const juce::String& title, juce::Colour backgroundColour,
    juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings,
    const juce::String& preferredDefaultDeviceName,
    const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
    const juce::Array<StndlPluginHolder::PluginInOuts>& channelConfiguration,
    bool autoOpenMidiDevices)
    : juce::DocumentWindow (title, backgroundColour,
          juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false),
      settings (settingsToUse)
{
    // Off the desktop until its style, size and place are final: JUCE re-creates the native
    // window for every change of title bar, buttons or resizability, and brings (maps) the
    // new one to the front, which showed a 128 x 128 window at 0,0 before the bounds came.
    setTitleBarTextCentred (false);
    setTitleBarButtonsRequired (juce::DocumentWindow::allButtons, false);
    setUsingNativeTitleBar (true);

    // The device host restores the processor's state and starts playing before the
    // editor is created, so the editor shows the restored state.
    pluginHolder = std::make_unique<StndlPluginHolder> (settingsToUse, takeOwnershipOfSettings,
        preferredDefaultDeviceName, preferredSetupOptions,
        channelConfiguration, autoOpenMidiDevices);

    setLookAndFeel (PluginLookAndFeel::getInstance());
    setContentOwned (new StndlPluginClientWnd (*this), true);
    placeWindow();

    if (auto* editor = pluginHolder->processor->getActiveEditor())
        setResizable (editor->isResizable(), false);

    // One native window from here on, hidden until the application shows it.
    addToDesktop();

    // Stored at once as well: a first start then has its settings file within seconds.
    if (settings != nullptr)
    {
        storeSettings();
        periodicStore = std::make_unique<PeriodicStore> (*this);
    }
}

StndlPluginFrameWnd::~StndlPluginFrameWnd()
{
    periodicStore.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    storePosition();

    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder.reset();
}

void StndlPluginFrameWnd::placeWindow()
{
    const int w = getWidth();
    const int h = getHeight();
    int x = positionNotStored;
    int y = positionNotStored;

    if (settings != nullptr)
    {
        x = settings->getIntValue ("posX", positionNotStored);
        y = settings->getIntValue ("posY", positionNotStored);
    }

    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (x != positionNotStored && y != positionNotStored)
    {
        const juce::Rectangle<int> wanted { x, y, w, h };

        if (const auto* display = displays.getDisplayForRect (wanted))
        {
            const auto p = constrainToArea ({ x, y }, wanted, display->userArea);
            x = p.x;
            y = p.y;
        }
    }
    else if (const auto* primary = displays.getPrimaryDisplay())
    {
        const auto area = primary->userArea;
        x = area.getX() + area.getWidth() / 2 - w / 2;
        y = area.getY() + area.getHeight() / 2 - h / 2;
    }
    else
    {
        x = 0;
        y = 0;
    }

    setBoundsConstrained ({ x, y, w, h });
}

juce::Point<int> StndlPluginFrameWnd::constrainToArea (juce::Point<int> position, juce::Rectangle<int> size,
    juce::Rectangle<int> area)
{
    const int x = juce::jlimit (area.getX(), std::max (area.getX(), area.getRight() - size.getWidth()), position.x);
    const int y = juce::jlimit (area.getY(), std::max (area.getY(), area.getBottom() - size.getHeight()), position.y);
    return { x, y };
}

void StndlPluginFrameWnd::resized()
{
    juce::DocumentWindow::resized();
}

void StndlPluginFrameWnd::closeButtonPressed()
{
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

StndlPluginHolder* StndlPluginFrameWnd::getPluginHolder()
{
    return pluginHolder.get();
}

void StndlPluginFrameWnd::storeSettings()
{
    if (settings == nullptr)
        return;

    storePosition();
    pluginHolder->savePluginState();
    pluginHolder->saveAudioDeviceState();
}

void StndlPluginFrameWnd::storePosition()
{
    if (settings == nullptr)
        return;

    settings->setValue ("posX", getX());
    settings->setValue ("posY", getY());
}
} // namespace cmn
