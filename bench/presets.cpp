// Scan of a presets folder of 1,000 presets (in a "User" subfolder and the top folder), against
// a plain listing of the same folder and against reading each file whole with JUCE's parser,
// all in the same run. The folder lives in a temporary home made for the run.
// Fitting a warning box into the editor by measuring its text, against building a box per try
// as JUCE's alert window does (needs a display: run it under Xvfb, e.g. xvfb-run).
#include "bench/RatioReporter.h"
#include "editor/HushwaveEditor.h"
#include "editor/MessageText.h"
#include "look/PluginLookAndFeel.h"
#include "presets/PluginPresetManager.h"
#include "processor/HushwaveProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <X11/Xlib.h> // last: its macros clash with names in JUCE's headers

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
    const auto folder = cmn::PresetStore::getPresetsFolder();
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
    const auto folder = cmn::PresetStore::getPresetsFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize (listFolder (folder));
}

void BM_ListingAndWholeParse (benchmark::State& state)
{
    const auto folder = cmn::PresetStore::getPresetsFolder();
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
    const auto folder = cmn::PresetStore::getPresetsFolder();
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

// A write error naming a 254-byte file name in a 976-pixel editor: the words must be broken.
const juce::String errorTitle = "Write error!";
const juce::String errorMessage = "Unable to write file '" + juce::String::repeatedString (juce::String::fromUTF8 ("\xce\xa9"), 127) + ".hw_preset'\n(The folder is read-only)";
constexpr int editorWidth = 976;

bool hasDisplay (benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        return true;
    state.SkipWithError ("no display");
    return false;
}

// The way the message boxes were fitted before: a box built by the look per try.
void BM_FitMessageByBuildingBoxes (benchmark::State& state)
{
    if (! hasDisplay (state))
        return;
    auto& look = *cmn::PluginLookAndFeel::getInstance();
    for (auto _ : state)
    {
        juce::String title, message;
        for (int width = editorWidth; width >= 200; width -= 40)
        {
            title = cmn::MessageText::breakLongWords (errorTitle, look.getAlertWindowTitleFont(), static_cast<float> (width));
            message = cmn::MessageText::breakLongWords (errorMessage, look.getAlertWindowMessageFont(), static_cast<float> (width));
            const std::unique_ptr<juce::AlertWindow> probe (look.createAlertWindow (title, message, "OK", {}, {},
                juce::MessageBoxIconType::WarningIcon, 1, nullptr));
            if (probe->getWidth() <= editorWidth)
                break;
        }
        benchmark::DoNotOptimize (message);
    }
}

void BM_FitMessageByMeasuring (benchmark::State& state)
{
    if (! hasDisplay (state))
        return;
    auto& look = *cmn::PluginLookAndFeel::getInstance();
    const int screenWidth = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getWidth();
    for (auto _ : state)
        benchmark::DoNotOptimize (cmn::MessageText::fitMessageBox (errorTitle, errorMessage, { "OK" }, look, editorWidth, screenWidth));
}

BENCHMARK (BM_EditorOpen)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FitMessageByBuildingBoxes)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FitMessageByMeasuring)->Unit (benchmark::kMillisecond);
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
        // Xvfb without a window manager answers some of a box's window hints with errors.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        makePresetFolder();
        benchmark::Initialize (&argc, argv);
        if (! benchmark::ReportUnrecognizedArguments (argc, argv))
        {
            cmn::RatioReporter reporter;
            benchmark::RunSpecifiedBenchmarks (&reporter);
            cmn::RatioReporter::printRatio ("preset scan / plain listing", reporter.real ("BM_PresetScan"),
                reporter.real ("BM_PlainListing"), "ms");
            cmn::RatioReporter::printRatio ("preset scan / listing and whole parse", reporter.real ("BM_PresetScan"),
                reporter.real ("BM_ListingAndWholeParse"), "ms");
            cmn::RatioReporter::printRatio ("fit a message: measuring / building boxes", reporter.real ("BM_FitMessageByMeasuring"),
                reporter.real ("BM_FitMessageByBuildingBoxes"), "ms");
        }
        benchmark::Shutdown();
    }
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
