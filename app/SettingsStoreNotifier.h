#pragma once

#include "processor/SettingsFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cmn
{
// Tells the user in the window when settings stop reaching the disk during the session (a
// full disk, a folder made read-only), once per episode, and when they are stored again: a
// SettingsNoticePanel over the editor (the SettingsFile itself writes the same to standard
// error). One episode spans every watched file: it starts when the first one fails and ends
// when all of them store again. A notice of this class that is still open when the next one
// comes is replaced by it. Message thread only; must outlive the files it watches.
class SettingsStoreNotifier
{
public:
    // overlayParent: the component to show a notice over (the editor), or null when there is
    // none (then the notice is only logged).
    explicit SettingsStoreNotifier (std::function<juce::Component*()> overlayParent);

    // Reports the file's store failures from now on. A file that cannot be stored already
    // (said at start: SettingsFile::isFailing) counts as failing: its recovery is reported,
    // its failures are not said again.
    void watch (SettingsFile& file);

    // Text of a notice, for the log and the window.
    static juce::String failureNotice (const juce::String& problem);
    static juce::String recoveryNotice (const juce::File& file);

private:
    void statusChanged (const juce::File& file, const juce::String& problem);
    void show (const juce::String& line);

    std::function<juce::Component*()> overlayParent;
    juce::Array<juce::File> failing;
    juce::Component::SafePointer<juce::Component> shown; // this class's notice while it is open

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsStoreNotifier)
};
} // namespace cmn
