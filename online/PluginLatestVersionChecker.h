#pragma once

#include "online/VersionNumber.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace cmn
{

/** Asks the maker's update server whether a newer version exists.

    The version file (JSON) is fetched on the checker's own thread; one second after the
    request ended the result is evaluated on the message thread and each listener is told once.
    Only an answer with status 200 counts; redirects are not followed. The body is read in
    chunks of at most maxBodyBytes in all, JSON nested deeper than maxJsonDepth is refused
    unparsed, and the destructor cancels a running request instead of waiting for it, so a slow
    or hostile server can neither crash the program nor hold its window open.

    Create, start and delete on the message thread.
*/
class PluginLatestVersionChecker : private juce::Thread,
                                   private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Message thread; once per check that ran, with the checker whose results to read. */
        virtual void versionCheckFinished (PluginLatestVersionChecker* checker) = 0;
    };

    /** Outcome of checkIfOnline(). */
    enum class Start
    {
        started,
        alreadyRunning, // a check is under way: nothing was done
        offline // libcurl missing or no connectivity site answered: no request made
    };

    /** Root of the maker's update server; the version file lies directly below it. */
    static constexpr const char* defaultUpdateRoot = "https://updates.zandrel.example/";
    /** Connection time-out (ms) per connectivity site. */
    static constexpr int connectivityTimeoutMs = 2000;
    /** Connection time-out (ms) of the version-file request. */
    static constexpr int requestTimeoutMs = 10000;
    /** A version file is a few hundred bytes; anything above this is refused. */
    static constexpr int maxBodyBytes = 64 * 1024;
    /** JUCE's JSON parser recurses per level; deeper files are refused before parsing. */
    static constexpr int maxJsonDepth = 32;

    /** Well-known public web sites, tried in this order by the connectivity test. */
    static juce::StringArray getDefaultConnectivitySites();

    /** The version file's address: root, then applicationName with every blank as "_",
        then ".json".
    */
    static juce::String makeVersionFileUrl (const juce::String& root, const juce::String& applicationName);

    /** Does not start anything. connectivitySites are tried in their order by checkIfOnline();
        the program passes the defaults, tests local addresses.
    */
    explicit PluginLatestVersionChecker (const juce::String& versionFileUrl,
        const juce::StringArray& connectivitySites = getDefaultConnectivitySites());

    /** Message thread. Cancels a running request, waits for the thread to end (promptly, as
        the request's stream is cancelled), forgets the listeners and stops the result timer.
    */
    ~PluginLatestVersionChecker() override;

    /** Message thread. Registers listener (when not null and not yet registered) and, unless a
        check is under way, clears the results and starts the request on the checker's thread.
    */
    void startCheck (Listener* listener);

    /** Message thread; blocks for up to one connection time-out per site. Nothing when a check
        is under way; otherwise, when libcurl can be loaded and one of the connectivity sites
        answers (tried in order, connectivityTimeoutMs each), startCheck(listener).
    */
    Start checkIfOnline (Listener* listener);

    /** Message thread. True while the request runs or its result is still to be delivered. */
    bool isChecking() const;

    //== Results of the last check (message thread, read after versionCheckFinished) ============
    bool isFinished() const noexcept { return finished.load(); }
    bool isUpdateAvailable() const noexcept { return updateAvailable; }
    /** The last version read from a version file (the running version before any). */
    const VersionNumber& getLatestVersion() const noexcept { return latestVersion; }
    const juce::String& getReleaseNotes() const noexcept { return releaseNotes; }
    /** An https address (OnlineUtils::isSafeWebAddress) when an update is available. */
    const juce::String& getDownloadUrl() const noexcept { return downloadUrl; }
    /** Bytes; −1 when the file gives no size that fits a 64-bit integer. */
    juce::int64 getDownloadSize() const noexcept { return downloadSize; }
    /** Status code of the last answer; −1 when no answer came. */
    int getStatusCode() const noexcept { return statusCode; }

    /** Any thread. The parsed file when text is a JSON document of at most maxJsonDepth levels;
        void otherwise.
    */
    static juce::var parseVersionFile (const juce::String& text);

    /** Any thread. How deeply arrays and objects nest in JSON text (strings skipped). */
    static int jsonNestingDepth (const juce::String& text);

    /** Any thread. A decimal text of digits only that fits a 64-bit integer; fallback otherwise. */
    static juce::int64 parseStrictInt64 (const juce::String& text, juce::int64 fallback);

private:
    void run() override;
    void timerCallback() override;
    void notifyListeners();
    juce::String readBody (juce::WebInputStream& stream);

    const juce::String versionFileUrl;
    const juce::StringArray connectivitySites;
    int statusCode = -1;
    juce::var versionInfo;
    std::atomic<bool> finished { false };
    bool updateAvailable = false;
    juce::String downloadUrl;
    juce::String releaseNotes;
    juce::int64 downloadSize = 0;
    VersionNumber latestVersion;
    juce::ListenerList<Listener> listeners;

    // The request's stream while it is open, so the destructor can cancel it.
    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLatestVersionChecker)
};

} // namespace cmn
