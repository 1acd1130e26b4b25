// hw-jackio: plays a signal into a JACK client's input ports and records its output
// ports, for the end-to-end tests. Player and recorder are two JACK clients, so the
// graph player -> program -> recorder has no cycle.
//
//   hw-jackio wait <client> [seconds]
//       Waits until <client> is active (a probe connection to its first input port
//       succeeds; JACK refuses connections to a client that is not active yet) and prints
//       its ports, one per line. Exit 1 on time-out.
//   hw-jackio run <client> <signal> <seconds> <out.f32>
//       Connects (retrying for up to 60 s), then records <seconds> of the client's output
//       ports as interleaved 32-bit floats while the player feeds every input port.
//       <signal>: sine:<Hz>:<amplitude> | silence | file:<path of mono 32-bit floats, looped>
//       Prints how many xruns the server reported while recording: on a loaded machine a
//       late client may lose a block, so a recording with xruns may be damaged.
//   hw-jackio pass <client> <seconds>
//       Runs a plain pass-through client named <client> (in_1, in_2 copied to out_1, out_2)
//       for <seconds>, as a baseline beside the program (tools/soak.sh). Exit 1 when it
//       cannot register or activate.
//   hw-jackio analyse <in.f32> <channels> zeros | sine:<Hz>:<amplitude> [<settle s> [<rate>]]
//       zeros: every sample is exactly 0. sine: after the leading silence (latency) and
//       <settle> seconds more (a processor's start-up ramps, default 0), every
//       channel is one continuous sine of that frequency and peak (no gap, jump or repeat:
//       x[n-1] + x[n+1] - 2cos(w) x[n] stays at rounding level). Prints figures; exit 1 on
//       a mismatch.
#include <jack/jack.h>

#include "TestSignal.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int connectRetrySeconds = 60; // generous: CI runs many worlds side by side

jack_client_t* openClient (const char* name)
{
    jack_status_t status {};
    jack_client_t* client = jack_client_open (name, JackNoStartServer, &status);
    if (client == nullptr)
        std::fprintf (stderr, "hw-jackio: cannot open JACK client %s (status 0x%x)\n", name, status);
    return client;
}

std::vector<std::string> portsOf (jack_client_t* client, const std::string& owner, unsigned long flags)
{
    std::vector<std::string> names;
    const std::string pattern = "^" + owner + ":";
    if (const char** ports = jack_get_ports (client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (int i = 0; ports[i] != nullptr; ++i)
            names.emplace_back (ports[i]);
        jack_free (ports);
    }
    return names;
}

bool connectWithRetry (jack_client_t* client, const std::string& from, const std::string& to)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (connectRetrySeconds);
    for (;;)
    {
        const int rc = jack_connect (client, from.c_str(), to.c_str());
        if (rc == 0 || rc == EEXIST)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf (stderr, "hw-jackio: cannot connect %s -> %s\n", from.c_str(), to.c_str());
            return false;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
}

//==============================================================================
int waitForClient (const std::string& target, double seconds)
{
    jack_client_t* probe = openClient ("hw-probe");
    if (probe == nullptr)
        return 2;

    jack_port_t* port = jack_port_register (probe, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    // With a process callback, so that the probe takes part in the cycle like any client: an
    // active client without one runs no process thread, and a synchronous server whose graph
    // has such a client's port feeding the program waits for it in vain; a cycle that began
    // while the probe was connected never ended, and the server stalled for good.
    jack_set_process_callback (
        probe, [] (jack_nframes_t frames, void* output) {
            std::memset (jack_port_get_buffer (static_cast<jack_port_t*> (output), frames), 0, frames * sizeof (float));
            return 0;
        },
        port);
    jack_activate (probe);
    const std::string probeName = std::string (jack_get_client_name (probe)) + ":out";

    int rc = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        const auto inputs = portsOf (probe, target, JackPortIsInput);
        if (! inputs.empty() && jack_connect (probe, probeName.c_str(), inputs.front().c_str()) == 0)
        {
            jack_disconnect (probe, probeName.c_str(), inputs.front().c_str());
            for (const auto& name : portsOf (probe, target, 0))
                std::printf ("%s\n", name.c_str());
            rc = 0;
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    jack_port_unregister (probe, port);
    jack_client_close (probe);
    if (rc != 0)
        std::fprintf (stderr, "hw-jackio: client %s did not become active\n", target.c_str());
    return rc;
}

//==============================================================================
struct Player
{
    TestSignal signal;
    std::vector<jack_port_t*> ports;
    double phase = 0.0;
    double phaseStep = 0.0;
    size_t filePosition = 0;

    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Player*> (arg);
        float* first = nullptr;
        for (auto* port : self.ports)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (port, frames));
            if (first == nullptr)
            {
                first = out;
                for (jack_nframes_t i = 0; i < frames; ++i)
                    out[i] = self.next();
            }
            else
            {
                std::memcpy (out, first, frames * sizeof (float));
            }
        }
        return 0;
    }

    float next()
    {
        switch (signal.kind)
        {
            case TestSignal::Kind::sine:
            {
                const auto value = static_cast<float> (signal.amplitude * std::sin (phase));
                phase = std::fmod (phase + phaseStep, 2.0 * pi);
                return value;
            }
            case TestSignal::Kind::file:
            {
                const float value = signal.samples[filePosition];
                filePosition = (filePosition + 1) % signal.samples.size();
                return value;
            }
            case TestSignal::Kind::silence:
                break;
        }
        return 0.0f;
    }
};

