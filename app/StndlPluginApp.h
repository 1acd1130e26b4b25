#pragma once

#include "app/SettingsStoreNotifier.h"
#include "app/SingleInstanceLock.h"
#include "app/StndlPluginFrameWnd.h"
#include "processor/SettingsFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
// The stand-alone program: owns the application settings file
// ("~/.config/zandrel/Zandrel-Hushwave_app.cfg") and the main window. One instance per
// settings folder (SingleInstanceLock): a second start says so on standard error, asks the
// running window to come to the front and exits with code 0 without a window (code 1 when
// another user's instance runs on the folder); a start while the instance closes waits for
// its settings store (SIGINT, SIGTERM or SIGHUP end that wait: exit code 128 + the signal; a
// store not done within 30 s: exit code 1). A start without a guard says so in the window.
// SIGINT, SIGTERM and SIGHUP are quit requests that store the plug-in state, as the close
// button does; SIGINT and SIGHUP ignored at start stay ignored (a script's background job,
// nohup). Message thread.
class StndlPluginApp : public juce::JUCEApplication
{
public:
    // Call first in main, before JUCE starts (its message manager puts a handler on SIGINT):
    // notes whether SIGINT and SIGHUP were ignored when the program started, so that they
    // stay ignored. Without the call, both are quit requests.
    static void noteSignalsIgnoredAtStart();

    StndlPluginApp();
    ~StndlPluginApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    // Stores the plug-in state, cancels open modal components and quits; while modal
    // components were found, tries again every 100 ms.
    void systemRequestedQuit() override;

    // Called once by initialise.
    virtual StndlPluginFrameWnd* createWindow();

private:
    class QuitSignalWatcher;

    void storeSettingsFile();
    // Says why this start does not run (no window) and quits.
    void refuseStart (SingleInstanceLock::Outcome outcome);

    // First, so that its audio device's byte is released last, after the device closed.
    std::unique_ptr<SingleInstanceLock> instanceLock;
    // Before the settings files, whose last stores it may still report.
    std::unique_ptr<SettingsStoreNotifier> storeNotifier;
    std::unique_ptr<SettingsFile> appSettings; // made in initialise, by the only instance
    std::unique_ptr<StndlPluginFrameWnd> mainWindow;
    std::unique_ptr<QuitSignalWatcher> quitSignals;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginApp)
};
} // namespace cmn
