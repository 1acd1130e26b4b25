#pragma once
// The signals the measuring tools play (hw-jackio, hw-drawfloor), written the same way in both:
//   sine:<Hz>:<amplitude> | silence | file:<path of mono 32-bit floats, looped>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

struct TestSignal
{
    enum class Kind
    {
        silence,
        sine,
        file
    } kind = Kind::silence;
    double frequency = 0.0; // Hz, sine
    double amplitude = 0.0; // peak, sine
    std::vector<float> samples; // file: never empty

    /** Reads a signal's text into signal; false when it is none of the forms or its file holds
        no sample.
    */
    static bool parse (const std::string& text, TestSignal& signal)
    {
        if (text == "silence")
            return true;
        if (text.rfind ("sine:", 0) == 0)
        {
            signal.kind = Kind::sine;
            return std::sscanf (text.c_str(), "sine:%lf:%lf", &signal.frequency, &signal.amplitude) == 2;
        }
        if (text.rfind ("file:", 0) == 0)
        {
            signal.kind = Kind::file;
            std::ifstream in (text.substr (5), std::ios::binary);
            float value = 0.0f;
            while (in.read (reinterpret_cast<char*> (&value), sizeof (value)))
                signal.samples.push_back (value);
            return ! signal.samples.empty();
        }
        return false;
    }
};
