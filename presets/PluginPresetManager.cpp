#include "presets/PluginPresetManager.h"

#include "editor/FullClientDialog.h"
#include "look/PluginLookAndFeel.h"
#include "presets/PluginPresetCombo.h"
#include "presets/PresetFile.h"
#include "processor/PluginProcessor.h"
#include "processor/SettingsOptions.h"

#include <juce_cryptography/juce_cryptography.h>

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
            if (auto* combo = m->getPresetCombo())
                combo->setSelectedId (info.itemId, juce::sendNotificationAsync);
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
    {
        combo->onChange = [this] {
            if (auto* c = comboBox.getComponent())
            {
                selectPresetByItemId (c->getSelectedId());
                c->sendChangeMessage();
            }
        };
    }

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

    if (currentPresetFile != juce::File() && findEntryByFile (currentPresetFile) == nullptr)
        currentPresetFile = juce::File();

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
            // not followed, and the depth is capped against bind-mount loops.
            if (file.isSymbolicLink() || depth >= maxScanDepth)
                continue;

            auto folderEntry = std::make_unique<juce::XmlElement> (file.getFileName());
            scanPresetFolder (*folderEntry, file, file.getFileName() == "User", depth + 1);
            entries.push_back (std::move (folderEntry));
        }
        else if (file.hasFileExtension (extension))
        {
            // Only the root's attributes are taken: child elements of a crafted file could
            // otherwise pose as entries with a file path and user flag of their choosing.
            auto entry = PresetFile::readRoot (file);
            if (entry == nullptr)
                continue; // not a preset: takes no item id, so item ids and combo ids stay one

            ++presetCount;
            entry->setTagName ("preset" + juce::String (presetCount));
            entry->setAttribute ("itemId", presetCount);
            entry->setAttribute ("preset_file", file.getFullPathName());
            entry->setAttribute ("is_user", isUser ? 1 : 0);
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
    if (uid.isEmpty())
        return nullptr;

    // Of two files with one uid, the one the user chose.
    if (currentPresetFile != juce::File())
        if (auto* entry = findEntryByFile (currentPresetFile); entry != nullptr && entry->getStringAttribute ("uid") == uid)
            return entry;

    return findEntryByUid (uid);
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
    out.hasChanges = out.uid.isNotEmpty() && &entry == findCurrentEntry() && ! processor.parametersMatchXml (entry);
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
            auto text = child->getStringAttribute ("preset_name");
            if (text.isEmpty())
                text = "(Unnamed preset)";
            if (child == current)
                currentId = id;
            combo->addItem (text, id);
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
        currentPresetFile = juce::File();
    }
    else
    {
        const juce::XmlElement values (*entry);
        processor.loadParametersFromXml (values);
        uid = entry->getStringAttribute ("uid");
        currentPresetFile = entry->hasAttribute ("preset_file") ? juce::File (entry->getStringAttribute ("preset_file"))
                                                                : juce::File();
    }

    setCurrentPresetUid (uid);
    return true;
}

void PluginPresetManager::setCurrentPresetUid (const juce::String& uid)
{
    if (processor.currentPresetUid != uid)
    {
        processor.currentPresetUid = uid;
        // Keep the chosen file only while it is a file with this uid.
        if (currentPresetFile != juce::File())
            if (auto* entry = findEntryByFile (currentPresetFile); entry == nullptr || entry->getStringAttribute ("uid") != uid)
                currentPresetFile = juce::File();
    }
    else
    {
        storeValuesInCurrentPreset();
    }

    // copyState() first writes the parameters' values into the tree, so that no later flush
    // turns the load into an undoable step; the copy itself is not needed.
    processor.valueTreeState.copyState();
    processor.undoManager.clearUndoHistory();
}

