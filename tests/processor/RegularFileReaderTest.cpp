/*
 * Tests that cmn::RegularFileReader::read returns bytes only for a regular file, or a link to one,
 * no larger than the cap, and gives a status for every other kind of entry. Each case rebuilds the
 * folder, makes one entry at the same path, and then checks the status, the bytes, whether
 * describe() is empty, and what isRegularFile says. A second test removes every permission bit and
 * expects the failed status together with the system's error text.
 */
#include "processor/RegularFileReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Status = cmn::RegularFileReader::Status;

class RegularFileReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // folder is declared before file and path, so both can be built from it during member
    // initialisation.
    const juce::File folder = juce::File::createTempFile ("reader");
    const juce::File file = folder.getChildFile ("file");
    const juce::String path = file.getFullPathName();
};

// Each kind of name is answered without blocking: a FIFO without a writer, an endless device
// and a terminal would each hold or never end a read that opened them.
TEST_F (RegularFileReaderTest, OnlyRegularFilesWithinTheCapAreRead)
{
    // The bound is inclusive: the 16-character text reads as ok, and one more character gives
    // tooLarge.
    constexpr juce::int64 cap = 16;
    const struct
    {
        const char* what;
        std::function<bool()> make;
        Status expected;
        const char* bytes;
    } cases[] = {
        { "missing", [] { return true; }, Status::missing, "" },
        { "empty file", [&] { return file.create().wasOk(); }, Status::ok, "" },
        { "file at the cap", [&] { return file.replaceWithText ("0123456789abcdef"); }, Status::ok, "0123456789abcdef" },
        { "file one byte over", [&] { return file.replaceWithText ("0123456789abcdefg"); }, Status::tooLarge, "" },
        { "link to a file", [&] {
             // The link's target is relative, so it resolves inside the link's own folder, where
             // the target file was written first.
             return folder.getChildFile ("target").replaceWithText ("<a/>") && ::symlink ("target", path.toRawUTF8()) == 0;
         },
            Status::ok, "<a/>" },
        { "dangling link", [&] { return ::symlink ("nowhere", path.toRawUTF8()) == 0; }, Status::missing, "" },
        { "FIFO", [&] { return ::mkfifo (path.toRawUTF8(), 0600) == 0; }, Status::notRegular, "" },
        { "link to /dev/zero", [&] { return ::symlink ("/dev/zero", path.toRawUTF8()) == 0; }, Status::notRegular, "" },
        { "link to a terminal", [&] { return ::symlink ("/dev/tty", path.toRawUTF8()) == 0; }, Status::notRegular, "" },
        { "folder", [&] { return file.createDirectory().wasOk(); }, Status::notRegular, "" },
    };

    // Every case makes its entry at the same path, so whatever the previous case left there has to
    // go first.
    for (const auto& c : cases)
    {
        // Links are removed, not followed.
        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
        ASSERT_TRUE (c.make()) << c.what;

        const auto reading = cmn::RegularFileReader::read (file, cap);
        EXPECT_EQ (reading.status, c.expected) << c.what;
        EXPECT_EQ (reading.bytes.toString(), juce::String (c.bytes)) << c.what;
        // describe() is empty only for ok; missing, tooLarge and notRegular all carry a message.
        EXPECT_EQ (reading.describe().isEmpty(), c.expected == Status::ok) << c.what;
        // tooLarge still counts as regular, because only the kind of entry matters here; a
        // dangling link reads as missing, so it is not regular.
        EXPECT_EQ (cmn::RegularFileReader::isRegularFile (file), c.expected == Status::ok || c.expected == Status::tooLarge) << c.what;
    }
}

TEST_F (RegularFileReaderTest, AFileThatCannotBeOpenedSaysWhy)
{
    // Permission bits do not stop root, so the read would succeed and the test could not see a
    // failure.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    ASSERT_TRUE (file.replaceWithText ("secret"));
    ASSERT_EQ (::chmod (path.toRawUTF8(), 0), 0);

    const auto reading = cmn::RegularFileReader::read (file, 1024);
    EXPECT_EQ (reading.status, Status::failed);
    EXPECT_EQ (reading.describe(), "cannot be read: Permission denied");
}
} // namespace
