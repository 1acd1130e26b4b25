#pragma once

#include "presets/PresetStore.h"
#include "processor/FlaggedAsyncUpdater.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace cmn
{

class PluginProcessor;
class PluginPresetCombo;

/** The presets of one processor as the user meets them: the selection of a preset into the
    processor, the "*" mark for unsaved changes, and the commands and prompts reached through
    the toolbar, the combo box, the main menu and file drops. The files, the list and where
    presets may be written belong to its PresetStore (getStore()); this class asks it for them
    and asks the user where a file would be replaced or lost.

    The editor makes one in its constructor and deletes it with itself. The current preset is the
    processor's currentPresetUid, and the fingerprint of its file as loaded or saved is the
    processor's currentPresetFingerprint: both survive a new editor, a rebuilt list and a
    restart, so a file that another program changed or deleted meanwhile is never replaced or
    deleted unasked. A current preset whose file a rebuilt list lacks (deleted, or on a drive not
    mounted yet, also at start: the processor keeps its name and file) stays in the list and
    current, so its edits are asked about before another preset replaces them.

    Questions and messages need the editor to show in: without one (no combo box) nothing is
    shown, and a question counts as answered "Cancel".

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

    //== Uids ==================================================================
    /** Braced upper-case GUID text of MD5(UTF-8 of text + "_vokremyx"), 38 characters. */
    static juce::String makePresetUid (const juce::String& text);

    //== List ==================================================================
    /** Rebuilds the list from the disk and refills the combo box; the current preset stays
        current, also when its file is not found. A "User" link that is not followed is reported
        once, in the window and the log. */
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

    const juce::XmlElement& getPresetList() const noexcept { return store.getList(); }
    /** Number of preset entries including the default preset: the highest item id. */
    int getPresetCount() const noexcept { return store.getPresetCount(); }
    PresetStore& getStore() noexcept { return store; }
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
        a link to its target). A file that another program changed since it was loaded is
        replaced only after the user agreed; for one that is gone the user is offered to save the
        preset under a name. A failed write is shown with its reason. */
    bool saveCurrentPreset();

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
    /** True when a user preset with that uid was found where presets may be deleted. Its file
        goes, unless another program changed it since it was read and the user does not agree. */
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
    // Saves over the current preset's file as saveCurrentPreset() does; when the file is gone
    // and the user agrees to save the preset under a name, afterSaveAs goes to that prompt.
    bool saveCurrentPresetOr (std::unique_ptr<juce::ModalComponentManager::Callback> afterSaveAs);
    // The name prompt with that proposed name (made unique); the callback goes to the prompt.
    void showNamePrompt (const juce::String& proposedName, std::unique_ptr<juce::ModalComponentManager::Callback> afterSave);
    // The combo box's onChange: loads its selection, or asks first when it was not asked about.
    void comboChanged();
    // A copy of the current preset's entry, or of what the processor remembers of it before the
    // first reading; null when there is no current preset with a file.
    std::unique_ptr<juce::XmlElement> copyCurrentPreset();
    // After a rebuild: keeps the current preset current (by its file), or puts it back into the
    // list when its file was not found.
    void keepCurrentPreset (const juce::XmlElement& current);
    // Hands the current preset's name and file to the processor, which stores them.
    void rememberCurrentPreset();
    juce::XmlElement* findCurrentEntry();
    void fillInfo (juce::XmlElement& entry, PresetInfo& out);
    bool fillInfoOf (juce::XmlElement* entry, PresetInfo& out);
    // Makes the preset current with the fingerprint of its file as loaded or written.
    void makeCurrent (const juce::String& uid, const juce::String& fingerprint);
    // The fingerprint an entry's file is compared with: the processor's for the current
    // preset, else the one taken when the list read the file.
    juce::String referenceFingerprintOf (const juce::XmlElement& entry) const;
    // Shows the combo item's text after the entry's name changed.
    void updateItemText (const juce::XmlElement& entry);
    // Says once, in the window and the log, why the "User" presets are not listed.
    void reportUserLinkProblem();
    // The editor that holds the combo box: where prompts and warnings are shown; null without one.
    juce::Component* findEditor() const;

    PluginProcessor& processor;
    std::atomic<bool> checkPending { false };
    PresetStore store;
    juce::Component::SafePointer<PluginPresetCombo> comboBox;
    // The item id that selectPresetLater() moved the combo box to, until its onChange came.
    int approvedItemId = 0;
    // What reportUserLinkProblem() said last, so that each problem is said once.
    juce::String reportedLinkProblem;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginPresetManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPresetManager)
};

} // namespace cmn
