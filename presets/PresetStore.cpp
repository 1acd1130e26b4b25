#include "presets/PresetStore.h"

#include "presets/PresetFile.h"
#include "processor/AtomicFileWriter.h"
#include "processor/SettingsOptions.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <vector>

namespace cmn
{

namespace
{
const char* const makerName = "Zandrel";
const char* const uidSalt = "_vokremyx";
const char* const userFolderName = "User";
// Set on an entry put back by keepUnlisted(): the current preset, whose file was not found.
const char* const keptAttribute = "kept";

// Attributes that the list sets on an entry; a file's own values for them are never taken.
const char* const listAttributes[] = { "itemId", "preset_file", "is_user", "file_md5", keptAttribute };

// The first element below parent, in document order, that carries the key attribute and
// matches; elements without the key are descended into.
juce::XmlElement* findElement (juce::XmlElement& parent, const juce::String& key,
    const std::function<bool (const juce::XmlElement&)>& matches)
{
    for (auto* child : parent.getChildIterator())
    {
        if (child->hasAttribute (key))
        {
            if (matches (*child))
                return child;
        }
        else if (auto* found = findElement (*child, key, matches))
        {
            return found;
        }
    }
    return nullptr;
}

// Calls the function for every preset entry below parent, in document order.
void forEachEntry (juce::XmlElement& parent, const std::function<void (juce::XmlElement&)>& function)
{
    for (auto* child : parent.getChildIterator())
    {
        if (child->hasAttribute ("itemId"))
            function (*child);
        else
            forEachEntry (*child, function);
    }
}

// The name (without extension) of a new file for a preset of that name: legal, visible and short
// enough. JUCE reads a child name starting with "~" as a home folder and one starting with "." is
// hidden, so such a start becomes "_"; a name with nothing legal in it becomes "Preset". Linux
// limits a file name to 255 bytes: the stem leaves room for a bracketed number and the extension.
juce::String presetFileStem (const juce::String& presetName)
{
    constexpr int maxStemBytes = 200;
    auto stem = juce::File::createLegalFileName (presetName);
    int start = 0;
    while (start < stem.length() && (stem[start] == '.' || stem[start] == '~'))
        ++start;
    stem = juce::String::repeatedString ("_", start) + stem.substring (start);
    if (stem.trim().isEmpty())
        stem = "Preset";
    while (stem.getNumBytesAsUTF8() > maxStemBytes)
        stem = stem.dropLastCharacters (1);
    return stem;
}

// Why a link does not lead to a folder, judged by following it: it leads to nothing, round a
// loop of links, to something that is no folder, or cannot be followed (the system's reason).
juce::String whyNoFolderAt (const juce::File& link)
{
    struct stat status {};
    if (::stat (link.getFullPathName().toRawUTF8(), &status) == 0)
        return S_ISDIR (status.st_mode) ? juce::String() : juce::String ("which is not a folder");
    if (errno == ENOENT)
        return "which does not exist";
    if (errno == ELOOP)
        return "which leads round a loop of links";
    return "which cannot be reached (" + juce::String (std::strerror (errno)) + ")";
}
} // namespace

//==============================================================================
PresetStore::PresetStore (const juce::String& extensionToUse)
    : PresetStore (getPresetsFolder(), extensionToUse, makeLegalName (juce::String (makerName) + "_" + productName))
{
}

PresetStore::PresetStore (const juce::File& folderToUse, const juce::String& extensionToUse, const juce::String& listTag)
    : folder (folderToUse),
      extension (extensionToUse),
      list (listTag)
{
}

juce::File PresetStore::getPresetsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile (makeLegalName (makerName))
        .getChildFile ("Plugin_Presets")
        .getChildFile (makeLegalName (productName));
}

juce::String PresetStore::makePresetUid (const juce::String& text)
{
    const auto salted = text + uidSalt;
    const auto utf8 = salted.toUTF8();
    const auto hex = juce::MD5 (utf8.getAddress(), utf8.sizeInBytes() - 1).toHexString().toUpperCase();

    return "{" + hex.substring (0, 8) + "-" + hex.substring (8, 12) + "-" + hex.substring (12, 16) + "-" + hex.substring (16, 20) + "-" + hex.substring (20) + "}";
}

