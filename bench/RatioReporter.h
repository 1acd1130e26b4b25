#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace cmn
{

// The console table, plus the times of every run kept by name so that a benchmark's
// main can print candidate / baseline ratios measured in the same run. With
// --benchmark_repetitions the fastest repetition is kept (on a loaded machine the
// slower ones mostly measure the scheduler), and the median where one is reported.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            const auto name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
            {
                auto& t = times[name];
                t.cpuNs = t.cpuNs > 0.0 ? std::min (t.cpuNs, run.GetAdjustedCPUTime()) : run.GetAdjustedCPUTime();
                t.realNs = t.realNs > 0.0 ? std::min (t.realNs, run.GetAdjustedRealTime()) : run.GetAdjustedRealTime();
            }
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            {
                times[name].medianRealNs = run.GetAdjustedRealTime();
                times[name].medianCpuNs = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns (runs);
    }

    // Per iteration, in the benchmark's time unit: the fastest run, or the median when
    // only aggregates are reported; 0 when the benchmark did not run.
    double cpu (const std::string& name) const
    {
        const auto& t = find (name);
        return t.cpuNs > 0.0 ? t.cpuNs : t.medianCpuNs;
    }
    double real (const std::string& name) const { return find (name).realNs; }
    // The median of the repetitions, or the fastest run without repetitions.
    double medianReal (const std::string& name) const
    {
        const auto& t = find (name);
        return t.medianRealNs > 0.0 ? t.medianRealNs : t.realNs;
    }

    // One line "label  candidate / baseline = ratio"; nothing when either is missing.
    static void printRatio (const char* label, double candidate, double baseline, const char* unit = "ns")
    {
        if (candidate > 0.0 && baseline > 0.0)
            std::printf ("%-46s %9.2f %s / %9.2f %s = %5.3fx\n", label, candidate, unit, baseline, unit,
                candidate / baseline);
    }

private:
    struct Times
    {
        double cpuNs = 0.0, realNs = 0.0, medianRealNs = 0.0, medianCpuNs = 0.0;
    };

    const Times& find (const std::string& name) const
    {
        static const Times none;
        const auto it = times.find (name);
        return it != times.end() ? it->second : none;
    }

    std::map<std::string, Times> times;
};

} // namespace cmn
