/*
 * Tests the preset manager against real preset files in a home folder, with each test writing
 * files through the fixture helpers and then building a Manager over a CountingProcessor. The
 * checks cover the uid mapping, the folder made on first run, the folder scan with its item ids
 * and user flags, the modified mark, saves that fail without harm, hostile files, duplicate uids,
 * drops, unique names, and a current preset whose file is gone or reached through a link. The
 * results are read from three places: the list's XML, where entries sit inside folder elements;
 * the processor's current uid, file and parameter values; and the bytes on disk. The local helpers
 * find entries by walking that nested XML, and a tmpfs helper gives the disk-failure tests a small
 * or read-only file system.
 */
#include "PresetTestSupport.h"

#include "presets/PresetFile.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>

using namespace presettest;
using Manager = cmn::PluginPresetManager;

namespace
{
// The value is pasted between quotes without escaping, so callers pass only values free of quotes
// and ampersands. The trailing space lets several calls be joined straight into one element's
// attribute list.
juce::String attr (const juce::String& name, const juce::String& value)
{
    return name + "=\"" + value + "\" ";
}

// Every preset entry of the list in document order.
juce::Array<juce::XmlElement*> entriesOf (const juce::XmlElement& list)
{
    juce::Array<juce::XmlElement*> entries;
    // An entry is told apart from a folder element only by having an itemId attribute. Anything
    // without one is searched as a folder, so entries come out depth-first in document order, and
    // an entry's own children are never searched.
    std::function<void (const juce::XmlElement&)> walk = [&] (const juce::XmlElement& parent) {
        for (auto* child : parent.getChildIterator())
        {
            if (child->hasAttribute ("itemId"))
                entries.add (child);
            else
                walk (*child);
        }
    };
    walk (list);
    return entries;
}

// The match is exact and case-sensitive. With duplicate names, the first entry in document order
// wins. It returns nullptr when no entry matches.
juce::XmlElement* entryNamed (const Manager& manager, const juce::String& name)
{
    for (auto* entry : entriesOf (manager.getPresetList()))
        if (entry->getStringAttribute ("preset_name") == name)
            return entry;
    return nullptr;
}

// Returns 0 when the name is absent. Tests that need a real entry assert a result above 1, because
// 1 is the default preset's id.
int itemIdOf (const Manager& manager, const juce::String& name)
{
    auto* entry = entryNamed (manager, name);
    return entry != nullptr ? entry->getIntAttribute ("itemId") : 0;
}

// A tmpfs mounted over a folder in a mount namespace of this thread alone, so nothing is left
// mounted when the test ends, however it ends.
class TmpfsMount
{
public:
    // The function-local static means the namespace is unshared and "/" made recursively private
    // only once; the private propagation keeps later tmpfs mounts from showing up in the parent
    // namespace. If either step fails, for example without mount privileges, mounted stays false
    // and the calling test skips itself.
    TmpfsMount (const juce::File& folder, const juce::String& options)
        : path (folder.getFullPathName())
    {
        // The mount point has to exist before tmpfs can be mounted over it.
        folder.createDirectory();
        static const bool privateNamespace = ::unshare (CLONE_NEWNS) == 0 && ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        // The options string is passed to tmpfs as is, so "size=64k" caps the whole mounted folder
        // at 64 KiB.
        mounted = privateNamespace && ::mount ("tmpfs", path.toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) == 0;
    }

    // MNT_DETACH unmounts even while a stream still holds a file open on the tmpfs, so the
    // destructor cannot fail for that reason.
    ~TmpfsMount()
    {
        if (mounted)
            ::umount2 (path.toRawUTF8(), MNT_DETACH);
    }

