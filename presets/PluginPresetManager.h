#pragma once

#include "processor/FlaggedAsyncUpdater.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace cmn
{

class PluginProcessor;
class PluginPresetCombo;

/** The presets of one processor: the presets folder, an in-memory list of the preset files found
    there plus the built-in default preset, reading and writing preset files with their uids,
    selecting a preset into the processor, the "*" mark for unsaved changes, and the commands and
    prompts the user reaches through the toolbar, the combo box, the main menu and file drops.

    The editor makes one in its constructor and deletes it with itself. The current preset is the
    processor's currentPresetUid (so it survives a new editor and a restart). Every entry of the
    list has a uid of its own: files that carry one uid (a copy made in a file manager) are told
    apart when the list is read, the same way on every reading.

    Preset files are read attribute by attribute from their root element only, with a size cap,
    and are never written or deleted outside the presets folder (or the folder that a "User" link
    in it leads to); a write replaces a file atomically, so a failure leaves the old file as it
    was. A preset is read again from its file when it is chosen, and saving over a file that
    changed on disk since then asks first.

    Message thread only, except parameterValueChanged / parameterGestureChanged (any thread).
*/
class PluginPresetManager : public juce::AudioProcessorParameter::Listener,
                            public FlaggedAsyncUpdater
{
public:
    /** A list entry as a plain record; a fresh record is empty, 0 or false throughout. */
    struct PresetInfo
    {
        juce::String uid;
        int itemId = 0;
        juce::String presetName;
        juce::File presetFile; // none for the default preset
        bool isUser = false; // the file's own folder is named "User"
        bool hasChanges = false; // the current preset, and its parameters differ from its reference values
    };

    class AskUserAboutSaveChanges;
    class AskUserAboutPresetName;
    class AskUserAboutDelete;
    class MessagePanel;

    /** The combo box may be null (tests); it may also be deleted before the manager. */
    PluginPresetManager (PluginProcessor& processor, PluginPresetCombo* comboBox);
    ~PluginPresetManager() override;

    //== Folder and uids =======================================================
    /** Documents folder / Zandrel / Plugin_Presets / Zandrel-Hushwave. */
    static juce::File getPresetsFolder();
    /** Braced upper-case GUID text of MD5(UTF-8 of text + "_vokremyx"), 38 characters. */
    static juce::String makePresetUid (const juce::String& text);
    /** Subfolders deeper than this below the presets folder are not scanned. */
    static constexpr int maxScanDepth = 16;

    //== List ==================================================================
    /** Rebuilds the list from the disk and refills the combo box. */
    void refreshPresetList();
    /** True when the presets folder exists as a folder afterwards; calls the processor's
        factory-preset hook once when the folder had to be made. */
    bool ensurePresetsFolder();
    bool findPresetByUid (const juce::String& uid, PresetInfo& out, juce::XmlElement* parent = nullptr);
    bool findPresetByItemId (int itemId, PresetInfo& out, juce::XmlElement* parent = nullptr);
    bool findPresetByFile (const juce::File& file, PresetInfo& out, juce::XmlElement* parent = nullptr);
    /** Whether a preset of that name (ignoring case) is in the list; "default" counts. */
    bool presetNameExists (const juce::String& name, juce::XmlElement* parent = nullptr);
    /** The entry whose uid is the processor's current uid. */
    bool findCurrentPreset (PresetInfo& out);
    /** Adds one combo item per preset entry (id = the entry's item id) and a separator and a
        heading per folder with content; currentId becomes the current preset's id. */
    void fillPresetCombo (juce::XmlElement& parent, PluginPresetCombo* combo, int& counter, int& currentId);

    const juce::XmlElement& getPresetList() const noexcept { return presetList; }
    /** Number of preset entries including the default preset: the highest item id. */
    int getPresetCount() const noexcept { return presetCount; }
    /** The combo box, or null once it has been deleted. */
    PluginPresetCombo* getPresetCombo() const noexcept;

    //== Queries on the current preset (false when it is not in the list) ======
    bool currentPresetHasChanges();
    /** itemId < 1: the current preset; otherwise the entry with that item id. */
    bool isUserPreset (int itemId);
    bool hasPreviousPreset();
    bool hasNextPreset();

    //== Selecting and writing =================================================
    /** Loads that preset into the processor, as its file holds it now, and makes it current,
        without a prompt. */
    bool selectPresetByItemId (int itemId, juce::XmlElement* parent = nullptr);
    /** Moves the combo box to the preset, whose onChange loads it on a later turn of the message
        loop. For a choice already asked about (or with nothing to ask): a selection that the
        combo box makes by itself (its arrow keys) goes through selectPresetWithPrompt instead. */
    void selectPresetLater (int itemId);
    /** Makes the preset current; making the current preset current again takes the
        parameters' values as its reference values. Clears the undo history either way. */
    void setCurrentPresetUid (const juce::String& uid);
    bool storeValuesInCurrentPreset (juce::XmlElement* parent = nullptr);
    /** An element of the preset file format with the processor's current values. */
    juce::XmlElement createPresetXml (const juce::String& uid, const juce::String& name);
    /** Writes the element to the file, which must lie in the presets folder. An existing file is
        refused (silent) or replaced after the user agreed, keeping its uid. Not silent: a
        failure shows "Write error!" with the reason. */
    bool writePresetFile (juce::XmlElement& preset, const juce::File& file, bool silent);
    /** Saves the processor's values over the current preset's file (same name and uid; through
        a link to its target). A file changed on disk since it was read is replaced only after
        the user agreed (silent: never). Not silent: a failed write is shown with its reason. */
    bool saveCurrentPreset (bool silent = true);

    //== Commands ==============================================================
    /** Selects the preset, asking first when the current preset has unsaved changes. */
    void selectPresetWithPrompt (int itemId);
    void selectNextPreset();
    void selectPreviousPreset();
    /** Shows "Save Preset As"; the callback (owned from here on, may be null) is told 1 after a
        successful save, 0 after a failed one, nothing after "Cancel". */
    void askSaveAs (juce::ModalComponentManager::Callback* afterSave);
    bool saveAsNewPreset (const juce::String& name);
    void askDelete();
    /** True when a user preset with that uid was found (its file then goes). */
    bool deletePreset (const juce::String& uid);
    /** The name, or with a bracketed number that makes it unique ("Bass" -> "Bass(1)"). */
    juce::String makeUniquePresetName (const juce::String& name, bool bracketStyle);
    bool isInterestedInFileDrag (const juce::StringArray& files);
    /** Imports preset files into the "User" folder; files that are not presets of this program
        or cannot be written are refused with a message. The position is not used. */
    void filesDropped (const juce::StringArray& files, int x, int y);

    //== Change tracking =======================================================
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void handleAsyncUpdate() override;
    void updateModifiedMark();

    //== Layout shared by the prompts ============================================
    /** Lays the buttons out in the bottom row of bounds: unit w'/k, gap 2 units, buttons 3 units
        wide, 1 unit apart. Returns the area above the row (inside the 10-pixel margin). */
    static juce::Rectangle<int> layoutButtonRow (juce::Rectangle<int> bounds, int k,
        std::initializer_list<juce::Component*> buttons);

private:
    // Puts the folder's entries in front of the parent's children (the parent is empty when called).
    void scanPresetFolder (juce::XmlElement& parent, const juce::File& folder, bool isUser, int depth = 0);
    // Of entries that share a uid, one keeps it and the others get uids of their own, the same
    // way on every reading.
    void makeUidsUnique();
    // Takes the file's present content (name and values) into the entry; false when it cannot.
    bool rereadEntry (juce::XmlElement& entry);
    // The combo box's onChange: loads its selection, or asks first when it was not asked about.
    void comboChanged();
    // The first entry below parent (the list root when null) in document order.
    juce::XmlElement* findEntryByUid (const juce::String& uid, juce::XmlElement* parent = nullptr);
    juce::XmlElement* findEntryByItemId (int itemId, juce::XmlElement* parent = nullptr);
    juce::XmlElement* findEntryByFile (const juce::File& file, juce::XmlElement* parent = nullptr);
    juce::XmlElement* findCurrentEntry();
    void fillInfo (juce::XmlElement& entry, PresetInfo& out);
    bool fillInfoOf (juce::XmlElement* entry, PresetInfo& out);
    // Whether the file lies in the presets folder, or the folder its "User" link leads to, by
    // real path; isWritableLocation() also wants it below the presets folder by its path.
    bool liesInPresetFolders (const juce::File& file) const;
    bool isWritableLocation (const juce::File& file) const;
    // Whether "User" in the presets folder is a link to a folder that is followed: one that is
    // neither "/" nor the presets folder or a folder above it.
    bool followsUserLink() const;
    // Why the file cannot be written where it is (a folder on its way is a file, it lies outside
    // the presets folder); ok when it can.
    juce::Result checkLocation (const juce::File& file) const;
    // writePresetFile() with the reason of a failure. declined: the user did not want an
    // existing file replaced, or this manager was deleted while the question was open.
    juce::Result writeNewFile (juce::XmlElement& preset, const juce::File& file, bool askToReplace, bool& declined);
    // Writes the element over the file, or through a link to its target inside the presets folder.
    juce::Result writeOver (const juce::XmlElement& preset, const juce::File& file);
    juce::String makeUnusedUid (const juce::File& target);
    juce::Component* findEditor() const;
    // A warning box (JUCE's alert window) whose long words are broken so that it stays inside
    // the editor. question: OK and Cancel, waiting for the answer in a nested message loop
    // (true for OK; this manager may be gone afterwards); otherwise one button, not waiting.
    bool showWarning (const juce::String& title, const juce::String& message, bool question);
    void showWriteError (const juce::File& file, const juce::String& reason);

    PluginProcessor& processor;
    std::atomic<bool> checkPending { false };
    juce::File presetsFolder;
    juce::Component::SafePointer<PluginPresetCombo> comboBox;
    juce::XmlElement presetList;
    int presetCount = 0;
    // The item id that selectPresetLater() moved the combo box to, until its onChange came.
    int approvedItemId = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginPresetManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPresetManager)
};

