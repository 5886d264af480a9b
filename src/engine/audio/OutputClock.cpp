// The output's clock.
#include "engine/audio/OutputClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace engine {
namespace {

constexpr double kSmoothing = 0.02;  // share of each stamp's news taken in: about 50 blocks
constexpr double kJump = 0.05;       // a stamp this far off (a stall, a restart) is taken as it is

}  // namespace

void OutputClock::Configure(int sampleRate, int latencyFrames, bool realTime) {
    m_Rate = std::max(sampleRate, 1);
    m_Latency = std::max(latencyFrames, 0);
    m_RealTime = realTime;
    m_Stamped = false;
}

void OutputClock::OnPull(std::int64_t firstSample, double nowSeconds) {
    const double offset = nowSeconds - static_cast<double>(firstSample) / m_Rate;
    if (!m_Stamped || std::abs(offset - m_Offset) > kJump) {
        m_Offset = offset;
        m_Stamped = true;
        return;
    }
    m_Offset += kSmoothing * (offset - m_Offset);
}

std::int64_t OutputClock::HeardAt(double nowSeconds, std::int64_t nextSample) const {
    if (!m_RealTime) return nextSample;
    if (!m_Stamped) return nextSample - m_Latency;
    const auto heard = static_cast<std::int64_t>(std::floor((nowSeconds - m_Offset) * m_Rate)) - m_Latency;
    const std::int64_t earliest = nextSample - m_Latency - m_Rate / 10;
    return std::clamp(heard, earliest, nextSample);
}

double OutputClock::SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace engine