    // Remounting keeps the files already written and returns false if the kernel refuses. It is
    // only meaningful after a successful mount.
    bool makeReadOnly()
    {
        return ::mount (nullptr, path.toRawUTF8(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // Kept as a string because the raw UTF-8 path is needed again in the destructor after the File
    // has gone.
    juce::String path;
    bool mounted = false;
};

// Fills the file system holding the folder until a write fails.
void fillUp (const juce::File& folder)
{
    // filler.bin is left behind on purpose, which is why the full-disk test expects it beside the
    // preset.
    juce::FileOutputStream out (folder.getChildFile ("filler.bin"));
    // A zero-filled 4096-byte block is written again and again. Flushing after each write makes a
    // full disk show up in the write or in the stream status on that pass, not in a later buffered
    // flush.
    const juce::HeapBlock<char> block (4096, true);
    while (out.write (block, 4096) && out.getStatus().wasOk())
        out.flush();
}
} // namespace

//==============================================================================
TEST (PresetUid, KnownAnswers)
{
    // The expected strings pin the mapping from path to uid for an ASCII path, a path with
    // non-ASCII characters built from UTF-8 bytes, and an empty string. Any change to that mapping
    // or its formatting would change the uids already stored in files and states, and would fail
    // here.
    EXPECT_EQ (Manager::makePresetUid ("/home/user/Documents/Zandrel/Plugin_Presets/Zandrel-Hushwave/User/Bass.hw_preset"),
        "{85CB0B87-9BC0-E8DD-F482-96C6276A6572}");
    EXPECT_EQ (Manager::makePresetUid (juce::String::fromUTF8 (
                   "/home/j\xc3\xbcrgen/Dokumente/Zandrel/Plugin_Presets/Zandrel-Hushwave/User/Gr\xc3\xbc\xc3\x9f"
                   "e \xe2\x9c\x93.hw_preset")),
        "{047F55B9-E6F9-24F1-CE28-50410F972C26}");
    // Even an empty path yields a braced uid rather than an empty string.
    EXPECT_EQ (Manager::makePresetUid ({}), "{031114FA-8C0D-E690-676E-183FAFB4AE32}");

    // The default preset's uid has the same form, and the processor starts on it.
    const auto& defaultUid = cmn::PluginProcessor::getDefaultPresetUid();
    // 38 characters are 2 braces plus 32 hex digits plus 4 dashes; the groups 8, 4, 4, 4 and 12
    // add up to 32.
    EXPECT_EQ (defaultUid.length(), 38);
    EXPECT_TRUE (defaultUid.startsWith ("{") && defaultUid.endsWith ("}"));
    // substring (1, 37) drops the two braces, leaving the 36 characters from which the five
    // dash-separated groups are taken.
    const auto groups = juce::StringArray::fromTokens (defaultUid.substring (1, 37), "-", {});
    ASSERT_EQ (groups.size(), 5);
    const int groupLengths[] = { 8, 4, 4, 4, 12 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (groups[i].length(), groupLengths[i]);
    // Only upper-case hex digits are allowed, so a lower-case form of the same uid would fail this
    // check.
    EXPECT_TRUE (defaultUid.substring (1, 37).removeCharacters ("-").containsOnly ("0123456789ABCDEF"));
    EXPECT_EQ (defaultUid.substring (1, 37).removeCharacters ("-").length(), 32);
    // A fresh processor is already on the default preset before any manager exists.
    CountingProcessor processor;
    EXPECT_EQ (processor.currentPresetUid, defaultUid);
}

TEST_F (PresetTest, FirstRunMakesTheFolderAndCallsTheFactoryHookOnce)
{
    const auto expected = juce::File ("~/Documents/Zandrel/Plugin_Presets/Zandrel-Hushwave");
    EXPECT_EQ (presetsFolder(), expected);
    // The fixture starts each test with no presets folder, so the constructor below is the one
    // that makes it.
    ASSERT_FALSE (expected.exists());

    CountingProcessor processor;
    {
        Manager manager (processor, nullptr);
        EXPECT_TRUE (expected.isDirectory());
        EXPECT_EQ (processor.factoryCalls, 1);
        EXPECT_EQ (processor.factoryFolder, expected);
        // A count of 1 means the factory hook added nothing to the list, leaving only the built-in
        // default entry.
        EXPECT_EQ (manager.getPresetCount(), 1);
        // The default entry is the list's first direct child, not inside any folder element, and
        // it takes item id 1.
        auto* defaultEntry = manager.getPresetList().getChildElement (0);
        ASSERT_NE (defaultEntry, nullptr);
        EXPECT_EQ (defaultEntry->getStringAttribute ("preset_name"), "default");
        EXPECT_EQ (defaultEntry->getIntAttribute ("itemId"), 1);
        EXPECT_EQ (defaultEntry->getStringAttribute ("uid"), cmn::PluginProcessor::getDefaultPresetUid());
    }
    // The folder now exists, so a second manager over the same processor must not call the factory
    // hook again.
    Manager again (processor, nullptr);
    EXPECT_EQ (processor.factoryCalls, 1);

    // The documents folder named in the XDG user folders file, when it exists.
    clean();
    juce::File ("~/Dokumente").createDirectory();
    // The file names $HOME literally, so the test expects the manager to expand it to the home
    // folder.
    writeFile (juce::File ("~/.config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ (presetsFolder(), juce::File ("~/Dokumente/Zandrel/Plugin_Presets/Zandrel-Hushwave"));
    // A new processor is used so that factoryCalls counts from zero for this run.
    CountingProcessor second;
    Manager third (second, nullptr);
    EXPECT_TRUE (juce::File ("~/Dokumente/Zandrel/Plugin_Presets/Zandrel-Hushwave").isDirectory());
    EXPECT_EQ (second.factoryCalls, 1);
}

TEST_F (PresetTest, ScanTakesUserFlagsFromTheDirectParentAndFollowsNoFolderLinks)
{
    const auto root = presetsFolder();
    int n = 0;
    // The shared counter gives each file its own uid, {U1}, {U2} and so on, so no two entries
    // collide on uid.
    auto preset = [&n] (const juce::File& file, const juce::String& name) {
        writeFile (file, presetText (attr ("uid", "{U" + juce::String (++n) + "}") + attr ("preset_name", name)));
    };
    preset (root.getChildFile ("A.hw_preset"), "A");
    preset (root.getChildFile ("User/B.hw_preset"), "B");
    preset (root.getChildFile ("User/Sub/C.hw_preset"), "C");
    preset (root.getChildFile ("Other/User/D.hw_preset"), "D");
    // The upper-case extension and the hidden file are both listed, while the .tmp and .xml files
    // are not; that gives the seven entries counted below.
    preset (root.getChildFile ("E.HW_PRESET"), "E");
    preset (root.getChildFile (".hidden.hw_preset"), "H");
    preset (root.getChildFile ("F.tmp"), "F");
    preset (root.getChildFile ("G.xml"), "G");
    root.getChildFile ("Empty").createDirectory();
    // Links to "/" and back into the folder itself.
    ASSERT_TRUE (juce::File ("/").createSymbolicLink (root.getChildFile ("Other/ToRoot"), true));
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("Other/User/Loop"), true));

    CountingProcessor processor;
    const auto start = std::chrono::steady_clock::now();
    Manager manager (processor, nullptr);
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));

    const auto entries = entriesOf (manager.getPresetList());
    // The is_user flag depends only on the direct parent folder being named User. B (User) and D
    // (Other/User) are user presets; C in User/Sub and A at the top are not.
    ASSERT_EQ (entries.size(), 7); // default, A, B, C, D, E, H
    EXPECT_EQ (manager.getPresetCount(), 7);
    juce::StringArray users;
    for (int i = 0; i < entries.size(); ++i)
    {
        // Item ids run 1, 2, 3 and so on with no gaps in the order entriesOf walks the XML.
        EXPECT_EQ (entries[i]->getIntAttribute ("itemId"), i + 1) << "item ids run in document order";
        if (entries[i]->getBoolAttribute ("is_user"))
            users.add (entries[i]->getStringAttribute ("preset_name"));
    }
    // sort (false) is case-sensitive, so the comparison below is exact.
    users.sort (false);
    EXPECT_EQ (users, juce::StringArray ({ "B", "D" }));
    EXPECT_EQ (entries[0]->getStringAttribute ("preset_name"), "default");

    // Every folder has an element, the empty one too; the links have none.
    EXPECT_NE (manager.getPresetList().getChildByName ("Empty"), nullptr);
    auto* other = manager.getPresetList().getChildByName ("Other");
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getChildByName ("ToRoot"), nullptr);
    EXPECT_EQ (other->getChildByName ("User")->getChildByName ("Loop"), nullptr);

    // Queries by item id and user flag.
    EXPECT_TRUE (manager.isUserPreset (itemIdOf (manager, "B")));
    EXPECT_FALSE (manager.isUserPreset (itemIdOf (manager, "C")));
    EXPECT_FALSE (manager.isUserPreset (99));
}

TEST_F (PresetTest, ModifiedMarkComesFromComparisonAndLoadingLeavesNothingToUndo)
{
    CountingProcessor processor;
    // Every parameter's value: a preset lacking one counts as changed whenever it is current.
    juce::String values;
    // Every default-state attribute except in_level is copied into the file, and in_level is given
    // 0.25 separately. The preset therefore names every parameter, and loading it leaves no value
    // that differs from the file.
    for (int i = 0; i < processor.getDefaultState()->getNumAttributes(); ++i)
        if (processor.getDefaultState()->getAttributeName (i) != "in_level")
            values << attr (processor.getDefaultState()->getAttributeName (i), processor.getDefaultState()->getAttributeValue (i));
    writeFile (userFolder().getChildFile ("Soft.hw_preset"),
        presetText (attr ("uid", "{SOFT}") + attr ("preset_name", "Soft") + attr ("in_level", "0.25") + values));
    Manager manager (processor, nullptr);
    const int soft = itemIdOf (manager, "Soft");
    ASSERT_GT (soft, 1);

    // Selecting by item id loads the file's values into the processor and makes its uid current.
    ASSERT_TRUE (manager.selectPresetByItemId (soft));
    EXPECT_EQ (processor.currentPresetUid, "{SOFT}");
    EXPECT_FLOAT_EQ (parameter (processor, "in_level"), 0.25f);
    EXPECT_FALSE (manager.currentPresetHasChanges());

    // The mark comes from comparing current values with the loaded ones, not from a dirty flag:
    // the same edit undone clears it.
    const auto outLevel = parameter (processor, "out_level");
    setParameter (processor, "out_level", 0.1f);
    EXPECT_TRUE (manager.currentPresetHasChanges());
    setParameter (processor, "out_level", outLevel);
    EXPECT_FALSE (manager.currentPresetHasChanges()) << "changed back: no mark";

    setParameter (processor, "out_level", 0.1f);
    // Only after the tree records a step does canUndo turn true, so the next select has a history
    // to clear.
    processor.valueTreeState.copyState(); // the tree takes the change as an undoable step
    EXPECT_TRUE (processor.undoManager.canUndo());
    // Loading a preset clears the undo history. The pump() after it runs pending messages, so a
    // deferred step cannot bring the history back.
    ASSERT_TRUE (manager.selectPresetByItemId (1));
    EXPECT_FALSE (processor.undoManager.canUndo());
    pump();
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_EQ (processor.currentPresetUid, cmn::PluginProcessor::getDefaultPresetUid());

    // Making the current preset current again takes the values as its reference.
    setParameter (processor, "out_level", 0.2f);
    EXPECT_TRUE (manager.currentPresetHasChanges());
    // Setting the uid that is already current takes the present values as the new reference, so
    // the edit above stops counting as a change.
    manager.setCurrentPresetUid (processor.currentPresetUid);
    EXPECT_FALSE (manager.currentPresetHasChanges());
}

TEST_F (PresetTest, SavingOverAPresetKeepsTheOriginalWhenTheRenameFails)
{
    const auto file = writeFile (userFolder().getChildFile ("Keep.hw_preset"),
        presetText (attr ("uid", "{KEEP}") + attr ("preset_name", "Keep") + attr ("in_level", "0.5")));
    const auto before = bytesOf (file);
    CountingProcessor processor;
    Manager manager (processor, nullptr);
    ASSERT_TRUE (manager.selectPresetByItemId (itemIdOf (manager, "Keep")));
    setParameter (processor, "in_level", 0.75f);

    // The save below is expected to fail with the file unchanged and no extra file left in the
    // folder. The second save, made without touching the counter, is expected to succeed.
    renamesToFail = 2;
    EXPECT_FALSE (manager.saveCurrentPreset());
    EXPECT_EQ (bytesOf (file), before);
    EXPECT_EQ (filesBelow (presetsFolder()), juce::StringArray ("User/Keep.hw_preset"));
    // A failed save keeps both the edited values and the modified mark.
    EXPECT_TRUE (manager.currentPresetHasChanges()) << "the edits are still unsaved";
    EXPECT_FLOAT_EQ (parameter (processor, "in_level"), 0.75f);

    // Saved: same file, same uid, new values; the mark clears.
    EXPECT_TRUE (manager.saveCurrentPreset());
    // The saved file keeps its uid and place and carries the new value, and no second file
    // appears.
    const auto saved = cmn::PresetFile::readRoot (file);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("uid"), "{KEEP}");
    EXPECT_FLOAT_EQ (static_cast<float> (saved->getDoubleAttribute ("in_level")), 0.75f);
    EXPECT_EQ (filesBelow (presetsFolder()), juce::StringArray ("User/Keep.hw_preset"));
    EXPECT_FALSE (manager.currentPresetHasChanges());
}

