/*
 * Tests cmn::AtomicFileWriter::replace and removeLeftovers against a table of cases. Each case
 * builds files, links, FIFOs and folders in a scratch folder under the test's home, runs one call,
 * and compares a sorted listing of the tree with the expected one. The filecalls shim records file
 * calls under a watched root and can make a set number of renames fail with EIO. Watching starts
 * only once a case is prepared, so the recorded calls come from the writer alone. For each
 * successful write, expectFlushedBeforeRename reads those calls to check the order of steps on
 * disk.
 */
#include "FileCallShim.h"
#include "processor/AtomicFileWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Root may write into read-only files and folders, so some cases pick their expected refusal and
// listing by this flag; the chown case can only be made as root.
const bool isRoot = ::geteuid() == 0;
const juce::String newText = "new";

juce::String octal (mode_t mode)
{
    char text[8];
    // Four octal digits with leading zeros, e.g. mode 0600 gives "0600". The caller masks the mode
    // with 07777, so the text never needs more than four digits plus the terminator.
    std::snprintf (text, sizeof (text), "%04o", static_cast<unsigned> (mode));
    return text;
}

// A scratch folder in the test's temporary home, by its real path, and what lies below it.
class Scratch
{
public:
    // Builds a real path with every link in the home resolved, so paths built from it match the
    // ones the shim records and the absolute link target in the chain case.
    static juce::File place()
    {
        const auto home = juce::File ("~");
        // Scratch deletes this folder recursively, so the test must run in its own temporary home
        // and never in a real one.
        EXPECT_TRUE (home.getFullPathName().contains ("hw-test-home"));
        char real[PATH_MAX];
        EXPECT_NE (::realpath (home.getFullPathName().toRawUTF8(), real), nullptr);
        // Both the constructor and the expected listing of the chain case call this, so they agree
        // on the same folder.
        return juce::File (juce::String::fromUTF8 (real)).getChildFile ("writer-test");
    }

    Scratch()
    {
        // Clears any tree left by an aborted earlier run, so every case starts from an empty
        // folder.
        root.deleteRecursively();
        EXPECT_TRUE (root.createDirectory());
    }

    ~Scratch()
    {
        ::chmod (path ("config").toRawUTF8(), 0755); // a case may have made it read-only
        root.deleteRecursively();
    }

    // Maps a path relative to the scratch root onto a File; path() gives its full name for the
    // POSIX calls below.
    juce::File operator() (const juce::String& path) const { return root.getChildFile (path); }
    juce::String path (const juce::String& relative) const { return (*this) (relative).getFullPathName(); }

    bool file (const juce::String& relative, const juce::String& text, mode_t mode) const
    {
        const auto f = (*this) (relative);
        // Short-circuits on the first failure. The chmod comes after writing, so the mode is exact
        // rather than filtered by the umask; under umask 022 the 0666 case would otherwise get
        // 0644.
        return f.getParentDirectory().createDirectory() && f.replaceWithText (text, false, false, "\n") && ::chmod (path (relative).toRawUTF8(), mode) == 0;
    }

    bool link (const juce::String& relative, const juce::String& to) const
    {
        (*this) (relative).getParentDirectory().createDirectory();
        // The target is stored as given, so a relative target resolves from the link's own folder;
        // this fails if the name already exists.
        return ::symlink (to.toRawUTF8(), path (relative).toRawUTF8()) == 0;
    }

    bool folder (const juce::String& relative, mode_t mode = 0755) const
    {
        // Also used on a folder that file() already made, where it only changes the bits, as in
        // the case that makes "config" 0555 after writing into it.
        return (*this) (relative).createDirectory() && ::chmod (path (relative).toRawUTF8(), mode) == 0;
    }

