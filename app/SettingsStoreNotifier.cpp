/*
 * Turns the store-status callbacks of watched SettingsFiles into notices over the editor. A shared
 * list of failing files decides when an episode starts and ends. show closes the previous notice
 * before opening the next.
 */
#include "app/SettingsStoreNotifier.h"

#include "app/SettingsNoticePanel.h"
#include "editor/FullClientDialog.h"

namespace cmn
{
SettingsStoreNotifier::SettingsStoreNotifier (std::function<juce::Component*()> parent)
    : overlayParent (std::move (parent))
{
}

void SettingsStoreNotifier::watch (SettingsFile& file)
{
    if (file.isFailing())
        failing.addIfNotAlreadyThere (file.getFile());

    // The path is captured by value; this is captured raw, so this notifier must outlive the file.
    file.onStoreStatusChanged = [this, path = file.getFile()] (const juce::String& problem) {
        statusChanged (path, problem);
    };
}

juce::String SettingsStoreNotifier::failureNotice (const juce::String& problem)
{
    return problem + " Your changes stay in effect while the program runs, and it keeps trying to store them.";
}

juce::String SettingsStoreNotifier::recoveryNotice (const juce::File& file)
{
    return "Settings are stored again in " + file.getFullPathName() + ".";
}

void SettingsStoreNotifier::statusChanged (const juce::File& file, const juce::String& problem)
{
    // Taken before the list changes. With files A and B: A fails (notice), B fails (silent), A
    // recovers (silent), B recovers (recovery notice naming B).
    const bool wasFailing = ! failing.isEmpty();
    if (problem.isNotEmpty())
        failing.addIfNotAlreadyThere (file);
    else
        failing.removeFirstMatchingValue (file);

    if (! wasFailing && problem.isNotEmpty())
        show (failureNotice (problem));
    else if (wasFailing && failing.isEmpty())
        show (recoveryNotice (file));
}

void SettingsStoreNotifier::show (const juce::String& line)
{
    // Only one notice of this class is open at a time.
    if (shown != nullptr)
        FullClientDialog::closeEnclosingDialog (shown.getComponent());
    shown = SettingsNoticePanel::show (overlayParent != nullptr ? overlayParent() : nullptr, { line });
}
} // namespace cmn