bool PluginPresetManager::storeValuesInCurrentPreset (juce::XmlElement* parent)
{
    juce::XmlElement* entry = nullptr;
    if (parent == nullptr)
    {
        entry = findCurrentEntry();
    }
    else
    {
        entry = findEntryByUid (processor.currentPresetUid, parent);
    }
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

bool PluginPresetManager::isWritableLocation (const juce::File& file) const
{
    return file.isAChildOf (presetsFolder) && PresetFile::isInside (file, presetsFolder);
}

void PluginPresetManager::showWriteError (const juce::File& file, const juce::String& reason)
{
    juce::String message = "Unable to write file '" + file.getFileName() + "'";
    if (reason.isNotEmpty())
        message << "\n(" << reason << ")";
    juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Write error!", message);
}

bool PluginPresetManager::writePresetFile (juce::XmlElement& preset, const juce::File& file, bool silent)
{
    // Checked before a folder is made for it, and again after.
    if (isWritableLocation (file))
        file.getParentDirectory().createDirectory();
    if (! isWritableLocation (file))
    {
        if (! silent)
            showWriteError (file, "It is not inside the presets folder " + presetsFolder.getFullPathName());
        return false;
    }

    if (file.exists())
    {
        if (silent)
            return false;

        // The question waits in a nested message loop, in which the editor, and with it this
        // manager, may be deleted: nothing of this object is touched once that happened.
        const juce::WeakReference<PluginPresetManager> self (this);
        const bool replace = juce::NativeMessageBox::showOkCancelBox (
            juce::MessageBoxIconType::WarningIcon,
            "'" + file.getFileName() + "'" + "already exists. Do you want to replace it?",
            "A file or folder with the same name already exists. Replacing it will overwrite its current contents.",
            nullptr, nullptr);
        if (self == nullptr || ! replace)
            return false;

        // The preset replaced keeps its identity.
        if (auto existing = PresetFile::readRoot (file))
            if (const auto uid = existing->getStringAttribute ("uid"); uid.isNotEmpty())
                preset.setAttribute ("uid", uid);
    }

    const auto result = PresetFile::write (preset, file);
    if (result.failed())
    {
        if (! silent)
            showWriteError (file, result.getErrorMessage());
        return false;
    }
    return true;
}

bool PluginPresetManager::saveCurrentPreset (bool silent)
{
    const ScopedWaitCursor waitCursor;

    auto* entry = findCurrentEntry();
    if (entry == nullptr)
        return false;

    PresetInfo info;
    fillInfo (*entry, info);
    if (info.presetFile == juce::File())
        return false; // the default preset has no file

    auto element = createPresetXml (info.uid, info.presetName);
    juce::String failure;
    if (! isWritableLocation (info.presetFile))
        failure = "It is not inside the presets folder " + presetsFolder.getFullPathName();
    else if (const auto result = PresetFile::write (element, info.presetFile); result.failed())
        failure = result.getErrorMessage();

    if (failure.isNotEmpty())
    {
        if (! silent)
            showWriteError (info.presetFile, failure);
        return false;
    }

    currentPresetFile = info.presetFile;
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

    // Loads on a later turn of the message loop, through the combo box's onChange.
    combo->setSelectedId (itemId, juce::sendNotificationAsync);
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

    const auto file = userFolder.getNonexistentChildFile (juce::File::createLegalFileName (uniqueName),
        processor.getPresetExtension(), true);
    auto element = createPresetXml (makePresetUid (file.getFullPathName()), uniqueName);

    const juce::WeakReference<PluginPresetManager> self (this);
    const bool ok = writePresetFile (element, file, false);
    if (self == nullptr)
        return false; // deleted while the overwrite question was open

    if (ok)
    {
        setCurrentPresetUid (element.getStringAttribute ("uid"));
        currentPresetFile = file;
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

    // The chosen file, when it carries the uid; another file with the same uid stays.
    auto* entry = findCurrentEntry();
    if (entry == nullptr || entry->getStringAttribute ("uid") != uid)
        entry = findEntryByUid (uid);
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
        auto element = PresetFile::readRoot (source);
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
        for (const auto* listOnly : { "itemId", "preset_file", "is_user" })
            element->removeAttribute (listOnly);

        auto name = element->getStringAttribute ("preset_name", "dropped_preset");
        name = makeUniquePresetName (name, true);
        element->setAttribute ("preset_name", name);

        userFolder.createDirectory();
        const auto target = userFolder.getNonexistentChildFile (juce::File::createLegalFileName (name), extension, true);
        if (const auto uid = element->getStringAttribute ("uid"); uid.isNotEmpty() && findEntryByUid (uid) != nullptr)
            element->setAttribute ("uid", makeUnusedUid (target));

        if (writePresetFile (*element, target, true))
            last = target;
        else
            refused.add ("'" + source.getFileName() + "' could not be written to " + userFolder.getFullPathName() + ".");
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
void PluginPresetManager::paintMessagePanel (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text,
    int maximumLines, float minimumHorizontalScale)
{
    auto& lf = look();
    g.setColour (lf.backgroundColour);
    g.fillRect (bounds);

    const int x = bounds.getX();
    const int y = bounds.getY();
    const int w = bounds.getWidth();
    const int h = bounds.getHeight();
    int textWidth = juce::jmax (0, w - 20);
    juce::Rectangle<int> badge (x + 10, y + 10, 0, 0);
    juce::Rectangle<int> textArea (x + 10, y + 30, textWidth, 0);

    // The badge is a square of the height left after 30 px above and below; m is its inset.
    if (const int a = h - 60; h >= 40 && a > 0)
    {
        const int s = juce::jmin (a, textWidth);
        textWidth -= s;
        const int m = a / 6;
        badge = { x + 10 + m, y + 10 + m, juce::jmax (0, s - 2 * m), juce::jmax (0, a - 2 * m) };
        textArea = { x + 10 + s, y + 30, textWidth, juce::jmax (0, h - 100) };
    }

    if (! badge.isEmpty())
    {
        juce::Path path;
        path.addEllipse (badge.toFloat());
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (lf.boldFont.withHeight (0.9f * static_cast<float> (badge.getHeight())), "?",
            static_cast<float> (badge.getX()), static_cast<float> (badge.getY()),
            static_cast<float> (badge.getWidth()), static_cast<float> (badge.getHeight()),
            juce::Justification::centred, 1);
        glyphs.createPath (path);
        path.setUsingNonZeroWinding (false); // the glyph is cut out of the disc
        g.setColour (juce::Colour (0xff00b0b9).withAlpha (static_cast<juce::uint8> (102)));
        g.fillPath (path);
    }

    g.setColour (lf.textColour);
    g.setFont (lf.font);
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, maximumLines, minimumHorizontalScale);
}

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
    paintMessagePanel (g, getLocalBounds(),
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
            if (auto* combo = m->getPresetCombo())
                combo->setSelectedId (target, juce::sendNotificationAsync);
    });
}

void PluginPresetManager::AskUserAboutSaveChanges::no()
{
    if (auto* combo = comboBox.getComponent(); combo != nullptr && targetItemId > 0)
    {
        // Moving off the id first makes choosing the shown preset again reload it.
        if (combo->getSelectedId() == targetItemId)
            combo->setSelectedId (-1, juce::dontSendNotification);
        combo->setSelectedId (targetItemId, juce::sendNotificationAsync);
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
    if (managerToUse != nullptr && uid.isNotEmpty() && ((managerToUse->findCurrentPreset (info) && info.uid == uid) || managerToUse->findPresetByUid (uid, info)))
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
    paintMessagePanel (g, getLocalBounds(), juce::String ("Do you want to delete preset 'PRS'?").replace ("PRS", presetName),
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
    paintMessagePanel (g, getLocalBounds(), text, maximumLines, 1.0f);
}

void PluginPresetManager::MessagePanel::resized()
{
    layoutButtonRow (getLocalBounds(), 11, { &okButton });
}

} // namespace cmn