TEST_F (PresetTest, AFullDiskLeavesTheOriginalAndNoEmptyFile)
{
    const auto file = userFolder().getChildFile ("Full.hw_preset");
    // file is computed before the mount but lies inside the mounted folder, so it is written to
    // the 64 KiB tmpfs.
    TmpfsMount disk (userFolder(), "size=64k");
    // Where mounting is not allowed, for example without privileges, the test is skipped rather
    // than failed.
    if (! disk.mounted)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";

    writeFile (file, presetText (attr ("uid", "{FULL}") + attr ("preset_name", "Full") + attr ("in_level", "0.5")));
    const auto before = bytesOf (file);
    CountingProcessor processor;
    Manager manager (processor, nullptr);
    ASSERT_TRUE (manager.selectPresetByItemId (itemIdOf (manager, "Full")));
    setParameter (processor, "in_level", 0.75f);
    // The disk is filled only after the preset has been written and loaded, so just the save
    // attempts below meet the full disk.
    fillUp (userFolder());

    EXPECT_FALSE (manager.saveCurrentPreset());
    EXPECT_EQ (bytesOf (file), before);
    // A new file must fail the same way; the listing below shows that no empty file or temporary
    // file was created by either attempt.
    auto another = manager.createPresetXml ("{ANOTHER}", "Another");
    EXPECT_FALSE (manager.writePresetFile (another, userFolder().getChildFile ("Another.hw_preset"), true));
    EXPECT_EQ (filesBelow (userFolder()), juce::StringArray ({ "Full.hw_preset", "filler.bin" }))
        << "neither an empty preset nor a temporary file is left";
    EXPECT_EQ (processor.currentPresetUid, "{FULL}");
    // The count of 2 means the default preset plus Full: the failed write added no entry.
    EXPECT_EQ (manager.getPresetCount(), 2);
}

TEST_F (PresetTest, AReadOnlyFolderLeavesEverythingAsItWas)
{
    const auto file = userFolder().getChildFile ("Fixed.hw_preset");
    TmpfsMount disk (userFolder(), "size=1m");
    if (! disk.mounted)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    writeFile (file, presetText (attr ("uid", "{FIXED}") + attr ("preset_name", "Fixed") + attr ("in_level", "0.5")));
    // The remount comes after the preset is written, so the file exists but nothing in its folder
    // can be changed.
    ASSERT_TRUE (disk.makeReadOnly());
    const auto before = bytesOf (file);

    CountingProcessor processor;
    Manager manager (processor, nullptr);
    ASSERT_TRUE (manager.selectPresetByItemId (itemIdOf (manager, "Fixed")));
    setParameter (processor, "in_level", 0.75f);

    EXPECT_FALSE (manager.saveCurrentPreset());
    EXPECT_EQ (bytesOf (file), before);
    // deletePreset reports true because the uid was found, even though the file stays. The entry
    // also stays listed, since its file is still there.
    EXPECT_TRUE (manager.deletePreset ("{FIXED}")); // found; the file cannot go
    EXPECT_EQ (bytesOf (file), before);
    EXPECT_NE (entryNamed (manager, "Fixed"), nullptr);
    EXPECT_EQ (filesBelow (userFolder()), juce::StringArray ("Fixed.hw_preset"));
}

