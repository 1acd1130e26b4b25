#include "app/StndlPluginApp.h"

#include "app/SettingsNoticePanel.h"
#include "app/SingleInstanceLock.h"
#include "processor/SettingsOptions.h"
#include "resources/ProductVersion.h"
#include "look/PluginLookAndFeel.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace cmn
{
namespace
{
constexpr int quitRetryMs = 100;

const juce::PropertiesFile::Options appSettingsOptions()
{
    return createSettingsOptions ("_app", ".cfg", false);
}
} // namespace

//==============================================================================
// Turns SIGINT, SIGTERM and SIGHUP (the terminal that started the program closed) into a
// quit request on the message thread: the handler only writes a byte into a pipe, whose
// read end the message loop watches.
class StndlPluginApp::QuitSignalWatcher
{
public:
    QuitSignalWatcher()
    {
        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            fds[0] = fds[1] = -1;
            return;
        }

        writeEnd.store (fds[1]);
        juce::LinuxEventLoop::registerFdCallback (fds[0], [this] (int) { drainAndQuit(); });

        struct sigaction action {};
        action.sa_handler = &QuitSignalWatcher::onSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction (SIGINT, &action, &previousInt);
        sigaction (SIGTERM, &action, &previousTerm);
        sigaction (SIGHUP, &action, &previousHup);
    }

    ~QuitSignalWatcher()
    {
        if (fds[0] < 0)
            return;

        sigaction (SIGINT, &previousInt, nullptr);
        sigaction (SIGTERM, &previousTerm, nullptr);
        sigaction (SIGHUP, &previousHup, nullptr);
        writeEnd.store (-1);
        juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
        ::close (fds[0]);
        ::close (fds[1]);
    }

private:
    static void onSignal (int)
    {
        // async-signal-safe: one write, errno kept
        const int savedErrno = errno;
        if (const int fd = writeEnd.load(); fd >= 0)
        {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
        }
        errno = savedErrno;
    }

    void drainAndQuit()
    {
        char buffer[64];
        while (::read (fds[0], buffer, sizeof (buffer)) > 0)
        {
        }

        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }

    static inline std::atomic<int> writeEnd { -1 };
    int fds[2] { -1, -1 };
    struct sigaction previousInt {};
    struct sigaction previousTerm {};
    struct sigaction previousHup {};
};

//==============================================================================
StndlPluginApp::StndlPluginApp()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
}

StndlPluginApp::~StndlPluginApp()
{
    mainWindow.reset();
    appSettings.reset();
}

const juce::String StndlPluginApp::getApplicationName()
{
    return productName;
}

const juce::String StndlPluginApp::getApplicationVersion()
{
    return productVersionText;
}

bool StndlPluginApp::moreThanOneInstanceAllowed()
{
    // The program keeps its own guard (SingleInstanceLock, taken in initialise): JUCE's one
    // lock file for all users lets another user's file switch it off, and turns a start
    // during a close away without a word.
    return true;
}

void StndlPluginApp::initialise (const juce::String&)
{
    if (::geteuid() == 0)
        juce::Logger::writeToLog (juce::String (productName) + " runs as root: the settings and presets it uses are root's (in " + juce::File ("~").getFullPathName() + "), and so is its audio session. Start it as your own user to use yours.");

    quitSignals = std::make_unique<QuitSignalWatcher>();

    instanceLock = std::make_unique<SingleInstanceLock>();
    if (instanceLock->acquire() == SingleInstanceLock::Outcome::heldByOther)
    {
        const auto pid = instanceLock->getHolderPid();
        juce::Logger::writeToLog (juce::String (productName) + " is already running" + (pid != 0 ? " (process " + juce::String (pid) + ")" : juce::String()) + "; its window is asked to come to the front.");
        instanceLock->askHolderToComeForward();
        instanceLock.reset();
        quit();
        return;
    }
    instanceLock->onComeForwardRequest = [this] {
        if (mainWindow == nullptr)
            return;
        if (mainWindow->isMinimised())
            mainWindow->setMinimised (false);
        mainWindow->toFront (true);
    };

    // Only the user's one instance gets here, so a second start never touches the files.
    // Both files are readied here, before the processor opens its own, so that what the user
    // must know about either is shown once, in the window.
    auto notices = prepareSettingsFile (appSettingsOptions());
    for (const auto& notice : prepareSettingsFile (pluginSettingsOptions()))
        notices.addIfNotAlreadyThere (notice);

    appSettings = std::make_unique<SettingsFile> (appSettingsOptions());
    mainWindow.reset (createWindow());
    mainWindow->setVisible (true);
    notices.addArray (mainWindow->getPluginHolder()->getStartNotices());

    storeNotifier = std::make_unique<SettingsStoreNotifier> ([this]() -> juce::Component* {
        return mainWindow != nullptr ? mainWindow->getPluginHolder()->processor->getActiveEditor() : nullptr;
    });
    storeNotifier->watch (*appSettings);
    if (auto* processor = dynamic_cast<PluginProcessor*> (mainWindow->getPluginHolder()->processor.get()))
        storeNotifier->watch (*processor->getPluginSettingsFile());

    if (! notices.isEmpty())
    {
        // Posted, so that the overlay opens over the editor once the window is on screen.
        juce::Component::SafePointer<juce::Component> editor (mainWindow->getPluginHolder()->processor->getActiveEditor());
        juce::MessageManager::callAsync ([editor, notices] {
            SettingsNoticePanel::show (editor.getComponent(), notices);
        });
    }
}

void StndlPluginApp::shutdown()
{
    // A start from now on waits for this instance to end instead of calling it running.
    if (instanceLock != nullptr)
        instanceLock->markClosing();

    mainWindow.reset();
    quitSignals.reset();
    if (appSettings != nullptr && ! appSettings->store())
        juce::Logger::writeToLog ("The settings could not be stored in " + appSettings->getFile().getFullPathName() + ".");
}

void StndlPluginApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->getPluginHolder()->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (quitRetryMs, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}

StndlPluginFrameWnd* StndlPluginApp::createWindow()
{
    const auto background = PluginLookAndFeel().backgroundColour;
    return new StndlPluginFrameWnd (getApplicationName(), background, &appSettings->getProperties(), false, {},
        nullptr, {}, false);
}
} // namespace cmn
