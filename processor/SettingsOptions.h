#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace cmn
{
// A file-system name made from a product, maker or preset name: removes
// " # @ , ; : < > * ^ | ? \ / and turns each blank into "_"; nothing else changes.
juce::String makeLegalName (const juce::String& name);

// Options of a settings file of this program: "<legal product name><suffix><extension>"
// in "~/.config/zandrel"; "." is put before an extension that lacks it. Every other
// option keeps JUCE's default (XML, saved 3000 ms after a change, no process lock); the
// program's own files are stored by SettingsFile, which replaces the saving options.
juce::PropertiesFile::Options createSettingsOptions (const juce::String& suffix,
    const juce::String& extension,
    bool commonToAllUsers);

// The options of the plug-in settings file, "<legal product name>_plugin.cfg".
juce::PropertiesFile::Options pluginSettingsOptions();

// Message thread, before the settings file is opened: a settings file that exists but
// cannot be read as settings is moved aside to "<name>.bad" (or a free variant of it),
// so that the defaults written in its place do not destroy it, and the move is logged. A
// link to a regular file (into a dotfiles folder) stays a link where it can: the file it
// leads to is copied to "<name>.bad" and emptied through the link.
// Unreadable also means: not a regular file (a folder, a FIFO, a device: never read),
// refused by XmlTextGuard as a whole, or holding a value that the guard refuses (JUCE
// parses every value as XML again when the file is saved, and getXmlValue parses it too).
// Returns the moved file, or a null File when nothing moved.
juce::File setAsideUnreadableSettings (const juce::PropertiesFile::Options& options);

// Message thread: makes the settings folder when it is missing; empty when this process may
// then store settings in it, else the reason for the user ("it is not a folder", or the
// system's text).
juce::String settingsFolderProblem (const juce::File& folder);

// The line for the user (and the log) that settings cannot be stored in the folder, and why;
// withoutGuard adds that the program's single-instance guard is off for the same reason.
juce::String settingsFolderNotice (const juce::File& folder, const juce::String& problem, bool withoutGuard = false);

// Message thread: copies a settings file that holds a value the program cannot use to
// "<name>.bad" (or a free variant of it), so that the store that replaces the value does
// not destroy it; the copy is no more open than the file (its permission bits, through the
// umask). The file itself stays. Returns the copy, or a null File with problem set.
juce::File keepCopyOfSettings (const juce::File& file, juce::String& problem);

// Message thread, at start, before the settings file is opened, by the program's only
// instance for this user: removes the temporary files that a write cut short left beside
// the settings file, and beside the file it leads to when it is a link
// (AtomicFileWriter::removeLeftovers: only the program's own, only stale ones), sets an
// unusable settings file aside (setAsideUnreadableSettings), creates the folder and checks
// that the program may write in it. Returns one line for the user
// per problem, each also logged; empty when the settings can be read and stored.
juce::StringArray prepareSettingsFile (const juce::PropertiesFile::Options& options);

// The product name shown in the title and used for file names and the JACK client.
inline constexpr const char* productName = "Zandrel-Hushwave";
} // namespace cmn