TEST_F (PresetTest, HostileFilesCannotStopTheScanOrPoseAsEntries)
{
    // A file outside the presets folder, read back at the end to show that no write, delete or
    // link reached it.
    const auto outside = juce::File ("~/victim.txt");
    writeFile (outside, "keep me");
    // 80,000 nested elements: more than JUCE's recursive parser survives, within the size cap.
    const auto deep = "<Zandrel-Hushwave uid=\"{DEEP}\" preset_name=\"Deep\">" + juce::String::repeatedString ("<a>", 80000);
    writeFile (presetsFolder().getChildFile ("Deep.hw_preset"), deep);
    // maxFileSize / 4 copies of the four-character "<a/>" make the body alone about maxFileSize
    // bytes. With the root element around it, the file goes past the cap and must be skipped.
    writeFile (presetsFolder().getChildFile ("Huge.hw_preset"),
        presetText (attr ("uid", "{HUGE}") + attr ("preset_name", "Huge"),
            juce::String::repeatedString ("<a/>", static_cast<int> (cmn::PresetFile::maxFileSize / 4))));
    // A child posing as a user preset of a file outside, and root attributes that try the same.
    writeFile (presetsFolder().getChildFile ("Inject.hw_preset"),
        presetText (attr ("preset_name", "Inject") + attr ("itemId", "2") + attr ("is_user", "1") + attr ("preset_file", outside.getFullPathName()),
            "<preset9 uid=\"{EVIL}\" preset_name=\"Evil\" itemId=\"3\" is_user=\"1\" preset_file=\"" + outside.getFullPathName() + "\"/>"));
    writeFile (presetsFolder().getChildFile ("Garbage.hw_preset"), "\x01\x02 not xml");

    CountingProcessor processor;
    Manager manager (processor, nullptr);

    EXPECT_NE (entryNamed (manager, "Deep"), nullptr);
    EXPECT_EQ (entryNamed (manager, "Huge"), nullptr) << "above the size cap";
    EXPECT_EQ (entryNamed (manager, "Evil"), nullptr);
    auto* inject = entryNamed (manager, "Inject");
    ASSERT_NE (inject, nullptr);
    EXPECT_EQ (inject->getNumChildElements(), 0);
    EXPECT_EQ (inject->getStringAttribute ("preset_file"), presetsFolder().getChildFile ("Inject.hw_preset").getFullPathName());
    EXPECT_FALSE (inject->getBoolAttribute ("is_user"));
    // Garbage, Huge and the Evil child take no item id, so ids stay gapless across the three that
    // are listed.
    EXPECT_EQ (manager.getPresetCount(), 3) << "default, Deep, Inject; unreadable files take no item id";

    Manager::PresetInfo info;
    EXPECT_FALSE (manager.findPresetByUid ("{EVIL}", info));
    EXPECT_FALSE (manager.deletePreset ("{EVIL}"));

    // Nothing is written or deleted outside the presets folder, whatever the path.
    auto element = manager.createPresetXml ("{X}", "X");
    EXPECT_FALSE (manager.writePresetFile (element, juce::File ("~/outside.hw_preset"), true));
    EXPECT_FALSE (manager.writePresetFile (element, presetsFolder().getChildFile ("../escape.hw_preset"), true));
    ASSERT_TRUE (juce::File ("~").createSymbolicLink (presetsFolder().getChildFile ("Home"), true));
    EXPECT_FALSE (manager.writePresetFile (element, presetsFolder().getChildFile ("Home/linked.hw_preset"), true));
    EXPECT_FALSE (manager.writePresetFile (element, presetsFolder().getChildFile ("Home/made/linked.hw_preset"), true));
    EXPECT_FALSE (juce::File ("~/made").exists()) << "no folder is made outside either";
    EXPECT_FALSE (juce::File ("~/outside.hw_preset").exists());
    EXPECT_FALSE (juce::File ("~/linked.hw_preset").exists());
    EXPECT_FALSE (presetsFolder().getParentDirectory().getChildFile ("escape.hw_preset").exists());
    EXPECT_EQ (outside.loadFileAsString(), "keep me");
}

TEST_F (PresetTest, OfTwoFilesWithOneUidTheChosenOneStaysChosenAfterARestart)
{
    // A preset saved by the program and a copy of it made in a file manager: one uid. The file
    // listed first carries the uid made from its own path; the user chooses the other.
    const auto a = writeFile (userFolder().getChildFile ("A.hw_preset"), {});
    const auto b = writeFile (userFolder().getChildFile ("B.hw_preset"), {});
    juce::Array<juce::File> listed;
    for (const auto& entry : juce::RangedDirectoryIterator (userFolder(), false, "*.hw_preset"))
        listed.add (entry.getFile());
    ASSERT_EQ (listed.size(), 2);
    const auto original = listed[0];
    const auto copy = listed[1];
    const auto uid = Manager::makePresetUid (original.getFullPathName());
    for (const auto& file : listed)
        writeFile (file, presetText (attr ("uid", uid) + attr ("preset_name", file.getFileNameWithoutExtension()) + attr ("in_level", "0.5")));
    const auto originalBytes = bytesOf (original);

    juce::String storedUid;
    {
        CountingProcessor processor;
        Manager manager (processor, nullptr);
        // The copy is chosen even though its uid belongs to the original, so the manager has to
        // track the file as well as the uid.
        ASSERT_TRUE (manager.selectPresetByItemId (idOf (manager, copy)));
        Manager::PresetInfo current;
        ASSERT_TRUE (manager.findCurrentPreset (current));
        EXPECT_EQ (current.presetFile, copy);
        setParameter (processor, "in_level", 0.125f);
        // Only the uid is carried to the restart here; the edit is repeated on the new processor
        // before its manager is built.
        storedUid = processor.currentPresetUid; // what the plug-in state keeps over a restart
    }

    // On restart the copy must still be found as current, with changes, since 0.125 differs from
    // the 0.5 in the file.
    CountingProcessor processor;
    processor.currentPresetUid = storedUid;
    setParameter (processor, "in_level", 0.125f);
    Manager manager (processor, nullptr);
    Manager::PresetInfo current;
    ASSERT_TRUE (manager.findCurrentPreset (current));
    EXPECT_EQ (current.presetFile, copy);
    EXPECT_TRUE (current.hasChanges);

    // The save goes to the copy alone, and the original's bytes stay the same.
    EXPECT_TRUE (manager.saveCurrentPreset());
    EXPECT_EQ (bytesOf (original), originalBytes);
    const auto saved = cmn::PresetFile::readRoot (copy);
    EXPECT_FLOAT_EQ (static_cast<float> (saved->getDoubleAttribute ("in_level")), 0.125f);
    EXPECT_EQ (saved->getStringAttribute ("preset_name"), copy.getFileNameWithoutExtension());

    ASSERT_TRUE (manager.findCurrentPreset (current));
    // Deleting by the shared uid removes only the current file, the copy.
    EXPECT_TRUE (manager.deletePreset (current.uid));
    EXPECT_FALSE (copy.exists());
    EXPECT_EQ (bytesOf (original), originalBytes);
}

TEST_F (PresetTest, FilesWithoutUidKeepItemIdsAndStepsInLine)
{
    // Flat folder, listing order unknown: whichever order, each entry has a uid and a gapless id.
    writeFile (presetsFolder().getChildFile ("One.hw_preset"), presetText (attr ("uid", "{ONE}") + attr ("preset_name", "One")));
    // This file has no uid; the manager must give its entry one without writing to the file.
    const auto noUid = writeFile (presetsFolder().getChildFile ("NoUid.hw_preset"), presetText (attr ("preset_name", "NoUid")));
    writeFile (presetsFolder().getChildFile ("Two.hw_preset"), presetText (attr ("uid", "{TWO}") + attr ("preset_name", "Two")));
    CountingProcessor processor;
    Manager manager (processor, nullptr);

    const auto entries = entriesOf (manager.getPresetList());
    ASSERT_EQ (entries.size(), 4);
    for (int i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i]->getIntAttribute ("itemId"), i + 1);
        EXPECT_TRUE (entries[i]->getStringAttribute ("uid").isNotEmpty());
    }
    // The uid a save would give it, stable across scans.
    EXPECT_EQ (entryNamed (manager, "NoUid")->getStringAttribute ("uid"), Manager::makePresetUid (noUid.getFullPathName()));

    // Stepping from the default preset visits every entry in order (no combo box: at once).
    ASSERT_TRUE (manager.selectPresetByItemId (1));
    juce::StringArray visited;
    // Starting from the default preset, three steps reach the last entry, where hasNextPreset
    // turns false; each step must land on a real entry, including the one without a uid in the
    // file.
    while (manager.hasNextPreset())
    {
        manager.selectNextPreset();
        Manager::PresetInfo info;
        ASSERT_TRUE (manager.findCurrentPreset (info));
        visited.add (info.presetName);
    }
    EXPECT_EQ (visited.size(), 3);
    EXPECT_TRUE (visited.contains ("NoUid"));
    EXPECT_FALSE (manager.hasNextPreset());
    EXPECT_TRUE (manager.hasPreviousPreset());
}