juce::File PresetStore::getUserFolder() const
{
    return folder.getChildFile (userFolderName);
}

PresetStore::FolderState PresetStore::ensureFolder()
{
    if (folder.isDirectory())
        return FolderState::existed;
    return folder.createDirectory() ? FolderState::made : FolderState::missing;
}

//==============================================================================
void PresetStore::rebuild (std::unique_ptr<juce::XmlElement> defaultEntry)
{
    list.deleteAllChildElements();
    presetCount = 1;
    if (folder.isDirectory())
        scanFolder (list, folder, false, 0);

    // Always the first entry (the scan numbered the files from 2).
    defaultEntry->setTagName ("preset1");
    defaultEntry->setAttribute ("itemId", 1);
    defaultEntry->setAttribute ("is_user", 0);
    list.prependChildElement (defaultEntry.release());

    makeUidsUnique();
}

void PresetStore::scanFolder (juce::XmlElement& parent, const juce::File& folderToScan, bool isUser, int depth)
{
    // Appending walks the parent's child list each time; the entries are gathered first and
    // put in front of the parent's children, so a folder of n presets costs n, not n squared.
    std::vector<std::unique_ptr<juce::XmlElement>> entries;

    for (const auto& item : juce::RangedDirectoryIterator (folderToScan, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = item.getFile();

        if (item.isDirectory())
        {
            // A folder link could lead to "/" or back into this folder: links to folders are
            // not followed, and the depth is capped against bind-mount loops. The one exception
            // is a "User" folder kept elsewhere (a synced folder) and linked in.
            const bool followed = depth == 0 && file.getFileName() == userFolderName && followsUserLink();
            if ((file.isSymbolicLink() && ! followed) || depth >= maxScanDepth)
                continue;

            auto folderEntry = std::make_unique<juce::XmlElement> (file.getFileName());
            scanFolder (*folderEntry, file, file.getFileName() == userFolderName, depth + 1);
            entries.push_back (std::move (folderEntry));
        }
        else if (file.hasFileExtension (extension))
        {
            // Only the root's attributes are taken: child elements of a crafted file could
            // otherwise pose as entries with a file path and user flag of their choosing.
            auto reading = PresetFile::read (file);
            if (reading.root == nullptr)
            {
                // Takes no item id, so item ids and combo ids stay one; the log says why it is missing.
                juce::Logger::writeToLog ("Preset skipped: " + file.getFullPathName() + ": " + reading.problem);
                continue;
            }

            auto& entry = reading.root;
            ++presetCount;
            entry->setTagName ("preset" + juce::String (presetCount));
            entry->setAttribute ("itemId", presetCount);
            entry->setAttribute ("preset_file", file.getFullPathName());
            entry->setAttribute ("is_user", isUser ? 1 : 0);
            entry->setAttribute ("file_md5", reading.fingerprint);
            // A file without a uid gets the one it would have been given on saving (stable,
            // from its path), so that it can be chosen, stepped to and kept as current.
            if (entry->getStringAttribute ("uid").isEmpty())
                entry->setAttribute ("uid", makePresetUid (file.getFullPathName()));
            entries.push_back (std::move (entry));
        }
        else if (AtomicFileWriter::isLeftover (file))
        {
            file.deleteFile();
        }
    }

    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        parent.prependChildElement (it->release());
}

void PresetStore::makeUidsUnique()
{
    std::map<juce::String, std::vector<juce::XmlElement*>> byUid;
    forEachEntry (list, [&byUid] (juce::XmlElement& entry) {
        byUid[entry.getStringAttribute ("uid")].push_back (&entry);
    });

    for (auto& [uid, sharing] : byUid)
    {
        if (sharing.size() < 2)
            continue;

        // Decided by the paths, never by the listing order, so that every reading (and every
        // start) gives each file the same uid: the file that the uid was made for keeps it,
        // else the first path; the others, in path order, get the uid of their own path.
        const auto pathOf = [] (const juce::XmlElement* e) {
            return e->getStringAttribute ("preset_file");
        };
        std::sort (sharing.begin(), sharing.end(), [&] (const juce::XmlElement* a, const juce::XmlElement* b) {
            const bool aMadeFor = makePresetUid (pathOf (a)) == uid;
            const bool bMadeFor = makePresetUid (pathOf (b)) == uid;
            return aMadeFor != bMadeFor ? aMadeFor : pathOf (a) < pathOf (b);
        });
        for (size_t i = 1; i < sharing.size(); ++i)
            sharing[i]->setAttribute ("uid", makeUnusedUid (juce::File (pathOf (sharing[i]))));
    }
}

juce::String PresetStore::makeUnusedUid (const juce::File& target)
{
    const auto path = target.getFullPathName();
    auto uid = makePresetUid (path);
    // At most getPresetCount() uids are in use, so one of that many + 1 candidates is free.
    for (int n = 1; findByUid (uid) != nullptr && n <= presetCount + 1; ++n)
        uid = makePresetUid (path + "#" + juce::String (n));
    return uid;
}

juce::XmlElement* PresetStore::findByUid (const juce::String& uid, juce::XmlElement* parent)
{
    return findElement (parent != nullptr ? *parent : list, "uid",
        [&uid] (const juce::XmlElement& e) { return e.getStringAttribute ("uid") == uid; });
}

juce::XmlElement* PresetStore::findByItemId (int itemId, juce::XmlElement* parent)
{
    return findElement (parent != nullptr ? *parent : list, "itemId",
        [itemId] (const juce::XmlElement& e) { return e.getIntAttribute ("itemId") == itemId; });
}

juce::XmlElement* PresetStore::findByFile (const juce::File& file, juce::XmlElement* parent)
{
    const auto path = file.getFullPathName();
    return findElement (parent != nullptr ? *parent : list, "preset_file",
        [&path] (const juce::XmlElement& e) { return e.getStringAttribute ("preset_file").equalsIgnoreCase (path); });
}

bool PresetStore::nameExists (const juce::String& name, juce::XmlElement* parent)
{
    return findElement (parent != nullptr ? *parent : list, "preset_name",
               [&name] (const juce::XmlElement& e) {
                   return e.getStringAttribute ("preset_name").equalsIgnoreCase (name) && ! e.getBoolAttribute (keptAttribute);
               }) != nullptr;
}

juce::String PresetStore::makeUniqueName (const juce::String& name, bool bracketStyle)
{
    auto result = name.isEmpty() ? juce::String ("My Preset") : name;
    if (! nameExists (result))
        return result;

    auto base = result;
    juce::int64 n = 0;
    if (bracketStyle && base.trimEnd().endsWithChar (')'))
    {
        const int open = base.lastIndexOfChar ('(');
        const int close = base.lastIndexOfChar (')');
        const auto digits = base.substring (open + 1, close);
        // More digits than an int64 holds safely: the bracket is part of the name.
        constexpr int maxDigits = 18;
        if (0 < open && open < close && digits.containsOnly ("0123456789") && digits.length() <= maxDigits)
        {
            n = digits.getLargeIntValue();
            base = base.substring (0, open);
        }
    }

    // Ends: each turn tries a new name, and at most getPresetCount() names are taken.
    do
    {
        ++n;
        result = bracketStyle ? base + "(" + juce::String (n) + ")" : base + " " + juce::String (n);
    } while (nameExists (result));
    return result;
}

bool PresetStore::reread (juce::XmlElement& entry)
{
    auto reading = PresetFile::read (fileOf (entry));
    if (reading.root == nullptr)
        return false;

    // The entry's identity (uid, item id, place) stays; name and values are the file's now.
    juce::StringPairArray kept;
    kept.set ("uid", entry.getStringAttribute ("uid"));
    for (const auto* name : listAttributes)
        kept.set (name, entry.getStringAttribute (name));
    entry.removeAllAttributes();
    for (int i = 0; i < reading.root->getNumAttributes(); ++i)
        entry.setAttribute (reading.root->getAttributeName (i), reading.root->getAttributeValue (i));
    for (const auto& name : kept.getAllKeys())
        entry.setAttribute (name, kept[name]);
    entry.setAttribute ("file_md5", reading.fingerprint);
    entry.removeAttribute (keptAttribute); // its file is there again
    return true;
}

bool PresetStore::keepUnlisted (const juce::XmlElement& entry)
{
    const auto file = fileOf (entry);
    if (! file.isAChildOf (folder) || ! file.hasFileExtension (extension))
        return false;

    juce::StringArray folders;
    for (auto parent = file.getParentDirectory(); parent != folder; parent = parent.getParentDirectory())
        folders.insert (0, parent.getFileName());
    // By its path it lies inside; one that climbs out again does not.
    if (folders.contains (".") || folders.contains (".."))
        return false;

    auto* parent = &list;
    for (const auto& name : folders)
        parent = &folderElement (*parent, name);

    auto copy = std::make_unique<juce::XmlElement> (entry);
    copy->setAttribute ("is_user", folders.isEmpty() || folders[folders.size() - 1] != userFolderName ? 0 : 1);
    copy->setAttribute (keptAttribute, 1);
    copy->setAttribute ("itemId", 0); // numbered below
    // Before the subfolders, so that the combo box shows it among its own folder's presets.
    int index = 0;
    for (auto* child : parent->getChildIterator())
    {
        if (! child->hasAttribute ("itemId"))
            break;
        ++index;
    }
    parent->insertChildElement (copy.release(), index);
    numberEntries();
    return true;
}

juce::XmlElement& PresetStore::folderElement (juce::XmlElement& parent, const juce::String& name)
{
    for (auto* child : parent.getChildIterator())
        if (! child->hasAttribute ("itemId") && child->hasTagName (name))
            return *child;
    return *parent.createNewChildElement (name);
}

void PresetStore::numberEntries()
{
    presetCount = 0;
    forEachEntry (list, [this] (juce::XmlElement& entry) {
        ++presetCount;
        entry.setTagName ("preset" + juce::String (presetCount));
        entry.setAttribute ("itemId", presetCount);
    });
}

juce::File PresetStore::fileOf (const juce::XmlElement& entry)
{
    return entry.hasAttribute ("preset_file") ? juce::File (entry.getStringAttribute ("preset_file")) : juce::File();
}

juce::String PresetStore::rememberedFingerprintOf (const juce::XmlElement& entry)
{
    return entry.getStringAttribute ("file_md5");
}

void PresetStore::rememberFingerprint (juce::XmlElement& entry, const juce::String& fingerprint)
{
    entry.setAttribute ("file_md5", fingerprint);
}

//==============================================================================
PresetStore::FileState PresetStore::compare (const juce::File& file, const juce::String& fingerprint)
{
    // A link that leads nowhere is gone as well: nothing can be read under the name.
    if (! file.exists())
        return FileState::gone;
    return PresetFile::fingerprintOfBytesOnDisk (file) == fingerprint ? FileState::asKnown : FileState::changed;
}

bool PresetStore::followsUserLink() const
{
    const auto user = getUserFolder();
    return user.isSymbolicLink() && user.isDirectory() && getUserLinkProblem().isEmpty();
}

juce::String PresetStore::getUserLinkProblem() const
{
    const auto user = getUserFolder();
    if (! user.isSymbolicLink())
        return {};
    // Named by the link's own text, as "ls -l" shows it: there is no real path to name.
    if (const auto why = whyNoFolderAt (user); why.isNotEmpty())
        return "'User' is a link to " + user.getNativeLinkedTarget() + ", " + why;

    // Followed, such a link would list (and write into) the presets folder from inside itself.
    const auto target = PresetFile::realFile (user);
    const auto presets = PresetFile::realFile (folder);
    if (target == presets)
        return "'User' is a link to " + target.getFullPathName() + ", which is the presets folder";
    if (target == juce::File() || presets.isAChildOf (target))
        return "'User' is a link to " + target.getFullPathName() + ", which holds the presets folder";
    return {};
}

bool PresetStore::liesInPresetFolders (const juce::File& file) const
{
    return PresetFile::isInside (file, folder) || (followsUserLink() && PresetFile::isInside (file, getUserFolder()));
}

juce::Result PresetStore::checkLocation (const juce::File& file) const
{
    // First, as it names the link as well (which may lead to a file).
    if (file.isAChildOf (getUserFolder()))
        if (const auto problem = getUserLinkProblem(); problem.isNotEmpty())
            return juce::Result::fail (problem);

    // A file standing where a folder of the path should be is named as such: to the checks
    // below it looks like a folder outside, or one that does not exist.
    for (auto parent = file.getParentDirectory(); parent.getParentDirectory() != parent; parent = parent.getParentDirectory())
        if (parent.existsAsFile())
            return juce::Result::fail ("'" + parent.getFullPathName() + "' is a file, not a folder");

    if (! file.isAChildOf (folder) || ! liesInPresetFolders (file))
        return juce::Result::fail ("It is not inside the presets folder " + folder.getFullPathName());
    return juce::Result::ok();
}

juce::File PresetStore::makeNewUserFile (const juce::String& presetName) const
{
    return getUserFolder().getNonexistentChildFile (presetFileStem (presetName), extension, true);
}

juce::Result PresetStore::prepareFolderFor (const juce::File& file) const
{
    // Checked before a folder is made for it (never outside), and again when it is written.
    if (auto location = checkLocation (file); location.failed())
        return location;
    file.getParentDirectory().createDirectory();
    return checkLocation (file);
}

juce::Result PresetStore::write (const juce::XmlElement& preset, const juce::File& file) const
{
    if (auto location = checkLocation (file); location.failed())
        return location;

    // A preset that is a link is written through to its target, so that the link stays, and
    // only when the target lies in the preset folders too.
    auto target = file;
    if (file.isSymbolicLink())
    {
        target = PresetFile::realFile (file);
        if (target == juce::File())
            return juce::Result::fail ("It is a link that leads nowhere");
        if (! liesInPresetFolders (target))
            return juce::Result::fail ("It is a link to " + target.getFullPathName() + ", outside the presets folder");
    }
    return PresetFile::write (preset, target);
}

juce::Result PresetStore::remove (const juce::File& file) const
{
    if (auto location = checkLocation (file); location.failed())
        return location;
    return file.deleteFile() ? juce::Result::ok() : juce::Result::fail ("It could not be deleted");
}

//==============================================================================
bool PresetStore::hasPresetExtension (const juce::String& path) const
{
    return juce::File::createFileWithoutCheckingPath (path).getFileExtension().equalsIgnoreCase (extension);
}

PresetStore::Import PresetStore::importFiles (const juce::StringArray& paths, const juce::StringArray& parameterIds,
    const juce::String& programName)
{
    Import result;
    for (const auto& path : paths)
    {
        if (! hasPresetExtension (path))
            continue;

        // A preset carries at least one of the processor's parameter values; anything else
        // would be imported as an empty preset.
        const auto source = juce::File::createFileWithoutCheckingPath (path);
        auto reading = PresetFile::read (source);
        if (reading.tooLarge)
        {
            result.refused.add ("'" + source.getFileName() + "' is too large for a preset (" + reading.problem + ").");
            continue;
        }
        auto& element = reading.root;
        const bool hasValues = element != nullptr && std::any_of (parameterIds.begin(), parameterIds.end(), [&] (const juce::String& id) { return element->hasAttribute (id); });
        if (! hasValues)
        {
            result.refused.add ("'" + source.getFileName() + "' is not a preset of " + programName + ".");
            continue;
        }

        // Entry attributes belong to the list, never to a file.
        for (const auto* listOnly : listAttributes)
            element->removeAttribute (listOnly);

        const auto name = makeUniqueName (element->getStringAttribute ("preset_name", "dropped_preset"), true);
        element->setAttribute ("preset_name", name);

        const auto target = makeNewUserFile (name);
        if (const auto uid = element->getStringAttribute ("uid"); uid.isNotEmpty() && findByUid (uid) != nullptr)
            element->setAttribute ("uid", makeUnusedUid (target));

        auto written = prepareFolderFor (target);
        if (written.wasOk())
            written = target.exists() ? juce::Result::fail ("A file of that name exists") : write (*element, target);
        if (written.wasOk())
            result.last = target;
        else
            result.refused.add ("'" + source.getFileName() + "' could not be written to " + getUserFolder().getFullPathName() + ": " + written.getErrorMessage() + ".");
    }
    return result;
}

} // namespace cmn
