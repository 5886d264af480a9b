// Which output sample is being heard right now. A device's thread stamps every block it pulls; the
// stamps, smoothed against their jitter, and the device's own delay turn the steady clock into a
// sample. Offline output is heard as soon as it is mixed.
#pragma once

#include <cstdint>

namespace engine {

class OutputClock {
public:
    void Configure(int sampleRate, int latencyFrames, bool realTime);
    // The pulling thread, just before it mixes the block that starts at `firstSample`.
    void OnPull(std::int64_t firstSample, double nowSeconds);
    // The sample heard at `nowSeconds` (steady clock), given the next sample to be mixed.
    std::int64_t HeardAt(double nowSeconds, std::int64_t nextSample) const;

    static double SteadyNow();

private:
    int m_Rate = 48000;
    int m_Latency = 0;
    bool m_RealTime = false;
    bool m_Stamped = false;
    double m_Offset = 0;  // the steady time at which sample 0 would have been pulled
};

}  // namespace engine