TEST_F (PresetTest, NonFiniteAndOutOfRangeValuesNeverReachAParameter)
{
    writeFile (userFolder().getChildFile ("Bad.hw_preset"),
        presetText (attr ("uid", "{BAD}") + attr ("preset_name", "Bad") + attr ("in_level", "nan") + attr ("bypass", "inf") + attr ("out_level", "5") + attr ("threshold", "-1e300") + attr ("depth", "0.5")));
    CountingProcessor processor;
    const auto inLevel = parameter (processor, "in_level");
    const auto bypass = parameter (processor, "bypass");
    Manager manager (processor, nullptr);
    ASSERT_TRUE (manager.selectPresetByItemId (itemIdOf (manager, "Bad")));

    // Non-finite values are dropped, so these two parameters keep what they held before the load.
    EXPECT_EQ (parameter (processor, "in_level"), inLevel);
    EXPECT_EQ (parameter (processor, "bypass"), bypass);
    // 5 is expected to end at 1 and -1e300 at 0, while 0.5 for depth goes through unchanged.
    EXPECT_EQ (parameter (processor, "out_level"), 1.0f);
    EXPECT_EQ (parameter (processor, "threshold"), 0.0f);
    EXPECT_FLOAT_EQ (parameter (processor, "depth"), 0.5f);
    // Checked over every parameter, since a value that is neither listed nor dropped must still be
    // finite.
    for (auto* p : processor.getParameters())
        EXPECT_TRUE (std::isfinite (p->getValue()));
}

