#include "presets/PluginPresetManager.h"

#include "editor/FullClientDialog.h"
#include "editor/MessageText.h"
#include "look/PluginLookAndFeel.h"
#include "presets/PluginPresetCombo.h"
#include "presets/PresetFile.h"
#include "processor/PluginProcessor.h"
#include "processor/SettingsOptions.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace cmn
{

namespace
{
const char* const makerName = "Zandrel";
const char* const uidSalt = "_vokremyx";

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

// The text of a preset's item in the combo box.
juce::String itemText (const juce::XmlElement& entry)
{
    const auto name = entry.getStringAttribute ("preset_name");
    return name.isNotEmpty() ? name : juce::String ("(Unnamed preset)");
}

// Attributes that the list sets on an entry; a file's own values for them are never taken.
const char* const listAttributes[] = { "itemId", "preset_file", "is_user", "file_md5" };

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

// Shows the wait cursor while at least one instance lives.
class ScopedWaitCursor
{
public:
    ScopedWaitCursor()
    {
        if (nesting++ == 0)
            juce::MouseCursor::showWaitCursor();
    }

    ~ScopedWaitCursor()
    {
        if (--nesting == 0)
            juce::MouseCursor::hideWaitCursor();
    }

private:
    static inline int nesting = 0; // message thread only
};

PluginLookAndFeel& look()
{
    return *PluginLookAndFeel::getInstance();
}

// After a save as, selects the preset the user was heading for. Carries the target by file
// (or, for the default preset, by uid) because the save as renumbers the list.
class AfterSaveCallback : public juce::ModalComponentManager::Callback
{
public:
    AfterSaveCallback (PluginPresetManager* managerToUse, const PluginPresetManager::PresetInfo& target)
        : manager (managerToUse),
          targetUid (target.uid),
          targetFile (target.presetFile)
    {
    }

    void modalStateFinished (int result) override
    {
        auto* m = manager.get();
        if (result <= 0 || m == nullptr)
            return;

        PluginPresetManager::PresetInfo info;
        const bool found = targetFile != juce::File() ? m->findPresetByFile (targetFile, info)
                                                      : targetUid.isNotEmpty() && m->findPresetByUid (targetUid, info);
        if (found)
            m->selectPresetLater (info.itemId);
    }

private:
    juce::WeakReference<PluginPresetManager> manager;
    juce::String targetUid;
    juce::File targetFile;
};
} // namespace

//==============================================================================
PluginPresetManager::PluginPresetManager (PluginProcessor& processorToUse, PluginPresetCombo* comboBoxToUse)
    : processor (processorToUse),
      presetsFolder (getPresetsFolder()),
      comboBox (comboBoxToUse),
      presetList (makeLegalName (juce::String (makerName) + "_" + productName))
{
    if (auto* combo = comboBox.getComponent())
        combo->onChange = [this] {
            comboChanged();
        };

    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);

    refreshPresetList();
}

PluginPresetManager::~PluginPresetManager()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
    cancelPendingUpdate();

    if (auto* combo = comboBox.getComponent())
        combo->onChange = nullptr;
}

PluginPresetCombo* PluginPresetManager::getPresetCombo() const noexcept
{
    return comboBox.getComponent();
}

//==============================================================================
juce::File PluginPresetManager::getPresetsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile (makeLegalName (makerName))
        .getChildFile ("Plugin_Presets")
        .getChildFile (makeLegalName (productName));
}

juce::String PluginPresetManager::makePresetUid (const juce::String& text)
{
    const auto salted = text + uidSalt;
    const auto utf8 = salted.toUTF8();
    const auto hex = juce::MD5 (utf8.getAddress(), utf8.sizeInBytes() - 1).toHexString().toUpperCase();

    return "{" + hex.substring (0, 8) + "-" + hex.substring (8, 12) + "-" + hex.substring (12, 16) + "-" + hex.substring (16, 20) + "-" + hex.substring (20) + "}";
}

//==============================================================================
void PluginPresetManager::refreshPresetList()
{
    // The current preset's file, so that it stays current when the new reading gives it another uid.
    juce::String currentFile;
    if (auto* current = findCurrentEntry())
        currentFile = current->getStringAttribute ("preset_file");

    presetCount = 0;
    presetList.deleteAllChildElements();

    if (! presetsFolder.isDirectory())
        ensurePresetsFolder();

    presetCount = 1;
    if (presetsFolder.isDirectory())
        scanPresetFolder (presetList, presetsFolder, false);

    // Always the first entry (the scan numbered the files from 2).
    auto* defaultEntry = new juce::XmlElement (*processor.getDefaultState());
    defaultEntry->setTagName ("preset1");
    defaultEntry->setAttribute ("uid", PluginProcessor::getDefaultPresetUid());
    defaultEntry->setAttribute ("preset_name", "default");
    defaultEntry->setAttribute ("itemId", 1);
    defaultEntry->setAttribute ("is_user", 0);
    presetList.prependChildElement (defaultEntry);

    makeUidsUnique();
    if (currentFile.isNotEmpty())
        if (auto* entry = findEntryByFile (juce::File (currentFile)))
            processor.currentPresetUid = entry->getStringAttribute ("uid");

    if (auto* combo = comboBox.getComponent())
    {
        combo->clear (juce::dontSendNotification);
        int counter = 0;
        int currentId = 0;
        fillPresetCombo (presetList, combo, counter, currentId);
        if (currentId > 0)
            combo->setSelectedId (currentId, juce::dontSendNotification);

        checkPending = true;
        triggerAsyncUpdate();
    }
}

