// Scan of a presets folder of 1,000 presets (in a "User" subfolder and the top folder), against
// a plain listing of the same folder and against reading each file whole with JUCE's parser,
// all in the same run. The folder lives in a temporary home made for the run.
#include "editor/HushwaveEditor.h"
#include "presets/PluginPresetManager.h"
#include "processor/HushwaveProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
constexpr int presetCount = 1000;

HushwaveProcessor& processor()
{
    static HushwaveProcessor instance;
    return instance;
}

// 1,000 presets as the program writes them, half in "User".
void makePresetFolder()
{
    auto& p = processor();
    const auto folder = cmn::PluginPresetManager::getPresetsFolder();
    for (int i = 0; i < presetCount; ++i)
    {
        const auto file = (i % 2 == 0 ? folder : folder.getChildFile ("User")).getChildFile ("Preset " + juce::String (i) + ".hw_preset");
        file.getParentDirectory().createDirectory();
        juce::XmlElement element (p.productName);
        element.setAttribute ("uid", cmn::PluginPresetManager::makePresetUid (file.getFullPathName()));
        element.setAttribute ("preset_name", "Preset " + juce::String (i));
        p.saveParametersToXml (element);
        element.writeTo (file);
    }
}

int listFolder (const juce::File& folder)
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        ++count;
        if (entry.isDirectory())
            count += listFolder (entry.getFile());
    }
    return count;
}

void BM_PlainListing (benchmark::State& state)
{
    const auto folder = cmn::PluginPresetManager::getPresetsFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize (listFolder (folder));
}

void BM_ListingAndWholeParse (benchmark::State& state)
{
    const auto folder = cmn::PluginPresetManager::getPresetsFolder();
    for (auto _ : state)
    {
        int attributes = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.hw_preset", juce::File::findFiles))
            if (auto xml = juce::parseXML (entry.getFile()))
                attributes += xml->getNumAttributes();
        benchmark::DoNotOptimize (attributes);
    }
}

void BM_PresetScan (benchmark::State& state)
{
    cmn::PluginPresetManager manager (processor(), nullptr);
    if (manager.getPresetCount() != presetCount + 1)
        state.SkipWithError ("the folder does not hold the presets");
    for (auto _ : state)
    {
        manager.refreshPresetList();
        benchmark::DoNotOptimize (manager.getPresetCount());
    }
}

// Building and initialising the product editor (no window: without the first frame), with the
// folder of 1,000 presets (argument 1) and with an empty one (argument 0).
void BM_EditorOpen (benchmark::State& state)
{
    const auto folder = cmn::PluginPresetManager::getPresetsFolder();
    const auto away = folder.getSiblingFile ("away");
    if (state.range (0) == 0)
    {
        folder.moveFileTo (away);
        folder.createDirectory();
    }
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (HushwaveEditor::create (processor()));
        benchmark::DoNotOptimize (editor.get());
    }
    if (state.range (0) == 0)
    {
        folder.deleteRecursively();
        away.moveFileTo (folder);
    }
}

BENCHMARK (BM_EditorOpen)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlainListing)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ListingAndWholeParse)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PresetScan)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    // A temporary home, so the presets and settings of the run never touch the real ones.
    std::string home = (std::filesystem::temp_directory_path() / "hw-bench-presets-XXXXXX").string();
    if (::mkdtemp (home.data()) == nullptr)
        return 1;
    ::setenv ("HOME", home.c_str(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        makePresetFolder();
        benchmark::Initialize (&argc, argv);
        if (! benchmark::ReportUnrecognizedArguments (argc, argv))
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