    // Sets when the entry last changed (seconds since 1970), a link's own time for a link.
    bool changedAt (const juce::String& relative, time_t seconds) const
    {
        // Sets both the access and the modification time. AT_SYMLINK_NOFOLLOW dates a link itself,
        // so a link named like a leftover can look stale while its target stays new.
        const struct timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
        return ::utimensat (AT_FDCWD, path (relative).toRawUTF8(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }

    // Every entry below, links not followed, one line each, sorted: "folder/", "link -> text",
    // "fifo fifo", "file 0644 content" (with "owner uid:gid" when not this process's).
    juce::StringArray listing() const
    {
        juce::StringArray lines;
        // std::filesystem's walk does not enter links to folders (JUCE's does).
        for (const auto& entry : std::filesystem::recursive_directory_iterator (root.getFullPathName().toStdString()))
        {
            const juce::File file (juce::String::fromUTF8 (entry.path().c_str()));
            const auto relative = file.getRelativePathFrom (root);
            // lstat reports a link as a link rather than what it points to; that is what lets the
            // listing show "name -> target" without following it.
            struct stat info {};
            ::lstat (file.getFullPathName().toRawUTF8(), &info);
            if (S_ISLNK (info.st_mode))
            {
                // readlink does not terminate its text, so the buffer starts zeroed and is given
                // one byte less than its size.
                char text[PATH_MAX] {};
                ::readlink (file.getFullPathName().toRawUTF8(), text, sizeof (text) - 1);
                lines.add (relative + " -> " + juce::String::fromUTF8 (text));
            }
            else if (S_ISDIR (info.st_mode))
            {
                lines.add (relative + "/");
            }
            else if (S_ISFIFO (info.st_mode))
            {
                lines.add (relative + " fifo");
            }
            else
            {
                // Masks the mode to its permission bits. The trailing newline that file() writes
                // is trimmed, so content reads as e.g. "old".
                auto line = relative + " " + octal (info.st_mode & 07777) + " " + file.loadFileAsString().trimEnd();
                // The owner shows only when it differs from this process's, so most expected lines
                // stay short; the chown case expects "owner 65534:65534".
                if (info.st_uid != ::geteuid() || info.st_gid != ::getegid())
                    line << " owner " << static_cast<int> (info.st_uid) << ":" << static_cast<int> (info.st_gid);
                lines.add (line);
            }
        }
        // Sorting makes the comparison ignore the walk's order; the expected lists in the cases
        // are written in this same sorted order.
        lines.sort (false);
        return lines;
    }

    // Member initialisers run before the constructor body, so root is set before the constructor
    // deletes and remakes it.
    const juce::File root = place();
};

// One row of the table. An empty `written` tests removeLeftovers on "config"; any other value
// tests replace on that path.
struct Case
{
    const char* what;
    std::function<bool (const Scratch&)> prepare; // false: this user cannot make the case
    juce::String written; // the name written; empty: the leftovers in "config" are removed
    juce::String refusal; // part of the reason it is refused; empty: it is written
    juce::StringArray after; // the scratch folder's listing afterwards
    juce::String landsIn = {}; // the file the bytes reach, when not the name written
    // 1 means the first rename fails and the writer's next try succeeds; 2 means it fails for
    // good, as the two rename rows show.
    int failingRenames = 0; // renames that fail with EIO, as on a failing disk
};

juce::String gone() // a process id no process has: ids stay below pid_max
{
    // Returns the text of pid_max itself; the kernel hands out only ids below it, so a name built
    // with it names a writer no process can be.
    return juce::File ("/proc/sys/kernel/pid_max").loadFileAsString().trim();
}

// Reads the boot time, in seconds since 1970, from the "btime" line of /proc/stat; a file dated
// before it was left by a writer from before the boot.
time_t bootTime()
{
    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/stat").loadFileAsString()))
        if (line.startsWith ("btime "))
            return static_cast<time_t> (line.substring (6).trim().getLargeIntValue());
    return 0;
}

juce::String temporary (const juce::String& pid, juce::uint64 random)
{
    // Builds names with the writer's own rule, so the leftover cases follow its current form
    // exactly.
    return cmn::AtomicFileWriter::temporaryName (pid.getIntValue(), random);
}

// The write reached the disk in this order: the temporary file beside the target, holding all
// its bytes, flushed; renamed over the target; the folder flushed.
void expectFlushedBeforeRename (const std::vector<filecalls::Call>& calls, const juce::File& target)
{
    using Kind = filecalls::Call::Kind;
    const auto to = target.getFullPathName().toStdString();
    const auto folder = target.getParentDirectory().getFullPathName().toStdString();
    // Counts the renames onto the target and keeps the index of the last one; exactly one must be
    // recorded.
    size_t renames = 0, rename = 0;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].kind == Kind::rename && calls[i].to == to)
            ++renames, rename = i;
    ASSERT_EQ (renames, 1u) << "one rename onto " << to;

    const auto& from = calls[rename].path;
    EXPECT_EQ (juce::File (from).getParentDirectory().getFullPathName().toStdString(), folder) << "the temporary file lies beside the target";
    // The temporary name must start with a dot, then a positive process id, then 16 lowercase hex
    // digits, matching what temporaryName produces.
    const std::regex form (R"(\.Zandrel-Hushwave-write-[1-9][0-9]*-[0-9a-f]{16}\.tmp)");
    EXPECT_TRUE (std::regex_match (juce::File (from).getFileName().toStdString(), form)) << from;

