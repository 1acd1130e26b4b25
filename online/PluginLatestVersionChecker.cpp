/*
 * Checks whether a newer build is published, in two steps on two threads. run() fetches the
 * version file on the checker's own thread with redirects off, keeps the status code, reads a
 * bounded body and parses it as JSON only after a nesting-depth check. It then sets finished and
 * starts the timer, so timerCallback() runs on the message thread resultDelayMs later. There it
 * picks this system's entry, checks the version, address and size, fills the result fields, and
 * tells each listener once before forgetting them all. streamLock guards activeStream so the
 * destructor can cancel a stream that is blocking, and isChecking() counts the pending timer too,
 * so no second request starts while a result is still undelivered.
 */
#include "online/PluginLatestVersionChecker.h"

#include "online/OnlineUtils.h"

#include <limits>

namespace cmn
{
namespace
{
constexpr int readChunkBytes = 4096;
constexpr int resultDelayMs = 1000; // the result is delivered this long after the request ended

// Gives the top-level key of the version file for the running system. The type is a bit set in
// which each specific OS version carries its family bit, so the test is a mask, not an equality.
// Any other system gives an empty key, and then no entry is found.
juce::String operatingSystemKey()
{
    const auto type = juce::SystemStats::getOperatingSystemType();

    if ((type & juce::SystemStats::MacOSX) != 0)
        return "OSX";
    if ((type & juce::SystemStats::Windows) != 0)
        return "Windows";
    if ((type & juce::SystemStats::Linux) != 0)
        return "Linux";
    return {};
}
} // namespace

juce::StringArray PluginLatestVersionChecker::getDefaultConnectivitySites()
{
    return { "https://www.google.com/", "https://www.wikipedia.org/", "https://www.debian.org/",
        "https://www.cloudflare.com/" };
}

juce::String PluginLatestVersionChecker::makeVersionFileUrl (const juce::String& root,
    const juce::String& applicationName)
{
    return root + applicationName.replaceCharacter (' ', '_') + ".json";
}

PluginLatestVersionChecker::PluginLatestVersionChecker (const juce::String& fileUrl,
    const juce::StringArray& sites)
    : juce::Thread ("VersionCheker"),
      versionFileUrl (fileUrl),
      connectivitySites (sites)
{
}

PluginLatestVersionChecker::~PluginLatestVersionChecker()
{
    // The order matters. The exit flag is set first, so run() stops at its next check and never
    // starts the timer. The stream is then cancelled under the lock, and run() publishes
    // activeStream under the same lock only after checking that flag. Either this code sees the
    // stream and cancels it, or run() sees the flag and never connects.
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (streamLock);
        if (activeStream != nullptr)
            activeStream->cancel();
    }

    // The cancelled stream returns from any blocking call at its next poll (under a second),
    // so waiting without a limit never waits long, and the thread is never killed.
    waitForThreadToExit (-1);
    listeners.clear();
    // Drops a result already scheduled, so timerCallback() never runs on a checker being
    // destroyed.
    stopTimer();
}

void PluginLatestVersionChecker::startCheck (Listener* listener)
{
    // A listener added while a check runs is told when that check ends; registering it twice has
    // no effect.
    if (listener != nullptr && ! listeners.contains (listener))
        listeners.add (listener);

    if (isChecking())
        return; // the listener hears of the check under way

    // Cleared here rather than on the thread, so the message thread never reads a field the
    // thread writes.
    finished = false;
    updateAvailable = false;
    startThread (juce::Thread::Priority::normal);
}

PluginLatestVersionChecker::Start PluginLatestVersionChecker::checkIfOnline (Listener* listener)
{
    if (isChecking())
        return Start::alreadyRunning;

    if (! OnlineUtils::isLibcurlAvailable())
        return Start::offline;

    // Sites are tried in order and the first that answers ends the loop. When none answers, the
    // call blocks for up to one time-out per site: 4 default sites × 2000 ms = 8 s.
    for (const auto& site : connectivitySites)
    {
        if (OnlineUtils::canOpenUrl (juce::URL (site), connectivityTimeoutMs))
        {
            startCheck (listener);
            return Start::started;
        }
    }

    return Start::offline;
}

bool PluginLatestVersionChecker::isChecking() const
{
    return isThreadRunning() || isTimerRunning();
}

