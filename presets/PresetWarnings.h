#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

/** The warning boxes of the preset commands (JUCE's alert windows over the editor): what they
    say, fitted into the editor by measuring the text with the look's fonts. PluginPresetManager
    decides when to ask; this class says what.

    Each function takes the editor to show the box over; with a null editor nothing is shown and
    every question counts as answered "Cancel". A question waits for the answer in a nested
    message loop, in which the caller (and the editor) may be deleted. Message thread only.
*/
class PresetWarnings
{
public:
    /** A file of that name was made meanwhile: true to replace it. */
    static bool askReplaceExisting (juce::Component* editor, const juce::File& file);
    /** Another program changed the preset's file since it was loaded: true to replace it. */
    static bool askReplaceChanged (juce::Component* editor, const juce::File& file);
    /** Another program changed the preset's file since it was loaded: true to delete it. */
    static bool askDeleteChanged (juce::Component* editor, const juce::File& file);
    /** The preset's file was deleted or moved since it was loaded: true to save the preset under a name. */
    static bool askSaveGoneUnderName (juce::Component* editor, const juce::File& file);
    /** "Write error!" with the file's name and the reason (when there is one); does not wait. */
    static void showWriteError (juce::Component* editor, const juce::File& file, const juce::String& reason);

private:
    static bool askOkCancel (juce::Component* editor, const juce::String& title, const juce::String& message);
};

} // namespace cmn
