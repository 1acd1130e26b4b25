/*
 * Guards the program's online steps. It checks at run time that libcurl can be loaded with the
 * entry points JUCE's web streams need, probes whether a URL can be opened, and validates an
 * address before passing it to DesktopOpener. The probe depends on the libcurl check and the
 * browser call on the address check.
 */
#include "online/OnlineUtils.h"

#include "editor/DesktopOpener.h"

namespace cmn
{

bool OnlineUtils::isLibcurlAvailable()
{
    static juce::CriticalSection lock;
    static juce::DynamicLibrary libcurl;
    static bool usable = false;

    const juce::ScopedLock sl (lock);

    // If no name opens, the handle stays null and the next call tries again. Once a library is
    // open, its verdict is cached even if the entry points were missing.
    if (libcurl.getNativeHandle() == nullptr)
    {
        for (auto* name : { "libcurl.so", "libcurl.so.4", "libcurl.so.3" })
            if (libcurl.open (name))
                break;

        // A file of that name that is not libcurl would crash JUCE just the same.
        usable = libcurl.getNativeHandle() != nullptr && libcurl.getFunction ("curl_multi_init") != nullptr && libcurl.getFunction ("curl_easy_init") != nullptr && libcurl.getFunction ("curl_version_info") != nullptr;
    }

    return usable;
}

bool OnlineUtils::canOpenUrl (const juce::URL& url, int connectionTimeoutMs)
{
    if (! isLibcurlAvailable())
        return false;

    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (connectionTimeoutMs);
    return url.createInputStream (options) != nullptr;
}

bool OnlineUtils::isSafeWebAddress (const juce::String& address)
{
    constexpr int maxLength = 2048;
    const juce::String scheme ("https://");

    if (address.length() > maxLength || ! address.startsWithIgnoreCase (scheme))
        return false;

    // Rejects any white space or control character anywhere in the address, including DEL.
    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (juce::CharacterFunctions::isWhitespace (*p) || *p < 0x20 || *p == 0x7f)
            return false;

    const auto rest = address.substring (scheme.length());
    const auto host = rest.upToFirstOccurrenceOf ("/", false, false)
                          .upToFirstOccurrenceOf ("?", false, false)
                          .upToFirstOccurrenceOf ("#", false, false);
    return host.isNotEmpty();
}

} // namespace cmn

namespace cmn
{

bool OnlineUtils::openInWebBrowser (const juce::String& address)
{
    if (! isSafeWebAddress (address))
        return false;

    return DesktopOpener::open (address);
}

} // namespace cmn
