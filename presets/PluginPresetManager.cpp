/*
 * Keeps the preset list (held by PresetStore), the processor's record of the current preset (uid,
 * name, file, fingerprint) and the combo box in step. A choice flows through
 * selectPresetWithPrompt, possibly through AskUserAboutSaveChanges, then selectPresetLater, the
 * combo box's async change, comboChanged and finally selectPresetByItemId, which loads the values
 * and calls makeCurrent. Saving and deleting compare the file with a remembered fingerprint before
 * writing. Parameter changes set checkPending and trigger an async update that refreshes the "*"
 * mark. Questions run in nested message loops, so each one is followed by a weak-reference check
 * before this object is touched again.
 */
#include "presets/PluginPresetManager.h"

#include "editor/FullClientDialog.h"
#include "presets/AskUserAboutDelete.h"
#include "presets/AskUserAboutPresetName.h"
#include "presets/AskUserAboutSaveChanges.h"
#include "presets/MessagePanel.h"
#include "presets/PluginPresetCombo.h"
#include "presets/PresetFile.h"
#include "presets/PresetWarnings.h"
#include "processor/PluginProcessor.h"
#include "processor/SettingsOptions.h"

#include <algorithm>

namespace cmn
{

namespace
{
// The text of a preset's item in the combo box.
juce::String itemText (const juce::XmlElement& entry)
{
    const auto name = entry.getStringAttribute ("preset_name");
    // A preset with an empty name is still listed, under a placeholder text.
    return name.isNotEmpty() ? name : juce::String ("(Unnamed preset)");
}

// Shows the wait cursor while at least one instance lives.
class ScopedWaitCursor
{
public:
    ScopedWaitCursor()
    {
        // Only the first live instance shows the cursor and only the last one hides it, so nested
        // waits share one cursor.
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
} // namespace

//==============================================================================
PluginPresetManager::PluginPresetManager (PluginProcessor& processorToUse, PluginPresetCombo* comboBoxToUse)
    : processor (processorToUse),
      store (processor.getPresetExtension()),
      comboBox (comboBoxToUse)
{
    // Without a combo box, no onChange is set and selections load directly.
    if (auto* combo = comboBox.getComponent())
        combo->onChange = [this] {
            comboChanged();
        };

    // Listening to every parameter lets each value or gesture change trigger a recheck of the
    // mark.
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);

    refreshPresetList();

    // A state stored before fingerprints were kept: the file as found now is the reference.
    if (auto* current = findCurrentEntry(); current != nullptr && processor.currentPresetFingerprint.isEmpty())
        processor.currentPresetFingerprint = PresetStore::rememberedFingerprintOf (*current);
}

PluginPresetManager::~PluginPresetManager()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
    // Cancelling the pending update stops handleAsyncUpdate from running after destruction.
    cancelPendingUpdate();

