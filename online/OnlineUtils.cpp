#include "online/OnlineUtils.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace cmn
{
namespace
{
// Keeps the handler processes it started until they have ended, so that each is reaped
// (never left as a zombie). Deleted when JUCE shuts down; running handlers are left running.
class DesktopHandlerProcesses : private juce::DeletedAtShutdown
{
public:
    ~DesktopHandlerProcesses() override { clearSingletonInstance(); }

    bool start(const juce::StringArray& arguments)
    {
        processes.erase(std::remove_if(processes.begin(), processes.end(),
                                       [](const auto& p) { return ! p->isRunning(); }),
                        processes.end());

        auto process = std::make_unique<juce::ChildProcess>();
        if (! process->start(arguments, 0))
            return false;
        processes.push_back(std::move(process));
        return true;
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(DesktopHandlerProcesses)

private:
    std::vector<std::unique_ptr<juce::ChildProcess>> processes;
};

JUCE_IMPLEMENT_SINGLETON(DesktopHandlerProcesses)
} // namespace

bool OnlineUtils::isLibcurlAvailable()
{
    static juce::CriticalSection lock;
    static juce::DynamicLibrary libcurl;
    static bool usable = false;

    const juce::ScopedLock sl(lock);

    if (libcurl.getNativeHandle() == nullptr)
    {
        for (auto* name : { "libcurl.so", "libcurl.so.4", "libcurl.so.3" })
            if (libcurl.open(name))
                break;

        // A file of that name that is not libcurl would crash JUCE just the same.
        usable = libcurl.getNativeHandle() != nullptr
                 && libcurl.getFunction("curl_multi_init") != nullptr
                 && libcurl.getFunction("curl_easy_init") != nullptr
                 && libcurl.getFunction("curl_version_info") != nullptr;
    }

    return usable;
}

bool OnlineUtils::canOpenUrl(const juce::URL& url, int connectionTimeoutMs)
{
    if (! isLibcurlAvailable())
        return false;

    const auto options = juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs(connectionTimeoutMs);
    return url.createInputStream(options) != nullptr;
}

bool OnlineUtils::isSafeWebAddress(const juce::String& address)
{
    constexpr int maxLength = 2048;
    const juce::String scheme("https://");

    if (address.length() > maxLength || ! address.startsWithIgnoreCase(scheme))
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (juce::CharacterFunctions::isWhitespace(*p) || *p < 0x20 || *p == 0x7f)
            return false;

    const auto rest = address.substring(scheme.length());
    const auto host = rest.upToFirstOccurrenceOf("/", false, false)
                          .upToFirstOccurrenceOf("?", false, false)
                          .upToFirstOccurrenceOf("#", false, false);
    return host.isNotEmpty();
}

} // namespace cmn

namespace cmn
{

bool OnlineUtils::openInWebBrowser(const juce::String& address)
{
    if (! isSafeWebAddress(address))
        return false;

    return DesktopHandlerProcesses::getInstance()->start(juce::StringArray { desktopHandler, address });
}

} // namespace cmn
