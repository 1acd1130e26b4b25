#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace cmn
{

/** The presets on disk, without any window: the presets folder and its scan into the preset list
    (entries, item ids, uids that are unique), where preset files may be written (the link and
    location policy), atomic writes and deletes, fingerprints of what was read and written, the
    leftovers of killed writes, and the import of dropped files; getPresetsFolder() is the one
    place that says where the program's presets live. PluginPresetManager owns one and keeps the
    selection, the unsaved-changes logic and every question to the user; anything that touches
    only files and the list belongs here.

    The list is an XmlElement tree that lives only in memory: the default preset entry first
    (item 1), then one element per preset file and one per folder in the order the folder scan
    meets them. A file's entry is a copy of its root element's attributes (never its children),
    tagged "preset" + its item id, with the list attributes "itemId", "preset_file", "is_user"
    and "file_md5" (the fingerprint of the bytes read) set by the list. A folder's element has
    the folder's name as its tag, no attributes, and the entries of its content as children.
    Item ids run 1, 2, 3 ... in document order and are valid until the next rebuild(). The
    current preset whose file a rebuild did not find may be put back (keepUnlisted()); its entry
    also carries "kept".

    Preset files are written only inside the presets folder (or the folder that a "User" link
    in it leads to, unless that folder holds the presets folder), and are replaced atomically.

    Message thread (one store per manager, not shared). It does file I/O: never on the audio
    thread.
*/
class PresetStore
{
public:
    /** Subfolders deeper than this below the presets folder are not scanned. */
    static constexpr int maxScanDepth = 16;

    /** The program's presets folder, with the extension of its preset files (".hw_preset").
        Nothing is read before rebuild(). */
    explicit PresetStore (const juce::String& extension);
    /** Another presets folder (tests), with the tag of the list's root. */
    PresetStore (const juce::File& folder, const juce::String& extension, const juce::String& listTag);

    /** The program's presets folder: the documents folder / Zandrel / Plugin_Presets /
        Zandrel-Hushwave. Presets made in the program go into its "User". */
    static juce::File getPresetsFolder();

    /** Braced upper-case GUID text of MD5(UTF-8 of text + "_vokremyx"), 38 characters. */
    static juce::String makePresetUid (const juce::String& text);

    const juce::File& getFolder() const noexcept { return folder; }
    /** The presets folder's "User", where presets made in the program go. */
    juce::File getUserFolder() const;

    enum class FolderState
    {
        existed,
        made, // did not exist and was made now (with missing parent folders)
        missing // does not exist and could not be made
    };
    FolderState ensureFolder();

    //== The list ==============================================================
    /** Reads the list anew from the disk, with the default entry (taken over; given item 1)
        first. Stale leftovers of killed writes are deleted on the way; a preset file that cannot
        be read takes no item id and is named in the log.
    */
    void rebuild (std::unique_ptr<juce::XmlElement> defaultEntry);

    juce::XmlElement& getList() noexcept { return list; }
    const juce::XmlElement& getList() const noexcept { return list; }
    /** Number of preset entries including the default preset: the highest item id. */
    int getPresetCount() const noexcept { return presetCount; }

    /** The first entry below parent (the list root when null) in document order; null when none. */
    juce::XmlElement* findByUid (const juce::String& uid, juce::XmlElement* parent = nullptr);
    juce::XmlElement* findByItemId (int itemId, juce::XmlElement* parent = nullptr);
    /** By the entry's "preset_file", compared ignoring case. */
    juce::XmlElement* findByFile (const juce::File& file, juce::XmlElement* parent = nullptr);
    /** Whether an element with that "preset_name" (ignoring case) is below parent; "default"
        counts, a kept entry does not (it has no file, so its name is free for a new one). */
    bool nameExists (const juce::String& name, juce::XmlElement* parent = nullptr);
    /** The name, or with a bracketed number that makes it unique ("Bass" -> "Bass(1)", "Lead (4)"
        -> "Lead (5)"); an empty name becomes "My Preset". Without bracketStyle: "Bass 1". */
    juce::String makeUniqueName (const juce::String& name, bool bracketStyle);
    /** Takes the file's present content (name and values) into the entry, keeping its identity
        (uid, item id, place); false, and the entry unchanged, when the file cannot be read. */
    bool reread (juce::XmlElement& entry);
    /** Puts a copy of an entry whose file the last rebuild() did not find (deleted, or on a drive
        not mounted yet) back into the list, so that the current preset stays current with its
        edits: in the element of its file's folder (made when the scan found none), before that
        folder's subfolders, marked "kept", its user flag taken from its path; the item ids are
        numbered anew in document order. False, and the list unchanged, when the file does not
        lie in the presets folder by its path or has not the preset extension.
    */
    bool keepUnlisted (const juce::XmlElement& entry);

    /** The entry's file; none for the default preset. */
    static juce::File fileOf (const juce::XmlElement& entry);
    /** The fingerprint of the entry's file remembered when it was last read or written here. */
    static juce::String rememberedFingerprintOf (const juce::XmlElement& entry);
    /** Remembers the fingerprint of what was just written to the entry's file. */
    static void rememberFingerprint (juce::XmlElement& entry, const juce::String& fingerprint);

    //== Files =================================================================
    enum class FileState
    {
        asKnown, // byte for byte what the fingerprint was taken of
        changed, // another content, or a file that cannot be read whole
        gone // nothing under that name any more (its folder may be gone too)
    };
    /** The file now, against the fingerprint of what was read from it or written to it. */
    static FileState compare (const juce::File& file, const juce::String& fingerprint);

    /** Why a preset file cannot be written at that place (a folder on its way is a file; it lies
        in a "User" link that is not followed; it lies outside the presets folder); ok when it can.
    */
    juce::Result checkLocation (const juce::File& file) const;
    /** Why the "User" link is not followed: it leads to the presets folder or a folder that
        holds it (such as the home folder or "/"), or nowhere (to nothing, round a loop of links,
        to a file); empty when "User" is no link or is followed.
    */
    juce::String getUserLinkProblem() const;

    /** A file in "User" that does not exist yet, named after the preset: legal, visible, short
        enough, with a bracketed number when the name is taken. */
    juce::File makeNewUserFile (const juce::String& presetName) const;
    /** Makes the folder of a new file when it may be written there, and says why not otherwise. */
    juce::Result prepareFolderFor (const juce::File& file) const;
    /** Writes the preset over the file or as a new file, atomically; a file that is a link is
        written through to its target when that lies in the preset folders too. */
    juce::Result write (const juce::XmlElement& preset, const juce::File& file) const;
    /** Deletes a preset file where one may be written; a file that is gone already counts as deleted. */
    juce::Result remove (const juce::File& file) const;

    //== Import ================================================================
    struct Import
    {
        juce::File last; // the last file written; none when nothing was imported
        juce::StringArray refused; // one sentence per file that was not imported
    };
    /** Whether the path ends in the preset extension (ignoring case). */
    bool hasPresetExtension (const juce::String& path) const;
    /** Copies dropped preset files into "User" under unique names (and, where their uid is in
        use, with a uid of their own), compared with the list as it is: rebuild() afterwards. A
        file refused says why: too large, or not a preset of the program (no value of any of
        parameterIds), or not written. Files without the preset extension are skipped without a
        word.
    */
    Import importFiles (const juce::StringArray& paths, const juce::StringArray& parameterIds, const juce::String& programName);

private:
    // Appends the folder's entries to parent, which is empty when called.
    void scanFolder (juce::XmlElement& parent, const juce::File& folder, bool isUser, int depth);
    // Of entries that share a uid, one keeps it and the others get uids of their own, the same
    // way on every reading.
    void makeUidsUnique();
    // A uid made from the target's path that no entry carries.
    juce::String makeUnusedUid (const juce::File& target);
    // The element of that subfolder below parent, appended when there is none.
    static juce::XmlElement& folderElement (juce::XmlElement& parent, const juce::String& name);
    // Gives the entries the item ids 1, 2, 3 ... in document order.
    void numberEntries();
    // Whether "User" is a link to a folder that is followed (see getUserLinkProblem()).
    bool followsUserLink() const;
    // Whether the file lies in the presets folder, or the folder its "User" link leads to, by
    // real path.
    bool liesInPresetFolders (const juce::File& file) const;

    const juce::File folder;
    const juce::String extension;
    juce::XmlElement list;
    int presetCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetStore)
};

} // namespace cmn
