// What one store of the application settings file (window position, device setup, input muting
// and the plug-in state of the product) costs the message thread, in one run and in the same
// folder of a temporary home (on the disk that holds the system's temporary folder):
//  - before: the store as it was, on the message thread, written and renamed without a flush
//    (a copy of that path is kept below as the baseline);
//  - in the background: the message thread's share of a store now (the text made and handed to
//    the background thread, which writes and flushes meanwhile);
//  - at once, flushed: SettingsFile::store() as at the end of the program (for reference: what
//    the message thread would pay for the flush if it wrote during the session);
//  - JUCE's own juce::PropertiesFile::save of the same values (for reference).
// Each iteration changes one value first, so that every store really writes.
#include "bench/RatioReporter.h"
#include "processor/HushwaveProcessor.h"
#include "processor/SettingsFile.h"
#include "processor/SettingsOptions.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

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

// The store as it was before it moved off the message thread: the text written into a new
// temporary file beside the target, renamed over it, nothing flushed.
bool storeAsBefore (const juce::File& target, const juce::String& text)
{
    const auto temporary = target.getSiblingFile ("." + target.getFileName() + "." + juce::String (::getpid()) + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8) + ".tmp");
    const int fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    const auto size = text.getNumBytesAsUTF8();
    const bool written = ::write (fd, text.toRawUTF8(), size) == static_cast<ssize_t> (size);
    return ::close (fd) == 0 && written && ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

void BM_StoreBefore (benchmark::State& state)
{
    const auto options = cmn::createSettingsOptions ("_before", ".cfg", false);
    options.getDefaultFile().getParentDirectory().createDirectory();
    juce::PropertiesFile values (juce::File(), options);
    fillLikeTheProgram (values);
    int x = 0;
    for (auto _ : state)
    {
        values.setValue ("posX", ++x);
        benchmark::DoNotOptimize (storeAsBefore (options.getDefaultFile(), cmn::SettingsFile::toXmlText (values.getAllProperties())));
    }
}

void BM_StoreInTheBackground (benchmark::State& state)
{
    cmn::SettingsFile settings (cmn::createSettingsOptions ("_background", ".cfg", false));
    fillLikeTheProgram (settings.getProperties());
    int x = 0;
    for (auto _ : state)
    {
        settings.getProperties().setValue ("posX", ++x);
        settings.storeInBackground();
    }
    settings.store(); // after the loop, untimed: the last values, once the store in flight ended
}

void BM_StoreAtOnceFlushed (benchmark::State& state)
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

BENCHMARK (BM_StoreBefore)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StoreInTheBackground)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StoreAtOnceFlushed)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JucePropertiesFileSave)->Unit (benchmark::kMicrosecond);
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
            const auto before = reporter.real ("BM_StoreBefore");
            cmn::RatioReporter::printRatio ("message thread: in the background / before", reporter.real ("BM_StoreInTheBackground"), before, "us");
            cmn::RatioReporter::printRatio ("message thread: at once, flushed / before", reporter.real ("BM_StoreAtOnceFlushed"), before, "us");
            cmn::RatioReporter::printRatio ("JUCE's save / before", reporter.real ("BM_JucePropertiesFileSave"), before, "us");
        }
        benchmark::Shutdown();
    }
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return 0;
}