    bool flushedWhole = false;
    // A flush before the rename must name the temporary file and report newText's full length, 3
    // bytes, so a partly written file never replaces the target.
    for (size_t i = 0; i < rename; ++i)
        flushedWhole = flushedWhole || (calls[i].kind == Kind::flush && calls[i].path == from && calls[i].size == newText.length());
    EXPECT_TRUE (flushedWhole) << "the temporary file is flushed, with all its bytes, before the rename";

    bool folderFlushed = false;
    // After the rename, the folder must be flushed; the shim records such a flush under the
    // folder's path with a negative size.
    for (size_t i = rename + 1; i < calls.size(); ++i)
        folderFlushed = folderFlushed || (calls[i].kind == Kind::flush && calls[i].path == folder && calls[i].size < 0);
    EXPECT_TRUE (folderFlushed) << "the folder is flushed after the rename";
}

TEST (AtomicFileWriter, ReplacesAUsersFileByOnePolicy)
{
    // Fixes the umask at 022 so the 0666 row shows the writer copying the bits exactly; the old
    // mask is restored at the end.
    const auto savedMask = ::umask (022);
    const auto now = ::time (nullptr);
    // One minute older than the writer's stale age, so a file dated `stale` counts as old by any
    // margin.
    const auto stale = now - static_cast<time_t> (cmn::AtomicFileWriter::staleAfter.inSeconds()) - 60;
    const auto beforeBoot = bootTime() - 60;
    // The parent process is alive and is not this one, so its id stands for a writer that may
    // still be running elsewhere.
    const auto running = juce::String (static_cast<int> (::getppid()));
    const auto self = juce::String (static_cast<int> (::getpid()));
    const auto old = [] (const char* relative, mode_t mode) {
        return [relative, mode] (const Scratch& s) {
            return s.file (relative, "old", mode);
        };
    };
    // Makes a link and then runs the optional extra step, such as creating the link's target file.
    const auto linked = [] (const char* relative, const juce::String& to, std::function<bool (const Scratch&)> more = {}) {
        return [=] (const Scratch& s) {
            return s.link (relative, to) && (more == nullptr || more (s));
        };
    };
    // Files that are made and then set to have last changed at a time: name -> time.
    using Dated = std::vector<std::pair<juce::String, time_t>>;
    const auto dated = [] (Dated files) {
        return [files] (const Scratch& s) {
            bool made = true;
            for (const auto& [name, time] : files)
                made = made && s.file ("config/" + name, "x", 0644) && s.changedAt ("config/" + name, time);
            return made;
        };
    };
    // The expected listing when removeLeftovers keeps every dated file: "config/" plus one "0644
    // x" line each, sorted like listing().
    const auto listed = [] (const Dated& files) {
        juce::StringArray lines { "config/" };
        for (const auto& file : files)
            lines.add ("config/" + file.first + " 0644 x");
        lines.sort (false);
        return lines;
    };
    // Every writer here is gone, so removeLeftovers must delete all of these whatever their form,
    // even though they are dated now.
    const Dated leftoversOfSettings {
        { temporary (gone(), 1), now }, // this version's form, its writer gone
        { ".Zandrel-Hushwave_app.cfg." + gone() + "-0123abcd.tmp", now }, // older versions' form
        { ".Zandrel-Hushwave_app.cfg.bad." + gone() + "-0123abcd.tmp", now }, // a copy to ".bad"
        { ".Zandrel-Hushwave_plugin.cfg2.bad." + gone() + "-89abcdef.tmp", now },
    };
    // The preset name carries no process id, so only its age marks it as left over.
    const Dated leftoversOfPresets {
        { temporary (gone(), 2), now },
        { ".preset-write-0123456789abcdef.tmp", stale }, // older versions' form: by its age
    };
    // After a power cut a process id read from a name may belong to another process.
    const Dated leftoversOfARunningId {
        { temporary (running, 3), beforeBoot },
        { temporary (running, 4), stale },
        { ".Zandrel-Hushwave_plugin.cfg." + running + "-0123abcd.tmp", beforeBoot },
    };
    // Writers that are alive and recent, including this process, must keep their temporary files.
    const Dated writesStillRunning {
        { temporary (running, 5), now },
        { temporary (self, 6), now },
        { ".preset-write-fedcba9876543210.tmp", now },
    };
    // Each name differs from the leftover forms somewhere (uppercase hex, an extra suffix, a
    // missing dot or id), so even stale or pre-boot ones stay.
    const Dated namedByAUser {
        { ".Zandrel-Hushwave-write-notes.tmp", stale },
        { ".Zandrel-Hushwave-write-" + gone() + "-0123456789ABCDEF.tmp", stale },
        { temporary (gone(), 7) + ".txt", stale },
        { ".Zandrel-Hushwave_app.cfg.0" + gone() + "-0123abcd.tmp", stale },
        { ".notes.cfg." + gone() + "-0123abcd.tmp", beforeBoot },
        { "Zandrel-Hushwave_app.cfg." + gone() + "-0123abcd.tmp", stale },
        { ".preset-write-my-notes.tmp", stale },
        { ".preset-write.tmp", beforeBoot },
    };
    // A link and a folder carry leftover names with a gone writer, and the link is stale; only
    // regular files may be removed.
    const auto aLinkAndAFolderNamedLikeLeftovers = [&] (const Scratch& s) {
        return s.file ("config/kept.txt", "x", 0644) && s.link ("config/" + temporary (gone(), 8), "kept.txt") && s.changedAt ("config/" + temporary (gone(), 8), stale) && s.folder ("config/" + temporary (gone(), 9));
    };

    // Rows that point at links expect the bytes to land in the final target, with every link left
    // in place.
    const std::vector<Case> cases {
        { "a new file", [] (const Scratch& s) { return s.folder ("config"); }, "config/app.cfg", {}, { "config/", "config/app.cfg 0644 new" } },
        { "a private file stays private", old ("config/app.cfg", 0600), "config/app.cfg", {}, { "config/", "config/app.cfg 0600 new" } },
        { "its bits exactly, not through the umask", old ("config/app.cfg", 0666), "config/app.cfg", {}, { "config/", "config/app.cfg 0666 new" } },
        { "read-only for everyone, even root", old ("config/app.cfg", 0444), "config/app.cfg", "it is read-only", { "config/", "config/app.cfg 0444 old" } },
        { "writable by its group, not by its owner", old ("config/app.cfg", 0464), "config/app.cfg", isRoot ? "" : "it is read-only for this user",
            { "config/", isRoot ? "config/app.cfg 0464 new" : "config/app.cfg 0464 old" } },
        { "another user's file keeps its owner (only root may write it)", [] (const Scratch& s) { return isRoot && s.file ("config/app.cfg", "old", 0640) && ::chown (s.path ("config/app.cfg").toRawUTF8(), 65534, 65534) == 0; },
            "config/app.cfg", {}, { "config/", "config/app.cfg 0640 new owner 65534:65534" } },
        { "a link into a dotfiles folder", linked ("config/app.cfg", "../dotfiles/app.cfg", old ("dotfiles/app.cfg", 0600)), "config/app.cfg", {},
            { "config/", "config/app.cfg -> ../dotfiles/app.cfg", "dotfiles/", "dotfiles/app.cfg 0600 new" }, "dotfiles/app.cfg" },
        { "a chain of links, relative and absolute", [&] (const Scratch& s) { return s.link ("config/app.cfg", "more.cfg") && s.link ("config/more.cfg", s.path ("dotfiles/app.cfg")) && s.file ("dotfiles/app.cfg", "old", 0644); },
            "config/app.cfg", {}, { "config/", "config/app.cfg -> more.cfg", "config/more.cfg -> " + Scratch::place().getFullPathName() + "/dotfiles/app.cfg", "dotfiles/", "dotfiles/app.cfg 0644 new" }, "dotfiles/app.cfg" },
        { "a link to a file not made yet", linked ("config/app.cfg", "../dotfiles/app.cfg", [] (const Scratch& s) { return s.folder ("dotfiles"); }), "config/app.cfg", {},
            { "config/", "config/app.cfg -> ../dotfiles/app.cfg", "dotfiles/", "dotfiles/app.cfg 0644 new" }, "dotfiles/app.cfg" },
        { "a relative link in a folder reached through a link: '..' counts from where it lies", [] (const Scratch& s) { return s.link ("config", "store/zandrel") && s.link ("store/zandrel/app.cfg", "../dotfiles/app.cfg") && s.file ("store/dotfiles/app.cfg", "old", 0600) && s.file ("dotfiles/app.cfg", "other", 0644); },
            "config/app.cfg", {}, { "config -> store/zandrel", "dotfiles/", "dotfiles/app.cfg 0644 other", "store/", "store/dotfiles/", "store/dotfiles/app.cfg 0600 new", "store/zandrel/", "store/zandrel/app.cfg -> ../dotfiles/app.cfg" }, "store/dotfiles/app.cfg" },
        { "a link into a folder that does not exist", linked ("config/app.cfg", "../nowhere/app.cfg"), "config/app.cfg", "does not exist", { "config/", "config/app.cfg -> ../nowhere/app.cfg" } },
        { "a link to itself", linked ("config/app.cfg", "app.cfg"), "config/app.cfg", "Too many levels of symbolic links", { "config/", "config/app.cfg -> app.cfg" } },
        { "a link to a device", linked ("config/app.cfg", "/dev/null"), "config/app.cfg", "not a regular file", { "config/", "config/app.cfg -> /dev/null" } },
        { "a FIFO", [] (const Scratch& s) { return s.folder ("config") && ::mkfifo (s.path ("config/app.cfg").toRawUTF8(), 0600) == 0; }, "config/app.cfg", "not a regular file", { "config/", "config/app.cfg fifo" } },
        { "a folder", [] (const Scratch& s) { return s.folder ("config/app.cfg"); }, "config/app.cfg", "not a regular file", { "config/", "config/app.cfg/" } },
        { "a folder this user may not write in", [] (const Scratch& s) { return s.file ("config/app.cfg", "old", 0644) && s.folder ("config", 0555); }, "config/app.cfg", isRoot ? "" : "Permission denied",
            { "config/", isRoot ? "config/app.cfg 0644 new" : "config/app.cfg 0644 old" } },
        { "a rename that fails twice (a failing disk)", old ("config/app.cfg", 0644), "config/app.cfg", "Input/output error", { "config/", "config/app.cfg 0644 old" }, {}, 2 },
        { "a rename that fails once", old ("config/app.cfg", 0644), "config/app.cfg", {}, { "config/", "config/app.cfg 0644 new" }, {}, 1 },
        { "leftovers of settings and their '.bad' copies, cut short by a kill", dated (leftoversOfSettings), {}, {}, { "config/" } },
        { "leftovers of presets", dated (leftoversOfPresets), {}, {}, { "config/" } },
        { "leftovers from before a power cut, their writer's id now another process's", dated (leftoversOfARunningId), {}, {}, { "config/" } },
        { "writes that may still run stay", dated (writesStillRunning), {}, {}, listed (writesStillRunning) },
        { "files a user named alike stay, however old", dated (namedByAUser), {}, {}, listed (namedByAUser) },
        { "links and folders named like leftovers stay", aLinkAndAFolderNamedLikeLeftovers, {}, {},
            { "config/", "config/" + temporary (gone(), 8) + " -> kept.txt", "config/" + temporary (gone(), 9) + "/", "config/kept.txt 0644 x" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Stops watching while the scratch tree is built and prepared, so those calls stay out of
        // the record.
        filecalls::watch ({});
        Scratch s;
        // Only a case that needs root may fail to be made, and only when not running as root; a
        // root run must build every case.
        if (! c.prepare (s))
        {
            ASSERT_FALSE (isRoot) << "only an ordinary user may be unable to make a case";
            std::cout << "[ skipped ] " << c.what << ": this user cannot make it\n";
            continue;
        }

        filecalls::watch (s.root.getFullPathName().toStdString());
        filecalls::renamesToFail = c.failingRenames;

        if (c.written.isEmpty())
        {
            // Leftover cases check only the resulting tree, not the call order.
            cmn::AtomicFileWriter::removeLeftovers (s ("config"));
            EXPECT_EQ (s.listing().joinIntoString ("\n").toStdString(), c.after.joinIntoString ("\n").toStdString());
            continue;
        }

        // Returns an empty string on success, or otherwise the reason for the refusal.
        const auto problem = cmn::AtomicFileWriter::replace (s (c.written), newText.toRawUTF8(), static_cast<size_t> (newText.length()));
        // Cleared right after the write, so no failure carries past this call.
        filecalls::renamesToFail = 0;
        // The listing is checked for refusals too: the target must stay unchanged and no temporary
        // file may remain.
        EXPECT_EQ (s.listing().joinIntoString ("\n").toStdString(), c.after.joinIntoString ("\n").toStdString());
        if (c.refusal.isNotEmpty())
        {
            // A refusal matches on part of the text, such as the system's own error message, e.g.
            // "Permission denied".
            EXPECT_TRUE (problem.contains (c.refusal)) << problem;
            continue;
        }
        EXPECT_EQ (problem, juce::String());
        // For a link, the rename must land on the file the link finally reaches, so the link
        // itself survives.
        expectFlushedBeforeRename (filecalls::calls(), s (c.landsIn.isNotEmpty() ? c.landsIn : c.written));
    }
    // Stops watching, so later tests are not recorded.
    filecalls::watch ({});
    ::umask (savedMask);
}
} // namespace
