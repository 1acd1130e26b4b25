#include "app/SingleInstanceLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using cmn::SingleInstanceLock;

// Sets XDG_RUNTIME_DIR for one test and puts it back.
class RuntimeDir
{
public:
    explicit RuntimeDir (const juce::String& path)
    {
        if (const char* old = std::getenv ("XDG_RUNTIME_DIR"))
            previous = old;
        setenv ("XDG_RUNTIME_DIR", path.toRawUTF8(), 1);
    }
    ~RuntimeDir()
    {
        if (previous.has_value())
            setenv ("XDG_RUNTIME_DIR", previous->toRawUTF8(), 1);
        else
            unsetenv ("XDG_RUNTIME_DIR");
    }

private:
    std::optional<juce::String> previous;
};

TEST (SingleInstanceLock, LivesInThePrivateRuntimeFolderElseCarriesTheUserId)
{
    const auto folder = juce::File::createTempFile ("runtime");
    ASSERT_TRUE (folder.createDirectory());
    const auto byUid = "Zandrel-Hushwave-" + juce::String (static_cast<juce::int64> (::geteuid())) + ".lock";

    const struct
    {
        const char* what;
        mode_t mode;
        bool inRuntimeFolder;
    } cases[] = {
        { "private runtime folder", 0700, true },
        { "runtime folder others may enter", 0755, false },
        { "runtime folder others may write", 0733, false },
    };

    for (const auto& c : cases)
    {
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), c.mode), 0);
        const RuntimeDir runtime (folder.getFullPathName());
        const auto file = SingleInstanceLock::getFileForThisUser();
        if (c.inRuntimeFolder)
            EXPECT_EQ (file, folder.getChildFile ("Zandrel-Hushwave.lock")) << c.what;
        else
            EXPECT_EQ (file.getFileName(), byUid) << c.what;
    }

    const RuntimeDir relative ("run/user");
    EXPECT_EQ (SingleInstanceLock::getFileForThisUser().getFileName(), byUid) << "relative runtime folder";
    folder.deleteRecursively();
}

TEST (SingleInstanceLock, ALockFileThatIsNotThisUsersFileIsNotUsed)
{
    const auto folder = juce::File::createTempFile ("runtime");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0700), 0);
    const RuntimeDir runtime (folder.getFullPathName());
    const auto path = SingleInstanceLock::getFileForThisUser().getFullPathName();
    const auto target = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (target.create().wasOk());

    const struct
    {
        const char* what;
        std::function<bool()> make;
    } cases[] = {
        { "folder", [&] {
             return ::mkdir (path.toRawUTF8(), 0700) == 0;
         } },
        { "link", [&] {
             return ::symlink (target.getFullPathName().toRawUTF8(), path.toRawUTF8()) == 0;
         } },
        { "FIFO", [&] {
             return ::mkfifo (path.toRawUTF8(), 0600) == 0;
         } },
    };

    for (const auto& c : cases)
    {
        juce::File (path).deleteRecursively();
        ASSERT_TRUE (c.make()) << c.what;
        SingleInstanceLock lock;
        EXPECT_EQ (lock.acquire(), SingleInstanceLock::Outcome::unavailable) << c.what;
    }

    juce::File (path).deleteRecursively();
    SingleInstanceLock lock;
    EXPECT_EQ (lock.acquire(), SingleInstanceLock::Outcome::acquired);
    folder.deleteRecursively();
}
} // namespace
