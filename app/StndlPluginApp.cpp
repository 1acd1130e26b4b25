#include "app/StndlPluginApp.h"

#include "app/SettingsNoticePanel.h"
#include "app/SingleInstanceLock.h"
#include "processor/SettingsOptions.h"
#include "resources/ProductVersion.h"
#include "look/PluginLookAndFeel.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
#include <cstring>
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

// Adds that the program runs without its guard to the start notices: a settings folder that
// cannot be written is the reason for both, and one notice says so.
void addGuardNotice (juce::StringArray& notices, const juce::File& settingsFolder, const juce::String& lockNotice)
{
    const auto folderProblem = settingsFolderProblem (settingsFolder);
    if (const int index = notices.indexOf (settingsFolderNotice (settingsFolder, folderProblem)); folderProblem.isNotEmpty() && index >= 0)
        notices.set (index, settingsFolderNotice (settingsFolder, folderProblem, true));
    else
        notices.add (lockNotice);
}
} // namespace

//==============================================================================
// Turns SIGINT, SIGTERM and SIGHUP (the terminal that started the program closed) into a
// quit request on the message thread: the handler only notes the signal and writes a byte
// into a pipe, whose read end the message loop watches. A hang-up or an interrupt ignored at
// start stays ignored, as a program started under nohup (meant to outlive its terminal) or
// as a script's background job (the Ctrl+C of the script's terminal is for the script) expects.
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
        sigaction (SIGTERM, &action, &previousTerm);
        catchUnlessIgnoredAtStart (SIGINT, action, previousInt);
        catchUnlessIgnoredAtStart (SIGHUP, action, previousHup);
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

    // The first quit signal received, 0 before any; any thread.
    static int getCaughtSignal() noexcept { return caughtSignal.load(); }

    // Before JUCE starts: which of the signals the program was started with ignored.
    static void noteIgnoredAtStart()
    {
        struct sigaction current {};
        intIgnoredAtStart = sigaction (SIGINT, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
        hupIgnoredAtStart = sigaction (SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }

private:
    // JUCE's message manager has put its own handler on SIGINT by now, so what counts is how
    // the program was started.
    static void catchUnlessIgnoredAtStart (int signal, const struct sigaction& action, struct sigaction& previous)
    {
        const bool ignored = signal == SIGINT ? intIgnoredAtStart : hupIgnoredAtStart;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        sigaction (signal, ignored ? &ignore : &action, &previous);
    }

    static void onSignal (int signal)
    {
        // async-signal-safe: lock-free atomics and one write, errno kept
        const int savedErrno = errno;
        int none = 0;
        caughtSignal.compare_exchange_strong (none, signal);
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

    static inline bool intIgnoredAtStart = false;
    static inline bool hupIgnoredAtStart = false;
    static inline std::atomic<int> writeEnd { -1 };
    static inline std::atomic<int> caughtSignal { 0 };
    int fds[2] { -1, -1 };
    struct sigaction previousInt {};
    struct sigaction previousTerm {};
    struct sigaction previousHup {};
};

//==============================================================================
void StndlPluginApp::noteSignalsIgnoredAtStart()
{
    QuitSignalWatcher::noteIgnoredAtStart();
}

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

    const auto settingsFolder = appSettingsOptions().getDefaultFile().getParentDirectory();
    instanceLock = std::make_unique<SingleInstanceLock> (settingsFolder);
    const auto outcome = instanceLock->acquire ([] { return QuitSignalWatcher::getCaughtSignal() != 0; });
    if (outcome != SingleInstanceLock::Outcome::acquired && outcome != SingleInstanceLock::Outcome::unavailable)
    {
        refuseStart (outcome);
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
    if (outcome == SingleInstanceLock::Outcome::unavailable)
        addGuardNotice (notices, settingsFolder, instanceLock->getProblemNotice());

    appSettings = std::make_unique<SettingsFile> (appSettingsOptions());
    mainWindow.reset (createWindow());
    // Once everything is stored, a later start need not wait for this instance's audio
    // device to close: a stalled JACK server can hold it for tens of seconds.
    mainWindow->getPluginHolder()->onLastSettingsWritten = [this] {
        storeSettingsFile();
        if (instanceLock != nullptr)
            instanceLock->release();
    };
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
    // A start from now on waits for this instance's last store instead of calling it running.
    if (instanceLock != nullptr)
        instanceLock->markClosing();

    // Off the screen at once: closing the audio device can take long when the audio server
    // stalls, and a later start may show its window meanwhile.
    if (mainWindow != nullptr)
        mainWindow->setVisible (false);

    // Stores everything, releases the guard (onLastSettingsWritten), then closes the device.
    mainWindow.reset();
    quitSignals.reset();
    storeSettingsFile();
}

void StndlPluginApp::storeSettingsFile()
{
    if (appSettings != nullptr && ! appSettings->store())
        juce::Logger::writeToLog ("The settings could not be stored in " + appSettings->getFile().getFullPathName() + ".");
}

void StndlPluginApp::refuseStart (SingleInstanceLock::Outcome outcome)
{
    const auto process = SingleInstanceLock::processText (instanceLock->getHolderPid());
    const juce::String name (productName);

    if (outcome == SingleInstanceLock::Outcome::heldByOther)
    {
        juce::Logger::writeToLog (name + " is already running" + process + "; its window is asked to come to the front.");
        instanceLock->askHolderToComeForward();
    }
    else if (outcome == SingleInstanceLock::Outcome::heldByOtherUser)
    {
        juce::Logger::writeToLog (name + " is already running on these settings as another user" + process + ", whose lock file " + instanceLock->getFile().getFullPathName() + " this user cannot open. Start it again once that instance has ended.");
        setApplicationReturnValue (1);
    }
    else if (outcome == SingleInstanceLock::Outcome::stillClosing)
    {
        juce::Logger::writeToLog (name + " did not start: the instance that is closing" + process + " has not stored its settings within " + juce::String (SingleInstanceLock::closingWaitMs / 1000) + " s. Start it again once that instance has ended.");
        setApplicationReturnValue (1);
    }
    else
    {
        constexpr int signalExitBase = 128; // the shell's code for a program ended by a signal
        const int signal = QuitSignalWatcher::getCaughtSignal();
        juce::Logger::writeToLog (name + " did not start: SIG" + juce::String (sigabbrev_np (signal)) + " ended its wait for the instance that is closing" + process + ".");
        setApplicationReturnValue (signalExitBase + signal);
    }

    instanceLock.reset();
    quit();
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
