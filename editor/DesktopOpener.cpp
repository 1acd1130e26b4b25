#include "editor/DesktopOpener.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace cmn
{
namespace
{
juce::File findOnPath (const juce::String& name)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (const auto& dir : juce::StringArray::fromTokens (path, ":", {}))
    {
        if (dir.isEmpty())
            continue;
        const auto candidate = juce::File::isAbsolutePath (dir) ? juce::File (dir).getChildFile (name) : juce::File();
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}
} // namespace

bool DesktopOpener::open (const juce::String& target)
{
    const auto handler = findOnPath (handlerName);
    if (handler == juce::File() || target.isEmpty())
        return false;

    // Everything the children use is prepared before fork: after it, only async-signal-safe calls.
    const std::string program = handler.getFullPathName().toStdString();
    const std::string argument = target.toStdString();
    std::vector<char*> argv { const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr };

    const pid_t child = ::fork();
    if (child < 0)
        return false;

    if (child == 0)
    {
        // The intermediate child exits at once, so the handler is adopted by init and never
        // becomes a zombie of this program.
        if (::fork() == 0)
        {
            ::setsid();
            ::execve (argv[0], argv.data(), environ);
            ::_exit (127);
        }
        ::_exit (0);
    }

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

} // namespace cmn