    // The combo box can outlive this manager, and its onChange captures this.
    if (auto* combo = comboBox.getComponent())
        combo->onChange = nullptr;
}

PluginPresetCombo* PluginPresetManager::getPresetCombo() const noexcept
{
    return comboBox.getComponent();
}

//==============================================================================
juce::String PluginPresetManager::makePresetUid (const juce::String& text)
{
    return PresetStore::makePresetUid (text);
}

//==============================================================================
void PluginPresetManager::refreshPresetList()
{
    // Copied before the rebuild, so the current preset's uid, name, file and fingerprint survive
    // even if the new reading no longer lists it.
    const auto current = copyCurrentPreset();

    if (! store.getFolder().isDirectory())
        ensurePresetsFolder();

    // The default preset is built from the processor's default state, with the default uid and the
    // name "default".
    auto defaultEntry = std::make_unique<juce::XmlElement> (*processor.getDefaultState());
    defaultEntry->setAttribute ("uid", PluginProcessor::getDefaultPresetUid());
    defaultEntry->setAttribute ("preset_name", "default");
    store.rebuild (std::move (defaultEntry));

    if (current != nullptr)
        keepCurrentPreset (*current);
    // Refreshes the processor's name and file from the new list; both become empty when the
    // current uid is not found.
    rememberCurrentPreset();

    if (auto* combo = comboBox.getComponent())
    {
        // Clearing and refilling without notifications means rebuilding never loads a preset.
        combo->clear (juce::dontSendNotification);
        int counter = 0;
        int currentId = 0;
        fillPresetCombo (store.getList(), combo, counter, currentId);
        if (currentId > 0)
            combo->setSelectedId (currentId, juce::dontSendNotification);

        // The new list may hold different values for the current preset, so the mark is rechecked.
        checkPending = true;
        triggerAsyncUpdate();
    }

    // Runs on every refresh, but reportUserLinkProblem only acts when the problem differs from the
    // last one reported.
    reportUserLinkProblem();
}

bool PluginPresetManager::ensurePresetsFolder()
{
    const auto state = store.ensureFolder();
    // Factory presets are written only into a folder made just now, and the result is false only
    // when the folder is missing.
    if (state == PresetStore::FolderState::made)
        processor.createFactoryPresets (store.getFolder());
    return state != PresetStore::FolderState::missing;
}

void PluginPresetManager::reportUserLinkProblem()
{
    const auto problem = store.getUserLinkProblem();
    // The same problem is not reported twice in a row. An empty problem resets the record, so the
    // problem is reported again if it returns.
    if (problem == reportedLinkProblem)
        return;
    reportedLinkProblem = problem;
    if (problem.isEmpty())
        return;

    juce::Logger::writeToLog ("User presets not listed: " + problem);
    // Posted: the first reading comes while the editor is being built.
    juce::MessageManager::callAsync ([self = juce::WeakReference<PluginPresetManager> (this), problem] {
        // The editor is looked up when the posted call runs, and nothing is shown if the manager
        // or the editor is gone.
        if (auto* editor = self != nullptr ? self->findEditor() : nullptr)
            FullClientDialog::show (editor, "User presets not listed",
                new MessagePanel (problem + ": the presets in it are not listed, and new presets cannot be saved."), true, true,
                0.25f);
    });
}

std::unique_ptr<juce::XmlElement> PluginPresetManager::copyCurrentPreset()
{
    if (auto* current = findCurrentEntry())
        return std::make_unique<juce::XmlElement> (*current);

    // Before the first reading: the preset the stored state names. It has no reference values,
    // so it counts as changed until it is saved or loaded again: its values are in no file the
    // program can read.
    if (processor.currentPresetUid.isEmpty() || processor.currentPresetFile == juce::File())
        return nullptr;
    auto remembered = std::make_unique<juce::XmlElement> ("preset");
    remembered->setAttribute ("uid", processor.currentPresetUid);
    remembered->setAttribute ("preset_name", processor.currentPresetName);
    remembered->setAttribute ("preset_file", processor.currentPresetFile.getFullPathName());
    // The fingerprint comes from the processor's state and may be empty.
    PresetStore::rememberFingerprint (*remembered, processor.currentPresetFingerprint);
    return remembered;
}

void PluginPresetManager::keepCurrentPreset (const juce::XmlElement& current)
{
    const auto file = PresetStore::fileOf (current);
    // keepCurrentPreset returns at once for an entry with no file.
    if (file == juce::File())
        return; // the default preset, always listed

    // Found at its place, it stays current also when the new reading gave it another uid; not
    // found anywhere, it is put back, so that its edits are asked about before they are replaced.
    if (auto* entry = store.findByFile (file))
        processor.currentPresetUid = entry->getStringAttribute ("uid");
    else if (findCurrentEntry() == nullptr)
        store.keepUnlisted (current);
}

void PluginPresetManager::rememberCurrentPreset()
{
    auto* entry = findCurrentEntry();
    // Name and file become empty when there is no current entry.
    processor.currentPresetName = entry != nullptr ? entry->getStringAttribute ("preset_name") : juce::String();
    processor.currentPresetFile = entry != nullptr ? PresetStore::fileOf (*entry) : juce::File();
}

juce::XmlElement* PluginPresetManager::findCurrentEntry()
{
    const auto& uid = processor.currentPresetUid;
    // An empty uid means no current preset, and no lookup is made.
    return uid.isNotEmpty() ? store.findByUid (uid) : nullptr;
}

void PluginPresetManager::fillInfo (juce::XmlElement& entry, PresetInfo& out)
{
    // Resetting out first leaves no stale fields from an earlier lookup.
    out = PresetInfo();
    out.uid = entry.getStringAttribute ("uid");
    out.itemId = entry.getIntAttribute ("itemId");
    out.presetName = entry.getStringAttribute ("preset_name");
    out.presetFile = PresetStore::fileOf (entry);
    out.isUser = entry.getBoolAttribute ("is_user");
    // Only the current preset can have changes. They are measured against the entry's values held
    // in memory, not against the file.
    out.hasChanges = out.uid.isNotEmpty() && out.uid == processor.currentPresetUid && ! processor.parametersMatchXml (entry);
}

bool PluginPresetManager::fillInfoOf (juce::XmlElement* entry, PresetInfo& out)
{
    // A null entry returns false and leaves out untouched.
    if (entry == nullptr)
        return false;
    fillInfo (*entry, out);
    return true;
}

bool PluginPresetManager::findPresetByUid (const juce::String& uid, PresetInfo& out, juce::XmlElement* parent)
{
    return fillInfoOf (store.findByUid (uid, parent), out);
}

bool PluginPresetManager::findPresetByItemId (int itemId, PresetInfo& out, juce::XmlElement* parent)
{
    return fillInfoOf (store.findByItemId (itemId, parent), out);
}

bool PluginPresetManager::findPresetByFile (const juce::File& file, PresetInfo& out, juce::XmlElement* parent)
{
    return fillInfoOf (store.findByFile (file, parent), out);
}

bool PluginPresetManager::findCurrentPreset (PresetInfo& out)
{
    return fillInfoOf (findCurrentEntry(), out);
}

bool PluginPresetManager::presetNameExists (const juce::String& name, juce::XmlElement* parent)
{
    return store.nameExists (name, parent);
}

void PluginPresetManager::fillPresetCombo (juce::XmlElement& parent, PluginPresetCombo* combo, int& counter, int& currentId)
{
    if (combo == nullptr)
        return;

    auto* current = findCurrentEntry();
    // Children with a uid are presets. Children without one but with child elements are folders: a
    // separator (only after at least one preset), a heading with the tag name, then recursion. Any
    // other child is skipped. counter runs over the whole tree and is the id used when an entry
    // has no itemId. For example, default, then folder Factory holding A and B, gives ids 1, 2, 3
    // with a separator and a heading before 2.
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

void PluginPresetManager::updateItemText (const juce::XmlElement& entry)
{
    if (auto* combo = comboBox.getComponent())
    {
        const int id = entry.getIntAttribute ("itemId");
        combo->changeItemText (id, itemText (entry));
        // Selecting the shown id again without a notification makes the box show the changed text.
        if (static_cast<int> (combo->getSelectedIdAsValue().getValue()) == id)
            combo->setSelectedId (id, juce::dontSendNotification); // shows the new text
    }
}

//==============================================================================
bool PluginPresetManager::currentPresetHasChanges()
{
    PresetInfo info;
    // False when there is no current preset.
    return findCurrentPreset (info) && info.hasChanges;
}

bool PluginPresetManager::isUserPreset (int itemId)
{
    // An itemId below 1 means the current preset. An id above the count, or a missing entry, gives
    // false.
    juce::XmlElement* entry = nullptr;
    if (itemId < 1)
        entry = findCurrentEntry();
    else if (itemId <= getPresetCount())
        entry = store.findByItemId (itemId);
    return entry != nullptr && entry->getBoolAttribute ("is_user");
}

bool PluginPresetManager::hasPreviousPreset()
{
    auto* entry = findCurrentEntry();
    // For example, with five presets, current item 1 has no previous and current item 5 has no
    // next; both are false with no current preset.
    return entry != nullptr && entry->getIntAttribute ("itemId") > 1;
}

bool PluginPresetManager::hasNextPreset()
{
    auto* entry = findCurrentEntry();
    return entry != nullptr && entry->getIntAttribute ("itemId") < getPresetCount();
}

//==============================================================================
bool PluginPresetManager::selectPresetByItemId (int itemId, juce::XmlElement* parent)
{
    auto* entry = store.findByItemId (itemId, parent);
    if (entry == nullptr)
        return false;

    // Item id 1 loads the processor's default state and becomes current with the default uid and
    // an empty fingerprint.
    if (itemId == 1)
    {
        const juce::XmlElement defaults (*processor.getDefaultState());
        processor.loadParametersFromXml (defaults);
        makeCurrent (PluginProcessor::getDefaultPresetUid(), {});
        return true;
    }

    // Another program may have changed the file since the list was read; a file that cannot be
    // read now is loaded as it was read.
    if (store.reread (*entry))
        updateItemText (*entry);
    const juce::XmlElement values (*entry);
    processor.loadParametersFromXml (values);
    // The fingerprint remembered for the entry, as reread, becomes the reference for later saves.
    makeCurrent (entry->getStringAttribute ("uid"), PresetStore::rememberedFingerprintOf (*entry));
    return true;
}

void PluginPresetManager::makeCurrent (const juce::String& uid, const juce::String& fingerprint)
{
    setCurrentPresetUid (uid);
    // Overwrites the fingerprint that setCurrentPresetUid took from the list with the one the
    // caller passes in.
    processor.currentPresetFingerprint = fingerprint;
}

void PluginPresetManager::setCurrentPresetUid (const juce::String& uid)
{
    // A new uid takes its fingerprint from the list.
    if (processor.currentPresetUid != uid)
    {
        processor.currentPresetUid = uid;
        auto* entry = findCurrentEntry();
        processor.currentPresetFingerprint = entry != nullptr ? PresetStore::rememberedFingerprintOf (*entry) : juce::String();
    }
    else
    {
        // The same uid writes the processor's values into the entry, so after a save fillInfo sees
        // no changes.
        storeValuesInCurrentPreset();
    }
    rememberCurrentPreset();

    // copyState() first writes the parameters' values into the tree, so that no later flush
    // turns the load into an undoable step; the copy itself is not needed.
    processor.valueTreeState.copyState();
    // Clearing the history means a load cannot be undone back into the previous preset's values.
    processor.undoManager.clearUndoHistory();
}

bool PluginPresetManager::storeValuesInCurrentPreset (juce::XmlElement* parent)
{
    // parent narrows the search to a subtree of the list.
    auto* entry = processor.currentPresetUid.isNotEmpty() ? store.findByUid (processor.currentPresetUid, parent) : nullptr;
    if (entry == nullptr)
        return false;

    processor.saveParametersToXml (*entry);
    return true;
}

juce::String PluginPresetManager::referenceFingerprintOf (const juce::XmlElement& entry) const
{
    // For the current preset, the fingerprint recorded at load or save wins when it is set; any
    // other entry uses the one remembered in the list.
    if (entry.getStringAttribute ("uid") == processor.currentPresetUid && processor.currentPresetFingerprint.isNotEmpty())
        return processor.currentPresetFingerprint;
    return PresetStore::rememberedFingerprintOf (entry);
}

juce::XmlElement PluginPresetManager::createPresetXml (const juce::String& uid, const juce::String& name)
{
    // The root element is named after the product, carrying uid, name and the processor's
    // parameter values.
    juce::XmlElement element (processor.productName);
    element.setAttribute ("uid", uid);
    element.setAttribute ("preset_name", name);
    processor.saveParametersToXml (element);
    return element;
}

bool PluginPresetManager::writePresetFile (juce::XmlElement& preset, const juce::File& file, bool silent)
{
    auto result = store.prepareFolderFor (file);
    // An existing file is never replaced silently: with silent set, the call returns false without
    // asking.
    if (result.wasOk() && file.exists())
    {
        if (silent)
            return false;

        // The question waits in a nested message loop, in which the editor, and with it this
        // manager, may be deleted: nothing of this object is touched once that happened.
        const juce::WeakReference<PluginPresetManager> self (this);
        // The question runs a nested message loop, which is why the weak reference is checked
        // right after it.
        const bool replace = PresetWarnings::askReplaceExisting (findEditor(), file);
        if (self == nullptr || ! replace)
            return false;

        // The preset replaced keeps its identity.
        if (auto existing = PresetFile::readRoot (file))
            if (const auto uid = existing->getStringAttribute ("uid"); uid.isNotEmpty())
                preset.setAttribute ("uid", uid);
    }

    if (result.wasOk())
        result = store.write (preset, file);
    // Errors are shown only when not silent, and the result is still returned either way.
    if (result.failed() && ! silent)
        PresetWarnings::showWriteError (findEditor(), file, result.getErrorMessage());
    return result.wasOk();
}

bool PluginPresetManager::saveCurrentPreset()
{
    return saveCurrentPresetOr (nullptr);
}

bool PluginPresetManager::saveCurrentPresetOr (std::unique_ptr<juce::ModalComponentManager::Callback> afterSaveAs)
{
    PresetInfo info;
    auto* entry = findCurrentEntry();
    // A save needs a current entry with a file.
    if (! fillInfoOf (entry, info) || info.presetFile == juce::File())
        return false; // no current preset, or the default preset, which has no file

    // A file that cannot be written where it is is reported before anything is asked.
    if (const auto location = store.checkLocation (info.presetFile); location.failed())
    {
        PresetWarnings::showWriteError (findEditor(), info.presetFile, location.getErrorMessage());
        return false;
    }

    // The questions wait in a nested message loop, in which this manager may be deleted or its
    // list rebuilt.
    const juce::WeakReference<PluginPresetManager> self (this);
    const auto file = info.presetFile;
    // asKnown writes at once. gone asks to save under a name, then refreshes and opens the name
    // prompt, returning false because nothing is written yet. changed asks before overwriting.
    switch (PresetStore::compare (file, referenceFingerprintOf (*entry)))
    {
        case PresetStore::FileState::asKnown:
            break;

        case PresetStore::FileState::gone:
            // Saved under a name, the preset lives on in a new file (at the same place, with
            // the same uid, when the name is still free).
            if (PresetWarnings::askSaveGoneUnderName (findEditor(), file) && self != nullptr)
            {
                refreshPresetList();
                // The callback goes to the prompt. On every other early return it is destroyed
                // uncalled.
                showNamePrompt (info.presetName, std::move (afterSaveAs));
            }
            return false;

        case PresetStore::FileState::changed:
            // The list may have been rebuilt during the question, so the current preset is looked
            // up again. A preset that now points at another file is not written.
            if (! PresetWarnings::askReplaceChanged (findEditor(), file) || self == nullptr || ! findCurrentPreset (info) || info.presetFile != file)
                return false;
            break;
    }

    const ScopedWaitCursor waitCursor; // not over the questions above
    // The processor's current values are written under the preset's uid and name.
    const auto preset = createPresetXml (info.uid, info.presetName);
    if (const auto result = store.write (preset, info.presetFile); result.failed())
    {
        PresetWarnings::showWriteError (findEditor(), info.presetFile, result.getErrorMessage());
        return false;
    }

    // The written text's fingerprint becomes the reference both in the list and in the processor.
    // Because makeCurrent keeps the same uid, it also stores the values into the entry.
    const auto fingerprint = PresetFile::fingerprintOfTextToWrite (preset);
    PresetStore::rememberFingerprint (*findCurrentEntry(), fingerprint);
    makeCurrent (info.uid, fingerprint);
    checkPending = true;
    triggerAsyncUpdate();
    return true;
}

//==============================================================================
juce::Component* PluginPresetManager::findEditor() const
{
    // The editor is found as an ancestor of the combo box, and is null without one.
    if (auto* combo = comboBox.getComponent())
        return combo->findParentComponentOfClass<juce::AudioProcessorEditor>();
    return nullptr;
}

void PluginPresetManager::selectPresetWithPrompt (int itemId)
{
    // Ids outside 1 to the count are ignored.
    if (itemId < 1 || itemId > getPresetCount())
        return;

    auto* combo = comboBox.getComponent();
    if (combo == nullptr)
    {
        // Without a combo box, the preset loads at once without asking.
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

    // With no changes, the selection still goes through the combo box, so comboChanged loads it.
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
    // The approval is single-use and is cleared on every change.
    const bool approved = itemId == approvedItemId;
    approvedItemId = 0;

    // The combo box moves its selection by itself on its arrow keys: with unsaved changes such
    // a choice is taken back and asked about like every other.
    if (! approved && currentPresetHasChanges())
    {
        auto* current = findCurrentEntry();
        // The box is put back on the current item without a notification, then the choice is asked
        // about.
        combo->setSelectedId (current != nullptr ? current->getIntAttribute ("itemId") : 0, juce::dontSendNotification);
        selectPresetWithPrompt (itemId);
        return;
    }

    selectPresetByItemId (itemId);
    // Listeners hear of each preset loaded this way.
    combo->sendChangeMessage();
}

void PluginPresetManager::selectNextPreset()
{
    // Stepping goes through the prompt like any other choice and stops at both ends.
    if (auto* entry = findCurrentEntry())
        if (const int itemId = entry->getIntAttribute ("itemId"); itemId < getPresetCount())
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
    // Ownership is taken at once, so the callback is deleted even when no prompt can be shown. The
    // proposed name is "My preset" when there is no current preset.
    std::unique_ptr<juce::ModalComponentManager::Callback> callback (afterSave);
    auto* entry = findCurrentEntry();
    showNamePrompt (entry != nullptr ? entry->getStringAttribute ("preset_name") : juce::String ("My preset"), std::move (callback));
}

void PluginPresetManager::showNamePrompt (const juce::String& proposedName,
    std::unique_ptr<juce::ModalComponentManager::Callback> afterSave)
{
    // With no editor, nothing is shown and afterSave is destroyed uncalled. The proposed name is
    // made unique in bracket style.
    if (auto* editor = findEditor())
        FullClientDialog::show (editor, "Save Preset As",
            new AskUserAboutPresetName (this, makeUniquePresetName (proposedName, true), afterSave.release()), true, true,
            0.25f);
}

bool PluginPresetManager::saveAsNewPreset (const juce::String& name)
{
    // The name is made unique again, because presets may have been added while the prompt was
    // open.
    const auto uniqueName = makeUniquePresetName (name, true);
    const auto file = store.makeNewUserFile (uniqueName);
    // The new preset's uid is derived from its new file's path.
    auto element = createPresetXml (makePresetUid (file.getFullPathName()), uniqueName);

    const juce::WeakReference<PluginPresetManager> self (this);
    const bool ok = writePresetFile (element, file, false);
    if (self == nullptr)
        return false; // deleted while the overwrite question was open

    if (ok)
    {
        // Made current before the refresh, so the rebuilt list finds the new preset by uid and the
        // combo box selects it.
        makeCurrent (element.getStringAttribute ("uid"), PresetFile::fingerprintOfTextToWrite (element));
        refreshPresetList();
    }
    return ok;
}

void PluginPresetManager::askDelete()
{
    // Needs both an editor and a current preset; otherwise nothing happens.
    auto* editor = findEditor();
    auto* entry = findCurrentEntry();
    if (editor == nullptr || entry == nullptr)
        return;

    FullClientDialog::show (editor, "Delete Preset",
        new AskUserAboutDelete (editor, this, entry->getStringAttribute ("uid")), true, true, 0.25f);
}

bool PluginPresetManager::deletePreset (const juce::String& uid)
{
    auto* entry = uid.isNotEmpty() ? store.findByUid (uid) : nullptr;
    // Only user presets are deleted; any other uid returns false.
    if (entry == nullptr || ! entry->getBoolAttribute ("is_user"))
        return false;

    const auto file = PresetStore::fileOf (*entry);
    if (store.checkLocation (file).failed())
        return false;

    // A file changed by another program is asked about. Declining, losing the manager, or finding
    // the entry gone or on another file returns true without deleting.
    if (PresetStore::compare (file, referenceFingerprintOf (*entry)) == PresetStore::FileState::changed)
    {
        // The question waits in a nested message loop, in which this manager may be deleted or
        // its list rebuilt.
        const juce::WeakReference<PluginPresetManager> self (this);
        if (! PresetWarnings::askDeleteChanged (findEditor(), file) || self == nullptr || (entry = store.findByUid (uid)) == nullptr || PresetStore::fileOf (*entry) != file)
            return true;
    }

    const int itemId = entry->getIntAttribute ("itemId");
    // A neighbour is loaded first: the next one, or the previous one for the last. For example,
    // deleting 5 of 5 selects 4. The list is refreshed only if the removal succeeds.
    selectPresetByItemId (itemId < getPresetCount() ? itemId + 1 : itemId - 1);
    if (store.remove (file).wasOk())
        refreshPresetList();
    return true;
}

juce::String PluginPresetManager::makeUniquePresetName (const juce::String& name, bool bracketStyle)
{
    return store.makeUniqueName (name, bracketStyle);
}

bool PluginPresetManager::isInterestedInFileDrag (const juce::StringArray& files)
{
    // A drag is accepted when any of its files has the preset extension.
    return std::any_of (files.begin(), files.end(), [this] (const juce::String& path) { return store.hasPresetExtension (path); });
}

void PluginPresetManager::filesDropped (const juce::StringArray& files, int, int)
{
    // The parameter ids are passed to the import along with the files.
    juce::StringArray parameterIds;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            parameterIds.add (withId->paramID);

    const auto imported = store.importFiles (files, parameterIds, productName);

    // Every refused file's message is shown in one panel, one per line.
    if (! imported.refused.isEmpty())
        if (auto* editor = findEditor())
            FullClientDialog::show (editor, "Preset not imported", new MessagePanel (imported.refused.joinIntoString ("\n")),
                true, true, 0.25f);

    // The list is refreshed, and the last imported preset is chosen through the prompt, so unsaved
    // changes are asked about first.
    if (imported.last.existsAsFile())
    {
        refreshPresetList();
        PresetInfo info;
        if (findPresetByFile (imported.last, info))
            selectPresetWithPrompt (info.itemId);
    }
}

//==============================================================================
void PluginPresetManager::parameterValueChanged (int, float)
{
    // Any number of changes before the update runs leads to a single recheck.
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
    // exchange clears the flag, so one pending request gives exactly one recheck.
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
    // An entry with no item id (0) leaves the mark as it is.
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
    // The area is inset by 10, and the row is the bottom 24 pixels, or the whole area when it is
    // shorter, in which case the returned area has height 0. Buttons take 3 units after a 2-unit
    // gap, with 1 unit between them. For example, 600 x 180 with k = 15 gives unit 38 and buttons
    // at x 86, 238 and 390, each 114 wide, and returns 580 x 136.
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

} // namespace cmn