TEST_F (PresetTest, UniqueNamesNeitherOverflowNorLoop)
{
    // Each name becomes a file of its own, with a uid made from the name so that no two uids
    // collide.
    const char* taken[] = { "Bass", "Bass(1)", "Lead (4)", "Pad (x)", "My Preset", "X(2147483647)", "X(99999999999)",
        "Y(123456789012345678901234)" };
    for (const auto* name : taken)
        writeFile (userFolder().getChildFile (juce::File::createLegalFileName (name) + juce::String (".hw_preset")),
            presetText (attr ("uid", Manager::makePresetUid (name)) + attr ("preset_name", name)));
    CountingProcessor processor;
    Manager manager (processor, nullptr);

    // Traced: "Bass" and "Bass(1)" are taken, so "Bass" gives Bass(2). "Lead (4)" keeps its space
    // and counts on to 5. "Pad (x)" has no number, so (1) is added. An empty name falls back to
    // "My Preset", which is taken. "default" is taken by the default entry. The suffix is counted
    // past 2147483647 and past 99999999999 without wrapping. A 24-digit suffix is treated as no
    // number and gets (1).
    const std::pair<const char*, const char*> cases[] = {
        { "Fresh", "Fresh" },
        { "Bass", "Bass(2)" },
        { "BASS", "BASS(2)" }, // names compare ignoring case: Bass(1) is taken
        { "Bass(1)", "Bass(2)" },
        { "Lead (4)", "Lead (5)" },
        { "Pad (x)", "Pad (x)(1)" },
        { "", "My Preset(1)" },
        { "default", "default(1)" },
        { "X(2147483647)", "X(2147483648)" },
        { "X(99999999999)", "X(100000000000)" },
        { "Y(123456789012345678901234)", "Y(123456789012345678901234)(1)" },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ (manager.makeUniquePresetName (name, true), expected) << name;
}

TEST_F (PresetTest, DropsImportPresetsAndRefuseTheRest)
{
    writeFile (userFolder().getChildFile ("Bass.hw_preset"),
        presetText (attr ("uid", "{BASS}") + attr ("preset_name", "Bass") + attr ("in_level", "0.5")));
    const auto elsewhere = juce::File ("~/drops");
    // This copy shares Bass's uid and carries itemId and preset_file attributes, and none of the
    // three may reach the imported file.
    const auto copy = writeFile (elsewhere.getChildFile ("copy.hw_preset"),
        presetText (attr ("uid", "{BASS}") + attr ("preset_name", "Bass") + attr ("in_level", "0.25") + attr ("itemId", "7") + attr ("preset_file", "/etc/passwd")));
    // The upper-case extension and the child element are accepted, and no uid is added where the
    // file had none.
    const auto lead = writeFile (elsewhere.getChildFile ("lead.HW_PRESET"),
        presetText (attr ("preset_name", "Lead") + attr ("out_level", "0.5"), "<child/>"));
    // Of the remaining files, the wrong root tag, the text that is not XML and the .txt extension
    // are each refused without stopping the drop.
    const auto empty = writeFile (elsewhere.getChildFile ("empty.hw_preset"), "<Something/>");
    const auto garbage = writeFile (elsewhere.getChildFile ("garbage.hw_preset"), "not xml at all");
    const auto other = writeFile (elsewhere.getChildFile ("notes.txt"), presetText (attr ("in_level", "0.5")));

    CountingProcessor processor;
    Manager manager (processor, nullptr);
    // A drag is accepted if at least one of its paths qualifies, and refused when none does.
    EXPECT_FALSE (manager.isInterestedInFileDrag ({ other.getFullPathName() }));
    EXPECT_TRUE (manager.isInterestedInFileDrag ({ other.getFullPathName(), lead.getFullPathName() }));

    manager.filesDropped ({ copy.getFullPathName(), lead.getFullPathName(), empty.getFullPathName(),
                              garbage.getFullPathName(), other.getFullPathName() },
        0, 0);

    // The copy is imported as Bass(1), since Bass is taken, and gets the uid made from its new
    // path because {BASS} is already in use.
    EXPECT_EQ (filesBelow (userFolder()), juce::StringArray ({ "Bass(1).hw_preset", "Bass.hw_preset", "Lead.hw_preset" }));
    const auto imported = cmn::PresetFile::readRoot (userFolder().getChildFile ("Bass(1).hw_preset"));
    ASSERT_NE (imported, nullptr);
    EXPECT_EQ (imported->getStringAttribute ("preset_name"), "Bass(1)");
    EXPECT_EQ (imported->getStringAttribute ("uid"), Manager::makePresetUid (userFolder().getChildFile ("Bass(1).hw_preset").getFullPathName()));
    EXPECT_FALSE (imported->hasAttribute ("itemId"));
    EXPECT_FALSE (imported->hasAttribute ("preset_file"));
    const auto leadFile = cmn::PresetFile::readRoot (userFolder().getChildFile ("Lead.hw_preset"));
    ASSERT_NE (leadFile, nullptr);
    EXPECT_FALSE (leadFile->hasAttribute ("uid"));

    // Names are made unique against the list before the drop: two new names Pad give two files.
    const auto padA = writeFile (elsewhere.getChildFile ("a/pad.hw_preset"), presetText (attr ("preset_name", "Pad") + attr ("depth", "0.5")));
    const auto padB = writeFile (elsewhere.getChildFile ("b/pad.hw_preset"), presetText (attr ("preset_name", "Pad") + attr ("depth", "0.5")));
    manager.filesDropped ({ padA.getFullPathName(), padB.getFullPathName() }, 0, 0);
    juce::StringArray pads;
    for (auto* entry : entriesOf (manager.getPresetList()))
        if (entry->getStringAttribute ("preset_name") == "Pad")
            pads.add (juce::File (entry->getStringAttribute ("preset_file")).getFileName());
    pads.sort (false);
    EXPECT_EQ (pads.size(), 2) << pads.joinIntoString (", ");
    EXPECT_TRUE (pads.contains ("Pad.hw_preset"));

    // The last imported preset became current (no combo box: at once).
    Manager::PresetInfo current;
    ASSERT_TRUE (manager.findCurrentPreset (current));
    EXPECT_EQ (current.presetName, "Pad");
    EXPECT_EQ (current.presetFile.getFileName(), pads[0]) << "the last file written";
    EXPECT_FLOAT_EQ (parameter (processor, "out_level"), 0.5f);
}

TEST_F (PresetTest, AnImportWhoseNewUidIsTakenToo)
{
    // A preset moved outside the program keeps its uid: here the uid a new import at User/Pad.hw_preset
    // would get is already carried by another file.
    const auto target = userFolder().getChildFile ("Pad.hw_preset");
    // Moved carries the uid a new file at User/Pad.hw_preset would be given, and Orig carries the
    // dropped file's own uid. So neither the dropped uid nor the one made from the target path is
    // free.
    writeFile (presetsFolder().getChildFile ("Moved.hw_preset"),
        presetText (attr ("uid", Manager::makePresetUid (target.getFullPathName())) + attr ("preset_name", "Moved")));
    writeFile (presetsFolder().getChildFile ("Orig.hw_preset"), presetText (attr ("uid", "{PAD}") + attr ("preset_name", "Orig")));
    const auto dropped = writeFile (juce::File ("~/drops/pad.hw_preset"),
        presetText (attr ("uid", "{PAD}") + attr ("preset_name", "Pad") + attr ("in_level", "0.5")));
    CountingProcessor processor;
    Manager manager (processor, nullptr);

    manager.filesDropped ({ dropped.getFullPathName() }, 0, 0);
    ASSERT_TRUE (target.existsAsFile());
    juce::StringArray uids;
    for (auto* entry : entriesOf (manager.getPresetList()))
        uids.addIfNotAlreadyThere (entry->getStringAttribute ("uid"));
    // Counting distinct uids against the preset count shows the import found a third uid instead
    // of duplicating one.
    EXPECT_EQ (uids.size(), manager.getPresetCount()) << "every uid once";
}

TEST_F (PresetTest, SaveAsAndDeleteMoveTheCurrentPreset)
{
    CountingProcessor processor;
    Manager manager (processor, nullptr);
    setParameter (processor, "in_level", 0.3f);

    // An empty name falls back to "My Preset", which also names the file.
    ASSERT_TRUE (manager.saveAsNewPreset (""));
    const auto file = userFolder().getChildFile ("My Preset.hw_preset");
    const auto xml = cmn::PresetFile::readRoot (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Zandrel-Hushwave");
    EXPECT_EQ (xml->getStringAttribute ("uid"), Manager::makePresetUid (file.getFullPathName()));
    // The saved root holds uid and preset_name plus one attribute for each parameter.
    EXPECT_EQ (xml->getNumAttributes(), 2 + processor.getParameters().size());
    EXPECT_EQ (processor.currentPresetUid, xml->getStringAttribute ("uid"));
    EXPECT_TRUE (manager.isUserPreset (0));
    EXPECT_FALSE (manager.currentPresetHasChanges());

    ASSERT_TRUE (manager.saveAsNewPreset ("Second"));
    // The 3 are the default, My Preset and Second.
    EXPECT_EQ (manager.getPresetCount(), 3);

    // Deleting the last preset makes the one before it current; the default preset cannot go.
    Manager::PresetInfo current;
    ASSERT_TRUE (manager.findCurrentPreset (current));
    // Second is the last entry, so after it is deleted the entry just before it must become
    // current.
    const int before = current.itemId - 1;
    EXPECT_TRUE (manager.deletePreset (current.uid));
    EXPECT_FALSE (userFolder().getChildFile ("Second.hw_preset").exists());
    ASSERT_TRUE (manager.findCurrentPreset (current));
    EXPECT_EQ (current.itemId, before);
    // The default preset and an empty uid are both refused, since neither is a file that can be
    // deleted.
    EXPECT_FALSE (manager.deletePreset (cmn::PluginProcessor::getDefaultPresetUid()));
    EXPECT_FALSE (manager.deletePreset ({}));
}

TEST_F (PresetTest, APresetIsReadAgainWhenChosenAndAnotherProgramsChangesAreNotSavedOver)
{
    const auto file = writeFile (userFolder().getChildFile ("Mine.hw_preset"),
        presetText (attr ("uid", "{MINE}") + attr ("preset_name", "Mine") + attr ("in_level", "0.5")));
    CountingProcessor processor;
    Manager manager (processor, nullptr);

    // Changed after the list was read: choosing the preset takes the file as it is now.
    writeFile (file, presetText (attr ("uid", "{MINE}") + attr ("preset_name", "Renamed") + attr ("in_level", "0.25")));
    ASSERT_TRUE (manager.selectPresetByItemId (idOf (manager, file)));
    EXPECT_FLOAT_EQ (parameter (processor, "in_level"), 0.25f);
    Manager::PresetInfo current;
    ASSERT_TRUE (manager.findCurrentPreset (current));
    EXPECT_EQ (current.presetName, "Renamed");

    // Changed after it was chosen: a save that cannot ask leaves the file alone.
    setParameter (processor, "in_level", 0.75f);
    writeFile (file, presetText (attr ("uid", "{MINE}") + attr ("preset_name", "Renamed") + attr ("in_level", "0.125")));
    const auto theirs = bytesOf (file);
    EXPECT_FALSE (manager.saveCurrentPreset());
    EXPECT_EQ (bytesOf (file), theirs);
    EXPECT_TRUE (manager.currentPresetHasChanges());

    // Chosen again, the file is the program's to save, again and again.
    ASSERT_TRUE (manager.selectPresetByItemId (idOf (manager, file)));
    for (const float value : { 0.75f, 0.375f })
    {
        setParameter (processor, "in_level", value);
        EXPECT_TRUE (manager.saveCurrentPreset());
        EXPECT_FLOAT_EQ (static_cast<float> (cmn::PresetFile::readRoot (file)->getDoubleAttribute ("in_level")), value);
    }
}

TEST_F (PresetTest, TheReferenceOfTheCurrentPresetSurvivesRebuildsAndRestarts)
{
    // What another program writes after the user loaded a preset is never saved over or deleted
    // unasked (and without a window nothing can be asked): not after the list was read anew, as
    // a drop, a delete or a "Save as" of another preset makes it, and not after a restart.
    const auto file = writeFile (userFolder().getChildFile ("Mine.hw_preset"),
        presetText (attr ("uid", "{MINE}") + attr ("preset_name", "Mine") + attr ("in_level", "0.5")));
    juce::MemoryBlock state;
    {
        CountingProcessor processor;
        Manager manager (processor, nullptr);
        ASSERT_TRUE (manager.selectPresetByItemId (idOf (manager, file)));
        setParameter (processor, "in_level", 0.75f);
        writeFile (file, presetText (attr ("uid", "{MINE}") + attr ("preset_name", "Mine") + attr ("in_level", "0.25")));

        // Rebuilding the list must keep the reference taken at load time; otherwise the outside
        // change would look like the preset's own contents and be saved over.
        manager.refreshPresetList();
        EXPECT_FALSE (manager.saveCurrentPreset());
        // The state is captured while the outside change is still unsaved over, so the restart
        // below has to respect it too.
        processor.getStateInformation (state); // what the program stores in its settings at the end
    }
    const auto theirs = bytesOf (file);
    EXPECT_FLOAT_EQ (static_cast<float> (cmn::PresetFile::readRoot (file)->getDoubleAttribute ("in_level")), 0.25f);

    CountingProcessor processor;
    // After the restart, the save is refused and the delete finds the uid but leaves the file.
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    Manager manager (processor, nullptr);
    EXPECT_EQ (processor.currentPresetUid, "{MINE}");
    setParameter (processor, "in_level", 0.625f);
    EXPECT_FALSE (manager.saveCurrentPreset());
    EXPECT_TRUE (manager.deletePreset ("{MINE}")); // found, and left alone
    EXPECT_EQ (bytesOf (file), theirs);
    EXPECT_EQ (processor.currentPresetUid, "{MINE}");

    // Chosen again, the file as it is now is the reference.
    ASSERT_TRUE (manager.selectPresetByItemId (idOf (manager, file)));
    setParameter (processor, "in_level", 0.625f);
    EXPECT_TRUE (manager.saveCurrentPreset());

    // A state stored before the reference was kept with it: the file as found at start is the reference.
    CountingProcessor older;
    older.currentPresetUid = "{MINE}";
    Manager olderManager (older, nullptr);
    setParameter (older, "in_level", 0.125f);
    EXPECT_TRUE (olderManager.saveCurrentPreset());
    EXPECT_TRUE (olderManager.deletePreset ("{MINE}"));
    EXPECT_FALSE (file.exists());
}

TEST_F (PresetTest, ACurrentPresetWhoseFileIsGoneAtStartStaysCurrentWithItsEdits)
{
    // The user edits Beta and closes; before the next start its file goes. The edits must be
    // asked about before another preset replaces them, so Beta stays current under its name.
    const auto synced = juce::File ("~/Documents/Sync/Presets");
    const auto away = juce::File ("~/Documents/Sync/Away");
    // Each case removes Beta's file between two runs; bringBack, where set, restores it later in
    // the same test.
    const struct
    {
        const char* what;
        bool linked; // User is a link to the synced folder
        std::function<void (const juce::File& beta)> remove;
        std::function<void (const juce::File& beta)> bringBack; // null: it stays gone
    } cases[] = {
        { "deleted", false, [] (const juce::File& beta) { beta.deleteFile(); }, nullptr },
        { "its folder deleted", false, [] (const juce::File& beta) { beta.getParentDirectory().deleteRecursively(); }, nullptr },
        { "on a drive not mounted yet", true, [&] (const juce::File&) { synced.moveFileTo (away); },
            [&] (const juce::File&) {
                away.moveFileTo (synced);
            } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clean();
        // In the linked case the files are written into the synced folder and reached through the
        // User link, so beta's path still goes through User.
        const auto place = c.linked ? synced : userFolder();
        if (c.linked)
        {
            ASSERT_TRUE (presetsFolder().createDirectory());
            ASSERT_TRUE (synced.createDirectory());
            ASSERT_TRUE (synced.createSymbolicLink (userFolder(), true));
        }
        const auto beta = userFolder().getChildFile ("Beta.hw_preset");
        // The uid is made from the path through User, which is the path the manager lists and
        // stores.
        const auto betaUid = Manager::makePresetUid (beta.getFullPathName());
        writeFile (place.getChildFile ("Alpha.hw_preset"),
            presetText (attr ("uid", "{ALPHA}") + attr ("preset_name", "Alpha") + attr ("in_level", "0.5")));
        writeFile (place.getChildFile ("Beta.hw_preset"),
            presetText (attr ("uid", betaUid) + attr ("preset_name", "Beta") + attr ("in_level", "0.5")));
        const auto betaBytes = bytesOf (place.getChildFile ("Beta.hw_preset"));

        juce::MemoryBlock state;
        {
            CountingProcessor processor;
            Manager manager (processor, nullptr);
            ASSERT_TRUE (manager.selectPresetByItemId (idOf (manager, beta)));
            setParameter (processor, "in_level", 0.75f);
            processor.getStateInformation (state);
        }
        c.remove (beta);

        CountingProcessor processor;
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        Manager manager (processor, nullptr);
        // The same answers must hold right at start and after the list is read again.
        for (const bool rebuilt : { false, true }) // at start, and after a drop or "Save as" read the list anew
        {
            SCOPED_TRACE (rebuilt ? "rebuilt" : "at start");
            if (rebuilt)
                manager.refreshPresetList();
            Manager::PresetInfo current;
            ASSERT_TRUE (manager.findCurrentPreset (current));
            EXPECT_EQ (current.uid, betaUid);
            EXPECT_EQ (current.presetName, "Beta");
            EXPECT_EQ (current.presetFile, beta);
            EXPECT_TRUE (current.isUser);
            EXPECT_TRUE (current.hasChanges) << "its values are in no file the program can read";
            // An item id equal to the count makes Beta the last entry, after Alpha in the User
            // folder.
            EXPECT_EQ (current.itemId, manager.getPresetCount()) << "after Alpha, in its own folder";
            EXPECT_TRUE (manager.hasPreviousPreset());
            EXPECT_FALSE (manager.hasNextPreset());
            // presetNameExists must answer false so that a new file may take Beta's name.
            EXPECT_FALSE (manager.presetNameExists ("Beta")) << "its name is free for a new file";
            EXPECT_FLOAT_EQ (parameter (processor, "in_level"), 0.75f);
        }
        EXPECT_EQ (processor.currentPresetUid, betaUid);

        // Moving the folder back restores Beta's bytes unchanged, so the file matches its
        // reference and the save may write into it.
        if (c.bringBack != nullptr)
        {
            // The drive is there again: Save writes into the file as it was loaded.
            c.bringBack (beta);
            EXPECT_EQ (bytesOf (beta), betaBytes);
            EXPECT_TRUE (manager.saveCurrentPreset());
            EXPECT_FLOAT_EQ (static_cast<float> (cmn::PresetFile::readRoot (beta)->getDoubleAttribute ("in_level")), 0.75f);
            EXPECT_FALSE (manager.currentPresetHasChanges());
            continue;
        }

        // Gone for good: without a window to ask in, Save writes nothing; saved under its name it
        // takes its old place and uid again, and is listed as a file.
        EXPECT_FALSE (manager.saveCurrentPreset());
        EXPECT_FALSE (beta.exists());
        ASSERT_TRUE (manager.saveAsNewPreset ("Beta"));
        EXPECT_EQ (cmn::PresetFile::readRoot (beta)->getStringAttribute ("uid"), betaUid);
        EXPECT_EQ (processor.currentPresetUid, betaUid);
        EXPECT_GT (idOf (manager, beta), 1);
        EXPECT_TRUE (manager.presetNameExists ("Beta"));
        EXPECT_FALSE (manager.currentPresetHasChanges());
    }
}

TEST_F (PresetTest, AGonePresetIsKeptOnlyWhileCurrentAndOnlyInsideThePresetsFolder)
{
    const auto alpha = userFolder().getChildFile ("Alpha.hw_preset");
    const auto beta = userFolder().getChildFile ("Beta.hw_preset");
    CountingProcessor processor;
    Manager manager (processor, nullptr);
    ASSERT_TRUE (manager.saveAsNewPreset ("Alpha"));
    ASSERT_TRUE (manager.saveAsNewPreset ("Beta"));

    // Gone while the program runs and read anew (a drop, a "Save as"): kept with the values it
    // was loaded with, so the edits alone count as changes.
    ASSERT_TRUE (beta.deleteFile());
    manager.refreshPresetList();
    // The count stays 3 because a gone preset is kept listed while it is current, with its loaded
    // values as the reference.
    EXPECT_EQ (manager.getPresetCount(), 3);
    EXPECT_FALSE (manager.currentPresetHasChanges());
    setParameter (processor, "in_level", 0.25f);
    EXPECT_TRUE (manager.currentPresetHasChanges());

    // Another preset chosen: the gone one is no longer listed, nor remembered for the next start.
    ASSERT_TRUE (manager.selectPresetByItemId (idOf (manager, alpha)));
    manager.refreshPresetList();
    EXPECT_EQ (manager.getPresetCount(), 2);
    EXPECT_EQ (processor.currentPresetFile, alpha);
    ASSERT_TRUE (manager.selectPresetByItemId (1));
    EXPECT_EQ (processor.currentPresetFile, juce::File());

    // A stored state naming a file outside the presets folder, by its path or by climbing out
    // of it, puts nothing into the list.
    for (const auto& path : { juce::String ("/etc/Beta.hw_preset"), presetsFolder().getFullPathName() + "/User/../../../../Beta.hw_preset",
             userFolder().getChildFile ("Beta.txt").getFullPathName() })
    {
        SCOPED_TRACE (path);
        CountingProcessor restarted;
        restarted.currentPresetUid = Manager::makePresetUid (beta.getFullPathName());
        restarted.currentPresetName = "Beta";
        restarted.currentPresetFile = juce::File (path);
        Manager other (restarted, nullptr);
        Manager::PresetInfo current;
        EXPECT_FALSE (other.findCurrentPreset (current));
        EXPECT_EQ (other.getPresetCount(), 2);
    }
}

TEST_F (PresetTest, AUserFolderThatIsALinkIsListedAndWrittenToUnlessItLeadsAbove)
{
    // A user who keeps the presets in a synced folder and links it in as User.
    const auto synced = juce::File ("~/Documents/Sync/Presets");
    const auto mine = writeFile (synced.getChildFile ("Mine.hw_preset"),
        presetText (attr ("uid", "{MINE}") + attr ("preset_name", "Mine") + attr ("in_level", "0.5")));
    // Inside it, links to folders are skipped as everywhere.
    ASSERT_TRUE (juce::File ("/").createSymbolicLink (synced.getChildFile ("Root"), true));
    ASSERT_TRUE (presetsFolder().createDirectory());
    ASSERT_TRUE (presetsFolder().createSymbolicLink (synced.getChildFile ("Back"), true));
    ASSERT_TRUE (synced.createSymbolicLink (userFolder(), true));

    CountingProcessor processor;
    {
        Manager manager (processor, nullptr);
        EXPECT_EQ (manager.getPresetCount(), 2);
        const int id = idOf (manager, userFolder().getChildFile ("Mine.hw_preset"));
        ASSERT_GT (id, 1);
        EXPECT_TRUE (manager.isUserPreset (id));

        ASSERT_TRUE (manager.selectPresetByItemId (id));
        setParameter (processor, "in_level", 0.25f);
        // The save and the Save as both write through the User link into the synced folder, and
        // the link itself stays in place.
        EXPECT_TRUE (manager.saveCurrentPreset());
        EXPECT_FLOAT_EQ (static_cast<float> (cmn::PresetFile::readRoot (mine)->getDoubleAttribute ("in_level")), 0.25f);
        EXPECT_TRUE (manager.saveAsNewPreset ("Fresh"));
        EXPECT_TRUE (synced.getChildFile ("Fresh.hw_preset").existsAsFile());
        EXPECT_TRUE (userFolder().isSymbolicLink());
        // The default preset current: the lists below hold only what the scan finds (a current
        // preset whose file is not found is kept in the list).
        ASSERT_TRUE (manager.selectPresetByItemId (1));
    }

    // A User link to "/" or to a folder above the presets folder is not followed, nor written
    // through; the log says why once, however often the list is read.
    struct CapturingLogger : public juce::Logger
    {
        void logMessage (const juce::String& message) override { lines.add (message); }
        juce::StringArray lines;
    };
    // Both targets contain the presets folder, so following the User link would loop back into it.
    for (const auto& target : { juce::File ("/"), presetsFolder().getParentDirectory() })
    {
        SCOPED_TRACE (target.getFullPathName());
        // deleteFile removes the link from the earlier step, not the folder it pointed to.
        ASSERT_TRUE (userFolder().deleteFile());
        ASSERT_TRUE (target.createSymbolicLink (userFolder(), true));
        CapturingLogger logger;
        juce::Logger::setCurrentLogger (&logger);
        Manager manager (processor, nullptr);
        // The list is read twice here, by the constructor and the refresh, yet exactly one log
        // line is expected.
        manager.refreshPresetList();
        juce::Logger::setCurrentLogger (nullptr);
        EXPECT_EQ (logger.lines, juce::StringArray ("User presets not listed: 'User' is a link to " + target.getFullPathName() + ", which holds the presets folder"));
        EXPECT_EQ (manager.getPresetCount(), 1);
        auto element = manager.createPresetXml ("{X}", "X");
        EXPECT_FALSE (manager.writePresetFile (element, userFolder().getChildFile ("X.hw_preset"), true));
        EXPECT_FALSE (target.getChildFile ("X.hw_preset").exists());
    }

    // The whole presets folder kept elsewhere and linked in works the same.
    clean();
    const auto all = juce::File ("~/Documents/Sync/All");
    writeFile (all.getChildFile ("User/Mine.hw_preset"), presetText (attr ("uid", "{MINE}") + attr ("preset_name", "Mine")));
    ASSERT_TRUE (presetsFolder().getParentDirectory().createDirectory());
    ASSERT_TRUE (all.createSymbolicLink (presetsFolder(), true));
    Manager manager (processor, nullptr);
    EXPECT_TRUE (manager.isUserPreset (idOf (manager, userFolder().getChildFile ("Mine.hw_preset"))));
    EXPECT_TRUE (manager.saveAsNewPreset ("Fresh"));
    EXPECT_TRUE (all.getChildFile ("User/Fresh.hw_preset").existsAsFile());
}

TEST_F (PresetTest, APresetThatIsALinkIsSavedThroughToItsTargetInsideOnly)
{
    const auto store = presetsFolder().getChildFile ("Store");
    const auto inside = writeFile (store.getChildFile ("Real.hw_preset"),
        presetText (attr ("uid", "{REAL}") + attr ("preset_name", "Real") + attr ("in_level", "0.5")));
    const auto outside = writeFile (juce::File ("~/Documents/Elsewhere/Far.hw_preset"),
        presetText (attr ("uid", "{FAR}") + attr ("preset_name", "Far") + attr ("in_level", "0.5")));
    const auto outsideBytes = bytesOf (outside);
    const auto linkedIn = userFolder().getChildFile ("LinkedIn.hw_preset");
    const auto linkedOut = userFolder().getChildFile ("LinkedOut.hw_preset");
    ASSERT_TRUE (userFolder().createDirectory());
    ASSERT_TRUE (inside.createSymbolicLink (linkedIn, true));
    ASSERT_TRUE (outside.createSymbolicLink (linkedOut, true));

    CountingProcessor processor;
    Manager manager (processor, nullptr);
    ASSERT_TRUE (manager.selectPresetByItemId (idOf (manager, linkedIn)));
    setParameter (processor, "in_level", 0.25f);
    // Saving writes into the link's target inside the presets folder, and the link stays a link.
    EXPECT_TRUE (manager.saveCurrentPreset());
    EXPECT_TRUE (linkedIn.isSymbolicLink());
    EXPECT_FLOAT_EQ (static_cast<float> (cmn::PresetFile::readRoot (inside)->getDoubleAttribute ("in_level")), 0.25f);

    ASSERT_TRUE (manager.selectPresetByItemId (idOf (manager, linkedOut)));
    setParameter (processor, "in_level", 0.25f);
    // This link's target lies outside the presets folder, so the save is refused and the outside
    // file keeps its bytes.
    EXPECT_FALSE (manager.saveCurrentPreset());
    EXPECT_TRUE (linkedOut.isSymbolicLink());
    EXPECT_EQ (bytesOf (outside), outsideBytes);
}
