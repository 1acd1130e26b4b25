#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

/** A short message with an "Ok" button, shown in an overlay over the editor: the end of an
    update check that found no newer version, or the news that the program cannot go online.
    Owned by its overlay. Message thread only.
*/
class VersionIsAppOfDateDialog : public juce::Component
{
public:
    /** "_APP_" stands for the application's name. */
    static constexpr const char* upToDateMessage = "The current version of \"_APP_\" is up to date.";
    static constexpr const char* noInternetMessage =
        "No internet sites seem to be accessible from your computer. Before trying again, please check "
        "that your network is working correctly, and make sure that any firewall/security software "
        "installed on your machine isn't blocking your web connection.";
    static constexpr const char* overlayTitle = "Latest Version Checker";

    /** Shows a new dialog with message in an overlay over parent (nothing without a parent). */
    static void show (juce::Component* parent, const juce::String& message);

    VersionIsAppOfDateDialog (juce::Component* parent, const juce::String& message);
    ~VersionIsAppOfDateDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::String& getMessage() const noexcept { return message; }
    juce::TextButton& getOkButton() noexcept { return okButton; }

private:
    static constexpr int maxLines = 8;

    juce::Component::SafePointer<juce::Component> parent;
    const juce::String message;
    juce::TextButton okButton { "Ok" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionIsAppOfDateDialog)
};

} // namespace cmn
