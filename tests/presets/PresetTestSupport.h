#pragma once

#include "presets/PluginPresetManager.h"
#include "processor/HushwaveProcessor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace presettest
{
// While above 0, each rename() of this binary fails with EIO and counts down (RenameShim.cpp).
extern std::atomic<int> renamesToFail;

// The product's processor, counting calls of the factory-preset hook.
class CountingProcessor : public HushwaveProcessor
{
public:
    void createFactoryPresets (const juce::File& folder) override
    {
        ++factoryCalls;
        factoryFolder = folder;
    }

    int factoryCalls = 0;
    juce::File factoryFolder;
};

inline juce::File presetsFolder()
{
    return cmn::PresetStore::getPresetsFolder();
}

inline juce::File userFolder()
{
    return presetsFolder().getChildFile ("User");
}

// A new, empty folder for one test. Inside the test process's own temporary HOME: CTest runs
// the tests of this binary as parallel processes, which would share a name taken in /tmp (and
// delete each other's folder).
inline juce::File makeScratchFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("hw-presetfile", "");
    folder.createDirectory();
    return folder;
}

// A preset file's text: root "Zandrel-Hushwave" with the given attributes (already quoted).
inline juce::String presetText (const juce::String& attributes, const juce::String& children = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Zandrel-Hushwave " + attributes + ">" + children + "</Zandrel-Hushwave>\n";
}

inline juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (text, false, false, "\n"));
    return file;
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Every file below the folder (links not followed), as relative paths.
inline juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        names.add (entry.getFile().getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

inline void setParameter (cmn::PluginProcessor& processor, const juce::String& id, float normalised)
{
    processor.valueTreeState.getParameter (id)->setValueNotifyingHost (normalised);
}

inline float parameter (cmn::PluginProcessor& processor, const juce::String& id)
{
    return processor.valueTreeState.getParameter (id)->getValue();
}

// The item id of the preset read from the file (0 when it is not in the list).
inline int idOf (cmn::PluginPresetManager& manager, const juce::File& file)
{
    cmn::PluginPresetManager::PresetInfo info;
    return manager.findPresetByFile (file, info) ? info.itemId : 0;
}

inline void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Each test starts without a presets folder or XDG folder settings in its temporary home.
class PresetTest : public ::testing::Test
{
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    static void clean()
    {
        juce::File ("~/.config/user-dirs.dirs").deleteFile();
        juce::File ("~/Documents").deleteRecursively (false);
        juce::File ("~/Dokumente").deleteRecursively (false);
    }
};
} // namespace presettest