bool PluginPresetManager::ensurePresetsFolder()
{
    if (presetsFolder.isDirectory())
        return true;

    if (! presetsFolder.createDirectory())
        return false;

    processor.createFactoryPresets (presetsFolder);
    return true;
}

void PluginPresetManager::scanPresetFolder (juce::XmlElement& parent, const juce::File& folder, bool isUser, int depth)
{
    const auto extension = processor.getPresetExtension();
    // Appending walks the parent's child list each time; the entries are gathered first and
    // put in front of the parent's children, so a folder of n presets costs n, not n squared.
    std::vector<std::unique_ptr<juce::XmlElement>> entries;

    for (const auto& item : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = item.getFile();

        if (item.isDirectory())
        {
            // A folder link could lead to "/" or back into this folder: links to folders are
            // not followed, and the depth is capped against bind-mount loops. The one exception
            // is a "User" folder kept elsewhere (a synced folder) and linked in.
            const bool followed = depth == 0 && file.getFileName() == "User" && followsUserLink();
            if ((file.isSymbolicLink() && ! followed) || depth >= maxScanDepth)
                continue;

            auto folderEntry = std::make_unique<juce::XmlElement> (file.getFileName());
            scanPresetFolder (*folderEntry, file, file.getFileName() == "User", depth + 1);
            entries.push_back (std::move (folderEntry));
        }
        else if (PresetFile::isLeftover (file))
        {
            // Only this program writes these, one at a time and to the end: one found here was
            // left by a write that was killed.
            file.deleteFile();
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
    }

    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        parent.prependChildElement (it->release());
}

void PluginPresetManager::makeUidsUnique()
{
    std::map<juce::String, std::vector<juce::XmlElement*>> byUid;
    forEachEntry (presetList, [&byUid] (juce::XmlElement& entry) {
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

juce::XmlElement* PluginPresetManager::findEntryByUid (const juce::String& uid, juce::XmlElement* parent)
{
    return findElement (parent != nullptr ? *parent : presetList, "uid",
        [&uid] (const juce::XmlElement& e) { return e.getStringAttribute ("uid") == uid; });
}

juce::XmlElement* PluginPresetManager::findEntryByItemId (int itemId, juce::XmlElement* parent)
{
    return findElement (parent != nullptr ? *parent : presetList, "itemId",
        [itemId] (const juce::XmlElement& e) { return e.getIntAttribute ("itemId") == itemId; });
}

juce::XmlElement* PluginPresetManager::findEntryByFile (const juce::File& file, juce::XmlElement* parent)
{
    const auto path = file.getFullPathName();
    return findElement (parent != nullptr ? *parent : presetList, "preset_file",
        [&path] (const juce::XmlElement& e) { return e.getStringAttribute ("preset_file").equalsIgnoreCase (path); });
}

juce::XmlElement* PluginPresetManager::findCurrentEntry()
{
    const auto& uid = processor.currentPresetUid;
    return uid.isNotEmpty() ? findEntryByUid (uid) : nullptr;
}

void PluginPresetManager::fillInfo (juce::XmlElement& entry, PresetInfo& out)
{
    out = PresetInfo();
    out.uid = entry.getStringAttribute ("uid");
    out.itemId = entry.getIntAttribute ("itemId");
    out.presetName = entry.getStringAttribute ("preset_name");
    if (entry.hasAttribute ("preset_file"))
        out.presetFile = juce::File (entry.getStringAttribute ("preset_file"));
    out.isUser = entry.getBoolAttribute ("is_user");
    out.hasChanges = out.uid.isNotEmpty() && out.uid == processor.currentPresetUid && ! processor.parametersMatchXml (entry);
}

bool PluginPresetManager::fillInfoOf (juce::XmlElement* entry, PresetInfo& out)
{
    if (entry == nullptr)
        return false;
    fillInfo (*entry, out);
    return true;
}

bool PluginPresetManager::findPresetByUid (const juce::String& uid, PresetInfo& out, juce::XmlElement* parent)
{
    return fillInfoOf (findEntryByUid (uid, parent), out);
}

bool PluginPresetManager::findPresetByItemId (int itemId, PresetInfo& out, juce::XmlElement* parent)
{
    return fillInfoOf (findEntryByItemId (itemId, parent), out);
}

bool PluginPresetManager::findPresetByFile (const juce::File& file, PresetInfo& out, juce::XmlElement* parent)
{
    return fillInfoOf (findEntryByFile (file, parent), out);
}

bool PluginPresetManager::findCurrentPreset (PresetInfo& out)
{
    return fillInfoOf (findCurrentEntry(), out);
}

bool PluginPresetManager::presetNameExists (const juce::String& name, juce::XmlElement* parent)
{
    return findElement (parent != nullptr ? *parent : presetList, "preset_name",
               [&name] (const juce::XmlElement& e) { return e.getStringAttribute ("preset_name").equalsIgnoreCase (name); }) != nullptr;
}

void PluginPresetManager::fillPresetCombo (juce::XmlElement& parent, PluginPresetCombo* combo, int& counter, int& currentId)
{
    if (combo == nullptr)
        return;

    auto* current = findCurrentEntry();
    for (auto* child : parent.getChildIterator())
    {
        if (child->hasAttribute ("uid"))
        {
            ++counter;
            // The item's id is the entry's item id, so the combo box, the stepping commands and
            // the list always mean the same preset by one number.
            const int id = child->getIntAttribute ("itemId", counter);
            if (child == current)
                currentId = id;
            combo->addItem (itemText (*child), id);
        }
        else if (child->getNumChildElements() > 0)
        {
            if (counter > 0)
                combo->addSeparator();
            combo->addSectionHeading (child->getTagName());
            fillPresetCombo (*child, combo, counter, currentId);
        }
    }
}

//==============================================================================
bool PluginPresetManager::currentPresetHasChanges()
{
    PresetInfo info;
    return findCurrentPreset (info) && info.hasChanges;
}

bool PluginPresetManager::isUserPreset (int itemId)
{
    juce::XmlElement* entry = nullptr;
    if (itemId < 1)
        entry = findCurrentEntry();
    else if (itemId <= presetCount)
        entry = findEntryByItemId (itemId);
    return entry != nullptr && entry->getBoolAttribute ("is_user");
}

bool PluginPresetManager::hasPreviousPreset()
{
    auto* entry = findCurrentEntry();
    return entry != nullptr && entry->getIntAttribute ("itemId") > 1;
}

bool PluginPresetManager::hasNextPreset()
{
    auto* entry = findCurrentEntry();
    return entry != nullptr && entry->getIntAttribute ("itemId") < presetCount;
}

//==============================================================================
bool PluginPresetManager::selectPresetByItemId (int itemId, juce::XmlElement* parent)
{
    auto* entry = findEntryByItemId (itemId, parent);
    if (entry == nullptr)
        return false;

    juce::String uid;
    if (itemId == 1)
    {
        const juce::XmlElement defaults (*processor.getDefaultState());
        processor.loadParametersFromXml (defaults);
        uid = PluginProcessor::getDefaultPresetUid();
    }
    else
    {
        // Another program may have changed the file since the list was read; a file that cannot
        // be read now is loaded as it was read.
        rereadEntry (*entry);
        const juce::XmlElement values (*entry);
        processor.loadParametersFromXml (values);
        uid = entry->getStringAttribute ("uid");
    }

    setCurrentPresetUid (uid);
    return true;
}

bool PluginPresetManager::rereadEntry (juce::XmlElement& entry)
{
    const juce::File file (entry.getStringAttribute ("preset_file"));
    auto reading = PresetFile::read (file);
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

    if (auto* combo = comboBox.getComponent())
    {
        const int id = entry.getIntAttribute ("itemId");
        combo->changeItemText (id, itemText (entry));
        if (static_cast<int> (combo->getSelectedIdAsValue().getValue()) == id)
            combo->setSelectedId (id, juce::dontSendNotification); // shows the new text
    }
    return true;
}

void PluginPresetManager::setCurrentPresetUid (const juce::String& uid)
{
    if (processor.currentPresetUid != uid)
        processor.currentPresetUid = uid;
    else
        storeValuesInCurrentPreset();

    // copyState() first writes the parameters' values into the tree, so that no later flush
    // turns the load into an undoable step; the copy itself is not needed.
    processor.valueTreeState.copyState();
    processor.undoManager.clearUndoHistory();
}

bool PluginPresetManager::storeValuesInCurrentPreset (juce::XmlElement* parent)
{
    auto* entry = processor.currentPresetUid.isNotEmpty() ? findEntryByUid (processor.currentPresetUid, parent) : nullptr;
    if (entry == nullptr)
        return false;

    processor.saveParametersToXml (*entry);
    return true;
}

juce::XmlElement PluginPresetManager::createPresetXml (const juce::String& uid, const juce::String& name)
{
    juce::XmlElement element (processor.productName);
    element.setAttribute ("uid", uid);
    element.setAttribute ("preset_name", name);
    processor.saveParametersToXml (element);
    return element;
}

bool PluginPresetManager::followsUserLink() const
{
    const auto user = presetsFolder.getChildFile ("User");
    if (! user.isSymbolicLink() || ! user.isDirectory())
        return false;

    const auto target = PresetFile::realFile (user);
    const auto presets = PresetFile::realFile (presetsFolder);
    return target != juce::File() && target != juce::File ("/") && target != presets && ! presets.isAChildOf (target);
}

bool PluginPresetManager::liesInPresetFolders (const juce::File& file) const
{
    return PresetFile::isInside (file, presetsFolder) || (followsUserLink() && PresetFile::isInside (file, presetsFolder.getChildFile ("User")));
}

bool PluginPresetManager::isWritableLocation (const juce::File& file) const
{
    return file.isAChildOf (presetsFolder) && liesInPresetFolders (file);
}

juce::Result PluginPresetManager::checkLocation (const juce::File& file) const
{
    // A file standing where a folder of the path should be is named as such: to the checks
    // below it looks like a folder outside, or one that does not exist.
    for (auto folder = file.getParentDirectory(); folder.getParentDirectory() != folder; folder = folder.getParentDirectory())
        if (folder.existsAsFile())
            return juce::Result::fail ("'" + folder.getFullPathName() + "' is a file, not a folder");

    if (! isWritableLocation (file))
        return juce::Result::fail ("It is not inside the presets folder " + presetsFolder.getFullPathName());
    return juce::Result::ok();
}

juce::Result PluginPresetManager::writeOver (const juce::XmlElement& preset, const juce::File& file)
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

bool PluginPresetManager::showWarning (const juce::String& title, const juce::String& message, bool question)
{
    auto* editor = findEditor();
    auto fittedTitle = title;
    auto fittedMessage = message;
    if (editor != nullptr)
    {
        // JUCE's alert window sizes itself after the screen and wraps only between words: long
        // words (a file name, a path) get line breaks until a box made the same way (by the
        // look) fits into the editor.
        constexpr int step = 40; // pixels narrower per try
        constexpr int leastTextWidth = 200;
        auto& lf = look();
        for (int width = editor->getWidth(); width >= leastTextWidth; width -= step)
        {
            fittedTitle = MessageText::breakLongWords (title, lf.getAlertWindowTitleFont(), static_cast<float> (width));
            fittedMessage = MessageText::breakLongWords (message, lf.getAlertWindowMessageFont(), static_cast<float> (width));
            const std::unique_ptr<juce::AlertWindow> probe (lf.createAlertWindow (fittedTitle, fittedMessage, "OK",
                "Cancel", {}, juce::MessageBoxIconType::WarningIcon, question ? 2 : 1, editor));
            if (probe->getWidth() <= editor->getWidth())
                break;
        }
    }

    if (! question)
    {
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, fittedTitle, fittedMessage, editor);
        return true;
    }
    return juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, fittedTitle, fittedMessage, editor,
        nullptr);
}

void PluginPresetManager::showWriteError (const juce::File& file, const juce::String& reason)
{
    juce::String message = "Unable to write file '" + file.getFileName() + "'";
    if (reason.isNotEmpty())
        message << "\n(" << reason << ")";
    showWarning ("Write error!", message, false);
}

bool PluginPresetManager::writePresetFile (juce::XmlElement& preset, const juce::File& file, bool silent)
{
    bool declined = false;
    const auto result = writeNewFile (preset, file, ! silent, declined);
    if (declined)
        return false; // the user's "Cancel", or this manager was deleted while the question was open
    if (result.failed() && ! silent)
        showWriteError (file, result.getErrorMessage());
    return result.wasOk();
}

juce::Result PluginPresetManager::writeNewFile (juce::XmlElement& preset, const juce::File& file, bool askToReplace,
    bool& declined)
{
    // Checked before a folder is made for it (never outside), and again when it is written.
    if (isWritableLocation (file))
        file.getParentDirectory().createDirectory();
    if (auto location = checkLocation (file); location.failed())
        return location;

    if (file.exists())
    {
        if (! askToReplace)
            return juce::Result::fail ("A file of that name exists");

        // The question waits in a nested message loop, in which the editor, and with it this
        // manager, may be deleted: nothing of this object is touched once that happened.
        const juce::WeakReference<PluginPresetManager> self (this);
        const bool replace = showWarning ("'" + file.getFileName() + "'" + "already exists. Do you want to replace it?",
            "A file or folder with the same name already exists. Replacing it will overwrite its current contents.", true);
        declined = self == nullptr || ! replace;
        if (declined)
            return juce::Result::fail ("Not replaced");

        // The preset replaced keeps its identity.
        if (auto existing = PresetFile::readRoot (file))
            if (const auto uid = existing->getStringAttribute ("uid"); uid.isNotEmpty())
                preset.setAttribute ("uid", uid);
    }

    return writeOver (preset, file);
}

bool PluginPresetManager::saveCurrentPreset (bool silent)
{
    PresetInfo info;
    if (! findCurrentPreset (info) || info.presetFile == juce::File())
        return false; // no current preset, or the default preset, which has no file

    const auto failed = [&] (const juce::Result& result) {
        if (! silent)
            showWriteError (info.presetFile, result.getErrorMessage());
        return false;
    };

    // A file that cannot be written where it is is reported before anything is asked.
    if (const auto location = checkLocation (info.presetFile); location.failed())
        return failed (location);

    // What another program wrote since the file was read is not overwritten unasked.
    if (PresetFile::fingerprint (info.presetFile) != findCurrentEntry()->getStringAttribute ("file_md5"))
    {
        if (silent)
            return false;

        // The question waits in a nested message loop, in which this manager may be deleted or
        // its list rebuilt.
        const juce::WeakReference<PluginPresetManager> self (this);
        const auto file = info.presetFile;
        const bool replace = showWarning ("'" + file.getFileName() + "' was changed by another program. Do you want to replace it?",
            "The preset file has changed on disk since it was loaded. Replacing it will overwrite those changes.", true);
        if (! replace || self == nullptr || ! findCurrentPreset (info) || info.presetFile != file)
            return false;
    }

    const ScopedWaitCursor waitCursor; // not over the question above
    const auto preset = createPresetXml (info.uid, info.presetName);
    if (const auto result = writeOver (preset, info.presetFile); result.failed())
        return failed (result);

    findCurrentEntry()->setAttribute ("file_md5", PresetFile::fingerprintOf (preset));
    setCurrentPresetUid (info.uid);
    checkPending = true;
    triggerAsyncUpdate();
    return true;
}

//==============================================================================
juce::Component* PluginPresetManager::findEditor() const
{
    if (auto* combo = comboBox.getComponent())
        return combo->findParentComponentOfClass<juce::AudioProcessorEditor>();
    return nullptr;
}

void PluginPresetManager::selectPresetWithPrompt (int itemId)
{
    if (itemId < 1 || itemId > presetCount)
        return;

    auto* combo = comboBox.getComponent();
    if (combo == nullptr)
    {
        selectPresetByItemId (itemId);
        return;
    }

    if (currentPresetHasChanges())
    {
        if (auto* editor = findEditor())
            FullClientDialog::show (editor, "Preset has changes",
                new AskUserAboutSaveChanges (editor, this, itemId, ! isUserPreset (0)), true, true, 0.25f);
        return;
    }

    selectPresetLater (itemId);
}

void PluginPresetManager::selectPresetLater (int itemId)
{
    if (auto* combo = comboBox.getComponent())
    {
        // The combo box sends no change for the id it shows already: an approval left waiting
        // would let a later arrow key onto that id pass unasked.
        approvedItemId = combo->getSelectedId() != itemId ? itemId : 0;
        combo->setSelectedId (itemId, juce::sendNotificationAsync);
    }
}

void PluginPresetManager::comboChanged()
{
    auto* combo = comboBox.getComponent();
    if (combo == nullptr)
        return;

    const int itemId = combo->getSelectedId();
    const bool approved = itemId == approvedItemId;
    approvedItemId = 0;

    // The combo box moves its selection by itself on its arrow keys: with unsaved changes such
    // a choice is taken back and asked about like every other.
    if (! approved && currentPresetHasChanges())
    {
        auto* current = findCurrentEntry();
        combo->setSelectedId (current != nullptr ? current->getIntAttribute ("itemId") : 0, juce::dontSendNotification);
        selectPresetWithPrompt (itemId);
        return;
    }

    selectPresetByItemId (itemId);
    combo->sendChangeMessage();
}

void PluginPresetManager::selectNextPreset()
{
    if (auto* entry = findCurrentEntry())
        if (const int itemId = entry->getIntAttribute ("itemId"); itemId < presetCount)
            selectPresetWithPrompt (itemId + 1);
}

void PluginPresetManager::selectPreviousPreset()
{
    if (auto* entry = findCurrentEntry())
        if (const int itemId = entry->getIntAttribute ("itemId"); itemId > 1)
            selectPresetWithPrompt (itemId - 1);
}

void PluginPresetManager::askSaveAs (juce::ModalComponentManager::Callback* afterSave)
{
    std::unique_ptr<juce::ModalComponentManager::Callback> callback (afterSave);
    auto* editor = findEditor();
    if (editor == nullptr)
        return;

    juce::String proposed = "My preset";
    if (auto* entry = findCurrentEntry())
        proposed = entry->getStringAttribute ("preset_name");

    FullClientDialog::show (editor, "Save Preset As",
        new AskUserAboutPresetName (this, makeUniquePresetName (proposed, true), callback.release()),
        true, true, 0.25f);
}

bool PluginPresetManager::saveAsNewPreset (const juce::String& name)
{
    const auto uniqueName = makeUniquePresetName (name, true);
    const auto userFolder = presetsFolder.getChildFile ("User");
    userFolder.createDirectory();

    const auto file = userFolder.getNonexistentChildFile (presetFileStem (uniqueName), processor.getPresetExtension(), true);
    auto element = createPresetXml (makePresetUid (file.getFullPathName()), uniqueName);

    const juce::WeakReference<PluginPresetManager> self (this);
    const bool ok = writePresetFile (element, file, false);
    if (self == nullptr)
        return false; // deleted while the overwrite question was open

    if (ok)
    {
        setCurrentPresetUid (element.getStringAttribute ("uid"));
        refreshPresetList();
    }
    return ok;
}

void PluginPresetManager::askDelete()
{
    auto* editor = findEditor();
    auto* entry = findCurrentEntry();
    if (editor == nullptr || entry == nullptr)
        return;

    FullClientDialog::show (editor, "Delete Preset",
        new AskUserAboutDelete (editor, this, entry->getStringAttribute ("uid")), true, true, 0.25f);
}

bool PluginPresetManager::deletePreset (const juce::String& uid)
{
    if (uid.isEmpty())
        return false;

    auto* entry = findEntryByUid (uid);
    if (entry == nullptr || ! entry->getBoolAttribute ("is_user"))
        return false;

    PresetInfo info;
    fillInfo (*entry, info);
    if (! isWritableLocation (info.presetFile))
        return false;

    selectPresetByItemId (info.itemId < presetCount ? info.itemId + 1 : info.itemId - 1);
    if (info.presetFile.deleteFile())
        refreshPresetList();
    return true;
}

juce::String PluginPresetManager::makeUniquePresetName (const juce::String& name, bool bracketStyle)
{
    auto result = name.isEmpty() ? juce::String ("My Preset") : name;
    if (! presetNameExists (result))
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
    } while (presetNameExists (result));
    return result;
}

bool PluginPresetManager::isInterestedInFileDrag (const juce::StringArray& files)
{
    const auto extension = processor.getPresetExtension();
    for (const auto& path : files)
        if (juce::File::createFileWithoutCheckingPath (path).getFileExtension().equalsIgnoreCase (extension))
            return true;
    return false;
}

juce::String PluginPresetManager::makeUnusedUid (const juce::File& target)
{
    const auto path = target.getFullPathName();
    auto uid = makePresetUid (path);
    // At most getPresetCount() uids are in use, so one of that many + 1 candidates is free.
    for (int n = 1; findEntryByUid (uid) != nullptr && n <= presetCount + 1; ++n)
        uid = makePresetUid (path + "#" + juce::String (n));
    return uid;
}

void PluginPresetManager::filesDropped (const juce::StringArray& files, int, int)
{
    const auto extension = processor.getPresetExtension();
    const auto userFolder = presetsFolder.getChildFile ("User");
    juce::File last;
    juce::StringArray refused;

    for (const auto& path : files)
    {
        const auto source = juce::File::createFileWithoutCheckingPath (path);
        if (! source.getFileExtension().equalsIgnoreCase (extension))
            continue;

        // A preset carries at least one of the processor's parameter values; anything else
        // would be imported as an empty preset.
        auto reading = PresetFile::read (source);
        if (reading.tooLarge)
        {
            refused.add ("'" + source.getFileName() + "' is too large for a preset (" + reading.problem + ").");
            continue;
        }
        auto& element = reading.root;
        bool hasValues = false;
        if (element != nullptr)
            for (auto* parameter : processor.getParameters())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                    hasValues = hasValues || element->hasAttribute (withId->paramID);
        if (! hasValues)
        {
            refused.add ("'" + source.getFileName() + "' is not a preset of " + productName + ".");
            continue;
        }

        // Entry attributes belong to the list, never to a file.
        for (const auto* listOnly : listAttributes)
            element->removeAttribute (listOnly);

        auto name = element->getStringAttribute ("preset_name", "dropped_preset");
        name = makeUniquePresetName (name, true);
        element->setAttribute ("preset_name", name);

        userFolder.createDirectory();
        const auto target = userFolder.getNonexistentChildFile (presetFileStem (name), extension, true);
        if (const auto uid = element->getStringAttribute ("uid"); uid.isNotEmpty() && findEntryByUid (uid) != nullptr)
            element->setAttribute ("uid", makeUnusedUid (target));

        bool declined = false;
        if (const auto result = writeNewFile (*element, target, false, declined); result.wasOk())
            last = target;
        else
            refused.add ("'" + source.getFileName() + "' could not be written to " + userFolder.getFullPathName() + ": " + result.getErrorMessage() + ".");
    }

    if (! refused.isEmpty())
        if (auto* editor = findEditor())
            FullClientDialog::show (editor, "Preset not imported", new MessagePanel (refused.joinIntoString ("\n")), true,
                true, 0.25f);

    if (last.existsAsFile())
    {
        refreshPresetList();
        PresetInfo info;
        if (findPresetByFile (last, info))
            selectPresetWithPrompt (info.itemId);
    }
}

//==============================================================================
void PluginPresetManager::parameterValueChanged (int, float)
{
    checkPending = true;
    triggerAsyncUpdate();
}

void PluginPresetManager::parameterGestureChanged (int, bool)
{
    checkPending = true;
    triggerAsyncUpdate();
}

void PluginPresetManager::handleAsyncUpdate()
{
    if (checkPending.exchange (false))
        updateModifiedMark();
}

void PluginPresetManager::updateModifiedMark()
{
    auto* entry = findCurrentEntry();
    auto* combo = comboBox.getComponent();
    if (entry == nullptr || combo == nullptr)
        return;

    PresetInfo info;
    fillInfo (*entry, info);
    if (info.itemId > 0)
    {
        combo->setModified (info.hasChanges);
        combo->repaint();
    }
}

//==============================================================================
juce::Rectangle<int> PluginPresetManager::layoutButtonRow (juce::Rectangle<int> bounds, int k,
    std::initializer_list<juce::Component*> buttons)
{
    constexpr int rowHeight = 24;
    auto area = bounds.reduced (10);
    juce::Rectangle<int> row;
    if (area.getHeight() < rowHeight)
    {
        row = area;
        area = area.withHeight (0);
    }
    else
    {
        row = area.removeFromBottom (rowHeight);
    }

    const int unit = row.getWidth() / k;
    row.removeFromLeft (2 * unit);
    bool first = true;
    for (auto* button : buttons)
    {
        if (! first)
            row.removeFromLeft (unit);
        first = false;
        button->setBounds (row.removeFromLeft (3 * unit));
    }
    return area;
}

//==============================================================================
PluginPresetManager::AskUserAboutSaveChanges::AskUserAboutSaveChanges (juce::Component* parentToUse,
    PluginPresetManager* managerToUse,
    int targetItemIdToUse, bool saveAsNewToUse)
    : parent (parentToUse),
      manager (managerToUse),
      comboBox (managerToUse != nullptr ? managerToUse->getPresetCombo() : nullptr),
      targetItemId (targetItemIdToUse),
      saveAsNew (saveAsNewToUse)
{
    yesButton.onClick = [this] {
        yes();
    };
    noButton.onClick = [this] {
        no();
    };
    cancelButton.onClick = [this] {
        FullClientDialog::closeEnclosingDialog (this);
    };
    addAndMakeVisible (yesButton);
    addAndMakeVisible (noButton);
    addAndMakeVisible (cancelButton);
    setSize (600, 180);
}

void PluginPresetManager::AskUserAboutSaveChanges::paint (juce::Graphics& g)
{
    FullClientDialog::paintMessagePanel (g, getLocalBounds(),
        saveAsNew ? "Do you want to save changes as a new preset?" : "Do you want to save changes?", 1, 0.0f);
}

void PluginPresetManager::AskUserAboutSaveChanges::resized()
{
    layoutButtonRow (getLocalBounds(), 15, { &yesButton, &noButton, &cancelButton });
}

void PluginPresetManager::AskUserAboutSaveChanges::yes()
{
    FullClientDialog::closeEnclosingDialog (this);

    juce::MessageManager::callAsync ([manager = manager, target = targetItemId, asNew = saveAsNew] {
        auto* m = manager.get();
        if (m == nullptr || m->getPresetCombo() == nullptr)
            return;

        if (asNew)
        {
            if (target < 1)
            {
                m->askSaveAs (nullptr);
                return;
            }
            PresetInfo targetInfo;
            if (target <= m->getPresetCount())
                m->findPresetByItemId (target, targetInfo);
            m->askSaveAs (new AfterSaveCallback (m, targetInfo));
            return;
        }

        // A failed save keeps the user's edits and says what failed; only a saved preset
        // may be left for the target.
        if (! m->saveCurrentPreset (false))
            return;
        if (target >= 1)
            m->selectPresetLater (target);
    });
}

void PluginPresetManager::AskUserAboutSaveChanges::no()
{
    if (auto* combo = comboBox.getComponent(); combo != nullptr && targetItemId > 0)
    {
        // Moving off the id first makes choosing the shown preset again reload it.
        if (combo->getSelectedId() == targetItemId)
            combo->setSelectedId (-1, juce::dontSendNotification);
        if (auto* m = manager.get())
            m->selectPresetLater (targetItemId);
    }
    FullClientDialog::closeEnclosingDialog (this);
}

//==============================================================================
PluginPresetManager::AskUserAboutPresetName::AskUserAboutPresetName (PluginPresetManager* managerToUse,
    const juce::String& nameToUse,
    juce::ModalComponentManager::Callback* callbackToUse)
    : callback (callbackToUse),
      manager (managerToUse),
      name (nameToUse)
{
    auto& lf = look();
    label.setFont (lf.font);
    label.setColour (juce::Label::textColourId, lf.textColour);
    label.setJustificationType (juce::Justification::bottomLeft);
    addAndMakeVisible (label);

    nameEditor.setMultiLine (false);
    nameEditor.setBorder (juce::BorderSize<int> (0));
    nameEditor.setFont (lf.font);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, lf.panelColour);
    nameEditor.setColour (juce::TextEditor::textColourId, lf.textColour);
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setText (name, false);
    nameEditor.onReturnKey = [this] {
        ok();
    };
    addAndMakeVisible (nameEditor);

    okButton.onClick = [this] {
        ok();
    };
    cancelButton.onClick = [this] {
        FullClientDialog::closeEnclosingDialog (this);
    };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    setSize (400, 180);
}

