// The console report of a benchmark program that also keeps each benchmark's real time, so the
// program can print how one figure compares with another after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class TimingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration)
                m_RealTime[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    // The real time of one iteration of the named benchmark, in its unit; 0 when it did not run.
    double RealTime(const std::string& name) const {
        const auto it = m_RealTime.find(name);
        return it == m_RealTime.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_RealTime;
};

}  // namespace bench