void PluginLatestVersionChecker::run()
{
    // Without libcurl no request is made, but listeners are still told after the usual delay.
    if (! OnlineUtils::isLibcurlAvailable())
    {
        finished = true;
        startTimer (resultDelayMs);
        return;
    }

    juce::WebInputStream stream (juce::URL (versionFileUrl), false);
    // With no redirects followed, a 3xx answer keeps its own status and is not treated as success.
    stream.withConnectionTimeout (requestTimeoutMs).withNumRedirectsToFollow (0);

    {
        const juce::ScopedLock sl (streamLock);
        if (threadShouldExit())
            return;
        activeStream = &stream;
    }

    // Blocks for up to requestTimeoutMs; no progress callback is given.
    const bool opened = stream.connect (nullptr);
    // JUCE reports a connection that got no answer as opened with status 0.
    statusCode = opened && stream.getStatusCode() > 0 ? stream.getStatusCode() : -1;

    // Only a 200 answer has its body read and parsed.
    if (opened && statusCode == 200 && ! threadShouldExit())
    {
        const auto body = readBody (stream);
        if (! threadShouldExit())
            versionInfo = parseVersionFile (body);
    }

    {
        const juce::ScopedLock sl (streamLock);
        // Cleared before the stream leaves scope, so the destructor never cancels a stream that no
        // longer exists.
        activeStream = nullptr;
    }

    // On exit no timer is started and nothing is delivered.
    if (threadShouldExit())
        return;

    finished = true;
    startTimer (resultDelayMs);
}

juce::String PluginLatestVersionChecker::readBody (juce::WebInputStream& stream)
{
    juce::MemoryOutputStream body;
    juce::HeapBlock<char> chunk (readChunkBytes);

    // Reads chunks until read() gives 0 or less. The running total refuses the whole body as soon
    // as it would pass maxBodyBytes: 65536 bytes are accepted, 65537 give an empty text, which
    // never parses to an object.
    while (! threadShouldExit())
    {
        const int n = stream.read (chunk.get(), readChunkBytes);
        if (n <= 0)
            break;

        if ((int) body.getDataSize() + n > maxBodyBytes)
            return {}; // refused whole: a version file is never this large

        body.write (chunk.get(), (size_t) n);
    }

    return body.toUTF8();
}

juce::var PluginLatestVersionChecker::parseVersionFile (const juce::String& text)
{
    // The depth is measured before parsing because JUCE's parser recurses once per level.
    if (jsonNestingDepth (text) > maxJsonDepth)
        return {};

    juce::var result;
    if (juce::JSON::parse (text, result).failed())
        return {};
    return result;
}

// Counts brackets outside strings only, ignores closers at depth 0, and returns the deepest level
// reached. For {"a":[1,{"b":"]"}]} the result is 3, because the quoted ']' is skipped.
int PluginLatestVersionChecker::jsonNestingDepth (const juce::String& text)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (c == '\\')
            {
                // A backslash skips the character after it, so an escaped quote does not end the
                // string. The loop's own ++p steps past that character, and an escape at the very
                // end stops the scan.
                if ((++p).isEmpty())
                    break;
            }
            else if (c == '"')
            {
                inString = false;
            }
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            deepest = juce::jmax (deepest, ++depth);
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }

    return deepest;
}

// Accepts digits only, with no sign or blanks, so "-1" and " 5" give fallback; leading zeros are
// allowed.
juce::int64 PluginLatestVersionChecker::parseStrictInt64 (const juce::String& text, juce::int64 fallback)
{
    if (text.isEmpty())
        return fallback;

    juce::uint64 value = 0;
    constexpr auto limit = (juce::uint64) std::numeric_limits<juce::int64>::max();

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (! juce::CharacterFunctions::isDigit (*p))
            return fallback;

        const auto digit = (juce::uint64) (*p - '0');
        // Keeps value*10+digit ≤ limit without overflowing. For "9223372036854775808" the last
        // step has value 922337203685477580 > (limit-8)/10 = 922337203685477579, so fallback
        // results; a final 7 instead passes.
        if (value > (limit - digit) / 10)
            return fallback;
        value = value * 10 + digit;
    }

    return (juce::int64) value;
}

void PluginLatestVersionChecker::timerCallback()
{
    // Makes the timer a one-shot that delivers one result per check.
    stopTimer();

    if (finished && versionInfo.isObject() && statusCode == 200)
    {
        const auto entry = versionInfo.getProperty (operatingSystemKey(), {});

        if (! entry.isVoid())
        {
            const auto version = entry.getProperty ("version", {}).toString();
            const auto notes = entry.getProperty ("notes", {}).toString();
            const auto url = entry.getProperty ("url", {}).toString();
            const auto size = parseStrictInt64 (entry.getProperty ("size", {}).toString(), -1);

            // Short-circuit order: the version is parsed only after the address passes the check.
            // A parsed version is stored in latestVersion even when it is not newer.
            if (version.isNotEmpty() && OnlineUtils::isSafeWebAddress (url) && latestVersion.parse (version) && latestVersion.isNewerThan (VersionNumber()))
            {
                updateAvailable = true;
                releaseNotes = notes;
                downloadUrl = url;
                downloadSize = size;
            }
        }
    }

    notifyListeners();
}

void PluginLatestVersionChecker::notifyListeners()
{
    listeners.call ([this] (Listener& l) { l.versionCheckFinished (this); });
    // Each listener hears once; the next check needs startCheck() to register it again.
    listeners.clear();
}

} // namespace cmn