struct Recorder
{
    std::atomic<int> xruns { 0 }; // reported by the server while recording
    std::vector<jack_port_t*> ports;
    std::vector<float> data; // interleaved; sized before activation
    std::atomic<bool> recording { false };
    std::atomic<size_t> framesWritten { 0 };

    static int xrun (void* arg)
    {
        auto& self = *static_cast<Recorder*> (arg);
        if (self.recording.load())
            self.xruns.fetch_add (1);
        return 0;
    }

    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Recorder*> (arg);
        if (! self.recording.load())
            return 0;

        const size_t channels = self.ports.size();
        const size_t capacity = self.data.size() / channels;
        size_t frame = self.framesWritten.load();
        const size_t count = std::min<size_t> (frames, capacity - frame);

        for (size_t ch = 0; ch < channels; ++ch)
        {
            const auto* in = static_cast<const float*> (jack_port_get_buffer (self.ports[ch], frames));
            for (size_t i = 0; i < count; ++i)
                self.data[(frame + i) * channels + ch] = in[i];
        }
        self.framesWritten.store (frame + count);
        return 0;
    }
};

int run (const std::string& target, const TestSignal& signal, double seconds, const std::string& outPath)
{
    jack_client_t* playerClient = openClient ("hw-player");
    jack_client_t* recorderClient = openClient ("hw-recorder");
    if (playerClient == nullptr || recorderClient == nullptr)
        return 2;

    const auto rate = static_cast<double> (jack_get_sample_rate (recorderClient));
    const auto targetIns = portsOf (playerClient, target, JackPortIsInput);
    const auto targetOuts = portsOf (playerClient, target, JackPortIsOutput);
    if (targetIns.empty() || targetOuts.empty())
    {
        std::fprintf (stderr, "hw-jackio: client %s has no input or no output ports\n", target.c_str());
        return 2;
    }

    Player player;
    player.signal = signal;
    player.phaseStep = 2.0 * pi * signal.frequency / rate;
    for (size_t i = 0; i < targetIns.size(); ++i)
        player.ports.push_back (jack_port_register (playerClient, ("out_" + std::to_string (i + 1)).c_str(),
            JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

    Recorder recorder;
    for (size_t i = 0; i < targetOuts.size(); ++i)
        recorder.ports.push_back (jack_port_register (recorderClient, ("in_" + std::to_string (i + 1)).c_str(),
            JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    const auto frames = static_cast<size_t> (seconds * rate);
    recorder.data.assign (frames * recorder.ports.size(), 0.0f);

    jack_set_process_callback (playerClient, &Player::process, &player);
    jack_set_process_callback (recorderClient, &Recorder::process, &recorder);
    jack_set_xrun_callback (recorderClient, &Recorder::xrun, &recorder);
    jack_activate (playerClient);
    jack_activate (recorderClient);

    bool connected = true;
    for (size_t i = 0; i < targetIns.size(); ++i)
        connected = connectWithRetry (playerClient, jack_port_name (player.ports[i]), targetIns[i]) && connected;
    for (size_t i = 0; i < targetOuts.size(); ++i)
        connected = connectWithRetry (recorderClient, targetOuts[i], jack_port_name (recorder.ports[i])) && connected;

    int rc = connected ? 0 : 1;
    if (connected)
    {
        recorder.recording.store (true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds * 30 + 60);
        while (recorder.framesWritten.load() < frames && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        if (recorder.framesWritten.load() < frames)
        {
            std::fprintf (stderr, "hw-jackio: recorded only %zu of %zu frames\n", recorder.framesWritten.load(), frames);
            rc = 1;
        }
    }

    jack_deactivate (recorderClient);
    jack_deactivate (playerClient);
    jack_client_close (recorderClient);
    jack_client_close (playerClient);

    std::ofstream out (outPath, std::ios::binary);
    out.write (reinterpret_cast<const char*> (recorder.data.data()),
        static_cast<std::streamsize> (recorder.framesWritten.load() * recorder.ports.size() * sizeof (float)));
    std::printf ("recorded %zu frames x %zu channels at %.0f Hz, %d xruns\n", recorder.framesWritten.load(),
        recorder.ports.size(), rate, recorder.xruns.load());
    return rc;
}

//==============================================================================
struct PassThrough
{
    static constexpr int channels = 2;
    jack_port_t* ins[channels] {};
    jack_port_t* outs[channels] {};

    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<PassThrough*> (arg);
        for (int ch = 0; ch < channels; ++ch)
            std::memcpy (jack_port_get_buffer (self.outs[ch], frames), jack_port_get_buffer (self.ins[ch], frames),
                frames * sizeof (float));
        return 0;
    }
};

int passThrough (const std::string& name, double seconds)
{
    jack_client_t* client = openClient (name.c_str());
    if (client == nullptr)
        return 1;

    PassThrough pass;
    bool registered = true;
    for (int ch = 0; ch < PassThrough::channels; ++ch)
    {
        const auto suffix = std::to_string (ch + 1);
        pass.ins[ch] = jack_port_register (client, ("in_" + suffix).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        pass.outs[ch] = jack_port_register (client, ("out_" + suffix).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        registered = registered && pass.ins[ch] != nullptr && pass.outs[ch] != nullptr;
    }

    const bool running = registered && jack_set_process_callback (client, &PassThrough::process, &pass) == 0 && jack_activate (client) == 0;
    if (running)
        std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    else
        std::fprintf (stderr, "hw-jackio: cannot run the pass-through client %s\n", name.c_str());

    jack_client_close (client);
    return running ? 0 : 1;
}

//==============================================================================
int analyse (const std::string& path, int channels, const std::string& expectation, double settleSeconds,
    double rate)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<float> data;
    float value = 0.0f;
    while (in.read (reinterpret_cast<char*> (&value), sizeof (value)))
        data.push_back (value);
    const size_t frames = channels > 0 ? data.size() / static_cast<size_t> (channels) : 0;
    if (frames == 0)
    {
        std::printf ("no samples\n");
        return 1;
    }

    if (expectation == "zeros")
    {
        size_t nonZero = 0;
        float peak = 0.0f;
        for (float v : data)
        {
            nonZero += v != 0.0f ? 1 : 0;
            peak = std::max (peak, std::fabs (v));
        }
        std::printf ("frames %zu, non-zero samples %zu, peak %g\n", frames, nonZero, static_cast<double> (peak));
        return nonZero == 0 ? 0 : 1;
    }

    double frequency = 0.0, amplitude = 0.0;
    if (std::sscanf (expectation.c_str(), "sine:%lf:%lf", &frequency, &amplitude) != 2)
    {
        std::fprintf (stderr, "hw-jackio: unknown expectation %s\n", expectation.c_str());
        return 2;
    }

    const double twoCos = 2.0 * std::cos (2.0 * pi * frequency / rate);
    // Rounding of float samples keeps the residual near 1e-7 of the peak; a gap, a repeated
    // or a skipped block puts it near the peak.
    const double residualLimit = 1e-3 * amplitude;
    int rc = 0;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto x = [&] (size_t n) {
            return static_cast<double> (data[n * static_cast<size_t> (channels) + static_cast<size_t> (ch)]);
        };
        size_t start = 0;
        while (start < frames && std::fabs (x (start)) < 1e-6)
            ++start;
        start += 2 + static_cast<size_t> (settleSeconds * rate); // the step from silence, then the settling

        double peak = 0.0, worstResidual = 0.0;
        size_t worstAt = 0, crossings = 0, firstCrossing = 0, lastCrossing = 0;
        for (size_t n = start; n + 1 < frames; ++n)
        {
            peak = std::max (peak, std::fabs (x (n)));
            const double residual = std::fabs (x (n - 1) + x (n + 1) - twoCos * x (n));
            if (residual > worstResidual)
            {
                worstResidual = residual;
                worstAt = n;
            }
            if (x (n) < 0.0 && x (n + 1) >= 0.0)
            {
                if (crossings == 0)
                    firstCrossing = n;
                lastCrossing = n;
                ++crossings;
            }
        }

        const double sineSeconds = frames > start ? static_cast<double> (frames - start) / rate : 0.0;
        const double measuredHz = crossings > 1 ? (crossings - 1) * rate / static_cast<double> (lastCrossing - firstCrossing) : 0.0;
        const bool ok = sineSeconds > 0.5 * static_cast<double> (frames) / rate && std::fabs (peak - amplitude) <= 0.01 * amplitude && std::fabs (measuredHz - frequency) <= 0.005 * frequency && worstResidual <= residualLimit;
        std::printf ("channel %d: sine from frame %zu (%.3f s of sine), peak %.6f, %.3f Hz, worst residual %.3g at frame %zu: %s\n",
            ch + 1, start, sineSeconds, peak, measuredHz, worstResidual, worstAt, ok ? "ok" : "MISMATCH");
        rc = ok ? rc : 1;
    }
    return rc;
}

int usage()
{
    std::fprintf (stderr, "usage: hw-jackio wait <client> [seconds]\n"
                          "       hw-jackio run <client> <signal> <seconds> <out.f32>\n"
                          "       hw-jackio pass <client> <seconds>\n"
                          "       hw-jackio analyse <in.f32> <channels> zeros|sine:<Hz>:<amp> [<settle s> [<rate>]]\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "wait" && argc >= 3)
        return waitForClient (argv[2], argc > 3 ? std::atof (argv[3]) : 20.0);
    if (command == "run" && argc == 6)
    {
        TestSignal signal;
        if (! TestSignal::parse (argv[3], signal))
            return usage();
        return run (argv[2], signal, std::atof (argv[4]), argv[5]);
    }
    if (command == "pass" && argc == 4)
        return passThrough (argv[2], std::atof (argv[3]));
    if (command == "analyse" && argc >= 5)
        return analyse (argv[2], std::atoi (argv[3]), argv[4], argc > 5 ? std::atof (argv[5]) : 0.0,
            argc > 6 ? std::atof (argv[6]) : 48000.0);
    return usage();
}
