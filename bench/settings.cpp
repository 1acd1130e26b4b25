// One store of the application settings file as the program keeps it (window position, device
// setup, input muting and the plug-in state of the product): SettingsFile::store against JUCE's
// own juce::PropertiesFile::save of the same values, in the same run and the same folder of a
// temporary home. Each iteration changes one value first, so that both really write.
#include "bench/RatioReporter.h"
#include "processor/HushwaveProcessor.h"
#include "processor/SettingsFile.h"
#include "processor/SettingsOptions.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
void fillLikeTheProgram (juce::PropertySet& values)
{
    HushwaveProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    values.setValue ("filterState", state.toBase64Encoding());
    values.setValue ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"256\"/>");
    values.setValue ("shouldMuteInput", false);
    values.setValue ("posX", 100);
    values.setValue ("posY", 100);
}

void BM_JucePropertiesFileSave (benchmark::State& state)
{
    const auto options = cmn::createSettingsOptions ("_juce", ".cfg", false);
    juce::PropertiesFile values (options);
    fillLikeTheProgram (values);
    int x = 0;
    for (auto _ : state)
    {
        values.setValue ("posX", ++x);
        benchmark::DoNotOptimize (values.save());
    }
}

void BM_SettingsFileStore (benchmark::State& state)
{
    cmn::SettingsFile settings (cmn::createSettingsOptions ("_app", ".cfg", false));
    fillLikeTheProgram (settings.getProperties());
    int x = 0;
    for (auto _ : state)
    {
        settings.getProperties().setValue ("posX", ++x);
        benchmark::DoNotOptimize (settings.store());
    }
}

BENCHMARK (BM_JucePropertiesFileSave)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SettingsFileStore)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    // A temporary home, so the settings of the run never touch the real ones.
    std::string home = (std::filesystem::temp_directory_path() / "hw-bench-settings-XXXXXX").string();
    if (::mkdtemp (home.data()) == nullptr)
        return 1;
    ::setenv ("HOME", home.c_str(), 1);

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        if (! benchmark::ReportUnrecognizedArguments (argc, argv))
        {
            cmn::RatioReporter reporter;
            benchmark::RunSpecifiedBenchmarks (&reporter);
            cmn::RatioReporter::printRatio ("store / JUCE's save (real time)", reporter.real ("BM_SettingsFileStore"),
                reporter.real ("BM_JucePropertiesFileSave"), "us");
        }
        benchmark::Shutdown();
    }
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return 0;
}
