#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{

/** Checks made before the program goes online. JUCE's web streams load libcurl at run time and
    crash without it, so every web stream of the program is opened only after
    isLibcurlAvailable() said yes. Only static helpers.
*/
class OnlineUtils
{
public:
    virtual ~OnlineUtils() = default;

    /** Any thread. Whether libcurl can be loaded ("libcurl.so", "libcurl.so.4", then
        "libcurl.so.3", the names JUCE tries) and has the entry points JUCE's web stream needs.
        Once loaded the library stays loaded, so later calls return at once.
    */
    static bool isLibcurlAvailable();

    /** Any thread; blocks for up to about connectionTimeoutMs (ms). True when a web stream to
        url could be opened, whatever the answer's status; the stream is closed unread. False
        at once without libcurl.
    */
    static bool canOpenUrl (const juce::URL& url, int connectionTimeoutMs);

    /** Any thread. True for an address the program may hand to the desktop's web browser:
        "https://" followed by a host, at most 2048 characters, no white space or control
        characters.
    */
    static bool isSafeWebAddress (const juce::String& address);

    /** Any thread. Opens address in the desktop's web browser (DesktopOpener: the handler gets
        it as one argument, never through a shell) when isSafeWebAddress says yes. False when
        the address is refused or the handler could not be started.
    */
    static bool openInWebBrowser (const juce::String& address);
};

} // namespace cmn
