#include "presets/AskUserAboutSaveChanges.h"

#include "editor/FullClientDialog.h"
#include "presets/PluginPresetCombo.h"

namespace cmn
{

namespace
{
// After a save under a new name, selects the preset the user was heading for. Carries the target
// by file (or, for the default preset, by uid) because the save renumbers the list.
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

        PresetInfo targetInfo;
        if (1 <= target && target <= m->getPresetCount())
            m->findPresetByItemId (target, targetInfo);
        auto afterSave = target >= 1 ? std::make_unique<AfterSaveCallback> (m, targetInfo) : nullptr;

        if (asNew)
        {
            m->askSaveAs (afterSave.release());
            return;
        }

        // A failed save keeps the user's edits and says what failed; only a saved preset may be
        // left for the target (also when its file was gone and it was saved under a name).
        if (m->saveCurrentPresetOr (std::move (afterSave)) && target >= 1)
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

} // namespace cmn
