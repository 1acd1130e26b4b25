/*
 * Shows the preset commands' warning boxes over the editor. Each text first goes through
 * fitIntoEditor, which measures it with the plugin look's fonts and breaks long words so the box
 * fits the editor's width. The questions share askOkCancel, which waits for the answer.
 * showWriteError returns at once.
 */
#include "presets/PresetWarnings.h"

#include "editor/MessageText.h"
#include "look/PluginLookAndFeel.h"

namespace cmn
{

namespace
{
// The box's texts with their long words broken so that the box, as the look builds it, stays
// inside the editor.
MessageText::BoxTexts fitIntoEditor (const juce::Component& editor, const juce::String& title, const juce::String& message,
    const juce::StringArray& buttons)
{
    // The display may be null when the editor lies on no screen; the editor's own width then
    // stands in for the screen's usable width.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (editor.getScreenBounds());
    return MessageText::fitMessageBox (title, message, buttons, *PluginLookAndFeel::getInstance(), editor.getWidth(),
        display != nullptr ? display->userArea.getWidth() : editor.getWidth());
}

// Only the file name, not its folder: for "/a/b/Lead.preset" this gives "'Lead.preset'".
juce::String quoted (const juce::File& file)
{
    return "'" + file.getFileName() + "'";
}
} // namespace

bool PresetWarnings::askOkCancel (juce::Component* editor, const juce::String& title, const juce::String& message)
{
    // With no editor there is nothing to show over, so the question counts as cancelled.
    if (editor == nullptr)
        return false;
    const auto fitted = fitIntoEditor (*editor, title, message, { "OK", "Cancel" });
    // With a null callback the box is modal: the call returns only once the user answers, true for
    // "OK".
    return juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, fitted.title, fitted.message,
        editor, nullptr);
}

bool PresetWarnings::askReplaceExisting (juce::Component* editor, const juce::File& file)
{
    // No blank after the closing quote: the text as it always was.
    return askOkCancel (editor, quoted (file) + "already exists. Do you want to replace it?",
        "A file or folder with the same name already exists. Replacing it will overwrite its current contents.");
}

bool PresetWarnings::askReplaceChanged (juce::Component* editor, const juce::File& file)
{
    return askOkCancel (editor, quoted (file) + " was changed by another program. Do you want to replace it?",
        "The preset file has changed on disk since it was loaded. Replacing it will overwrite those changes.");
}

bool PresetWarnings::askDeleteChanged (juce::Component* editor, const juce::File& file)
{
    return askOkCancel (editor, quoted (file) + " was changed by another program. Do you want to delete it?",
        "The preset file has changed on disk since it was loaded. Deleting it will lose those changes.");
}

bool PresetWarnings::askSaveGoneUnderName (juce::Component* editor, const juce::File& file)
{
    return askOkCancel (editor, quoted (file) + " is gone. Do you want to save the preset under a name?",
        "The preset file was deleted or moved since it was loaded. Saving the preset under a name makes a new preset file.");
}

// The box is asynchronous: the caller goes on at once, and no answer is returned.
void PresetWarnings::showWriteError (juce::Component* editor, const juce::File& file, const juce::String& reason)
{
    if (editor == nullptr)
        return;

    juce::String message = "Unable to write file " + quoted (file);
    // An empty reason adds nothing. The reason "it is read-only" gives "Unable to write file
    // 'Lead.preset'" followed by "(it is read-only)" on a second line.
    if (reason.isNotEmpty())
        message << "\n(" << reason << ")";
    const auto fitted = fitIntoEditor (*editor, "Write error!", message, { "OK" });
    juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, fitted.title, fitted.message, editor);
}

} // namespace cmn