PluginPresetManager::AskUserAboutPresetName::~AskUserAboutPresetName() = default;

void PluginPresetManager::AskUserAboutPresetName::paint (juce::Graphics& g)
{
    g.fillAll (look().backgroundColour);
}

void PluginPresetManager::AskUserAboutPresetName::resized()
{
    const auto above = layoutButtonRow (getLocalBounds(), 10, { &okButton, &cancelButton });
    const int d = above.getHeight();
    const int r = juce::roundToInt (look().font.getHeight() * 1.7f);
    const int o = (d - 2 * r) / 4;
    int rest = juce::jmax (0, d - 2 * o);
    const int x = getLocalBounds().getX() + 10;
    const int w = above.getWidth();

    label.setBounds (x, getLocalBounds().getY() + 10 + o, w, juce::jmin (rest, r));
    rest -= label.getHeight();
    const int gap = juce::jmin (rest, r / 2);
    nameEditor.setBounds (x, label.getBottom() + gap, w, juce::jmax (0, juce::jmin (r, rest - gap)));
}

void PluginPresetManager::AskUserAboutPresetName::ok()
{
    if (answered)
        return; // a second click before the overlay closed must not save twice
    answered = true;

    const auto text = nameEditor.getText();
    std::shared_ptr<juce::ModalComponentManager::Callback> afterSave (callback.release());
    FullClientDialog::closeEnclosingDialog (this);

    juce::MessageManager::callAsync ([manager = manager, text, afterSave] {
        auto* m = manager.get();
        if (m == nullptr)
            return;
        const bool saved = m->saveAsNewPreset (text);
        // Only a saved preset lets the caller move on (to the preset the user was heading for).
        if (afterSave != nullptr)
            afterSave->modalStateFinished (saved ? 1 : 0);
    });
}

