#pragma once

#include "online/VersionNumber.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{

class PluginLatestVersionChecker;

/** The news of a newer version: a modal desktop window of its own (it may outlive the editor)
    with the release notes; "OK" opens the download page in the web browser, "Cancel", Escape
    and the title-bar button open nothing. The download address is copied from the checker
    when the dialog is made, so the dialog never reaches back into a checker that may be gone.
    Message thread only.
*/
class PluginLatestVersionUserDialog : public juce::Component,
                                      private juce::Button::Listener
{
public:
    /** Opens the dialog's window and returns at once; the window deletes itself and the dialog
        when closed. latestVersion and folder are not used. Nothing without an owner.
    */
    static void show (PluginLatestVersionChecker* owner, const VersionNumber& latestVersion,
        const juce::String& productName, const juce::String& releaseNotes, const char* folder);

    /** The dialog alone, not yet in a window (show() makes one). */
    PluginLatestVersionUserDialog (const juce::String& downloadUrl, const juce::String& productName,
        const juce::String& releaseNotes);
    ~PluginLatestVersionUserDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::String& getDownloadUrl() const noexcept { return downloadUrl; }

    static constexpr int dialogWidth = 518;
    static constexpr int dialogHeight = 269;

private:
    void buttonClicked (juce::Button* button) override;

    const juce::String downloadUrl;
    juce::Label contentLabel { "Content Label" };
    juce::Label changeLogLabel { "Change Log Label" };
    juce::TextButton okButton { "OK Button" };
    juce::TextButton cancelButton { "Cancel Button" };
    juce::TextEditor changeLogEditor { "Change Log" };
    std::unique_ptr<juce::Drawable> icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLatestVersionUserDialog)
};

} // namespace cmn