//==============================================================================
/** "Preset has changes" (600 x 180): Yes saves (or asks for a new name) and then goes to the
    target preset, No goes there dropping the changes, Cancel changes nothing. */
class PluginPresetManager::AskUserAboutSaveChanges : public juce::Component
{
public:
    AskUserAboutSaveChanges (juce::Component* parent, PluginPresetManager* manager, int targetItemId, bool saveAsNew);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getYesButton() noexcept { return yesButton; }
    juce::TextButton& getNoButton() noexcept { return noButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    void yes();
    void no();

    juce::Component::SafePointer<juce::Component> parent;
    juce::WeakReference<PluginPresetManager> manager;
    juce::Component::SafePointer<PluginPresetCombo> comboBox;
    int targetItemId = 0;
    bool saveAsNew = false;
    juce::TextButton yesButton { "Yes" };
    juce::TextButton noButton { "No" };
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AskUserAboutSaveChanges)
};

/** "Save Preset As" (400 x 180): a name editor with Ok and Cancel. */
class PluginPresetManager::AskUserAboutPresetName : public juce::Component
{
public:
    /** Takes over the callback (may be null); deletes it uncalled unless Ok hands it on. */
    AskUserAboutPresetName (PluginPresetManager* manager, const juce::String& name,
        juce::ModalComponentManager::Callback* callback);
    ~AskUserAboutPresetName() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::Label& getLabel() noexcept { return label; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    void ok();

    bool answered = false; // Ok was clicked; the overlay closes on a later turn
    std::unique_ptr<juce::ModalComponentManager::Callback> callback;
    juce::WeakReference<PluginPresetManager> manager;
    juce::String name;
    juce::Label label { {}, "Enter name of the preset:" };
    juce::TextEditor nameEditor;
    juce::TextButton okButton { "Ok" };
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AskUserAboutPresetName)
};

/** "Delete Preset" (500 x 180): Ok deletes the preset with the uid, Cancel does nothing. */
class PluginPresetManager::AskUserAboutDelete : public juce::Component
{
public:
    AskUserAboutDelete (juce::Component* parent, PluginPresetManager* manager, const juce::String& uid);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    juce::Component::SafePointer<juce::Component> parent;
    juce::WeakReference<PluginPresetManager> manager;
    juce::String uid;
    juce::String presetName;
    juce::TextButton okButton { "Ok" };
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AskUserAboutDelete)
};

/** A message with an "Ok" button (500 x 180), for files a drop could not import. */
class PluginPresetManager::MessagePanel : public juce::Component
{
public:
    explicit MessagePanel (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::String& getText() const noexcept { return text; }
    juce::TextButton& getOkButton() noexcept { return okButton; }

private:
    juce::String text;
    juce::TextButton okButton { "Ok" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessagePanel)
};

} // namespace cmn