//==============================================================================
PluginPresetManager::AskUserAboutDelete::AskUserAboutDelete (juce::Component* parentToUse, PluginPresetManager* managerToUse,
    const juce::String& uidToUse)
    : parent (parentToUse),
      manager (managerToUse),
      uid (uidToUse)
{
    PresetInfo info;
    if (managerToUse != nullptr && uid.isNotEmpty() && managerToUse->findPresetByUid (uid, info))
        presetName = info.presetName;

    okButton.onClick = [this] {
        FullClientDialog::closeEnclosingDialog (this);
        juce::MessageManager::callAsync ([manager = manager, uid = uid] {
            if (auto* m = manager.get())
                m->deletePreset (uid);
        });
    };
    cancelButton.onClick = [this] {
        FullClientDialog::closeEnclosingDialog (this);
    };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    setSize (500, 180);
}

void PluginPresetManager::AskUserAboutDelete::paint (juce::Graphics& g)
{
    FullClientDialog::paintMessagePanel (g, getLocalBounds(), juce::String ("Do you want to delete preset 'PRS'?").replace ("PRS", presetName),
        2, 1.0f);
}

void PluginPresetManager::AskUserAboutDelete::resized()
{
    layoutButtonRow (getLocalBounds(), 11, { &okButton, &cancelButton });
}

//==============================================================================
PluginPresetManager::MessagePanel::MessagePanel (const juce::String& textToShow)
    : text (textToShow)
{
    okButton.onClick = [this] {
        FullClientDialog::closeEnclosingDialog (this);
    };
    addAndMakeVisible (okButton);
    setSize (500, 180);
}

void PluginPresetManager::MessagePanel::paint (juce::Graphics& g)
{
    constexpr int maximumLines = 4; // fills the 80-pixel text area with the 16-pixel font
    FullClientDialog::paintMessagePanel (g, getLocalBounds(), text, maximumLines, 1.0f);
}

void PluginPresetManager::MessagePanel::resized()
{
    layoutButtonRow (getLocalBounds(), 11, { &okButton });
}

} // namespace cmn
